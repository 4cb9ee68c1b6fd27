/*
 * The till's work with open bills, tables, bookings and prepaid orders: guards that refuse edits,
 * cancels or payments on locked bills; cancelling; reopening; seating or storing a bill at a
 * table; a manual kitchen-ticket reprint; completing prepaid and deposit-covered bills; and
 * checking booked parties in. Each Press method drives the dialogs through ISaleDialogPort and
 * chains the Check, Prepare and Store steps, whose TSaleOutcome goes on only while Done is true.
 * All of them read the bill on show through FBill, change it through FCurrentBill, and reach the
 * database through FStore. Attach must supply the entry state and the prepaid offerer before any
 * method that reads FEntry or FOfferPrepaid runs. Cancellation and prepaid completion go through
 * FSettlement, which journals the clerk's transaction log around the store change.
 */
#include "uSaleTables.h"
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleOutcomes.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStore.h"
#include <algorithm>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>

namespace {

// The reason given to the store's cancel and appended to BILL_CLOSED in the journal line.
const char CANCEL_ORDER_REASON[] = "CANCEL ORDER";

// Names the service in the box that refuses to cancel an imported online order.
const char ONLINE_ORDERING_SERVICE[] = "Online Orders";

// The bar title when the prepaid settlement is refused.
const char ORDER_NOT_COMPLETED[] = "ORDER NOT COMPLETED";

// The payment method recorded for a prepaid online order, both in the store and in
// RecordSettlement.
const char PAYMENT_ONLINE[] = "ONLINE";

// The payment method recorded when a booking deposit covers the bill.
const char PAYMENT_BOOKING_DEPOSIT[] = "BOOKING_DEPOSIT";

// Counted in UTF-8 characters by FirstCharacters, not bytes; applied both when the storing is
// prepared and when it is stored.
constexpr size_t CUSTOMER_NAME_CHARACTERS = 160;

// Limit for the completed bill's notes once the completion line is appended.
constexpr size_t MAX_NOTES_CHARACTERS = 2000;

// A balance above this is more than the verified tender covers.
const Currency UNCOVERED_BALANCE = Currency::FromRaw(50);

// At most ACount whole characters of UTF-8 text; a character is never cut in two.
std::string FirstCharacters(const std::string &AText, size_t ACount)
{
    // Only lead bytes are counted, because continuation bytes have the form 10xxxxxx. So for
    // "café!" (bytes c a f C3 A9 !) with ACount 4, the cut falls at index 5 and gives "café".
    size_t Characters = 0;
    for (size_t Index = 0; Index < AText.size(); ++Index) {
        const bool Continuation = (static_cast<unsigned char>(AText[Index]) & 0xC0) == 0x80;
        if (Continuation)
            continue;
        // The check comes before the count, so the cut lands on the lead byte of character
        // ACount+1 and keeps every continuation byte of the last kept character. ACount 0 gives an
        // empty string, and a shorter text is returned whole.
        if (Characters == ACount)
            return AText.substr(0, Index);
        ++Characters;
    }
    return AText;
}

// A box and no bar; Done is false.
TSaleOutcome RefusedInBox(TSaleBoxKind AKind, const std::string &AText)
{
    // The outcome starts as a pass, so Done must be cleared explicitly for the refusal.
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.Show(AKind, AText);
    return Outcome;
}

// The box comes before the bar.
TSaleOutcome RefusedBoxFirst(TSaleBoxKind AKind, const std::string &AText,
                             const std::string &ATitle)
{
    // The bar carries only the title; the box text goes in with the flag that orders it first.
    TSaleOutcome Outcome = RefusedOutcome(ATitle, "");
    Outcome.Show(AKind, AText, true);
    return Outcome;
}

TSaleOutcome LocationRequired()
{
    // Used by EnsureLocation when the location chooser is closed without a choice.
    return RefusedOutcome("ORDER LOCATION REQUIRED", "");
}

// No bookings are cached on the till yet: a sync is asked for and the box says to try again
// after it.
TSaleOutcome NoBookingsCached()
{
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.RequestSync = true;
    Outcome.Show(sbInformation, "No bookings are saved on this till yet. A refresh has been "
                                "requested. Open Bookings again after the next successful sync.");
    return Outcome;
}

// The id of a cached booking; 0 when it has no whole-number id.
int64_t BookingIdOf(const nlohmann::ordered_json &ABooking)
{
    // A missing id, or one that is a string or a fraction, gives 0, which LoadReservation then
    // receives as the booking id.
    const auto Id = ABooking.find("id");
    return Id != ABooking.end() && Id->is_number_integer() ? Id->get<int64_t>() : 0;
}

// The back office's answer to a booked party's arrival, refused unless it checked the party in
// (AReleased: the reservation was let go) and its bill was loaded here; else the bar names the
// party's table and a sync is asked for.
TSaleOutcome BookingArrival(bool ACheckedIn, bool AReleased, bool ABillLoaded,
                            const std::string &AError, const std::string &ATableName)
{
    TSaleOutcome Outcome;
    // A failed check-in shows one of two texts, chosen by whether the reservation was let go,
    // followed by the step's error on its own line.
    if (!ACheckedIn) {
        Outcome.Done = false;
        Outcome.Show(sbWarning,
                     (AReleased ? "The booking arrival was rejected. Its unused bill and table "
                                  "reservation have been released.\n"
                                : "Arrival is not confirmed on this till. Retry the same booking "
                                  "from Bookings; its reserved bill and key have been kept.\n") +
                         AError);
        return Outcome;
    }
    // Checked in but not imported: the reservation stands and the retry should use the same
    // booking.
    if (!ABillLoaded) {
        Outcome.Done = false;
        Outcome.Show(sbWarning, "The booking is reserved but its bill could not be loaded. Retry "
                                "the same booking after resolving this issue.\n" +
                                    AError);
        return Outcome;
    }
    // A table name that is blank or only whitespace is shown as not allocated.
    Outcome.Bar("BOOKING ARRIVED",
                TrimText(ATableName).empty() ? "TABLE NOT ALLOCATED" : ATableName);
    // Only a completed arrival asks for a sync; both refusals leave it unset.
    Outcome.RequestSync = true;
    return Outcome;
}

// Checks the party in: a refusal lets the reservation go, a check-in imports the bill, and a
// reservation neither let go nor imported keeps the error for the retry. The outcome is
// BookingArrival's for ATableName.
TSaleOutcome ArriveBookedParty(const TBookingArrivalSteps &ASteps, const std::string &ATableName)
{
    std::string Error;
    bool SafeToRelease = false;
    bool Released = false;
    bool Imported = false;
    // CheckIn fills Error and tells through SafeToRelease whether letting the reservation go is
    // allowed. Release receives that flag and is never called after a successful check-in.
    const bool CheckedIn = ASteps.CheckIn(Error, SafeToRelease);
    if (!CheckedIn)
        Released = ASteps.Release(SafeToRelease);
    else
        Imported = ASteps.Import(Error);
    // Error is recorded in two cases: after a refused check-in whose release did not happen, and
    // after a check-in whose import failed.
    if (!Released && !Imported)
        ASteps.RecordError(Error);
    return BookingArrival(CheckedIn, Released, Imported, Error, ATableName);
}

} // namespace

