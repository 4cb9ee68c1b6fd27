// The sale session on a store alone: the keypad, ringing up products and add-ons, removing lines,
// discounts and the price query, with no screen.
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <memory>

namespace {

class TSaleSessionTest : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        FSale = AnnsSession(Store());
    }
    void TearDown() override
    {
        FSale.reset();
        TSaleStoreTest::TearDown();
    }

    TSaleSession &Sale() { return *FSale; }
    // A new bill of the clerk, current and read.
    int32_t OpenBill()
    {
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Sale().CurrentBill().TakeBill(BillId);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        return BillId;
    }
    // Rings the product up on the current bill and selects the line added.
    int32_t RingUp(const TPosActionButton &AButton)
    {
        TPosProduct Product;
        EXPECT_TRUE(Sale().Entry().FindKeyProduct(AButton, Product).Done);
        const TSaleOutcome Outcome =
            Sale().Entry().RingUpProduct(AButton, Product, AButton.ProductPrice);
        EXPECT_TRUE(Outcome.Done);
        EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
        TSaleArrange(Sale()).Register().Select(Outcome.SelectLineId, 0);
        return Outcome.SelectLineId;
    }

    std::unique_ptr<TSaleSession> FSale;
};

} // namespace

TEST(SaleQuantityText, TwoPlacesAtMostWithTheDecimalPointGiven)
{
    struct TCase {
        double Quantity;
        const char *Point;
        const char *Text;
    };
    for (const TCase &Case :
         {TCase{1.0, ".", "1"}, TCase{1.5, ",", "1,5"}, TCase{12.25, ".", "12.25"},
          TCase{0.004, ".", "0"}, TCase{-0.001, ".", "0"}, TCase{2.999, ".", "3"}})
        EXPECT_EQ(QuantityText(Case.Quantity, Case.Point), Case.Text) << Case.Quantity;
}

TEST_F(TSaleSessionTest, KeypadKeysBuildTheEntryAndSayWhatItHolds)
{
    ExpectBar(Sale().Entry().KeyIn("1"), "INPUT", "1");
    ExpectBar(Sale().Entry().KeyIn("00"), "INPUT", "100");
    ExpectBar(Sale().Entry().KeyDot(), "INPUT", "100.");
    // One decimal point per entry.
    ExpectBar(Sale().Entry().KeyDot(), "INPUT", "100.");
    ExpectBar(Sale().Entry().KeyIn("5"), "INPUT", "100.5");
    ExpectBar(Sale().Entry().Backspace(), "INPUT", "100.");
    EXPECT_EQ(Sale().Keypad().Text(), "100.");
    ExpectBar(Sale().Entry().ClearEntry(), "INPUT CLEARED", "");
    EXPECT_TRUE(Sale().Keypad().Empty());

    Sale().Entry().KeyIn("7");
    ExpectBar(Sale().Entry().Backspace(), "INPUT CLEARED", "");
    // With nothing typed the key removes the selected line instead.
    const TSaleOutcome Nothing = Sale().Entry().Backspace();
    EXPECT_FALSE(Nothing.Done);
    EXPECT_FALSE(Nothing.HasBar);
}

TEST_F(TSaleSessionTest, ATraineeRingsUpOnATrainingBill)
{
    TSaleArrange(Sale()).Clerk().UserType = "trainee";
    EXPECT_TRUE(Sale().Staff().ClerkIsTrainee());
    const int32_t TrainingBillId = Sale().CurrentBill().CreateBill();
    TSaleArrange(Sale()).Clerk().UserType = "STANDARD";
    const int32_t LiveBillId = Sale().CurrentBill().CreateBill();
    // A training bill is the one a discard takes away; a live bill stays.
    Store().Sales().DiscardTrainingBill(TrainingBillId);
    Store().Sales().DiscardTrainingBill(LiveBillId);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {TrainingBillId}), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {LiveBillId}), 1);
    TSaleArrange(Sale()).Clerk().UserType = "trainee";
    TSaleArrange(Sale()).Clerk().Clear();
    EXPECT_FALSE(Sale().Staff().ClerkIsTrainee());
}

