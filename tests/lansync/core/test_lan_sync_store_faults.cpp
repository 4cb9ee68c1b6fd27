// The LAN sync store under a killed process and under three threads at once.
#include "uLanStoreTestSupport.h"

#include <atomic>
#include <csignal>
#include <functional>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Event kind given to every local append in both tests.
const std::string SHIFT_KIND = "ATTENDANCE_SHIFT_UPSERT";

// --- killed at each commit ---

int GCommitsLeft = 0;

// Commit hook for the child process. Each call lowers GCommitsLeft, and the call that brings it to
// zero raises SIGKILL, so a start of 3 kills the process on the third commit. The crash test
// counts that killed commit as done, so it expects the hook to run after the commit's data is in
// the file.
void KillAtCommit()
{
    if (--GCommitsLeft == 0)
        raise(SIGKILL);
}

enum class TStep { Append, Store, Apply };

struct TPlannedStep {
    TStep Kind;
    int64_t Sequence; // remote sequence to store or apply
};

// Local appends and remote events arriving two by two out of order, some applied.
std::vector<TPlannedStep> Plan()
{
    std::vector<TPlannedStep> Steps;
    // Six rounds of four steps give 24 steps. Counting the schema, a full run is 25 commits.
    for (int64_t Pair = 0; Pair < 6; ++Pair) {
        Steps.push_back({TStep::Append, 0});
        // Storing 2 before 1 makes the receive cursor wait. After Store 2 alone it stays at 0, and
        // once 1 arrives it jumps to 2.
        Steps.push_back({TStep::Store, Pair * 2 + 2});
        Steps.push_back({TStep::Store, Pair * 2 + 1});
        // Only even sequences are applied, so 1 never is. The apply cursor must therefore stay at
        // 0 however many later events are applied.
        Steps.push_back({TStep::Apply, Pair * 2 + 2});
    }
    return Steps;
}

// Replays the whole plan against a fresh store at APath with the given commit hook. The crash test
// runs it in a forked child that may be killed part way.
void RunPlan(const std::string &APath, const std::function<void()> &ACommitHook)
{
    TLanSyncStore Store(APath, SystemClock(), {.CommitHook = ACommitHook});
    int64_t Through = 0;
    for (const TPlannedStep &Step : Plan())
        switch (Step.Kind) {
        case TStep::Append:
            // Every append uses the same origin, generation, kind, shift id and time. Only the
            // sequence the store assigns tells them apart.
            Store.AppendLocalEvent("till-a-0001", "gen-a-0001", SHIFT_KIND, "shift-0000000000001",
                                   "2024-05-01T09:30:00Z", ShiftPayload());
            break;
        case TStep::Store:
            Store.StoreRemoteEvent(RemoteEvent("till-b-0001", "gen-b-0001", Step.Sequence),
                                   Through);
            break;
        case TStep::Apply:
            Store.MarkRemoteEventApplied("till-b-0001", "gen-b-0001", Step.Sequence);
            break;
        }
}

// The highest n with 1..n all in ASequences.
int64_t GapFreePrefix(const std::set<int64_t> &ASequences)
{
    // For example, {1, 2, 4} gives 2, {2} gives 0 and an empty set gives 0.
    int64_t Through = 0;
    while (ASequences.count(Through + 1))
        ++Through;
    return Through;
}

std::set<int64_t> Sequences(const std::string &APath, const std::string &AWhere)
{
    std::set<int64_t> Result;
    // AWhere is pasted into the SQL text, so callers pass only fixed conditions.
    for (const std::string &Row :
         FileRows(APath, "SELECT event_seq FROM lan_events WHERE " + AWhere + ";"))
        Result.insert(std::stoll(Row));
    return Result;
}

int64_t Single(const std::string &APath, const std::string &ASql)
{
    const std::vector<std::string> Rows = FileRows(APath, ASql);
    // No row reads as 0. That matches an untouched cursor or head, for example when the kill came
    // before any remote event was stored.
    return Rows.empty() ? 0 : std::stoll(Rows.front());
}

