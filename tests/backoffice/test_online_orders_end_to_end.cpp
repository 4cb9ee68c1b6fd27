// Online orders from end to end: queued with `order add` on our back-office service, fetched
// by the till's sync over verified HTTPS, printed on a network printer, finished by a clerk on
// the till screen, and every outcome heard by the service; on each store engine.
#include "uBackOfficeServiceFixture.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeSync.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uOnlineOrderFixture.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTillIdentity.h"
#include "uTillTestSupport.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

const char ORDERS_EMAIL[] = "till@example.com";
const std::string DRAWER_PULSE("\x1B\x70\x00\x19\xFA", 5);
const char PRINTED[] = "Kitchen/order ticket printed.";
const char REJECTED[] = "The online order has no bill details.";

class TOnlineOrderEndToEndTest : public TTillScreenTest,
                                 public testing::WithParamInterface<const char *> {
protected:
    TOnlineOrderEndToEndTest() { FServiceOptions.BackOfficePost = FTillPost.Post(); }
    void SetUp() override
    {
        FIdentity = std::make_unique<TTestTillIdentity>();
        FServiceOptions.MachineIdPath = FIdentity->Identity().MachineIdPath();
        TTillScreenTest::SetUp();
        std::string StoreText;
        if (!StoreForEngine(GetParam(), StoreText))
            GTEST_SKIP() << "No PostgreSQL in this run.";
        FService = std::make_unique<TTestBackOfficeService>(StoreText);
        FIdentity->Identity().SetTillSyncAccount(
            ORDERS_EMAIL,
            FService->AddAccountAndTill(ORDERS_EMAIL, FIdentity->Identity().TillMachineHash()));
        FTillPost.RouteTo(FService->TillPost());
        // Kitchen tickets and receipts go to the network printer, the cash drawer on it.
        UseNetworkReceiptPrinter(FPrinter.Port(), true);
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
            APreferences.DailyReconciliationEnabled = true;
        });
        AddClerk(5, "Sam", "STANDARD");
        PutClerk(5, "Sam", "STANDARD");
    }

    void TearDown() override
    {
        Services().BackOffice().Stop();
        FService.reset();
        FIdentity.reset();
        TTillScreenTest::TearDown();
    }

    // `order add` of the order for this till, by its machine hash.
    void AddOrder(const TJson &AOrder)
    {
        const std::string File = FDir.Path() + "order.json";
        WriteFileText(File, AOrder.dump());
        std::string Out;
        std::string Error;
        ASSERT_EQ(FService->RunCommand({"order", "add", "--email", ORDERS_EMAIL, "--machine-hash",
                                        FIdentity->Identity().TillMachineHash(), "--file", File},
                                       Out, Error),
                  0)
            << Error;
    }
    int32_t BillOf(const std::string &AKey)
    {
        return FStore->Sql().QueryInteger(SALES,
                                          "SELECT local_bill_id FROM online_order_receipts WHERE "
                                          "order_key=:p1;",
                                          {AKey}, 0);
    }
    int Count(const std::string &ASql) { return FStore->Sql().QueryInteger(SALES, ASql, {}, -1); }
    void QueueBox(QString &ATitle, QString &AText, const QString &ACaption,
                  const std::string &AGrab = "", const std::function<void()> &AThen = {})
    {
        QueueBoxAnswer(FDriver, ATitle, AText, ACaption, AGrab, AThen);
    }

    std::unique_ptr<TTestTillIdentity> FIdentity;
    std::unique_ptr<TTestBackOfficeService> FService;
    // Each sync's health probe connects without printing; only what was printed counts here.
    TTcpListener FPrinter{TSilentConnections::Ignored};
    // Where the screen's back-office link posts.
    TRoutedPost FTillPost;
};

