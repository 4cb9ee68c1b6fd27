// The sale session's face on a store alone: the current bill it hands out read from the store
// and whether it shows VAT, and the till's start.
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <memory>
#include <string>

namespace {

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
