// The card key in the sale session: which way it goes by the active provider, and the card
// reader's payment. The journal row of a payment exists before the reader is asked, so a press
// after any stop finds the unfinished payment again instead of charging twice; only a payment
// the service verified is recorded as a tender, once, and settles the bill.
#include "uSaleSession.h"

#include "uCardReaderPort.h"
#include "uClock.h"
#include "uSaleOutcomes.h"
#include "uSystem.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace {

// Title of the error box when the payment journal cannot be opened, and when an unfinished
// payment's settings fail to validate.
const char NEEDS_CHECKING[] = "SUMUP PAYMENT NEEDS CHECKING";
// Bar value for refusals made before any payment was sent to the reader.
const char BILL_LEFT_OPEN[] = "BILL LEFT OPEN";
// How much of a store's or loader's words an unreadable setting shows.
constexpr size_t UNREADABLE_ERROR_BYTES = 300;

using TCardReaderResult = TSaleSession::TCardReaderResult;

// Gives the refused outcome with ATitle and AValue in the bar and also shows ABox as an error box.
TSaleOutcome RefusedInErrorBox(const std::string &ATitle, const std::string &AValue,
                               const std::string &ABox)
{
    TSaleOutcome Outcome = RefusedOutcome(ATitle, AValue);
    Outcome.Show(sbError, ABox);
    return Outcome;
}

// Wraps an outcome in a reader result; Next keeps the result type's default, and AReadBillAfter
// asks the caller to read the bill again.
TCardReaderResult Shown(const TSaleOutcome &AOutcome, bool AReadBillAfter = false)
{
    TCardReaderResult Result;
    Result.Outcome = AOutcome;
    Result.ReadBillAfter = AReadBillAfter;
    return Result;
}

// The description is trimmed and a fixed name is used when it is empty; for example "  Cafe " on
// display bill 12 gives "Cafe Bill 12", then Utf8Truncate cuts it to 160.
std::string CheckoutDescription(const std::string &ADescription, int32_t ADisplayBillNo)
{
    std::string Description = TrimText(ADescription);
    if (Description.empty())
        Description = "Zelko EPOS";
    return Utf8Truncate(Description + " Bill " + std::to_string(ADisplayBillNo), 160);
}

// Records the verified payment's tender once and settles the bill when nothing is left to pay;
// the bill stays open, and is read again, at the first step that fails.
TCardReaderResult FinalizeVerified(TSaleSession &ASale, ICardReaderPort &AReader,
                                   const TCardReaderRecord &ARecord,
                                   const std::function<void(const TSaleOutcome &)> &ATenderSaved)
{
    // An unverified record is neither recorded nor settled; the result is not done and carries
    // only a warning.
    if (!ARecord.Verified) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbWarning, "SumUp has not verified this payment as successful. The bill "
                                "will remain open.");
        return Shown(Outcome);
    }
    // The payment is checked against the reader's money before anything is written, and a refusal
    // is returned unchanged.
    const TSaleOutcome Checked = ASale.CheckCardReaderPayment(ARecord.Payment, AReader.Money());
    if (!Checked.Done)
        return Shown(Checked);
    // Every error text from the store or reader passes through the reader's SafeError before it is
    // shown.
    const auto Clean = [&AReader](const std::string &AText) { return AReader.SafeError(AText); };
    // A payment that pays the bill stores its tender, its recovery marker and the sale in one
    // write. A step refused undoes all three and the steps below run one by one, so a verified
    // payment is never left without its tender.
    if (ASale.CardReaderPaymentPaysBill(ARecord.Payment)) {
        TCardReaderResult Whole;
        Currency Paid;
        std::string Ignored;
        // The && chain stops at the first step that fails, and any exception becomes false, so the
        // whole write is refused instead of throwing. Paid, filled by the tender step, is the
        // amount the balance step counts.
        const bool Stored = ASale.InOneWrite([&] {
            try {
                return ASale.RecordCardReaderTender(ARecord.Payment, Paid, Clean).Done &&
                       AReader.MarkTenderRecorded(ARecord.Payment.TransactionId, Ignored) &&
                       ASale.ReloadBill() &&
                       ASale.CardReaderBalance(Paid, Whole.FinalBalance).Done &&
                       ASale
                           .SettleCardReaderBill(ARecord.Payment.TransactionId, Whole.FinalBalance,
                                                 Clean, false)
                           .Done;
            } catch (...) {
                return false;
            }
        });
        // Only after the write is stored is the sale journalled and the tender callback told to
        // sync.
        if (Stored) {
            ASale.JournalCardReaderSale(Whole.FinalBalance);
            if (ATenderSaved) {
                TSaleOutcome Saved;
                Saved.RequestSync = true;
                ATenderSaved(Saved);
            }
            Whole.Next = TCardReaderResult::crSettled;
            Whole.Outcome.RequestSync = true;
            return Whole;
        }
        // The bill is read again after a refused write, so the steps below start from what was
        // stored.
        ASale.ReloadBill();
    }
    Currency Amount;
    // The tender goes first; if it is refused, nothing else runs and the bill is read again.
    const TSaleOutcome Recorded = ASale.RecordCardReaderTender(ARecord.Payment, Amount, Clean);
    if (!Recorded.Done)
        return Shown(Recorded, true);
    std::string Error;
    // The tender is already saved at this point, so a failed marker leaves the bill open and tells
    // the clerk not to charge again.
    if (!AReader.MarkTenderRecorded(ARecord.Payment.TransactionId, Error))
        return Shown(RefusedInErrorBox(
                         CARD_READER_PAID_OPEN, "PAYMENT RECOVERY MARKER NOT SAVED",
                         "The stable SumUp tender is saved, but its recovery marker could not be "
                         "updated. Do not charge the customer again. Press Card to retry the "
                         "local recovery.\n\n" +
                             Clean(Error)),
                     true);
    // The bill is read again so the balance below counts the tender just recorded.
    ASale.ReloadBill();
    if (ATenderSaved) {
        // The back office hears of the card payment before the bill is settled.
        TSaleOutcome Saved;
        Saved.RequestSync = true;
        ATenderSaved(Saved);
    }
    TCardReaderResult Result;
    // A balance that cannot be worked out returns without asking for the bill to be read again.
    const TSaleOutcome Balance = ASale.CardReaderBalance(Amount, Result.FinalBalance);
    if (!Balance.Done)
        return Shown(Balance);
    const TSaleOutcome Settled =
        ASale.SettleCardReaderBill(ARecord.Payment.TransactionId, Result.FinalBalance, Clean);
    // A refused settlement keeps the saved tender, reads the bill again and redraws the page.
    if (!Settled.Done) {
        Result = Shown(Settled, true);
        Result.Outcome.RedrawPage = true;
        return Result;
    }
    Result.Next = TCardReaderResult::crSettled;
    Result.Outcome.RequestSync = true;
    return Result;
}

