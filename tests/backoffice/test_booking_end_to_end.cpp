// A booking added at our own back-office service reaches the till with a sync, once however
// often it is added, and its party arrives at the till: confirmed once by the service, even
// when the confirmation is lost on its way back, refused when another till had it first, and
// kept while the service is away.
#include "uBackOfficeCommands.h"
#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServiceFixture.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeSync.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uBookingArrivals.h"
#include "uBookingTestSupport.h"
#include "uSalesStore.h"
#include "uTcpRelay.h"
#include "uTillIdentity.h"
#include "uTillTestSupport.h"

#include <QMessageBox>

#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

const char BOOKING_EMAIL[] = "bistro@example.com";
const char CODE[] = "0123456789abcdef0123456789abcdef";
// Stored as the bar till's hash key as it stands, without BackOfficeMachineHashKey, and sent the
// same way in the rival check-in, so the service sees a second till of the same account.
const char OTHER_HASH[] = "0badc0de";

class TBookingEndToEndTest : public TTillScreenTest {
protected:
    TBookingEndToEndTest()
    {
        // Both the sync and the check-in post through FTillPost, so one RouteTo later re-aims both
        // at once.
        FServiceOptions.BackOfficePost = FTillPost.Post();
        FServiceOptions.CheckInPost = FTillPost.Post();
    }
    void SetUp() override
    {
        // The identity is made before TTillScreenTest::SetUp so that its machine id path is
        // already in the options when the base set-up runs.
        FIdentity = std::make_unique<TTestTillIdentity>();
        FServiceOptions.MachineIdPath = FIdentity->Identity().MachineIdPath();
        TTillScreenTest::SetUp();
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
        });
        AddClerk(5, "Sam", "STANDARD");
        PutClerk(5, "Sam", "STANDARD");
        // SOUP and WINE match the booking's plu codes; the bill takes its prices from the
        // booking's items, not from these catalogue prices of 1.
        FStore->Sql().ExecSQL(TDbKind::dbCatalog,
                              "INSERT INTO products (plu_code, name, price) VALUES "
                              "('SOUP','Soup',1),('WINE','Wine',1);");
        // T1 is the only table, and the one ArriveAda picks when asked.
        FStore->Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES ('T1');");
        // The service's store is made and the booking added before it serves, as SQLite holds
        // the file for one service.
        FCertificates = std::make_unique<TTestBackOfficeService>();
        FStoreText = "sqlite:" + FServiceDir.Path() + "bookings.sqlite";
        {
            // The braces close Opened before AddBooking's command and the child open the same
            // file.
            const auto Opened = OpenBackOfficeStore(FStoreText);
            // The store keeps only the Sha256Hex of the code, while the till identity holds the
            // code itself.
            Opened->AddAccount(BackOfficeEmailKey(BOOKING_EMAIL), Sha256Hex(CODE));
            Opened->AddTill(BackOfficeEmailKey(BOOKING_EMAIL),
                            BackOfficeMachineHashKey(FIdentity->Identity().TillMachineHash()),
                            "Front till");
            // The second till is only used by the test where another till checks the party in
            // first.
            Opened->AddTill(BackOfficeEmailKey(BOOKING_EMAIL), OTHER_HASH, "Bar till");
            // FindTill fills FTill, whose Id ServiceBookings uses to list this till's site.
            ASSERT_TRUE(Opened->FindTill(
                BackOfficeEmailKey(BOOKING_EMAIL),
                BackOfficeMachineHashKey(FIdentity->Identity().TillMachineHash()), FTill));
        }
        FIdentity->Identity().SetTillSyncAccount(BOOKING_EMAIL, CODE);
        // The booking is added before the child starts, so the first sync already lists it as
        // booking 1.
        AddBooking();
        FService.emplace(*FCertificates, FStoreText);
        // A port of 0 means the child did not serve; its standard error is printed to show why.
        ASSERT_NE(FService->Port(), 0) << FService->StandardError();
        FRoute = FService->Route();
        FTillPost.RouteTo(BackOfficeRoutePost(FRoute));
        // The link starts only once the posts are routed, and one cycle is collected so each test
        // begins with the booking already cached.
        Services().BackOffice().Start();
        CollectBackOfficeCycle(Services().BackOffice());
    }
    void TearDown() override
    {
        // Teardown runs in reverse: the link stops before the child it posts to goes, and the
        // child goes before the certificates it borrows.
        Services().BackOffice().Stop();
        FService.reset();
        FCertificates.reset();
        FIdentity.reset();
        TTillScreenTest::TearDown();
    }
    // A table booking with two items and a 10.00 deposit, added with the service's command;
    // what the command printed.
    void AddBooking(int APartySize = 2, const std::string &AOut = "Booking 1 added.\n")
    {
        // The deposit of 1000 pence is the 10.00 checked on the bill; reusing the reference WEB-7
        // is what makes a second add replace booking 1.
        const std::string Booking = TJson{{"status", "CONFIRMED"},
                                          {"starts_at", "2026-12-12 19:30:00"},
                                          {"type", "table"},
                                          {"name", "Ada Lovelace"},
                                          {"party_size", APartySize},
                                          {"reference", "WEB-7"},
                                          {"currency_code", "GBP"},
                                          {"deposit_paid_pence", 1000},
                                          {"items",
                                           {{{"plu_code", "SOUP"},
                                             {"name", "Soup"},
                                             {"quantity", 2},
                                             {"tax_rate", 0.2},
                                             {"unit_price_pence", 450}},
                                            {{"plu_code", "WINE"},
                                             {"name", "Wine"},
                                             {"quantity", 1},
                                             {"tax_rate", 0.2},
                                             {"unit_price_pence", 2200}}}}}
                                        .dump();
        // The 9 passed to RunBackOfficeCommand is the count of these arguments, so adding one
        // means changing both.
        const char *Args[] = {"zelko-backoffice", "booking",     "add",
                              "--email",          BOOKING_EMAIL, "--booking",
                              Booking.c_str(),    "--store",     FStoreText.c_str()};
        std::ostringstream Out, Err;
        // An ASSERT here returns only from this helper, not from the calling test.
        ASSERT_EQ(RunBackOfficeCommand(9, Args, Out, Err), 0) << Err.str();
        EXPECT_EQ(Out.str(), AOut);
    }
    // The service's bookings of this till's site.
    std::vector<TJson> ServiceBookings()
    {
        std::vector<std::string> Texts;
        // bsuCommand opens the store beside the running child; a result above zero is expected.
        EXPECT_GT(OpenBackOfficeStore(FStoreText, TBackOfficeStoreUse::bsuCommand)
                      ->BookingsOfTill(FTill.Id, Texts),
                  0);
        std::vector<TJson> Bookings;
        for (const std::string &Text : Texts)
            Bookings.push_back(TJson::parse(Text));
        return Bookings;
    }
    // at(0) throws if the site has no booking, so this relies on booking 1 being listed first.
    bool ArrivedAtService() { return ServiceBookings().at(0).contains("arrival"); }
    // Presses BOOKINGS, picks the booking and table T1 when asked, and keeps any box's text.
    void ArriveAda(QString *ABox = nullptr, bool AChooseTable = true)
    {
        // The answers are queued before PressBookings because the dialogs they answer open during
        // the press.
        QueueBookingPick(FDriver, "Ada Lovelace", [this, ABox, AChooseTable] {
            const auto Box = [this, ABox] {
                // Without ABox nothing is queued for a message box.
                if (ABox)
                    FDriver.Queue([ABox](QWidget *AModal) {
                        *ABox = static_cast<QMessageBox *>(AModal)->text();
                        ClickCaption(AModal, "OK");
                    });
            };
            // A retry passes false, since its reservation already holds the table and no list is
            // shown.
            if (AChooseTable)
                QueueListChoice(FDriver, "T1", Box);
            else
                Box();
        });
        PressBookings();
    }
    std::string Arrival(const char *AColumn)
    {
        return FStore->Sql().QueryString(
            SALES, std::string("SELECT ") + AColumn + " FROM booking_arrivals WHERE booking_id=1;",
            {}, "<none>");
    }

    TTempDir FServiceDir;
    std::string FStoreText;
    std::unique_ptr<TTestTillIdentity> FIdentity;
    // The in-process service only lends its test certificates to the child.
    std::unique_ptr<TTestBackOfficeService> FCertificates;
    // Optional, so the child can be started once its store is ready and stopped in TearDown.
    std::optional<TBackOfficeServiceChild> FService;
    THttpsTestRoute FRoute;
    // Where the screen's back-office link posts, the check-in included.
    TRoutedPost FTillPost;
    TBackOfficeTill FTill;
};

