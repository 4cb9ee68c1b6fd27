// The sale session's bookings and the configuration menu on a store alone: a booked party's
// way to its bill and what an editor's save brings up to date.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uScriptedDialogs.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {
using TJson = nlohmann::ordered_json;

class TSaleDayKeysTest : public TAnnsSessionTest {
protected:
    static TCashCount Cash(int64_t APence)
    {
        TCashCount Count;
        Count.AmountsPence[0] = APence;
        return Count;
    }
    // The shift of a clerk just clocked in.
    int32_t ClockedInShift(int32_t ANumber, const std::string &AName)
    {
        AddActiveClerk(Store(), ANumber, AName, "STANDARD");
        std::string Name;
        bool ClockedIn = false;
        EXPECT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(ANumber, Name, ClockedIn));
        EXPECT_TRUE(ClockedIn);
        const TAttendanceShiftArray Shifts = Store().Attendance().LoadClockedInUsers(
            Store().Core().LoadPreferences().TillGroupNumber);
        EXPECT_EQ(Shifts.size(), 1u);
        return Shifts.empty() ? 0 : Shifts.front().Id;
    }
    // Tables T1 and T2, with T1 taken by a stored bill.
    void AddTablesWithT1Taken()
    {
        Store().Sql().ExecSQL(SALES,
                              "INSERT INTO restaurant_tables (table_name) VALUES ('T1'), ('T2');");
        Store().Sql().ExecSQL(SALES,
                              "UPDATE bills SET table_id=(SELECT id FROM restaurant_tables WHERE "
                              "table_name='T1'), status='STORED' WHERE id=:p1;",
                              {NewBill()});
    }
    int32_t TableId(const std::string &AName)
    {
        return Count("SELECT id FROM restaurant_tables WHERE table_name=:p1;", {AName});
    }
};

} // namespace

TEST_F(TSaleDayKeysTest, NoCachedBookingsAskForASyncAndSaySo)
{
    const TSaleOutcome Outcome = TSaleTables::NoBookingsCached();
    EXPECT_FALSE(Outcome.Done);
    EXPECT_TRUE(Outcome.RequestSync);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_EQ(Outcome.BoxKind, sbInformation);
    EXPECT_EQ(Outcome.Box.rfind("No bookings are saved on this till yet.", 0), 0u);
}

TEST_F(TSaleDayKeysTest, ABookingsIdIsItsWholeNumberIdOnly)
{
    struct TCase {
        const char *Json;
        int64_t Id;
    };
    for (const TCase &Case :
         {TCase{R"({"id": 42})", 42}, TCase{R"({"id": 9000000000})", 9000000000},
          TCase{R"({"id": "42"})", 0}, TCase{R"({"id": 4.5})", 0}, TCase{R"({"id": null})", 0},
          TCase{R"({"ref": 42})", 0}, TCase{R"([])", 0}}) {
        SCOPED_TRACE(Case.Json);
        EXPECT_EQ(TSaleTables::BookingIdOf(TJson::parse(Case.Json)), Case.Id);
    }
}

