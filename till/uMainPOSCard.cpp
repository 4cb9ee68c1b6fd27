// The card key: the external terminal, where the till only records a card tender, and the
// card reader, whose client, journal and progress window the session's payment runs on here;
// the session decides, the screen draws and prints what it leaves.
#include "uMainPOS.h"

#include "uCardPaymentSettings.h"
#include "uCardReaderPort.h"
#include "uEscPosPrinter.h"
#include "uStore.h"
#include "uSumUpPaymentDialog.h"
#include "uSumUpRoutines.h"
#include "uTillServices.h"

#include <memory>
#include <utility>

TCardProvider SessionCardProvider(TCardPaymentProvider AProvider)
{
    switch (AProvider) {
    case cppExternal:
        return cpExternalTerminal;
    case cppSumUp:
        return cpCardReader;
    case cppWorldpay:
        return cpIntegrated;
    case cppDojo:
    case cppBarclaycard:
        return cpPlanned;
    case cppUnsupported:
        break;
    }
    return cpUnsupported;
}

namespace {

const char TENDER_CARD[] = "TENDER_CARD";
const char TENDER_CARD_CAPTION[] = "CREDIT CARD";
const char PAYMENT_CARD[] = "CARD";

TCardReaderRunEnd RunEnd(TSumUpPaymentPollOutcome AOutcome)
{
    switch (AOutcome) {
    case suppNone:
        break;
    case suppVerifiedSuccessful:
        return creVerified;
    case suppFailed:
        return creFailed;
    case suppCancelled:
        return creCancelled;
    case suppUnknown:
        return creUnknown;
    case suppTimedOut:
        return creTimedOut;
    case suppLeftPending:
        return creLeftPending;
    }
    return creNone;
}

// The card reader on this till's client, payment journal and progress window. Declared in
// this order so they are freed service first, then journal, then client.
class TCardReaderAdapter : public ICardReaderPort {
public:
    TCardReaderAdapter(TStore &AStore, std::shared_ptr<ISumUpHttpTransport> ATransport,
                       const TSumUpCloudSettings &ASettings)
        : FStore(AStore), FSettings(ASettings), FClient(std::move(ATransport)), FJournal(&AStore),
          FService(&FClient, &FJournal)
    {
    }

    TCardReaderMoney Money() const override { return {FSettings.Currency, FSettings.MinorUnit}; }
    std::string Description() const override { return FSettings.Description; }
    bool ValidateSettings(std::string &AError) const override
    {
        return ValidateSumUpCloudSettings(FSettings, AError);
    }
    std::string SafeError(const std::string &AError) const override
    {
        return SafeSumUpError(AError, FSettings.ApiKey, FSettings.AffiliateKey);
    }

    bool OpenJournal(std::string &AError) override
    {
        try {
            FJournal.EnsureSchema();
            return true;
        } catch (const std::exception &Error) {
            AError = Error.what();
            return false;
        }
    }
    bool LoadUnfinished(int32_t ABillId, TCardReaderRecord &ARecord) override
    {
        if (!FJournal.LoadUnfinishedForBill(ABillId, FUnfinished))
            return false;
        ARecord = ReaderRecord(FUnfinished);
        return true;
    }
    bool LoadLatestVerified(int32_t ABillId, TCardReaderRecord &ARecord) override
    {
        TSumUpPaymentRecord Verified;
        if (!FJournal.LoadLatestVerifiedForBill(ABillId, Verified))
            return false;
        ARecord = ReaderRecord(Verified);
        return true;
    }
    bool MarkTenderRecorded(const std::string &AReference, std::string &AError) override
    {
        TSumUpPaymentRecord Marked;
        return FJournal.MarkTenderRecorded(AReference, Marked, AError);
    }

    TCardReaderRun RunPayment(const TCardReaderRequest &ARequest) override
    {
        // A payment checked again goes on from its journal row as found.
        const TSumUpPaymentRecord Existing =
            !ARequest.StartNew && FUnfinished.ForeignTransactionId == ARequest.Reference
                ? FUnfinished
                : TSumUpPaymentRecord();
        TSumUpPaymentRecord Ended;
        TSumUpPaymentPollOutcome Outcome = suppNone;
        TCardReaderRun Run;
        ShowSumUpPaymentProgress(FStore.Clock(), &FService, FSettings, ARequest.StartNew,
                                 ARequest.BillId, ARequest.BillNo, ARequest.AmountMinor,
                                 ARequest.Reference, ARequest.Description, Existing, Ended, Outcome,
                                 Run.Error);
        Run.Record = ReaderRecord(Ended);
        Run.End = RunEnd(Outcome);
        return Run;
    }

private:
    TCardReaderRecord ReaderRecord(const TSumUpPaymentRecord &ARecord) const
    {
        TCardReaderRecord Record;
        Record.Payment = {ARecord.BillId, ARecord.AmountMinor, ARecord.Currency, ARecord.MinorUnit,
                          ARecord.ForeignTransactionId};
        Record.Verified = FService.CanFinalizeBill(ARecord);
        return Record;
    }

