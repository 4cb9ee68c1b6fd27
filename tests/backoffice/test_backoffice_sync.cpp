// The sync manager's scheduling on the test clock, with a scripted back office answering on
// the worker thread and every call on the main thread's store checked to stay on it.
#include "uBackOfficeRequest.h"
#include "uBackOfficeServiceFixture.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"
#include "uBackOfficeSync.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uBackgroundNoticeBox.h"
#include "uModalDriver.h"
#include "uOnlineOrderFixture.h"
#include "uPrinterSandbox.h"
#include "uSalesStore.h"
#include "uTcpListener.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"
#include "uTillServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// A back office in memory: answers each POST with a function of the body, optionally held
// until the test lets it go.
class TScriptedBackOffice {
public:
    using TAnswer =
        std::function<bool(const std::string &ABody, std::string &AResponse, std::string &AError)>;

    explicit TScriptedBackOffice(TAnswer AAnswer) : FAnswer(std::move(AAnswer)) {}

    TBackOfficePost Post()
    {
        return [this](const std::string &, const std::string &ABody, std::string &AResponse,
                      std::string &AError) {
            std::unique_lock<std::mutex> Lock(FMutex);
            FBodies.push_back(ABody);
            FCondition.wait(Lock, [this] { return !FHeld; });
            return FAnswer(ABody, AResponse, AError);
        };
    }
    void Hold()
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        FHeld = true;
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FHeld = false;
        }
        FCondition.notify_all();
    }
    size_t Posts()
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        return FBodies.size();
    }
    std::string Body(size_t AIndex)
    {
        std::lock_guard<std::mutex> Lock(FMutex);
        return FBodies.at(AIndex);
    }

private:
    TAnswer FAnswer;
    std::mutex FMutex;
    std::condition_variable FCondition;
    std::vector<std::string> FBodies;
    bool FHeld = false;
};

bool Offline(const std::string &, std::string &, std::string &AError)
{
    AError = "The back-office service did not respond.";
    return false;
}

bool AcceptEverything(const std::string &, std::string &AResponse, std::string &)
{
    AResponse = R"({"ok":true})";
    return true;
}

// Accepts every stock line sent, as a back office that stores them would.
bool AcceptStockLines(const std::string &ABody, std::string &AResponse, std::string &)
{
    const TJson Request = TJson::parse(ABody);
    TJson Cursors = Request["stock_cursors"];
    for (const auto &Movement : Request["stock_movements"]) {
        const char *Key = Movement["movement_type"] == "STOCK_IN" ? "stock_in"
                          : Movement["movement_type"] == "WASTE"  ? "waste"
                                                                  : "transfer";
        Cursors[Key] =
            std::max(Cursors[Key].get<int64_t>(), Movement["local_line_id"].get<int64_t>());
    }
    AResponse = TJson{{"ok", true}, {"accepted_stock_cursors", Cursors}}.dump();
    return true;
}

// Holds a thread at its very end, after its last statement, until opened: a worker whose work
// is done but whose thread has not yet ended. A safety net opens it after a while, so a screen
// that waits for the thread fails the test instead of hanging it.
class TExitGate {
public:
    // Arms the gate for the calling thread's exit.
    void ArmForThisThread()
    {
        thread_local THolder Holder;
        Holder.Gate = this;
    }
    void WaitUntilReached()
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        FCondition.wait(Lock, [this] { return FReached; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FOpen = true;
        }
        FCondition.notify_all();
    }
    // Opens the gate after ASeconds unless it was opened first; true when it had to.
    bool OpenAfter(int ASeconds)
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        const bool Opened =
            FCondition.wait_for(Lock, std::chrono::seconds(ASeconds), [this] { return FOpen; });
        FOpen = true;
        Lock.unlock();
        FCondition.notify_all();
        return !Opened;
    }

private:
    struct THolder {
        TExitGate *Gate = nullptr;
        ~THolder()
        {
            if (Gate)
                Gate->Pass();
        }
    };
    void Pass()
    {
        std::unique_lock<std::mutex> Lock(FMutex);
        FReached = true;
        FCondition.notify_all();
        FCondition.wait(Lock, [this] { return FOpen; });
    }

    std::mutex FMutex;
    std::condition_variable FCondition;
    bool FReached = false;
    bool FOpen = false;
};

