// The sale session's last rules around the money keys on a store alone: minor units, the
// register selection, the online print warnings and a booked party's table.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <memory>
#include <set>
#include <vector>

namespace {

class TSaleMoneyTest : public TAnnsSessionTest {
protected:
    int32_t OpenBill(double APrice = 10.00) { return TAnnsSessionTest::OpenBill(APrice); }
};

} // namespace

TEST_F(TSaleMoneyTest, MinorUnitsRoundHalfToEvenAndComeBackExact)
{
    struct TCase {
        double Major;
        int32_t Unit;
        int64_t Minor;
    };
    for (const TCase &Case :
         {TCase{17.50, 2, 1750}, TCase{0.125, 2, 12}, TCase{0.375, 2, 38}, TCase{7.5, 0, 8},
          TCase{6.5, 0, 6}, TCase{1.2345, 4, 12345}, TCase{3.0, 3, 3000}, TCase{-2.50, 2, -250}}) {
        SCOPED_TRACE(std::to_string(Case.Major) + " at " + std::to_string(Case.Unit));
        EXPECT_EQ(MajorToMinor(Amount(Case.Major).ToDouble(), Case.Unit), Case.Minor);
    }
    for (const TCase &Case :
         {TCase{17.50, 2, 1750}, TCase{1.2345, 4, 12345}, TCase{7.0, 0, 7}, TCase{0.003, 3, 3}}) {
        SCOPED_TRACE(Case.Minor);
        EXPECT_EQ(Currency::FromDouble(MinorToMajor(Case.Minor, Case.Unit)), Amount(Case.Major));
    }
}