// A run the service verified is finalised; any other leaves the bill open, read again.
TCardReaderResult RunEnded(TSaleSession &ASale, ICardReaderPort &AReader,
                           const TCardReaderRun &ARun, bool ARecovered,
                           const std::function<void(const TSaleOutcome &)> &ATenderSaved)
{
    // Only a failed or cancelled end is passed to CardReaderNotSettled as true, and the run's
    // error is passed through SafeError first.
    TCardReaderResult Result =
        ARun.Record.Verified
            ? FinalizeVerified(ASale, AReader, ARun.Record, ATenderSaved)
            : Shown(ASale.CardReaderNotSettled(ARun.End == creFailed || ARun.End == creCancelled,
                                               ARecovered, AReader.SafeError(ARun.Error)));
    // Every result that only shows something, including a warning or refusal from
    // FinalizeVerified, asks for the bill to be read again.
    if (Result.Next == TCardReaderResult::crShow)
        Result.ReadBillAfter = true;
    return Result;
}

} // namespace

// Only the hex digits of a new GUID are kept, in upper case; a standard GUID has 32 of them. For
// bill 7 this gives the prefix, "7-", then 32 hex digits.
std::string NewSumUpForeignReference(int32_t ADisplayBillNo)
{
    std::string Token;
    for (const char Character : NewStableGuid())
        if (std::isxdigit(static_cast<unsigned char>(Character)))
            Token += static_cast<char>(std::toupper(static_cast<unsigned char>(Character)));
    // With any other count, the token becomes 8 hex digits of a random value below 2^31 followed
    // by 16 hex digits of the tick count, 24 characters in all.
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

// Checks run in this order: a provider other than the two supported ones is refused, refund mode
// wins for both providers, the card reader goes straight through, and the external terminal is
// chosen only once CheckUnresolvedCardPayment is done.
TSaleSession::TCardKeyRoute TSaleSession::CardKeyRoute(TCardProvider AProvider,
                                                       const std::string &AProviderName)
{
    TCardKeyRoute Route;
    if (AProvider != cpExternalTerminal && AProvider != cpCardReader) {
        Route.Refusal = CardProviderUnavailable(AProviderName, AProvider == cpUnsupported);
        return Route;
    }
    if (FModes.Refund) {
        Route.Way = ckRefund;
        return Route;
    }
    if (AProvider == cpCardReader) {
        Route.Way = ckCardReader;
        return Route;
    }
    Route.Refusal = CheckUnresolvedCardPayment();
    // When the check is not done, Way keeps its default and the refusal travels in Route.Refusal.
    if (Route.Refusal.Done)
        Route.Way = ckExternalTerminal;
    return Route;
}

TSaleOutcome TSaleSession::CardProviderUnreadable(const std::string &AError)
{
    // Only the first UNREADABLE_ERROR_BYTES of the error are shown.
    return RefusedInErrorBox("CARD PROVIDER UNAVAILABLE", BILL_LEFT_OPEN,
                             "The till could not read the active card provider. No payment was "
                             "sent or recorded, and the bill remains open.\n\n" +
                                 Utf8Truncate(AError, UNREADABLE_ERROR_BYTES));
}

TSaleOutcome TSaleSession::CardReaderSettingsUnreadable(const std::string &AError)
{
    return RefusedInErrorBox("SUMUP SETTINGS UNAVAILABLE", BILL_LEFT_OPEN,
                             "SumUp is the active card provider, but its settings could not be "
                             "loaded. No payment was sent or recorded, and the bill remains "
                             "open.\n\n" +
                                 Utf8Truncate(AError, UNREADABLE_ERROR_BYTES));
}

TSaleSession::TCardReaderResult
TSaleSession::TakeCardReaderPayment(ICardReaderPort &AReader,
                                    const std::function<void(const TSaleOutcome &)> &ATenderSaved)
{
    std::string Error;
    // Nothing is looked up or charged until the journal is open.
    if (!AReader.OpenJournal(Error))
        return Shown(RefusedInErrorBox(NEEDS_CHECKING, BILL_LEFT_OPEN, AReader.SafeError(Error)));

    TCardReaderRecord Unfinished;
    // An unfinished payment for this bill comes before any new charge, so a press after a stop
    // resumes it.
    if (AReader.LoadUnfinished(FBill.Id, Unfinished)) {
        PaymentUnderway();
        // A payment that was already verified is finalised without asking the reader again.
        if (Unfinished.Verified)
            return FinalizeVerified(*this, AReader, Unfinished, ATenderSaved);
        if (!AReader.ValidateSettings(Error))
            return Shown(RefusedInErrorBox(
                NEEDS_CHECKING, "",
                AReader.SafeError(Error) +
                    "\n\nThe existing payment remains locked. Correct Card Payments settings "
                    "and press Card again; do not take another payment."));
        // The resume uses the stored amount and transaction id as its reference, not the current
        // balance, so the reader runs the same payment again. Its description is only trimmed.
        TCardReaderRequest Resume;
        Resume.BillId = FBill.Id;
        Resume.BillNo = FBill.Summary.BillNo;
        Resume.AmountMinor = Unfinished.Payment.AmountMinor;
        Resume.Reference = Unfinished.Payment.TransactionId;
        Resume.Description = TrimText(AReader.Description());
        return RunEnded(*this, AReader, AReader.RunPayment(Resume), true, ATenderSaved);
    }

    // With nothing due, the bill's latest verified payment is finalised, so a tender or settlement
    // that was left unfinished completes. Otherwise the caller is sent to the external terminal.
    if (NothingDue()) {
        TCardReaderRecord Verified;
        if (AReader.LoadLatestVerified(FBill.Id, Verified))
            return FinalizeVerified(*this, AReader, Verified, ATenderSaved);
        TCardReaderResult Result;
        Result.Next = TCardReaderResult::crExternalTerminal;
        return Result;
    }
    if (!AReader.ValidateSettings(Error))
        return Shown(RefusedInErrorBox("SUMUP SETTINGS INVALID", "", AReader.SafeError(Error)));
    TCardReaderRequest Start;
    Start.StartNew = true;
    // Amount and stock are checked before any reference is made, and PaymentUnderway comes just
    // before the run, so a refusal leaves no payment underway.
    const TSaleOutcome Amount = CardReaderAmount(AReader.Money(), Start.AmountMinor);
    if (!Amount.Done)
        return Shown(Amount);
    const TSaleOutcome Stock = CheckCardReaderStock();
    if (!Stock.Done)
        return Shown(Stock);
    Start.Description = CheckoutDescription(AReader.Description(), FBill.Summary.DisplayBillNo);
    Start.Reference = NewSumUpForeignReference(FBill.Summary.DisplayBillNo);
    Start.BillId = FBill.Id;
    Start.BillNo = FBill.Summary.BillNo;
    PaymentUnderway();
    return RunEnded(*this, AReader, AReader.RunPayment(Start), false, ATenderSaved);
}
