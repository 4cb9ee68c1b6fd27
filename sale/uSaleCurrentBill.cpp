/*
 * Keeps the bill on show in the session and turns it into what the register draws. The store is
 * read into FBill by ReloadBill, OpenBill or the narrower reloads, and FRegister holds the grid
 * rows built from it and the selected line. View, Totals, BillHeaderText and ContextText read
 * FBill together with the keypad entry, price query and refund mode reached through FEntry, and
 * with the clerk reached through FStaff. Attach must run before any of these, since both pointers
 * start null. A held register keeps the rows of a finished bill until ReleaseRegister or HoldRows
 * lets them go.
 */
#include "uSaleCurrentBill.h"
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uModifierStore.h"
#include "uNumberText.h"
#include "uSaleOutcomes.h"
#include "uSaleStaff.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStaffStore.h"
#include "uStore.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace {

// Amounts below a hundredth of a penny count as none; balances within 0.0040 as settled.
const Currency SMALLEST_AMOUNT = Currency::FromRaw(1);

const Currency SMALLEST_BALANCE = Currency::FromRaw(41);

void AddRow(TRegisterRowArray &ARows, const std::string &ACol0, const std::string &ACol1,
            const std::string &ACol2, int32_t ABillLineId, int32_t AModifierLineId,
            TRegisterRowKind AKind)
{
    // Each row carries the bill line id, and the add-on line id for an add-on row, so a click on
    // it can select that line.
    ARows.push_back(TRegisterRow{ACol0, ACol1, ACol2, ABillLineId, AModifierLineId, AKind});
}

} // namespace

TBillView TSaleCurrentBill::View() const
{
    // Each field is worked out on every call, so ContextText asks the store for the booking
    // deposit each time the view is built.
    TBillView View;
    View.HasBill = HasBill();
    View.Open = BillIsOpen();
    View.Header = BillHeaderText();
    View.Context = ContextText();
    View.Totals = Totals();
    View.Bar = ShownBillBar();
    return View;
}

void TSaleCurrentBill::Refresh(TBillRefresh AHow)
{
    // brRead reloads and then falls through to brRelease. The register is released only when a
    // bill was read. With no bill, a held register stays held and brRows leaves its rows alone.
    // brHold builds and holds the rows, skipping the release.
    switch (AHow) {
    case brHold:
        HoldRegister();
        return;
    case brRead:
        ReloadBill();
        [[fallthrough]];
    case brRelease:
        if (HasBill())
            ReleaseRegister();
        [[fallthrough]];
    case brRows:
        RefreshBillRows();
        return;
    }
}

TSaleDraw TSaleCurrentBill::StartBill(TBillOpening AOpening)
{
    // boNewBill may open a new bill even over an open one with lines. boKeepOpen keeps the current
    // bill while the store still has it open.
    const TSaleOutcome Outcome = AOpening == boNewBill ? OpenNewBill() : EnsureBill();
    TSaleDraw Draw = TSaleDraw::Of(Outcome);
    // A bill kept as it was needs no drawing.
    if (Outcome.Redraw == srNone)
        return Draw;
    // Clears the completed bill's number, change and refund total, so the header and context line
    // stop showing the finished bill.
    ReleaseRegister();
    Draw.Bill = true;
    return Draw;
}

bool TSaleCurrentBill::HasBill() const
{
    // Id is set by TakeBill before any read, and Summary.Id only by a successful read, so a bill
    // taken but not yet read, or whose read failed, does not count.
    return FBill.Id != 0 && FBill.Summary.Id != 0;
}

bool TSaleCurrentBill::BillIsOpen() const
{
    // Status is trimmed and compared without case, so " open" counts as open.
    return HasBill() && SameTextIgnoringCase(TrimText(FBill.Summary.Status), "OPEN");
}

bool TSaleCurrentBill::BillIsSettled() const
{
    const std::string Status = TrimText(FBill.Summary.Status);
    return HasBill() &&
           (SameTextIgnoringCase(Status, "PAID") || SameTextIgnoringCase(Status, "REFUND"));
}

