// The sale session's face on a store alone: the current bill it hands out read from the store
// and whether it shows VAT, and the till's start.
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <memory>
#include <string>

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

// Ann signed on, with a latte to sell.
class TSaleStartTest : public TAnnsSessionTest {
protected:
    bool JournalHas(const std::string &APart) const
    {
        return Journal().find(APart) != std::string::npos;
    }
};

} // namespace

TEST_F(TSaleSessionTest, TheCurrentBillIsReadFromTheStoreAndForgottenOnlyInTheSession)
{
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    ExpectBar(Sale().CurrentBill().RequireOpenBill(), "OPEN A BILL FIRST", "");
    EXPECT_EQ(Sale().CurrentBill().EmptyOpenBillId(), 0);

    const int32_t BillId = OpenBill();
    EXPECT_TRUE(Sale().CurrentBill().BillIsOpen());
    EXPECT_TRUE(Sale().CurrentBill().RequireOpenBill().Done);
    EXPECT_EQ(Bill(BillId).UserId, 7);
    // An open bill without lines is the one a new bill reuses.
    EXPECT_EQ(Sale().CurrentBill().EmptyOpenBillId(), BillId);
    EXPECT_TRUE(Sale().CurrentBill().CurrentBillStillOpen());

    const int32_t LineId = RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 3.20));
    EXPECT_EQ(Sale().CurrentBill().EmptyOpenBillId(), 0);
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(3.20));
    EXPECT_TRUE(Sale().CurrentBill().SelectedLineIsOnOpenBill());

    // The selection goes with a fresh read.
    EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    TSaleArrange(Sale()).Register().Select(LineId, 0);

    Sale().Entry().KeyIn("5");
    Sale().CurrentBill().ForgetBill(true);
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Sale().Keypad().Text(), "5");
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Currency());
    EXPECT_EQ(Bill(BillId).Status, "OPEN");
    Sale().CurrentBill().TakeBill(BillId);
    Sale().CurrentBill().ForgetBill();
    EXPECT_TRUE(Sale().Keypad().Empty());

    // A bill closed in the store is not the current bill any more.
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    Store().Sales().CancelOpenBill(BillId, 7, "Ann", "CANCEL ORDER");
    EXPECT_FALSE(Sale().CurrentBill().CurrentBillStillOpen());
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_FALSE(Sale().CurrentBill().BillIsOpen());
    Sale().CurrentBill().TakeBill(BillId + 100);
    EXPECT_FALSE(Sale().CurrentBill().ReloadBill());
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
}

TEST_F(TSaleStartTest, TheStartClearsWhatAnEarlierRunLeft)
{
    const int32_t Training = NewBill(true);
    Add(Training, FLatteId, 1);
    const int32_t Refund = NewBill();
    ASSERT_TRUE(Store().Sales().MarkBillForRefund(Refund));
    Add(Refund, FLatteId, 1);
    const int32_t Open = NewBill();
    Add(Open, FLatteId, 1);
    OpenBill();
    Sale().Start();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {Training}), 0);
    EXPECT_EQ(Bill(Refund).Status, "CLOSED");
    EXPECT_EQ(Bill(Open).Status, "OPEN");
    EXPECT_TRUE(JournalHas("REFUND CANCELLED AT START"));
    // The session starts as Reset leaves it.
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_EQ(Sale().Bill().Id, 0);
}

TEST(SaleVatLines, ShowWhileVatIsChargedAtARate)
{
    const struct {
        bool Charge;
        double Rate;
        bool Shown;
    } Cases[] = {{true, 20.0, true},
                 {true, 0.001, true},
                 {true, 0.0001, false},
                 {true, 0.0, false},
                 {false, 20.0, false}};
    for (const auto &Case : Cases) {
        TAppPreferences Preferences;
        Preferences.ChargeVat = Case.Charge;
        Preferences.VatRate = Case.Rate;
        EXPECT_EQ(TSaleCurrentBill::ShowsVat(Preferences), Case.Shown)
            << Case.Charge << " " << Case.Rate;
    }
}
