// Tables and orders on a store alone: the open-bills, table-plan and bookings keys driven whole
// through the scripted dialogs, the reprint of a failed online ticket, the locks on
// online-order, booking and card-payment bills, storing a bill at a table, the order location
// and the offers of online orders.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleBillsFixture.h"
#include "uSaleBuilder.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using TJson = nlohmann::ordered_json;

// Fixture over the bills fixture, adding helpers that seed tables and online-order receipts
// straight into the sales database and read them back for the checks below.
class TSaleTablesTest : public TSaleBillsTest {
protected:
    // Inserts the table, then scans the loaded list for the name. It returns the first table whose
    // name matches, or 0 when none does, for example when the insert wrote nothing. With duplicate
    // names the first one listed wins.
    int32_t AddTable(const std::string &AName)
    {
        // The name is bound to :p1 as a parameter rather than spliced into the SQL text.
        Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES (:p1);",
                              {AName});
        for (const TPosTableSummary &Table : Store().Sales().LoadRestaurantTables())
            if (Table.TableName == AName)
                return Table.Id;
        return 0;
    }
    // An online order's bill whose automatic kitchen ticket failed.
    void FailTicket(int32_t ABillId)
    {
        // Each receipt's order key is built from the bill id, so bill 12 gets "ORDER-12" and every
        // bill has its own key. The row is left RECEIVED with print state FAILED, which is the
        // state the open-bills key offers a reprint for.
        Store().Sql().ExecSQL(SALES,
                              "INSERT INTO online_order_receipts (order_key, local_bill_id, "
                              "status, print_state, message, confirmation_code) VALUES "
                              "(:p1,:p2,'RECEIVED','FAILED','Printer offline.','W-1');",
                              {"ORDER-" + std::to_string(ABillId), ABillId});
    }
    // Yields the empty-string default when the bill has no receipt row. The tests then compare
    // against "FAILED" or "PRINTED".
    std::string PrintState(int32_t ABillId)
    {
        return Store().Sql().QueryString(
            SALES, "SELECT print_state FROM online_order_receipts WHERE local_bill_id=:p1;",
            {ABillId}, "");
    }
    // Builds the bar value that reopening a bill shows: display number 7 gives "BILL 7".
    std::string BillNumber(int32_t ABillId)
    {
        return "BILL " + std::to_string(Bill(ABillId).DisplayBillNo);
    }
};

