// Bill money: line totals with add-ons and discounts, VAT contained in the total, the bill
// discount and its share of VAT, and the exact totals of an online order.
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <string>
#include <utility>

namespace {

class TBillTotalsTest : public TStoreTest {
protected:
    // FNextCode is shared with AddModifier, so every product and modifier gets a distinct code;
    // the id returned is the new row's rowid.
    int32_t AddProduct(double APrice, bool AAllowDiscount = true)
    {
        Store().Sql().ExecSQL(TDbKind::dbCatalog,
                              "INSERT INTO products (plu_code, name, price, allow_discount) "
                              "VALUES (:p1,'Item',:p2,:p3);",
                              {"PLU" + std::to_string(++FNextCode), APrice, AAllowDiscount});
        return Store().Sql().QueryInteger(TDbKind::dbCatalog, "SELECT last_insert_rowid();", {}, 0);
    }
    int32_t AddModifier(double APriceDelta, bool AAllowDiscount = true)
    {
        Store().Sql().ExecSQL(
            TDbKind::dbModifiers,
            "INSERT INTO modifiers (modifier_code, name, price_delta, allow_discount) "
            "VALUES (:p1,'Add-on',:p2,:p3);",
            {"MOD" + std::to_string(++FNextCode), APriceDelta, AAllowDiscount});
        return Store().Sql().QueryInteger(TDbKind::dbModifiers, "SELECT last_insert_rowid();", {},
                                          0);
    }
    // A bill with one line of the product at its price.
    int32_t AddLine(int32_t ABillId, double APrice, double AQty = 1.0, bool AAllowDiscount = true)
    {
        // Each line gets a new product of its own at APrice, with an empty variant and a stock
        // multiplier of 1.0.
        return Store().Sales().AddProductVariantToBill(ABillId, AddProduct(APrice, AAllowDiscount),
                                                       "", Amount(APrice), 1.0, AQty);
    }
    TPosBillSummary Bill(int32_t ABillId)
    {
        TPosBillSummary Result;
        // On failure the check fails and a default summary is returned.
        EXPECT_TRUE(Store().Sales().LoadBillSummary(ABillId, Result));
        return Result;
    }
    TPosBillLine Line(int32_t ABillId, size_t AIndex = 0)
    {
        const TPosBillLineArray Lines = Store().Sales().LoadBillLines(ABillId);
        EXPECT_GT(Lines.size(), AIndex);
        // A default line is returned when the index is out of range, so a failed check does not go
        // on to read past the array.
        return Lines.size() > AIndex ? Lines[AIndex] : TPosBillLine();
    }
    void ExpectTotals(int32_t ABillId, double ASubtotal, double ATax, double ATotal)
    {
        const TPosBillSummary Summary = Bill(ABillId);
        EXPECT_EQ(Summary.Subtotal, Amount(ASubtotal));
        EXPECT_EQ(Summary.Tax, Amount(ATax));
        EXPECT_EQ(Summary.Total, Amount(ATotal));
    }

