// A sale rung up and cashed on the till screen reaches our own back-office service and is
// listed by its sales export, on each engine; a service killed mid-sync loses nothing and
// stores nothing twice.
#include "uBackOfficeCommands.h"
#include "uBackOfficeHttp.h"
#include "uBackOfficeServiceFixture.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeSync.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTestCertificates.h"
#include "uTillIdentity.h"
#include "uTillTestSupport.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

const char EMAIL[] = "shop@example.com";

class TBackOfficeEndToEndTest : public TTillScreenTest,
                                public testing::WithParamInterface<const char *> {
protected:
    TBackOfficeEndToEndTest() { FServiceOptions.BackOfficePost = FTillPost.Post(); }
    void SetUp() override
    {
        FIdentity = std::make_unique<TTestTillIdentity>();
        FServiceOptions.MachineIdPath = FIdentity->Identity().MachineIdPath();
        TTillScreenTest::SetUp();
        if (std::string(GetParam()) == "postgresql") {
            FStoreText = FreshPostgresStore();
            if (FStoreText.empty())
                GTEST_SKIP() << "No PostgreSQL in this run.";
        } else {
            FStoreText = "sqlite:" + FServiceDir.Path() + "backoffice.sqlite";
        }
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
        });
        AddClerk(5, "Sam", "STANDARD");
        UseNetworkReceiptPrinter(FPrinter.Port(), true);
        FColaId = AddProduct("COLA", "Cola", 2.50);
        FService = std::make_unique<TTestBackOfficeService>(FStoreText);
        FCode = FService->AddAccountAndTill(EMAIL, FIdentity->Identity().TillMachineHash());
        FIdentity->Identity().SetTillSyncAccount(EMAIL, FCode);
    }

    void TearDown() override
    {
        Services().BackOffice().Stop();
        FService.reset();
        FIdentity.reset();
        TTillScreenTest::TearDown();
    }

    // Signs on, rings up a cola (2.50) and takes 5.00 cash for it; the bill's id.
    int32_t SellACola()
    {
        SignOn("5");
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        FStore->Sales().AddProductVariantToBill(BillId, FColaId, "Cola", Amount(2.50), 1.0, 1.0);
        OpenBillFromList(QString::fromStdString(OpenBillRow(BillId)));
        FDriver.Queue([](QWidget *AModal) {
            ClickCaption(AModal, "5");
            ClickCaption(AModal, "Enter");
        });
        PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
        return BillId;
    }

    int64_t LastSaleId()
    {
        return FStore->Sql().QueryInteger(TDbKind::dbSales, "SELECT MAX(id) FROM sales;", {}, 0);
    }

    // A store for a service child: on SQLite a file of its own with the same account and till,
    // as the in-process service holds its file; on PostgreSQL the same database.
    std::string ChildStore()
    {
        if (FStoreText.rfind("sqlite:", 0) != 0)
            return FStoreText;
        const std::string Store = "sqlite:" + FServiceDir.Path() + "child.sqlite";
        const auto Opened = OpenBackOfficeStore(Store);
        Opened->AddAccount(BackOfficeEmailKey(EMAIL), Sha256Hex(FCode));
        Opened->AddTill(BackOfficeEmailKey(EMAIL),
                        BackOfficeMachineHashKey(FIdentity->Identity().TillMachineHash()),
                        "Front till");
        return Store;
    }

    std::vector<TJson> ExportedSales(const std::string &AStore)
    {
        const char *Args[] = {"zelko-backoffice", "sales",       "export", "--email", EMAIL,
                              "--store",          AStore.c_str()};
        std::ostringstream Out, Err;
        EXPECT_EQ(RunBackOfficeCommand(7, Args, Out, Err), 0) << Err.str();
        std::vector<TJson> Lines;
        std::istringstream Text(Out.str());
        for (std::string Line; std::getline(Text, Line);)
            Lines.push_back(TJson::parse(Line));
        return Lines;
    }

    // The cycles' own records are written off the test's thread: read once they are.
    std::string Setting(const char *AKey)
    {
        if (Services().BackOffice().Manager())
            Services().BackOffice().Manager()->WaitForRecords();
        return TBackOfficeSettings(*FStore).Text(AKey, "");
    }

    TTcpListener FPrinter;
    TTempDir FServiceDir;
    std::string FStoreText;
    std::unique_ptr<TTestTillIdentity> FIdentity;
    std::unique_ptr<TTestBackOfficeService> FService;
    std::string FCode;
    int32_t FColaId = 0;
    // Where the screen's back-office link posts.
    TRoutedPost FTillPost;
};

