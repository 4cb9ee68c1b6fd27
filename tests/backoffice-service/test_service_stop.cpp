// How a serve child ends, and how many requests it works on at once.
#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServer.h"
#include "uBackOfficeServiceFixture.h"
#include "uMoneyText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TJson = nlohmann::json;
const char STOP_PATH[] = "/api/backoffice-sync.php";
const char STOP_EMAIL[] = "owner@example.com";
constexpr int TILLS = 30;

std::string HashOf(int ATill)
{
    std::string Hash(64, '0');
    const std::string Number = std::to_string(ATill);
    Hash.replace(Hash.size() - Number.size(), Number.size(), Number);
    return Hash;
}

// Nine rows of each kind a till sends, and its configuration.
TJson SyncOf(int ATill, const std::string &ACode)
{
    return {{"action", "sync"},
            {"email", STOP_EMAIL},
            {"account_code", ACode},
            {"machine_hash", HashOf(ATill)},
            {"sales",
             {{{"local_sale_id", 1}, {"total_pence", 250}, {"currency_code", "GBP"}},
              {{"local_sale_id", 2}, {"total_pence", 400}, {"currency_code", "GBP"}}}},
            {"bills", {{{"local_bill_id", 5}, {"status", "CLOSED"}}}},
            {"age_checks", {{{"local_age_check_id", 9}, {"outcome", "PASSED"}}}},
            {"attendance", {{{"local_entry_id", 3}, {"clock_out_at", ""}}}},
            {"stock_movements",
             {{{"movement_type", "STOCK_IN"}, {"local_line_id", 4}},
              {{"movement_type", "WASTE"}, {"local_line_id", 2}}}},
            {"reconciliation_sessions", {{{"local_session_id", 1}, {"status", "OPEN"}}}},
            {"reconciliation_movements", {{{"local_movement_id", 7}, {"amount_pence", 500}}}},
            {"settings_snapshot", {{"preferences", {{"till_name", "Till"}}}}}};
}

class TServiceStopTest : public testing::TestWithParam<const char *> {};