    int FNextCode = 0;
};

// The inputs and expected figures of one bill; money is compared through Amount, to four places as
// the cases show.
struct TTotalsCase {
    const char *Name;
    double Price;
    double Qty;
    bool ProductAllowsDiscount;
    double AddOnPrice; // 0 for no add-on
    bool AddOnAllowsDiscount;
    bool ChargeVat;
    double LinePercent; // 0 for no line discount
    double BillPercent; // 0 for no bill discount
    double LineDiscount;
    double LineTotal;
    double BillDiscount;
    double Subtotal;
    double Tax;
    double Total;
};

// VAT is taken out of each total at 20 %, so 6.00 holds 1.00 tax and 5.00 net. Line discounts are
// not rounded to pence: 10 % of 9.99 is 0.999, leaving 8.991. A percentage over 100 is capped, so
// 150 % of the 4.00 product takes 4.00 and leaves the 0.50 ineligible add-on charged, 0.0833 tax.
// A 50 % bill discount works on the total after the line's 1.00 discount: 50 % of 9.00 is 4.50.
TEST_F(TBillTotalsTest, WorkedFiguresOfLinesVatAndDiscounts)
{
    // clang-format off
    const TTotalsCase Cases[] = {
        // 2 x 4.50 + 2 x 1 x 0.50 = 10.00 gross; 10 % off leaves 9.00.
        {"line with an add-on, 10 % off", 4.50, 2, true, 0.50, true, true, 10, 0,
         1.00, 9.00, 0, 7.50, 1.50, 9.00},
        {"6.00 at 20 % VAT", 6.00, 1, true, 0, true, true, 0, 0,
         0, 6.00, 0, 5.00, 1.00, 6.00},
        // 2.0000 tax scaled by 10.80 / 12.00 = 0.9000.
        {"12.00 with a 1.20 bill discount", 12.00, 1, true, 0, true, true, 0, 10,
         0, 12.00, 1.20, 9.00, 1.80, 10.80},
        {"10 % of 9.99", 9.99, 1, true, 0, true, true, 10, 0,
         0.999, 8.991, 0, 7.4925, 1.4985, 8.991},
        // Tax 1.6667 x ratio 0.6700 = 1.116689, truncated.
        {"scaled tax truncates", 10.00, 1, true, 0, true, true, 0, 33,
         0, 10.00, 3.30, 5.5834, 1.1166, 6.70},
        {"150 % is taken as 100 %; a non-eligible add-on stays charged", 4.00, 1, true, 0.50,
         false, true, 150, 0, 4.00, 0.50, 0, 0.4167, 0.0833, 0.50},
        {"product without discounts", 5.00, 1, false, 0, true, true, 10, 10,
         0, 5.00, 0, 4.1667, 0.8333, 5.00},
        {"only the eligible add-on is discounted", 5.00, 1, false, 1.00, true, true, 50, 0,
         0.50, 5.50, 0, 4.5833, 0.9167, 5.50},
        // The bill discount is 50 % of 10.00 less the line's 1.00 discount.
        {"line discount lowers the bill discount's base", 10.00, 1, true, 0, true, true, 10, 50,
         1.00, 9.00, 4.50, 3.75, 0.75, 4.50},
        {"no VAT charged", 6.00, 1, true, 0, true, false, 0, 10,
         0, 6.00, 0.60, 5.40, 0, 5.40},
    };
    // clang-format on
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // INSERT OR REPLACE lets each case overwrite the previous case's VAT setting.
        Store().Sql().ExecSQL(
            TDbKind::dbCore,
            "INSERT OR REPLACE INTO app_settings (k, v) VALUES ('charge_vat', :p1);",
            {Case.ChargeVat ? "1" : "0"});
        // A new bill per case keeps the cases apart; the products and modifiers they add remain.
        const int32_t BillId = Store().Sales().CreateBill(1, "Ann", false);
        const int32_t LineId = AddLine(BillId, Case.Price, Case.Qty, Case.ProductAllowsDiscount);
        if (Case.AddOnPrice != 0.0)
            Store().Sales().AddModifierToBillLine(
                LineId, AddModifier(Case.AddOnPrice, Case.AddOnAllowsDiscount), 1.0);
        if (Case.LinePercent > 0.0) {
            // A discount request reports true only when it actually takes an amount off; for a
            // product without discounts both requests give false.
            EXPECT_EQ(Store().Sales().ApplyLineDiscount(LineId, Case.LinePercent, " Staff "),
                      Case.LineDiscount > 0.0);
        }
        if (Case.BillPercent > 0.0) {
            EXPECT_EQ(Store().Sales().ApplyBillDiscount(BillId, Case.BillPercent, "Promo"),
                      Case.BillDiscount > 0.0);
        }

        const TPosBillLine BillLine = Line(BillId);
        EXPECT_EQ(BillLine.DiscountAmount, Amount(Case.LineDiscount));
        // The caption is stored trimmed: " Staff " reads back as "Staff".
        EXPECT_EQ(BillLine.DiscountCaption, Case.LineDiscount > 0.0 ? "Staff" : "");
        EXPECT_EQ(BillLine.LineTotal, Amount(Case.LineTotal));
        const TPosBillSummary Summary = Bill(BillId);
        EXPECT_EQ(Summary.DiscountAmount, Amount(Case.BillDiscount));
        EXPECT_EQ(Summary.DiscountCaption, Case.BillDiscount > 0.0 ? "Promo" : "");
        ExpectTotals(BillId, Case.Subtotal, Case.Tax, Case.Total);
    }
}

// Tenders add up against 20.66: 20.00 leaves 0.66, another 0.65 leaves 0.01, 0.01 more leaves
// 0.00, and 49.84 more overpays to -49.84. The stored total stays 20.655 throughout.
TEST_F(TBillTotalsTest, BalanceIsOwedAgainstTheTotalInWholePence)
{
    // 22.95 less 10 %: the store keeps 20.655 while the customer reads and pays 20.66.
    const int32_t BillId = Store().Sales().CreateBill(1, "Ann", false);
    ASSERT_TRUE(Store().Sales().ApplyLineDiscount(AddLine(BillId, 22.95), 10, "Staff"));
    ExpectTotals(BillId, 17.2125, 3.4425, 20.655);
    EXPECT_EQ(Bill(BillId).BalanceDue, Amount(20.66));

    struct TCase {
        double Tendered;
        double Balance;
    };
    const TCase Cases[] = {{20.00, 0.66}, {0.65, 0.01}, {0.01, 0.00}, {49.84, -49.84}};
    for (const TCase &Case : Cases) {
        Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(Case.Tendered));
        EXPECT_EQ(Bill(BillId).BalanceDue, Amount(Case.Balance)) << Case.Tendered;
    }
    EXPECT_EQ(Bill(BillId).Total, Amount(20.655));
}

