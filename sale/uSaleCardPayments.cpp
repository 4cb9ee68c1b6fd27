/*
 * Handles the Card key of a sale by choosing between a refund, a separate terminal keyed by hand,
 * and a card reader driven through ICardReaderPort. On the reader path, PressCardReader checks the
 * bill as stored and TakeCardReaderPayment resumes the bill's unfinished payment or starts a new
 * one. RunEnded passes a verified run to FinalizeVerified, which stores the tender, its recovery
 * marker and the settlement before the sales journal block is written. DrawCardReaderResult then
 * shows the outcome or completes the bill on screen. FCurrentBill is reloaded from the store
 * before steps that rely on it, and FSettlement holds a note of a settlement whose journal block
 * is still to be written.
 */
#include "uSaleCardPayments.h"
#include "uCardReaderPort.h"
#include "uClock.h"
#include "uCoreStore.h"
#include "uLog.h"
#include "uSaleOutcomes.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uSystem.h"
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

namespace {

// Title of the refusals shown when the payment journal cannot open, or when an unfinished payment
// meets invalid settings.
const char NEEDS_CHECKING[] = "SUMUP PAYMENT NEEDS CHECKING";

// How much of a store's or loader's words an unreadable setting shows.
constexpr size_t UNREADABLE_ERROR_BYTES = 300;

TSaleOutcome RefusedInErrorBox(const std::string &ATitle, const std::string &AValue,
                               const std::string &ABox)
{
    TSaleOutcome Outcome = RefusedOutcome(ATitle, AValue);
    Outcome.Show(sbError, ABox);
    return Outcome;
}

// Wraps an outcome to be shown in a result; every other field of TCardReaderResult keeps the value
// the type gives it.
TCardReaderResult Shown(const TSaleOutcome &AOutcome, bool AReadBillAfter = false)
{
    TCardReaderResult Result;
    Result.Outcome = AOutcome;
    Result.ReadBillAfter = AReadBillAfter;
    return Result;
}

std::string CheckoutDescription(const std::string &ADescription, int32_t ADisplayBillNo)
{
    // A blank saved description falls back to a fixed name. With description "Cafe" and bill 42
    // the text is "Cafe Bill 42", cut by Utf8Truncate at 160.
    std::string Description = TrimText(ADescription);
    if (Description.empty())
        Description = "Zelko EPOS";
    return Utf8Truncate(Description + " Bill " + std::to_string(ADisplayBillNo), 160);
}

// Runs AWork as one write of the sales file: committed when it returns true, else undone whole.
bool InOneWrite(TStore &AStore, const std::function<bool()> &AWork)
{
    TDbWriteScope Write(AStore, TDbKind::dbSales);
    if (!AWork())
        return false;
    Write.Commit();
    return true;
}

const char PAYMENT_CARD[] = "CARD";

const char TENDER_CARD[] = "TENDER_CARD";

const char TENDER_CARD_CAPTION[] = "CREDIT CARD";

TTenderPayment CardPayment()
{
    // The keyed card tender with a zero amount, used for the external terminal and for the tender
    // route the reader path follows.
    return {TENDER_CARD, TENDER_CARD_CAPTION, PAYMENT_CARD, "CARD", Currency()};
}

// The active provider, or the card reader's settings, could not be read: nothing is sent.
TSaleOutcome CardProviderUnreadable(const std::string &AError)
{
    return RefusedInErrorBox("CARD PROVIDER UNAVAILABLE", BILL_LEFT_OPEN,
                             "The till could not read the active card provider. No payment was "
                             "sent or recorded, and the bill remains open.\n\n" +
                                 Utf8Truncate(AError, UNREADABLE_ERROR_BYTES));
}

TSaleOutcome CardReaderSettingsUnreadable(const std::string &AError)
{
    return RefusedInErrorBox("SUMUP SETTINGS UNAVAILABLE", BILL_LEFT_OPEN,
                             "SumUp is the active card provider, but its settings could not be "
                             "loaded. No payment was sent or recorded, and the bill remains "
                             "open.\n\n" +
                                 Utf8Truncate(AError, UNREADABLE_ERROR_BYTES));
}

// A card-reader payment the service did not verify leaves the bill open: not taken (its failure
// or cancellation reported), the bill may be tried again; else it stays locked until the same
// payment is checked again. ARecovered for a payment found again after a stop; ACleanError is
// the service's words fit for the clerk.
TSaleOutcome CardReaderNotSettled(bool ANotTaken, bool ARecovered, const std::string &ACleanError)
{
    if (ANotTaken) {
        TSaleOutcome Outcome = RefusedOutcome("SUMUP PAYMENT NOT TAKEN", "");
        Outcome.Show(sbWarning, std::string(ARecovered ? "SumUp reports that this payment was "
                                                         "not completed."
                                                       : "SumUp reports that the payment was "
                                                         "not completed.") +
                                    " The bill remains open and can be tried again.\n\n" +
                                    ACleanError);
        return Outcome;
    }
    TSaleOutcome Outcome = RefusedOutcome("SUMUP PAYMENT PENDING", "DO NOT TAKE ANOTHER PAYMENT");
    Outcome.Show(sbWarning,
                 std::string("The SumUp outcome is not verified. The bill remains open and "
                             "locked. Do not take cash, cheque, or another card payment. ") +
                     (ARecovered ? "Press Card to check this same payment again."
                                 : "Press Card to recover and check this same payment.") +
                     "\n\n" + ACleanError);
    return Outcome;
}

} // namespace

