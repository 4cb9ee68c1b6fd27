// Bookings at the till: the bookings key from the list to the arrived bill, its refusals and
// retries, and completing a booking bill its deposit covers.
#include "uBackOfficeSyncTestSupport.h"
#include "uBookingArrivals.h"
#include "uBookingTestSupport.h"
#include "uOnlineOrderFixture.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <QMessageBox>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// Site number bound to the till's booking identity in SetUp. Booking() stamps the same value as
// each booking's customer_id.
constexpr int64_t SITE = 12;

class TBookingsTillTest : public TTillScreenTest {
protected:
    TBookingsTillTest()
    {
        // The back office confirms whatever arrives, for the bill the till sent.
        FServiceOptions.CheckInPost = [this](const std::string &, const std::string &ABody,
                                             std::string &AResponse, std::string &AError) {
            ++FCheckIns;
            const TJson Sent = TJson::parse(ABody);
            FKeys.push_back(Sent["arrival_key"].get<std::string>());
            // A canned answer still reports transport success, so any refusal it carries comes
            // from the answer's own "ok" field, not from a failed connection.
            if (!FAnswer.empty()) {
                AResponse = FAnswer;
                return true;
            }
            if (FOffline) {
                AError = "The Back Office could not be reached.";
                return false;
            }
            // std::map::operator[] inserts a null booking for an id that was never built, so the
            // answer then carries a null booking.
            TJson Booking = FBookingsById[Sent["booking_id"].get<int64_t>()];
            AResponse = TJson{{"ok", true},
                              {"booking", Booking},
                              {"arrival",
                               {{"state", "ARRIVED"},
                                {"local_bill_id", Sent["local_bill_id"]},
                                {"table_name", Sent["table_name"]}}}}
                            .dump();
            return true;
        };
    }
    void SetUp() override
    {
        FIdentity = std::make_unique<TTestTillIdentity>();
        FServiceOptions.MachineIdPath = FIdentity->Identity().MachineIdPath();
        TTillScreenTest::SetUp();
        // Receipts go to the local listener, so a test can count print jobs and connections.
        UseNetworkReceiptPrinter(FPrinter.Port(), true);
        // Locations are off, and the clerk is not signed off after each order, so several presses
        // in one test run under the same clerk.
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
        });
        OpenTillForOnlineOrders(*FStore);
        // The clerk is added and then signed on; later presses run as this clerk.
        AddClerk(5, "Sam", "STANDARD");
        PutClerk(5, "Sam", "STANDARD");
        TBookingArrivals(*FStore).SetSite(CurrentBookingIdentityKey(FIdentity->Identity()), SITE);
        // Every booking item uses plu_code P1, so this catalog product is the one the imported
        // bill lines match.
        FStore->Sql().ExecSQL(
            TDbKind::dbCatalog,
            "INSERT INTO products (plu_code, name, price) VALUES ('P1','Soup',1);");
    }
    void TearDown() override
    {
        FIdentity.reset();
        TTillScreenTest::TearDown();
    }
    // Builds a booking and remembers it by id, so the check-in answer can return it. Its items
    // make 2 x 450 + 1 x 100 = 1000 pence, the 10.0 bill total expected later. The default deposit
    // of 500 pence reads as 5.00.
    TJson Booking(int64_t AId, const std::string &AName, const std::string &AType = "table",
                  int64_t ADeposit = 500)
    {
        TJson Result = {{"id", AId},
                        {"customer_id", SITE},
                        {"status", "CONFIRMED"},
                        {"starts_at", "2026-12-12 19:30:00"},
                        {"type", AType},
                        {"name", AName},
                        {"party_size", 2},
                        {"reference", "R" + std::to_string(AId)},
                        {"currency_code", "GBP"},
                        {"deposit_paid_pence", ADeposit},
                        {"items",
                         {{{"plu_code", "P1"},
                           {"name", "Soup"},
                           {"quantity", 2},
                           {"tax_rate", 0.2},
                           {"unit_price_pence", 450}},
                          {{"plu_code", "P1"},
                           {"name", "Bread"},
                           {"quantity", 1},
                           {"tax_rate", 0},
                           {"unit_price_pence", 100}}}}};
        FBookingsById[AId] = Result;
        return Result;
    }
    // Stores the list as the till's booking cache, which the bookings key shows. With no cache,
    // the key answers with a request to refresh instead.
    void Cache(const std::vector<TJson> &ABookings)
    {
        TJson List = TJson::array();
        for (const auto &Entry : ABookings)
            List.push_back(Entry);
        TBookingArrivals(*FStore).StoreCache(&List);
    }
    // Returns the new table's id, or 0 when the row cannot be read back.
    int32_t AddTable(const std::string &AName)
    {
        FStore->Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES (:p1);",
                              {AName});
        return FStore->Sql().QueryInteger(
            SALES, "SELECT id FROM restaurant_tables WHERE table_name=:p1;", {AName}, 0);
    }
    // Picks the named booking in the list dialog. AThen runs after the pick, so it can queue the
    // next modal the pick leads to.
    void QueuePick(const std::string &AName, const std::function<void()> &AThen = {})
    {
        QueueBookingPick(FDriver, AName, AThen);
    }
    // AText is captured by reference, so the caller's string must outlive the modal it waits for.
    void QueueBox(QString &AText, const QString &ACaption)
    {
        FDriver.Queue([&AText, ACaption](QWidget *AModal) {
            AText = static_cast<QMessageBox *>(AModal)->text();
            ClickCaption(AModal, ACaption);
        });
    }
    std::string BillField(int32_t ABillId, const std::string &AColumn)
    {
        return FStore->Sql().QueryString(SALES, "SELECT " + AColumn + " FROM bills WHERE id=:p1;",
                                         {ABillId}, "<none>");
    }
    // -1 signals a query that returned nothing.
    int32_t Count(const std::string &ASql)
    {
        return FStore->Sql().QueryInteger(SALES, ASql, {}, -1);
    }

    TTcpListener FPrinter;
    std::unique_ptr<TTestTillIdentity> FIdentity;
    std::map<int64_t, TJson> FBookingsById;
    std::string FAnswer;
    bool FOffline = false;
    int FCheckIns = 0;
    std::vector<std::string> FKeys;
};

