// The sale session's bills: opening and re-using them, their totals, the guards of locked
// bills, error correction and cancelling, the open-bill list, the table plan and parking a
// bill at a table, the order location, online orders (the failed-ticket reprint and the
// prepaid completion) and the bookings key.
#include "uSaleSession.h"

#include "uSaleOutcomes.h"

#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStore.h"

#include <exception>

namespace {

// Used both as the journal line's reason and as the reason the store records for the cancel.
const char CANCEL_ORDER_REASON[] = "CANCEL ORDER";
const char ONLINE_ORDERING_SERVICE[] = "Online Orders";
const char ONLINE_ORDER_COMPLETED[] = "ONLINE ORDER COMPLETED";
const char ORDER_NOT_COMPLETED[] = "ORDER NOT COMPLETED";
const char PAYMENT_ONLINE[] = "ONLINE";
const char PAYMENT_BOOKING_DEPOSIT[] = "BOOKING_DEPOSIT";
// Both limits count UTF-8 characters, not bytes, because they are applied through FirstCharacters.
constexpr size_t CUSTOMER_NAME_CHARACTERS = 160;
constexpr size_t MAX_NOTES_CHARACTERS = 2000;
// Amounts within this of zero count as nothing: a paid amount is not shown, a deposit this
// much over the total is no excess, a balance this small is covered.
const Currency TOLERANCE = Currency::FromRaw(40);
// A balance above this is more than the verified tender covers.
const Currency UNCOVERED_BALANCE = Currency::FromRaw(50);

// At most ACount whole characters of UTF-8 text; a character is never cut in two.
std::string FirstCharacters(const std::string &AText, size_t ACount)
{
    // Only lead bytes are counted, and continuation bytes (10xxxxxx) are skipped. The text is cut
    // just before the lead byte that would exceed ACount. For "héllo" with ACount 2, index 0 'h'
    // and index 1 (the lead byte of é) are counted, index 2 is skipped, and index 3 'l' finds the
    // count at 2, giving "hé". ACount 0 on non-empty text gives "", and shorter text comes back
    // whole.
    size_t Characters = 0;
    for (size_t Index = 0; Index < AText.size(); ++Index) {
        const bool Continuation = (static_cast<unsigned char>(AText[Index]) & 0xC0) == 0x80;
        if (Continuation)
            continue;
        if (Characters == ACount)
            return AText.substr(0, Index);
        ++Characters;
    }
    return AText;
}

std::string BillNumberText(const TPosBillSummary &ABill)
{
    return "BILL " + std::to_string(ABill.DisplayBillNo);
}

// A box and no bar; Done is false.
TSaleOutcome RefusedInBox(TSaleBoxKind AKind, const std::string &AText)
{
    // Only Done is set by hand, so no bar title is added.
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.Show(AKind, AText);
    return Outcome;
}

// The box comes before the bar.
TSaleOutcome RefusedBoxFirst(TSaleBoxKind AKind, const std::string &AText,
                             const std::string &ATitle)
{
    TSaleOutcome Outcome = RefusedOutcome(ATitle, "");
    Outcome.Show(AKind, AText, true);
    return Outcome;
}

} // namespace

// --- opening ---

TSaleOutcome TSaleSession::OpenNewBill()
{
    // An empty open bill is reused quietly, with a register redraw and no bar. Only a bill that
    // had to be created gets the "NEW BILL OPENED" bar with its number. An EmptyOpenBillId of 0
    // means there is no such bill.
    TSaleOutcome Outcome;
    Outcome.Redraw = srRegister;
    if (const int32_t EmptyBillId = EmptyOpenBillId()) {
        OpenBill(EmptyBillId);
        return Outcome;
    }
    OpenBill(CreateBill());
    Outcome.Bar("NEW BILL OPENED", BillNumberText(FBill.Summary));
    return Outcome;
}

void TSaleSession::OpenBill(int32_t ABillId)
{
    // The bill is made current first, so the reload reads this bill and not the one before it.
    TakeBill(ABillId);
    ReloadBill();
}

TSaleOutcome TSaleSession::EnsureBill()
{
    // A default outcome means the check passed; otherwise a bill is opened as OpenNewBill opens
    // it.
    if (CurrentBillStillOpen())
        return TSaleOutcome();
    return OpenNewBill();
}