std::string NewSumUpForeignReference(int32_t ADisplayBillNo)
{
    // Keeps only the hexadecimal digits of a new GUID, upper-cased, so braces and dashes drop out.
    // If that does not give exactly 32, a random number and the tick count are formatted instead,
    // as eight and sixteen hex digits.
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

TSaleDraw TSaleCardPayments::PressCard(const TCardKey &AKey, const TAppPreferences &APreferences,
                                       ISaleDialogPort &ADialogs)
{
    // An unreadable provider is refused before any route is chosen, so nothing reaches a reader or
    // the tenders.
    if (AKey.ProviderUnreadable)
        return ShownDraw(CardProviderUnreadable(AKey.ProviderError));
    const TCardKeyRoute Route = CardKeyRoute(AKey.Provider, AKey.ProviderName);
    switch (Route.Way) {
    case ckRefund:
        // FRefunds finishes the refund under the card caption and draws through the dialogs
        // itself, so an empty draw is returned.
        FRefunds.FinishRefundKey(PAYMENT_CARD, TENDER_CARD_CAPTION, APreferences, ADialogs);
        return TSaleDraw();
    case ckExternalTerminal:
        return PressExternalCard(APreferences, ADialogs);
    case ckCardReader:
        return PressCardReader(AKey, APreferences, ADialogs);
    case ckRefused:
        break;
    }
    return ShownDraw(Route.Refusal);
}

TSaleDraw TSaleCardPayments::PressExternalCard(const TAppPreferences &APreferences,
                                               ISaleDialogPort &ADialogs)
{
    TSaleTenders &Tenders = FTenders;
    const TSaleOutcome Ready =
        Tenders.CheckReadyForPayment("Open or create a bill before taking card payment.");
    if (!Ready.Done)
        return ShownDraw(Ready);
    // Accepting the prepaid offer ends the press; otherwise the card is keyed like any other
    // tender.
    if (Tenders.OfferPrepaid(FTables.PrepaidOffer(), APreferences, ADialogs))
        return TSaleDraw();
    return Tenders.PressKeyedTender(CardPayment(), APreferences, ADialogs);
}

TSaleDraw TSaleCardPayments::PressCardReader(const TCardKey &AKey,
                                             const TAppPreferences &APreferences,
                                             ISaleDialogPort &ADialogs)
{
    std::string Error;
    // A missing OpenReader is treated like settings that failed to load, with an empty error.
    const std::unique_ptr<ICardReaderPort> Reader =
        AKey.OpenReader ? AKey.OpenReader(Error) : nullptr;
    if (!Reader)
        return ShownDraw(CardReaderSettingsUnreadable(Error));
    // The bill as the store holds it, not as the screen last drew it: one settled already is
    // never charged or settled again.
    if (FCurrentBill.ReloadBill() && FCurrentBill.BillIsSettled()) {
        FCurrentBill.ReleaseRegister();
        TSaleDraw Read;
        Read.Bill = true;
        ADialogs.Draw(Read);
        return ShownDraw(FTenders.AlreadyPaid());
    }
    const TSaleOutcome Ready = CheckCardReaderBill();
    if (!Ready.Done)
        return ShownDraw(Ready);
    TSaleTenders &Tenders = FTenders;
    if (Tenders.OfferPrepaid(FTables.PrepaidOffer(), APreferences, ADialogs))
        return TSaleDraw();
    // The tender route and the table location may each ask the clerk; a refusal there ends the
    // press with nothing sent.
    if (!Tenders.FollowTenderRoute(Tenders.KeyedTenderRoute(CardPayment()), APreferences,
                                   ADialogs) ||
        !FTables.EnsureLocation(APreferences, ADialogs))
        return TSaleDraw();

    // The payment goes on the bill as the store holds it now.
    TSaleDraw Read;
    Read.Bill = true;
    // Reloaded again because the dialogs above may have changed or closed the bill; a bill gone by
    // now is only redrawn.
    FCurrentBill.ReloadBill();
    if (!FCurrentBill.HasBill()) {
        ADialogs.Draw(Read);
        return TSaleDraw();
    }
    FCurrentBill.ReleaseRegister();
    ADialogs.Draw(Read);
    const TCardReaderResult Result =
        TakeCardReaderPayment(*Reader, [this, &ADialogs](const TSaleOutcome &ASaved) {
            if (FCurrentBill.HasBill())
                FCurrentBill.ReleaseRegister();
            TSaleDraw Saved;
            Saved.Bill = true;
            ADialogs.Draw(Saved);
            if (ASaved.RequestSync)
                ADialogs.Draw(SyncOnly());
        });
    return DrawCardReaderResult(Result, APreferences, ADialogs);
}

TSaleDraw TSaleCardPayments::DrawCardReaderResult(const TCardReaderResult &AResult,
                                                  const TAppPreferences &APreferences,
                                                  ISaleDialogPort &ADialogs)
{
    switch (AResult.Next) {
    case TCardReaderResult::crShow: {
        // For crShow the outcome is drawn first. When asked, the bill is then reloaded and drawn;
        // After.Bill is reset so the returned draw asks only for the action page when RedrawPage
        // is set.
        ADialogs.Draw(ShownDraw(AResult.Outcome));
        TSaleDraw After;
        if (AResult.ReadBillAfter) {
            FCurrentBill.ReloadBill();
            if (FCurrentBill.HasBill())
                FCurrentBill.ReleaseRegister();
            After.Bill = true;
            ADialogs.Draw(After);
            After.Bill = false;
        }
        After.ActionPage = AResult.Outcome.RedrawPage;
        return After;
    }
    case TCardReaderResult::crExternalTerminal:
        // Reached when nothing is due and no verified reader payment exists for the bill.
        return PressExternalCard(APreferences, ADialogs);
    case TCardReaderResult::crSettled:
        break;
    }
    // For crSettled, the register is held and the rows and sync are drawn. The bill is then
    // finished with its receipt and forgotten before the finalised balance is shown.
    FCurrentBill.HoldRegister();
    ADialogs.Draw(RowsDraw());
    if (AResult.Outcome.RequestSync)
        ADialogs.Draw(SyncOnly());
    TSaleTenders &Tenders = FTenders;
    Tenders.RememberSettledBill(PAYMENT_CARD);
    TBillFinish Finish;
    Finish.FinalBalance = AResult.FinalBalance;
    Finish.KitchenTicket = Tenders.PrintsKitchenAtCompletion();
    const bool ReceiptPrinted = ADialogs.FinishBill(Finish);
    ForgetCardReaderBill();
    ADialogs.Draw(CompletedDraw());
    Tenders.DrawFinalized(AResult.FinalBalance, ReceiptPrinted, ADialogs);
    // The sign-off goes first, so that what the journal refused is told last, in one message
    // that leaves the bar saying the customer has paid.
    TJournalLinesMissed Missed;
    FStaff.DrawPostOrderSignOff(APreferences, ADialogs, Missed);
    if (!AResult.JournalOwed.empty() || Missed.Any())
        ADialogs.Draw(ShownDraw(NotJournalledAfterPayment(AResult.JournalOwed, Missed)));
    return TSaleDraw();
}

TSaleOutcome TSaleCardPayments::NotJournalledAfterPayment(const std::string &AWhy,
                                                          const TJournalLinesMissed &AMissed)
{
    // A block still owed gives an error titled SUMUP PAID - JOURNAL OWED, carrying the journal's
    // reason. Lines missed by the sign-off alone give a warning under JOURNAL_NOT_WRITTEN. The
    // missed sentence follows a blank line after a reason, or else a space after the first
    // sentence.
    const bool BlockOwed = !AWhy.empty();
    std::string Box = "SumUp verified the payment and the bill is paid. Do not charge the "
                      "customer again.";
    if (BlockOwed)
        Box += " The sales journal could not take the bill's block, which is kept and written "
               "once the journal takes lines again.\n\n" +
               AWhy;
    if (AMissed.Any())
        Box += (BlockOwed ? "\n\n" : " ") + AMissed.Sentence();
    TSaleOutcome Outcome = BarOutcome(BlockOwed ? "SUMUP PAID - JOURNAL OWED" : JOURNAL_NOT_WRITTEN,
                                      "DO NOT CHARGE AGAIN");
    Outcome.Show(BlockOwed ? sbError : sbWarning, Box);
    return Outcome;
}

TCardKeyRoute TSaleCardPayments::CardKeyRoute(TCardProvider AProvider,
                                              const std::string &AProviderName)
{
    TCardKeyRoute Route;
    // Providers other than the external terminal and the card reader are refused, worded by
    // whether the provider is unsupported.
    if (AProvider != cpExternalTerminal && AProvider != cpCardReader) {
        Route.Refusal = CardProviderUnavailable(AProviderName, AProvider == cpUnsupported);
        return Route;
    }
    // Refund mode wins over the provider, so a refund never starts a reader payment.
    if (FEntry->Modes().Refund) {
        Route.Way = ckRefund;
        return Route;
    }
    if (AProvider == cpCardReader) {
        Route.Way = ckCardReader;
        return Route;
    }
    // For the external terminal, a refusal from an unresolved card payment (Done false) blocks the
    // route; Way changes only when that check passes.
    Route.Refusal = FTables.CheckUnresolvedCardPayment();
    if (Route.Refusal.Done)
        Route.Way = ckExternalTerminal;
    return Route;
}

TCardReaderResult TSaleCardPayments::TakeCardReaderPayment(
    ICardReaderPort &AReader, const std::function<void(const TSaleOutcome &)> &ATenderSaved)
{
    std::string Error;
    // Without its journal no payment is started or resumed, since the journal is where an
    // unfinished payment would be found.
    if (!AReader.OpenJournal(Error))
        return Shown(RefusedInErrorBox(NEEDS_CHECKING, BILL_LEFT_OPEN, AReader.SafeError(Error)));

    TCardReaderRecord Unfinished;
    // An unfinished payment for this bill always comes before a new one. A verified one is
    // finalised; anything else is checked again under its own reference and amount, not the
    // keypad's.
    if (AReader.LoadUnfinished(FBill.Id, Unfinished)) {
        PaymentUnderway();
        if (Unfinished.Verified)
            return FinalizeVerified(AReader, Unfinished, ATenderSaved);
        if (!AReader.ValidateSettings(Error))
            return Shown(RefusedInErrorBox(
                NEEDS_CHECKING, "",
                AReader.SafeError(Error) +
                    "\n\nThe existing payment remains locked. Correct Card Payments settings "
                    "and press Card again; do not take another payment."));
        TCardReaderRequest Resume;
        Resume.BillId = FBill.Id;
        Resume.BillNo = FBill.Summary.BillNo;
        Resume.AmountMinor = Unfinished.Payment.AmountMinor;
        Resume.Reference = Unfinished.Payment.TransactionId;
        Resume.Description = TrimText(AReader.Description());
        return RunEnded(AReader, AReader.RunPayment(Resume), true, ATenderSaved);
    }

    // With nothing left to pay, the latest verified payment may still need finalising; failing
    // that, the press goes to the external terminal path.
    if (FTenders.NothingDue()) {
        TCardReaderRecord Verified;
        if (AReader.LoadLatestVerified(FBill.Id, Verified))
            return FinalizeVerified(AReader, Verified, ATenderSaved);
        TCardReaderResult Result;
        Result.Next = TCardReaderResult::crExternalTerminal;
        return Result;
    }
    // No customer is charged for a bill the till already knows it cannot settle.
    try {
        FSettlement.SettleKept();
    } catch (const EJournalOwed &Owed) {
        TSaleOutcome Outcome = RefusedOutcome(JOURNAL_NOT_WRITTEN, BILL_LEFT_OPEN);
        Outcome.Show(sbWarning, "The sales journal could not be written, so no card payment was "
                                "sent: " +
                                    SingleLineText(Owed.what()));
        return Shown(Outcome);
    }
    if (!AReader.ValidateSettings(Error))
        return Shown(RefusedInErrorBox("SUMUP SETTINGS INVALID", "", AReader.SafeError(Error)));
    TCardReaderRequest Start;
    Start.StartNew = true;
    const TSaleOutcome Amount = CardReaderAmount(AReader.Money(), Start.AmountMinor);
    if (!Amount.Done)
        return Shown(Amount);
    // Stock is checked last before sending, so a refusal shows OUT OF STOCK with nothing sent.
    const TSaleOutcome Stock = CheckCardReaderStock();
    if (!Stock.Done)
        return Shown(Stock);
    Start.Description = CheckoutDescription(AReader.Description(), FBill.Summary.DisplayBillNo);
    // A fresh reference is made for each new attempt; a resumed payment reuses the one in its
    // record instead.
    Start.Reference = NewSumUpForeignReference(FBill.Summary.DisplayBillNo);
    Start.BillId = FBill.Id;
    Start.BillNo = FBill.Summary.BillNo;
    // The keypad is cleared only now, after CardReaderAmount has read the keyed amount from it.
    // Clearing it earlier would charge the whole balance.
    PaymentUnderway();
    return RunEnded(AReader, AReader.RunPayment(Start), false, ATenderSaved);
}

TCardReaderResult
TSaleCardPayments::FinalizeVerified(ICardReaderPort &AReader, const TCardReaderRecord &ARecord,
                                    const std::function<void(const TSaleOutcome &)> &ATenderSaved)
{
    // A record the service has not verified never settles a bill; it is shown as a warning with
    // the bill left open.
    if (!ARecord.Verified) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbWarning, "SumUp has not verified this payment as successful. The bill "
                                "will remain open.");
        return Shown(Outcome);
    }
    // The record must belong to this bill and match the settings' currency and minor unit, with a
    // positive amount.
    const TSaleOutcome Checked = CheckCardReaderPayment(ARecord.Payment, AReader.Money());
    if (!Checked.Done)
        return Shown(Checked);
    // A kept note is settled before any write opens, so its repair reads only what is
    // committed; while it cannot be, the steps below run one by one and the settlement says
    // why it is refused.
    bool KeptSettled = true;
    try {
        FSettlement.SettleKept();
    } catch (const EJournalOwed &) {
        KeptSettled = false;
    }
    // A bill the store already holds as settled is reported paid, with the bill reread, and is not
    // settled twice.
    if (FCurrentBill.ReloadBill() && FCurrentBill.BillIsSettled())
        return Shown(FTenders.AlreadyPaid(), true);
    const auto Clean = [&AReader](const std::string &AText) { return AReader.SafeError(AText); };
    // A payment that pays the bill stores its tender, its recovery marker and the sale in one
    // write. A step refused undoes all three and the steps below run one by one, so a verified
    // payment is never left without its tender.
    if (KeptSettled && CardReaderPaymentPaysBill(ARecord.Payment)) {
        TCardReaderResult Whole;
        Currency Paid;
        std::string Ignored;
        // Any exception inside the write counts as a refusal, so the scope is left uncommitted and
        // the tender, marker and settlement are undone together. A balance outside the tolerance
        // also refuses here.
        const bool Stored = InOneWrite(FStore, [&] {
            try {
                return RecordCardReaderTender(ARecord.Payment, Paid, Clean).Done &&
                       AReader.MarkTenderRecorded(ARecord.Payment.TransactionId, Ignored) &&
                       FCurrentBill.ReloadBill() &&
                       CardReaderBalance(Paid, Whole.FinalBalance).Done &&
                       SettleCardReaderBill(ARecord.Payment.TransactionId, Clean).Done;
            } catch (...) {
                return false;
            }
        });
        if (Stored) {
            // The journal block is written only after the commit; its failure leaves the sale
            // stored and is reported as owed.
            Whole.JournalOwed = JournalCardReaderSale(Whole.FinalBalance);
            if (ATenderSaved) {
                TSaleOutcome Saved;
                Saved.RequestSync = true;
                ATenderSaved(Saved);
            }
            Whole.Next = TCardReaderResult::crSettled;
            Whole.Outcome.RequestSync = true;
            return Whole;
        }
        // After a refused one-write attempt, the bill is reloaded so the step-by-step path below
        // starts from what was committed.
        FCurrentBill.ReloadBill();
    }
    Currency Amount;
    // Every retry passes the same transaction id with the tender to the store, so pressing Card
    // again after a failure further down repeats this step with the same key.
    const TSaleOutcome Recorded = RecordCardReaderTender(ARecord.Payment, Amount, Clean);
    if (!Recorded.Done)
        return Shown(Recorded, true);
    std::string Error;
    // A tender saved without its marker is shown with the bill reread; pressing Card retries from
    // the recovery.
    if (!AReader.MarkTenderRecorded(ARecord.Payment.TransactionId, Error))
        return Shown(RefusedInErrorBox(
                         CARD_READER_PAID_OPEN, "PAYMENT RECOVERY MARKER NOT SAVED",
                         "The stable SumUp tender is saved, but its recovery marker could not be "
                         "updated. Do not charge the customer again. Press Card to retry the "
                         "local recovery.\n\n" +
                             Clean(Error)),
                     true);
    FCurrentBill.ReloadBill();
    if (ATenderSaved) {
        // The back office hears of the card payment before the bill is settled.
        TSaleOutcome Saved;
        Saved.RequestSync = true;
        ATenderSaved(Saved);
    }
    TCardReaderResult Result;
    const TSaleOutcome Balance = CardReaderBalance(Amount, Result.FinalBalance);
    // A partly paid or overpaid bill stops here with the tender recorded and the bill open.
    if (!Balance.Done)
        return Shown(Balance);
    const TSaleOutcome Settled = SettleCardReaderBill(ARecord.Payment.TransactionId, Clean);
    if (!Settled.Done) {
        // A failed settlement keeps the tender and asks for the bill to be reread and the page
        // redrawn.
        Result = Shown(Settled, true);
        Result.Outcome.RedrawPage = true;
        return Result;
    }
    Result.JournalOwed = JournalCardReaderSale(Result.FinalBalance);
    Result.Next = TCardReaderResult::crSettled;
    Result.Outcome.RequestSync = true;
    return Result;
}