// Returns a passing outcome when the bill may be changed. A pending booking arrival blocks changes
// even in refund mode, while the online-order lock applies only outside refund mode and only to a
// stored bill (Id above 0).
TSaleOutcome TSaleTables::CheckOnlineBillChange()
{
    if (FStore.Sales().BillHasBookingArrival(FBill.Id, true))
        return RefusedInBox(sbWarning,
                            "This booking arrival is awaiting confirmation. Open Bookings and "
                            "retry the same booking before changing its bill.");
    if (!FEntry->Modes().Refund && FBill.Id > 0 && FStore.Sales().IsOnlineOrderBill(FBill.Id)) {
        // This guard has a side effect: any subtotal discount on the entry is ended before the
        // refusal returns, even for a caller that only tests.
        FEntry->EndSubtotalDiscount();
        TSaleOutcome Outcome =
            RefusedOutcome("ONLINE ORDER LOCKED", "ITEMS AND DISCOUNTS CANNOT BE CHANGED");
        Outcome.Show(sbWarning, "This imported online order is read-only. Items, quantities, "
                                "options, modifiers and discounts cannot be changed. You can "
                                "still take payment, complete or print the order.");
        return Outcome;
    }
    return TSaleOutcome();
}

TSaleOutcome TSaleTables::CheckCardPaymentLock()
{
    // Refund mode, or a bill not yet stored, is never locked by a card payment.
    if (FEntry->Modes().Refund || FBill.Id <= 0 ||
        !FStore.Sales().BillHasLockedSumUpPayment(FBill.Id))
        return TSaleOutcome();
    TSaleOutcome Outcome =
        RefusedOutcome("SUMUP PAYMENT LOCK", "CHECK OR COMPLETE THE PAYMENT FIRST");
    Outcome.Show(sbWarning,
                 "This bill has a pending, unknown, or verified SumUp payment. Items, options, "
                 "modifiers, discounts and cancellation are locked so the amount sent to the "
                 "reader cannot change. Use Card to check or complete the saved payment.");
    return Outcome;
}