// Reapplying after the product stops allowing discounts fails and also clears the earlier 25 % and
// its caption, returning the line to 8.00.
TEST_F(TBillTotalsTest, IneligibleLineDiscountRemovesTheEarlierOne)
{
    const int32_t BillId = Store().Sales().CreateBill(1, "Ann", false);
    const int32_t LineId = AddLine(BillId, 8.00);
    ASSERT_TRUE(Store().Sales().ApplyLineDiscount(LineId, 25, "Staff"));
    EXPECT_EQ(Line(BillId).LineTotal, Amount(6.00));
    Store().Sql().ExecSQL(TDbKind::dbCatalog, "UPDATE products SET allow_discount=0;");

    EXPECT_FALSE(Store().Sales().ApplyLineDiscount(LineId, 25, "Staff"));
    EXPECT_EQ(Line(BillId).DiscountAmount, Currency());
    EXPECT_EQ(Line(BillId).DiscountCaption, "");
    EXPECT_EQ(Bill(BillId).Total, Amount(8.00));
}

// Line id 0, zero and negative percents, an unknown line, bill id 0 and a zero bill percent are
// each refused without touching the line or the bill.
TEST_F(TBillTotalsTest, RefusedDiscountRequestsChangeNothing)
{
    const int32_t BillId = Store().Sales().CreateBill(1, "Ann", false);
    const int32_t LineId = AddLine(BillId, 8.00);
    EXPECT_FALSE(Store().Sales().ApplyLineDiscount(0, 10, "X"));
    EXPECT_FALSE(Store().Sales().ApplyLineDiscount(LineId, 0, "X"));
    EXPECT_FALSE(Store().Sales().ApplyLineDiscount(LineId, -5, "X"));
    EXPECT_FALSE(Store().Sales().ApplyLineDiscount(LineId + 100, 10, "X"));
    EXPECT_FALSE(Store().Sales().ApplyBillDiscount(0, 10, "X"));
    EXPECT_FALSE(Store().Sales().ApplyBillDiscount(BillId, 0, "X"));
    EXPECT_EQ(Line(BillId).DiscountAmount, Currency());
    EXPECT_EQ(Bill(BillId).DiscountAmount, Currency());
    EXPECT_EQ(Bill(BillId).Total, Amount(8.00));
}

TEST_F(TBillTotalsTest, FrozenBillsRefuseDiscounts)
{
    // Creates the table that the pending card payment is recorded in.
    Store().Sql().ExecDirect(SALES,
                             "CREATE TABLE sumup_cloud_transactions (id INTEGER PRIMARY KEY "
                             "AUTOINCREMENT, bill_id INTEGER NOT NULL DEFAULT 0, status TEXT "
                             "NOT NULL DEFAULT 'UNKNOWN', verified_successful INTEGER NOT NULL "
                             "DEFAULT 0);");
    const int32_t OnlineBill = Store().Sales().CreateBill(1, "Ann", false);
    const int32_t OnlineLine = AddLine(OnlineBill, 8.00);
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO online_order_receipts (order_key, status, local_bill_id) "
                          "VALUES ('K1', 'RECEIVED', :p1);",
                          {OnlineBill});
    const int32_t CardBill = Store().Sales().CreateBill(1, "Ann", false);
    const int32_t CardLine = AddLine(CardBill, 8.00);
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO sumup_cloud_transactions (bill_id, status) VALUES (:p1, "
                          "'PENDING');",
                          {CardBill});

    // A bill with an online-order receipt and one with a pending card transaction both refuse line
    // and bill discounts and keep their 8.00 totals.
    for (const auto &[BillId, LineId] :
         {std::pair{OnlineBill, OnlineLine}, std::pair{CardBill, CardLine}}) {
        EXPECT_FALSE(Store().Sales().ApplyLineDiscount(LineId, 10, "X"));
        EXPECT_FALSE(Store().Sales().ApplyBillDiscount(BillId, 10, "X"));
        EXPECT_EQ(Line(BillId).DiscountAmount, Currency());
        EXPECT_EQ(Bill(BillId).DiscountAmount, Currency());
        EXPECT_EQ(Bill(BillId).Total, Amount(8.00));
    }
}