TCardReaderResult
TSaleCardPayments::RunEnded(ICardReaderPort &AReader, const TCardReaderRun &ARun, bool ARecovered,
                            const std::function<void(const TSaleOutcome &)> &ATenderSaved)
{
    // Only a verified record is finalised. Failed and cancelled runs count as not taken and may be
    // tried again. Unknown, timed-out, left-pending and unset ends leave the bill locked until the
    // same payment is checked again.
    TCardReaderResult Result =
        ARun.Record.Verified
            ? FinalizeVerified(AReader, ARun.Record, ATenderSaved)
            : Shown(CardReaderNotSettled(ARun.End == creFailed || ARun.End == creCancelled,
                                         ARecovered, AReader.SafeError(ARun.Error)));
    // Every result that only shows a message also rereads the bill, since FinalizeVerified may
    // have stored a tender before it stopped.
    if (Result.Next == TCardReaderResult::crShow)
        Result.ReadBillAfter = true;
    return Result;
}

std::string TSaleCardPayments::CardProviderFooter(TCardProvider AProvider,
                                                  const std::string &AProviderCode)
{
    const std::string Line = "CARD READER: ";
    // With code "X", the reader gives "CARD READER: X" and an integrated provider "CARD READER: X
    // (CONNECTOR UNAVAILABLE)". A planned one ends in "(PLANNED)", and unsupported and any
    // unlisted value fall through to UNSUPPORTED PROVIDER.
    switch (AProvider) {
    case cpExternalTerminal:
        return Line + "EXTERNAL TERMINAL";
    case cpCardReader:
        return Line + AProviderCode;
    case cpIntegrated:
        return Line + AProviderCode + " (CONNECTOR UNAVAILABLE)";
    case cpPlanned:
        return Line + AProviderCode + " (PLANNED)";
    case cpUnsupported:
        break;
    }
    return Line + "UNSUPPORTED PROVIDER";
}

