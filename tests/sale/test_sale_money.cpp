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

bool TextHas(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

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

TEST_F(TSaleMoneyTest, ARegisterClickSelectsItsLineOrAddOnButNeverAHeldRow)
{
    OpenBill();
    TSaleArrange(Sale()).Register().Rows = {TRegisterRow{}, TRegisterRow{}, TRegisterRow{}};
    TSaleArrange(Sale()).Register().Rows[0].Kind = rrProduct;
    TSaleArrange(Sale()).Register().Rows[0].BillLineId = 41;
    TSaleArrange(Sale()).Register().Rows[1].Kind = rrModifier;
    TSaleArrange(Sale()).Register().Rows[1].BillLineId = 41;
    TSaleArrange(Sale()).Register().Rows[1].ModifierLineId = 7;
    TSaleArrange(Sale()).Register().Rows[2].Kind = rrDiscount;
    TSaleArrange(Sale()).Register().Rows[2].BillLineId = 41;
    struct TCase {
        int Row;
        bool Held;
        int32_t Line;
        int32_t AddOn;
    };
    for (const TCase &Case :
         {TCase{0, false, 41, 0}, TCase{1, false, 41, 7}, TCase{2, false, 41, 0},
          TCase{3, false, 0, 0}, TCase{-1, false, 0, 0}, TCase{1, true, 0, 0}}) {
        SCOPED_TRACE(Case.Row);
        TSaleArrange(Sale()).Register().Select(99, 98);
        TSaleArrange(Sale()).Register().Held = Case.Held;
        Sale().CurrentBill().SelectRegisterRow(Case.Row);
        EXPECT_EQ(Sale().Register().SelectedLineId, Case.Line);
        EXPECT_EQ(Sale().Register().SelectedModifierLineId, Case.AddOn);
    }
    // The rows shown as selected: the line's own row, or the add-on's; never a held row.
    struct TShown {
        int32_t Line;
        int32_t AddOn;
        bool Held;
        std::vector<bool> Rows;
    };
    for (const TShown &Case :
         {TShown{41, 0, false, {true, false, true}}, TShown{41, 7, false, {false, true, false}},
          TShown{41, 8, false, {false, false, false}}, TShown{0, 0, false, {false, false, false}},
          TShown{41, 0, true, {false, false, false}}}) {
        SCOPED_TRACE(std::to_string(Case.Line) + "/" + std::to_string(Case.AddOn));
        TSaleArrange(Sale()).Register().Select(Case.Line, Case.AddOn);
        TSaleArrange(Sale()).Register().Held = Case.Held;
        for (int Row = 0; Row < 3; ++Row)
            EXPECT_EQ(Sale().CurrentBill().RegisterRowSelected(Row),
                      Case.Rows[static_cast<size_t>(Row)])
                << Row;
        EXPECT_FALSE(Sale().CurrentBill().RegisterRowSelected(3));
        EXPECT_FALSE(Sale().CurrentBill().RegisterRowSelected(-1));
    }
    TSaleArrange(Sale()).Register().Held = false;

    EXPECT_EQ(Sale().CurrentBill().RegisterRowOfLine(41), 0);
    EXPECT_EQ(Sale().CurrentBill().RegisterRowOfLine(42), -1);
    EXPECT_EQ(Sale().CurrentBill().RegisterRowOfLine(0), -1);
    // An add-on row never stands for its line.
    TSaleArrange(Sale()).Register().Rows.erase(TSaleArrange(Sale()).Register().Rows.begin());
    EXPECT_EQ(Sale().CurrentBill().RegisterRowOfLine(41), 1);

    // A held register keeps its rows; released, they are the bill's own again.
    TSaleArrange(Sale()).Register().Held = true;
    Sale().CurrentBill().RefreshBillRows();
    EXPECT_EQ(Sale().Register().Rows.size(), 2u);
    TSaleArrange(Sale()).Register().Held = false;
    Sale().CurrentBill().RefreshBillRows();
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);
    EXPECT_EQ(Sale().Register().Rows.front().Kind, rrProduct);

    // Without a bill nothing is selected.
    TSaleArrange(Sale()).Register().Held = false;
    Sale().CurrentBill().ForgetBill();
    Sale().CurrentBill().SelectRegisterRow(0);
    EXPECT_EQ(Sale().Register().SelectedLineId, 0);
}

TEST_F(TSaleMoneyTest, AnUnknownOnlinePrintIsWarnedOfOnce)
{
    EXPECT_EQ(Sale().Tables().OnlinePrintWarnings(), "");
    Store().Sql().ExecSQL(TDbKind::dbSales,
                          "INSERT INTO online_order_receipts (order_key, confirmation_code, "
                          "print_state) VALUES ('K-1', 'WEB-77', 'FAILED_UNKNOWN');");
    EXPECT_TRUE(TextHas(Sale().Tables().OnlinePrintWarnings(), "Online order WEB-77"));
    EXPECT_EQ(Sale().Tables().OnlinePrintWarnings(), "");
}