class TBackOfficeSyncTest : public TClockedStoreTest {
protected:
    void SetUp() override
    {
        EnsureApplication();
        FStoreConnections.ThreadGuard = &FThreadGuard;
        TClockedStoreTest::SetUp();
        // Before the poll time, so no archive poll rides along unless a test wants one.
        FClock.Now = TDateTimeParts{2026, 3, 14, 2, 0, 0, 0, 0};
        FClock.Tick = 1000000;
        FIdentity = std::make_unique<TTestTillIdentity>();
    }

    void TearDown() override
    {
        FLink.reset();
        FIdentity.reset();
        EXPECT_EQ(FThreadGuard.OffThreadCalls(), 0);
        TClockedStoreTest::TearDown();
    }

    void Start(TScriptedBackOffice &ABackOffice) { Start(ABackOffice, FNotices.Notify()); }
    void Start(TScriptedBackOffice &ABackOffice, TBackOfficeNotify ANotify)
    {
        FLink = std::make_unique<TBackOfficeLink>(Store(), FPrinters, FIdentity->Identity(),
                                                  ABackOffice.Post(), TBackOfficePost(),
                                                  TBackOfficeLanHooks(), std::move(ANotify));
        FLink->Start();
    }

    TBackOfficeLink &Link() { return *FLink; }

    // Ticks until a tick starts no new cycle; the number of POSTs made.
    size_t RunBackToBack(TScriptedBackOffice &ABackOffice)
    {
        for (int Guard = 0; Guard < 100; ++Guard) {
            const size_t Before = ABackOffice.Posts();
            CollectBackOfficeCycle(Link());
            if (ABackOffice.Posts() == Before)
                break;
        }
        return ABackOffice.Posts();
    }

    void AddStockLines(int ACount, int64_t AFirstId = 1)
    {
        Store().Sql().ExecSQL(TDbKind::dbSales,
                              "INSERT OR IGNORE INTO stock_in_batches (id) VALUES (1)");
        for (int Index = 0; Index < ACount; ++Index)
            Store().Sql().ExecSQL(TDbKind::dbSales,
                                  "INSERT INTO stock_in_lines (id, batch_id, item_kind, item_id, "
                                  "item_name) VALUES (:p1, 1, 'PLU', 1, 'Cola')",
                                  {AFirstId + Index});
    }

    // The cycles' own records are written off the test's thread: read once they are.
    std::string Setting(const char *AKey)
    {
        if (FLink && FLink->Manager())
            FLink->Manager()->WaitForRecords();
        return TBackOfficeSettings(Store()).Text(AKey, "");
    }

    // Every call on the store's connections stays on the test's thread.
    TSqlThreadGuard FThreadGuard;
    std::unique_ptr<TTestTillIdentity> FIdentity;
    const TPrinterConnections FPrinters = SandboxPrinters();
    TBackgroundNoticeBox FNotices;
    std::unique_ptr<TBackOfficeLink> FLink;
};

TEST_F(TBackOfficeSyncTest, WithoutAnIdentityNothingIsPostedAndEachPeriodRecordsTheAttempt)
{
    FIdentity->Identity().SetTillSyncAccount("", "");
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    EXPECT_EQ(Setting("backoffice_last_attempt_at"), "2026-03-14 02:00:00");
    EXPECT_EQ(Setting("backoffice_last_error"),
              "No valid till identity is available for the Back Office sync.");

    FClock.Now.Minute = 1;
    FClock.Tick += 29999;
    Link().Manager()->TimerTick();
    EXPECT_EQ(Setting("backoffice_last_attempt_at"), "2026-03-14 02:00:00");
    FClock.Tick += 1;
    Link().Manager()->TimerTick();
    EXPECT_EQ(Setting("backoffice_last_attempt_at"), "2026-03-14 02:01:00");
    EXPECT_EQ(BackOffice.Posts(), 0u);
}

