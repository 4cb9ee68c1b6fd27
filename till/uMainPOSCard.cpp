// The card key: the external terminal, where the till only records a card tender, and the
// card reader, where the payment is journalled, sent, verified and only then recorded and
// settled. A press after any stop finds the unfinished payment again instead of charging twice.
#include "uMainPOS.h"

#include "uCardPaymentSettings.h"
#include "uClock.h"
#include "uEscPosPrinter.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uSumUpPaymentDialog.h"
#include "uSumUpRoutines.h"
#include "uSystem.h"
#include "uTillServices.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <random>

namespace {

const char TENDER_CARD[] = "TENDER_CARD";
const char TENDER_CARD_CAPTION[] = "CREDIT CARD";
const char PAYMENT_CARD[] = "CARD";
const char SUMUP_PAID_OPEN[] = "SUMUP PAID - BILL OPEN";

std::string CheckoutDescription(const TSumUpCloudSettings &ASettings, int32_t ADisplayBillNo)
{
    std::string Description = TrimText(ASettings.Description);
    if (Description.empty())
        Description = "Zelko EPOS";
    return Utf8Truncate(Description + " Bill " + std::to_string(ADisplayBillNo), 160);
}

std::string FirstCharacters(const std::string &AText, size_t ACount)
{
    return Utf8Truncate(AText, ACount);
}

TCardReaderMoney ReaderMoney(const TSumUpCloudSettings &ASettings)
{
    return {ASettings.Currency, ASettings.MinorUnit};
}

} // namespace

std::string NewSumUpForeignReference(int32_t ADisplayBillNo)
{
    std::string Token;
    for (const char Character : NewStableGuid())
        if (std::isxdigit(static_cast<unsigned char>(Character)))
            Token += static_cast<char>(std::toupper(static_cast<unsigned char>(Character)));
    if (Token.size() != 32) {
        std::random_device Device;
        std::uniform_int_distribution<uint32_t> Random(0, 2147483646);
        char Fallback[40];
        std::snprintf(Fallback, sizeof Fallback, "%08X%016llX", Random(Device),
                      static_cast<unsigned long long>(SystemTickMs()));
        Token = Fallback;
    }
    return "ZLKW-" + std::to_string(ADisplayBillNo) + "-" + Token;
}

void TfrmMainPOS::CardOffCurrentBill()
{
    TCardPaymentProvider Provider;
    try {
        Provider = LoadActiveCardPaymentProvider(&FStore);
    } catch (const std::exception &Error) {
        ShowMessageBar("CARD PROVIDER UNAVAILABLE", "BILL LEFT OPEN");
        ShowErrorBox("The till could not read the active card provider. No payment was sent or "
                     "recorded, and the bill remains open.\n\n" +
                     FirstCharacters(Error.what(), 300));
        return;
    }
    const bool Takes = Provider == cppExternal || Provider == cppSumUp;
    if (FSale.Modes().Refund) {
        if (Takes)
            FinalizeRefund(PAYMENT_CARD, TENDER_CARD_CAPTION);
        else
            UnavailableIntegratedCardOffCurrentBill(Provider);
        return;
    }
    if (Provider == cppExternal) {
        if (UnresolvedSumUpTenderBlocked())
            return;
        ExternalCardOffCurrentBill();
    } else if (Provider == cppSumUp) {
        TSumUpCloudSettings Settings;
        try {
            Settings = LoadSumUpCloudSettings(&FStore);
        } catch (const std::exception &Error) {
            ShowMessageBar("SUMUP SETTINGS UNAVAILABLE", "BILL LEFT OPEN");
            ShowErrorBox("SumUp is the active card provider, but its settings could not be "
                         "loaded. No payment was sent or recorded, and the bill remains open.\n\n" +
                         FirstCharacters(Error.what(), 300));
            return;
        }
        SumUpCardOffCurrentBill(Settings);
    } else {
        UnavailableIntegratedCardOffCurrentBill(Provider);
    }
}

void TfrmMainPOS::UnavailableIntegratedCardOffCurrentBill(TCardPaymentProvider AProvider)
{
    ShowOutcome(FSale.CardProviderUnavailable(CardPaymentProviderDisplayName(AProvider),
                                              AProvider == cppUnsupported));
}