// Plain substring test used to match the warning and box texts.
bool TablesTextHas(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

// The script, noting the free tables and the order locations it was offered.
class TOfferedDialogs : public TScriptedDialogs {
public:
    // The Choosing hook runs before the list is recorded and before the script answers. A test can
    // therefore log the offer at the very moment it happens, in order with the desk's own steps.
    bool ChooseTable(const TPosTableSummaryArray &ATables, int32_t &ATableId) override
    {
        if (Choosing)
            Choosing();
        // Every offered list is kept in call order, so a test can count the offers and inspect
        // what each one held.
        Tables.push_back(ATables);
        return TScriptedDialogs::ChooseTable(ATables, ATableId);
    }
    bool ChooseLocation(const TOrderLocationArray &ALocations, int32_t &ALocationId,
                        std::string &ALocationName) override
    {
        // Only the most recent location list survives; an earlier offer is overwritten.
        Locations = ALocations;
        return TScriptedDialogs::ChooseLocation(ALocations, ALocationId, ALocationName);
    }

    // Runs as each table list is offered.
    std::function<void()> Choosing;
    std::vector<TPosTableSummaryArray> Tables;
    TOrderLocationArray Locations;
};

// The back office's check-in of a party, taken and imported.
TBookingArrivalSteps CheckedInAndImported()
{
    // Every step reports success and the error recorder ignores its text. An arrival built from
    // these steps checks in and imports without trouble.
    TBookingArrivalSteps Steps;
    Steps.CheckIn = [](std::string &, bool &) { return true; };
    Steps.Release = [](bool) { return true; };
    Steps.Import = [](std::string &) { return true; };
    Steps.RecordError = [](const std::string &) {};
    return Steps;
}

// The bookings key's desk with ABooking the one booking cached, chosen as the party arrives:
// no reservation for it yet, none made, and a check-in that goes through.
TBookingsDesk OneBookingDesk(const TJson &ABooking)
{
    TBookingsDesk Desk;
    // The booking is copied into the lambda, so each call returns a fresh one-element array
    // holding it.
    Desk.CachedBookings = [ABooking] { return TJson::array({ABooking}); };
    // Takes the first booking offered, which with a single cached booking is always that one.
    Desk.ChooseBooking = [](const TJson &ABookings, TJson &AChosen) {
        AChosen = ABookings.front();
        return true;
    };
    // Reports no stored reservation, so the bookings key must go on to reserve one.
    Desk.LoadReservation = [](int64_t, TBookingReservation &) { return false; };
    // Reserving fails with "No bill". A test that needs the party reserved replaces this step.
    Desk.Reserve = [](const TJson &, TBookingReservation &, std::string &AError) {
        AError = "No bill";
        return false;
    };
    // Every arrival, whatever the party, gets the all-successful steps.
    Desk.Arrival = [](const TBookedParty &) { return CheckedInAndImported(); };
    return Desk;
}

// A trainee, signed on over no live bill.
void SignOnTrainee(TSaleSession &ASale, TStore &AStore)
{
    // The TRAINEE type is what the training-mode refusals below depend on.
    SignOnClerk(ASale, AStore, {.Name = "Tina", .Type = "TRAINEE"});
}

// Ann's clocked session with a latte to sell.
class TTablesAnnsTest : public TAnnsSessionTest {
protected:
    // Tables T1 and T2, with T1 taken by a stored bill.
    void AddTablesWithT1Taken()
    {
        // Both tables go in with one multi-row insert; T1 is then taken and T2 stays free.
        Store().Sql().ExecSQL(SALES,
                              "INSERT INTO restaurant_tables (table_name) VALUES ('T1'), ('T2');");
        TakeTable("T1");
    }
    // A bill parked at the table, which it takes.
    void TakeTable(const std::string &AName)
    {
        // Parks a fresh bill under the name "Party". EXPECT rather than ASSERT lets the caller go
        // on if storing fails.
        EXPECT_TRUE(Store().Sales().StoreBillAtTable(NewBill(), TableId(AName), "Party"));
    }
    int32_t TableId(const std::string &AName)
    {
        // Reads the table id through the fixture's Count query helper, keyed by the table name.
        return Count("SELECT id FROM restaurant_tables WHERE table_name=:p1;", {AName});
    }
};

TEST_F(TSaleTablesTest, TheOpenBillsKeyOpensTheBillChosen)
{
    // With no bills at all the key answers with its own bar and shows the box before it.
    TScriptedDialogs None;
    const TSaleDraw Empty = Sale().Tables().PressOpenBills(TAppPreferences(), None);
    ExpectBar(Empty.Outcome, "NO OPEN BILLS", "");
    EXPECT_EQ(Empty.Outcome.Box, "There are no open bills.");
    EXPECT_TRUE(Empty.Outcome.BoxFirst);

    const int32_t Waiting = NewBill();
    Add(Waiting, FProductId, 1.0, 2.50);
    TScriptedDialogs Cancelled;
    // The scripted choice is cancelled, so nothing is drawn and no bill becomes current.
    Cancelled.OpenBill(Waiting).Cancelled();
    Sale().Tables().PressOpenBills(TAppPreferences(), Cancelled);
    EXPECT_TRUE(Cancelled.Drawn.empty());
    EXPECT_EQ(Sale().Bill().Id, 0);

    // The register is put on hold first, so the later check can show that opening a chosen bill
    // clears the hold.
    Sale().CurrentBill().Refresh(brHold);
    TScriptedDialogs Chosen;
    Chosen.OpenBill(Waiting);
    Sale().Tables().PressOpenBills(TAppPreferences(), Chosen);
    EXPECT_EQ(Sale().Bill().Id, Waiting);
    EXPECT_FALSE(Sale().Register().Held);
    ASSERT_EQ(Chosen.Drawn.size(), 1u);
    EXPECT_TRUE(Chosen.Drawn.front().Bill);
    // The reopened bill is drawn once, with its bill number as the bar value.
    ExpectBar(Chosen.Drawn.front().Outcome, "BILL REOPENED", BillNumber(Waiting));

    // A booking bill still awaiting its arrival is refused its completion once opened.
    AddArrival(Waiting, "PENDING");
    // The same bill, now marked as a pending booking arrival, draws twice: the reopened bill, then
    // the refusal box.
    TScriptedDialogs Pending;
    Pending.OpenBill(Waiting);
    Sale().Tables().PressOpenBills(TAppPreferences(), Pending);
    ASSERT_EQ(Pending.Drawn.size(), 2u);
    EXPECT_EQ(Pending.Drawn.back().Outcome.Box,
              "Retry this pending arrival from Bookings before settling its bill.");

    // The bill is dropped before the trainee signs on, since that sign-on expects no live bill.
    Sale().CurrentBill().ForgetBill();
    SignOnTrainee(Sale(), Store());
    TScriptedDialogs Trainee;
    ExpectBar(Sale().Tables().PressOpenBills(TAppPreferences(), Trainee).Outcome,
              "LIVE BILLS DISABLED", "TRAINING MODE");
    // Training mode refuses before any dialog is shown.
    EXPECT_TRUE(Trainee.Asked.empty());
}

TEST_F(TSaleTablesTest, AFailedOnlineTicketIsOfferedOneDeliberateReprint)
{
    // Yes is the clerk's answer to the reprint question. Prints and Throws choose how the printer
    // behaves. Bar, Box and State are the expected bar title, box text and stored print state.
    struct TCase {
        const char *Name;
        bool Yes;
        bool Prints;
        bool Throws;
        const char *Bar;
        std::string Box;
        const char *State;
    };
    // Declining leaves the receipt FAILED and draws nothing more. A failure, reported or raised,
    // puts the printer's words after a blank line and also leaves FAILED. Only a successful print
    // moves the state to PRINTED.
    const TCase Cases[] = {
        {"declined", false, false, false, "", "", "FAILED"},
        {"printed", true, true, false, "ONLINE TICKET REPRINTED",
         "The kitchen/order ticket was reprinted successfully.", "PRINTED"},
        {"failed", true, false, false, "ONLINE TICKET REPRINT FAILED",
         "The order remains in Open Bills and can be reprinted deliberately again.\n\nPaper out",
         "FAILED"},
        {"printer raised", true, false, true, "ONLINE TICKET REPRINT FAILED",
         "The order remains in Open Bills and can be reprinted deliberately again.\n\nJammed",
         "FAILED"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = NewBill();
        Add(BillId, FProductId, 1.0, 2.50);
        FailTicket(BillId);

        // Local script whose printer throws. The test expects its message "Jammed" to reach the
        // box like a reported error, while no kitchen ticket is counted.
        class TPrinterRaising : public TScriptedDialogs {
        public:
            bool PrintKitchenTicket(std::string &) override { throw std::runtime_error("Jammed"); }
        };
        TPrinterRaising Raising;
        TScriptedDialogs Plain;
        // A base-class reference, so one set of settings and checks serves both scripts.
        TScriptedDialogs &Dialogs = Case.Throws ? Raising : Plain;
        Dialogs.KitchenTicketPrints = Case.Prints;
        Dialogs.KitchenTicketError = "Paper out";
        // Chooses the bill from the list, then answers the reprint question with the case's Yes.
        Dialogs.OpenBill(BillId).Confirm(Case.Yes);
        Sale().Tables().PressOpenBills(TAppPreferences(), Dialogs);

        // Two questions are asked: the open-bills choice, then the reprint offer, whose text
        // mentions the ticket not finishing.
        ASSERT_EQ(Dialogs.Asked.size(), 2u);
        EXPECT_NE(Dialogs.Asked[1].find("did not finish successfully"), std::string::npos);
        // A ticket is counted only when the clerk agreed and the printer did not throw. The failed
        // case counts one ticket even though its print reports failure.
        EXPECT_EQ(Dialogs.KitchenTickets, Case.Yes && !Case.Throws ? 1 : 0);
        EXPECT_EQ(PrintState(BillId), Case.State);
        // Only the reopened bill is drawn when the clerk says No: no completion is offered.
        ASSERT_EQ(Dialogs.Drawn.size(), Case.Yes ? 2u : 1u);
        if (!Case.Yes)
            continue;
        const TSaleOutcome &Outcome = Dialogs.Drawn.back().Outcome;
        // This bar's value spells "bill" in lower case, unlike the "BILL n" value of a plain
        // reopen.
        ExpectBar(Outcome, Case.Bar, "bill " + std::to_string(Bill(BillId).DisplayBillNo));
        EXPECT_EQ(Outcome.Box, Case.Box);
        // Every reprint attempt, whether it prints or fails, asks for a sync.
        EXPECT_TRUE(Outcome.RequestSync);
    }
}

TEST_F(TSaleTablesTest, TheTablePlanOpensATablesBillOrSeatsTheBillOnShow)
{
    // With no tables configured the key stops at its bar and offers nothing.
    TScriptedDialogs NoTables;
    ExpectBar(Sale().Tables().PressTablePlan(TAppPreferences(), NoTables).Outcome,
              "NO TABLES CONFIGURED", "");
    const int32_t Busy = AddTable("T1");
    const int32_t Free = AddTable("T2");
    const int32_t Parked = NewBill();
    Add(Parked, FProductId, 1.0, 2.50);
    // Assigning the bill marks T1 busy, so choosing T1 opens that bill rather than seating one.
    ASSERT_TRUE(Store().Sales().AssignBillToTable(Parked, Busy));

    TScriptedDialogs Opening;
    Opening.Table(Busy);
    const TSaleDraw Opened = Sale().Tables().PressTablePlan(TAppPreferences(), Opening);
    EXPECT_EQ(Sale().Bill().Id, Parked);
    EXPECT_TRUE(Opened.Bill);
    ExpectBar(Opened.Outcome, "TABLE OPENED", "T1");

    // A free table takes a new bill, which gets its order location first.
    Sale().CurrentBill().ForgetBill();
    TOrderLocation Location;
    Location.LocationName = "Terrace";
    Location.IsActive = true;
    // Location ids come from the store, so the saved location is found again by its name.
    Store().Core().SaveOrderLocations({Location});
    int32_t TerraceId = 0;
    for (const TOrderLocation &Stored : Store().Core().LoadActiveOrderLocations())
        if (Stored.LocationName == "Terrace")
            TerraceId = Stored.Id;
    ASSERT_NE(TerraceId, 0);
    TAppPreferences Preferences;
    // Enabling locations is what makes the new bill ask for one before it is seated.
    Preferences.LocationsEnabled = true;
    TScriptedDialogs Seating;
    Seating.Table(Free).Location(TerraceId, "Terrace");
    const TSaleDraw Seated = Sale().Tables().PressTablePlan(Preferences, Seating);
    // The first draw announces the new bill. The returned outcome reports the seating, and the
    // bill carries both the table and the location.
    ASSERT_GE(Seating.Drawn.size(), 1u);
    ExpectBar(Seating.Drawn.front().Outcome, "NEW BILL OPENED", BillNumber(Sale().Bill().Id));
    ExpectBar(Seated.Outcome, "TABLE ASSIGNED", "T2");
    EXPECT_TRUE(Seated.Bill);
    EXPECT_EQ(Bill(Sale().Bill().Id).TableName, "T2");
    EXPECT_EQ(Bill(Sale().Bill().Id).LocationName, "Terrace");

    // No location chosen: the bill is not seated.
    Sale().CurrentBill().ForgetBill();
    TScriptedDialogs NoLocation;
    // T3 is added inline, and the location prompt is cancelled with no id.
    NoLocation.Table(AddTable("T3")).Location(0, "").Cancelled();
    EXPECT_FALSE(Sale().Tables().PressTablePlan(Preferences, NoLocation).Bill);
    ASSERT_FALSE(NoLocation.Drawn.empty());
    ExpectBar(NoLocation.Drawn.back().Outcome, "ORDER LOCATION REQUIRED", "");
    // A new bill exists but stays unseated, with an empty table name.
    EXPECT_EQ(Bill(Sale().Bill().Id).TableName, "");

    SignOnTrainee(Sale(), Store());
    TScriptedDialogs Trainee;
    ExpectBar(Sale().Tables().PressTablePlan(TAppPreferences(), Trainee).Outcome, "TABLES DISABLED",
              "TRAINING MODE");
}

// Ran logs the desk's steps in order. Cached, Reserved, ReservedBill and Confirms are changed
// between presses to steer the same desk down each path.
TEST_F(TSaleTablesTest, TheBookingsKeySeatsTheArrivedPartyAndOpensItsBill)
{
    std::vector<std::string> Ran;
    TJson Cached = TJson::array();
    bool Reserved = false;
    int32_t ReservedBill = 0;
    bool Confirms = true;
    TBookingsDesk Desk;
    Desk.CachedBookings = [&] { return Cached; };
    Desk.ChooseBooking = [&](const TJson &ABookings, TJson &ABooking) {
        Ran.push_back("choose");
        ABooking = ABookings.front();
        return true;
    };
    // A stored, already imported reservation is reported only once Reserved is set. Until then the
    // key has to reserve.
    Desk.LoadReservation = [&](int64_t, TBookingReservation &AReservation) {
        if (!Reserved)
            return false;
        AReservation.BillId = ReservedBill;
        AReservation.Imported = true;
        return true;
    };
    // Logs the booking's name, with an empty default when it has none. It then makes a real bill,
    // so the key can open it after the import.
    Desk.Reserve = [&](const TJson &ABooking, TBookingReservation &AReservation, std::string &) {
        Ran.push_back("reserve " + ABooking.value("name", std::string()));
        ReservedBill = NewBill();
        AReservation.BillId = ReservedBill;
        AReservation.Key = "KEY";
        return true;
    };
    Desk.Arrival = [&](const TBookedParty &AParty) {
        TBookingArrivalSteps Steps;
        // The party is copied in so its reservation key can be logged. The error "Refused" is
        // always set, but only a false return from Confirms lets it surface in the box.
        Steps.CheckIn = [&, AParty](std::string &AError, bool &) {
            Ran.push_back("check in " + AParty.Reservation.Key);
            AError = "Refused";
            return Confirms;
        };
        Steps.Release = [&](bool) {
            Ran.push_back("release");
            return true;
        };
        Steps.Import = [&](std::string &) {
            Ran.push_back("import");
            return true;
        };
        Steps.RecordError = [&](const std::string &) { Ran.push_back("record"); };
        return Steps;
    };

    // Refund mode blocks the bookings key before any desk step runs.
    Sale().Entry().SetRefundMode(true);
    TScriptedDialogs Refund;
    ExpectBar(Sale().Tables().PressBookings(Desk, Refund).Outcome,
              "FINISH CURRENT MODE BEFORE OPENING BOOKINGS", "");
    Sale().Entry().SetRefundMode(false);

    // An empty cache ends at once without opening anything, asks for a sync and runs no desk step.
    TScriptedDialogs NoneCached;
    const TSaleDraw Nothing = Sale().Tables().PressBookings(Desk, NoneCached);
    EXPECT_FALSE(Nothing.Outcome.Done);
    EXPECT_TRUE(Nothing.Outcome.RequestSync);
    EXPECT_TRUE(Ran.empty());

    // A walk-in named Jo with id 5. No table is offered for it, so the arrival bar reads TABLE NOT
    // ALLOCATED.
    Cached = TJson::array({{{"id", 5}, {"type", "walk-in"}, {"name", "Jo"}}});
    TScriptedDialogs Arriving;
    const TSaleDraw Arrived = Sale().Tables().PressBookings(Desk, Arriving);
    EXPECT_EQ(Ran, (std::vector<std::string>{"choose", "reserve Jo", "check in KEY", "import"}));
    ExpectBar(Arrived.Outcome, "BOOKING ARRIVED", "TABLE NOT ALLOCATED");
    EXPECT_TRUE(Arrived.Outcome.RequestSync);
    EXPECT_TRUE(Arrived.Bill);
    EXPECT_EQ(Sale().Bill().Id, ReservedBill);

    // Its reservation imported already, the party's bill only opens.
    Sale().CurrentBill().ForgetBill();
    // Found imported already, the reservation skips reserving, check-in and import; only the
    // choice runs and no bar is shown.
    Reserved = true;
    Ran.clear();
    TScriptedDialogs Again;
    const TSaleDraw Reopened = Sale().Tables().PressBookings(Desk, Again);
    EXPECT_EQ(Ran, std::vector<std::string>{"choose"});
    EXPECT_TRUE(Reopened.Bill);
    EXPECT_FALSE(Reopened.Outcome.HasBar);
    EXPECT_EQ(Sale().Bill().Id, ReservedBill);

    // A refused check-in lets the reservation go and opens nothing.
    Sale().CurrentBill().ForgetBill();
    // Refused this time, so the check-in is followed by a release instead of an import, and the
    // refusal text reaches the box.
    Reserved = false;
    Confirms = false;
    Ran.clear();
    TScriptedDialogs Refused;
    const TSaleDraw Let = Sale().Tables().PressBookings(Desk, Refused);
    EXPECT_EQ(Ran, (std::vector<std::string>{"choose", "reserve Jo", "check in KEY", "release"}));
    EXPECT_FALSE(Let.Bill);
    EXPECT_NE(Let.Outcome.Box.find("Refused"), std::string::npos);
    EXPECT_EQ(Sale().Bill().Id, 0);
}

TEST_F(TSaleTablesTest, LockedBillsRefuseChangesAndCancellation)
{
    // Lock marks the current bill. RemoveRefused says whether error-correct must refuse. Title and
    // CancelTitle are the expected bar titles, where nullptr means a box with no bar title.
    struct TCase {
        const char *Name;
        std::function<void(int32_t)> Lock;
        bool RefundMode;
        bool RemoveRefused;
        const char *Title;
        const char *CancelTitle;
    };
    // An online order is locked only outside refund mode, a pending card payment is locked
    // throughout, and a pending booking arrival refuses removal with no title. Every case refuses
    // cancellation.
    const TCase Cases[] = {
        {"online order", [this](int32_t ABillId) { MarkOnlineOrder(ABillId); }, false, true,
         "ONLINE ORDER LOCKED", "ONLINE ORDER CANNOT BE CANCELLED"},
        // In refund mode its lines are free, but it still cannot be cancelled.
        {"online order in refund mode", [this](int32_t ABillId) { MarkOnlineOrder(ABillId); }, true,
         false, nullptr, "ONLINE ORDER CANNOT BE CANCELLED"},
        {"pending card payment", [this](int32_t ABillId) { AddCardPayment(ABillId, "PENDING"); },
         false, true, "SUMUP PAYMENT LOCK", "SUMUP PAYMENT LOCK"},
        {"pending booking arrival", [this](int32_t ABillId) { AddArrival(ABillId, "PENDING"); },
         false, true, nullptr, nullptr},
        // Once arrived, its lines may change, but the bill stays open until paid.
        {"arrived booking", [this](int32_t ABillId) { AddArrival(ABillId, "IMPORTED"); }, false,
         false, nullptr, nullptr},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Refund mode is reset before each new bill, so the line is added and the lock applied
        // outside it.
        Sale().Entry().SetRefundMode(false);
        Sale().CurrentBill().OpenNewBill();
        // The line starts at quantity 3, which the refused cases check is still there afterwards.
        const int32_t LineId = AddLine(3.0);
        Case.Lock(Sale().Bill().Id);
        // Refund mode, when the case wants it, is switched on only after the lock is in place.
        Sale().Entry().SetRefundMode(Case.RefundMode);
        // The line is selected so error-correct acts on it.
        Sale().CurrentBill().SelectLine(LineId, 0);
        TScriptedDialogs Dialogs;
        const TSaleDraw Pressed = Sale().Tables().PressErrorCorrect(Dialogs);
        // A removal draws its bar first, then the bill afresh.
        const TSaleOutcome Removed =
            Dialogs.Drawn.empty() ? Pressed.Outcome : Dialogs.Drawn.front().Outcome;
        // Both the outcome and the bill redraw report success exactly when removal is allowed.
        EXPECT_EQ(Removed.Done, !Case.RemoveRefused);
        EXPECT_EQ(Pressed.Bill, !Case.RemoveRefused);
        if (Case.RemoveRefused) {
            EXPECT_EQ(Removed.BarTitle, Case.Title ? Case.Title : "");
            EXPECT_FALSE(Removed.Box.empty());
            EXPECT_EQ(Store().Sales().LoadBillLines(Sale().Bill().Id).front().Qty, 3.0);
        } else {
            ExpectBar(Removed, "ITEM REMOVED", "");
            // An allowed removal draws once, its bar, before the returned bill redraw.
            EXPECT_EQ(Dialogs.Drawn.size(), 1u);
        }

        // The cancel key refuses before its question.
        TScriptedDialogs Unasked;
        // Every case, including the arrived booking, is refused without a question. Only the bar
        // title differs.
        const TSaleOutcome Cancel = Sale().Tables().PressCancelBill(Unasked).Outcome;
        EXPECT_TRUE(Unasked.Asked.empty());
        EXPECT_FALSE(Cancel.Done);
        EXPECT_FALSE(Cancel.Box.empty());
        EXPECT_EQ(Cancel.BarTitle, Case.CancelTitle ? Case.CancelTitle : "");
        EXPECT_EQ(Bill(Sale().Bill().Id).Status, "OPEN");
    }
}

TEST_F(TSaleTablesTest, StoringAtATableWaitsForTheRefundAndANameKeptShort)
{
    // Default preferences serve every press in this test.
    const TAppPreferences Preferences;
    TScriptedDialogs Unasked;
    // A trainee is refused first; then a regular clerk signs on for the rest.
    SignOnTrainee(Sale(), Store());
    ExpectBar(Sale().Tables().PressStoreTable(Preferences, Unasked).Outcome, "STORE TABLE DISABLED",
              "TRAINING MODE");
    SignOnClerk(Sale(), Store(), {.Name = "Sam"});

    Sale().CurrentBill().OpenNewBill();
    AddLine(1.0);
    Sale().Entry().SetRefundMode(true);
    // Refund mode refuses storing without a question.
    const TSaleDraw Refused = Sale().Tables().PressStoreTable(Preferences, Unasked);
    EXPECT_FALSE(Refused.Outcome.Done);
    ExpectBar(Refused.Outcome, "FINISH OR CANCEL REFUND", "");

    Sale().Entry().SetRefundMode(false);
    // With no tables the key refuses. The shared Unasked script shows that none of these three
    // refusals asked anything.
    ExpectBar(Sale().Tables().PressStoreTable(Preferences, Unasked).Outcome, "NO AVAILABLE TABLES",
              "");
    EXPECT_TRUE(Unasked.Asked.empty());

    Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES ('T1');");
    // The only table there is.
    const int32_t TableId = Store().Sales().LoadRestaurantTables().front().Id;
    const int32_t BillId = Sale().Bill().Id;
    {
        // Cancelling the table or the name stores nothing.
        TScriptedDialogs NoTable;
        // Cancelling the table choice, or the name prompt after it, ends without a bar and leaves
        // the bill open and current.
        NoTable.Table(TableId).Cancelled();
        EXPECT_FALSE(Sale().Tables().PressStoreTable(Preferences, NoTable).Outcome.HasBar);
        TScriptedDialogs NoName;
        NoName.Table(TableId).Reason("").Cancelled();
        EXPECT_FALSE(Sale().Tables().PressStoreTable(Preferences, NoName).Outcome.HasBar);
        EXPECT_EQ(Bill(BillId).Status, "OPEN");
        EXPECT_EQ(Sale().Bill().Id, BillId);
    }
    {
        TScriptedDialogs Blank;
        // A name of spaces only is refused with a box, presumably once trimmed, and the bill stays
        // open.
        Blank.Table(TableId).Reason("   ");
        EXPECT_FALSE(Sale().Tables().PressStoreTable(Preferences, Blank).Outcome.Box.empty());
        EXPECT_EQ(Bill(BillId).Status, "OPEN");
    }
    // Whole characters: a two-byte letter at the cut is kept or left out whole.
    TScriptedDialogs Dialogs;
    // After the outer spaces are trimmed the name is 159 ASCII letters plus two two-byte letters:
    // 161 characters in 163 bytes. The stored name keeps 159 letters and one two-byte letter, 160
    // characters in 161 bytes; the second two-byte letter falls past the cut whole.
    Dialogs.Table(TableId).Reason("  " + std::string(159, 'a') + "\xC3\xA9\xC3\xA9  ");
    Sale().Tables().PressStoreTable(Preferences, Dialogs);
    // Two questions: the table, then the name prompt titled "Store Table".
    EXPECT_EQ(Dialogs.Asked, (std::vector<std::string>{"table", "Store Table"}));
    ASSERT_EQ(Dialogs.Drawn.size(), 1u);
    EXPECT_TRUE(Dialogs.Drawn.front().Bill);
    ExpectBar(Dialogs.Drawn.front().Outcome, "TABLE STORED",
              "T1 | " + std::string(159, 'a') + "\xC3\xA9");
    EXPECT_EQ(Bill(BillId).Status, "STORED");
    // The stored bill stops being current. With these preferences the clerk stays signed on.
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_TRUE(Sale().SignedOn());
}

TEST_F(TSaleTablesTest, ABillAtATableWithANameIsStoredWithoutAQuestionAndTheClerkSignedOff)
{
    Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES ('T2');");
    const int32_t TableId = Store().Sales().LoadRestaurantTables().front().Id;
    Sale().CurrentBill().OpenNewBill();
    AddLine(2.0);
    const int32_t BillId = Sale().Bill().Id;
    // The table plan seats the bill on show at the free table chosen.
    TScriptedDialogs Seating;
    Seating.Table(TableId);
    // Choosing a free table while a bill is on show seats that bill and keeps it current.
    ExpectBar(Sale().Tables().PressTablePlan(TAppPreferences(), Seating).Outcome, "TABLE ASSIGNED",
              "T2");
    ASSERT_EQ(Sale().Bill().Id, BillId);
    // Parked there under a name, as from another till, and taken up again.
    ASSERT_TRUE(Store().Sales().StoreBillAtTable(BillId, TableId, "Jo"));
    TScriptedDialogs Reopening;
    Reopening.OpenBill(BillId);
    // Reopened, the bill is OPEN again and still knows its table and name.
    Sale().Tables().PressOpenBills(TAppPreferences(), Reopening);
    ASSERT_EQ(Bill(BillId).Status, "OPEN");

    TAppPreferences Preferences;
    // The sign-off preference makes storing end the clerk's session.
    Preferences.ClerkSignOffAfterOrder = true;
    TScriptedDialogs Dialogs;
    Sale().Tables().PressStoreTable(Preferences, Dialogs);
    // No question is asked: the bill's own table and name are reused.
    EXPECT_TRUE(Dialogs.Asked.empty());
    ASSERT_FALSE(Dialogs.Drawn.empty());
    ExpectBar(Dialogs.Drawn.front().Outcome, "TABLE STORED", "T2 | Jo");
    EXPECT_EQ(Bill(BillId).Status, "STORED");
    EXPECT_FALSE(Sale().SignedOn());
    // The last draw refreshes the clerk display after the sign-off.
    EXPECT_TRUE(Dialogs.Drawn.back().Clerk);
}

TEST_F(TSaleTablesTest, AnOrderLocationIsNeededOnlyWhenRequiredAndUnset)
{
    Sale().CurrentBill().OpenNewBill();
    TAppPreferences Without;
    Without.LocationsEnabled = false;
    TAppPreferences With;
    With.LocationsEnabled = true;
    // Whether the location is asked for; when it is and none is given, the bill waits for it.
    const auto ExpectAsked = [this](const TAppPreferences &APreferences, bool AAsked) {
        TScriptedDialogs Dialogs;
        if (AAsked)
            Dialogs.Location(0, "").Cancelled();
        EXPECT_EQ(Sale().Tables().EnsureLocation(APreferences, Dialogs), !AAsked);
        EXPECT_EQ(Dialogs.Asked.size(), AAsked ? 1u : 0u);
        if (AAsked) {
            // Bars() renders each bar as "TITLE|VALUE"; the value is empty here.
            EXPECT_EQ(Dialogs.Bars(), std::vector<std::string>{"ORDER LOCATION REQUIRED|"});
        }
    };
    ExpectAsked(Without, false);
    ExpectAsked(With, true);
    // Refund mode needs no location even when locations are enabled.
    Sale().Entry().SetRefundMode(true);
    ExpectAsked(With, false);
    Sale().Entry().SetRefundMode(false);

    TOrderLocation Location;
    Location.LocationName = "Terrace";
    Location.IsActive = true;
    Store().Core().SaveOrderLocations({Location});
    int32_t TerraceId = 0;
    for (const TOrderLocation &Stored : Store().Core().LoadActiveOrderLocations())
        if (Stored.LocationName == "Terrace")
            TerraceId = Stored.Id;
    ASSERT_NE(TerraceId, 0);
    // Setting the location returns an outcome whose bar names it, and writes it to the bill.
    ExpectBar(Sale().Tables().SetBillLocation(TerraceId, "Terrace"), "ORDER LOCATION", "Terrace");
    EXPECT_EQ(Bill(Sale().Bill().Id).LocationName, "Terrace");
    // Settled once, it is not asked again.
    ExpectAsked(With, false);
}

TEST_F(TSaleTablesTest, WithoutABillNothingIsOfferedForReprintOrCompletion)
{
    // A bill chosen from the list but gone before it opened: no reprint is offered.
    Add(NewBill(), FProductId, 1.0, 2.50);
    // Id 9999 is chosen from a list that holds another bill, so the open fails and no bill is
    // current.
    TScriptedDialogs Gone;
    Gone.OpenBill(9999);
    Sale().Tables().PressOpenBills(TAppPreferences(), Gone);
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    // Only the open-bills question is asked; no reprint or completion offer follows.
    EXPECT_EQ(Gone.Asked, std::vector<std::string>{"open bill"});
    EXPECT_FALSE(Sale().Tables().PrepaidOffer().Handled);
    // Nor for a plain bill of the till's own.
    Sale().CurrentBill().OpenNewBill();
    AddLine(1.0);
    TScriptedDialogs Plain;
    Plain.OpenBill(Sale().Bill().Id);
    Sale().Tables().PressOpenBills(TAppPreferences(), Plain);
    EXPECT_TRUE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Plain.Asked, std::vector<std::string>{"open bill"});
    EXPECT_FALSE(Sale().Tables().PrepaidOffer().Handled);
}

TEST_F(TTablesAnnsTest, NoCachedBookingsAskForASyncAndSaySo)
{
    // The cache is swapped for an empty one after the desk is built.
    TBookingsDesk Desk = OneBookingDesk({{"id", 5}});
    Desk.CachedBookings = [] { return TJson::array(); };
    TScriptedDialogs Dialogs;
    const TSaleOutcome Outcome = Sale().Tables().PressBookings(Desk, Dialogs).Outcome;
    EXPECT_TRUE(Dialogs.Asked.empty());
    EXPECT_FALSE(Outcome.Done);
    EXPECT_TRUE(Outcome.RequestSync);
    EXPECT_FALSE(Outcome.HasBar);
    // An empty cache is only information. Its box begins with the quoted sentence, which rfind at
    // position 0 tests as a prefix.
    EXPECT_EQ(Outcome.BoxKind, sbInformation);
    EXPECT_EQ(Outcome.Box.rfind("No bookings are saved on this till yet.", 0), 0u);
}

TEST_F(TTablesAnnsTest, ABookingsIdIsItsWholeNumberIdOnly)
{
    // The reservation is looked up by the booking's id, and found imported on an open bill.
    const int32_t BillId = NewBill();
    struct TCase {
        const char *Json;
        int64_t Id;
    };
    // Only a JSON whole number counts as the booking id, and one above the 32-bit range such as
    // 9000000000 survives as int64. A string, a fraction, a null, a missing id or a top-level
    // array all look up 0.
    for (const TCase &Case :
         {TCase{R"({"id": 42})", 42}, TCase{R"({"id": 9000000000})", 9000000000},
          TCase{R"({"id": "42"})", 0}, TCase{R"({"id": 4.5})", 0}, TCase{R"({"id": null})", 0},
          TCase{R"({"ref": 42})", 0}, TCase{R"([])", 0}}) {
        SCOPED_TRACE(Case.Json);
        TBookingsDesk Desk = OneBookingDesk(TJson::parse(Case.Json));
        // Starts at -1, so a recorded 0 proves the lookup ran with id 0.
        int64_t LookedUp = -1;
        Desk.LoadReservation = [&LookedUp, BillId](int64_t ABookingId,
                                                   TBookingReservation &AReservation) {
            LookedUp = ABookingId;
            AReservation.BillId = BillId;
            AReservation.Imported = true;
            return true;
        };
        TScriptedDialogs Dialogs;
        EXPECT_TRUE(Sale().Tables().PressBookings(Desk, Dialogs).Bill);
        EXPECT_EQ(LookedUp, Case.Id);
    }
}

TEST_F(TTablesAnnsTest, ABookedPartyKeepsItsReservationOrIsSeatedAndReserved)
{
    AddTablesWithT1Taken();
    const int32_t T2 = TableId("T2");
    const int32_t PaidBill = NewBill();
    Add(PaidBill, FLatteId, 1, 3.00);
    // A paid bill, for the case whose reservation points at a completed bill.
    ASSERT_EQ(Store().FinalizeBillAsCash(PaidBill, 7, "Ann", "CASH", "").Status, "PAID");
    const int32_t OpenBillId = NewBill();
    const int32_t EventBill = NewBill();
    const int32_t TableBill = NewBill();

    // The reservation the store holds for the booking (none with Found false).
    struct TReserved {
        bool Found;
        int32_t BillId;
        bool Imported;
    };
    // Choose is the clerk's table pick. ReservedBill is what Reserve yields. Ran is the step log.
    // Done, CheckIn and Box are the expected outcome. BillId and TableId are what the party's
    // reservation must carry when checked in.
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
    // If T2's id is N, a reservation at it logs "reserve N T2".
    const std::string ReserveT2 = "reserve " + std::to_string(T2) + " T2";
    // An imported reservation opens its bill unless the bill is completed. One not yet imported is
    // checked in again at its own table 3. An event, or a table booking, is reserved afresh, and
    // only the table booking is offered a table. Cancelling the table choice or a failed
    // reservation opens nothing.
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
         EventBill,
         "reserve 0 ",
         true,
         true,
         EventBill,
         0,
         ""},
        {"a table booking at the table chosen",
         "TABLE",
         {false, 0, false},
         T2,
         TableBill,
         "choose, " + ReserveT2,
         true,
         true,
         TableBill,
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
        // Each case starts with no current bill.
        Sale().CurrentBill().ForgetBill();
        std::string Ran;
        // Joins steps with ", ", so "choose" then "reserve 4 T2" logs as "choose, reserve 4 T2".
        const auto Note = [&Ran](const std::string &AStep) {
            Ran += (Ran.empty() ? "" : ", ") + AStep;
        };
        TBookingsDesk Desk = OneBookingDesk({{"id", 77}, {"type", Case.Type}});
        // The lookup must be for booking 77. A found reservation always sits at table 3, named T3,
        // with key KEY.
        Desk.LoadReservation = [&](int64_t ABookingId, TBookingReservation &AReservation) {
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
        // Logs the table it was handed. An event logs "reserve 0 ", with a trailing space for the
        // empty name.
        Desk.Reserve = [&](const TJson &, TBookingReservation &AReservation, std::string &AError) {
            Note("reserve " + std::to_string(AReservation.TableId) + " " + AReservation.TableName);
            if (Case.ReservedBill == 0) {
                AError = "No bill";
                return false;
            }
            AReservation.BillId = Case.ReservedBill;
            AReservation.Key = "NEW";
            return true;
        };
        bool CheckedIn = false;
        TBookedParty Party;
        // The party is copied so its booking id, bill, table and key can be checked after the
        // press.
        Desk.Arrival = [&](const TBookedParty &AParty) {
            CheckedIn = true;
            Party = AParty;
            return CheckedInAndImported();
        };
        TOfferedDialogs Dialogs;
        // The hook logs "choose" when a table list is offered, placing it before "reserve" in the
        // log.
        Dialogs.Choosing = [&Note] { Note("choose"); };
        // A positive pick chooses that table and a negative one cancels. Zero scripts nothing,
        // since no table list is expected.
        if (Case.Choose > 0)
            Dialogs.Table(Case.Choose);
        else if (Case.Choose < 0)
            Dialogs.Table(0).Cancelled();
        const TSaleDraw Drawn = Sale().Tables().PressBookings(Desk, Dialogs);
        EXPECT_EQ(Ran, Case.Ran);
        // Only the free table is offered.
        for (const TPosTableSummaryArray &Offered : Dialogs.Tables)
            EXPECT_EQ(Offered.size(), 1u);
        EXPECT_EQ(Drawn.Outcome.Done, Case.Done);
        EXPECT_EQ(Drawn.Bill, Case.Done);
        // Seating shows no bar of its own; a party checked in arrives with the back office's.
        EXPECT_EQ(Drawn.Outcome.HasBar, Case.CheckIn);
        EXPECT_EQ(Drawn.Outcome.Box, Case.Box);
        EXPECT_EQ(CheckedIn, Case.CheckIn);
        EXPECT_EQ(Sale().Bill().Id, Case.Done ? Case.BillId : 0);
        if (Case.CheckIn) {
            EXPECT_EQ(Party.BookingId, 77);
            EXPECT_EQ(Party.Reservation.BillId, Case.BillId);
            EXPECT_EQ(Party.Reservation.TableId, Case.TableId);
            // A party found reserved keeps its stored key; a new reservation brings the key NEW.
            EXPECT_EQ(Party.Reservation.Key, Case.Reserved.Found ? "KEY" : "NEW");
        }
    }

    // Every table taken: nothing is chosen or reserved.
    ASSERT_TRUE(Store().Sales().StoreBillAtTable(OpenBillId, T2, "Party"));
    Sale().CurrentBill().ForgetBill();
    TBookingsDesk Full = OneBookingDesk({{"id", 78}, {"type", "table"}});
    bool Asked = false;
    // The assignment's value, true, is also what Reserve returns.
    Full.Reserve = [&Asked](const TJson &, TBookingReservation &, std::string &) {
        return Asked = true;
    };
    Full.Arrival = [&Asked](const TBookedParty &) {
        Asked = true;
        return CheckedInAndImported();
    };
    TOfferedDialogs Dialogs;
    const TSaleOutcome Refused = Sale().Tables().PressBookings(Full, Dialogs).Outcome;
    EXPECT_FALSE(Refused.Done);
    EXPECT_EQ(Refused.Box, "No tables are free. Settle or move an existing table bill first.");
    EXPECT_FALSE(Asked);
    // Neither a table offer nor any other question reaches the dialogs.
    EXPECT_TRUE(Dialogs.Asked.empty());
}

TEST_F(TTablesAnnsTest, TheCancelKeyClosesTheBillOnceConfirmedAndHoldsItsRowsButDropsATraineesBill)
{
    const int32_t BillId = OpenBill();
    {
        TScriptedDialogs Dialogs;
        // Declining the question changes nothing: no bar, and the bill stays current and OPEN.
        Dialogs.Confirm(false);
        EXPECT_FALSE(Sale().Tables().PressCancelBill(Dialogs).Outcome.HasBar);
        EXPECT_EQ(Sale().Bill().Id, BillId);
        EXPECT_EQ(Bill(BillId).Status, "OPEN");
    }
    TScriptedDialogs Dialogs;
    Dialogs.Confirm(true);
    const TSaleDraw Cancelled = Sale().Tables().PressCancelBill(Dialogs);
    ExpectBar(Cancelled.Outcome, "ORDER CANCELLED", "");
    // A confirmed cancel redraws the rows, header and context. The register keeps the bill's rows
    // on hold while no bill is current.
    EXPECT_TRUE(Cancelled.Rows && Cancelled.Header && Cancelled.Context);
    EXPECT_EQ(Sale().Bill().Id, 0);
    EXPECT_TRUE(Sale().Register().Held);
    EXPECT_FALSE(Sale().Register().Rows.empty());
    // The bill leaves the OPEN status; the test does not fix which status it takes.
    EXPECT_NE(Bill(BillId).Status, "OPEN");

    TScriptedDialogs Unasked;
    // With no bill the key refuses before its question.
    ExpectBar(Sale().Tables().PressCancelBill(Unasked).Outcome, "OPEN A BILL FIRST", "");
    EXPECT_TRUE(Unasked.Asked.empty());

    // A bill opened on screen releases the held rows.
    SignOnTrainee(Sale(), Store());
    OpenBill();
    // Releasing the held rows first, as the comment above says an opened bill does.
    Sale().CurrentBill().ReleaseRegister();
    TScriptedDialogs Trainee;
    Trainee.Confirm(true);
    const TSaleDraw Discarded = Sale().Tables().PressCancelBill(Trainee);
    // A trainee's confirmed cancel drops the order, redraws the totals and leaves the register
    // unheld.
    ExpectBar(Discarded.Outcome, "TRAINING ORDER DISCARDED", "");
    EXPECT_TRUE(Discarded.Totals);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_EQ(Sale().Bill().Id, 0);
}

TEST_F(TTablesAnnsTest, ABookedPartysImportedBillOpensUntilItIsCompleted)
{
    // The bookings key for a party whose bill was imported already.
    const auto Arrive = [this](int32_t ABillId) {
        TBookingsDesk Desk = OneBookingDesk({{"id", 5}, {"type", "table"}});
        Desk.LoadReservation = [ABillId](int64_t, TBookingReservation &AReservation) {
            AReservation.BillId = ABillId;
            AReservation.Imported = true;
            return true;
        };
        Sale().CurrentBill().ForgetBill();
        TScriptedDialogs Dialogs;
        return Sale().Tables().PressBookings(Desk, Dialogs).Outcome;
    };
    // OPEN and STORED bills open; PAID and CANCELLED ones are reported completed. None of the four
    // shows a bar.
    for (const auto &[Status, Opens] : {std::pair{"OPEN", true}, std::pair{"STORED", true},
                                        std::pair{"PAID", false}, std::pair{"CANCELLED", false}}) {
        SCOPED_TRACE(Status);
        // A real bill is created, then forced to the case's status straight in the database.
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        Store().Sql().ExecSQL(SALES, "UPDATE bills SET status=:p1 WHERE id=:p2;", {Status, BillId});
        const TSaleOutcome Outcome = Arrive(BillId);
        EXPECT_EQ(Outcome.Done, Opens);
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_EQ(Outcome.Box, Opens ? "" : "This booking bill has already been completed.");
        if (!Opens) {
            EXPECT_EQ(Outcome.BoxKind, sbInformation);
        }
        EXPECT_EQ(Sale().Bill().Id, Opens ? BillId : 0);
    }
    // A bill id with no bill opens nothing.
    EXPECT_FALSE(Arrive(9999).Done);
}

TEST_F(TTablesAnnsTest, ABookedPartyIsCheckedInImportedOrLetGoAndAFailureIsKeptForTheRetry)
{
    const int32_t BillId = NewBill();
    // Safe is what check-in reports through its out flag. Released and Imported are the results of
    // those steps. Ran and Kept are the expected step log and recorded error. BoxStart is the
    // expected beginning of the box.
    struct TCase {
        const char *Name;
        bool CheckedIn;
        bool Safe;
        bool Released;
        bool Imported;
        // What ran after the check-in: "release", "import", each with ", record" when the error
        // was kept; and what the error kept was.
        const char *Ran;
        const char *Kept;
        bool Done;
        const char *BoxStart;
    };
    // A refusal reported safe is released and nothing is recorded. One reported unsafe whose
    // release fails keeps the error "refused" for the retry. A failed import keeps "no items".
    // Only a successful import opens the bill.
    const TCase Cases[] = {
        {"refused, let go", false, true, true, false, "release(safe)", "", false,
         "The booking arrival was rejected."},
        {"refused, kept", false, false, false, false, "release(unsafe), record", "refused", false,
         "Arrival is not confirmed on this till."},
        {"checked in and imported", true, false, false, true, "import", "", true, ""},
        {"checked in, import failed", true, false, false, false, "import, record", "no items",
         false, "The booking is reserved but its bill could not be loaded."},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Ran;
        std::string Kept;
        const auto Note = [&Ran](const std::string &AStep) {
            Ran += (Ran.empty() ? "" : ", ") + AStep;
        };
        TBookingArrivalSteps Steps;
        // Passes the case's Safe flag out to the key. The flag then chooses the release mode the
        // log shows.
        Steps.CheckIn = [&](std::string &AError, bool &ASafe) {
            if (!Case.CheckedIn)
                AError = "refused";
            ASafe = Case.Safe;
            return Case.CheckedIn;
        };
        Steps.Release = [&](bool ASafe) {
            Note(ASafe ? "release(safe)" : "release(unsafe)");
            return Case.Released;
        };
        Steps.Import = [&](std::string &AError) {
            Note("import");
            if (!Case.Imported)
                AError = "no items";
            return Case.Imported;
        };
        Steps.RecordError = [&](const std::string &AError) {
            Note("record");
            Kept = AError;
        };
        // A party reserved at T4, not yet imported, checked in again.
        TBookingsDesk Desk = OneBookingDesk({{"id", 5}, {"type", "table"}});
        // The reservation is found but not imported, at table name T4 with no table id, so the
        // party is checked in again.
        Desk.LoadReservation = [BillId](int64_t, TBookingReservation &AReservation) {
            AReservation.BillId = BillId;
            AReservation.TableName = "T4";
            AReservation.Key = "KEY";
            return true;
        };
        // Each arrival gets a copy of Steps, whose lambdas still write through references to this
        // iteration's log and kept error.
        Desk.Arrival = [&Steps](const TBookedParty &) { return Steps; };
        Sale().CurrentBill().ForgetBill();
        TScriptedDialogs Dialogs;
        const TSaleOutcome Outcome = Sale().Tables().PressBookings(Desk, Dialogs).Outcome;
        EXPECT_EQ(Sale().Bill().Id, Case.Done ? BillId : 0);
        EXPECT_EQ(Ran, Case.Ran);
        EXPECT_EQ(Kept, Case.Kept);
        EXPECT_EQ(Outcome.Done, Case.Done);
        // A prefix check that prints the whole box when it fails.
        EXPECT_EQ(Outcome.Box.rfind(Case.BoxStart, 0), 0u) << Outcome.Box;
        if (Case.Done) {
            ExpectBar(Outcome, "BOOKING ARRIVED", "T4");
        } else {
            // The back office's words follow the explanation.
            EXPECT_NE(
                Outcome.Box.find(std::string("\n") + (Case.CheckedIn ? "no items" : "refused")),
                std::string::npos);
        }
    }
}

TEST_F(TTablesAnnsTest, AnUnknownOnlinePrintIsWarnedOfOnce)
{
    EXPECT_EQ(Sale().Tables().OnlinePrintWarnings(), "");
    // A receipt whose print outcome is FAILED_UNKNOWN, with confirmation code WEB-77.
    Store().Sql().ExecSQL(TDbKind::dbSales,
                          "INSERT INTO online_order_receipts (order_key, confirmation_code, "
                          "print_state) VALUES ('K-1', 'WEB-77', 'FAILED_UNKNOWN');");
    // The first call names the order by its confirmation code; the second returns nothing, so each
    // such receipt is warned of once.
    EXPECT_TRUE(TablesTextHas(Sale().Tables().OnlinePrintWarnings(), "Online order WEB-77"));
    EXPECT_EQ(Sale().Tables().OnlinePrintWarnings(), "");
}

TEST_F(TTablesAnnsTest, ABookedPartyChoosesAFreeTableOnlyForATableBooking)
{
    // The table each party would be reserved at (-1 when none was reserved); the reservation
    // itself is refused, as only the seat matters here.
    int32_t ReservedTable = -1;
    std::string ReservedName;
    // Resets the recorded table to -1 and the name to "?" before each press. A stale value from an
    // earlier press cannot pass a check, and -1 afterwards means Reserve never ran.
    const auto Arrive = [&](const std::string &AType, TOfferedDialogs &ADialogs) {
        TBookingsDesk Desk = OneBookingDesk({{"id", 5}, {"type", AType}});
        // Records the table handed over, then refuses, so no bill or check-in follows.
        Desk.Reserve = [&](const TJson &, TBookingReservation &AReservation, std::string &AError) {
            ReservedTable = AReservation.TableId;
            ReservedName = AReservation.TableName;
            AError = "Not now";
            return false;
        };
        ReservedTable = -1;
        ReservedName = "?";
        return Sale().Tables().PressBookings(Desk, ADialogs).Outcome;
    };
    {
        // No tables: a table booking sits at none.
        TOfferedDialogs Dialogs;
        // Without tables, a table booking is reserved at table 0 and nothing is asked.
        Arrive("table", Dialogs);
        EXPECT_TRUE(Dialogs.Asked.empty());
        EXPECT_EQ(ReservedTable, 0);
    }

    AddTablesWithT1Taken();
    const int32_t T2 = TableId("T2");
    struct TCase {
        const char *Type;
        bool Ask;
    };
    // Type matching ignores case: "table" and "TABLE" are offered a table; "event" and an empty
    // type are not.
    for (const TCase &Case :
         {TCase{"table", true}, TCase{"TABLE", true}, TCase{"event", false}, TCase{"", false}}) {
        SCOPED_TRACE(Case.Type);
        TOfferedDialogs Dialogs;
        if (Case.Ask)
            Dialogs.Table(T2);
        Arrive(Case.Type, Dialogs);
        ASSERT_EQ(Dialogs.Tables.size(), Case.Ask ? 1u : 0u);
        if (Case.Ask) {
            // Only the free table is offered, and the party sits at the one chosen.
            ASSERT_EQ(Dialogs.Tables.front().size(), 1u);
            EXPECT_EQ(Dialogs.Tables.front().front().TableName, "T2");
            EXPECT_EQ(ReservedTable, T2);
            EXPECT_EQ(ReservedName, "T2");
        } else {
            EXPECT_EQ(ReservedTable, 0);
            EXPECT_EQ(ReservedName, "");
        }
    }
    // A table the list did not offer keeps its id but has no name.
    TOfferedDialogs Other;
    // Choosing an id the list never offered passes that id on with an empty name.
    Other.Table(999);
    Arrive("table", Other);
    EXPECT_EQ(ReservedTable, 999);
    EXPECT_EQ(ReservedName, "");

    // Every table taken: the party waits, told why in a box of its own.
    TakeTable("T2");
    TOfferedDialogs Full;
    const TSaleOutcome Outcome = Arrive("table", Full);
    EXPECT_FALSE(Outcome.Done);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_EQ(Outcome.Box, "No tables are free. Settle or move an existing table bill first.");
    EXPECT_EQ(Outcome.BoxKind, sbInformation);
    EXPECT_TRUE(Full.Asked.empty());
    // A table booking with no free table never reaches Reserve.
    EXPECT_EQ(ReservedTable, -1);
}

TEST_F(TTablesAnnsTest, OnlyActiveOrderLocationsAreOffered)
{
    TOrderLocation Terrace;
    Terrace.LocationName = "Terrace";
    Terrace.IsActive = true;
    TOrderLocation Cellar;
    Cellar.LocationName = "Cellar";
    Cellar.IsActive = false;
    // Both locations are saved, but Cellar is inactive.
    Store().Core().SaveOrderLocations({Terrace, Cellar});
    OpenBill();
    TAppPreferences Preferences;
    Preferences.LocationsEnabled = true;
    TOfferedDialogs Dialogs;
    // The prompt is cancelled; only the list it was offered matters here.
    Dialogs.Location(0, "").Cancelled();
    Sale().Tables().EnsureLocation(Preferences, Dialogs);
    // A set of names, so the checks ignore order and duplicates.
    std::set<std::string> Offered;
    for (const TOrderLocation &Location : Dialogs.Locations)
        Offered.insert(Location.LocationName);
    EXPECT_EQ(Offered.count("Terrace"), 1u);
    EXPECT_EQ(Offered.count("Cellar"), 0u);
}

TEST_F(TTablesAnnsTest, ABookedPartyArrivesOnlyOnceCheckedInAndLoaded)
{
    const int32_t BillId = NewBill();
    struct TCase {
        bool CheckedIn;
        bool Released;
        bool Loaded;
        const char *Table;
        bool Done;
        const char *Start;
        const char *Value;
    };
    // Refused and released, refused and not released, checked in but not loaded, then loaded at
    // T1. The last case has a table name of spaces only, which counts as no table and gives the
    // bar TABLE NOT ALLOCATED.
    for (const TCase &Case :
         {TCase{false, true, false, "T1", false, "The booking arrival was rejected.", ""},
          TCase{false, false, false, "T1", false, "Arrival is not confirmed on this till.", ""},
          TCase{true, false, false, "T1", false, "The booking is reserved but its bill", ""},
          TCase{true, false, true, "T1", true, "", "T1"},
          TCase{true, false, true, "  ", true, "", "TABLE NOT ALLOCATED"}}) {
        // The trace joins the expected box start and bar value to tell the cases apart.
        SCOPED_TRACE(std::string(Case.Start) + Case.Value);
        // A party reserved at Case.Table, checked in again.
        TBookingsDesk Desk = OneBookingDesk({{"id", 5}, {"type", "walk-in"}});
        Desk.LoadReservation = [&Case, BillId](int64_t, TBookingReservation &AReservation) {
            AReservation.BillId = BillId;
            AReservation.TableName = Case.Table;
            AReservation.Key = "KEY";
            return true;
        };
        Desk.Arrival = [&Case](const TBookedParty &) {
            TBookingArrivalSteps Steps;
            // The error "Gone away." is always set. It only shows when the arrival fails, after
            // the explanation's closing full stop and a line break.
            Steps.CheckIn = [&Case](std::string &AError, bool &) {
                AError = "Gone away.";
                return Case.CheckedIn;
            };
            Steps.Release = [&Case](bool) { return Case.Released; };
            Steps.Import = [&Case](std::string &) { return Case.Loaded; };
            Steps.RecordError = [](const std::string &) {};
            return Steps;
        };
        Sale().CurrentBill().ForgetBill();
        TScriptedDialogs Dialogs;
        const TSaleOutcome Outcome = Sale().Tables().PressBookings(Desk, Dialogs).Outcome;
        EXPECT_EQ(Outcome.Done, Case.Done);
        // Only an arrival asks the back office for the bookings as they now are.
        EXPECT_EQ(Outcome.RequestSync, Case.Done);
        if (Case.Done) {
            ExpectBar(Outcome, "BOOKING ARRIVED", Case.Value);
            EXPECT_EQ(Outcome.Box, "");
        } else {
            EXPECT_FALSE(Outcome.HasBar);
            // Failed arrivals warn, unlike the information boxes for empty caches and completed
            // bills.
            EXPECT_EQ(Outcome.BoxKind, sbWarning);
            EXPECT_EQ(Outcome.Box.rfind(Case.Start, 0), 0u) << Outcome.Box;
            EXPECT_TRUE(TablesTextHas(Outcome.Box, ".\nGone away.")) << Outcome.Box;
        }
        EXPECT_EQ(Sale().Bill().Id, Case.Done ? BillId : 0);
    }
}

} // namespace