    TStore &FStore;
    const TSumUpCloudSettings FSettings;
    TSumUpCloudClient FClient;
    TSumUpDbPaymentStore FJournal;
    TSumUpCloudPaymentService FService;
    TSumUpPaymentRecord FUnfinished;
};

} // namespace

void TfrmMainPOS::CardOffCurrentBill()
{
    TCardPaymentProvider Provider;
    try {
        Provider = LoadActiveCardPaymentProvider(&FStore);
    } catch (const std::exception &Error) {
        ShowOutcome(TSaleCardPayments::CardProviderUnreadable(Error.what()));
        return;
    }
    const TCardKeyRoute Route = FSale.CardPayments().CardKeyRoute(
        SessionCardProvider(Provider), CardPaymentProviderDisplayName(Provider));
    switch (Route.Way) {
    case ckRefund:
        FinalizeRefund(PAYMENT_CARD, TENDER_CARD_CAPTION);
        return;
    case ckExternalTerminal:
        ExternalCardOffCurrentBill();
        return;
    case ckCardReader:
        CardReaderOffCurrentBill();
        return;
    case ckRefused:
        ShowOutcome(Route.Refusal);
        return;
    }
}

void TfrmMainPOS::ExternalCardOffCurrentBill()
{
    if (!ShowRefusal(FSale.Tenders().CheckReadyForPayment(
            "Open or create a bill before taking card payment.")))
        return;
    if (OfferPrepaidOnlineCompletion())
        return;
    KeyedTender(TENDER_CARD, TENDER_CARD_CAPTION, PAYMENT_CARD, "CARD");
}

void TfrmMainPOS::CardReaderOffCurrentBill()
{
    TSumUpCloudSettings Settings;
    try {
        Settings = LoadSumUpCloudSettings(&FStore);
    } catch (const std::exception &Error) {
        ShowOutcome(TSaleCardPayments::CardReaderSettingsUnreadable(Error.what()));
        return;
    }
    if (!ShowRefusal(FSale.CardPayments().CheckCardReaderBill()))
        return;
    if (OfferPrepaidOnlineCompletion())
        return;
    if (!FollowTenderKeyRoute(FSale.Tenders().KeyedTenderRoute(
            {TENDER_CARD, TENDER_CARD_CAPTION, PAYMENT_CARD, "CARD", {}})) ||
        !EnsureBillLocation())
        return;

    RefreshCurrentBill();
    if (!HasCurrentBill())
        return;
    TCardReaderAdapter Reader(FStore, FServices.SumUpTransport()(), Settings);
    ShowCardReaderResult(
        FSale.CardPayments().TakeCardReaderPayment(Reader, [this](const TSaleOutcome &ASaved) {
            ShowReadBill(TSaleOutcome());
            if (ASaved.RequestSync)
                FServices.BackOffice().RequestSync();
        }));
}

void TfrmMainPOS::ShowCardReaderResult(const TCardReaderResult &AResult)
{
    switch (AResult.Next) {
    case TCardReaderResult::crShow:
        ShowOutcome(AResult.Outcome);
        if (AResult.ReadBillAfter)
            RefreshCurrentBill();
        if (AResult.Outcome.RedrawPage)
            RenderActionPage();
        return;
    case TCardReaderResult::crExternalTerminal:
        ExternalCardOffCurrentBill();
        return;
    case TCardReaderResult::crSettled:
        break;
    }
    ShowHeldRegister();
    if (AResult.Outcome.RequestSync)
        FServices.BackOffice().RequestSync();
    FSale.Tenders().RememberSettledBill(PAYMENT_CARD);
    const TPrinterFailureScope PrinterFailures;
    const bool ReceiptPrinted =
        PrintCompletedBill(AResult.FinalBalance, FSale.Tenders().PrintsKitchenAtCompletion());
    FSale.CardPayments().ForgetCardReaderBill();
    UpdateHeader();
    UpdateContext();
    RenderActionPage();
    ShowFinalizedMessage(AResult.FinalBalance, ReceiptPrinted);
    ApplyPostOrderSignOff();
}