// Neither refusal may leave a bill behind. An empty cache gives only a box, and a trainee clerk is
// refused by the mode check.
TEST_F(TBookingsTillTest, TheKeyRefusesOtherModesAndAnEmptyList)
{
    QString Text;
    QueueBox(Text, "OK");
    PressBookings();
    EXPECT_EQ(Text.toStdString(), "No bookings are saved on this till yet. A refresh has been "
                                  "requested. Open Bookings again after the next successful "
                                  "sync.");

    PutClerk(1, "Tia", "TRAINEE");
    PressBookings();
    EXPECT_EQ(Bar(), "FINISH CURRENT MODE BEFORE OPENING BOOKINGS");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 0);
}

// Two free tables are offered and T2 is chosen. The bill opens at T2 with 10.0 and the customer
// name, carries both booking lines and the 5.00 deposit, and needs one check-in.
TEST_F(TBookingsTillTest, ATableBookingArrivesAtTheTableChosenAndReopensAfterwards)
{
    AddTable("T1");
    const int32_t Table2 = AddTable("T2");
    Cache({Booking(1, "Ada")});

    QueuePick("Ada", [this] { QueueListChoice(FDriver, "T2"); });
    PressBookings();
    EXPECT_EQ(Bar(), "BOOKING ARRIVED");
    EXPECT_EQ(BarValue(), "T2");
    const int32_t BillId = Sale().Bill().Id;
    ASSERT_NE(BillId, 0);
    EXPECT_EQ(
        BillField(BillId, "status || '|' || table_id || '|' || total || '|' || customer_name"),
        "OPEN|" + std::to_string(Table2) + "|10.0|Ada");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_lines;"), 2);
    EXPECT_EQ(FStore->Sales().BillBookingDeposit(BillId), Amount(5.00));
    EXPECT_EQ(FCheckIns, 1);

    // Picked again: its open bill comes back without another check-in.
    Sale().CurrentBill().ForgetBill();
    QueuePick("Ada");
    PressBookings();
    EXPECT_EQ(Sale().Bill().Id, BillId);
    EXPECT_EQ(FCheckIns, 1);

    // Once the bill is PAID, picking the booking is refused with a box instead of reopening it.
    FStore->Sql().ExecSQL(SALES, "UPDATE bills SET status='PAID' WHERE id=:p1;", {BillId});
    Sale().CurrentBill().ForgetBill();
    QString Text;
    QueuePick("Ada", [&] { QueueBox(Text, "OK"); });
    PressBookings();
    EXPECT_EQ(Text.toStdString(), "This booking bill has already been completed.");
}

