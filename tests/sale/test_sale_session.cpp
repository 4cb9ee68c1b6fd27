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