TEST_P(TOnlineOrderEndToEndTest, OrdersArriveOnceAreFinishedAtTheTillAndTheServiceHearsEachOutcome)
{
    TJson Prepaid = PrepaidOnlineOrder("K1");
    Prepaid["external_order_number"] = "W-1";
    AddOrder(Prepaid);
    // `order add` refuses an order without its bill; one queued by another way before the
    // service checked them is still refused at the till and reported.
    FService->Store().QueueOnlineOrder(ORDERS_EMAIL, FIdentity->Identity().TillMachineHash(), "R1",
                                       R"({"order_key":"R1","external_order_number":"W-R"})");

    // The till is closed: nothing is taken, and the service keeps sending both.
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM online_order_receipts;"), 0);
    EXPECT_EQ(FService->ListedOrders(ORDERS_EMAIL),
              (std::vector<std::string>{"K1|QUEUED|0|", "R1|QUEUED|0|"}));

    // Opened: the prepaid order is parked with its ticket printed once, the other refused, and
    // the service hears both; nothing comes twice however often the till syncs.
    OpenTillForOnlineOrders(*FStore);
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    const int32_t Bill = BillOf("K1");
    ASSERT_GT(Bill, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 1);
    EXPECT_EQ(
        FStore->Sql().QueryString(SALES, "SELECT status FROM bills WHERE id=:p1;", {Bill}, ""),
        "STORED");
    const std::string Stored = "Stored as bill " + std::to_string(Bill) + ". " + PRINTED;
    EXPECT_EQ(FService->ListedOrders(ORDERS_EMAIL),
              (std::vector<std::string>{"K1|RECEIVED|" + std::to_string(Bill) + "|" + Stored,
                                        std::string("R1|REJECTED|0|") + REJECTED}));
    EXPECT_TRUE(FStore->Sales().BuildOnlineOrderAcknowledgements().empty());
    ASSERT_EQ(FPrinter.WaitForJobs(1).size(), 1u);

    // Reopened from Open Bills: not yet; then cash, Yes: paid online, with a receipt and
    // neither a drawer pulse nor a second ticket.
    QString Title;
    QString Text;
    QueueListChoice(FDriver, "Online W-1", [&] { QueueBox(Title, Text, "No"); });
    PressFunctionTile({"OPEN_BILLS", "RESUME"});
    EXPECT_EQ(Sale().Bill().Id, Bill);
    EXPECT_EQ(Text.toStdString(), "This online order is already paid (Online payment - "
                                  "sumup).\n\nComplete it without taking another payment?");
    QueueBox(Title, Text, "Yes");
    PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
    EXPECT_EQ(FStore->Sql().QueryString(SALES,
                                        "SELECT status || '|' || payment_method FROM bills "
                                        "WHERE id=:p1;",
                                        {Bill}, ""),
              "PAID|ONLINE");
    EXPECT_EQ(Bar(), "BILL FINALISED");
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    EXPECT_EQ(FPrinter.WaitForJobs(2).size(), 2u);

    // The printer is down when the next order comes: the clerk is told, and so is the service.
    UseNetworkReceiptPrinter(ClosedLocalPort(), true);
    TJson Later = OnlineOrder("K2");
    Later["external_order_number"] = "W-2";
    AddOrder(Later);
    Title.clear();
    QueueBox(Title, Text, "OK", "online_printing_failed.png");
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    // The box is shown, not run: the sync has ended before the clerk reads it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Title.isEmpty(); }, "the printing warning"));
    EXPECT_EQ(Title, "Online order printing");
    EXPECT_TRUE(Text.startsWith("Online order W-2: ")) << Text.toStdString();
    EXPECT_TRUE(Text.endsWith(" The order remains in Open Bills and will not be printed again "
                              "automatically."))
        << Text.toStdString();
    const int32_t LaterBill = BillOf("K2");
    std::vector<std::string> Listed = FService->ListedOrders(ORDERS_EMAIL);
    ASSERT_EQ(Listed.size(), 3u);
    EXPECT_NE(Listed[2].find("K2|RECEIVED|" + std::to_string(LaterBill) + "|Stored as bill " +
                             std::to_string(LaterBill) +
                             ". WARNING: kitchen/order ticket did not print successfully to "
                             "every target: "),
              std::string::npos)
        << Listed[2];

    // Back up: reopened, Yes, and the ticket is reprinted; the service hears of it.
    UseNetworkReceiptPrinter(FPrinter.Port(), true);
    QString OutcomeTitle;
    QString Outcome;
    QueueListChoice(FDriver, "Online W-2", [&] {
        QueueBox(Title, Text, "Yes", "", [&] { QueueBox(OutcomeTitle, Outcome, "OK"); });
    });
    PressFunctionTile({"OPEN_BILLS", "RESUME"});
    EXPECT_EQ(Title, "Reprint online kitchen ticket?");
    EXPECT_EQ(Bar(), "ONLINE TICKET REPRINTED");
    EXPECT_EQ(Outcome, "The kitchen/order ticket was reprinted successfully.");
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    Listed = FService->ListedOrders(ORDERS_EMAIL);
    ASSERT_EQ(Listed.size(), 3u);
    EXPECT_NE(Listed[2].find(" Manual kitchen ticket reprint started; outcome is not yet "
                             "confirmed. Manual kitchen ticket reprint completed successfully "
                             "by Sam."),
              std::string::npos)
        << Listed[2];
    EXPECT_TRUE(FStore->Sales().BuildOnlineOrderAcknowledgements().empty());

    // Two tickets and a receipt in all; no drawer pulse in any of them.
    const std::vector<std::string> Jobs = FPrinter.WaitForJobs(3);
    ASSERT_EQ(Jobs.size(), 3u);
    for (const std::string &Job : Jobs)
        EXPECT_EQ(Job.find(DRAWER_PULSE), std::string::npos);
    EXPECT_EQ(FPrinter.StopAndCountConnections(), 3u);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, TOnlineOrderEndToEndTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

} // namespace
