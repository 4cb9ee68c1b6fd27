// How a serve child ends, and how many requests it works on at once.
#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServer.h"
#include "uBackOfficeServiceFixture.h"
#include "uMoneyText.h"
#include "uServiceLoad.h"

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

// The account on AStore with tills 1 to ATills; its code.
std::string AddStopTills(const std::string &AStore, int ATills)
{
    const std::string Code = "code-of-the-account";
    const auto Opened = OpenBackOfficeStore(AStore);
    Opened->AddAccount(BackOfficeEmailKey(STOP_EMAIL), Sha256Hex(Code));
    for (int Till = 1; Till <= ATills; ++Till)
        Opened->AddTill(BackOfficeEmailKey(STOP_EMAIL), HashOf(Till),
                        "Till " + std::to_string(Till));
    return Code;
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
    if (!StoreForEngine(GetParam(), Store, Folder.Path()))
        GTEST_SKIP() << "No PostgreSQL in this run.";
    const std::string Code = AddStopTills(Store, TILLS);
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

// Two hundred tills sync at once, each from an address of its own, and the service gets SIGTERM
// in the burst: some syncs are with the store or wait for a worker, a third of the tills have
// sent their head and half their body, and a third have only shaken hands and send their sync
// after the signal. Every till that had sent anything gets an answer: stored once, or 503 and
// not stored at all. One with nothing sent may find its connection closed, and then has
// stored nothing.
TEST_P(TServiceStopTest, SigtermInABurstAnswersEveryRequestItHolds)
{
    RaiseDescriptorLimit();
    TTestBackOfficeService Certificates;
    TTempDir Folder;
    std::string Store;
    if (!StoreForEngine(GetParam(), Store, Folder.Path()))
        GTEST_SKIP() << "No PostgreSQL in this run.";
    constexpr int BURST = 200;
    const std::string Code = AddStopTills(Store, BURST);
    TBackOfficeServiceChild Child(Certificates, Store, {"ZELKO_TEST_PAUSE_BEFORE_COMMIT_MS=300"});
    ASSERT_NE(Child.Port(), 0) << Child.StandardError();
    EXPECT_EQ(Child.StandardOutput(),
              "Listening on 127.0.0.1:" + std::to_string(Child.Port()) + ".\n");

    enum TKind { tkWhole, tkHalfBody, tkAfterSignal };
    enum TOutcome { toNone, toStored, toRefused };
    struct TTill {
        TKind Kind = tkWhole;
        bool Began = false; // sent bytes of its request before the signal
        TOutcome Outcome = toNone;
        std::string Answer;
    };
    std::vector<TTill> Tills(BURST + 1);
    // The tills that wait: shaken hands, then those of half a body have sent it.
    std::atomic<int> Holding{0};
    std::atomic<int> HalfSent{0};
    std::atomic<bool> AllHolding{false};
    std::atomic<bool> Signalled{false};
    std::vector<std::thread> Threads;
    for (int Till = 1; Till <= BURST; ++Till)
        Threads.emplace_back([&, Till] {
            TTill &Of = Tills[Till];
            Of.Kind = static_cast<TKind>(Till % 3);
            const std::string Body = SyncOf(Till, Code).dump();
            const std::string Request = std::string("POST ") + STOP_PATH +
                                        " HTTP/1.1\r\nHost: backoffice.zelko-epos.com\r\n"
                                        "Content-Type: application/json\r\nContent-Length: " +
                                        std::to_string(Body.size()) + "\r\n\r\n" + Body;
            TRawServiceConnection Connection;
            const std::string Source =
                "127.3." + std::to_string(Till / 250) + "." + std::to_string(1 + Till % 250);
            if (!Connection.Connect(Source, Child.Port()) || !Connection.Handshake()) {
                Holding += Of.Kind == tkWhole ? 0 : 1;
                return;
            }
            if (Of.Kind == tkWhole) {
                Of.Began = Connection.Send(Request);
            } else {
                // Half bodies are sent once every till has shaken hands, well inside the
                // first window of the body rate.
                ++Holding;
                while (!AllHolding)
                    std::this_thread::sleep_for(5ms);
                if (Of.Kind == tkHalfBody) {
                    Of.Began = Connection.Send(Request.substr(0, Request.size() - Body.size() / 2));
                    ++HalfSent;
                }
                while (!Signalled)
                    std::this_thread::sleep_for(5ms);
                if (Of.Kind == tkAfterSignal)
                    Connection.Send(Request);
            }
            Of.Answer = Connection.ReceiveAnswer(60000);
            const size_t BodyAt = Of.Answer.find("\r\n\r\n");
            if (BodyAt == std::string::npos)
                return;
            const TJson Answer = TJson::parse(Of.Answer.substr(BodyAt + 4), nullptr, false);
            if (Of.Answer.rfind("HTTP/1.1 200 ", 0) == 0 && Answer.value("ok", false))
                Of.Outcome = toStored;
            else if (Of.Answer.rfind("HTTP/1.1 503 ", 0) == 0 &&
                     Answer.value("message", "") == REFUSAL_STORE)
                Of.Outcome = toRefused;
        });
    ASSERT_TRUE(WaitUntil([&] { return Holding == BURST - BURST / 3; }, "the tills to hold"))
        << Holding;
    AllHolding = true;
    // Signalled with half bodies in and the first syncs stored, more on their way.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return HalfSent == (BURST + 1) / 3 &&
                   Child.StandardError().find("sync stored") != std::string::npos;
        },
        "half bodies and a stored sync"));
    Signalled = true;
    EXPECT_EQ(Child.Terminate(), 0);
    for (std::thread &Thread : Threads)
        Thread.join();

    const auto Reopened = OpenBackOfficeStore(Store);
    auto &Stored = dynamic_cast<TSqlBackOfficeStore &>(*Reopened);
    int Answered[3] = {0, 0, 0};
    for (int Till = 1; Till <= BURST; ++Till) {
        const TTill &Of = Tills[Till];
        ++Answered[Of.Outcome];
        const size_t Rows = Stored.RowsOf(Till).size();
        const int64_t Snapshots = Stored.SnapshotCount(Till);
        if (Of.Outcome == toStored) {
            EXPECT_EQ(Rows, 9u) << "till " << Till;
            EXPECT_EQ(Snapshots, 1) << "till " << Till;
        } else {
            EXPECT_EQ(Rows, 0u) << "till " << Till;
            EXPECT_EQ(Snapshots, 0) << "till " << Till;
        }
        if (Of.Began || Of.Kind == tkHalfBody) {
            EXPECT_NE(Of.Outcome, toNone) << "till " << Till << ": " << Of.Answer;
        }
        if (Of.Kind == tkHalfBody) {
            EXPECT_EQ(Of.Outcome, toRefused) << "till " << Till << ": " << Of.Answer;
        }
    }
    EXPECT_GT(Answered[toStored], 0);
    EXPECT_GT(Answered[toRefused], BURST / 3);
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
