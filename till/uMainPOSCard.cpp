// The card key: the screen reads the active provider and opens the card reader on its client,
// journal and progress window; the session runs the key, the screen draws and prints what it
// leaves.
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
    // Dojo and Barclaycard both map to cpPlanned; cppUnsupported and any value not listed fall
    // through to cpUnsupported.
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

TCardReaderRunEnd RunEnd(TSumUpPaymentPollOutcome AOutcome)
{
    // suppNone and any value not listed become creNone.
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
    // Members are built in declaration order, so FClient and FJournal already exist when FService
    // is given their addresses; reordering the fields would hand FService unbuilt objects.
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
    // The API and affiliate keys are passed to SafeSumUpError together with the message.
    std::string SafeError(const std::string &AError) const override
    {
        return SafeSumUpError(AError, FSettings.ApiKey, FSettings.AffiliateKey);
    }

    bool OpenJournal(std::string &AError) override
    {
        // An exception from EnsureSchema becomes false, with its message in AError.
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
        // The unfinished record is kept in FUnfinished, so a later RunPayment can continue it.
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
        // The progress window fills Ended, Outcome and Run.Error; the adapter only converts them.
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
        // Whether a record counts as verified is decided by the service's CanFinalizeBill, not by
        // the journal.
        Record.Verified = FService.CanFinalizeBill(ARecord);
        return Record;
    }

    TStore &FStore;
    const TSumUpCloudSettings FSettings;
    TSumUpCloudClient FClient;
    TSumUpDbPaymentStore FJournal;
    TSumUpCloudPaymentService FService;
    // Filled by LoadUnfinished and read by RunPayment.
    TSumUpPaymentRecord FUnfinished;
};

} // namespace

void TfrmMainPOS::CardOffCurrentBill()
{
    TCardKey Key;
    try {
        // If reading the provider throws, the key is marked unreadable with the message, and the
        // provider fields keep their defaults.
        const TCardPaymentProvider Provider = LoadActiveCardPaymentProvider(&FStore);
        Key.Provider = SessionCardProvider(Provider);
        Key.ProviderName = CardPaymentProviderDisplayName(Provider);
    } catch (const std::exception &Error) {
        Key.ProviderUnreadable = true;
        Key.ProviderError = Error.what();
    }
    // Settings are loaded each time a reader is opened; if loading fails, null is returned with
    // the message in AError.
    Key.OpenReader = [this](std::string &AError) -> std::unique_ptr<ICardReaderPort> {
        TSumUpCloudSettings Settings;
        try {
            Settings = LoadSumUpCloudSettings(&FStore);
        } catch (const std::exception &Error) {
            AError = Error.what();
            return nullptr;
        }
        // SumUpTransport() yields a callable that is invoked here, so each reader gets the
        // transport it returns.
        return std::make_unique<TCardReaderAdapter>(FStore, FServices.SumUpTransport()(), Settings);
    };
    DrawSale(FSale.CardPayments().PressCard(Key, CurrentPreferences(), FDialogs));
}