// 50 % of 12.00 is kept as a 6.00 amount, not a rate: removing the 10.00 line leaves 2.00 less
// 6.00, shown as zero totals, and adding 10.00 again gives 6.00 once more.
TEST_F(TBillTotalsTest, BillDiscountStaysAnAmountWhenLinesChange)
{
    const int32_t BillId = Store().Sales().CreateBill(1, "Ann", false);
    const int32_t Large = AddLine(BillId, 10.00);
    AddLine(BillId, 2.00);
    ASSERT_TRUE(Store().Sales().ApplyBillDiscount(BillId, 50, "Half"));
    ExpectTotals(BillId, 5.00, 1.00, 6.00);

    Store().Sales().RemoveBillLine(Large);
    ExpectTotals(BillId, 0, 0, 0);
    EXPECT_EQ(Bill(BillId).DiscountAmount, Amount(6.00));

    AddLine(BillId, 10.00);
    ExpectTotals(BillId, 5.00, 1.00, 6.00);
}

TEST_F(TBillTotalsTest, RemovingTheLastLineLeavesZeroTotals)
{
    const int32_t BillId = Store().Sales().CreateBill(1, "Ann", false);
    const int32_t LineId = AddLine(BillId, 6.00);
    ExpectTotals(BillId, 5.00, 1.00, 6.00);
    Store().Sales().RemoveBillLine(LineId);
    ExpectTotals(BillId, 0, 0, 0);
}

// The three online_*_pence figures override the computed totals while all are set, even after a
// 3.00 line is added.
TEST_F(TBillTotalsTest, OnlineOrderKeepsTheTotalsItWasSent)
{
    const int32_t BillId = Store().Sales().CreateBill(1, "Ann", false);
    Store().Sql().ExecSQL(SALES,
                          "UPDATE bills SET online_subtotal_pence=1000, online_tax_pence=167, "
                          "online_total_pence=1167 WHERE id=:p1;",
                          {BillId});
    AddLine(BillId, 3.00);
    ExpectTotals(BillId, 10.00, 1.67, 11.67);

    // A single missing figure means the computed totals apply.
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET online_tax_pence=-1 WHERE id=:p1;", {BillId});
    // Called explicitly because the direct SQL update does not recompute the totals.
    Store().Sales().RecalcBillTotals(BillId);
    ExpectTotals(BillId, 2.50, 0.50, 3.00);
}

// A 1.20 product with a -2.40 add-on makes -1.20. Recalculation drops the stale 0.50 line and bill
// discounts and keeps the negative line, splitting it into -1.00 net and -0.20 VAT.
TEST_F(TBillTotalsTest, CreditLineKeepsItsNegativeTotal)
{
    const int32_t BillId = Store().Sales().CreateBill(1, "Ann", false);
    const int32_t LineId = AddLine(BillId, 1.20);
    Store().Sales().AddModifierToBillLine(LineId, AddModifier(-2.40), 1.0);
    // A stale discount cannot turn a credit into nothing.
    Store().Sql().ExecSQL(SALES, "UPDATE bill_lines SET discount_amount=0.50 WHERE id=:p1;",
                          {LineId});
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET discount_amount=0.50 WHERE id=:p1;", {BillId});
    Store().Sales().RecalcBillLineTotal(LineId);
    Store().Sales().RecalcBillTotals(BillId);

    EXPECT_EQ(Line(BillId).DiscountAmount, Currency());
    EXPECT_EQ(Line(BillId).LineTotal, Amount(-1.20));
    ExpectTotals(BillId, -1.00, -0.20, -1.20);
}

TEST_F(TBillTotalsTest, DiscountFlagsOfUnknownItemsAllowDiscounts)
{
    const int32_t Allowed = AddProduct(1.00, true);
    const int32_t Refused = AddProduct(1.00, false);
    EXPECT_TRUE(Store().Catalog().ProductAllowsDiscount(Allowed));
    EXPECT_FALSE(Store().Catalog().ProductAllowsDiscount(Refused));
    // An id with no product row is treated as allowing discounts, as is modifier 0 below.
    EXPECT_TRUE(Store().Catalog().ProductAllowsDiscount(Refused + 100));
    EXPECT_FALSE(Store().Modifiers().ModifierAllowsDiscount(AddModifier(0.10, false)));
    EXPECT_TRUE(Store().Modifiers().ModifierAllowsDiscount(0));
}

} // namespace
