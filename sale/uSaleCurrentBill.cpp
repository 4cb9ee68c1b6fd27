#include "uSaleCurrentBill.h"
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uModifierStore.h"
#include "uNumberText.h"
#include "uSaleOutcomes.h"
#include "uSaleSession.h"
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

// Amounts within this of zero count as nothing: a paid amount is not shown, a deposit this
// much over the total is no excess, a balance this small is covered.
const Currency TOLERANCE = Currency::FromRaw(40);

// Amounts below a hundredth of a penny count as none; balances within 0.0040 as settled.
const Currency SMALLEST_AMOUNT = Currency::FromRaw(1);

const Currency BALANCE_TOLERANCE = Currency::FromRaw(40);

const Currency SMALLEST_BALANCE = Currency::FromRaw(41);

void AddRow(TRegisterRowArray &ARows, const std::string &ACol0, const std::string &ACol1,
            const std::string &ACol2, int32_t ABillLineId, int32_t AModifierLineId,
            TRegisterRowKind AKind)
{
    ARows.push_back(TRegisterRow{ACol0, ACol1, ACol2, ABillLineId, AModifierLineId, AKind});
}

} // namespace

TBillView TSaleCurrentBill::View() const
{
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
    const TSaleOutcome Outcome = AOpening == boNewBill ? OpenNewBill() : EnsureBill();
    TSaleDraw Draw = TSaleDraw::Of(Outcome);
    // A bill kept as it was needs no drawing.
    if (Outcome.Redraw == srNone)
        return Draw;
    ReleaseRegister();
    Draw.Bill = true;
    return Draw;
}

bool TSaleCurrentBill::HasBill() const
{
    return FBill.Id != 0 && FBill.Summary.Id != 0;
}

bool TSaleCurrentBill::BillIsOpen() const
{
    return HasBill() && SameTextIgnoringCase(TrimText(FBill.Summary.Status), "OPEN");
}

bool TSaleCurrentBill::SelectedLineIsOnOpenBill() const
{
    if (FRegister.SelectedLineId == 0 || !BillIsOpen())
        return false;
    for (const TPosBillLine &Line : FBill.Lines)
        if (Line.Id == FRegister.SelectedLineId)
            return true;
    return false;
}

void TSaleCurrentBill::ForgetBill(bool AKeepKeypadEntry)
{
    FBill.Id = 0;
    FBill.Summary = TPosBillSummary();
    FBill.Lines.clear();
    FBill.Tenders.clear();
    FBill.KitchenMessages.clear();
    FRegister.ClearSelection();
    if (!AKeepKeypadEntry)
        FKeypad.Clear();
}

bool TSaleCurrentBill::ReloadBill()
{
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
    if (FStore.Sales().LoadBillSummary(FBill.Id, Bill) &&
        SameTextIgnoringCase(Bill.Status, "OPEN") && !FStore.Sales().BillHasLines(Bill.Id))
        return Bill.Id;
    return 0;
}

int32_t TSaleCurrentBill::CreateBill()
{
    return FStore.Sales().CreateBill(FClerk.UserId, FClerk.UserName,
                                     FSession.Staff().ClerkIsTrainee());
}

void TSaleCurrentBill::TakeBill(int32_t ABillId)
{
    if (FSession.SignedOn())
        FStore.Sales().ClaimBillForClerk(ABillId, FClerk.UserId, FClerk.UserName);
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
    if (FModes.Refund)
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
    TakeBill(ABillId);
    ReloadBill();
}

bool TSaleCurrentBill::HeldBySignedOnClerk() const
{
    const TPosBillSummary &Summary = FBill.Summary;
    return FSession.SignedOn() && FBill.Id != 0 && Summary.Id == FBill.Id &&
           Summary.Status == "OPEN" && Summary.UserId == FClerk.UserId &&
           !Summary.UserName.empty() && Summary.UserName == TrimText(FClerk.UserName);
}

TSaleOutcome TSaleCurrentBill::EnsureBill()
{
    if (CurrentBillStillOpen())
        return TSaleOutcome();
    return OpenNewBill();
}

TBillTotals TSaleCurrentBill::Totals() const
{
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
        if (Bill.PaidAmount.Absolute() > TOLERANCE)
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
    if (!FSession.SignedOn())
        return BarOutcome("CLERK NOT SIGNED ON", "");
    if (!HasBill())
        return BarOutcome("READY", "");
    return TSaleOutcome();
}

std::string RegisterRowDescriptionText(const TRegisterRow &ARow)
{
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
        return FModes.Refund ? "-" + Money(AAmount.Absolute(), FStore.CurrencyCode())
                             : Money(AAmount, FStore.CurrencyCode());
    };
    // Whole pence that add up: the line totals shown make the total shown, and a discount row
    // shows the difference between the amounts it stands between.
    TShownRunningTotal Sum;
    for (const TPosBillLine &Line : FBill.Lines) {
        const Currency Gross = Sum.Add(Line.LineTotal + Line.DiscountAmount);
        const Currency Discount = -Sum.Add(-Line.DiscountAmount);
        AddRow(Rows, QuantityText(Line.Qty, FDecimalPoint), Line.ProductName,
               AmountText(Gross - Discount), Line.Id, 0, rrProduct);
        for (const TPosBillLineModifier &Modifier : Line.Modifiers)
            AddRow(Rows, "",
                   "    " + QuantityText(Modifier.Qty, FDecimalPoint) + "  " +
                       Modifier.ModifierName,
                   AmountText(Modifier.LineTotal), Line.Id, Modifier.Id, rrModifier);
        if (Line.DiscountAmount >= SMALLEST_AMOUNT)
            AddRow(Rows, "", "    " + Line.DiscountCaption,
                   "-" + Money(Discount, FStore.CurrencyCode()), Line.Id, 0, rrDiscount);
    }
    if (FBill.Summary.DiscountAmount >= SMALLEST_AMOUNT)
        AddRow(Rows, "", "    " + FBill.Summary.DiscountCaption,
               "-" + Money(Sum.Shown() - RoundToPence(FBill.Summary.Total), FStore.CurrencyCode()),
               0, 0, rrDiscount);
    if (Rows.empty())
        AddRow(Rows, "", "No items", "", 0, 0, rrEmpty);
}

void TSaleCurrentBill::HoldRegister()
{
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
    if (!TrimText(FKeypad.Text()).empty())
        return "Entry  " + FKeypad.Text();
    const TPosBillSummary &Summary = FBill.Summary;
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
    if (Deposit - Summary.Total > BALANCE_TOLERANCE)
        return "Deposit credit  " + Money(Balance.Absolute(), FStore.CurrencyCode());
    if (Balance < -BALANCE_TOLERANCE)
        return "Change  " + Money(Balance.Absolute(), FStore.CurrencyCode());
    if (Summary.PaidAmount >= SMALLEST_BALANCE && Balance >= SMALLEST_BALANCE)
        return "Remaining  " + Money(Balance, FStore.CurrencyCode());
    return std::string();
}

bool TSaleCurrentBill::ShowsVat(const TAppPreferences &APreferences)
{
    return APreferences.ChargeVat && APreferences.VatRate > 0.0001;
}

void TSaleCurrentBill::SelectRegisterRow(int ARow)
{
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