TEST_F(TSaleSessionTest, AProductKeyRingsUpOneUnitAndNamesIt)
{
    struct TCase {
        double Multiplier;
        bool PriceOverride;
        const char *SoldName;
    };
    const int32_t ProductId = AddProduct(Item("Latte"));
    // One plain unit sells under the product's own name; anything else under the key's.
    for (const TCase &Case : {TCase{1.0, false, "Latte"}, TCase{2.0, false, "Large Latte"},
                              TCase{1.0, true, "Large Latte"}}) {
        OpenBill();
        TSaleArrange(Sale()).Modes().SubtotalDiscount = true;
        const TPosActionButton Key =
            ProductKey(ProductId, "Large Latte", 4.10, Case.Multiplier, Case.PriceOverride);
        TPosProduct Product;
        ASSERT_TRUE(Sale().Entry().FindKeyProduct(Key, Product).Done);
        EXPECT_EQ(TSaleEntry::SoldName(Key, Product), Case.SoldName);
        const TSaleOutcome Outcome = Sale().Entry().RingUpProduct(Key, Product, Amount(4.50));
        EXPECT_TRUE(Outcome.Done);
        EXPECT_TRUE(Outcome.RedrawPage);
        ExpectBar(Outcome, "Large Latte", "£4.50");
        EXPECT_NE(Outcome.SelectLineId, 0);
        EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
        EXPECT_EQ(Sale().Bill().Lines[0].Id, Outcome.SelectLineId);
        EXPECT_EQ(Sale().Bill().Lines[0].UnitPrice, Amount(4.50));
        EXPECT_DOUBLE_EQ(Sale().Bill().Lines[0].StockMultiplier, Case.Multiplier);

        TSaleArrange(Sale()).Modes().Refund = true;
        ExpectBar(Sale().Entry().RingUpProduct(Key, Product, Amount(4.50)), "REFUND ITEM",
                  Case.SoldName);
        TSaleArrange(Sale()).Modes().Refund = false;
    }

    TPosProduct Missing;
    const TSaleOutcome NotFound =
        Sale().Entry().FindKeyProduct(ProductKey(ProductId + 50, "Gone", 1.00), Missing);
    EXPECT_FALSE(NotFound.Done);
    ExpectBar(NotFound, "PLU NOT FOUND", "Gone");

    TPosActionButton Unreadable = ProductKey(ProductId, "Latte", 0);
    Unreadable.PriceError = "It is not money.";
    const TSaleOutcome Refused = TSaleEntry::UnreadablePrice(Unreadable);
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "PRICE NOT VALID", "Latte");
    EXPECT_EQ(Refused.Box, "The price of Latte cannot be used. It is not money.");
}

TEST_F(TSaleSessionTest, CountedStockStopsASaleButNotARefund)
{
    const int32_t ProductId = AddProduct(Counted("Muffin", 2));
    const int32_t Unlimited = AddProduct(Item("Scone", 0, true, true));
    OpenBill();
    const TPosActionButton Single = ProductKey(ProductId, "Muffin", 2.00);
    const TPosActionButton Pair = ProductKey(ProductId, "Muffin x2", 4.00, 2.0);
    TPosProduct Product;
    EXPECT_FALSE(Sale().Entry().OutOfStock(ProductId, 2.0, Product));
    EXPECT_EQ(Product.Name, "Muffin");
    RingUp(Single);
    EXPECT_DOUBLE_EQ(Sale().Entry().BillProductUnits(ProductId), 1.0);
    // One left: a pair is short, a single is not.
    EXPECT_TRUE(Sale().Entry().OutOfStock(ProductId, 2.0, Product));
    EXPECT_FALSE(Sale().Entry().OutOfStock(ProductId, 0.0, Product));
    const TSaleOutcome Short = Sale().Entry().RingUpProduct(Pair, Product, Amount(4.00));
    EXPECT_FALSE(Short.Done);
    EXPECT_TRUE(Short.RedrawPage);
    ExpectBar(Short, "OUT OF STOCK", "Muffin");
    EXPECT_EQ(Short.Box, "Muffin is out of stock.");
    EXPECT_EQ(Store().Sales().LoadBillLines(Sale().Bill().Id).size(), 1u);

    // The check counts the lines the store holds, not the ones last read.
    Add(Sale().Bill().Id, ProductId, 1);
    EXPECT_FALSE(Sale().Entry().RingUpProduct(Single, Product, Amount(2.00)).Done);
    TSaleArrange(Sale()).Modes().Refund = true;
    EXPECT_TRUE(Sale().Entry().RingUpProduct(Pair, Product, Amount(4.00)).Done);
    TSaleArrange(Sale()).Modes().Refund = false;

    EXPECT_FALSE(Sale().Entry().OutOfStock(Unlimited, 5.0, Product));
    EXPECT_FALSE(Sale().Entry().OutOfStock(ProductId + 50, 1.0, Product));
}

