// The clerk on screen without the screen: the rules behind the guards and the two automatic
// sign-offs, the register rows of the current bill and the hold that keeps a completed bill on
// show, and the texts of the header and the context line.
#include "uSaleSession.h"

#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStaffStore.h"
#include "uStore.h"

#include <cstdint>

namespace {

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

std::string RegisterRowDescriptionText(const TRegisterRow &ARow)
{
    if (!ARow.Col0.empty() && !ARow.Col1.empty())
        return ARow.Col0 + "  " + ARow.Col1;
    if (!ARow.Col1.empty())
        return ARow.Col1;
    return ARow.Col0;
}

void TSaleSession::Reset()
{
    FClerk.Clear();
    FPriceQuery.Reset();
    FModes = TSaleModes();
    FBill = TCurrentBill();
    FRegister = TRegisterView();
    FKeypad.Clear();
}

bool TSaleSession::ClerkMayTrade() const
{
    return SignedOn() && !FClerk.RestrictedEndOfDayManager;
}

TSaleOutcome TSaleSession::RequireOpenTill(bool ADailyReconciliation)
{
    TSaleOutcome Outcome;
    if (!ADailyReconciliation || TillSessionOpen())
        return Outcome;
    Outcome.Done = false;
    Outcome.Bar("TILL CLOSED", "MANAGER MENU > OPEN TILL");
    return Outcome;
}

bool TSaleSession::IdleSignOffWatched() const
{
    return SignedOn() && FBill.Id == 0 && !FModes.Refund;
}

TSaleOutcome TSaleSession::IdleSignOff(int32_t ASeconds, uint32_t AIdleMs)
{
    if (!IdleSignOffWatched() || ASeconds <= 0 ||
        static_cast<uint64_t>(AIdleMs) < static_cast<uint64_t>(ASeconds) * 1000u) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    TSaleOutcome Outcome = SignOff();
    Outcome.Bar("CLERK SIGNED OFF", std::to_string(ASeconds) + " SECONDS WITHOUT ACTIVITY");
    return Outcome;
}

TSaleOutcome TSaleSession::SignOffAfterOrder(bool ASignOffAfterOrder)
{
    if (!SignedOn() || !ASignOffAfterOrder) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    return SignOff();
}

bool TSaleSession::ReloadClerk()
{
    int32_t UserId = 0;
    std::string DisplayName;
    bool IsManager = false;
    bool IsActive = false;
    const bool Found = FStore.Staff().FindUserByNumber(FClerk.UserNumber, UserId, DisplayName,
                                                       IsManager, IsActive);
    if (!Found || !IsActive) {
        // A deleted clerk goes the same way as a deactivated one: no rights are kept for a
        // record that no longer says what they are.
        FClerk.Clear();
        FRegister.ClearSelection();
        return false;
    }
    FClerk.UserId = UserId;
    FClerk.UserName = DisplayName;
    FClerk.UserType = UserTypeOf(UserId);
    FClerk.IsManager = IsManager;
    FClerk.AllowRefunds = UserAllowsRefunds(UserId);
    FClerk.AllowNoSale = UserAllowsNoSale(UserId);
    return true;
}

void TSaleSession::BuildBillRows()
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

void TSaleSession::HoldRegister()
{
    BuildBillRows();
    FRegister.Held = true;
}

void TSaleSession::ReleaseRegister()
{
    FRegister.Held = false;
    FBill.CompletedDisplayNo = 0;
    FBill.CompletedChange = Currency();
    FBill.CompletedRefundTotal = Currency();
}

void TSaleSession::RememberCompletedBill()
{
    if (FBill.Summary.DisplayBillNo > 0)
        FBill.CompletedDisplayNo = FBill.Summary.DisplayBillNo;
}

std::string TSaleSession::ClerkHeaderText() const
{
    if (FClerk.UserId == 0)
        return "Clerk not signed on";
    std::string Text = "Clerk " + FClerk.UserName;
    if (SameTextIgnoringCase(FClerk.UserType, "TRAINEE"))
        Text += " (TRAINING)";
    return Text;
}

std::string TSaleSession::BillHeaderText() const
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

std::string TSaleSession::ContextText()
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

bool TSaleSession::KeyOutOfStock(const TPosActionButton &AButton)
{
    if (AButton.ActionKind != pakProduct)
        return false;
    // Asked on every paint: a store that fails here must not raise from every paint.
    try {
        TPosProduct Product;
        return OutOfStock(AButton.ProductId, AButton.StockMultiplier, Product);
    } catch (const std::exception &) {
        return false;
    }
}