// A cancel the store does not make is corrected in the journal at once, before the clerk is
// told: the bill stays open with its lines, and its block does not stand.
TEST_F(TTablesAnnsTest, ACancelTheStoreDoesNotMakeIsCorrectedAtOnce)
{
    // The reason given when the store finds the bill no longer open or locked at the moment of
    // cancelling.
    const std::string Locked =
        "The bill could not be cancelled because it is no longer open or is locked.";
    // One case makes the write itself fail, through a SQLite trigger that aborts any update
    // setting a bill to CLOSED. The other stores every bill first, so the cancel finds nothing
    // open.
    const struct {
        const char *Name;
        const char *Sql;
        std::string Reason;
    } Cases[] = {
        {"the write refused",
         "CREATE TRIGGER test_full BEFORE UPDATE OF status ON bills WHEN NEW.status='CLOSED' "
         "BEGIN SELECT RAISE(ABORT, 'The disk is full.'); END;",
         "The disk is full."},
        {"stored elsewhere meanwhile", "UPDATE bills SET status='STORED';", Locked},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t BillId = OpenBill();
        // The display number is read before the sabotage, for building the expected journal
        // correction.
        const std::string DisplayNo = std::to_string(Sale().Bill().Summary.DisplayBillNo);
        Store().Sql().ExecSQL(SALES, Case.Sql);
        TScriptedDialogs Dialogs;
        Dialogs.Confirm(true);
        const TSaleOutcome Refused = Sale().Tables().PressCancelBill(Dialogs).Outcome;
        ExpectBar(Refused, "ORDER NOT CANCELLED", Case.Reason);
        EXPECT_EQ(Refused.Box, Case.Reason);
        // For display number 4 and the full disk, the correction reads "BILL NOT CLOSED | Bill 4 |
        // The disk is full.".
        const std::string Correction = "BILL NOT CLOSED | Bill " + DisplayNo + " | " + Case.Reason;
        EXPECT_EQ(Refused.JournalEvent, Correction);
        EXPECT_TRUE(Refused.JournalEventWritten);
        const std::string Text = Journal();
        // The last cancel block in the journal, whose lines end in CRLF. The correction must
        // appear after it, written as Ann's journal line.
        const size_t Block = Text.rfind("BILL CLOSED | CANCEL ORDER\r\n");
        ASSERT_NE(Block, std::string::npos) << Text;
        EXPECT_NE(Text.find("  |  JOURNAL  |  " + Correction + "  |  CLERK Ann\r\n", Block),
                  std::string::npos)
            << Text;
        // The bill is not closed, keeps its one line, and no settlement is left underway in the
        // data directory.
        EXPECT_NE(Bill(BillId).Status, "CLOSED");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_lines WHERE bill_id=:p1;", {BillId}), 1);
        EXPECT_EQ(SettlementUnderway(FDir->Path() + "data/"), 0);
        // The trigger is dropped so later status updates succeed. IF EXISTS covers the case that
        // never created it.
        Store().Sql().ExecDirect(SALES, "DROP TRIGGER IF EXISTS test_full;");
        Sale().CurrentBill().ForgetBill();
    }
}