TBillTotals TSaleSession::Totals() const
{
    // The cases are tried in order: refund mode wins over a price query, a price query wins over
    // the bill, and with no bill id every line shows zero. Only refund mode puts a minus sign
    // before the amounts.
    TBillTotals Totals;
    const TPosBillSummary &Bill = FBill.Summary;
    // The subtotal shown is the total shown less the VAT shown, so the three add up.
    if (FModes.Refund) {
        Totals.Subtotal = "Subtotal  -" + Money(ShownSubtotal(Bill), FStore.CurrencyCode());
        Totals.Tax = "VAT  -" + Money(Bill.Tax, FStore.CurrencyCode());
        Totals.Total = "Refund  -" + Money(Bill.Total, FStore.CurrencyCode());
    } else if (FPriceQuery.Active) {
        Totals.Subtotal = "Subtotal  " + Money(Currency(), FStore.CurrencyCode());
        Totals.Tax = "VAT  " + Money(Currency(), FStore.CurrencyCode());
        // The product's price and the add-ons picked with it.
        Totals.Total =
            "Total  " + Money(FPriceQuery.ProductId == 0 ? Currency() : FPriceQuery.Total(),
                              FStore.CurrencyCode());
    } else if (Bill.Id != 0) {
        Totals.Subtotal = "Subtotal  " + Money(ShownSubtotal(Bill), FStore.CurrencyCode());
        Totals.Tax = "VAT  " + Money(Bill.Tax, FStore.CurrencyCode());
        Totals.Total = "Total  " + Money(Bill.Total, FStore.CurrencyCode());
        // The Paid line appears only when the paid amount, either sign, is more than TOLERANCE
        // from zero.
        if (Bill.PaidAmount.Absolute() > TOLERANCE)
            Totals.Paid = "Paid  " + Money(Bill.PaidAmount, FStore.CurrencyCode());
    } else {
        Totals.Subtotal = "Subtotal  " + Money(Currency(), FStore.CurrencyCode());
        Totals.Tax = "VAT  " + Money(Currency(), FStore.CurrencyCode());
        Totals.Total = "Total  " + Money(Currency(), FStore.CurrencyCode());
    }
    return Totals;
}

TSaleOutcome TSaleSession::ShownBillBar() const
{
    // The clerk is checked first, so with nobody signed on the bar never says READY.
    if (!SignedOn())
        return BarOutcome("CLERK NOT SIGNED ON", "");
    if (!HasBill())
        return BarOutcome("READY", "");
    return TSaleOutcome();
}

// --- guards ---