bool TSaleCurrentBill::SelectedLineIsOnOpenBill() const
{
    if (FRegister.SelectedLineId == 0 || !BillIsOpen())
        return false;
    // A linear search of the lines as last read, so a line removed in the store still counts until
    // the bill is read again.
    for (const TPosBillLine &Line : FBill.Lines)
        if (Line.Id == FRegister.SelectedLineId)
            return true;
    return false;
}

void TSaleCurrentBill::ForgetBill(bool AKeepKeypadEntry)
{
    // Only the bill goes. CompletedDisplayNo, CompletedChange and CompletedRefundTotal stay, so
    // the header can still say "Bill <n> complete".
    FBill.Id = 0;
    FBill.Summary = TPosBillSummary();
    FBill.Lines.clear();
    FBill.Tenders.clear();
    FBill.KitchenMessages.clear();
    FRegister.ClearSelection();
    if (!AKeepKeypadEntry)
        FEntry->ClearKeypad();
}

bool TSaleCurrentBill::ReloadBill()
{
    // Everything is cleared before the read, so a failed read leaves Summary.Id at 0 and HasBill
    // false, while Id keeps the bill asked for.
    FBill.Summary = TPosBillSummary();
    FBill.Lines.clear();
    FBill.Tenders.clear();
    FBill.KitchenMessages.clear();
    FRegister.ClearSelection();
    if (FBill.Id == 0 || !FStore.Sales().LoadBillSummary(FBill.Id, FBill.Summary))
        return false;
    FBill.Lines = FStore.Sales().LoadBillLines(FBill.Id);
    FBill.Tenders = FStore.Sales().LoadBillTenders(FBill.Id);
    FBill.KitchenMessages = FStore.Sales().LoadBillKitchenMessages(FBill.Id);
    return true;
}

bool TSaleCurrentBill::CurrentBillStillOpen()
{
    if (FBill.Id == 0)
        return false;
    // The summary is read into a local, so a failed read, or a bill no longer open, leaves
    // FBill.Summary as it was.
    TPosBillSummary Bill;
    if (!FStore.Sales().LoadBillSummary(FBill.Id, Bill) ||
        !SameTextIgnoringCase(Bill.Status, "OPEN"))
        return false;
    FBill.Summary = Bill;
    return true;
}

int32_t TSaleCurrentBill::EmptyOpenBillId()
{
    if (FBill.Id == 0)
        return 0;
    TPosBillSummary Bill;
    // Reusing an open bill that has no lines means repeated presses of the new-bill key do not
    // pile up empty bills in the store.
    if (FStore.Sales().LoadBillSummary(FBill.Id, Bill) &&
        SameTextIgnoringCase(Bill.Status, "OPEN") && !FStore.Sales().BillHasLines(Bill.Id))
        return Bill.Id;
    return 0;
}

int32_t TSaleCurrentBill::CreateBill()
{
    return FStore.Sales().CreateBill(Clerk().UserId, Clerk().UserName, FStaff->ClerkIsTrainee());
}

void TSaleCurrentBill::TakeBill(int32_t ABillId)
{
    // Without a signed-on clerk the bill becomes current unclaimed. Nothing is read here, so
    // HasBill stays false until ReloadBill.
    if (SignedOn())
        FStore.Sales().ClaimBillForClerk(ABillId, Clerk().UserId, Clerk().UserName);
    FBill.Id = ABillId;
}