void TfrmMainPOS::ExternalCardOffCurrentBill()
{
    if (FSale.Modes().Refund) {
        FinalizeRefund(PAYMENT_CARD, TENDER_CARD_CAPTION);
        return;
    }
    if (!ShowRefusal(
            FSale.CheckReadyForPayment("Open or create a bill before taking card payment.")))
        return;
    if (OfferPrepaidOnlineCompletion())
        return;
    KeyedTender(TENDER_CARD, TENDER_CARD_CAPTION, PAYMENT_CARD, "CARD");
}

void TfrmMainPOS::SumUpCardOffCurrentBill(const TSumUpCloudSettings &ASettings)
{
    if (!ShowRefusal(FSale.CheckCardReaderBill()))
        return;
    if (OfferPrepaidOnlineCompletion())
        return;
    if (FSale.ClerkIsTrainee()) {
        CompleteTrainingBill(TENDER_CARD_CAPTION);
        return;
    }
    if (!EnsureBillLocation())
        return;

    RefreshCurrentBill();
    if (!HasCurrentBill())
        return;
    // Declared in this order so they are freed service first, then journal, then client.
    TSumUpCloudClient Client(FServices.SumUpTransport()());
    TSumUpDbPaymentStore Journal(&FStore);
    TSumUpCloudPaymentService Service(&Client, &Journal);
    std::string Error;
    try {
        Journal.EnsureSchema();
    } catch (const std::exception &E) {
        ShowMessageBar("SUMUP PAYMENT NEEDS CHECKING", "BILL LEFT OPEN");
        ShowErrorBox(SafeSumUpError(E.what(), ASettings.ApiKey, ASettings.AffiliateKey));
        return;
    }
    const auto ActOnOutcome = [&](const TSumUpPaymentRecord &ARecord,
                                  TSumUpPaymentPollOutcome AOutcome, const std::string &AError,
                                  bool ARecovered) {
        const std::string Clean = SafeSumUpError(AError, ASettings.ApiKey, ASettings.AffiliateKey);
        if (Service.CanFinalizeBill(ARecord))
            FinalizeVerifiedSumUpPayment(&Service, &Journal, ASettings, ARecord);
        else
            ShowOutcome(FSale.CardReaderNotSettled(
                AOutcome == suppFailed || AOutcome == suppCancelled, ARecovered, Clean));
        // A settled bill has already left the screen.
        if (HasCurrentBill())
            RefreshCurrentBill();
    };

    TSumUpPaymentRecord Unfinished;
    if (Journal.LoadUnfinishedForBill(FSale.Bill().Id, Unfinished)) {
        FSale.PaymentUnderway();
        if (Service.CanFinalizeBill(Unfinished)) {
            FinalizeVerifiedSumUpPayment(&Service, &Journal, ASettings, Unfinished);
            return;
        }
        if (!ValidateSumUpCloudSettings(ASettings, Error)) {
            ShowMessageBar("SUMUP PAYMENT NEEDS CHECKING", "");
            ShowErrorBox(SafeSumUpError(Error, ASettings.ApiKey, ASettings.AffiliateKey) +
                         "\n\nThe existing payment remains locked. Correct Card Payments "
                         "settings and press Card again; do not take another payment.");
            return;
        }
        TSumUpPaymentRecord Record;
        TSumUpPaymentPollOutcome Outcome = suppNone;
        ShowSumUpPaymentProgress(FStore.Clock(), &Service, ASettings, false, FSale.Bill().Id,
                                 FSale.Bill().Summary.BillNo, Unfinished.AmountMinor,
                                 Unfinished.ForeignTransactionId, TrimText(ASettings.Description),
                                 Unfinished, Record, Outcome, Error);
        ActOnOutcome(Record, Outcome, Error, true);
        return;
    }

    if (FSale.NothingDue()) {
        TSumUpPaymentRecord Verified;
        if (Journal.LoadLatestVerifiedForBill(FSale.Bill().Id, Verified))
            FinalizeVerifiedSumUpPayment(&Service, &Journal, ASettings, Verified);
        else
            ExternalCardOffCurrentBill();
        return;
    }
    if (!ValidateSumUpCloudSettings(ASettings, Error)) {
        ShowMessageBar("SUMUP SETTINGS INVALID", "");
        ShowErrorBox(SafeSumUpError(Error, ASettings.ApiKey, ASettings.AffiliateKey));
        return;
    }
    int64_t AmountMinor = 0;
    if (!ShowRefusal(FSale.CardReaderAmount(ReaderMoney(ASettings), AmountMinor)))
        return;
    const TSaleOutcome Stock = FSale.CheckCardReaderStock();
    if (!ShowRefusal(Stock)) {
        RenderActionPage();
        return;
    }
    const std::string Description =
        CheckoutDescription(ASettings, FSale.Bill().Summary.DisplayBillNo);
    const std::string Reference = NewSumUpForeignReference(FSale.Bill().Summary.DisplayBillNo);
    FSale.PaymentUnderway();
    TSumUpPaymentRecord Record;
    TSumUpPaymentPollOutcome Outcome = suppNone;
    ShowSumUpPaymentProgress(FStore.Clock(), &Service, ASettings, true, FSale.Bill().Id,
                             FSale.Bill().Summary.BillNo, AmountMinor, Reference, Description,
                             TSumUpPaymentRecord(), Record, Outcome, Error);
    ActOnOutcome(Record, Outcome, Error, false);
}