TEST_F(TSaleSessionTest, AddOnsGoOnTheSelectedLineOfTheOpenBillOnly)
{
    const int32_t ModifierId = AddModifier(Item("Oat milk"), 0.40);
    const TPosActionButton AddOn = AddOnButton(ModifierId, "Oat milk");

    OpenBill();
    const TSaleOutcome NoLine = Sale().Entry().AddModifierToSelectedLine(AddOn);
    EXPECT_FALSE(NoLine.Done);
    ExpectBar(NoLine, "SELECT AN ITEM", "BEFORE ADDING A MODIFIER");

    const int32_t LineId = RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 3.00));
    TPosActionButton Unreadable = AddOn;
    Unreadable.PriceError = "No.";
    EXPECT_EQ(Sale().Entry().AddModifierToSelectedLine(Unreadable).Box,
              "The price of Oat milk cannot be used. No.");

    const TSaleOutcome Added = Sale().Entry().AddModifierToSelectedLine(AddOn);
    EXPECT_TRUE(Added.Done);
    ExpectBar(Added, "MODIFIER ADDED", "Oat milk");
    EXPECT_EQ(Added.SelectLineId, LineId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_EQ(Sale().Bill().Lines[0].Modifiers.size(), 1u);
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(3.40));

    EXPECT_TRUE(Sale().CurrentBill().RefuseInRefundMode("ANY").Done);
    TSaleArrange(Sale()).Modes().Refund = true;
    const TSaleOutcome InRefund =
        Sale().CurrentBill().RefuseInRefundMode("MODIFIERS MUST MATCH ORIGINAL SALE");
    EXPECT_FALSE(InRefund.Done);
    ExpectBar(InRefund, "REFUND MODE ACTIVE", "MODIFIERS MUST MATCH ORIGINAL SALE");
}

TEST_F(TSaleSessionTest, RemovingTakesTheSelectedAddOnOrTheSelectedLine)
{
    const int32_t ModifierId = AddModifier(Item("Oat milk"), 0.40);
    OpenBill();
    const int32_t LineId = RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 3.00));
    RingUp(ProductKey(AddProduct(Item("Tea")), "Tea", 2.00));
    Store().Sales().AddModifierToBillLine(LineId, ModifierId, 1.0);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const int32_t ModifierLineId = Sale().Bill().Lines[0].Modifiers.at(0).Id;

    ExpectBar(Sale().Entry().RemoveSelectedLine(), "SELECT AN ITEM FIRST", "");
    TSaleArrange(Sale()).Register().Select(LineId, ModifierLineId);
    ExpectBar(Sale().Entry().RemoveSelectedLine(), "MODIFIER REMOVED", "");
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_TRUE(Sale().Bill().Lines[0].Modifiers.empty());
    EXPECT_EQ(Sale().Bill().Lines.size(), 2u);
    TSaleArrange(Sale()).Register().Select(LineId, 0);
    ExpectBar(Sale().Entry().RemoveSelectedLine(), "ITEM REMOVED", "");
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Sale().Bill().Lines[0].ProductName, "Tea");
}