TEST_P(TBackOfficeEndToEndTest, ACashSaleReachesTheBackOfficeOnceAndIsMarked)
{
    FTillPost.RouteTo(FService->TillPost());
    Services().BackOffice().Start();
    CollectBackOfficeCycle(Services().BackOffice()); // the start-up cycle, with nothing to send
    const int32_t BillId = SellACola();
    // The completed sale asked for a cycle; collect it as the timer would.
    CollectBackOfficeCycle(Services().BackOffice());

    const int64_t SaleId = LastSaleId();
    ASSERT_GT(SaleId, 0);
    EXPECT_EQ(Setting("backoffice_last_error"), "");
    EXPECT_EQ(Setting("backoffice_last_sale_id"), std::to_string(SaleId));
    EXPECT_EQ(FStore->Sql().QueryInteger(
                  TDbKind::dbSales, "SELECT sync_pending FROM bill_audit WHERE local_bill_id=:p1",
                  {BillId}, -1),
              0);

    const std::vector<TJson> Sales = ExportedSales(FStoreText);
    ASSERT_EQ(Sales.size(), 1u);
    EXPECT_EQ(Sales[0]["till_name"], "Front till");
    EXPECT_FALSE(Sales[0]["received_at"].get<std::string>().empty());
    const TJson &Sale = Sales[0]["sale"];
    EXPECT_EQ(Sale["local_sale_id"], SaleId);
    EXPECT_EQ(Sale["total_pence"], 250);
    EXPECT_EQ(Sale["clerk_name"], "Sam");
    ASSERT_EQ(Sale["lines"].size(), 1u);
    EXPECT_EQ(Sale["lines"][0]["product_name"], "Cola");
    EXPECT_EQ(Sale["lines"][0]["line_total_pence"], 250);
    ASSERT_EQ(Sale["tenders"].size(), 1u);
    EXPECT_EQ(Sale["tenders"][0]["amount_pence"], 500);

    // A later period sends nothing new and stores nothing twice.
    FClock.Tick += 30000;
    Services().BackOffice().Manager()->TimerTick();
    CollectBackOfficeCycle(Services().BackOffice());
    EXPECT_EQ(ExportedSales(FStoreText).size(), 1u);
}

// A till whose system store lacks the service's authority: the service is up and answering,
// and the preferences and the log say it is the certificate, not the network.
TEST_P(TBackOfficeEndToEndTest, AnUntrustedCertificateIsNamedInTheLastErrorAndTheLog)
{
    THttpsTestRoute Route = FService->Route();
    Route.CaFile = FServiceDir.Path() + "other-authority.pem";
    WriteFileText(Route.CaFile, TestAuthorityPem(TTestAuthority::taOther));
    FTillPost.RouteTo(BackOfficeRoutePost(Route));
    TStandardErrorCapture Log;
    Services().BackOffice().Start();
    WaitForBackOfficeWorker(Services().BackOffice());
    Services().BackOffice().Manager()->TimerTick();
    const std::string LastError = Setting("backoffice_last_error");
    EXPECT_EQ(LastError.rfind("The Back Office service did not respond. Cause: the certificate "
                              "of backoffice.zelko-epos.com is not trusted by this till",
                              0),
              0u)
        << LastError;
    EXPECT_NE(Log.Text().find("The Back Office service did not respond. Cause: the certificate"),
              std::string::npos)
        << Log.Text();
}

TEST_P(TBackOfficeEndToEndTest, AServiceKilledBeforeAnsweringLosesNothingAndStoresOnce)
{
    const std::string Store = ChildStore();
    std::optional<TBackOfficeServiceChild> Child;
    Child.emplace(*FService, Store,
                  std::vector<std::string>{"ZELKO_TEST_PAUSE_BEFORE_COMMIT_MS=60000"});
    ASSERT_NE(Child->Port(), 0) << Child->StandardError();
    FTillPost.RouteTo(BackOfficeRoutePost(Child->Route()));
    SellACola();
    // The first cycle carries the sale; the service dies inside its transaction.
    Services().BackOffice().Start();
    ASSERT_TRUE(WaitForOpenBackOfficeTransaction(Store));
    Child->Kill();
    WaitForBackOfficeWorker(Services().BackOffice());
    Services().BackOffice().Manager()->TimerTick();
    EXPECT_FALSE(Setting("backoffice_last_error").empty());
    EXPECT_EQ(Setting("backoffice_last_sale_id"), "");

    EXPECT_TRUE(ExportedSales(Store).empty());
    Child.emplace(*FService, Store);
    ASSERT_NE(Child->Port(), 0) << Child->StandardError();
    FTillPost.RouteTo(BackOfficeRoutePost(Child->Route()));
    FClock.Tick += 30000;
    Services().BackOffice().Manager()->TimerTick();
    CollectBackOfficeCycle(Services().BackOffice());
    EXPECT_EQ(Setting("backoffice_last_error"), "");
    EXPECT_EQ(Setting("backoffice_last_sale_id"), std::to_string(LastSaleId()));
    // Sent again, stored once.
    FClock.Tick += 30000;
    Services().BackOffice().Manager()->TimerTick();
    CollectBackOfficeCycle(Services().BackOffice());
    EXPECT_EQ(ExportedSales(Store).size(), 1u);
}

