// Bill money as the customer reads it: whole pence, rounded as the money texts round, with the
// discount rows taking up what the four-decimal figures lose, so every shown bill adds up.
#include "uShownAmounts.h"
#include "uTestSupport.h"

#include <string>
#include <vector>

namespace {

TEST(ShownAmounts, RoundToPenceRoundsAsTheMoneyTextDoes)
{
    // RoundToPence rounds half away from zero on both signs, 0.005 to 0.01 and -49.845 to -49.85.
    // The second check ties it to Money: the rounded and unrounded amounts must print the same.
    const std::pair<double, double> Cases[] = {
        {20.655, 20.66}, {20.6549, 20.65}, {17.2125, 17.21},  {3.4425, 3.44},  {0.0049, 0.00},
        {0.005, 0.01},   {-0.005, -0.01},  {-49.845, -49.85}, {-0.0049, 0.00}, {12.00, 12.00},
    };
    for (const auto &[Value, Expected] : Cases) {
        EXPECT_EQ(RoundToPence(Amount(Value)), Amount(Expected)) << Value;
        EXPECT_EQ(Money(RoundToPence(Amount(Value)), "GBP"), Money(Amount(Value), "GBP")) << Value;
    }
}

// Builds a quantity-one bill line from double figures, and each entry in AModifiers becomes a
// modifier row with that line total.
TPosBillLine Line(double ABase, double ADiscount, std::vector<double> AModifiers = {})
{
    TPosBillLine Result;
    Result.Qty = 1;
    Result.BaseLineTotal = Amount(ABase);
    Result.DiscountAmount = Amount(ADiscount);
    for (const double Modifier : AModifiers) {
        TPosBillLineModifier Row;
        Row.LineTotal = Amount(Modifier);
        Result.Modifiers.push_back(Row);
    }
    return Result;
}

// One table row: the lines and bill figures as stored with four decimals, and the whole-pence
// figures the shown bill must give.
struct TShownCase {
    const char *Name;
    std::vector<TPosBillLine> Lines;
    double BillDiscount;
    double Tax;
    double Total;
    // Expected: each line's discount and total, then the bill's discount and subtotal.
    std::vector<double> LineDiscounts;
    std::vector<double> LineTotals;
    double ShownBillDiscount;
    double Subtotal;
};

TEST(ShownAmounts, DiscountRowsMakeTheItemsAddUpToTheTotalShown)
{
    // clang-format off
    const TShownCase Cases[] = {
        {"22.95 less 10 %", {Line(22.95, 2.295)}, 0, 3.4425, 20.655, {2.29}, {20.66}, 0, 17.22},
        {"two such lines: the second discount takes the penny back",
         {Line(22.95, 2.295), Line(22.95, 2.295)}, 0, 6.885, 41.31, {2.29, 2.30},
         {20.66, 20.65}, 0, 34.42},
        {"whole pence stay as they are", {Line(9.00, 1.00, {1.00})}, 0, 1.50, 9.00, {1.00},
         {9.00}, 0, 7.50},
        {"10 % off the bill of 9.99", {Line(9.99, 0)}, 0.999, 1.4985, 8.991, {0}, {9.99}, 1.00,
         7.49},
        {"a bill discount larger than what is left shows what is left",
         {Line(3.00, 0)}, 5.00, 0, 0, {0}, {3.00}, 3.00, 0},
    };
    // clang-format on
    for (const TShownCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TPosBillSummary Bill;
        Bill.DiscountAmount = Amount(Case.BillDiscount);
        Bill.Tax = Amount(Case.Tax);
        Bill.Total = Amount(Case.Total);
        // The stored subtotal agrees with the total and tax, so only rounding can make the shown
        // figures disagree.
        Bill.Subtotal = Bill.Total - Bill.Tax;
        const TShownBill Shown = ShownBillFigures(Bill, Case.Lines);
        ASSERT_EQ(Shown.Lines.size(), Case.Lines.size());

        Currency Items;
        for (size_t Index = 0; Index < Shown.Lines.size(); ++Index) {
            const TShownBillLine &Row = Shown.Lines[Index];
            EXPECT_EQ(Row.Discount, Amount(Case.LineDiscounts[Index])) << Index;
            EXPECT_EQ(Row.Total, Amount(Case.LineTotals[Index])) << Index;
            Currency Printed = Row.Base;
            for (const Currency Modifier : Row.Modifiers)
                Printed += Modifier;
            // Each shown line must add up on its own: base plus modifiers, less the line's
            // discount, is its shown total.
            EXPECT_EQ(Printed - Row.Discount, Row.Total) << Index;
            Items += Printed - Row.Discount;
        }
        EXPECT_EQ(Shown.Discount, Amount(Case.ShownBillDiscount));
        EXPECT_EQ(Shown.Subtotal, Amount(Case.Subtotal));
        // As the customer reads it: items less discounts, and subtotal plus VAT, make the total.
        EXPECT_EQ(Items - Shown.Discount, Shown.Total);
        EXPECT_EQ(Shown.Subtotal + Shown.Tax, Shown.Total);
        // The shown total is the bill's total rounded to pence, and ShownSubtotal on its own must
        // agree with the full computation.
        EXPECT_EQ(Shown.Total, RoundToPence(Bill.Total));
        EXPECT_EQ(ShownSubtotal(Bill), Shown.Subtotal);
    }
}

TEST(ShownAmounts, ALineWithoutItsBaseTotalIsPricedFromQuantityAndUnitPrice)
{
    // With no BaseLineTotal set, the base comes from quantity times unit price: 3 × 0.99 = 2.97.
    TPosBillLine Tea;
    Tea.Qty = 3;
    Tea.UnitPrice = Amount(0.99);
    TPosBillSummary Bill;
    Bill.Total = Amount(2.97);
    const TShownBill Shown = ShownBillFigures(Bill, {Tea});
    EXPECT_EQ(Shown.Lines[0].Base, Amount(2.97));
    EXPECT_EQ(Shown.Lines[0].Total, Amount(2.97));
}

} // namespace