std::string TSaleCardPayments::CardProviderUnreadableFooter()
{
    return "CARD READER: SETTINGS UNAVAILABLE";
}

TSaleOutcome TSaleCardPayments::CardProviderUnavailable(const std::string &AProviderName,
                                                        bool AUnsupported) const
{
    // The wording names a refund in refund mode and a payment otherwise. An unsupported provider
    // is an error, and an unavailable connector a warning.
    const std::string Action = FEntry->Modes().Refund ? "refund" : "payment";
    TSaleOutcome Outcome =
        RefusedOutcome(UpperText(AProviderName) + " NOT AVAILABLE", "BILL LEFT OPEN");
    if (AUnsupported)
        Outcome.Show(sbError, "The saved active card provider is not supported by this till. "
                              "No card " +
                                  Action +
                                  " was sent or recorded, and the bill remains open. Select a "
                                  "supported provider in Admin > Card Payments.");
    else
        Outcome.Show(sbWarning, AProviderName +
                                    " is selected, but its integrated connector is not "
                                    "available on this till. No card " +
                                    Action +
                                    " was sent or recorded, and the bill remains open. Select "
                                    "External terminal only when the operator intends to "
                                    "complete the payment manually on a separate terminal.");
    return Outcome;
}

TSaleOutcome TSaleCardPayments::CheckCardReaderBill() const
{
    if (!FCurrentBill.HasBill())
        return RefusedWithBox(sbInformation, "Open or create a bill before taking card payment.",
                              "OPEN A BILL FIRST");
    // The status is trimmed and compared without case, so " open " passes and "PAID" is refused.
    if (!SameTextIgnoringCase(TrimText(FBill.Summary.Status), "OPEN"))
        return RefusedOutcome("BILL IS NOT OPEN", "");
    if (FBill.Lines.empty())
        return RefusedWithBox(sbInformation, "This bill has no items.", "THIS BILL HAS NO ITEMS");
    return TSaleOutcome();
}