// Thirty tills sync at once on a store whose every commit takes a second and a half, and the
// service gets SIGTERM with most of them waiting for a worker. It ends soon after its stop
// deadline instead of working through the queue; each sync answered as stored is there once,
// each answered 503 is not there at all, and none is there in part.
TEST_P(TServiceStopTest, SigtermWithSyncsQueuedOnASlowStoreEndsInTimeAndLeavesEachWholeOrOut)
{
    TTestBackOfficeService Certificates;
    TTempDir Folder;
    std::string Store;
    if (!StoreForEngine(GetParam(), Store))
        GTEST_SKIP() << "No PostgreSQL in this run.";
    if (Store.empty())
        Store = "sqlite:" + Folder.Path() + "served.sqlite";
    const std::string Code = "code-of-the-account";
    {
        const auto Opened = OpenBackOfficeStore(Store);
        Opened->AddAccount(BackOfficeEmailKey(STOP_EMAIL), Sha256Hex(Code));
        for (int Till = 1; Till <= TILLS; ++Till)
            Opened->AddTill(BackOfficeEmailKey(STOP_EMAIL), HashOf(Till),
                            "Till " + std::to_string(Till));
    }
    TBackOfficeServiceChild Child(Certificates, Store, {"ZELKO_TEST_PAUSE_BEFORE_COMMIT_MS=1500"});
    ASSERT_NE(Child.Port(), 0) << Child.StandardError();
    const TBackOfficePost Post = BackOfficeRoutePost(Child.Route(), 60000);
    enum TOutcome { toNone, toStored, toRefused };
    std::vector<std::atomic<int>> Outcomes(TILLS + 1);
    std::vector<std::thread> Tills;
    for (int Till = 1; Till <= TILLS; ++Till)
        Tills.emplace_back([&, Till] {
            std::string Response;
            std::string Error;
            if (!Post(STOP_PATH, SyncOf(Till, Code).dump(), Response, Error))
                return;
            const TJson Answer = TJson::parse(Response, nullptr, false);
            if (Answer.value("ok", false))
                Outcomes[Till] = toStored;
            else if (Answer.value("message", "") == REFUSAL_STORE)
                Outcomes[Till] = toRefused;
            else
                ADD_FAILURE() << "till " << Till << ": " << Response;
        });
    ASSERT_TRUE(WaitForOpenBackOfficeTransaction(Store));
    const auto Signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(Child.Terminate(), 0);
    const auto Took = std::chrono::steady_clock::now() - Signalled;
    // Idle, the service is gone within a second of its deadline; a loaded machine takes longer
    // to tear the process down. The ceiling tells a stop that ends from one that works through
    // its whole queue (over 40 seconds here), without timing the machine.
    EXPECT_LE(Took, BACKOFFICE_STOP_DEADLINE + 15s)
        << std::chrono::duration_cast<std::chrono::milliseconds>(Took).count() << " ms";
    for (std::thread &Till : Tills)
        Till.join();

    const auto Reopened = OpenBackOfficeStore(Store);
    auto &Stored = dynamic_cast<TSqlBackOfficeStore &>(*Reopened);
    int Answered[3] = {0, 0, 0};
    for (int Till = 1; Till <= TILLS; ++Till) {
        const int Outcome = Outcomes[Till];
        ++Answered[Outcome];
        const size_t Rows = Stored.RowsOf(Till).size();
        const int64_t Snapshots = Stored.SnapshotCount(Till);
        if (Outcome == toStored) {
            EXPECT_EQ(Rows, 9u) << "till " << Till;
            EXPECT_EQ(Snapshots, 1) << "till " << Till;
        } else if (Outcome == toRefused) {
            EXPECT_EQ(Rows, 0u) << "till " << Till;
            EXPECT_EQ(Snapshots, 0) << "till " << Till;
        } else {
            EXPECT_TRUE((Rows == 0 && Snapshots == 0) || (Rows == 9 && Snapshots == 1))
                << "till " << Till << ": " << Rows << " rows";
        }
    }
    EXPECT_GT(Answered[toStored], 0);
    EXPECT_GT(Answered[toRefused], 0);
    EXPECT_NE(Child.StandardError().find("refused a request: the service is stopping"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, TServiceStopTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<const char *> &AInfo) {
                             return std::string(AInfo.param);
                         });

// Confined to a few of the machine's processors (a task set, a container's CPU set), the
// service counts those: two give the floor of four workers, five give five.
TEST(BackOfficeServer, WorkersFollowTheProcessorsTheProcessMayUse)
{
    cpu_set_t Allowed;
    CPU_ZERO(&Allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof Allowed, &Allowed), 0);
    std::vector<int> Processors;
    for (int Processor = 0; Processor < CPU_SETSIZE; ++Processor)
        if (CPU_ISSET(Processor, &Allowed))
            Processors.push_back(Processor);
    const struct {
        int Pinned;
        size_t Workers;
    } Cases[] = {{2, 4}, {5, 5}};
    int Checked = 0;
    for (const auto &Case : Cases) {
        if (static_cast<int>(Processors.size()) < Case.Pinned)
            continue;
        size_t Workers = 0;
        // Pinned on a thread of its own, which the count asks about.
        std::thread([&] {
            cpu_set_t Pinned;
            CPU_ZERO(&Pinned);
            for (int Index = 0; Index < Case.Pinned; ++Index)
                CPU_SET(Processors[Index], &Pinned);
            if (sched_setaffinity(0, sizeof Pinned, &Pinned) == 0)
                Workers = BackOfficeWorkerCount();
        }).join();
        EXPECT_EQ(Workers, Case.Workers) << Case.Pinned << " processors";
        ++Checked;
    }
    if (Checked == 0)
        GTEST_SKIP() << "This machine lets the tests use fewer than two processors.";
}

} // namespace
