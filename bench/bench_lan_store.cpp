// Cost of the LAN sync store's hot operations with 100,000 events in the log against an empty
// log: appending, storing a remote event, the two event queries and the replay check. Both
// logs hold the same working set (100 recent local events, 100 pending remote ones), so only
// the history differs. Each run also reports the commits one operation makes; the summary
// sets the CPU time of each operation on the long log against the empty one (the disk's own
// flush time does not depend on the log).
#include "uBenchRatio.h"
#include "uBenchStore.h"
#include "uLanSyncStore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include <unistd.h>

namespace {

const int64_t HISTORY_EVENTS = BenchSize<int64_t>(100000, 500);
constexpr int64_t WORKING_EVENTS = 100;
constexpr double RATIO_GOAL = 1.2;
const int ROUNDS = BenchRounds(3);
const char *const Shift = "ATTENDANCE_SHIFT_UPSERT";

// Only the commit hook of the store opened in OpenBenchStore adds to this counter. RunOperation
// zeroes it after setup, so each run counts only its own timed loop.
std::atomic<int64_t> GCommits{0};

void CountCommit()
{
    ++GCommits;
}

std::string Payload()
{
    return "{\"shift_id\":\"shift-0000000000001\",\"user_id\":5,\"user_number\":12,"
           "\"user_name\":\"Anna\",\"clock_in_at\":\"2024-05-01T09:30:00Z\","
           "\"clock_out_at\":\"\",\"till_group_number\":3,\"forced_clock_out_by_user_id\":0,"
           "\"forced_clock_out_by_user_name\":\"\"}";
}

TLanSyncEvent Remote(const std::string &AOrigin, int64_t ASequence)
{
    TLanSyncEvent Event;
    // This mirrors the history's 'evt-'||origin||'-'||i form. Distinct (origin, sequence) pairs
    // give distinct ids.
    Event.EventId = "evt-" + AOrigin + "-" + std::to_string(ASequence);
    Event.OriginDeviceId = AOrigin;
    Event.EventGeneration = "gen-" + AOrigin;
    Event.EventSequence = ASequence;
    Event.EventType = Shift;
    Event.EntityId = "shift-0000000000001";
    Event.OccurredAt = "2024-05-01T09:30:00Z";
    Event.PayloadJson = Payload();
    return Event;
}

// Half the history is this till's own earlier stream, half a peer's applied stream.
void WriteHistory(const std::string &APath)
{
    TSqlConnection Connection;
    Connection.SetDatabaseName(APath);
    Connection.Open();
    // All history rows are written in one transaction, so 100,000 inserts cost a single commit.
    Connection.Transaction().StartTransaction();
    const std::string Half = std::to_string(HISTORY_EVENTS / 2);
    // Neither history origin is used by the working set or by the benchmarks. History event ids
    // therefore never collide with the ids built by Remote or by the appends. The first origin's
    // rows are marked local and the second's remote.
    for (const auto &[Origin, Local] : {std::pair<std::string, int>{"till-old-01", 1},
                                        std::pair<std::string, int>{"till-hist-1", 0}}) {
        // The recursive CTE counts 1..Half and inserts one row per number. For 100,000 history
        // events that is 50,000 rows per origin. Every row is APPLIED, with a random 64-character
        // hex digest.
        TSqlQuery Insert(
            Connection,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" + Half +
                ") INSERT INTO lan_events(event_id,origin_device_id,event_generation,event_seq,"
                "event_type,entity_id,occurred_at,payload_json,event_digest,is_local,apply_state,"
                "backoffice_upload_pending,created_at_ms,applied_at_ms) SELECT 'evt-'||:origin||"
                "'-'||i,:origin,'gen-'||:origin,i,'ATTENDANCE_SHIFT_UPSERT',"
                "'shift-0000000000001','2024-05-01T09:30:00Z',:payload,"
                "substr(hex(randomblob(32)),1,64),:local,'APPLIED',0,1,1 FROM n;");
        Insert.BindValue("origin", TSqlValue::Text(Origin));
        Insert.BindValue("payload", TSqlValue::Text(Payload()));
        Insert.BindValue("local", TSqlValue::Integer(Local));
        Insert.ExecSQL();
    }
    Connection.Transaction().Commit();
    Connection.Close();
}

// A store in a fresh folder, with or without the history, and the same working set; its commits
// are counted in GCommits.
std::unique_ptr<TLanSyncStore> OpenBenchStore(const std::filesystem::path &AFolder,
                                              bool AWithHistory)
{
    std::filesystem::remove_all(AFolder);
    std::filesystem::create_directories(AFolder);
    const std::string Path = (AFolder / "lan-sync.db").string();
    if (AWithHistory) {
        {
            // The inner block closes this store before WriteHistory opens its own connection to
            // the same file. WriteHistory inserts straight into lan_events, so that table must
            // already exist by then.
            TLanSyncStore Schema(Path);
        }
        WriteHistory(Path);
    }
    // The counting store is opened only after the history is written, so WriteHistory's commit
    // never reaches CountCommit.
    auto Store = std::make_unique<TLanSyncStore>(Path, SystemClock(),
                                                 TSqlConnectionOptions{.CommitHook = CountCommit});
    // Through is an out-parameter that the working-set setup never reads.
    int64_t Through = 0;
    for (int64_t Index = 1; Index <= WORKING_EVENTS; ++Index) {
        Store->AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                                "2024-05-01T09:30:00Z", Payload());
        // Remote sequences 1..100 come from till-c-0001. The StoreRemoteEvent benchmark uses
        // till-d-0001, so its events never repeat these.
        Store->StoreRemoteEvent(Remote("till-c-0001", Index), Through);
    }
    return Store;
}

