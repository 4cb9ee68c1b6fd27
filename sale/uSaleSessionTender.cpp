// The sale session's tenders: the cash, cheque and card keys' amounts, recording a tender,
// the journal block and the store's settlement of the bill, training bills, the card reader's
// side of the bill, and refunds from refund mode to their settlement.
#include "uSaleSession.h"

#include "uCoreStore.h"
#include "uLog.h"
#include "uSaleOutcomes.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

namespace {

// Heads the journal block written before settlement, and is the bar when no change is due.
const char BILL_FINALISED[] = "BILL FINALISED";
// Follows the change amount in the bar, or stands alone as its value, when FinishBill reports no
// receipt.
const char RECEIPT_NOT_PRINTED[] = "RECEIPT NOT PRINTED";
const char OUT_OF_STOCK_PREFIX[] = "Out of stock: ";
const char PAYMENT_CASH[] = "CASH";
const char PAYMENT_CARD[] = "CARD";
// The journal title that JournalCardReaderSale writes for a card-reader sale.
const char SUMUP_FINALISED[] = "BILL FINALISED | SUMUP VERIFIED";
const char REFUND_COMPLETE[] = "REFUND COMPLETE";
const char REFUND_CANCELLED[] = "REFUND CANCELLED";
// Shown by both CheckStartRefund and StartRefund when the current bill cannot become a refund.
const char FINISH_CURRENT_BILL_TEXT[] =
    "Complete or cancel the current sale before starting a refund.";
// The store returns without a word for a bill it cannot settle.
const char NOT_SETTLED_TEXT[] =
    "The bill could not be settled because it is no longer open or has no items.";
// The refund's counterpart of NOT_SETTLED_TEXT, used when the refund bill does not read back as
// REFUND.
const char REFUND_NOT_SETTLED_TEXT[] =
    "The refund could not be settled because the bill is no longer open or has no items.";

TSaleOutcome Refused(const std::string &ATitle, const std::string &AValue)
{
    // Every refusal built here sets Done false, which callers test before going on.
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.Bar(ATitle, AValue);
    return Outcome;
}

// The box comes before the bar.
TSaleOutcome RefusedWithBox(TSaleBoxKind AKind, const std::string &ABox, const std::string &ATitle)
{
    TSaleOutcome Outcome = Refused(ATitle, "");
    Outcome.Show(AKind, ABox, true);
    return Outcome;
}

// The keypad entry read with a point, or with a comma as the point.
bool ReadPlainAmount(const std::string &AText, Currency &AAmount)
{
    std::string Text = TrimText(AText);
    // Every comma becomes a point, so "12,50" reads as 12.50, while "1,234.50" has two points and
    // is refused because parsing stops before the end.
    std::replace(Text.begin(), Text.end(), ',', '.');
    const char *First = Text.data();
    const char *Last = First + Text.size();
    double Value = 0.0;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    // Empty text, trailing characters, infinities, NaN and any magnitude above LargestKeyedAmount
    // refuse. A negative value reads here and is refused later as not positive.
    if (First == Last || Error != std::errc() || End != Last || !std::isfinite(Value) ||
        std::fabs(Value) > TSaleSession::LargestKeyedAmount)
        return false;
    AAmount = Currency::FromDouble(Value);
    return true;
}

std::set<int32_t> TenderIds(const TPosBillTenderArray &ATenders)
{
    std::set<int32_t> Ids;
    for (const TPosBillTender &Tender : ATenders)
        Ids.insert(Tender.Id);
    return Ids;
}

// The tender that is new since ABefore, or 0 when the store refused to record one.
int32_t NewTenderId(const std::set<int32_t> &ABefore, const TPosBillTenderArray &AAfter)
{
    // With ids {3, 5} before and {3, 5, 8} after, the result is 8. If several ids are new the
    // highest wins, and if none is new the result is 0.
    int32_t Found = 0;
    for (const TPosBillTender &Tender : AAfter)
        if (ABefore.count(Tender.Id) == 0)
            Found = std::max(Found, Tender.Id);
    return Found;
}

// Runs the store's settlement of ABillId and reads the bill back: empty when its status is
// now AStatus, else why not (ANotSettledText when the store gave no reason).
std::string SettleBill(TStore &AStore, int32_t ABillId, const std::function<void()> &ASettle,
                       const std::string &AStatus, const std::string &ANotSettledText)
{
    // The store settles silently or not at all: the bill read back says which.
    try {
        ASettle();
        TPosBillSummary Settled;
        // A bill that cannot be read back counts as not settled, the same as one with another
        // status; the status is compared trimmed, case aside.
        if (!AStore.Sales().LoadBillSummary(ABillId, Settled) ||
            !SameTextIgnoringCase(TrimText(Settled.Status), AStatus))
            return ANotSettledText;
    } catch (const std::exception &Error) {
        // The exception's message is folded onto one line for the bar; an empty message falls back
        // to ANotSettledText.
        const std::string Failure = SingleLineText(Error.what());
        return Failure.empty() ? ANotSettledText : Failure;
    }
    return "";
}

// The bill stays open: the bar, then the warning, and the bill and page drawn again.
TSaleOutcome KeptOpen(const std::string &ATitle, const std::string &AReason)
{
    // The reason is both the bar's value and the warning box, and the register and page redraw to
    // show the bill as the store kept it.
    TSaleOutcome Outcome = Refused(ATitle, AReason);
    Outcome.Show(sbWarning, AReason);
    Outcome.Redraw = srRegister;
    Outcome.RedrawPage = true;
    return Outcome;
}

} // namespace