TEST_P(TBackOfficeEndToEndTest, RowsChangedWhileTheAnswerIsHeldGoAgainAndTheServiceEndsWithThem)
{
    const TBackOfficePost ToService = FService->TillPost();
    // The service stores the request at once; its answer reaches the till only when let go.
    std::mutex Lock;
    std::condition_variable Released;
    bool Hold = true;
    bool Stored = false;
    // The screen does nothing here: a link of the test's own stands for its services.
    TBackOfficeLink Link(*FStore, FPrinters, FIdentity->Identity(),
                         [&](const std::string &APath, const std::string &ABody,
                             std::string &AResponse, std::string &AError) {
                             const bool Posted = ToService(APath, ABody, AResponse, AError);
                             std::unique_lock<std::mutex> Guard(Lock);
                             Stored = true;
                             Released.notify_all();
                             Released.wait(Guard, [&] { return !Hold; });
                             return Posted;
                         });
    const auto Exec = [this](TDbKind AKind, const char *ASql) {
        FStore->Sql().ExecSQL(AKind, ASql);
    };
    Exec(TDbKind::dbSales, "INSERT INTO bills (bill_no, user_id, user_name, status, opened_at) "
                           "VALUES (900, 5, 'Sam', 'OPEN', '2024-03-05 09:00:00')");
    Exec(TDbKind::dbAttendance,
         "INSERT INTO attendance_entries (id, user_id, user_number, user_name, clock_in_at, "
         "shift_id) VALUES (1, 5, 5, 'Sam', '2024-03-05 08:00:00', 'S1')");
    Exec(TDbKind::dbSales, "INSERT INTO cash_reconciliation_sessions (id, status, opened_at) "
                           "VALUES (1, 'OPEN', '2024-03-05 07:00:00')");
    Link.Start();
    // The worker reads the request beside the screen: the changes come once it is stored.
    {
        std::unique_lock<std::mutex> Guard(Lock);
        ASSERT_TRUE(Released.wait_for(Guard, std::chrono::minutes(1), [&] { return Stored; }));
    }
    // While the answer is held: the bill is settled, the clerk clocks out, the session closes.
    Exec(TDbKind::dbSales, "UPDATE bills SET status='PAID', closed_at='2024-03-05 09:30:00' "
                           "WHERE bill_no=900");
    Exec(TDbKind::dbAttendance, "UPDATE attendance_entries SET clock_out_at='2024-03-05 "
                                "09:31:00', sync_pending=1 WHERE id=1");
    Exec(TDbKind::dbSales, "UPDATE cash_reconciliation_sessions SET status='CLOSED', "
                           "closed_at='2024-03-05 09:32:00', sync_pending=1 WHERE id=1");
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Hold = false;
    }
    Released.notify_all();
    CollectBackOfficeCycle(Link);
    EXPECT_EQ(Setting("backoffice_last_error"), "");
    const auto Pending = [this](TDbKind AKind, const char *ATable) {
        return FStore->Sql().QueryInteger(
            AKind, std::string("SELECT COUNT(*) FROM ") + ATable + " WHERE sync_pending=1", {}, -1);
    };
    EXPECT_EQ(Pending(TDbKind::dbSales, "bill_audit"), 1);
    EXPECT_EQ(Pending(TDbKind::dbAttendance, "attendance_entries"), 1);
    EXPECT_EQ(Pending(TDbKind::dbSales, "cash_reconciliation_sessions"), 1);

    // The next request carries the new state; the service ends holding it, and the rows clear.
    FClock.Tick += 30000;
    Link.Manager()->TimerTick();
    CollectBackOfficeCycle(Link);
    EXPECT_EQ(Pending(TDbKind::dbSales, "bill_audit"), 0);
    EXPECT_EQ(Pending(TDbKind::dbAttendance, "attendance_entries"), 0);
    EXPECT_EQ(Pending(TDbKind::dbSales, "cash_reconciliation_sessions"), 0);
    std::map<std::string, TJson> Current;
    for (const TStoredRow &Row : FService->Store().RowsOf(1))
        if (Row.Current)
            Current[Row.Kind] = TJson::parse(Row.Body);
    EXPECT_EQ(Current["bill"]["status"], "PAID");
    EXPECT_EQ(Current["attendance"]["clock_out_at"], "2024-03-05T09:31:00Z");
    EXPECT_EQ(Current["reconciliation_session"]["status"], "CLOSED");
}

INSTANTIATE_TEST_SUITE_P(Engines, TBackOfficeEndToEndTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

} // namespace