void TfrmMainPOS::FinalizeVerifiedSumUpPayment(TSumUpCloudPaymentService *AService,
                                               TSumUpDbPaymentStore *AStore,
                                               const TSumUpCloudSettings &ASettings,
                                               const TSumUpPaymentRecord &ARecord)
{
    const auto Clean = [&](const std::string &AText) {
        return SafeSumUpError(AText, ASettings.ApiKey, ASettings.AffiliateKey);
    };
    if (!AService || !AStore || !AService->CanFinalizeBill(ARecord)) {
        ShowWarningBox("SumUp has not verified this payment as successful. The bill will remain "
                       "open.");
        return;
    }
    const TCardReaderPayment Payment = {ARecord.BillId, ARecord.AmountMinor, ARecord.Currency,
                                        ARecord.MinorUnit, ARecord.ForeignTransactionId};
    if (!ShowRefusal(FSale.CheckCardReaderPayment(Payment, ReaderMoney(ASettings))))
        return;
    Currency Amount;
    const TSaleOutcome Recorded = FSale.RecordCardReaderTender(Payment, Amount, Clean);
    if (!Recorded.Done) {
        ShowOutcome(Recorded);
        RefreshCurrentBill();
        return;
    }
    std::string Error;
    TSumUpPaymentRecord Marked;
    if (!AStore->MarkTenderRecorded(ARecord.ForeignTransactionId, Marked, Error)) {
        ShowMessageBar(SUMUP_PAID_OPEN, "PAYMENT RECOVERY MARKER NOT SAVED");
        ShowErrorBox("The stable SumUp tender is saved, but its recovery marker could not be "
                     "updated. Do not charge the customer again. Press Card to retry the local "
                     "recovery.\n\n" +
                     Clean(Error));
        RefreshCurrentBill();
        return;
    }
    RefreshCurrentBill();
    Currency FinalBalance;
    const TSaleOutcome Balance = FSale.CardReaderBalance(Amount, FinalBalance);
    FServices.BackOffice().RequestSync();
    if (!Balance.Done) {
        ShowOutcome(Balance);
        if (Balance.RedrawPage)
            RenderActionPage();
        return;
    }
    const TSaleOutcome Settled =
        FSale.SettleCardReaderBill(ARecord.ForeignTransactionId, FinalBalance, Clean);
    if (!Settled.Done) {
        ShowOutcome(Settled);
        RefreshCurrentBill();
        RenderActionPage();
        return;
    }
    ShowHeldRegister();
    FServices.BackOffice().RequestSync();
    FSale.RememberSettledBill(PAYMENT_CARD);
    const TPrinterFailureScope PrinterFailures;
    const bool ReceiptPrinted = PrintCompletedBill(FinalBalance);
    FSale.ForgetCardReaderBill();
    UpdateHeader();
    UpdateContext();
    RenderActionPage();
    ShowFinalizedMessage(FinalBalance, ReceiptPrinted);
    ApplyPostOrderSignOff();
}