TSaleOutcome TSaleCardPayments::CheckCardReaderStock()
{
    std::string StockError;
    // Stock is validated against the stored bill, and the store's words lead the box.
    if (FStore.ValidateBillStock(FBill.Id, StockError))
        return TSaleOutcome();
    TSaleOutcome Outcome = RefusedOutcome("OUT OF STOCK", StockError);
    Outcome.Show(sbWarning, StockError + "\nNo SumUp payment was sent.");
    Outcome.RedrawPage = true;
    return Outcome;
}

TSaleOutcome TSaleCardPayments::CardReaderBalance(Currency AAmount, Currency &AFinalBalance)
{
    AFinalBalance = FCurrentBill.BalanceDue();
    // Outside the tolerance either way, the bill stays open. When 5.00 remains and that exceeds
    // the tolerance, the clerk sees the recorded amount and the 5.00 due, and the keypad is
    // cleared. Below minus the tolerance it is an overpayment left for a manager.
    if (AFinalBalance > FTenders.BalanceTolerance()) {
        FEntry->ClearKeypad();
        TSaleOutcome Outcome = RefusedOutcome(
            "SUMUP PAYMENT RECORDED", "BALANCE DUE " + Money(AFinalBalance, FStore.CurrencyCode()));
        Outcome.Show(sbInformation, "SumUp verified and recorded " +
                                        Money(AAmount, FStore.CurrencyCode()) +
                                        ". The bill remains open with " +
                                        Money(AFinalBalance, FStore.CurrencyCode()) +
                                        " still to pay. Items and discounts are now locked, "
                                        "but another tender can pay the remaining balance.");
        Outcome.RedrawPage = true;
        return Outcome;
    }
    if (AFinalBalance < -FTenders.BalanceTolerance()) {
        TSaleOutcome Outcome = RefusedOutcome("SUMUP OVERPAYMENT - BILL OPEN",
                                              Money(-AFinalBalance, FStore.CurrencyCode()));
        Outcome.Show(sbError, "The verified SumUp tender is greater than the bill balance. The "
                              "payment has been recorded, but the bill is intentionally still "
                              "open for a manager to check. Do not charge the customer again.");
        return Outcome;
    }
    return TSaleOutcome();
}