TEST(LanSyncStoreCrash, KilledAtEveryCommitLeavesWholeEventsAndTrueCursors)
{
    const std::vector<TPlannedStep> Steps = Plan();
    bool Finished = false;
    for (int KillAt = 1; !Finished; ++KillAt) {
        // With 24 steps the run needs 25 commits, so KillAt 26 is the first value that never
        // fires. A store that makes extra commits trips this bound instead of looping forever.
        ASSERT_LE(KillAt, static_cast<int>(Steps.size()) + 2) << "the run never finished";
        TTempDir Folder;
        const std::string Path = Folder.Path() + "lan-sync.db";
        // Forking confines the SIGKILL to the child. The parent then checks what the killed
        // process left in the file.
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            GCommitsLeft = KillAt;
            try {
                RunPlan(Path, KillAtCommit);
            } catch (...) {
                // _exit skips atexit handlers and static destructors in the child. Exit code 2
                // fails the parent's status check.
                _exit(2);
            }
            _exit(0);
        }
        int Status = 0;
        ASSERT_EQ(waitpid(Child, &Status, 0), Child);
        // A normal exit must carry status 0. Any other end must be the hook's SIGKILL, not a crash
        // of the store.
        if (WIFEXITED(Status)) {
            ASSERT_EQ(WEXITSTATUS(Status), 0);
            Finished = true;
        } else
            ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL);

        {
            // Opening the store again after the kill must succeed before the raw queries below
            // read the file.
            TLanSyncStore Reopened(Path);
        }
        // The first commit makes the schema; each later one is one step of the plan.
        const size_t Done = std::min<size_t>(KillAt - 1, Steps.size());
        std::set<int64_t> Stored;
        std::set<int64_t> Applied;
        int64_t Appended = 0;
        for (size_t Index = 0; Index < Done; ++Index)
            switch (Steps[Index].Kind) {
            case TStep::Append:
                ++Appended;
                break;
            case TStep::Store:
                Stored.insert(Steps[Index].Sequence);
                break;
            case TStep::Apply:
                Applied.insert(Steps[Index].Sequence);
                break;
            }
        // Local sequences must be exactly 1 to Appended, so both the count and the gap-free prefix
        // equal it.
        const std::set<int64_t> Local = Sequences(Path, "is_local=1");
        EXPECT_EQ(static_cast<int64_t>(Local.size()), Appended) << KillAt;
        EXPECT_EQ(GapFreePrefix(Local), Appended) << KillAt;
        EXPECT_EQ(Single(Path, "SELECT last_seq FROM lan_origin_heads;"), Appended) << KillAt;
        EXPECT_EQ(Sequences(Path, "is_local=0"), Stored) << KillAt;
        EXPECT_EQ(Sequences(Path, "is_local=0 AND apply_state='APPLIED'"), Applied) << KillAt;
        // Both cursors must equal the highest gap-free sequence of what the completed steps stored
        // or applied, and never more.
        EXPECT_EQ(Single(Path, "SELECT through_seq FROM lan_receive_cursors;"),
                  GapFreePrefix(Stored))
            << KillAt;
        EXPECT_EQ(Single(Path, "SELECT through_seq FROM lan_apply_cursors;"),
                  GapFreePrefix(Applied))
            << KillAt;
        // Every event whole: its digest and payload written with it.
        EXPECT_EQ(Single(Path, "SELECT count(*) FROM lan_events WHERE length(event_digest)<>64 "
                               "OR json_valid(payload_json)=0;"),
                  0)
            << KillAt;
    }
}

// --- three threads ---