TEST_F(TSaleMoneyTest, ABookedPartyChoosesAFreeTableOnlyForATableBooking)
{
    TBookingSeat Seat;
    // No tables: a table booking sits at none.
    EXPECT_TRUE(Sale().Tables().PrepareBookingSeat("table", Seat).Done);
    EXPECT_FALSE(Seat.AskTable);

    Store().Sql().ExecSQL(TDbKind::dbSales,
                          "INSERT INTO restaurant_tables (table_name) VALUES ('T1'), ('T2');");
    const int32_t Busy = NewBill();
    Store().Sql().ExecSQL(TDbKind::dbSales,
                          "UPDATE bills SET table_id=(SELECT id FROM restaurant_tables WHERE "
                          "table_name='T1'), status='STORED' WHERE id=:p1;",
                          {Busy});
    struct TCase {
        const char *Type;
        bool Ask;
    };
    for (const TCase &Case :
         {TCase{"table", true}, TCase{"TABLE", true}, TCase{"event", false}, TCase{"", false}}) {
        SCOPED_TRACE(Case.Type);
        Seat.TableId = 5;
        ASSERT_TRUE(Sale().Tables().PrepareBookingSeat(Case.Type, Seat).Done);
        EXPECT_EQ(Seat.AskTable, Case.Ask);
        EXPECT_EQ(Seat.TableId, 0);
        EXPECT_EQ(Seat.FreeTables.size(), Case.Ask ? 1u : 0u);
    }
    Sale().Tables().PrepareBookingSeat("table", Seat);
    ASSERT_EQ(Seat.FreeTables.size(), 1u);
    EXPECT_EQ(Seat.FreeTables.front().TableName, "T2");
    Sale().Tables().ChooseBookingTable(Seat, Seat.FreeTables.front().Id);
    EXPECT_EQ(Seat.TableName, "T2");
    Sale().Tables().ChooseBookingTable(Seat, 999);
    EXPECT_EQ(Seat.TableId, 999);
    EXPECT_EQ(Seat.TableName, "");

    // Every table taken: the party waits, told why in a box of its own.
    Store().Sql().ExecSQL(TDbKind::dbSales,
                          "UPDATE bills SET table_id=(SELECT id FROM restaurant_tables WHERE "
                          "table_name='T2'), status='STORED' WHERE id=:p1;",
                          {NewBill()});
    const TSaleOutcome Full = Sale().Tables().PrepareBookingSeat("table", Seat);
    EXPECT_FALSE(Full.Done);
    EXPECT_FALSE(Full.HasBar);
    EXPECT_EQ(Full.Box, "No tables are free. Settle or move an existing table bill first.");
    EXPECT_EQ(Full.BoxKind, sbInformation);
}

TEST_F(TSaleMoneyTest, OnlyActiveOrderLocationsAreOffered)
{
    TOrderLocation Terrace;
    Terrace.LocationName = "Terrace";
    Terrace.IsActive = true;
    TOrderLocation Cellar;
    Cellar.LocationName = "Cellar";
    Cellar.IsActive = false;
    Store().Core().SaveOrderLocations({Terrace, Cellar});
    std::set<std::string> Offered;
    for (const TOrderLocation &Location : Sale().Tables().OrderLocations())
        Offered.insert(Location.LocationName);
    EXPECT_EQ(Offered.count("Terrace"), 1u);
    EXPECT_EQ(Offered.count("Cellar"), 0u);
}

TEST_F(TSaleMoneyTest, ABookedPartyArrivesOnlyOnceCheckedInAndLoaded)
{
    struct TCase {
        bool CheckedIn;
        bool Released;
        bool Loaded;
        const char *Table;
        bool Done;
        const char *Start;
        const char *Value;
    };
    for (const TCase &Case :
         {TCase{false, true, false, "T1", false, "The booking arrival was rejected.", ""},
          TCase{false, false, false, "T1", false, "Arrival is not confirmed on this till.", ""},
          TCase{true, false, false, "T1", false, "The booking is reserved but its bill", ""},
          TCase{true, false, true, "T1", true, "", "T1"},
          TCase{true, false, true, "  ", true, "", "TABLE NOT ALLOCATED"}}) {
        SCOPED_TRACE(std::string(Case.Start) + Case.Value);
        const TSaleOutcome Outcome = TSaleTables::BookingArrival(
            Case.CheckedIn, Case.Released, Case.Loaded, "Gone away.", Case.Table);
        EXPECT_EQ(Outcome.Done, Case.Done);
        // Only an arrival asks the back office for the bookings as they now are.
        EXPECT_EQ(Outcome.RequestSync, Case.Done);
        if (Case.Done) {
            ExpectBar(Outcome, "BOOKING ARRIVED", Case.Value);
            EXPECT_EQ(Outcome.Box, "");
        } else {
            EXPECT_FALSE(Outcome.HasBar);
            EXPECT_EQ(Outcome.BoxKind, sbWarning);
            EXPECT_EQ(Outcome.Box.rfind(Case.Start, 0), 0u) << Outcome.Box;
            EXPECT_TRUE(TextHas(Outcome.Box, ".\nGone away.")) << Outcome.Box;
        }
    }
}