TSaleOutcome TSaleCardPayments::SettleCardReaderBill(
    const std::string &ATransactionId,
    const std::function<std::string(const std::string &)> &ACleanError)
{
    const int32_t BillId = FBill.Id;
    const std::string Notes = "Paid bill #" + std::to_string(FBill.Summary.DisplayBillNo) + " by " +
                              FClerk.UserName + " (SumUp Cloud " + ATransactionId + ")";
    TBillSettlement Settled;
    try {
        // The block follows the commit: the note lets a start after a stop between the two
        // write it from the store.
        FSettlement.Note(BillId, sjAfterCommit);
        Settled =
            FStore.FinalizeBillAsCash(BillId, FClerk.UserId, FClerk.UserName, PAYMENT_CARD, Notes);
    } catch (const std::exception &E) {
        // A failed finalisation clears the settlement note, so no note is left for a bill that did
        // not settle.
        FSettlement.Clear();
        TSaleOutcome Outcome = RefusedOutcome(CARD_READER_PAID_OPEN, "LOCAL FINALISATION FAILED");
        Outcome.Show(sbError, "SumUp verified the payment and its tender is safely stored, but "
                              "the local bill did not finalise. Do not charge the customer again. "
                              "Correct the local problem, then press Card to retry "
                              "finalisation.\n\n" +
                                  ACleanError(E.what()));
        Outcome.Redraw = srRegister;
        Outcome.RedrawPage = true;
        return Outcome;
    }
    // The returned status must read PAID after trimming, in any case; anything else is treated
    // like a failure and clears the note.
    if (!SameTextIgnoringCase(TrimText(Settled.Status), "PAID")) {
        FSettlement.Clear();
        TSaleOutcome Outcome = RefusedOutcome(CARD_READER_PAID_OPEN, "LOCAL STATUS NOT PAID");
        Outcome.Show(sbError, "SumUp verified the payment and its tender is safely stored, but "
                              "the till did not confirm that the bill became PAID. Do not charge "
                              "the customer again. Press Card to retry local finalisation.");
        Outcome.Redraw = srRegister;
        Outcome.RedrawPage = true;
        return Outcome;
    }
    return TSaleOutcome();
}