// The only table already holds another open bill. The press stops before reserving anything: the
// bill count stays at that one bill and nothing is posted.
TEST_F(TBookingsTillTest, NoFreeTableStopsBeforeAnythingIsReserved)
{
    const int32_t Table = AddTable("T1");
    const int32_t Other = FStore->Sales().CreateBill(5, "Sam", false);
    FStore->Sales().AssignBillToTable(Other, Table);
    Cache({Booking(1, "Ada")});
    QString Text;
    QueuePick("Ada", [&] { QueueBox(Text, "OK"); });
    PressBookings();
    EXPECT_EQ(Text.toStdString(), "No tables are free. Settle or move an existing table bill "
                                  "first.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 1);
    EXPECT_EQ(FCheckIns, 0);
}

// Event bookings need no table. A refusal marked safe to release removes the arrival row and
// closes its bill. An unreachable back office keeps the arrival PENDING with its error and leaves
// no bill current.
TEST_F(TBookingsTillTest, RefusedCheckInsReleaseOrKeepTheReservation)
{
    Cache({Booking(1, "Ada", "event"), Booking(2, "Bob", "event")});

    FAnswer =
        R"({"ok":false,"code":"BOOKING_ARRIVAL_REJECTED","safe_to_release_empty_bill":true,"message":"Checked in elsewhere."})";
    QString Text;
    QueuePick("Ada", [&] { QueueBox(Text, "OK"); });
    PressBookings();
    EXPECT_EQ(Text.toStdString(), "The booking arrival was rejected. Its unused bill and table "
                                  "reservation have been released.\nChecked in elsewhere.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM booking_arrivals;"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE status='CLOSED';"), 1);

    FAnswer.clear();
    FOffline = true;
    QueuePick("Bob", [&] { QueueBox(Text, "OK"); });
    PressBookings();
    EXPECT_EQ(Text.toStdString(), "Arrival is not confirmed on this till. Retry the same booking "
                                  "from Bookings; its reserved bill and key have been kept.\nThe "
                                  "Back Office could not be reached.");
    EXPECT_EQ(FStore->Sql().QueryString(
                  SALES, "SELECT state || '|' || last_error FROM booking_arrivals;", {}, ""),
              "PENDING|The Back Office could not be reached.");
    EXPECT_EQ(Sale().Bill().Id, 0);

    // The retry carries the same key and imports once.
    FOffline = false;
    QueuePick("Bob");
    PressBookings();
    EXPECT_EQ(Bar(), "BOOKING ARRIVED");
    EXPECT_EQ(BarValue(), "TABLE NOT ALLOCATED");
    // Three posts were made: the first booking's refused one, the second booking's offline one,
    // and its retry. The retry reused the second key, and only one bill is open.
    ASSERT_EQ(FKeys.size(), 3u);
    EXPECT_EQ(FKeys[1], FKeys[2]);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE status='OPEN';"), 1);
}

// Against the same 10.00 bill, a deposit of 1000 pence covers it exactly, while 1001 exceeds it by
// a penny.
TEST_F(TBookingsTillTest, ACoveredBookingBillCompletesOnItsDeposit)
{
    Cache({Booking(1, "Ada", "event", 1000), Booking(2, "Bob", "event", 1001)});
    QueuePick("Bob");
    PressBookings();
    const int32_t Over = Sale().Bill().Id;
    QString Text;
    QueueBox(Text, "OK");
    // The over-covered bill is refused with a box before any tender, and it stays OPEN.
    PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
    EXPECT_EQ(Text.toStdString(), "The booking deposit exceeds the bill. Add the remaining items "
                                  "or resolve the deposit refund before completing; this credit "
                                  "is not cash change.");
    EXPECT_EQ(BillField(Over, "status"), "OPEN");

    Sale().CurrentBill().ForgetBill();
    QueuePick("Ada");
    PressBookings();
    const int32_t Covered = Sale().Bill().Id;
    // "Yes" accepts completing the exactly covered bill. It is then paid with the method
    // BOOKING_DEPOSIT and a note naming the clerk.
    QueueBox(Text, "Yes");
    PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
    EXPECT_EQ(Text.toStdString(), "The booking bill is covered by its recorded deposit/payment. "
                                  "Complete it now without taking another payment?");
    EXPECT_EQ(BillField(Covered, "status || '|' || payment_method"), "PAID|BOOKING_DEPOSIT");
    EXPECT_NE(BillField(Covered, "notes")
                  .find("Completed by Sam using the verified booking "
                        "deposit."),
              std::string::npos);
    // The receipt alone: no drawer pulse.
    ASSERT_EQ(FPrinter.WaitForJobs(1).size(), 1u);
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 1u);
}

// With the back office unreachable, the arrival stays pending. Its reserved bill then refuses both
// completion from the bill list and the cash key.
TEST_F(TBookingsTillTest, APendingArrivalRefusesTenders)
{
    Cache({Booking(1, "Ada", "event")});
    FOffline = true;
    QString Text;
    QueuePick("Ada", [&] { QueueBox(Text, "OK"); });
    PressBookings();
    int32_t BillId = 0;
    int32_t TableId = 0;
    std::string TableName;
    std::string Key;
    bool Imported = false;
    // Reads the pending arrival's reserved bill id from the store, so the test can work on that
    // bill directly.
    ASSERT_TRUE(
        TBookingArrivals(*FStore).LoadArrival(1, BillId, TableId, TableName, Key, Imported));

    // Even with something on it, the bill waits for the arrival's confirmation.
    FStore->Sales().AddProductVariantToBill(BillId, 1, "Soup", Amount(4.50), 1.0, 1.0);
    // Reopened from the list, it is refused its completion as the cash key refuses it.
    OpenBillFromList(QString::fromStdString(OpenBillRow(BillId)), [&] { QueueBox(Text, "OK"); });
    EXPECT_EQ(Text.toStdString(), "Retry this pending arrival from Bookings before settling its "
                                  "bill.");
    Text.clear();
    QueueBox(Text, "OK");
    PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
    EXPECT_EQ(Text.toStdString(), "Retry this pending arrival from Bookings before settling its "
                                  "bill.");
    // After both refusals the bill is still OPEN.
    EXPECT_EQ(BillField(BillId, "status"), "OPEN");
}

} // namespace