TSaleOutcome TSaleCurrentBill::RequireOpenBill() const
{
    if (!BillIsOpen())
        return RefusedOutcome("OPEN A BILL FIRST", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleCurrentBill::RefuseInRefundMode(const std::string &AValue) const
{
    if (FEntry->Modes().Refund)
        return RefusedOutcome("REFUND MODE ACTIVE", AValue);
    return TSaleOutcome();
}

Currency TSaleCurrentBill::BalanceDue() const
{
    return FBill.Summary.Id != 0 ? FBill.Summary.BalanceDue : Currency();
}

TSaleOutcome TSaleCurrentBill::OpenNewBill()
{
    TSaleOutcome Outcome;
    // Both paths report srRegister, so StartBill always redraws after the new-bill key. Only a
    // newly created bill gets a bar, whose number comes from the summary OpenBill just read.
    Outcome.Redraw = srRegister;
    if (const int32_t EmptyBillId = EmptyOpenBillId()) {
        OpenBill(EmptyBillId);
        return Outcome;
    }
    OpenBill(CreateBill());
    Outcome.Bar("NEW BILL OPENED", BillNumberText(FBill.Summary));
    return Outcome;
}

void TSaleCurrentBill::OpenBill(int32_t ABillId)
{
    // The claim comes before the read, so the summary read back already carries the claiming
    // clerk.
    TakeBill(ABillId);
    ReloadBill();
}

bool TSaleCurrentBill::HeldBySignedOnClerk() const
{
    const TPosBillSummary &Summary = FBill.Summary;
    // Status must equal "OPEN" exactly here. An empty stored user name never matches, and only the
    // clerk's name is trimmed before the comparison.
    return SignedOn() && FBill.Id != 0 && Summary.Id == FBill.Id && Summary.Status == "OPEN" &&
           Summary.UserId == Clerk().UserId && !Summary.UserName.empty() &&
           Summary.UserName == TrimText(Clerk().UserName);
}

TSaleOutcome TSaleCurrentBill::EnsureBill()
{
    // When the bill is still open, the default outcome is returned and only its summary has been
    // reread, not its lines.
    if (CurrentBillStillOpen())
        return TSaleOutcome();
    return OpenNewBill();
}

TBillTotals TSaleCurrentBill::Totals() const
{
    TBillTotals Totals;
    const TPosBillSummary &Bill = FBill.Summary;
    // The subtotal shown is the total shown less the VAT shown, so the three add up.
    if (FEntry->Modes().Refund) {
        Totals.Subtotal = "Subtotal  -" + Money(ShownSubtotal(Bill), FStore.CurrencyCode());
        Totals.Tax = "VAT  -" + Money(Bill.Tax, FStore.CurrencyCode());
        Totals.Total = "Refund  -" + Money(Bill.Total, FStore.CurrencyCode());
    } else if (FEntry->PriceQuery().Active) {
        Totals.Subtotal = "Subtotal  " + Money(Currency(), FStore.CurrencyCode());
        Totals.Tax = "VAT  " + Money(Currency(), FStore.CurrencyCode());
        // The product's price and the add-ons picked with it.
        Totals.Total =
            "Total  " +
            Money(FEntry->PriceQuery().ProductId == 0 ? Currency() : FEntry->PriceQuery().Total(),
                  FStore.CurrencyCode());
    } else if (Bill.Id != 0) {
        Totals.Subtotal = "Subtotal  " + Money(ShownSubtotal(Bill), FStore.CurrencyCode());
        Totals.Tax = "VAT  " + Money(Bill.Tax, FStore.CurrencyCode());
        Totals.Total = "Total  " + Money(Bill.Total, FStore.CurrencyCode());
        // The paid line shows only once the paid amount, either way, is past the tolerance, so a
        // bill with nothing paid keeps Paid empty.
        if (Bill.PaidAmount.Absolute() > BALANCE_TOLERANCE)
            Totals.Paid = "Paid  " + Money(Bill.PaidAmount, FStore.CurrencyCode());
    } else {
        Totals.Subtotal = "Subtotal  " + Money(Currency(), FStore.CurrencyCode());
        Totals.Tax = "VAT  " + Money(Currency(), FStore.CurrencyCode());
        Totals.Total = "Total  " + Money(Currency(), FStore.CurrencyCode());
    }
    return Totals;
}

TSaleOutcome TSaleCurrentBill::ShownBillBar() const
{
    // Signing on is checked first, so a clerk who is not signed on sees that bar even over a bill.
    if (!SignedOn())
        return BarOutcome("CLERK NOT SIGNED ON", "");
    if (!HasBill())
        return BarOutcome("READY", "");
    return TSaleOutcome();
}

std::string RegisterRowDescriptionText(const TRegisterRow &ARow)
{
    // Quantity and name are joined with two blanks when both are present, otherwise whichever is
    // present.
    if (!ARow.Col0.empty() && !ARow.Col1.empty())
        return ARow.Col0 + "  " + ARow.Col1;
    if (!ARow.Col1.empty())
        return ARow.Col1;
    return ARow.Col0;
}

void TSaleCurrentBill::BuildBillRows()
{
    TRegisterRowArray &Rows = FRegister.Rows;
    Rows.clear();
    // A refund shows every amount the clerk pays out as negative.
    const auto AmountText = [this](Currency AAmount) {
        // In refund mode the sign is dropped and "-" put in front, so an amount is shown negative
        // whatever its stored sign.
        return FEntry->Modes().Refund ? "-" + Money(AAmount.Absolute(), FStore.CurrencyCode())
                                      : Money(AAmount, FStore.CurrencyCode());
    };
    // Whole pence that add up: the line totals shown make the total shown, and a discount row
    // shows the difference between the amounts it stands between.
    TShownRunningTotal Sum;
    for (const TPosBillLine &Line : FBill.Lines) {
        // Gross is the shown share of the line's amount before discount, and Discount the shown
        // share taken off again. The product row shows Gross - Discount, and the discount row
        // shows Discount alone.
        const Currency Gross = Sum.Add(Line.LineTotal + Line.DiscountAmount);
        const Currency Discount = -Sum.Add(-Line.DiscountAmount);
        AddRow(Rows, QuantityText(Line.Qty, FDecimalPoint), Line.ProductName,
               AmountText(Gross - Discount), Line.Id, 0, rrProduct);
        // Add-on rows carry both ids, so clicking one selects the add-on rather than its line.
        for (const TPosBillLineModifier &Modifier : Line.Modifiers)
            AddRow(Rows, "",
                   "    " + QuantityText(Modifier.Qty, FDecimalPoint) + "  " +
                       Modifier.ModifierName,
                   AmountText(Modifier.LineTotal), Line.Id, Modifier.Id, rrModifier);
        // A discount row shows only from SMALLEST_AMOUNT up. A discount below that still goes
        // through the running total above.
        if (Line.DiscountAmount >= SMALLEST_AMOUNT)
            AddRow(Rows, "", "    " + Line.DiscountCaption,
                   "-" + Money(Discount, FStore.CurrencyCode()), Line.Id, 0, rrDiscount);
    }
    // The bill discount row shows whatever gap remains between the rows so far and the rounded
    // bill total. For example, rows summing to 12.50 against a total rounding to 11.25 show
    // "-1.25".
    if (FBill.Summary.DiscountAmount >= SMALLEST_AMOUNT)
        AddRow(Rows, "", "    " + FBill.Summary.DiscountCaption,
               "-" + Money(Sum.Shown() - RoundToPence(FBill.Summary.Total), FStore.CurrencyCode()),
               0, 0, rrDiscount);
    if (Rows.empty())
        AddRow(Rows, "", "No items", "", 0, 0, rrEmpty);
}

void TSaleCurrentBill::HoldRegister()
{
    // The rows are built before the hold, because RefreshBillRows skips building while the
    // register is held.
    BuildBillRows();
    FRegister.Held = true;
}

void TSaleCurrentBill::ReleaseRegister()
{
    FRegister.Held = false;
    FBill.CompletedDisplayNo = 0;
    FBill.CompletedChange = Currency();
    FBill.CompletedRefundTotal = Currency();
}

void TSaleCurrentBill::RememberCompletedBill()
{
    // A display number of 0 keeps whatever number was remembered before.
    if (FBill.Summary.DisplayBillNo > 0)
        FBill.CompletedDisplayNo = FBill.Summary.DisplayBillNo;
}

std::string TSaleCurrentBill::BillHeaderText() const
{
    if (FBill.Id == 0) {
        if (FBill.CompletedDisplayNo > 0)
            return "Bill " + std::to_string(FBill.CompletedDisplayNo) + " complete";
        return "No bill";
    }
    const TPosBillSummary &Summary = FBill.Summary;
    const std::string Customer = TrimText(Summary.CustomerName);
    const std::string Table = TrimText(Summary.TableName);
    const std::string Order = TrimText(Summary.ExternalOrderNumber);
    // A customer name wins over an online order number. For example, table "T4" with customer
    // "Guest" gives "T4 | Guest", and the customer alone gives "Guest".
    if (!Customer.empty())
        return Table.empty() ? Customer : Table + " | " + Customer;
    if (!Order.empty())
        return "Order " + Order;
    // Screens fall back to the internal number when the display number is 0.
    return "Bill " +
           std::to_string(Summary.DisplayBillNo > 0 ? Summary.DisplayBillNo : Summary.BillNo);
}

std::string TSaleCurrentBill::ContextText() const
{
    // Keypad text comes first, so a typed entry hides the change or balance until it is cleared.
    // Blank-only entries do not count.
    if (!TrimText(FEntry->Keypad().Text()).empty())
        return "Entry  " + FEntry->Keypad().Text();
    const TPosBillSummary &Summary = FBill.Summary;
    // This checks Summary.Id, not Id, so after LetGoOfBill the bill's balance still shows here.
    if (Summary.Id == 0) {
        // A completed bill held on the register keeps its change line until the next bill.
        if (FRegister.Held && FBill.CompletedChange > Currency())
            return "Change  " + Money(FBill.CompletedChange, FStore.CurrencyCode());
        if (FRegister.Held && FBill.CompletedRefundTotal > Currency())
            return "Refunded  " + Money(FBill.CompletedRefundTotal, FStore.CurrencyCode());
        return std::string();
    }
    const Currency Balance = Summary.BalanceDue;
    const Currency Deposit = FStore.Sales().BillBookingDeposit(Summary.Id);
    // Deposit credit is checked before change, and both show the balance without its sign. A
    // deposit exceeding the total gives credit, even where the balance alone would read as change.
    if (Deposit - Summary.Total > BALANCE_TOLERANCE)
        return "Deposit credit  " + Money(Balance.Absolute(), FStore.CurrencyCode());
    if (Balance < -BALANCE_TOLERANCE)
        return "Change  " + Money(Balance.Absolute(), FStore.CurrencyCode());
    // Remaining shows only once something has been paid and a balance is still owed, so an unpaid
    // bill shows nothing here.
    if (Summary.PaidAmount >= SMALLEST_BALANCE && Balance >= SMALLEST_BALANCE)
        return "Remaining  " + Money(Balance, FStore.CurrencyCode());
    return std::string();
}

bool TSaleCurrentBill::ShowsVat(const TAppPreferences &APreferences)
{
    // A rate of zero hides the VAT lines even when ChargeVat is set.
    return APreferences.ChargeVat && APreferences.VatRate > 0.0001;
}

void TSaleCurrentBill::SelectRegisterRow(int ARow)
{
    // The selection is cleared before any checks, so a refused click still leaves nothing
    // selected.
    FRegister.ClearSelection();
    // Rows held after a sale or a cancellation belong to a finished bill: nothing to select.
    if (FRegister.Held || !HasBill() || ARow < 0 || ARow >= static_cast<int>(FRegister.Rows.size()))
        return;
    const TRegisterRow &Selected = FRegister.Rows[static_cast<size_t>(ARow)];
    FRegister.Select(Selected.BillLineId, Selected.ModifierLineId);
}

void TSaleCurrentBill::RefreshBillRows()
{
    if (!FRegister.Held)
        BuildBillRows();
}

void TSaleCurrentBill::Attach(const TSaleStaff &AStaff, ISaleEntryState &AEntry)
{
    // Neither object is owned. Both must outlive this one, and Attach must come before Clerk,
    // SignedOn or any method that reads the keypad, price query or modes.
    FStaff = &AStaff;
    FEntry = &AEntry;
}

void TSaleCurrentBill::Reset()
{
    // FStaff and FEntry are kept, so Attach need not run again.
    FBill = TCurrentBill();
    FRegister = TRegisterView();
}

const TClerkSession &TSaleCurrentBill::Clerk() const
{
    return FStaff->Clerk();
}

bool TSaleCurrentBill::SignedOn() const
{
    return FStaff->SignedOn();
}

void TSaleCurrentBill::SelectLine(int32_t ALineId, int32_t AModifierLineId)
{
    FRegister.Select(ALineId, AModifierLineId);
}

void TSaleCurrentBill::ClearSelection()
{
    FRegister.ClearSelection();
}

TSaleOutcome TSaleCurrentBill::RemoveSelectedLine()
{
    if (!SelectedLineIsOnOpenBill())
        return RefusedOutcome("SELECT AN ITEM FIRST", "");
    // A selected add-on takes priority, so only the add-on is removed and its line stays.
    if (FRegister.SelectedModifierLineId != 0) {
        FStore.Sales().RemoveBillLineModifier(FRegister.SelectedModifierLineId);
        return BarOutcome("MODIFIER REMOVED", "");
    }
    // Only the store changes. FBill and the rows stay as they were until the bill or its lines are
    // read again.
    FStore.Sales().RemoveBillLine(FRegister.SelectedLineId);
    return BarOutcome("ITEM REMOVED", "");
}

void TSaleCurrentBill::ReloadLines()
{
    // The summary is not reread, so totals and balance stay as last read until ReloadSummary.
    FBill.Lines = FStore.Sales().LoadBillLines(FBill.Id);
}

bool TSaleCurrentBill::ReloadSummary()
{
    return FStore.Sales().LoadBillSummary(FBill.Id, FBill.Summary);
}

void TSaleCurrentBill::MarkRefundNotes(const std::string &ANotes)
{
    // Only the copy in the session changes, not the bill in the store.
    FBill.Summary.Notes = ANotes;
}

void TSaleCurrentBill::RecordSettlement(const std::string &APaymentMethod, bool AEvenEmpty)
{
    // The clerk's name is always written, whatever AEvenEmpty is.
    FBill.Summary.UserName = Clerk().UserName;
    if (AEvenEmpty || !APaymentMethod.empty())
        FBill.Summary.PaymentMethod = APaymentMethod;
}

void TSaleCurrentBill::RememberChange(Currency AChange)
{
    FBill.CompletedChange = AChange;
}

void TSaleCurrentBill::RememberRefundTotal(Currency ATotal)
{
    FBill.CompletedRefundTotal = ATotal;
}

void TSaleCurrentBill::LetGoOfBill()
{
    // Summary, lines and rows stay, so HasBill turns false while Totals and ContextText still show
    // the bill, as long as Summary.Id is set.
    FBill.Id = 0;
}

void TSaleCurrentBill::ShowPriceQuery(const TPriceQuery &AQuery)
{
    TRegisterRowArray &Rows = FRegister.Rows;
    Rows.clear();
    const auto Add = [&Rows](const std::string &ACol0, const std::string &ACol1,
                             const std::string &ACol2) {
        // Information rows carry no line ids, so clicking them selects nothing on the bill.
        Rows.push_back(TRegisterRow{ACol0, ACol1, ACol2, 0, 0, rrInformation});
    };
    if (AQuery.ProductId == 0) {
        Add("", "Price Query", "Select item");
        return;
    }
    Add("1", AQuery.ProductName, Money(AQuery.BasePrice, FStore.CurrencyCode()));
    // Names and prices are paired by index, up to the shorter list, so an unmatched name or price
    // gets no row.
    const size_t Count = std::min(AQuery.ModifierNames.size(), AQuery.ModifierPrices.size());
    for (size_t Index = 0; Index < Count; ++Index)
        Add("", "  + " + AQuery.ModifierNames[Index],
            Money(AQuery.ModifierPrices[Index], FStore.CurrencyCode()));
    Add("", "Price Query Total", Money(AQuery.Total(), FStore.CurrencyCode()));
}

void TSaleCurrentBill::HoldRows(bool AHeld)
{
    // Unlike HoldRegister and ReleaseRegister, this neither builds rows nor clears the completed
    // bill's number, change or refund total.
    FRegister.Held = AHeld;
}