TSaleOutcome TSaleTables::CheckOnlineBillCancel()
{
    // Unlike the change guard, the cancel guard applies in refund mode too.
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

TSaleOutcome TSaleTables::CheckUnresolvedCardPayment()
{
    // Applies to a stored bill whatever the mode; refund mode is not exempt here.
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

TSaleDraw TSaleTables::PressErrorCorrect(ISaleDialogPort &ADialogs)
{
    // Each guard runs only while the previous one passed, so the first refusal is the one drawn.
    TSaleOutcome Outcome = FCurrentBill.RequireOpenBill();
    if (Outcome.Done)
        Outcome = CheckOnlineBillChange();
    if (Outcome.Done)
        Outcome = CheckCardPaymentLock();
    if (!Outcome.Done)
        return TSaleDraw::Of(Outcome);
    Outcome = FCurrentBill.RemoveSelectedLine();
    if (!Outcome.Done)
        return TSaleDraw::Of(Outcome);
    Outcome.Redraw = srRegister;
    // The bar first: the bill drawn afresh after it keeps it.
    ADialogs.Draw(TSaleDraw::Of(Outcome));
    // The bill is read again after the removal so that the totals and rows come from the store.
    // The register hold is released only if a bill is still present after that read.
    FCurrentBill.ReloadBill();
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    TSaleDraw Draw;
    Draw.Bill = true;
    // Only the bill is redrawn here; the bar was drawn above and is not drawn again.
    return Draw;
}

TSaleOutcome TSaleTables::CheckCancelBill()
{
    // Order of refusals: no bill, imported online order, a booking arrival of any kind, then the
    // card-payment lock.
    if (!FCurrentBill.HasBill())
        return RefusedOutcome("OPEN A BILL FIRST", "");
    TSaleOutcome Outcome = CheckOnlineBillCancel();
    if (!Outcome.Done)
        return Outcome;
    if (FStore.Sales().BillHasBookingArrival(FBill.Id, false))
        return RefusedInBox(sbWarning, "An arrived booking stays open until its bill is paid. "
                                       "Pending arrivals can be recovered from Bookings.");
    return CheckCardPaymentLock();
}

TSaleOutcome TSaleTables::CancelBill()
{
    // The bill may have changed while the question was open.
    TSaleOutcome Outcome = CheckOnlineBillCancel();
    if (Outcome.Done)
        Outcome = CheckCardPaymentLock();
    if (!Outcome.Done)
        return Outcome;
    // A trainee's bill is discarded outright, with no journal line or settlement. The srRegister
    // redraw is what PressCancelBill reads as "discarded".
    if (FStaff.ClerkIsTrainee()) {
        FStore.Sales().DiscardTrainingBill(FBill.Id);
        Outcome = BarOutcome("TRAINING ORDER DISCARDED", "");
        Outcome.Redraw = srRegister;
        return Outcome;
    }
    const std::string Reason = CANCEL_ORDER_REASON;
    // The id is taken once, so the journal block and the store change inside the callback name the
    // same bill even if FBill changes during Settle.
    const int32_t BillId = FBill.Id;
    // The journal line records the bill closed with this reason and a zero balance, written before
    // the store commit. The callback returns an empty string for success, or the reason for
    // refusal.
    const TJournalledChange Change = FSettlement.Settle(
        BillId, FBill.Summary.DisplayBillNo, sjCloseBeforeCommit,
        FStaff.TransactionLog(BILL_CLOSED + Reason, Currency()), [&] {
            FStore.Sales().CancelOpenBill(BillId, FClerk.UserId, FClerk.UserName, Reason);
            // The store closes quietly or not at all: what it holds now says which.
            TPosBillSummary Stored;
            // Success is judged by reading the summary back and finding its status, trimmed and
            // ignoring case, equal to CLOSED, because the store call itself reports nothing.
            if (FStore.Sales().LoadBillSummary(BillId, Stored) &&
                SameTextIgnoringCase(TrimText(Stored.Status), "CLOSED"))
                return std::string();
            return std::string("The bill could not be cancelled because it is no longer open "
                               "or is locked.");
        });
    if (Change.Stage == TJournalledChange::jcDone)
        return BarOutcome("ORDER CANCELLED", "");
    // Any stage short of jcDone becomes a refusal titled ORDER NOT CANCELLED.
    return RefusedChange(Change, "ORDER NOT CANCELLED", "the bill was not cancelled");
}

TSaleDraw TSaleTables::PressCancelBill(ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Checked = CheckCancelBill();
    if (!Checked.Done)
        return TSaleDraw::Of(Checked);
    // Declining the question draws nothing and changes nothing.
    if (!ADialogs.Confirm("Cancel this order and close the bill?"))
        return TSaleDraw();
    const TSaleOutcome Outcome = CancelBill();
    if (!Outcome.Done)
        return TSaleDraw::Of(Outcome);
    TSaleDraw Draw = TSaleDraw::Of(Outcome);
    Draw.Rows = true;
    // On this path only CancelBill's training branch sets Redraw. The real cancel keeps its rows
    // on screen under a held register.
    if (Outcome.Redraw != srNone) {
        // Nothing of a discarded training bill stays in the register.
        FCurrentBill.ForgetBill();
        FCurrentBill.RefreshBillRows();
        Draw.Totals = true;
    } else {
        // The register keeps showing what was cancelled.
        FCurrentBill.HoldRegister();
        FCurrentBill.ForgetBill();
    }
    Draw.Header = true;
    Draw.Context = true;
    return Draw;
}

TSaleOutcome TSaleTables::ListOpenBills(TPosBillSummaryArray &ABills)
{
    // Trainees never see live bills.
    if (FStaff.ClerkIsTrainee())
        return RefusedOutcome("LIVE BILLS DISABLED", "TRAINING MODE");
    ABills = FStore.Sales().LoadOpenBills();
    // An empty list is a refusal: title on the bar, information in the box.
    if (ABills.empty())
        return RefusedBoxFirst(sbInformation, "There are no open bills.", "NO OPEN BILLS");
    return TSaleOutcome();
}

TSaleOutcome TSaleTables::ReopenBill(int32_t ABillId)
{
    FCurrentBill.OpenBill(ABillId);
    const std::string OrderNumber = TrimText(FBill.Summary.ExternalOrderNumber);
    // An imported online order is named by its external order number; any other bill by its bill
    // number.
    TSaleOutcome Outcome = OrderNumber.empty()
                               ? BarOutcome("BILL REOPENED", BillNumberText(FBill.Summary))
                               : BarOutcome("ONLINE ORDER OPENED", OrderNumber);
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleOutcome TSaleTables::ListTables(TPosTableSummaryArray &ATables)
{
    if (FStaff.ClerkIsTrainee())
        return RefusedOutcome("TABLES DISABLED", "TRAINING MODE");
    ATables = FStore.Sales().LoadRestaurantTables();
    if (ATables.empty())
        return RefusedBoxFirst(sbInformation, "There are no tables configured.",
                               "NO TABLES CONFIGURED");
    return TSaleOutcome();
}

TSaleOutcome TSaleTables::OpenTableBill(int32_t ATableId)
{
    const int32_t BillId = FStore.Sales().LoadOpenBillByTable(ATableId);
    // A free table yields Done false with neither bar nor box. PressTablePlan takes that as the
    // cue to start a bill and seat it.
    if (BillId == 0) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    FCurrentBill.OpenBill(BillId);
    TSaleOutcome Outcome = BarOutcome("TABLE OPENED", FBill.Summary.TableName);
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleOutcome TSaleTables::SeatBillAtTable(int32_t ATableId)
{
    TSaleOutcome Outcome;
    // On success the bill is read again so that the bar can show the table name stored for it.
    if (FStore.Sales().AssignBillToTable(FBill.Id, ATableId)) {
        FCurrentBill.ReloadBill();
        Outcome.Bar("TABLE ASSIGNED", FBill.Summary.TableName);
        Outcome.Redraw = srRegister;
        return Outcome;
    }
    // Another bill took the table meanwhile: that one opens instead.
    const int32_t OtherBillId = FStore.Sales().LoadOpenBillByTable(ATableId);
    // If the assignment fails and no other bill holds the table, the outcome stays a pass with
    // Redraw srNone and nothing shown; PressTablePlan tests Redraw, not Done.
    if (OtherBillId != 0) {
        FCurrentBill.OpenBill(OtherBillId);
        Outcome.Redraw = srRegister;
    }
    return Outcome;
}

TSaleOutcome TSaleTables::PrepareTableStoring(TTableStoring &AStoring)
{
    // Cleared first, so a refusal never leaves a table or name from an earlier attempt.
    AStoring = TTableStoring();
    if (FStaff.ClerkIsTrainee())
        return RefusedOutcome("STORE TABLE DISABLED", "TRAINING MODE");
    if (FEntry->Modes().Refund)
        return RefusedOutcome("FINISH OR CANCEL REFUND", "");
    // A bill that is unsaved (Id 0) or has no lines has nothing to store.
    if (FBill.Id == 0 || !FStore.Sales().BillHasLines(FBill.Id))
        return RefusedBoxFirst(sbInformation, "There is no open order to store at a table.",
                               "NO ORDER TO STORE");
    // The summary is read again so that the table and customer name reflect the store, not a stale
    // copy.
    if (!FCurrentBill.ReloadSummary())
        return RefusedInBox(sbWarning, "The open bill could not be loaded.");

    AStoring.TableId = FBill.Summary.TableId;
    AStoring.TableName = FBill.Summary.TableName;
    if (AStoring.TableId == 0) {
        // A table counts as free if it has no active bill, or if that bill is this one.
        for (const TPosTableSummary &Table : FStore.Sales().LoadRestaurantTables())
            if (Table.ActiveBillId == 0 || Table.ActiveBillId == FBill.Id)
                AStoring.FreeTables.push_back(Table);
        if (AStoring.FreeTables.empty())
            return RefusedBoxFirst(sbInformation, "There are no available tables.",
                                   "NO AVAILABLE TABLES");
    }
    // A stored name is pre-filled, trimmed and cut to CUSTOMER_NAME_CHARACTERS. It stays empty
    // when none is stored, which makes PressStoreTable ask for one.
    AStoring.CustomerName =
        FirstCharacters(TrimText(FBill.Summary.CustomerName), CUSTOMER_NAME_CHARACTERS);
    return TSaleOutcome();
}

void TSaleTables::ChooseStoringTable(TTableStoring &AStoring, int32_t ATableId)
{
    AStoring.TableId = ATableId;
    // An id not in FreeTables leaves TableName as it was.
    for (const TPosTableSummary &Table : AStoring.FreeTables)
        if (Table.Id == ATableId)
            AStoring.TableName = Table.TableName;
}

TSaleOutcome TSaleTables::StoreBillAtTable(const TTableStoring &AStoring)
{
    // Trimmed and cut again, because the name may have been typed in the dialog after the
    // preparation.
    const std::string CustomerName =
        FirstCharacters(TrimText(AStoring.CustomerName), CUSTOMER_NAME_CHARACTERS);
    if (CustomerName.empty())
        return RefusedInBox(sbWarning, "Enter the customer name before storing the table.");
    // False from the store means another open bill already holds the table.
    if (!FStore.Sales().StoreBillAtTable(FBill.Id, AStoring.TableId, CustomerName))
        return RefusedBoxFirst(sbWarning, "That table already has an open bill.",
                               "TABLE ALREADY IN USE");
    // The till lets go of the stored bill before the reload, so the register no longer treats it
    // as the bill on show.
    FCurrentBill.LetGoOfBill();
    FCurrentBill.ReloadBill();
    TSaleOutcome Outcome = BarOutcome("TABLE STORED", AStoring.TableName + " | " + CustomerName);
    Outcome.Redraw = srRegister;
    return Outcome;
}

TSaleDraw TSaleTables::PressStoreTable(const TAppPreferences &APreferences,
                                       ISaleDialogPort &ADialogs)
{
    TTableStoring Storing;
    const TSaleOutcome Checked = PrepareTableStoring(Storing);
    if (!Checked.Done)
        return TSaleDraw::Of(Checked);
    // A bill that already has a table skips the chooser; cancelling the chooser or the name box
    // ends the action with nothing drawn.
    if (Storing.TableId == 0) {
        int32_t TableId = 0;
        if (!ADialogs.ChooseTable(Storing.FreeTables, TableId))
            return TSaleDraw();
        ChooseStoringTable(Storing, TableId);
    }
    if (Storing.CustomerName.empty() &&
        !ADialogs.KeyReason("Store Table", "Customer name:", Storing.CustomerName))
        return TSaleDraw();
    const TSaleOutcome Outcome = StoreBillAtTable(Storing);
    if (!Outcome.Done)
        return TSaleDraw::Of(Outcome);
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    TSaleDraw Stored = TSaleDraw::Of(Outcome);
    Stored.Bill = true;
    ADialogs.Draw(Stored);
    // The store result is drawn first, and the post-order sign-off may follow. The empty draw
    // returned means the caller has nothing left to draw.
    FStaff.DrawPostOrderSignOff(APreferences, ADialogs);
    return TSaleDraw();
}

bool TSaleTables::NeedsLocation(bool ALocationsEnabled) const
{
    // Refund mode never asks for a location, and a bill that already has one is not asked again.
    return !FEntry->Modes().Refund && FBill.Summary.LocationId == 0 && ALocationsEnabled;
}

TSaleOutcome TSaleTables::SetBillLocation(int32_t ALocationId, const std::string &ALocationName)
{
    // The bill is read back so that the bar and the register show the stored location.
    FStore.Sales().SetBillLocation(FBill.Id, ALocationId, ALocationName);
    FCurrentBill.ReloadBill();
    TSaleOutcome Outcome = BarOutcome("ORDER LOCATION", ALocationName);
    Outcome.Redraw = srRegister;
    return Outcome;
}

bool TSaleTables::OnlineReprintOffer(TOnlineReprint &AReprint)
{
    AReprint = TOnlineReprint();
    if (!FCurrentBill.HasBill())
        return false;
    // The reprint is offered only when the store has a non-blank print warning for this bill.
    const std::string Warning = TrimText(FStore.Sales().ManualOnlineOrderPrintWarning(FBill.Id));
    if (Warning.empty())
        return false;
    AReprint.Reference = TrimText(FBill.Summary.ExternalOrderNumber);
    // A bill with no external order number is referred to by its display bill number, for example
    // "bill 42".
    if (AReprint.Reference.empty())
        AReprint.Reference = "bill " + std::to_string(FBill.Summary.DisplayBillNo);
    AReprint.Question =
        "The automatic ticket for " + AReprint.Reference + " did not finish successfully.\n\n" +
        Warning +
        "\n\nIts earlier outcome may be uncertain. Reprinting can therefore produce a duplicate. "
        "Do you want to make one deliberate manual reprint attempt now?";
    return true;
}

TSaleOutcome TSaleTables::BeginOnlineReprint(TOnlineReprint &AReprint)
{
    // The store fills AReprint.OrderKey here, and FinishOnlineReprint needs that key. False means
    // the print state moved since the offer was made.
    if (!FStore.Sales().BeginManualOnlineOrderPrint(FBill.Id, AReprint.OrderKey))
        return RefusedInBox(sbWarning, "The print state changed before the manual reprint could "
                                       "start. Reopen the bill and check it again.");
    return TSaleOutcome();
}

TSaleOutcome TSaleTables::FinishOnlineReprint(const TOnlineReprint &AReprint, bool APrinted,
                                              std::string AError)
{
    // A failure with a blank error still gets a reason, so the result line and the box always say
    // why.
    if (!APrinted && TrimText(AError).empty())
        AError = "The printer did not confirm success.";
    const std::string Result =
        APrinted
            ? "Manual kitchen ticket reprint completed successfully by " + FClerk.UserName + "."
            : "Manual kitchen ticket reprint failed for " + FClerk.UserName + ": " + AError;
    // The result line, with the clerk's name, is stored for the order whether the print succeeded
    // or failed.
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

TPrepaidOffer TSaleTables::PrepaidOffer()
{
    TPrepaidOffer Offer;
    // Any booking arrival takes this branch and never reaches the online-prepaid question.
    // Example: deposit 30 on a total of 25 exceeds the bill by 5, beyond BALANCE_TOLERANCE, so it
    // is refused. Paid 20 with 5 still due falls to the last else: no offer, and Handled is false.
    if (FCurrentBill.HasBill() && FStore.Sales().BillHasBookingArrival(FBill.Id, false)) {
        Offer.Handled = true;
        if (FStore.Sales().BillHasBookingArrival(FBill.Id, true))
            Offer.Refusal = RefusedInBox(
                sbWarning, "Retry this pending arrival from Bookings before settling its bill.");
        else if (FStore.Sales().BillBookingDeposit(FBill.Id) - FBill.Summary.Total >
                 BALANCE_TOLERANCE)
            Offer.Refusal =
                RefusedInBox(sbWarning, "The booking deposit exceeds the bill. Add the remaining "
                                        "items or resolve the deposit refund before completing; "
                                        "this credit is not cash change.");
        else if (FBill.Summary.PaidAmount > BALANCE_TOLERANCE &&
                 FCurrentBill.BalanceDue() <= BALANCE_TOLERANCE)
            Offer.Question = "The booking bill is covered by its recorded deposit/payment. "
                             "Complete it now without taking another payment?";
        else
            Offer.Handled = false;
        return Offer;
    }
    // Without a bill, or for a bill that is not prepaid online, nothing is offered and Handled
    // stays false.
    if (!FCurrentBill.HasBill() || !FStore.Sales().IsPrepaidOnlineBill(FBill.Id))
        return Offer;
    Offer.Handled = true;
    Offer.Question = "This online order is already paid (" +
                     FStore.Sales().OnlinePaymentCaption(FBill.Id) +
                     ").\n\nComplete it without taking another payment?";
    return Offer;
}

TSaleOutcome TSaleTables::PreparePrepaidCompletion(TPrepaidCompletion &ACompletion)
{
    // NotOne refuses silently; the caller learns that this is not a prepaid bill and shows
    // nothing.
    TSaleOutcome NotOne;
    NotOne.Done = false;
    if (!FCurrentBill.HasBill())
        return NotOne;
    const int32_t BillId = FBill.Id;
    // A booking bill here has an arrival that is no longer pending, as the pending check in
    // PrepaidOffer requires.
    const bool BookingBill = FStore.Sales().BillHasBookingArrival(BillId, false) &&
                             !FStore.Sales().BillHasBookingArrival(BillId, true);
    if (!BookingBill && !FStore.Sales().IsPrepaidOnlineBill(BillId))
        return NotOne;
    // A deposit larger than the bill is never completed as prepaid; the refusal itself was already
    // given in PrepaidOffer.
    if (BookingBill &&
        FStore.Sales().BillBookingDeposit(BillId) - FBill.Summary.Total > BALANCE_TOLERANCE)
        return NotOne;
    ACompletion.PaymentMethod = BookingBill ? PAYMENT_BOOKING_DEPOSIT : PAYMENT_ONLINE;
    ACompletion.PaymentCaption =
        BookingBill ? "booking deposit" : FStore.Sales().OnlinePaymentCaption(BillId);
    // The method and caption are filled before this refusal, so the completion record carries them
    // even when there are no items.
    if (FBill.Lines.empty())
        return RefusedOutcome("THIS BILL HAS NO ITEMS", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleTables::CheckPrepaidCover(TPrepaidCompletion &ACompletion)
{
    // The balance is kept in the completion because SettlePrepaidBill journals it as the final
    // balance.
    ACompletion.Balance = FCurrentBill.BalanceDue();
    if (ACompletion.Balance > UNCOVERED_BALANCE)
        return RefusedInBox(sbWarning, "The verified online tender does not cover this order in "
                                       "full. Do not take another payment until the order has "
                                       "been checked.");
    return TSaleOutcome();
}

TSaleOutcome TSaleTables::SettlePrepaidBill(const TPrepaidCompletion &ACompletion)
{
    const int32_t BillId = FBill.Id;
    // Existing notes are kept, and the completion line goes on a new line after them. The whole
    // text is then cut to MAX_NOTES_CHARACTERS, so overlong notes lose their tail, including the
    // completion line.
    std::string Notes = TrimText(FBill.Summary.Notes);
    if (!Notes.empty())
        Notes += "\n";
    Notes += "Completed by " + FClerk.UserName + " using the verified " +
             ACompletion.PaymentCaption + ".";
    Notes = FirstCharacters(Notes, MAX_NOTES_CHARACTERS);
    // No settlement without its journal block, as on the cash road.
    const TJournalledChange Change = FSettlement.Settle(
        BillId, FBill.Summary.DisplayBillNo, sjCompletionBeforeCommit,
        FStaff.TransactionLog(ONLINE_ORDER_COMPLETED, ACompletion.Balance), [&] {
            // Settlement counts as done only when the finalised bill reads back as PAID; otherwise
            // the given message is the refusal.
            return SettleBill(
                [&] {
                    return FStore.FinalizeBillAsCash(BillId, FClerk.UserId, FClerk.UserName,
                                                     ACompletion.PaymentMethod, Notes);
                },
                "PAID",
                "The order could not be completed because it is no longer open or has no "
                "items.");
        });
    // Any stage short of jcDone redraws the register and the page, so the bill is seen still open.
    if (Change.Stage != TJournalledChange::jcDone) {
        // The bill stays open and nothing is printed; a block already written is corrected.
        TSaleOutcome Outcome =
            RefusedChange(Change, ORDER_NOT_COMPLETED, "the order was not completed");
        Outcome.Redraw = srRegister;
        Outcome.RedrawPage = true;
        return Outcome;
    }
    // The settlement is recorded on the till only after the store and the journal both finished.
    FCurrentBill.RecordSettlement(ACompletion.PaymentMethod, true);
    TSaleOutcome Completed;
    // The success outcome has no bar and passes Done; only the sync request is set.
    Completed.RequestSync = true;
    return Completed;
}

TSaleOutcome TSaleTables::CheckBookingsAllowed() const
{
    // Trainees, refund mode and an active price query all keep Bookings closed.
    if (FStaff.ClerkIsTrainee() || FEntry->Modes().Refund || FEntry->PriceQuery().Active)
        return RefusedOutcome("FINISH CURRENT MODE BEFORE OPENING BOOKINGS", "");
    return TSaleOutcome();
}

bool TSaleTables::BookingBillOpen(int32_t ABillId)
{
    TPosBillSummary Bill;
    // A stored bill counts as open for bookings, as well as an open one; a summary that cannot be
    // loaded counts as not open.
    return FStore.Sales().LoadBillSummary(ABillId, Bill) &&
           (SameTextIgnoringCase(Bill.Status, "OPEN") ||
            SameTextIgnoringCase(Bill.Status, "STORED"));
}

TBookedParty TSaleTables::SeatBookedParty(const nlohmann::ordered_json &ABooking,
                                          const TBookedPartySteps &ASteps)
{
    TBookedParty Party;
    Party.BookingId = BookingIdOf(ABooking);
    TBookingReservation &Reservation = Party.Reservation;
    // A booking with a reservation already made skips seating entirely. Its imported bill is
    // opened if still open; otherwise it is checked in again.
    if (ASteps.LoadReservation(Party.BookingId, Reservation)) {
        // An imported bill is opened as it is; a reservation not yet imported is checked in
        // again at the table it kept.
        if (Reservation.Imported)
            Party.Outcome = CheckImportedBookingBill(Reservation.BillId);
        else
            Party.CheckIn = true;
        return Party;
    }
    // Cleared so that a failed load leaves no partial reservation behind.
    Reservation = TBookingReservation();
    TBookingSeat Seat;
    // A booking without a "type" is treated as a non-table booking, and no table is asked for.
    Party.Outcome = PrepareBookingSeat(ABooking.value("type", std::string()), Seat);
    if (!Party.Outcome.Done)
        return Party;
    if (Seat.AskTable) {
        int32_t Chosen = 0;
        // Closing the table chooser refuses with nothing shown.
        if (!ASteps.ChooseTable(Seat.FreeTables, Chosen)) {
            Party.Outcome.Done = false;
            return Party;
        }
        ChooseBookingTable(Seat, Chosen);
    }
    Reservation.TableId = Seat.TableId;
    Reservation.TableName = Seat.TableName;
    std::string Error;
    // A failed reservation shows the desk's own error in a warning box.
    if (!ASteps.Reserve(Reservation, Error)) {
        Party.Outcome.Done = false;
        Party.Outcome.Show(sbWarning, Error);
        return Party;
    }
    Party.CheckIn = true;
    return Party;
}

TSaleOutcome TSaleTables::CheckImportedBookingBill(int32_t ABillId)
{
    // A bill already completed turns the retry into information, not an error.
    if (BookingBillOpen(ABillId))
        return TSaleOutcome();
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.Show(sbInformation, "This booking bill has already been completed.");
    return Outcome;
}

TOrderLocationArray TSaleTables::OrderLocations()
{
    return FStore.Core().LoadActiveOrderLocations();
}

std::string TSaleTables::OnlinePrintWarnings()
{
    return FStore.Sales().ConsumeUnknownOnlinePrintWarnings();
}

TSaleOutcome TSaleTables::PrepareBookingSeat(const std::string &ABookingType, TBookingSeat &ASeat)
{
    ASeat = TBookingSeat();
    const TPosTableSummaryArray Tables = FStore.Sales().LoadRestaurantTables();
    // Only a booking of type table, ignoring case, with tables configured asks for a table. Any
    // other booking passes with TableId 0.
    if (!SameTextIgnoringCase(ABookingType, "table") || Tables.empty())
        return TSaleOutcome();
    // Unlike storing, only tables with no active bill are free here, because a booked party has no
    // bill of its own yet.
    for (const TPosTableSummary &Table : Tables)
        if (Table.ActiveBillId == 0)
            ASeat.FreeTables.push_back(Table);
    if (ASeat.FreeTables.empty()) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbInformation,
                     "No tables are free. Settle or move an existing table bill first.");
        return Outcome;
    }
    ASeat.AskTable = true;
    return TSaleOutcome();
}

void TSaleTables::ChooseBookingTable(TBookingSeat &ASeat, int32_t ATableId) const
{
    ASeat.TableId = ATableId;
    // The name is cleared, so an id not in the list leaves it blank rather than stale.
    ASeat.TableName.clear();
    for (const TPosTableSummary &Table : ASeat.FreeTables)
        if (Table.Id == ATableId)
            ASeat.TableName = Table.TableName;
}

TSaleDraw TSaleTables::OpenedDraw(const TSaleOutcome &AOutcome)
{
    // The register hold is always released before a newly opened bill is drawn.
    FCurrentBill.ReleaseRegister();
    TSaleDraw Draw = TSaleDraw::Of(AOutcome);
    Draw.Bill = true;
    return Draw;
}

TSaleDraw TSaleTables::PressOpenBills(const TAppPreferences &APreferences,
                                      ISaleDialogPort &ADialogs)
{
    TPosBillSummaryArray Bills;
    const TSaleOutcome Listed = ListOpenBills(Bills);
    if (!Listed.Done)
        return TSaleDraw::Of(Listed);
    int32_t BillId = 0;
    if (!ADialogs.ChooseOpenBill(Bills, BillId))
        return TSaleDraw();
    // The reprint offer comes first. The prepaid offer is made only when no reprint was offered,
    // since an offer that was declined or failed still returns true.
    ADialogs.Draw(OpenedDraw(ReopenBill(BillId)));
    if (!OfferOnlineReprint(ADialogs))
        OfferPrepaidCompletion(APreferences, ADialogs);
    return TSaleDraw();
}

bool TSaleTables::OfferOnlineReprint(ISaleDialogPort &ADialogs)
{
    TOnlineReprint Reprint;
    if (!OnlineReprintOffer(Reprint))
        return false;
    // Declining still counts as offered, so the prepaid offer is skipped.
    if (!ADialogs.ConfirmWarning("Reprint online kitchen ticket?", Reprint.Question))
        return true;
    const TSaleOutcome Begun = BeginOnlineReprint(Reprint);
    if (!Begun.Done) {
        ADialogs.Draw(TSaleDraw::Of(Begun));
        return true;
    }
    bool Printed = false;
    std::string Error;
    // A throwing printer becomes a failed reprint with the exception's text, so the print state is
    // always finished.
    try {
        Printed = ADialogs.PrintKitchenTicket(Error);
    } catch (const std::exception &Failure) {
        Printed = false;
        Error = Failure.what();
    }
    ADialogs.Draw(TSaleDraw::Of(FinishOnlineReprint(Reprint, Printed, Error)));
    return true;
}

bool TSaleTables::OfferPrepaidCompletion(const TAppPreferences &APreferences,
                                         ISaleDialogPort &ADialogs)
{
    // The decision and dialog belong to the offerer given to Attach; this method only supplies the
    // current offer.
    return FOfferPrepaid(PrepaidOffer(), APreferences, ADialogs);
}

TSaleDraw TSaleTables::PressTablePlan(const TAppPreferences &APreferences,
                                      ISaleDialogPort &ADialogs)
{
    TPosTableSummaryArray Tables;
    const TSaleOutcome Listed = ListTables(Tables);
    if (!Listed.Done)
        return TSaleDraw::Of(Listed);
    int32_t TableId = 0;
    if (!ADialogs.ChooseTable(Tables, TableId))
        return TSaleDraw();
    const TSaleOutcome Opened = OpenTableBill(TableId);
    // A table with an open bill opens that bill and ends the action.
    if (Opened.Done)
        return OpenedDraw(Opened);
    // A free table: the bill on show is seated there, once it has its order location.
    ADialogs.Draw(FCurrentBill.StartBill(boKeepOpen));
    if (!EnsureLocation(APreferences, ADialogs))
        return TSaleDraw();
    const TSaleOutcome Seated = SeatBillAtTable(TableId);
    // srNone means neither the table nor another bill holding it was opened, so there is nothing
    // to draw.
    if (Seated.Redraw == srNone)
        return TSaleDraw();
    return OpenedDraw(Seated);
}

TSaleDraw TSaleTables::PressBookings(const TBookingsDesk &ADesk, ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Allowed = CheckBookingsAllowed();
    if (!Allowed.Done)
        return TSaleDraw::Of(Allowed);
    const nlohmann::ordered_json Bookings = ADesk.CachedBookings();
    // An empty cache is answered with a sync request, not a list.
    if (Bookings.empty())
        return TSaleDraw::Of(NoBookingsCached());
    nlohmann::ordered_json Booking;
    if (!ADesk.ChooseBooking(Bookings, Booking))
        return TSaleDraw();

    TBookedPartySteps Seating;
    Seating.LoadReservation = ADesk.LoadReservation;
    // These callbacks hold references to ADesk, Booking and ADialogs, so they are valid only while
    // SeatBookedParty runs inside this call.
    Seating.Reserve = [&ADesk, &Booking](TBookingReservation &AReservation, std::string &AError) {
        return ADesk.Reserve(Booking, AReservation, AError);
    };
    Seating.ChooseTable = [&ADialogs](const TPosTableSummaryArray &AFreeTables, int32_t &ATableId) {
        return ADialogs.ChooseTable(AFreeTables, ATableId);
    };
    const TBookedParty Party = SeatBookedParty(Booking, Seating);
    if (!Party.Outcome.Done)
        return TSaleDraw::Of(Party.Outcome);
    // No check-in means an imported bill that is still open: it opens without a bar.
    if (!Party.CheckIn) {
        FCurrentBill.OpenBill(Party.Reservation.BillId);
        return OpenedDraw(TSaleOutcome());
    }
    // The check-in runs on the steps the desk builds for this party. The bill opens only when the
    // arrival passed; otherwise its warning is drawn.
    const TSaleOutcome Arrived =
        ArriveBookedParty(ADesk.Arrival(Party), Party.Reservation.TableName);
    if (!Arrived.Done)
        return TSaleDraw::Of(Arrived);
    FCurrentBill.OpenBill(Party.Reservation.BillId);
    return OpenedDraw(Arrived);
}

bool TSaleTables::EnsureLocation(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    // A true result with no dialog means no location is needed.
    if (!NeedsLocation(APreferences.LocationsEnabled))
        return true;
    int32_t LocationId = 0;
    std::string LocationName;
    // Cancelling the chooser draws LOCATION REQUIRED and stops the caller.
    if (!ADialogs.ChooseLocation(OrderLocations(), LocationId, LocationName)) {
        ADialogs.Draw(ShownDraw(LocationRequired()));
        return false;
    }
    // The register hold is released only when a bill remains on show, then the located bill is
    // drawn.
    TSaleDraw Located = ShownDraw(SetBillLocation(LocationId, LocationName));
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    Located.Bill = true;
    ADialogs.Draw(Located);
    return true;
}

void TSaleTables::Attach(ISaleEntryState &AEntry, TPrepaidOfferer AOfferPrepaid)
{
    // The entry state is kept by address, so it must outlive this object.
    FEntry = &AEntry;
    FOfferPrepaid = std::move(AOfferPrepaid);
}