TEST_F(TBackOfficeSyncTest, TheCycleRecordsItsAttemptAndOutcomeOffTheScreensConnection)
{
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    CollectBackOfficeCycle(Link());
    // The screen's own connection could not write them.
    Store().Sql().ExecDirect(TDbKind::dbCore, "PRAGMA query_only=1");
    FClock.Now.Minute = 5;
    FClock.Tick += 30000;
    Link().Manager()->TimerTick();
    CollectBackOfficeCycle(Link());
    Store().Sql().ExecDirect(TDbKind::dbCore, "PRAGMA query_only=0");
    EXPECT_EQ(BackOffice.Posts(), 2u);
    EXPECT_EQ(Setting("backoffice_last_attempt_at"), "2026-03-14 02:05:00");
    EXPECT_EQ(Setting("backoffice_last_success_at"), "2026-03-14 02:05:00");
    EXPECT_EQ(Setting("backoffice_last_error"), "");

    // Records still queued when the sync stops are written before it is gone.
    FClock.Now.Minute = 6;
    Link().RequestSync();
    Link().Stop();
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_last_attempt_at", ""),
              "2026-03-14 02:06:00");
}

TEST_F(TBackOfficeSyncTest, TheFirstRequestCarriesTheDataThenTheIdentity)
{
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    WaitForBackOfficeWorker(Link());
    ASSERT_EQ(BackOffice.Posts(), 1u);
    const TJson Request = TJson::parse(BackOffice.Body(0));
    std::vector<std::string> Keys;
    for (const auto &Item : Request.items())
        Keys.push_back(Item.key());
    EXPECT_EQ(Keys, (std::vector<std::string>{"last_sale_id",
                                              "settings_version",
                                              "age_checks",
                                              "settings_snapshot",
                                              "online_order_acknowledgements",
                                              "sales",
                                              "bills",
                                              "last_attendance_id",
                                              "attendance",
                                              "stock_cursors",
                                              "stock_movements",
                                              "reconciliation_sessions",
                                              "reconciliation_movements",
                                              "action",
                                              "email",
                                              "account_code",
                                              "machine_hash",
                                              "platform",
                                              "client_capabilities",
                                              "online_ordering_capable",
                                              "reconciliation_enabled",
                                              "reconciliation_open",
                                              "currency_code",
                                              "reconciliation_session_id",
                                              "machine_name",
                                              "location_name",
                                              "client_version",
                                              "printer_health"}));
    EXPECT_EQ(Request["action"], "sync");
    EXPECT_EQ(Request["account_code"], "ACC-1");
    EXPECT_EQ(Request["platform"], "WINDOWS");
    EXPECT_EQ(Request["client_capabilities"].size(), 13u);
    EXPECT_EQ(Request["client_version"], "1.23");

    CollectBackOfficeCycle(Link());
    EXPECT_EQ(Setting("backoffice_last_success_at"), "2026-03-14 02:00:00");
    EXPECT_EQ(Setting("backoffice_last_error"), "");
}