TEST_F(TBookingEndToEndTest, ASyncedBookingArrivesAsItsBillAndIsConfirmedOnce)
{
    // An empty last error shows that the sync collected in SetUp cached the booking without
    // failing.
    EXPECT_EQ(TBackOfficeSettings(*FStore).Text("booking_cache_last_error", ""), "");
    const TJson Listed = TBookingArrivals(*FStore).LoadCached();
    ASSERT_EQ(Listed.size(), 1u);
    EXPECT_EQ(Listed[0]["customer_id"], TBookingArrivals(*FStore).BookingSiteId());
    EXPECT_GT(TBookingArrivals(*FStore).BookingSiteId(), 0);

    ArriveAda();
    EXPECT_EQ(Bar(), "BOOKING ARRIVED");
    EXPECT_EQ(BarValue(), "T1");
    const int32_t BillId = Sale().Bill().Id;
    // The total 31.0 is 2 × 450 + 1 × 2200 = 3100 pence; the 10.00 deposit is kept apart, not
    // subtracted.
    EXPECT_EQ(
        FStore->Sql().QueryString(SALES,
                                  "SELECT status || '|' || total || '|' || customer_name FROM "
                                  "bills WHERE id=:p1;",
                                  {BillId}, ""),
        "OPEN|31.0|Ada Lovelace");
    // One bill line for each of the booking's two items.
    EXPECT_EQ(FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_lines;", {}, -1), 2);
    EXPECT_EQ(FStore->Sales().BillBookingDeposit(BillId), Amount(10.00));
    // The service records the arrival with this till's bill id and the same key as the local row.
    const TJson Confirmed = ServiceBookings().at(0);
    EXPECT_EQ(Confirmed["arrival"]["local_bill_id"], BillId);
    EXPECT_EQ(Confirmed["arrival"]["arrival_key"], Arrival("arrival_key"));
    EXPECT_EQ(Arrival("state"), "IMPORTED");
}

TEST_F(TBookingEndToEndTest, TheSameBookingAddedAgainIsOneBookingAtTheTill)
{
    // The operator corrects the party: the same reference, added beside the running service.
    AddBooking(4, "Booking 1 replaced.\n");
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    EXPECT_EQ(TBackOfficeSettings(*FStore).Text("booking_cache_last_error", ""), "");
    const TJson Listed = TBookingArrivals(*FStore).LoadCached();
    // Still one cached booking, id 1, now with party size 4: replaced, not added.
    ASSERT_EQ(Listed.size(), 1u) << Listed.dump();
    EXPECT_EQ(Listed[0]["id"], 1);
    EXPECT_EQ(Listed[0]["party_size"], 4);
}

TEST_F(TBookingEndToEndTest, ALostConfirmationIsRetriedWithTheSameKeyAndImportsOnce)
{
    // The relay sits between the till and the child, and the route is re-applied so that posts go
    // through it.
    TTcpRelay Relay(FService->Port());
    FRoute.Port = Relay.Port();
    FTillPost.RouteTo(BackOfficeRoutePost(FRoute));
    // The answer is dropped once the service has recorded the arrival, so the service has it but
    // the till never hears back.
    Relay.DropAnswerOnce([this] { return ArrivedAtService(); });
    QString Box;
    ArriveAda(&Box);
    // rfind with position 0 is a prefix test; the box text may carry more after this sentence.
    EXPECT_EQ(Box.toStdString().rfind("Arrival is not confirmed on this till. Retry the same "
                                      "booking from Bookings; its reserved bill and key have "
                                      "been kept.\n",
                                      0),
              0u)
        << Box.toStdString();
    // PENDING with its key kept is what lets the retry send the same key.
    EXPECT_EQ(Arrival("state"), "PENDING");
    const std::string Key = Arrival("arrival_key");
    EXPECT_TRUE(ArrivedAtService());

    // The retry needs no table: the reservation has it.
    ArriveAda(nullptr, false);
    EXPECT_EQ(Bar(), "BOOKING ARRIVED");
    // The retry reuses the pending key and the same bill: one bill, two lines, no duplicate
    // import.
    EXPECT_EQ(Arrival("state || '|' || arrival_key"), "IMPORTED|" + Key);
    EXPECT_EQ(FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bills;", {}, -1), 1);
    EXPECT_EQ(FStore->Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_lines;", {}, -1), 2);
    EXPECT_EQ(ServiceBookings().at(0)["arrival"]["arrival_key"], Key);
}

TEST_F(TBookingEndToEndTest, AnotherTillsArrivalReleasesThisTillsEmptyBill)
{
    // The bar till checks the party in first, with its own bill.
    const TJson Other = {
        {"action", "booking_check_in"}, {"email", BOOKING_EMAIL}, {"account_code", CODE},
        {"machine_hash", OTHER_HASH},   {"booking_id", 1},        {"arrival_key", "OTHER-KEY"},
        {"local_bill_id", 40},          {"table_id", 0},          {"table_name", ""}};
    std::string Answer;
    std::string Error;
    ASSERT_TRUE(FTillPost.Post()("/api/backoffice-sync.php", Other.dump(), Answer, Error)) << Error;
    ASSERT_EQ(TJson::parse(Answer)["ok"], true) << Answer;

    QString Box;
    ArriveAda(&Box);
    EXPECT_EQ(Box.toStdString(), "The booking arrival was rejected. Its unused bill and table "
                                 "reservation have been released.\nThis booking has already "
                                 "arrived on another till or bill.");
    // The rejected arrival leaves no local arrival row.
    EXPECT_EQ(Arrival("state"), "<none>");
    // The reserved bill is closed, its table cleared (COALESCE turns the null table_id into 0),
    // and the notes record why.
    EXPECT_EQ(FStore->Sql().QueryString(SALES,
                                        "SELECT status || '|' || COALESCE(table_id,0) || '|' || "
                                        "notes FROM bills;",
                                        {}, ""),
              "CLOSED|0|Booking WEB-7 - arrival awaiting confirmation - server rejected arrival; "
              "empty reservation released");
    // The service keeps the first till's key and does not take this till's.
    EXPECT_EQ(ServiceBookings().at(0)["arrival"]["arrival_key"], "OTHER-KEY");
}

TEST_F(TBookingEndToEndTest, WithTheServiceStoppedTheReservationIsKept)
{
    // The link stops before the child is terminated, so no cycle runs against a vanished service;
    // Terminate returning 0 means it ended cleanly.
    Services().BackOffice().Stop();
    EXPECT_EQ(FService->Terminate(), 0);
    QString Box;
    ArriveAda(&Box);
    EXPECT_EQ(Box.toStdString().rfind("Arrival is not confirmed on this till.", 0), 0u)
        << Box.toStdString();
    EXPECT_EQ(Arrival("state"), "PENDING");
    // A pending arrival keeps the failure text, so last_error is not empty.
    EXPECT_NE(Arrival("last_error"), "");
    // The reserved bill stays OPEN while the service is away, ready for a retry.
    EXPECT_EQ(FStore->Sql().QueryString(SALES, "SELECT status FROM bills;", {}, ""), "OPEN");
}

} // namespace