TEST_F(TLanStoreTest, ThreeThreadsLoseAndDoubleNothing)
{
    // Each thread does 150 rounds, so every origin must end with 150 events.
    const int64_t Count = 150;
    std::atomic<int> Failures{0};
    std::mutex ErrorsLock;
    std::vector<std::string> Errors;
    // Wraps each thread's work so an exception is counted and its text kept. Otherwise it would
    // escape the std::thread and call std::terminate.
    const auto Guarded = [&](const std::function<void()> &AWork) {
        // AWork is copied in because the std::function handed to Guarded is a temporary. The
        // counters and the lock are shared by reference.
        return [&, AWork] {
            try {
                AWork();
            } catch (const std::exception &AError) {
                ++Failures;
                std::lock_guard<std::mutex> Guard(ErrorsLock);
                Errors.push_back(AError.what());
            }
        };
    };
    // The main thread: appends its own events and applies what has arrived.
    std::thread Main(Guarded([&] {
        for (int64_t Index = 0; Index < Count; ++Index) {
            Store().AppendLocalEvent("till-a-0001", "gen-a-0001", SHIFT_KIND, "shift-0000000000001",
                                     "2024-05-01T09:30:00Z", ShiftPayload());
            // Applies up to 10 pending remote events per round while the other threads are still
            // storing them.
            for (const TLanSyncEvent &Event : Store().LoadPendingApply(10))
                Store().MarkRemoteEventApplied(Event.OriginDeviceId, Event.EventGeneration,
                                               Event.EventSequence);
        }
    }));
    // The exchange thread: stores one peer's events in order and reads this till's stream.
    std::thread Exchange(Guarded([&] {
        int64_t Through = 0;
        for (int64_t Sequence = 1; Sequence <= Count; ++Sequence) {
            // Called once per round, 150 times in all, which the check at the end counts.
            Store().NextRequestSequence("till-b-0001", "boot-b-0001", "boot-a-0001");
            Store().StoreRemoteEvent(RemoteEvent("till-b-0001", "gen-b-0001", Sequence), Through);
            bool HasMore = false;
            const TLanSyncEventArray Events =
                Store().LoadLocalEventsAfter("till-a-0001", "gen-a-0001", 0, 100, HasMore);
            if (!Events.empty())
                Store().SavePeerCursor("till-b-0001", "gen-a-0001", Events.back().EventSequence);
        }
    }));
    // The server thread: replay checks and another peer's events, newest first.
    std::thread Server(Guarded([&] {
        int64_t Through = 0;
        int32_t Status = 0;
        std::string Response;
        // Stores till C's events newest first. Its receive cursor must stay at 0 until sequence 1
        // arrives in the last round, then reach 150 at once.
        for (int64_t Sequence = Count; Sequence >= 1; --Sequence) {
            const int64_t Request = Count - Sequence + 1;
            Store().BeginReplayRequest("inst-c-0001", "boot-c-0001", Request,
                                       "request " + std::to_string(Request), Status, Response);
            Store().StoreRemoteEvent(RemoteEvent("till-c-0001", "gen-c-0001", Sequence), Through);
            Store().SaveReplayResponse("inst-c-0001", "boot-c-0001", Request, 200, "{}");
        }
    }));
    Main.join();
    Exchange.join();
    Server.join();
    EXPECT_EQ(Failures.load(), 0) << (Errors.empty() ? "" : Errors.front());
    // The main thread may finish before the others store their last events. The remainder is
    // applied here in batches of 100 until none remain.
    while (!Store().LoadPendingApply(100).empty())
        for (const TLanSyncEvent &Event : Store().LoadPendingApply(100))
            Store().MarkRemoteEventApplied(Event.OriginDeviceId, Event.EventGeneration,
                                           Event.EventSequence);

    const std::string Total = std::to_string(Count);
    // For each origin, the row count, the distinct sequences and the highest sequence must all be
    // 150, so nothing was lost or written twice.
    EXPECT_EQ(Rows("SELECT origin_device_id||':'||count(*)||':'||count(DISTINCT event_seq)||':'||"
                   "max(event_seq) FROM lan_events GROUP BY origin_device_id ORDER BY 1;"),
              (std::vector<std::string>{"till-a-0001:" + Total + ":" + Total + ":" + Total,
                                        "till-b-0001:" + Total + ":" + Total + ":" + Total,
                                        "till-c-0001:" + Total + ":" + Total + ":" + Total}));
    EXPECT_EQ(Rows("SELECT origin_device_id||':'||through_seq FROM lan_receive_cursors "
                   "ORDER BY 1;"),
              (std::vector<std::string>{"till-b-0001:" + Total, "till-c-0001:" + Total}));
    EXPECT_EQ(Rows("SELECT origin_device_id||':'||through_seq FROM lan_apply_cursors "
                   "ORDER BY 1;"),
              (std::vector<std::string>{"till-b-0001:" + Total, "till-c-0001:" + Total}));
    EXPECT_EQ(Store().LatestLocalEventSequence("till-a-0001", "gen-a-0001"), Count);
    // After 150 calls during the run, the next call must return 151, so no concurrent call
    // repeated or skipped a request sequence.
    EXPECT_EQ(Store().NextRequestSequence("till-b-0001", "boot-b-0001", "boot-a-0001"), Count + 1);
    EXPECT_EQ(Rows("SELECT last_seq FROM lan_replay_heads;"), std::vector<std::string>{Total});
}

} // namespace