std::string TSaleCardPayments::JournalCardReaderSale(Currency AFinalBalance)
{
    try {
        // The note is cleared only after the block is written. On failure it stays, and the reason
        // is logged and returned on one line.
        FSettlement.WriteNoted(FStaff.TransactionLog(SUMUP_FINALISED, AFinalBalance));
    } catch (const std::exception &Error) {
        // The money is taken and the sale stored: the block is owed, not the sale undone.
        LogWarning(Error.what());
        return SingleLineText(Error.what());
    }
    FSettlement.Clear();
    return std::string();
}

bool TSaleCardPayments::CardReaderPaymentPaysBill(const TCardReaderPayment &APayment) const
{
    // Converts the payment to major units and compares it with the balance due. One converting to
    // 12.50 against 12.50 due pays the bill; one of 10.00 pays it only if BalanceTolerance covers
    // the 2.50 left.
    const Currency Paying =
        Currency::FromDouble(MinorToMajor(APayment.AmountMinor, APayment.MinorUnit));
    return (FCurrentBill.BalanceDue() - Paying).Absolute() <= FTenders.BalanceTolerance();
}

TSaleOutcome TSaleCardPayments::CardReaderAmount(const TCardReaderMoney &AMoney,
                                                 int64_t &AAmountMinor) const
{
    // Currency codes are trimmed and compared without case before any amount is worked out.
    if (!SameTextIgnoringCase(TrimText(AMoney.CurrencyCode),
                              TrimText(FBill.Summary.CurrencyCode))) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbError, "The SumUp currency does not match this bill. Save the outlet base "
                              "currency in Preferences and try again.");
        return Outcome;
    }
    const Currency Balance = FCurrentBill.BalanceDue();
    // The default is the whole balance in minor units, and a keyed amount replaces it. With 20.00
    // due, a blank keypad asks for all of it, "5" asks for 5.00, and "25" is refused as above the
    // balance.
    const int64_t RemainingMinor = MajorToMinor(Balance.ToDouble(), AMoney.MinorUnit);
    AAmountMinor = RemainingMinor;
    const std::string Entry = TrimText(FEntry->Keypad().Text());
    if (!Entry.empty()) {
        Currency Keyed;
        if (!ReadKeyedAmount(Entry, FNumberFormat, Keyed))
            return RefusedOutcome("INVALID CARD AMOUNT", "");
        AAmountMinor = MajorToMinor(Keyed.ToDouble(), AMoney.MinorUnit);
    }
    // A zero or negative amount, whether keyed or owed, is refused before anything is sent.
    if (AAmountMinor <= 0)
        return RefusedOutcome("ENTER A CARD AMOUNT", "");
    if (AAmountMinor > RemainingMinor) {
        TSaleOutcome Outcome =
            RefusedOutcome("CARD AMOUNT EXCEEDS BALANCE", Money(Balance, FStore.CurrencyCode()));
        Outcome.Show(sbWarning, "The SumUp amount cannot exceed the balance due of " +
                                    Money(Balance, FStore.CurrencyCode()) + ".");
        return Outcome;
    }
    return TSaleOutcome();
}