// --- the tender keys ---

Currency TSaleSession::BalanceTolerance()
{
    // The margin used throughout: it decides when the cash key asks for an amount, when a partial
    // tender can be cancelled, and how close a card-reader balance must come to zero.
    return Currency::FromRaw(40);
}

TSaleOutcome TSaleSession::CheckReadyForPayment(const std::string &ANoBillText) const
{
    // A missing bill is refused before an empty one, each with its own box and bar.
    if (!HasBill())
        return RefusedWithBox(sbInformation, ANoBillText, "OPEN A BILL FIRST");
    if (FBill.Lines.empty())
        return RefusedWithBox(sbInformation, "This bill has no items.", "THIS BILL HAS NO ITEMS");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CashKeyDue(Currency &ADue, bool &AAskAmount) const
{
    // Both outputs are set on every call, whether refused or not.
    ADue = BalanceDue();
    // At exactly BalanceTolerance no amount is asked, and the due is tendered as it stands.
    AAskAmount = ADue > BalanceTolerance();
    // Four-decimal discounts leave fractions of a penny that no keyed amount can meet;
    // tendering exactly that much completes the bill instead of leaving it stuck.
    if (ADue > Currency())
        return TSaleOutcome();
    return RefusedWithBox(sbInformation, "Nothing to pay.", "NOTHING TO PAY");
}

TSaleOutcome TSaleSession::KeyedTenderAmount(const std::string &ATenderName, Currency &AAmount)
{
    const std::string Entry = TrimText(FKeypad.Text());
    if (Entry.empty()) {
        // Nothing due takes no tender: the cash road settles the bill and reads it back.
        AAmount = std::max(BalanceDue(), Currency());
        return TSaleOutcome();
    }
    // A reader set on the session replaces ReadPlainAmount; the card-reader amount uses the same
    // choice.
    const bool Read =
        FKeyedAmountReader ? FKeyedAmountReader(Entry, AAmount) : ReadPlainAmount(Entry, AAmount);
    if (!Read)
        return Refused("INVALID " + ATenderName + " AMOUNT", "");
    if (AAmount <= Currency())
        return Refused("ENTER A " + ATenderName + " AMOUNT", "");
    // Clears the keypad only after a keyed amount is accepted, so a refused entry stays for the
    // clerk to correct.
    FKeypad.Clear();
    return TSaleOutcome();
}

// --- recording and completing ---

TSaleOutcome TSaleSession::CheckTender() const
{
    // Refund mode is refused first; refunds go through the refund keys.
    if (FModes.Refund)
        return Refused("REFUND MODE", "USE CASH OR CARD");
    if (!HasBill())
        return Refused("OPEN A BILL FIRST", "");
    if (FBill.Lines.empty())
        return Refused("THIS BILL HAS NO ITEMS", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::DiscardTrainingBill(const std::string &APaymentCaption)
{
    if (!HasBill() || FBill.Lines.empty())
        return Refused("THIS BILL HAS NO ITEMS", "");
    // The store discards the bill, then the session forgets it and leaves subtotal-discount mode,
    // so nothing of it is recorded.
    FStore.Sales().DiscardTrainingBill(FBill.Id);
    ForgetBill();
    FModes.SubtotalDiscount = false;
    TSaleOutcome Outcome;
    Outcome.Bar("TRAINING " + UpperText(APaymentCaption), "NOT RECORDED");
    // Nothing of the discarded bill stays in the register or the totals.
    Outcome.Redraw = srRegister;
    Outcome.RedrawPage = true;
    return Outcome;
}

TTenderResult TSaleSession::ApplyTender(const std::string &ATenderCode,
                                        const std::string &ATenderCaption, Currency AAmount,
                                        const std::string &APaymentMethod)
{
    TTenderResult Result;
    TTenderTaken &Taken = Result.Taken;
    Taken.BillId = FBill.Id;
    Taken.Caption = ATenderCaption;
    Taken.PaymentMethod = APaymentMethod;
    // Only a CASH payment method, case aside, opens the drawer.
    Taken.OpensDrawer = SameTextIgnoringCase(APaymentMethod, PAYMENT_CASH);
    // Read before the tender because the reload below may leave no bill; it names the bill in the
    // payment notes and in the journal correction.
    const std::string DisplayBillNo = std::to_string(FBill.Summary.DisplayBillNo);
    // The tender with the bill read again inside the write, so the balance, the journal block
    // and the settlement all see it before anything is committed.
    std::string Failure;
    bool Noted = false;
    bool Journalled = false;
    {
        // Everything from the tender to the settlement runs inside this write, and none of it is
        // committed until Write.Commit.
        TDbWriteScope Write(FStore, TDbKind::dbSales);
        // The store records silently or not at all: the new row is the one recorded.
        const std::set<int32_t> Before = TenderIds(FStore.Sales().LoadBillTenders(Taken.BillId));
        FStore.Sales().AddBillTender(Taken.BillId, ATenderCode, ATenderCaption, AAmount);
        FKeypad.Clear();
        ReloadBill();
        Taken.TenderId = NewTenderId(Before, FBill.Tenders);
        Taken.FinalBalance = BalanceDue();
        // A tender that leaves money due, or a bill gone on reload, commits the tender alone and
        // returns before the journal. With 10.00 due and 4.00 tendered, the final balance 6.00 is
        // shown in a BALANCE DUE bar.
        if (!HasBill() || Taken.FinalBalance > Currency()) {
            Write.Commit();
            if (HasBill())
                Result.Outcome =
                    Refused("BALANCE DUE", Money(Taken.FinalBalance, FStore.CurrencyCode()));
            else
                Result.Outcome.Done = false;
            return Result;
        }

        // Nothing left to pay: the journal block first, then the tender and the sale together.
        try {
            // Set before the call, so that the marker is cleared afterwards even if noting it
            // throws part way.
            Noted = true;
            // The marker lets CorrectUnsettledSale find this bill at the next start if the till
            // stops before it is cleared.
            NoteSettlementUnderway(FStore.DataDir(), Taken.BillId);
            // The store settles only after this journal line is written; a settlement that then
            // fails is corrected by a later journal event.
            AppendSalesLog(TransactionLog(BILL_FINALISED, Taken.FinalBalance));
            Journalled = true;
        } catch (const std::exception &Error) {
            Failure = "The sales journal could not be written, so the bill was not settled: " +
                      SingleLineText(Error.what());
        }
        if (Journalled) {
            const std::string PaymentNotes = "Paid bill #" + DisplayBillNo + " by " +
                                             FClerk.UserName + " (" + LowerText(ATenderCaption) +
                                             ")";
            // The store settles silently or not at all: the bill read back says which.
            Failure = SettleBill(
                FStore, Taken.BillId,
                [&] {
                    // The tender's payment method is passed on, so a cheque settles through the
                    // same call.
                    FStore.FinalizeBillAsCash(Taken.BillId, FClerk.UserId, FClerk.UserName,
                                              APaymentMethod, PaymentNotes);
                },
                "PAID", NOT_SETTLED_TEXT);
            if (Failure.empty()) {
                try {
                    // The commit itself can fail; its message, or NOT_SETTLED_TEXT when that
                    // message is empty, keeps the bill open like any other failure.
                    Write.Commit();
                } catch (const std::exception &Error) {
                    Failure = SingleLineText(Error.what());
                    if (Failure.empty())
                        Failure = NOT_SETTLED_TEXT;
                }
            }
        }
    }
    if (Noted)
        ClearSettlementUnderway(FStore.DataDir());
    if (Failure.empty()) {
        // The settled stage sends TakeTender down the completion path.
        Result.Stage = tsSettled;
        // The back office hears of the sale at once.
        Result.Outcome.RequestSync = true;
        return Result;
    }

    // Nothing of the tender was kept: the bill is read again as it stands.
    Result.Stage = tsKeptOpen;
    // No tender survives the failed write, so no tender id is reported.
    Taken.TenderId = 0;
    ReloadBill();
    // When the journal failed, nothing was written that needs correcting, so no journal event is
    // added.
    if (!Journalled) {
        Result.Outcome = KeptOpen("JOURNAL NOT WRITTEN", Failure);
        return Result;
    }
    // A failure text that starts with "Out of stock: " gets the OUT OF STOCK bar; any other
    // failure gets BILL NOT SETTLED.
    const bool OutOfStock = Failure.rfind(OUT_OF_STOCK_PREFIX, 0) == 0;
    Result.Outcome = KeptOpen(OutOfStock ? "OUT OF STOCK" : "BILL NOT SETTLED", Failure);
    // The block already says the bill was finalised; the journal must correct it.
    Result.Outcome.JournalEvent = "BILL NOT SETTLED | Bill " + DisplayBillNo + " | " + Failure;
    return Result;
}

void TSaleSession::RememberSettledBill(const std::string &APaymentMethod)
{
    // The bill is remembered first; its summary then takes the clerk's name and, when one is
    // given, the payment method.
    RememberCompletedBill();
    FBill.Summary.UserName = FClerk.UserName;
    if (!APaymentMethod.empty())
        FBill.Summary.PaymentMethod = APaymentMethod;
}

bool TSaleSession::PrintsKitchenAtCompletion() const
{
    // Bill ids below 1 and online-order bills print no kitchen ticket at completion.
    return FBill.Id >= 1 && !FStore.Sales().IsOnlineOrderBill(FBill.Id);
}

void TSaleSession::ForgetCompletedBill()
{
    ForgetBill(true);
}

TSaleOutcome TSaleSession::FinalizedOutcome(Currency AFinalBalance, bool AReceiptPrinted)
{
    const std::string Suffix = AReceiptPrinted ? "" : RECEIPT_NOT_PRINTED;
    // A negative final balance is change: at -2.50 the change is 2.50 and the bar reads CHANGE DUE
    // with that amount. Any other balance stores zero change and shows BILL FINALISED.
    FBill.CompletedChange = AFinalBalance < Currency() ? AFinalBalance.Absolute() : Currency();
    TSaleOutcome Outcome;
    Outcome.Redraw = srTotals;
    if (AFinalBalance < Currency())
        Outcome.Bar("CHANGE DUE",
                    TrimText(Money(FBill.CompletedChange, FStore.CurrencyCode()) + " " + Suffix));
    else
        Outcome.Bar(BILL_FINALISED, Suffix);
    return Outcome;
}

// --- No Sale and cancelling partial tenders ---

TSaleOutcome TSaleSession::NoSale()
{
    // The clerk's permission is checked before training mode, and both refusals come before
    // anything is journalled.
    if (!FClerk.AllowNoSale) {
        TSaleOutcome Outcome = Refused("NO SALE NOT ALLOWED", "");
        Outcome.Show(sbWarning, "This clerk is not allowed to use No Sale.");
        return Outcome;
    }
    if (ClerkIsTrainee())
        return Refused("TRAINING NO SALE", "DRAWER NOT OPENED");
    AppendJournalEvent("NO SALE");
    TSaleOutcome Outcome;
    Outcome.Bar("NO SALE", "");
    return Outcome;
}

TSaleOutcome TSaleSession::CheckCancelTenderMode() const
{
    // A cancel is refused while refund mode or a price query is active.
    if (FModes.Refund || FPriceQuery.Active)
        return Refused("FINISH OR CANCEL THE CURRENT MODE FIRST", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::PartialTenderToCancel(Currency &APaid) const
{
    // APaid is set on every call, refused or not.
    APaid = FBill.Summary.PaidAmount;
    // Both the paid amount and the bill's balance must exceed BalanceTolerance. A bill that is
    // effectively paid, or one with nothing paid, has no partial tender to cancel.
    if (!HasBill() || APaid <= BalanceTolerance() || FBill.Summary.BalanceDue <= BalanceTolerance())
        return Refused("NO PARTIAL TENDER TO CANCEL", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CancelPartialTender(Currency APaid)
{
    std::string Error;
    // The store's error text becomes the warning, and the keypad, modes and journal are left as
    // they were.
    if (!FStore.Sales().CancelPartialTenders(FBill.Id, FClerk.UserId, FClerk.UserName, Error)) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbWarning, Error);
        return Outcome;
    }
    FKeypad.Clear();
    FModes.SubtotalDiscount = false;
    // Journalled only after the store has cancelled the tenders, with the amount that was paid.
    AppendJournalEvent("PARTIAL TENDER CANCELLED | Bill " +
                       std::to_string(FBill.Summary.DisplayBillNo) + " | " +
                       Money(APaid, FStore.CurrencyCode()));
    TSaleOutcome Outcome;
    Outcome.Bar("TENDER CANCELLED", "PAYMENT CAN START AGAIN");
    Outcome.Redraw = srRegister;
    return Outcome;
}

// --- the card key ---

TSaleOutcome TSaleSession::CardProviderUnavailable(const std::string &AProviderName,
                                                   bool AUnsupported) const
{
    // The box names a refund or a payment according to the mode.
    const std::string Action = FModes.Refund ? "refund" : "payment";
    TSaleOutcome Outcome = Refused(UpperText(AProviderName) + " NOT AVAILABLE", "BILL LEFT OPEN");
    // An unsupported provider is an error; a supported one without its connector is a warning that
    // points to the external terminal.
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

TSaleOutcome TSaleSession::CheckCardReaderBill() const
{
    if (!HasBill())
        return RefusedWithBox(sbInformation, "Open or create a bill before taking card payment.",
                              "OPEN A BILL FIRST");
    // The status must be OPEN, trimmed and case aside, before the items are checked.
    if (!SameTextIgnoringCase(TrimText(FBill.Summary.Status), "OPEN"))
        return Refused("BILL IS NOT OPEN", "");
    if (FBill.Lines.empty())
        return RefusedWithBox(sbInformation, "This bill has no items.", "THIS BILL HAS NO ITEMS");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CheckCardReaderStock()
{
    std::string StockError;
    // Stock is checked before any payment is sent to the reader, and the page redraws on refusal.
    if (FStore.ValidateBillStock(FBill.Id, StockError))
        return TSaleOutcome();
    TSaleOutcome Outcome = Refused("OUT OF STOCK", StockError);
    Outcome.Show(sbWarning, StockError + "\nNo SumUp payment was sent.");
    Outcome.RedrawPage = true;
    return Outcome;
}

TSaleOutcome TSaleSession::CardReaderBalance(Currency AAmount, Currency &AFinalBalance)
{
    AFinalBalance = BalanceDue();
    // Above the tolerance the payment was partial: the keypad clears and the bill stays open for
    // another tender.
    if (AFinalBalance > BalanceTolerance()) {
        FKeypad.Clear();
        TSaleOutcome Outcome = Refused(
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
    // An overpayment beyond the tolerance also leaves the bill open for a manager, with no
    // settlement.
    if (AFinalBalance < -BalanceTolerance()) {
        TSaleOutcome Outcome =
            Refused("SUMUP OVERPAYMENT - BILL OPEN", Money(-AFinalBalance, FStore.CurrencyCode()));
        Outcome.Show(sbError, "The verified SumUp tender is greater than the bill balance. The "
                              "payment has been recorded, but the bill is intentionally still "
                              "open for a manager to check. Do not charge the customer again.");
        return Outcome;
    }
    // Within the tolerance either way, the bill can be settled.
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::SettleCardReaderBill(
    const std::string &ATransactionId, Currency AFinalBalance,
    const std::function<std::string(const std::string &)> &ACleanError, bool AJournal)
{
    const int32_t BillId = FBill.Id;
    const std::string Notes = "Paid bill #" + std::to_string(FBill.Summary.DisplayBillNo) + " by " +
                              FClerk.UserName + " (SumUp Cloud " + ATransactionId + ")";
    try {
        // The bill is finalised with the CARD payment method, and the notes name the reader's
        // transaction.
        FStore.FinalizeBillAsCash(BillId, FClerk.UserId, FClerk.UserName, PAYMENT_CARD, Notes);
    } catch (const std::exception &E) {
        // The thrown message is cleaned by the caller's ACleanError before it is shown; the bill
        // stays open.
        TSaleOutcome Outcome = Refused(CARD_READER_PAID_OPEN, "LOCAL FINALISATION FAILED");
        Outcome.Show(sbError, "SumUp verified the payment and its tender is safely stored, but "
                              "the local bill did not finalise. Do not charge the customer again. "
                              "Correct the local problem, then press Card to retry "
                              "finalisation.\n\n" +
                                  ACleanError(E.what()));
        Outcome.Redraw = srRegister;
        Outcome.RedrawPage = true;
        return Outcome;
    }
    TPosBillSummary Settled;
    // As with cash, the bill must read back as PAID before the sale counts as settled.
    if (!FStore.Sales().LoadBillSummary(BillId, Settled) ||
        !SameTextIgnoringCase(TrimText(Settled.Status), "PAID")) {
        TSaleOutcome Outcome = Refused(CARD_READER_PAID_OPEN, "LOCAL STATUS NOT PAID");
        Outcome.Show(sbError, "SumUp verified the payment and its tender is safely stored, but "
                              "the till did not confirm that the bill became PAID. Do not charge "
                              "the customer again. Press Card to retry local finalisation.");
        Outcome.Redraw = srRegister;
        Outcome.RedrawPage = true;
        return Outcome;
    }
    // The journal line is written only after PAID is confirmed, and only when the caller asks for
    // it.
    if (AJournal)
        JournalCardReaderSale(AFinalBalance);
    return TSaleOutcome();
}

void TSaleSession::JournalCardReaderSale(Currency AFinalBalance)
{
    AppendSalesLog(TransactionLog(SUMUP_FINALISED, AFinalBalance));
}

bool TSaleSession::CardReaderPaymentPaysBill(const TCardReaderPayment &APayment) const
{
    // The payment pays the bill when it is within BalanceTolerance of the balance due, above or
    // below.
    const Currency Paying =
        Currency::FromDouble(MinorToMajor(APayment.AmountMinor, APayment.MinorUnit));
    return (BalanceDue() - Paying).Absolute() <= BalanceTolerance();
}

bool TSaleSession::InOneWrite(const std::function<bool()> &AWork)
{
    // The write is committed only when AWork returns true.
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    if (!AWork())
        return false;
    Write.Commit();
    return true;
}

// --- refunds ---

TSaleOutcome TSaleSession::CheckStartRefund()
{
    // A bill carrying a booking arrival is refused first, before the clerk's permissions.
    if (FBill.Id != 0 && FStore.Sales().BillHasBookingArrival(FBill.Id, false)) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbWarning, "Finish this booking bill before starting a separate refund. "
                                "Booking deposits must be handled through the booking payment "
                                "record.");
        return Outcome;
    }
    if (ClerkIsTrainee()) {
        TSaleOutcome Outcome = Refused("REFUNDS DISABLED", "TRAINING MODE");
        Outcome.Show(sbInformation, "Refunds are unavailable in training mode.");
        return Outcome;
    }
    if (!FClerk.AllowRefunds) {
        TSaleOutcome Outcome = Refused("REFUND NOT ALLOWED", "");
        Outcome.Show(sbWarning, "This clerk is not allowed to use refunds.");
        return Outcome;
    }
    if (FPriceQuery.Active)
        return Refused("PRICE QUERY ACTIVE", "PRESS CANCEL");
    if (FModes.Refund)
        return Refused("REFUND MODE ACTIVE", "SELECT ITEMS");
    // The store is asked whether the bill has lines, rather than trusting the lines in memory.
    if (HasBill() && FStore.Sales().BillHasLines(FBill.Id)) {
        TSaleOutcome Outcome = Refused("FINISH CURRENT BILL FIRST", "");
        Outcome.Show(sbInformation, FINISH_CURRENT_BILL_TEXT);
        return Outcome;
    }
    return TSaleOutcome();
}

bool TSaleSession::MarkBillForRefund()
{
    // A bill whose summary already carries the refund notes is not marked again.
    if (FBill.Summary.Id != 0 && FBill.Summary.Notes == REFUND_BILL_NOTES)
        return true;
    if (!FStore.Sales().MarkBillForRefund(FBill.Id))
        return false;
    // The notes in memory follow the store, so the next call returns early.
    FBill.Summary.Notes = REFUND_BILL_NOTES;
    return true;
}

TSaleOutcome TSaleSession::StartRefund()
{
    if (!MarkBillForRefund()) {
        TSaleOutcome Outcome = Refused("FINISH CURRENT BILL FIRST", "");
        Outcome.Show(sbInformation, FINISH_CURRENT_BILL_TEXT);
        return Outcome;
    }
    // Refund mode starts only after the bill is marked.
    FModes.Refund = true;
    FKeypad.Clear();
    TSaleOutcome Outcome;
    Outcome.Bar("REFUND MODE", "SELECT ITEMS");
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleOutcome TSaleSession::CancelRefund()
{
    TSaleOutcome Outcome;
    if (!FModes.Refund) {
        Outcome.Done = false;
        return Outcome;
    }
    // Only an open bill is cancelled in the store; the session is reset either way.
    if (BillIsOpen())
        FStore.Sales().CancelOpenBill(FBill.Id, FClerk.UserId, FClerk.UserName, REFUND_CANCELLED);
    FModes.Refund = false;
    FModes.SubtotalDiscount = false;
    ForgetBill();
    FRegister.Held = false;
    // The completed number, change and refund total are cleared so that nothing of an earlier bill
    // shows.
    FBill.CompletedDisplayNo = 0;
    FBill.CompletedChange = Currency();
    FBill.CompletedRefundTotal = Currency();
    Outcome.Bar(REFUND_CANCELLED, "");
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleOutcome TSaleSession::CheckRefundReady() const
{
    // Outside refund mode the refusal has no bar and no box.
    if (!FModes.Refund) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    if (!HasBill())
        return Refused("OPEN A REFUND FIRST", "");
    if (FBill.Lines.empty())
        return RefusedWithBox(sbInformation, "This refund has no items.",
                              "THIS REFUND HAS NO ITEMS");
    return TSaleOutcome();
}

TRefundReasonArray TSaleSession::RefundReasons()
{
    return FStore.Core().LoadActiveRefundReasons();
}

void TSaleSession::JournalRefund(const std::string &APaymentMethod, const std::string &AReason)
{
    AppendSalesLog(RefundLog(APaymentMethod, AReason));
}

TSaleOutcome TSaleSession::SettleRefund(const std::string &APaymentMethod,
                                        const std::string &APaymentCaption,
                                        const std::string &AReason)
{
    const int32_t BillId = FBill.Id;
    const std::string DisplayBillNo = std::to_string(FBill.Summary.DisplayBillNo);
    // The notes name the bill, the clerk, the lowered payment caption and the reason.
    const std::string PaymentNotes = "Refund bill #" + DisplayBillNo + " by " + FClerk.UserName +
                                     " (" + LowerText(APaymentCaption) + ") reason: " + AReason;
    const std::string Failure = SettleBill(
        FStore, BillId,
        [&] {
            FStore.FinalizeBillAsRefund(BillId, FClerk.UserId, FClerk.UserName, APaymentMethod,
                                        AReason, PaymentNotes);
        },
        "REFUND", REFUND_NOT_SETTLED_TEXT);
    if (!Failure.empty()) {
        // Still in refund mode with the bill on screen, so the clerk can try again or cancel.
        TSaleOutcome Outcome = Refused("REFUND NOT SETTLED", Failure);
        Outcome.Show(sbWarning, Failure);
        Outcome.Redraw = srRegister;
        // The block already says the refund completed; the journal must correct it.
        Outcome.JournalEvent = "REFUND NOT SETTLED | Bill " + DisplayBillNo + " | " + Failure;
        return Outcome;
    }
    // The display number is kept for the finished screen only when positive.
    if (FBill.Summary.DisplayBillNo > 0)
        FBill.CompletedDisplayNo = FBill.Summary.DisplayBillNo;
    TSaleOutcome Settled;
    Settled.RequestSync = true;
    // Only a cash refund opens the drawer.
    Settled.OpenDrawer = RefundOpensDrawer(APaymentMethod);
    return Settled;
}

TSaleOutcome TSaleSession::FinishRefund()
{
    // Read before ForgetBill clears the bill; the bar then shows this total after a minus sign.
    const Currency RefundTotal = FBill.Summary.Total;
    FModes.Refund = false;
    ForgetBill();
    FBill.CompletedRefundTotal = RefundTotal;
    TSaleOutcome Outcome;
    Outcome.Bar(REFUND_COMPLETE, "-" + Money(RefundTotal, FStore.CurrencyCode()));
    Outcome.Redraw = srTotals;
    Outcome.RedrawPage = true;
    return Outcome;
}

void TSaleSession::CancelUnsettledRefunds()
{
    // Each refund bill the store still holds unsettled is journalled, then cancelled under the
    // bill's own user.
    for (const TPosBillSummary &Bill : FStore.Sales().LoadUnsettledRefundBills()) {
        const std::string Event =
            "REFUND CANCELLED AT START | Bill " + std::to_string(Bill.DisplayBillNo) + " | -" +
            Money(Bill.Total, FStore.CurrencyCode()) + " | Not settled before the till stopped";
        // Written first: a stop between the two writes the line again rather than losing it.
        // A journal that cannot be written must not keep the till from starting, nor the bill
        // open for a sale.
        try {
            AppendJournalEvent(Event);
        } catch (...) {
            LogWarning("the sales journal did not take \"" + Event +
                       "\": " + CurrentExceptionText());
        }
        FStore.Sales().CancelOpenBill(Bill.Id, Bill.UserId, Bill.UserName, REFUND_CANCELLED);
    }
}

void TSaleSession::CorrectUnsettledSale()
{
    // The marker names the bill whose settlement was underway when the till stopped; 0 means none.
    const int32_t BillId = SettlementUnderway(FStore.DataDir());
    if (BillId == 0)
        return;
    TPosBillSummary Bill;
    // A bill that cannot be read, or that is PAID, needs no correction, and the marker is simply
    // cleared.
    if (FStore.Sales().LoadBillSummary(BillId, Bill) &&
        !SameTextIgnoringCase(TrimText(Bill.Status), "PAID")) {
        const std::string Event = "BILL NOT SETTLED AT START | Bill " +
                                  std::to_string(Bill.DisplayBillNo) +
                                  " | Not settled before the till stopped";
        try {
            AppendJournalEvent(Event);
        } catch (...) {
            // Kept for the next start; the till starts all the same.
            LogWarning("the sales journal did not take \"" + Event +
                       "\": " + CurrentExceptionText());
            return;
        }
    }
    ClearSettlementUnderway(FStore.DataDir());
}

// --- the drawer and the card reader's money ---

TSaleOutcome TSaleSession::CheckDrawer() const
{
    // Trainees cannot open the drawer.
    if (ClerkIsTrainee())
        return Refused("DRAWER DISABLED", "TRAINING MODE");
    return TSaleOutcome();
}

bool TSaleSession::RefundOpensDrawer(const std::string &APaymentMethod)
{
    return SameTextIgnoringCase(APaymentMethod, PAYMENT_CASH);
}

bool TSaleSession::NothingDue() const
{
    return BalanceDue() <= BalanceTolerance();
}

TSaleOutcome TSaleSession::CardReaderAmount(const TCardReaderMoney &AMoney,
                                            int64_t &AAmountMinor) const
{
    // The reader's currency must match the bill's, trimmed and case aside, before any amount is
    // worked out.
    if (!SameTextIgnoringCase(TrimText(AMoney.CurrencyCode),
                              TrimText(FBill.Summary.CurrencyCode))) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbError, "The SumUp currency does not match this bill. Save the outlet base "
                              "currency in Preferences and try again.");
        return Outcome;
    }
    const Currency Balance = BalanceDue();
    // The balance in the reader's minor units is both the default amount and the ceiling.
    const int64_t RemainingMinor = MajorToMinor(Balance.ToDouble(), AMoney.MinorUnit);
    AAmountMinor = RemainingMinor;
    const std::string Entry = TrimText(FKeypad.Text());
    // A keyed amount replaces the balance and is read the same way as for the other tender keys.
    if (!Entry.empty()) {
        Currency Keyed;
        const bool Read =
            FKeyedAmountReader ? FKeyedAmountReader(Entry, Keyed) : ReadPlainAmount(Entry, Keyed);
        if (!Read)
            return Refused("INVALID CARD AMOUNT", "");
        AAmountMinor = MajorToMinor(Keyed.ToDouble(), AMoney.MinorUnit);
    }
    // A zero or negative amount refuses, whether keyed or taken from the balance.
    if (AAmountMinor <= 0)
        return Refused("ENTER A CARD AMOUNT", "");
    // More than the balance refuses, with the balance shown in both the bar and the box.
    if (AAmountMinor > RemainingMinor) {
        TSaleOutcome Outcome =
            Refused("CARD AMOUNT EXCEEDS BALANCE", Money(Balance, FStore.CurrencyCode()));
        Outcome.Show(sbWarning, "The SumUp amount cannot exceed the balance due of " +
                                    Money(Balance, FStore.CurrencyCode()) + ".");
        return Outcome;
    }
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CheckCardReaderPayment(const TCardReaderPayment &APayment,
                                                  const TCardReaderMoney &AMoney) const
{
    TSaleOutcome Outcome;
    Outcome.Done = false;
    // A payment for another bill is caught first; then a non-positive amount, or a currency or
    // minor unit that differs from the till's.
    if (!HasBill() || APayment.BillId != FBill.Id)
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

TSaleOutcome TSaleSession::RecordCardReaderTender(
    const TCardReaderPayment &APayment, Currency &AAmount,
    const std::function<std::string(const std::string &)> &ACleanError)
{
    // Set before the store call, so the caller has the amount even when saving fails.
    AAmount = Currency::FromDouble(MinorToMajor(APayment.AmountMinor, APayment.MinorUnit));
    int64_t TenderId = 0;
    bool WasAdded = false;
    std::string Error;
    // Saved with the reader's transaction id; only the store's true return counts as success, and
    // Error is shown otherwise.
    if (FStore.Sales().AddExternalBillTenderIdempotent(
            FBill.Id, "TENDER_SUMUP_CARD", "SUMUP CARD", AAmount, "SUMUP_CLOUD",
            APayment.TransactionId, TenderId, WasAdded, Error))
        return TSaleOutcome();
    TSaleOutcome Outcome = Refused(CARD_READER_PAID_OPEN, "LOCAL TENDER NOT SAVED");
    Outcome.Show(sbError, "SumUp verified the payment, but the till could not save its tender "
                          "safely. Do not charge the customer again.\n\n" +
                              ACleanError(Error));
    return Outcome;
}

void TSaleSession::PaymentUnderway()
{
    FKeypad.Clear();
}

void TSaleSession::ForgetCardReaderBill()
{
    ForgetBill();
    // Subtotal-discount mode ends along with the bill.
    FModes.SubtotalDiscount = false;
}

TSaleOutcome TSaleSession::CardReaderNotSettled(bool ANotTaken, bool ARecovered,
                                                const std::string &ACleanError) const
{
    // A payment the reader reports as not taken leaves the bill open for another try; ARecovered
    // changes only the wording.
    if (ANotTaken) {
        TSaleOutcome Outcome = Refused("SUMUP PAYMENT NOT TAKEN", "");
        Outcome.Show(sbWarning, std::string(ARecovered ? "SumUp reports that this payment was "
                                                         "not completed."
                                                       : "SumUp reports that the payment was "
                                                         "not completed.") +
                                    " The bill remains open and can be tried again.\n\n" +
                                    ACleanError);
        return Outcome;
    }
    // Any other unsettled result is pending: the bill stays locked, and Card checks the same
    // payment again.
    TSaleOutcome Outcome = Refused("SUMUP PAYMENT PENDING", "DO NOT TAKE ANOTHER PAYMENT");
    Outcome.Show(sbWarning,
                 std::string("The SumUp outcome is not verified. The bill remains open and "
                             "locked. Do not take cash, cheque, or another card payment. ") +
                     (ARecovered ? "Press Card to check this same payment again."
                                 : "Press Card to recover and check this same payment.") +
                     "\n\n" + ACleanError);
    return Outcome;
}