// The screen's thread starts the cycle without reading the catalogue; the worker reads the
// request through connections of its own (the thread check refuses it the screen's), waits
// for a lock held by another program rather than failing, and sends what the screen's store
// would have built.
TEST_F(TBackOfficeSyncTest, TheRequestIsReadBesideTheScreenThroughConnectionsOfItsOwn)
{
    Store().Sql().ExecSQL(TDbKind::dbCatalog,
                          "INSERT INTO products (plu_code, name, price) VALUES ('P1','Soup',1);");
    Store().Sql().ExecSQL(TDbKind::dbSales,
                          "INSERT INTO sales (id, sale_no, sale_datetime, user_id, total) VALUES "
                          "(1, 1, '2026-03-14 01:00:00', 1, 2.5)");
    // A backup job holds the catalogue; the fixture's own read of it ends first.
    EndOpenTransaction(Store(), TDbKind::dbCatalog);
    sqlite3 *Backup = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Store().DbPath("catalog.db").c_str(), &Backup, SQLITE_OPEN_READWRITE,
                              nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Backup, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    EXPECT_TRUE(Link().Status().InProgress);
    EXPECT_FALSE(Link().Manager()->WorkerFinished());
    EXPECT_EQ(BackOffice.Posts(), 0u);
    EXPECT_EQ(sqlite3_exec(Backup, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(Backup);

    WaitForBackOfficeWorker(Link());
    ASSERT_EQ(BackOffice.Posts(), 1u);
    CollectBackOfficeCycle(Link());
    EXPECT_EQ(Setting("backoffice_last_error"), "");
    const TJson Posted = TJson::parse(BackOffice.Body(0));
    EXPECT_EQ(Posted["settings_snapshot"]["products"][0]["plu_code"], "P1");
    EXPECT_EQ(Posted["sales"][0]["total_pence"], 250);
    TBackOfficeRequestFacts Facts;
    const TJson Expected = TBackOfficeRequestBuilder(Store()).BuildData(Facts);
    TJson PostedData = TJson::object();
    for (const auto &Item : Posted.items())
        if (Expected.contains(Item.key()))
            PostedData[Item.key()] = Item.value();
    EXPECT_EQ(PostedData.dump(), Expected.dump());
}

// A backup job holding the core file, where the cycle's records and the settings live, does
// not hold the screen: the cycle starts without reading that file, and its worker waits for the
// records to be written before it reads the request.
TEST_F(TBackOfficeSyncTest, ACycleStartsWithoutReadingTheCoreFile)
{
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    CollectBackOfficeCycle(Link());
    EndOpenTransaction(Store(), TDbKind::dbCore);
    sqlite3 *Backup = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(Store().DbPath("core.db").c_str(), &Backup, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Backup, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    FClock.Now.Minute = 7;
    Link().RequestSync();
    EXPECT_TRUE(Link().Manager()->InProgress());
    EXPECT_EQ(BackOffice.Posts(), 1u);
    EXPECT_EQ(sqlite3_exec(Backup, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(Backup);

    CollectBackOfficeCycle(Link());
    EXPECT_EQ(BackOffice.Posts(), 2u);
    EXPECT_EQ(Setting("backoffice_last_attempt_at"), "2026-03-14 02:07:00");
    EXPECT_EQ(Setting("backoffice_last_error"), "");
}

TEST_F(TBackOfficeSyncTest, TwoRequestsDuringAPostGiveOneMoreCycle)
{
    TScriptedBackOffice BackOffice(AcceptEverything);
    BackOffice.Hold();
    Start(BackOffice);
    Link().RequestSync();
    Link().RequestSync();
    EXPECT_TRUE(Link().Status().InProgress);
    BackOffice.Release();
    WaitForBackOfficeWorker(Link());
    // Finished but not yet collected still counts as in progress.
    EXPECT_TRUE(Link().Status().InProgress);
    EXPECT_EQ(RunBackToBack(BackOffice), 2u);
}

// The worker's results are read once its thread has ended, and the screen's thread never waits
// for that end: a tick while the finished worker's thread is still ending leaves it for a
// later tick.
TEST_F(TBackOfficeSyncTest, AWorkerIsCollectedOnlyOnceItsThreadHasEndedWithoutWaitingForIt)
{
    TExitGate Gate;
    TScriptedBackOffice BackOffice(
        [&Gate](const std::string &, std::string &AResponse, std::string &) {
            Gate.ArmForThisThread();
            AResponse = R"({"ok":true})";
            return true;
        });
    Start(BackOffice);
    Gate.WaitUntilReached();
    bool OpenedBySafetyNet = false;
    std::thread SafetyNet([&] { OpenedBySafetyNet = Gate.OpenAfter(5); });

    EXPECT_FALSE(Link().Manager()->WorkerFinished());
    Link().Manager()->TimerTick();
    EXPECT_TRUE(Link().Status().InProgress);
    EXPECT_EQ(Setting("backoffice_last_success_at"), "");

    Gate.Open();
    SafetyNet.join();
    EXPECT_FALSE(OpenedBySafetyNet);
    CollectBackOfficeCycle(Link());
    EXPECT_FALSE(Link().Status().InProgress);
    EXPECT_EQ(Setting("backoffice_last_success_at"), "2026-03-14 02:00:00");
    EXPECT_EQ(BackOffice.Posts(), 1u);
}

TEST_F(TBackOfficeSyncTest, AFullBatchFollowsAtOnceEvenAfterAFailedPost)
{
    const struct {
        int Lines;
        int Sales;
        size_t PostsAtOnce;
    } Cases[] = {{50, 0, 2}, {49, 0, 1}, {0, 60, 2}, {0, 49, 1}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Lines + Case.Sales);
        Store().Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM stock_in_lines");
        Store().Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM sales");
        AddStockLines(Case.Lines);
        for (int Sale = 1; Sale <= Case.Sales; ++Sale)
            Store().Sql().ExecSQL(TDbKind::dbSales,
                                  "INSERT INTO sales (id, sale_no, sale_datetime, user_id) VALUES "
                                  "(:p1, :p1, '2026-03-14 01:00:00', 1)",
                                  {Sale});
        TScriptedBackOffice BackOffice(Offline);
        Start(BackOffice);
        CollectBackOfficeCycle(Link());
        WaitForBackOfficeWorker(Link());
        EXPECT_EQ(BackOffice.Posts(), Case.PostsAtOnce);
        EXPECT_EQ(Setting("backoffice_last_error"), "The back-office service did not respond.");
        Link().Stop();
    }
}

TEST_F(TBackOfficeSyncTest, ThePeriodRunsOnTheMonotonicTickWhateverTheWallClockDoes)
{
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    CollectBackOfficeCycle(Link());
    ASSERT_EQ(BackOffice.Posts(), 1u);
    // The clocks go back an hour.
    FClock.Now.Hour = 1;
    FClock.Tick += 29999;
    CollectBackOfficeCycle(Link());
    EXPECT_EQ(BackOffice.Posts(), 1u);
    FClock.Tick += 1;
    CollectBackOfficeCycle(Link());
    EXPECT_EQ(BackOffice.Posts(), 2u);
    EXPECT_EQ(Setting("backoffice_last_attempt_at"), "2026-03-14 01:00:00");
}

TEST_F(TBackOfficeSyncTest, StoppingDuringAPostWaitsForItAndRecordsNothing)
{
    AddStockLines(3);
    TScriptedBackOffice BackOffice(AcceptStockLines);
    BackOffice.Hold();
    Start(BackOffice);
    bool Released = false;
    std::thread Releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Released = true;
        BackOffice.Release();
    });
    Link().Stop();
    EXPECT_TRUE(Released);
    Releaser.join();
    EXPECT_EQ(Link().Manager(), nullptr);
    EXPECT_EQ(Setting("backoffice_last_success_at"), "");
    EXPECT_EQ(Setting("backoffice_stock_in_cursor"), "");
    EXPECT_FALSE(Link().Status().Active);
    Link().RequestSync();
    EXPECT_EQ(BackOffice.Posts(), 1u);
}

TEST_F(TBackOfficeSyncTest, FollowUpsThatMoveNothingStopAfterTenThenThePeriodGoesOn)
{
    AddStockLines(50);
    TScriptedBackOffice BackOffice(Offline);
    Start(BackOffice);
    EXPECT_EQ(RunBackToBack(BackOffice), 11u);
    FClock.Tick += 30000;
    EXPECT_EQ(RunBackToBack(BackOffice), 12u);
}

TEST_F(TBackOfficeSyncTest, APollNeverCompletedIsRepeatedTenTimesAtMost)
{
    FClock.Now.Hour = 4; // past the 03:00 poll time
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    EXPECT_EQ(RunBackToBack(BackOffice), 11u);
    EXPECT_TRUE(TJson::parse(BackOffice.Body(10)).contains("archive_poll"));
    EXPECT_EQ(Setting("backoffice_archive_pending"), "1");
}

TEST_F(TBackOfficeSyncTest, FollowUpsThatMoveCursorsGoOnUntilTheBacklogIsSent)
{
    AddStockLines(600);
    TScriptedBackOffice BackOffice(AcceptStockLines);
    Start(BackOffice);
    // Twelve full batches, then one that finds nothing left.
    EXPECT_EQ(RunBackToBack(BackOffice), 13u);
    EXPECT_EQ(Setting("backoffice_stock_in_cursor"), "600");
}

TEST_F(TBackOfficeSyncTest, AFailedPollRequestGivesThePollUpForTheDay)
{
    FClock.Now.Hour = 4;
    TScriptedBackOffice BackOffice(Offline);
    Start(BackOffice);
    CollectBackOfficeCycle(Link());
    EXPECT_EQ(Setting("backoffice_archive_pending"), "0");
    EXPECT_EQ(Setting("backoffice_archive_attempt_date"), "2026-03-14");
    FClock.Tick += 30000;
    CollectBackOfficeCycle(Link());
    WaitForBackOfficeWorker(Link());
    EXPECT_FALSE(TJson::parse(BackOffice.Body(1)).contains("archive_poll"));
}

// The day's poll is scheduled by the records' writer, behind the cycle's attempt, and the next
// cycle reads it as the records before it left it, even while they still wait to be written.
TEST_F(TBackOfficeSyncTest, ThePollIsScheduledOffTheScreenAndAFollowUpReadsItGivenUp)
{
    TScriptedBackOffice BackOffice(Offline);
    Start(BackOffice);
    CollectBackOfficeCycle(Link());
    AddStockLines(50);
    // The screen's own connection could not schedule it.
    Store().Sql().ExecDirect(TDbKind::dbCore, "PRAGMA query_only=1");
    FClock.Now.Hour = 4;
    FClock.Tick += 30000;
    Link().Manager()->TimerTick();
    WaitForBackOfficeWorker(Link());
    ASSERT_EQ(BackOffice.Posts(), 2u);
    EXPECT_EQ(TJson::parse(BackOffice.Body(1))["archive_poll"].dump(),
              R"({"requested":true,"through_sale_id":0,"scheduled_date":"2026-03-14"})");
    EXPECT_EQ(Setting("backoffice_archive_pending"), "1");

    // The failed poll is given up and its full batch follows at once while the records' thread
    // is held.
    std::promise<void> Held;
    std::shared_future<void> Opened = Held.get_future().share();
    Link().Manager()->Recorder().Record(
        [Opened](TStore &) { Opened.wait_for(std::chrono::seconds(60)); });
    Link().Manager()->TimerTick();
    Held.set_value();
    WaitForBackOfficeWorker(Link());
    Store().Sql().ExecDirect(TDbKind::dbCore, "PRAGMA query_only=0");
    ASSERT_EQ(BackOffice.Posts(), 3u);
    EXPECT_FALSE(TJson::parse(BackOffice.Body(2)).contains("archive_poll"));
    EXPECT_EQ(Setting("backoffice_archive_pending"), "0");
    EXPECT_EQ(Setting("backoffice_archive_attempt_date"), "2026-03-14");
}

// A poll that cannot be stored ends its cycle as one that could not be prepared: nothing is
// sent, none of the poll is kept, and the failure is the cycle's alone, not the next tick's.
TEST_F(TBackOfficeSyncTest, APollThatCannotBeScheduledEndsItsCycleUnsentAndKeepsNoneOfIt)
{
    Store().Sql().ExecSQL(TDbKind::dbCore,
                          "CREATE TRIGGER refuse_poll BEFORE INSERT ON app_settings WHEN "
                          "NEW.k='backoffice_archive_pending' BEGIN SELECT RAISE(ABORT, "
                          "'The poll cannot be stored.'); END;");
    FClock.Now.Hour = 4;
    std::vector<std::string> Notices;
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice, [&Notices](TBackOfficeNoticeLevel, const std::string &,
                                 const std::string &AText) { Notices.push_back(AText); });
    CollectBackOfficeCycle(Link());
    Link().Manager()->TimerTick();
    EXPECT_EQ(BackOffice.Posts(), 0u);
    EXPECT_EQ(Notices, std::vector<std::string>());
    EXPECT_EQ(Setting("backoffice_last_attempt_at"), "2026-03-14 04:00:00");
    EXPECT_EQ(Setting("backoffice_last_error"),
              "Back Office request preparation failed: The poll cannot be stored.");
    for (const char *Key : {"backoffice_archive_pending", "backoffice_archive_target_sale_id",
                            "backoffice_archive_scheduled_date", "backoffice_archive_attempt_date"})
        EXPECT_EQ(Setting(Key), "") << Key;
}

TEST_F(TBackOfficeSyncTest, StoredTextThatIsNotUtf8IsSentWithReplacementCharacters)
{
    AddStockLines(1);
    Store().Sql().ExecSQL(TDbKind::dbSales, "UPDATE stock_in_lines SET item_name=:p1",
                          {"Caf\xE9\xFF"});
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    WaitForBackOfficeWorker(Link());
    ASSERT_EQ(BackOffice.Posts(), 1u);
    const TJson Request = TJson::parse(BackOffice.Body(0));
    EXPECT_EQ(Request["stock_movements"][0]["item_name"], "Caf\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST_F(TBackOfficeSyncTest, AWrongTypedCursorStillCountsAsSuccessButKeepsItsReason)
{
    AddStockLines(1);
    TScriptedBackOffice BackOffice([](const std::string &, std::string &AResponse, std::string &) {
        AResponse = R"({"ok":true,"accepted_stock_cursors":{"stock_in":"1"}})";
        return true;
    });
    Start(BackOffice);
    CollectBackOfficeCycle(Link());
    EXPECT_EQ(Setting("backoffice_last_success_at"), "2026-03-14 02:00:00");
    EXPECT_EQ(Setting("backoffice_last_error"),
              "The Back Office response could not be processed: The value of \"stock_in\" is "
              "not a whole number.");
}

TEST_F(TBackOfficeSyncTest, OnlineOrdersArrivePrintOnceAndTheirOutcomesGoUpUntilAccepted)
{
    OpenTillForOnlineOrders(Store());
    // Each request's health probe connects without printing; only tickets count here.
    TTcpListener Printer(TSilentConnections::Ignored);
    UseNetworkReceiptPrinter(Store(), Printer.Port(), false);
    // A back office that resends its orders until it hears of them, and accepts every outcome
    // it is told.
    TScriptedBackOffice BackOffice(
        [](const std::string &ABody, std::string &AResponse, std::string &) {
            const TJson Request = TJson::parse(ABody);
            TJson Accepted = TJson::array();
            for (const auto &Outcome : Request["online_order_acknowledgements"])
                Accepted.push_back(Outcome["order_key"]);
            TJson Answer = {{"ok", true}, {"accepted_online_order_keys", Accepted}};
            if (Accepted.empty())
                Answer["online_orders"] = {PrepaidOnlineOrder("K1"), {{"order_key", "R1"}}};
            AResponse = Answer.dump();
            return true;
        });
    Start(BackOffice);
    EXPECT_EQ(RunBackToBack(BackOffice), 2u);
    // The outcomes go up in the order they were settled; the ticket's print may settle K1 in
    // a later second than R1's refusal, so they are compared by key.
    TJson Outcomes = TJson::parse(BackOffice.Body(1))["online_order_acknowledgements"];
    std::sort(Outcomes.begin(), Outcomes.end(), [](const TJson &ALeft, const TJson &ARight) {
        return ALeft["order_key"] < ARight["order_key"];
    });
    EXPECT_EQ(Outcomes.dump(), R"([{"order_key":"K1","status":"RECEIVED","local_bill_id":1,)"
                               R"("message":"Stored as bill 1. Kitchen/order ticket printed."},)"
                               R"({"order_key":"R1","status":"REJECTED","local_bill_id":0,)"
                               R"("message":"The online order has no bill details."}])");
    EXPECT_TRUE(Store().Sales().BuildOnlineOrderAcknowledgements().empty());
    // A printer-health probe connects and sends nothing; the ticket is the one connection
    // with bytes.
    const std::vector<std::string> Jobs = Printer.WaitForPrintedJobs(1);
    EXPECT_EQ(std::count_if(Jobs.begin(), Jobs.end(),
                            [](const std::string &AJob) { return !AJob.empty(); }),
              1);
}

TEST_F(TBackOfficeSyncTest, AFailingStoreShowsOneBoxHoweverManyTicksPass)
{
    TScriptedBackOffice BackOffice(AcceptEverything);
    Start(BackOffice);
    CollectBackOfficeCycle(Link());
    Store().Sql().ExecDirect(TDbKind::dbCore, "PRAGMA query_only=1");
    // The cycle's records have a connection of their own, which fails the same way.
    Link().Manager()->Recorder().Record(
        [](TStore &AWriter) { AWriter.Sql().ExecDirect(TDbKind::dbCore, "PRAGMA query_only=1"); });
    TStandardErrorCapture Errors;
    TModalDriver Driver;
    QString Text;
    int BoxesSeen = 0;
    Driver.Queue([&](QWidget *AModal) {
        ++BoxesSeen;
        // The timer's own ticks and requests from the till all fail while the box is open.
        for (int Index = 0; Index < 3; ++Index)
            Link().RequestSync();
        FClock.Tick += 30000;
        QEventLoop Loop;
        QTimer::singleShot(1200, &Loop, &QEventLoop::quit);
        Loop.exec();
        EXPECT_EQ(QApplication::activeModalWidget(), AModal);
        Text = qobject_cast<QMessageBox *>(AModal)->text();
        DismissDialog(AModal);
    });
    // The attempt fails on the records' thread; the tick after it shows why.
    Link().RequestSync();
    Link().Manager()->WaitForRecords();
    Link().RequestSync();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Text.isEmpty(); }, "the error box"));
    EXPECT_EQ(BoxesSeen, 1);
    EXPECT_TRUE(Text.contains("readonly")) << Text.toStdString();
    EXPECT_NE(Errors.Text().find("Back Office sync: "), std::string::npos);
    Store().Sql().ExecDirect(TDbKind::dbCore, "PRAGMA query_only=0");
}