TSaleOutcome TSaleCardPayments::CheckCardReaderPayment(const TCardReaderPayment &APayment,
                                                       const TCardReaderMoney &AMoney) const
{
    TSaleOutcome Outcome;
    Outcome.Done = false;
    // Unlike CardReaderAmount, the currency codes here are compared without trimming.
    if (!FCurrentBill.HasBill() || APayment.BillId != FBill.Id)
        Outcome.Show(sbError, "The verified SumUp payment belongs to a different bill. Do not "
                              "take another payment until it has been checked.");
    else if (APayment.AmountMinor <= 0 ||
             !SameTextIgnoringCase(APayment.CurrencyCode, AMoney.CurrencyCode) ||
             APayment.MinorUnit != AMoney.MinorUnit)
        Outcome.Show(sbError, "The saved SumUp amount or currency does not match this till's "
                              "settings. The payment is preserved, but the bill cannot be "
                              "completed automatically.");
    else
        Outcome.Done = true;
    return Outcome;
}

TSaleOutcome TSaleCardPayments::RecordCardReaderTender(
    const TCardReaderPayment &APayment, Currency &AAmount,
    const std::function<std::string(const std::string &)> &ACleanError)
{
    // AAmount is set from the payment before the save, so callers get it even when the save fails.
    AAmount = Currency::FromDouble(MinorToMajor(APayment.AmountMinor, APayment.MinorUnit));
    int64_t TenderId = 0;
    bool WasAdded = false;
    std::string Error;
    // The tender is saved with the payment's transaction id as its reference; TenderId and
    // WasAdded are not read here.
    if (FStore.Sales().AddExternalBillTenderIdempotent(
            FBill.Id, "TENDER_SUMUP_CARD", "SUMUP CARD", AAmount, "SUMUP_CLOUD",
            APayment.TransactionId, TenderId, WasAdded, Error))
        return TSaleOutcome();
    TSaleOutcome Outcome = RefusedOutcome(CARD_READER_PAID_OPEN, "LOCAL TENDER NOT SAVED");
    Outcome.Show(sbError, "SumUp verified the payment, but the till could not save its tender "
                          "safely. Do not charge the customer again.\n\n" +
                              ACleanError(Error));
    return Outcome;
}

void TSaleCardPayments::PaymentUnderway()
{
    // Clears the keypad once a payment is started or resumed, so a keyed amount is not reused.
    FEntry->ClearKeypad();
}

void TSaleCardPayments::ForgetCardReaderBill()
{
    // Forgets the settled bill and ends any subtotal discount, leaving the register ready for the
    // next sale.
    FCurrentBill.ForgetBill();
    FEntry->EndSubtotalDiscount();
}