TSaleOutcome TSaleSession::CheckOnlineBillChange()
{
    // The true form asks about an arrival awaiting confirmation, as the box text says. It is
    // refused even in refund mode.
    if (FStore.Sales().BillHasBookingArrival(FBill.Id, true))
        return RefusedInBox(sbWarning,
                            "This booking arrival is awaiting confirmation. Open Bookings and "
                            "retry the same booking before changing its bill.");
    // Online orders lock only outside refund mode. Subtotal-discount mode is switched off so it
    // does not stay armed on a bill it cannot change.
    if (!FModes.Refund && FBill.Id > 0 && FStore.Sales().IsOnlineOrderBill(FBill.Id)) {
        FModes.SubtotalDiscount = false;
        TSaleOutcome Outcome =
            RefusedOutcome("ONLINE ORDER LOCKED", "ITEMS AND DISCOUNTS CANNOT BE CHANGED");
        Outcome.Show(sbWarning, "This imported online order is read-only. Items, quantities, "
                                "options, modifiers and discounts cannot be changed. You can "
                                "still take payment, complete or print the order.");
        return Outcome;
    }
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CheckCardPaymentLock()
{
    // The lock never applies in refund mode or without a stored bill id.
    if (FModes.Refund || FBill.Id <= 0 || !FStore.Sales().BillHasLockedSumUpPayment(FBill.Id))
        return TSaleOutcome();
    TSaleOutcome Outcome =
        RefusedOutcome("SUMUP PAYMENT LOCK", "CHECK OR COMPLETE THE PAYMENT FIRST");
    Outcome.Show(sbWarning,
                 "This bill has a pending, unknown, or verified SumUp payment. Items, options, "
                 "modifiers, discounts and cancellation are locked so the amount sent to the "
                 "reader cannot change. Use Card to check or complete the saved payment.");
    return Outcome;
}

TSaleOutcome TSaleSession::CheckOnlineBillCancel()
{
    // Unlike the change lock, this check also holds in refund mode.
    if (FBill.Id <= 0 || !FStore.Sales().IsOnlineOrderBill(FBill.Id))
        return TSaleOutcome();
    TSaleOutcome Outcome =
        RefusedOutcome("ONLINE ORDER CANNOT BE CANCELLED", "USE ONLINE ORDERS / BACK OFFICE");
    Outcome.Show(sbWarning, std::string("This imported online order cannot be cancelled at the "
                                        "till. Cancel or refund it through ") +
                                ONLINE_ORDERING_SERVICE +
                                " / Back Office so every system remains in sync.");
    return Outcome;
}

TSaleOutcome TSaleSession::CheckUnresolvedCardPayment()
{
    // This check has no refund-mode exception: any unresolved card payment blocks the key.
    if (FBill.Id <= 0 || !FStore.Sales().BillHasUnresolvedSumUpPayment(FBill.Id))
        return TSaleOutcome();
    TSaleOutcome Outcome = RefusedOutcome("SUMUP PAYMENT PENDING", "PRESS CARD TO CHECK STATUS");
    Outcome.Show(sbWarning,
                 "A SumUp payment for this bill is pending, has an unknown outcome, or was "
                 "verified but has not yet been recorded locally. Do not take cash, cheque, or "
                 "another card payment. Press Card to recover and complete the saved SumUp "
                 "payment first.");
    return Outcome;
}

// --- changing and closing the bill ---

TSaleOutcome TSaleSession::ErrorCorrect()
{
    // Each check runs only while the one before it passed, so the first refusal is returned. Only
    // a removed line asks for a register redraw.
    TSaleOutcome Outcome = RequireOpenBill();
    if (Outcome.Done)
        Outcome = CheckOnlineBillChange();
    if (Outcome.Done)
        Outcome = CheckCardPaymentLock();
    if (!Outcome.Done)
        return Outcome;
    Outcome = RemoveSelectedLine();
    if (Outcome.Done)
        Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleOutcome TSaleSession::CheckCancelBill()
{
    // The order of the checks decides which refusal is shown: no bill, then online order, then any
    // booking arrival (the false form), then the card lock.
    if (!HasBill())
        return RefusedOutcome("OPEN A BILL FIRST", "");
    TSaleOutcome Outcome = CheckOnlineBillCancel();
    if (!Outcome.Done)
        return Outcome;
    if (FStore.Sales().BillHasBookingArrival(FBill.Id, false))
        return RefusedInBox(sbWarning, "An arrived booking stays open until its bill is paid. "
                                       "Pending arrivals can be recovered from Bookings.");
    return CheckCardPaymentLock();
}

TSaleOutcome TSaleSession::CancelBill()
{
    // The bill may have changed while the question was open.
    TSaleOutcome Outcome = CheckOnlineBillCancel();
    // Only the online and card-lock checks are repeated here; the booking check is not.
    if (Outcome.Done)
        Outcome = CheckCardPaymentLock();
    if (!Outcome.Done)
        return Outcome;
    // A trainee's bill is discarded with no journal line and no cancel record.
    if (ClerkIsTrainee()) {
        FStore.Sales().DiscardTrainingBill(FBill.Id);
        Outcome = BarOutcome("TRAINING ORDER DISCARDED", "");
        Outcome.Redraw = srRegister;
        return Outcome;
    }
    const std::string Reason = CANCEL_ORDER_REASON;
    // The journal line, with a zero amount, is written before the store cancels the bill.
    AppendSalesLog(TransactionLog("BILL CLOSED | " + Reason, Currency()));
    FStore.Sales().CancelOpenBill(FBill.Id, FClerk.UserId, FClerk.UserName, Reason);
    return BarOutcome("ORDER CANCELLED", "");
}

// --- open bills and tables ---

TSaleOutcome TSaleSession::ListOpenBills(TPosBillSummaryArray &ABills)
{
    // Trainees may not see live bills; ABills is then left as it was.
    if (ClerkIsTrainee())
        return RefusedOutcome("LIVE BILLS DISABLED", "TRAINING MODE");
    // ABills is filled before the empty check, so the caller's array is replaced even when the
    // outcome is a refusal.
    ABills = FStore.Sales().LoadOpenBills();
    if (ABills.empty())
        return RefusedBoxFirst(sbInformation, "There are no open bills.", "NO OPEN BILLS");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::ReopenBill(int32_t ABillId)
{
    OpenBill(ABillId);
    // An order number that is only spaces counts as none, so the bill number is shown instead.
    const std::string OrderNumber = TrimText(FBill.Summary.ExternalOrderNumber);
    TSaleOutcome Outcome = OrderNumber.empty()
                               ? BarOutcome("BILL REOPENED", BillNumberText(FBill.Summary))
                               : BarOutcome("ONLINE ORDER OPENED", OrderNumber);
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleOutcome TSaleSession::ListTables(TPosTableSummaryArray &ATables)
{
    if (ClerkIsTrainee())
        return RefusedOutcome("TABLES DISABLED", "TRAINING MODE");
    ATables = FStore.Sales().LoadRestaurantTables();
    if (ATables.empty())
        return RefusedBoxFirst(sbInformation, "There are no tables configured.",
                               "NO TABLES CONFIGURED");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::OpenTableBill(int32_t ATableId)
{
    // A result of 0 means the table has no open bill: Done is false with nothing to show and no
    // redraw.
    const int32_t BillId = FStore.Sales().LoadOpenBillByTable(ATableId);
    if (BillId == 0) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    OpenBill(BillId);
    TSaleOutcome Outcome = BarOutcome("TABLE OPENED", FBill.Summary.TableName);
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleOutcome TSaleSession::SeatBillAtTable(int32_t ATableId)
{
    TSaleOutcome Outcome;
    // The bill is reloaded so the bar can name the table the store now has on it.
    if (FStore.Sales().AssignBillToTable(FBill.Id, ATableId)) {
        ReloadBill();
        Outcome.Bar("TABLE ASSIGNED", FBill.Summary.TableName);
        Outcome.Redraw = srRegister;
        return Outcome;
    }
    // Another bill took the table meanwhile: that one opens instead.
    const int32_t OtherBillId = FStore.Sales().LoadOpenBillByTable(ATableId);
    // If no other bill has the table either, the default outcome comes back with no redraw.
    if (OtherBillId != 0) {
        OpenBill(OtherBillId);
        Outcome.Redraw = srRegister;
    }
    return Outcome;
}

TSaleOutcome TSaleSession::PrepareTableStoring(TTableStoring &AStoring)
{
    // AStoring is cleared first, so every refusal leaves it empty.
    AStoring = TTableStoring();
    if (ClerkIsTrainee())
        return RefusedOutcome("STORE TABLE DISABLED", "TRAINING MODE");
    if (FModes.Refund)
        return RefusedOutcome("FINISH OR CANCEL REFUND", "");
    if (FBill.Id == 0 || !FStore.Sales().BillHasLines(FBill.Id))
        return RefusedBoxFirst(sbInformation, "There is no open order to store at a table.",
                               "NO ORDER TO STORE");
    // The summary is read again from the store, so the table and customer name below are current.
    if (!FStore.Sales().LoadBillSummary(FBill.Id, FBill.Summary))
        return RefusedInBox(sbWarning, "The open bill could not be loaded.");

    AStoring.TableId = FBill.Summary.TableId;
    AStoring.TableName = FBill.Summary.TableName;
    // A free-table list is built only for a bill with no table, and it counts this bill's own
    // table as free. An empty list refuses.
    if (AStoring.TableId == 0) {
        for (const TPosTableSummary &Table : FStore.Sales().LoadRestaurantTables())
            if (Table.ActiveBillId == 0 || Table.ActiveBillId == FBill.Id)
                AStoring.FreeTables.push_back(Table);
        if (AStoring.FreeTables.empty())
            return RefusedBoxFirst(sbInformation, "There are no available tables.",
                                   "NO AVAILABLE TABLES");
    }
    // The customer name is trimmed and capped at 160 characters.
    AStoring.CustomerName =
        FirstCharacters(TrimText(FBill.Summary.CustomerName), CUSTOMER_NAME_CHARACTERS);
    return TSaleOutcome();
}

void TSaleSession::ChooseStoringTable(TTableStoring &AStoring, int32_t ATableId)
{
    // The id is set even if it is not in FreeTables; in that case TableName keeps its old value.
    AStoring.TableId = ATableId;
    for (const TPosTableSummary &Table : AStoring.FreeTables)
        if (Table.Id == ATableId)
            AStoring.TableName = Table.TableName;
}

TSaleOutcome TSaleSession::StoreBillAtTable(const TTableStoring &AStoring)
{
    // The name is checked again because it may have been edited after PrepareTableStoring filled
    // it.
    const std::string CustomerName =
        FirstCharacters(TrimText(AStoring.CustomerName), CUSTOMER_NAME_CHARACTERS);
    if (CustomerName.empty())
        return RefusedInBox(sbWarning, "Enter the customer name before storing the table.");
    if (!FStore.Sales().StoreBillAtTable(FBill.Id, AStoring.TableId, CustomerName))
        return RefusedBoxFirst(sbWarning, "That table already has an open bill.",
                               "TABLE ALREADY IN USE");
    // The stored bill stops being current before the reload, so the till no longer shows it.
    FBill.Id = 0;
    ReloadBill();
    TSaleOutcome Outcome = BarOutcome("TABLE STORED", AStoring.TableName + " | " + CustomerName);
    Outcome.Redraw = srRegister;
    return Outcome;
}

bool TSaleSession::NeedsLocation(bool ALocationsEnabled) const
{
    // A location is needed only outside refund mode, for a bill with no location, and only when
    // locations are enabled.
    return !FModes.Refund && FBill.Summary.LocationId == 0 && ALocationsEnabled;
}

TSaleOutcome TSaleSession::SetBillLocation(int32_t ALocationId, const std::string &ALocationName)
{
    FStore.Sales().SetBillLocation(FBill.Id, ALocationId, ALocationName);
    ReloadBill();
    TSaleOutcome Outcome = BarOutcome("ORDER LOCATION", ALocationName);
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleOutcome TSaleSession::LocationRequired()
{
    return RefusedOutcome("ORDER LOCATION REQUIRED", "");
}

// --- online orders ---

bool TSaleSession::OnlineReprintOffer(TOnlineReprint &AReprint)
{
    // AReprint is cleared first, and false means there is no bill or no print warning to act on.
    AReprint = TOnlineReprint();
    if (!HasBill())
        return false;
    const std::string Warning = TrimText(FStore.Sales().ManualOnlineOrderPrintWarning(FBill.Id));
    if (Warning.empty())
        return false;
    AReprint.Reference = TrimText(FBill.Summary.ExternalOrderNumber);
    // Without an external order number, the bill's display number names the order.
    if (AReprint.Reference.empty())
        AReprint.Reference = "bill " + std::to_string(FBill.Summary.DisplayBillNo);
    AReprint.Question =
        "The automatic ticket for " + AReprint.Reference + " did not finish successfully.\n\n" +
        Warning +
        "\n\nIts earlier outcome may be uncertain. Reprinting can therefore produce a duplicate. "
        "Do you want to make one deliberate manual reprint attempt now?";
    return true;
}

TSaleOutcome TSaleSession::BeginOnlineReprint(TOnlineReprint &AReprint)
{
    // AReprint goes by reference with its OrderKey, and FinishOnlineReprint later hands that key
    // to the store. False means the print state moved on, so nothing is started.
    if (!FStore.Sales().BeginManualOnlineOrderPrint(FBill.Id, AReprint.OrderKey))
        return RefusedInBox(sbWarning, "The print state changed before the manual reprint could "
                                       "start. Reopen the bill and check it again.");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::FinishOnlineReprint(const TOnlineReprint &AReprint, bool APrinted,
                                               std::string AError)
{
    // A failure with no usable error text still gets a reason for the store and the box.
    if (!APrinted && TrimText(AError).empty())
        AError = "The printer did not confirm success.";
    const std::string Result =
        APrinted
            ? "Manual kitchen ticket reprint completed successfully by " + FClerk.UserName + "."
            : "Manual kitchen ticket reprint failed for " + FClerk.UserName + ": " + AError;
    // The store gets the outcome whether or not the ticket printed.
    FStore.Sales().FinishOnlineOrderPrint(AReprint.OrderKey, APrinted, Result);
    TSaleOutcome Outcome;
    if (APrinted) {
        Outcome = BarOutcome("ONLINE TICKET REPRINTED", AReprint.Reference);
        Outcome.Show(sbInformation, "The kitchen/order ticket was reprinted successfully.");
    } else {
        Outcome = BarOutcome("ONLINE TICKET REPRINT FAILED", AReprint.Reference);
        Outcome.Show(
            sbWarning,
            "The order remains in Open Bills and can be reprinted deliberately again.\n\n" +
                AError);
    }
    // The back office hears how the order's print went either way.
    Outcome.RequestSync = true;
    return Outcome;
}

TPrepaidOffer TSaleSession::PrepaidOffer()
{
    // A bill with a booking arrival is settled here and never reaches the online check below. A
    // pending arrival refuses. A deposit more than TOLERANCE over the total refuses: in raw units,
    // 41 over refuses and 40 over does not. A bill with something paid and a balance within
    // TOLERANCE gets the question. Anything else sets Handled back to false.
    TPrepaidOffer Offer;
    if (HasBill() && FStore.Sales().BillHasBookingArrival(FBill.Id, false)) {
        Offer.Handled = true;
        if (FStore.Sales().BillHasBookingArrival(FBill.Id, true))
            Offer.Refusal = RefusedInBox(
                sbWarning, "Retry this pending arrival from Bookings before settling its bill.");
        else if (FStore.Sales().BillBookingDeposit(FBill.Id) - FBill.Summary.Total > TOLERANCE)
            Offer.Refusal =
                RefusedInBox(sbWarning, "The booking deposit exceeds the bill. Add the remaining "
                                        "items or resolve the deposit refund before completing; "
                                        "this credit is not cash change.");
        else if (FBill.Summary.PaidAmount > TOLERANCE && BalanceDue() <= TOLERANCE)
            Offer.Question = "The booking bill is covered by its recorded deposit/payment. "
                             "Complete it now without taking another payment?";
        else
            Offer.Handled = false;
        return Offer;
    }
    // Otherwise only a prepaid online bill is handled, and it always gets the question.
    if (!HasBill() || !FStore.Sales().IsPrepaidOnlineBill(FBill.Id))
        return Offer;
    Offer.Handled = true;
    Offer.Question = "This online order is already paid (" +
                     FStore.Sales().OnlinePaymentCaption(FBill.Id) +
                     ").\n\nComplete it without taking another payment?";
    return Offer;
}

TSaleOutcome TSaleSession::PreparePrepaidCompletion(TPrepaidCompletion &ACompletion)
{
    // Done false with nothing shown means this bill is not a prepaid completion.
    TSaleOutcome NotOne;
    NotOne.Done = false;
    if (!HasBill())
        return NotOne;
    const int32_t BillId = FBill.Id;
    // A booking bill here is one whose arrival has come and is no longer pending.
    const bool BookingBill = FStore.Sales().BillHasBookingArrival(BillId, false) &&
                             !FStore.Sales().BillHasBookingArrival(BillId, true);
    if (!BookingBill && !FStore.Sales().IsPrepaidOnlineBill(BillId))
        return NotOne;
    // A deposit more than TOLERANCE over the total is not completed here, matching PrepaidOffer's
    // refusal.
    if (BookingBill && FStore.Sales().BillBookingDeposit(BillId) - FBill.Summary.Total > TOLERANCE)
        return NotOne;
    // The method and caption are filled before the item check, so a refusal for no items still
    // leaves them set.
    ACompletion.PaymentMethod = BookingBill ? PAYMENT_BOOKING_DEPOSIT : PAYMENT_ONLINE;
    ACompletion.PaymentCaption =
        BookingBill ? "booking deposit" : FStore.Sales().OnlinePaymentCaption(BillId);
    if (FBill.Lines.empty())
        return RefusedOutcome("THIS BILL HAS NO ITEMS", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CheckPrepaidCover(TPrepaidCompletion &ACompletion)
{
    // Balance is stored for the journal block. Above raw 50 it refuses, a looser limit than
    // TOLERANCE (raw 40).
    ACompletion.Balance = BalanceDue();
    if (ACompletion.Balance > UNCOVERED_BALANCE)
        return RefusedInBox(sbWarning, "The verified online tender does not cover this order in "
                                       "full. Do not take another payment until the order has "
                                       "been checked.");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::SettlePrepaidBill(const TPrepaidCompletion &ACompletion)
{
    const int32_t BillId = FBill.Id;
    // The bill stays open and nothing is printed when it was not settled; a journal block
    // already written is corrected.
    bool Journalled = false;
    const auto NotCompleted = [&](const std::string &AReason) {
        TSaleOutcome Outcome = RefusedOutcome(ORDER_NOT_COMPLETED, AReason);
        // JournalEvent is set only when the block was written, so a failure before the journal
        // asks for no correction.
        if (Journalled)
            Outcome.JournalEvent = std::string(ORDER_NOT_COMPLETED) + " | Bill " +
                                   std::to_string(FBill.Summary.DisplayBillNo) + " | " + AReason;
        Outcome.Show(sbWarning, AReason);
        Outcome.Redraw = srRegister;
        Outcome.RedrawPage = true;
        return Outcome;
    };
    try {
        // No settlement without its journal block, as on the cash road.
        AppendSalesLog(TransactionLog(ONLINE_ORDER_COMPLETED, ACompletion.Balance));
        Journalled = true;
    } catch (const std::exception &Failure) {
        return NotCompleted(Failure.what());
    }

    // The clerk's completion note is added on its own line after any existing notes, and the whole
    // is capped at 2000 characters.
    std::string Notes = TrimText(FBill.Summary.Notes);
    if (!Notes.empty())
        Notes += "\n";
    Notes += "Completed by " + FClerk.UserName + " using the verified " +
             ACompletion.PaymentCaption + ".";
    Notes = FirstCharacters(Notes, MAX_NOTES_CHARACTERS);
    try {
        FStore.FinalizeBillAsCash(BillId, FClerk.UserId, FClerk.UserName, ACompletion.PaymentMethod,
                                  Notes);
    } catch (const std::exception &Failure) {
        return NotCompleted(Failure.what());
    }
    // The store says nothing of a bill it could not settle: only one read back paid is done.
    TPosBillSummary Settled;
    // A missing summary, or any status but PAID (trimmed, case ignored), counts as not completed.
    if (!FStore.Sales().LoadBillSummary(BillId, Settled) ||
        !SameTextIgnoringCase(TrimText(Settled.Status), "PAID"))
        return NotCompleted("The order could not be completed because it is no longer open or "
                            "has no items.");
    // The local summary takes the clerk and method so the settled bill shows who completed it and
    // how.
    FBill.Summary.UserName = FClerk.UserName;
    FBill.Summary.PaymentMethod = ACompletion.PaymentMethod;
    TSaleOutcome Completed;
    Completed.RequestSync = true;
    return Completed;
}

// --- bookings ---

TSaleOutcome TSaleSession::CheckBookingsAllowed() const
{
    // Trainees, refund mode and price queries all get the same refusal.
    if (ClerkIsTrainee() || FModes.Refund || FPriceQuery.Active)
        return RefusedOutcome("FINISH CURRENT MODE BEFORE OPENING BOOKINGS", "");
    return TSaleOutcome();
}

bool TSaleSession::BookingBillOpen(int32_t ABillId)
{
    TPosBillSummary Bill;
    // False when the summary cannot be loaded. OPEN and STORED both count as open, with case
    // ignored but spaces not trimmed.
    return FStore.Sales().LoadBillSummary(ABillId, Bill) &&
           (SameTextIgnoringCase(Bill.Status, "OPEN") ||
            SameTextIgnoringCase(Bill.Status, "STORED"));
}