// The same cycles against our own back-office service over verified HTTPS, on each engine.
class TBackOfficeLiveSyncTest : public TBackOfficeSyncTest,
                                public testing::WithParamInterface<const char *> {
protected:
    void SetUp() override
    {
        TBackOfficeSyncTest::SetUp();
        std::string StoreText;
        if (std::string(GetParam()) == "postgresql") {
            StoreText = FreshPostgresStore();
            if (StoreText.empty())
                GTEST_SKIP() << "No PostgreSQL in this run.";
        }
        FService = std::make_unique<TTestBackOfficeService>(StoreText);
        FIdentity->Identity().SetTillSyncAccount(
            "till@example.com", FService->AddAccountAndTill(
                                    "till@example.com", FIdentity->Identity().TillMachineHash()));
        FLink = std::make_unique<TBackOfficeLink>(Store(), FPrinters, FIdentity->Identity(),
                                                  FService->TillPost(), TBackOfficePost(),
                                                  TBackOfficeLanHooks(), FNotices.Notify());
    }

    void TearDown() override
    {
        FLink.reset();
        FService.reset();
        TBackOfficeSyncTest::TearDown();
    }

    // With a cycle in flight: ticks until none is; the number of cycles run.
    int RunUntilIdle()
    {
        int Cycles = 1;
        for (; Cycles < 100; ++Cycles) {
            CollectBackOfficeCycle(Link());
            if (!Link().Manager()->InProgress())
                break;
        }
        return Cycles;
    }

    int RowsOfKind(const std::string &AKind)
    {
        int Count = 0;
        for (const TStoredRow &Row : FService->Store().RowsOf(1))
            Count += Row.Kind == AKind ? 1 : 0;
        return Count;
    }

    std::unique_ptr<TTestBackOfficeService> FService;
};