void RunOperation(benchmark::State &AState, bool AWithHistory,
                  const std::function<void(TLanSyncStore &, int64_t)> &AOperation)
{
    const bool WithHistory = AWithHistory;
    const std::filesystem::path Folder =
        BenchStore::StoresFolder() / (WithHistory ? "lan-store-history" : "lan-store-empty");
    auto Store = OpenBenchStore(Folder, WithHistory);
    // Zeroing happens after the 200 setup calls, so their commits stay out of commits_per_op.
    GCommits = 0;
    int64_t Iteration = 0;
    // Iteration starts at 1 and rises by one per call, giving operations a fresh number each time.
    for (auto _ : AState)
        AOperation(*Store, ++Iteration);
    AState.counters["commits_per_op"] =
        benchmark::Counter(static_cast<double>(GCommits.load()) / std::max<int64_t>(Iteration, 1));
    // The store is released before its folder is deleted, so the database file is closed first.
    Store.reset();
    std::filesystem::remove_all(Folder);
}

void BM_LanAppendLocalEvent(benchmark::State &AState, bool AWithHistory)
{
    RunOperation(AState, AWithHistory, [](TLanSyncStore &AStore, int64_t) {
        AStore.AppendLocalEvent("till-a-0001", "gen-a-0001", Shift, "shift-0000000000001",
                                "2024-05-01T09:30:00Z", Payload());
    });
}

void BM_LanStoreRemoteEvent(benchmark::State &AState, bool AWithHistory)
{
    RunOperation(AState, AWithHistory, [](TLanSyncStore &AStore, int64_t AIteration) {
        int64_t Through = 0;
        // The sequence follows the iteration (1, 2, 3…), so each call stores a new event.
        AStore.StoreRemoteEvent(Remote("till-d-0001", AIteration), Through);
    });
}

void BM_LanLoadLocalEventsAfter(benchmark::State &AState, bool AWithHistory)
{
    RunOperation(AState, AWithHistory, [](TLanSyncStore &AStore, int64_t) {
        bool HasMore = false;
        // The working set holds 100 local events for this device and generation, which matches the
        // limit of 100. Each run rebuilds its folder, so earlier runs' appends are never present.
        benchmark::DoNotOptimize(
            AStore.LoadLocalEventsAfter("till-a-0001", "gen-a-0001", 0, 100, HasMore));
    });
}

void BM_LanLoadPendingApply(benchmark::State &AState, bool AWithHistory)
{
    RunOperation(AState, AWithHistory, [](TLanSyncStore &AStore, int64_t) {
        // The limit matches the 100 pending remote events the working set stores.
        benchmark::DoNotOptimize(AStore.LoadPendingApply(100));
    });
}

void BM_LanBeginReplayRequest(benchmark::State &AState, bool AWithHistory)
{
    RunOperation(AState, AWithHistory, [](TLanSyncStore &AStore, int64_t AIteration) {
        int32_t Status = 0;
        std::string Response;
        // Each call passes a different number and request text.
        AStore.BeginReplayRequest("inst-b-0001", "boot-b-0001", AIteration,
                                  "request " + std::to_string(AIteration), Status, Response);
    });
}

double CpuTimePerOperation(const benchmark::BenchmarkReporter::Run &ARun)
{
    // Returns CPU time per iteration, scaled to the run's unit (microseconds here).
    return ARun.GetAdjustedCPUTime();
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::vector<std::pair<std::string, void (*)(benchmark::State &, bool)>> Operations = {
        {"LanAppendLocalEvent", BM_LanAppendLocalEvent},
        {"LanStoreRemoteEvent", BM_LanStoreRemoteEvent},
        {"LanLoadLocalEventsAfter", BM_LanLoadLocalEventsAfter},
        {"LanLoadPendingApply", BM_LanLoadPendingApply},
        {"LanBeginReplayRequest", BM_LanBeginReplayRequest},
    };
    // Alternating rounds, so a slow spell of the machine weighs on both alike.
    for (const auto &[Name, Function] : Operations)
        for (int Round = 0; Round < ROUNDS; ++Round)
            for (const char *Case : {"empty", "history"})
                benchmark::RegisterBenchmark((Name + "/" + Case).c_str(), Function,
                                             std::string(Case) == "history")
                    ->Unit(benchmark::kMicrosecond);
    for (const auto &Operation : Operations) {
        // Each operation gets its own reporter, which compares that operation's history runs
        // against its empty runs with RATIO_GOAL as the bound.
        TRatioReporter Reporter(BenchConsoleOptions(),
                                {Operation.first + " CPU time", "us", "logs", "empty", "empty log",
                                 "history", "100,000 events", RATIO_GOAL, 2, 1,
                                 CpuTimePerOperation});
        // The "^Name/" filter runs only this operation's registered rounds for this reporter. No
        // name in the table is a prefix of another name followed by "/".
        benchmark::RunSpecifiedBenchmarks(&Reporter, "^" + Operation.first + "/");
    }
    benchmark::Shutdown();
    return 0;
}