TEST_F(TSaleSessionTest, DiscountKeysReadTheirPercentAndNameTheDiscount)
{
    struct TCase {
        const char *Code;
        const char *Caption;
        const char *BarTitle;
        const char *BarValue;
    };
    const int32_t ProductId = AddProduct(Item("Latte"));
    const TCase Cases[] = {
        {"DISCOUNT:10", "Staff", "ITEM DISCOUNT", "Staff"},
        {"DISCOUNT: 12.5 ", " ", "ITEM DISCOUNT", "12.5% Discount"},
        {"DISCOUNT:12,5", "", "ITEM DISCOUNT", "12.5% Discount"},
        {"DISCOUNT:+150", "", "ITEM DISCOUNT", "100% Discount"},
        {"DISCOUNT:", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT:0", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT:-5", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT:ten", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT:1e999", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT", "", "INVALID DISCOUNT", ""},
    };
    for (const TCase &Case : Cases) {
        OpenBill();
        const int32_t LineId = RingUp(ProductKey(ProductId, "Latte", 4.00));
        const TSaleOutcome Outcome = Sale().Entry().ApplyDiscount(Case.Code, Case.Caption);
        ExpectBar(Outcome, Case.BarTitle, Case.BarValue);
        const bool Applied = std::string(Case.BarTitle) == "ITEM DISCOUNT";
        EXPECT_EQ(Outcome.Done, Applied) << Case.Code;
        if (Applied) {
            EXPECT_EQ(Outcome.SelectLineId, LineId);
            EXPECT_EQ(Outcome.JournalEvent,
                      "ITEM DISCOUNT | Bill " +
                          std::to_string(Sale().Bill().Summary.DisplayBillNo) + " | Line " +
                          std::to_string(LineId) + " | " + Case.BarValue);
        } else {
            EXPECT_TRUE(Outcome.JournalEvent.empty()) << Case.Code;
        }
    }
}

TEST_F(TSaleSessionTest, DiscountsNeedABillWithLinesAndASelectedLineOrTheSubtotalKey)
{
    ExpectBar(Sale().Entry().ApplyDiscount("DISCOUNT:10", ""), "OPEN A BILL FIRST", "");
    OpenBill();
    ExpectBar(Sale().Entry().ApplyDiscount("DISCOUNT:10", ""), "OPEN A BILL FIRST", "");
    const int32_t NoDiscount = AddProduct(Item("Stamp"));
    Store().Sql().ExecSQL(TDbKind::dbCatalog, "UPDATE products SET allow_discount=0 WHERE id=:p1;",
                          {NoDiscount});
    const int32_t StampLine = RingUp(ProductKey(NoDiscount, "Stamp", 1.00));
    TSaleArrange(Sale()).Register().ClearSelection();
    ExpectBar(Sale().Entry().ApplyDiscount("DISCOUNT:10", ""), "SELECT ITEM FIRST", "");
    TSaleArrange(Sale()).Register().Select(StampLine, 0);
    const TSaleOutcome Refused = Sale().Entry().ApplyDiscount("DISCOUNT:10", "");
    EXPECT_TRUE(Refused.Done);
    ExpectBar(Refused, "ITEM DOES NOT ALLOW DISCOUNT", "");
    EXPECT_TRUE(Refused.JournalEvent.empty());

    // SUBTOTAL shows the balance; the next discount key then takes the whole bill, once.
    ExpectBar(Sale().Entry().Subtotal(), "SUBTOTAL", "£1.00");
    EXPECT_TRUE(Sale().Modes().SubtotalDiscount);
    ExpectBar(Sale().Entry().ApplyDiscount("DISCOUNT:10", "Happy hour"),
              "NO DISCOUNT-ELIGIBLE ITEMS", "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 4.00));
    Sale().Entry().Subtotal();
    const TSaleOutcome Whole = Sale().Entry().ApplyDiscount("DISCOUNT:10", "Happy hour");
    ExpectBar(Whole, "BILL DISCOUNT", "Happy hour");
    EXPECT_EQ(Whole.JournalEvent, "BILL DISCOUNT | Bill " +
                                      std::to_string(Sale().Bill().Summary.DisplayBillNo) +
                                      " | Happy hour");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(4.60));
}

TEST_F(TSaleSessionTest, ThePriceQueryPricesAProductAndItsAddOnsWithoutABill)
{
    TSaleArrange(Sale()).Modes().Refund = true;
    ExpectBar(Sale().Entry().StartPriceQuery(), "REFUND MODE ACTIVE", "PRESS CANCEL");
    TSaleArrange(Sale()).Modes().Refund = false;
    EXPECT_FALSE(Sale().Entry().CancelPriceQuery().Done);

    const TSaleOutcome Started = Sale().Entry().StartPriceQuery();
    EXPECT_TRUE(Started.Done);
    ExpectBar(Started, "PRICE QUERY", "SELECT ITEM");
    EXPECT_TRUE(Sale().Register().Held);
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);
    EXPECT_EQ(Sale().Register().Rows[0].Col1, "Price Query");
    EXPECT_EQ(Sale().Register().Rows[0].Col2, "Select item");
    ExpectBar(Sale().Entry().StartPriceQuery(), "PRICE QUERY ACTIVE", "PRESS CANCEL");

    const int32_t ProductId = AddProduct(Item("Latte"));
    ExpectBar(Sale().Entry().PriceQueryProduct(ProductKey(ProductId + 50, "Gone", 1.00)),
              "PRICE QUERY", "ITEM NOT FOUND");
    ExpectBar(Sale().Entry().PriceQueryProduct(ProductKey(ProductId, "Latte key", 3.10)),
              "PRICE QUERY", "Latte");
    ExpectBar(Sale().Entry().PriceQueryProduct(ProductKey(ProductId, "Latte key", 3.10)),
              "PRICE QUERY ACTIVE", "CANCEL FIRST");
    TPosModifier Oat;
    Oat.Name = "Oat milk";
    Oat.PriceDelta = Amount(0.40);
    ExpectBar(Sale().Entry().PriceQueryModifier(Oat), "PRICE QUERY", "£3.50");
    EXPECT_EQ(Sale().PriceQuery().Total(), Amount(3.50));
    const TRegisterRowArray &Rows = Sale().Register().Rows;
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].Col0, "1");
    EXPECT_EQ(Rows[0].Col1, "Latte");
    EXPECT_EQ(Rows[0].Col2, "£3.10");
    EXPECT_EQ(Rows[1].Col1, "  + Oat milk");
    EXPECT_EQ(Rows[1].Col2, "£0.40");
    EXPECT_EQ(Rows[2].Col1, "Price Query Total");
    EXPECT_EQ(Rows[2].Col2, "£3.50");
    for (const TRegisterRow &Row : Rows)
        EXPECT_EQ(Row.Kind, rrInformation);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 0);

    ExpectBar(Sale().Entry().CancelPriceQuery(), "PRICE QUERY CANCELLED", "");
    EXPECT_FALSE(Sale().PriceQuery().Active);
    EXPECT_EQ(Sale().PriceQuery().ProductId, 0);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_FALSE(Sale().Entry().PriceQueryModifier(Oat).Done);
}