TEST_P(TBackOfficeLiveSyncTest, StockLinesAndTheSnapshotArriveTheCursorsAdvanceAndThePollCompletes)
{
    FClock.Now.Hour = 4; // the day's poll is due
    AddStockLines(60);
    Store().Sql().ExecSQL(TDbKind::dbSales, "INSERT INTO waste_batches (id) VALUES (1)");
    Store().Sql().ExecSQL(TDbKind::dbSales,
                          "INSERT INTO waste_lines (id, batch_id, item_kind, item_id) "
                          "VALUES (3, 1, 'ADDON', 2), (8, 1, 'PLU', 1)");
    Link().Start();
    // Fifty stock lines, then the other ten with the waste, then nothing left.
    EXPECT_EQ(RunUntilIdle(), 2);
    EXPECT_EQ(Setting("backoffice_last_error"), "");
    EXPECT_EQ(Setting("backoffice_last_success_at"), "2026-03-14 04:00:00");
    EXPECT_EQ(Setting("backoffice_stock_in_cursor"), "60");
    EXPECT_EQ(Setting("backoffice_waste_cursor"), "8");
    EXPECT_EQ(Setting("backoffice_archive_pending"), "0");
    EXPECT_EQ(Setting("backoffice_archive_last_completed_at"), "2026-03-14 04:00:00");
    EXPECT_EQ(RowsOfKind("stock_in"), 60);
    EXPECT_EQ(RowsOfKind("waste"), 2);
    EXPECT_EQ(FService->Store().SnapshotCount(1), 1);

    // A new line goes up with the next period, alone.
    AddStockLines(1, 61);
    FClock.Tick += 30000;
    Link().Manager()->TimerTick();
    EXPECT_EQ(RunUntilIdle(), 1);
    EXPECT_EQ(Setting("backoffice_stock_in_cursor"), "61");
    EXPECT_EQ(RowsOfKind("stock_in"), 61);
}

TEST_P(TBackOfficeLiveSyncTest, AnUnknownTillIsRefusedAndNothingMoves)
{
    FIdentity->Identity().SetTillSyncAccount("till@example.com", "not-the-code");
    AddStockLines(3);
    Link().Start();
    RunUntilIdle();
    EXPECT_FALSE(Setting("backoffice_last_error").empty());
    EXPECT_EQ(Setting("backoffice_last_success_at"), "");
    EXPECT_EQ(Setting("backoffice_stock_in_cursor"), "");
    EXPECT_EQ(RowsOfKind("stock_in"), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, TBackOfficeLiveSyncTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

} // namespace