TEST_F(TSaleDayKeysTest, ABookedPartyKeepsItsReservationOrIsSeatedAndReserved)
{
    AddTablesWithT1Taken();
    const int32_t T2 = TableId("T2");
    const int32_t PaidBill = NewBill();
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='PAID' WHERE id=:p1;", {PaidBill});
    const int32_t OpenBillId = NewBill();

    // The reservation the store holds for the booking (none with Found false).
    struct TReserved {
        bool Found;
        int32_t BillId;
        bool Imported;
    };
    struct TCase {
        const char *Name;
        const char *Type;
        TReserved Reserved;
        // The clerk's table choice: -1 cancels, 0 when no choice is expected.
        int32_t Choose;
        // The reservation's answer: its bill, or 0 for the error "No bill".
        int32_t ReservedBill;
        // What ran: "choose", "reserve <table id> <table name>".
        std::string Ran;
        bool Done;
        bool CheckIn;
        int32_t BillId;
        int32_t TableId;
        const char *Box;
    };
    const std::string ReserveT2 = "reserve " + std::to_string(T2) + " T2";
    const TCase Cases[] = {
        {"imported, bill open",
         "table",
         {true, OpenBillId, true},
         0,
         0,
         "",
         true,
         false,
         OpenBillId,
         3,
         ""},
        {"imported, bill completed",
         "table",
         {true, PaidBill, true},
         0,
         0,
         "",
         false,
         false,
         PaidBill,
         3,
         "This booking bill has already been completed."},
        {"reserved, checked in again at its own table",
         "table",
         {true, OpenBillId, false},
         0,
         0,
         "",
         true,
         true,
         OpenBillId,
         3,
         ""},
        {"an event sits at no table",
         "event",
         {false, 0, false},
         0,
         55,
         "reserve 0 ",
         true,
         true,
         55,
         0,
         ""},
        {"a table booking at the table chosen",
         "TABLE",
         {false, 0, false},
         T2,
         56,
         "choose, " + ReserveT2,
         true,
         true,
         56,
         T2,
         ""},
        {"no table chosen", "table", {false, 0, false}, -1, 57, "choose", false, false, 0, 0, ""},
        {"the reservation fails",
         "table",
         {false, 0, false},
         T2,
         0,
         "choose, " + ReserveT2,
         false,
         false,
         0,
         T2,
         "No bill"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TJson Booking = {{"id", 77}, {"type", Case.Type}};
        std::string Ran;
        const auto Note = [&Ran](const std::string &AStep) {
            Ran += (Ran.empty() ? "" : ", ") + AStep;
        };
        TBookedPartySteps Steps;
        Steps.LoadReservation = [&](int64_t ABookingId, TBookingReservation &AReservation) {
            EXPECT_EQ(ABookingId, 77);
            if (!Case.Reserved.Found)
                return false;
            AReservation.BillId = Case.Reserved.BillId;
            AReservation.TableId = 3;
            AReservation.TableName = "T3";
            AReservation.Key = "KEY";
            AReservation.Imported = Case.Reserved.Imported;
            return true;
        };
        Steps.ChooseTable = [&](const TPosTableSummaryArray &AFree, int32_t &ATableId) {
            Note("choose");
            // Only the free table is offered.
            EXPECT_EQ(AFree.size(), 1u);
            ATableId = Case.Choose;
            return Case.Choose >= 0;
        };
        Steps.Reserve = [&](TBookingReservation &AReservation, std::string &AError) {
            Note("reserve " + std::to_string(AReservation.TableId) + " " + AReservation.TableName);
            if (Case.ReservedBill == 0) {
                AError = "No bill";
                return false;
            }
            AReservation.BillId = Case.ReservedBill;
            AReservation.Key = "NEW";
            return true;
        };
        const TBookedParty Party = Sale().Tables().SeatBookedParty(Booking, Steps);
        EXPECT_EQ(Ran, Case.Ran);
        EXPECT_EQ(Party.BookingId, 77);
        EXPECT_EQ(Party.Outcome.Done, Case.Done);
        EXPECT_FALSE(Party.Outcome.HasBar);
        EXPECT_EQ(Party.Outcome.Box, Case.Box);
        EXPECT_EQ(Party.CheckIn, Case.CheckIn);
        EXPECT_EQ(Party.Reservation.BillId, Case.BillId);
        EXPECT_EQ(Party.Reservation.TableId, Case.TableId);
        if (Case.CheckIn) {
            EXPECT_EQ(Party.Reservation.Key, Case.Reserved.Found ? "KEY" : "NEW");
        }
    }

    // Every table taken: nothing is chosen or reserved.
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET table_id=:p1, status='STORED' WHERE id=:p2;",
                          {T2, OpenBillId});
    TBookedPartySteps Steps;
    bool Asked = false;
    Steps.LoadReservation = [](int64_t, TBookingReservation &) { return false; };
    Steps.ChooseTable = [&Asked](const TPosTableSummaryArray &, int32_t &) { return Asked = true; };
    Steps.Reserve = [&Asked](TBookingReservation &, std::string &) { return Asked = true; };
    const TBookedParty Full =
        Sale().Tables().SeatBookedParty({{"id", 78}, {"type", "table"}}, Steps);
    EXPECT_FALSE(Full.Outcome.Done);
    EXPECT_FALSE(Full.CheckIn);
    EXPECT_EQ(Full.Outcome.Box, "No tables are free. Settle or move an existing table bill first.");
    EXPECT_FALSE(Asked);
}

TEST_F(TSaleDayKeysTest, AnEditorsSaveBringsUpToDateWhatItTouched)
{
    struct TCase {
        TEditorKind Editor;
        bool DefaultPage;
        bool ReloadPage;
        bool ReloadBill;
        bool CardFooter;
        bool Sync;
        const char *Title;
    };
    const TCase Cases[] = {
        {ekPreferences, false, false, true, false, true, "PREFERENCES SAVED"},
        {ekClerks, false, false, false, false, false, "CLERKS UPDATED"},
        {ekRefundReasons, false, false, false, false, false, "REFUND REASONS SAVED"},
        {ekOrderLocations, false, false, false, false, false, "ORDER LOCATIONS SAVED"},
        {ekMenuLevels, true, true, false, false, false, "MENU LEVELS SAVED"},
        {ekStockIn, false, true, true, false, false, "STOCK IN COMMITTED"},
        {ekWaste, false, true, true, false, false, "WASTE COMMITTED"},
        {ekTransferStock, false, true, true, false, false, "TRANSFER COMMITTED"},
        {ekTransferLocations, false, false, false, false, false, "TRANSFER LOCATIONS SAVED"},
        {ekPlus, false, true, true, false, false, "PLUS UPDATED"},
        {ekAddOns, false, true, true, false, true, "ADDONS UPDATED"},
        {ekOptionItems, false, true, true, false, true, "OPTION ITEMS UPDATED"},
        {ekOptionMenus, false, true, true, false, true, "OPTION MENUS UPDATED"},
        {ekReceiptSettings, false, false, false, false, false, "RECEIPT SETTINGS SAVED"},
        {ekTestReceiptPrinter, false, false, false, false, false, "TEST RECEIPT PRINTED"},
        {ekCardPayments, false, false, false, true, true, "CARD PAYMENT SETTINGS SAVED"},
        {ekKitchenPrinters, false, false, false, false, false, "KITCHEN PRINTERS SAVED"},
    };
    ASSERT_EQ(std::size(Cases), static_cast<size_t>(ekKitchenPrinters) + 1);
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Title);
        const TEditorSaved Saved = TSaleStaff::EditorSaved(Case.Editor);
        EXPECT_EQ(Saved.DefaultPage, Case.DefaultPage);
        EXPECT_EQ(Saved.ReloadPage, Case.ReloadPage);
        EXPECT_EQ(Saved.ReloadBill, Case.ReloadBill);
        EXPECT_EQ(Saved.CardFooter, Case.CardFooter);
        EXPECT_EQ(Saved.Outcome.RequestSync, Case.Sync);
        EXPECT_FALSE(Saved.Outcome.OpenDrawer);
        EXPECT_TRUE(Saved.Outcome.Done);
        ExpectBar(Saved.Outcome, Case.Title, "");
        EXPECT_EQ(Saved.Outcome.Box, "");
    }
}
