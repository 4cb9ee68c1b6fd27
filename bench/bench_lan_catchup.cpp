// A till catching up with a peer on loopback: 100 and then 10,000 of the peer's events copied
// by exchanges run back to back (no pause between sweeps), then applied to a real attendance
// store by the coordinator's apply ticks. Reports the cost per event, the commits per event
// and the longest apply tick; the summary sets the cost per event of 10,000 against 100.
#include "uBenchRatio.h"
#include "uBenchSmoke.h"
#include "uCoreStore.h"
#include "uLanAttendanceSync.h"
#include "uPeerPresence.h"
#include "uSqlDatabase.h"
#include "uStore.h"
#include "uStoreSql.h"
#include "uTillIdentity.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

// The summary's goal: the cost per event of the 10,000-event catch-up may be at most this many
// times that of the 100-event one.
constexpr double RATIO_GOAL = 1.2;
// Each event count is registered this many times, in alternating rounds, and each registration is
// a single catch-up.
const int ROUNDS = BenchRounds(3);
// Both tills' identities and the till's preferences carry this group number, and each payload
// names the same group.
constexpr int32_t GROUP = 3;

// Commits of every database in the run, raised by CountCommit through each connection's commit
// hook and kept atomic because any thread that commits may call it.
std::atomic<int64_t> GCommits{0};

void CountCommit()
{
    ++GCommits;
}

// The letter goes into the device, instance, boot and event-generation strings, so "a" (the peer)
// and "b" (the catching-up side) differ in each while sharing site and group.
TLanSyncNodeIdentity Till(const std::string &ALetter)
{
    return {"site-0001",
            GROUP,
            "till-" + ALetter + "-0001",
            "inst-" + ALetter + "-0001",
            "boot-" + ALetter + "-0001",
            "gen-" + ALetter + "-0001"};
}

// One key, built afresh for each side, so the peer and the catching-up runtime hold the same key
// id and bytes.
TLanSyncKeyRing Ring()
{
    TLanSyncKeyRing Keys(1);
    Keys[0].KeyId = "key-2024-a";
    Keys[0].KeyBytes = TLanSyncSecret(TLanSyncBytes(32, 7));
    return Keys;
}

// The shift id is built from the same offset number as the aggregate id passed to
// AppendLocalEvent, so each event names its own shift.
std::string Payload(int64_t AShift)
{
    return "{\"shift_id\":\"shift-" + std::to_string(100000000000 + AShift) +
           "\",\"user_id\":5,\"user_number\":12,\"user_name\":\"Anna\","
           "\"clock_in_at\":\"2024-05-01T09:30:00Z\",\"clock_out_at\":\"2024-05-01T17:00:00Z\","
           "\"till_group_number\":3,\"forced_clock_out_by_user_id\":0,"
           "\"forced_clock_out_by_user_name\":\"\"}";
}

// One folder per process, under ZELKO_TEST_TMPDIR when it is set and not empty, else the system
// temp directory; it is removed first so files left by an earlier run with the same process id
// cannot carry over.
std::filesystem::path NewFolder()
{
    const char *Base = std::getenv("ZELKO_TEST_TMPDIR");
    std::filesystem::path Folder =
        std::filesystem::path(Base && *Base ? Base
                                            : std::filesystem::temp_directory_path().c_str()) /
        ("zelko-lan-catchup-" + std::to_string(getpid()));
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder / "till");
    std::filesystem::create_directories(Folder / "config");
    return Folder;
}

void CatchUp(benchmark::State &AState, int64_t AEvents)
{
    // One application for the whole process, made on the first call; argc and argv are static so
    // they outlive it.
    static int Argc = 1;
    static char Name[] = "bench_lan_catchup";
    static char *Argv[] = {Name, nullptr};
    static QCoreApplication Application(Argc, Argv);
    double LongestTickMs = 0;
    int64_t Commits = 0;
    for (auto _ : AState) {
        const std::filesystem::path Folder = NewFolder();
        setenv("LOCALAPPDATA", (Folder / "local").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
        // Every database of the run counts its commits: the till's, the coordinator's LAN
        // store (made with the till's options) and the peer's.
        const TSqlConnectionOptions Counted{.CommitHook = CountCommit};
        auto TillStore =
            std::make_unique<TStore>((Folder / "till").string() + "/", SystemClock(), Counted);
        TillStore->InitAll();
        TAppPreferences Preferences = TillStore->Core().LoadPreferences();
        Preferences.TillGroupNumber = GROUP;
        TillStore->SavePreferences(Preferences);
        {
            // Without a till identity the coordinator's own workers stay idle; B's runtime
            // below is the catching-up side on the coordinator's store.
            const TTillIdentity Identity;
            TPeerPresence Presence(*TillStore, Identity);
            TLanAttendanceCoordinator Coordinator(*TillStore, Presence, LAN_SYNC_PORT);
            TLanSyncWarnings PeerWarnings;
            TLanSyncStore PeerStore((Folder / "a.db").string(), SystemClock(), Counted);
            const TLanSyncNodeIdentity A = Till("a");
            for (int64_t Shift = 1; Shift <= AEvents; ++Shift)
                PeerStore.AppendLocalEvent(A.DeviceId, A.EventGeneration, "ATTENDANCE_SHIFT_UPSERT",
                                           "shift-" + std::to_string(100000000000 + Shift),
                                           "2024-05-01T17:00:00Z", Payload(Shift));
            auto Peer = TLanAttendanceRuntime::Create(&PeerStore, A, Ring(), PeerWarnings);
            if (!Peer->StartServer(0)) {
                AState.SkipWithError("the peer's server did not listen");
                break;
            }
            auto Own = TLanAttendanceRuntime::Create(&Coordinator.Store(), Till("b"), Ring(),
                                                     Presence.Warnings());
            TLanPeerPresence Record;
            Record.DeviceId = A.DeviceId;
            Record.Address = "127.0.0.1";
            Record.SyncCapable = true;
            Record.SyncSiteId = A.SiteId;
            Record.SyncPort = Peer->BoundPort();
            Record.SyncKeyId = "key-2024-a";
            Record.SyncInstanceId = A.InstanceId;
            Record.SyncBootNonce = A.BootNonce;
            Record.SyncEventGeneration = A.EventGeneration;

            // Reset here so the setup's commits (store creation, preferences, the peer's appended
            // events) stay out; only the exchanges and the apply ticks are counted.
            GCommits = 0;
            const auto Start = std::chrono::steady_clock::now();
            // Exchanges repeat back to back until the coordinator's store has received through
            // event number AEvents, since one exchange need not carry them all; a failed exchange
            // marks the run and stops the copying.
            while (Coordinator.Store().ReceivedThrough(A.DeviceId, A.EventGeneration) < AEvents)
                if (!Own->ExchangeWithPeer(Record)) {
                    AState.SkipWithError("an exchange failed");
                    break;
                }
            // Ticks go on while at least one event still waits (the query asks for one at most);
            // each tick's wall time competes for the longest tick.
            while (!Coordinator.Store().LoadPendingApply(1).empty()) {
                const auto TickStart = std::chrono::steady_clock::now();
                Coordinator.ApplyPendingEvents();
                LongestTickMs =
                    std::max(LongestTickMs, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - TickStart)
                                                .count());
            }
            const double Seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
            Commits += GCommits.load();
            AState.SetIterationTime(Seconds);
            // Each event writes its own shift, so the attendance table must end with exactly
            // AEvents rows; any other count marks the run as failed.
            if (TillStore->Sql().QueryInteger(TDbKind::dbAttendance,
                                              "SELECT COUNT(*) FROM attendance_entries;", {},
                                              0) != AEvents)
                AState.SkipWithError("not every shift reached the attendance store");
            Peer->StopServer();
        }
        // The store is released before its folder is removed, so its files are closed first.
        TillStore.reset();
        std::filesystem::remove_all(Folder);
    }
    // Events over every iteration; with one iteration per registration this equals AEvents.
    const double Events = static_cast<double>(AEvents) * static_cast<double>(AState.iterations());
    AState.counters["events"] = static_cast<double>(AEvents);
    AState.counters["commits_per_event"] = static_cast<double>(Commits) / Events;
    AState.counters["longest_tick_ms"] = LongestTickMs;
    // As a rate over the manual time, inverted, this gives seconds per event: 10,000 events in 2 s
    // give 0.0002 s, which CostPerEvent turns into 200 us.
    AState.counters["per_event"] =
        benchmark::Counter(Events, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Microseconds per event caught up.
double CostPerEvent(const benchmark::BenchmarkReporter::Run &ARun)
{
    // Zero when the run carries no such counter.
    const auto Found = ARun.counters.find("per_event");
    return Found == ARun.counters.end() ? 0.0 : Found->second.value * 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Alternating rounds, so a slow spell of the machine weighs on both alike.
    for (int Round = 0; Round < ROUNDS; ++Round)
        for (int64_t Events : {BenchSize<int64_t>(100, 10), BenchSize<int64_t>(10000, 100)})
            benchmark::RegisterBenchmark(("LanCatchUp/" + std::to_string(Events)).c_str(), CatchUp,
                                         Events)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    // The reporter sets the runs named 100 and 10000 against each other through CostPerEvent and
    // checks the ratio against RATIO_GOAL.
    TRatioReporter Reporter(BenchConsoleOptions(),
                            {"cost per event", "us", "catch-ups", "100", "100 events", "10000",
                             "10,000 events", RATIO_GOAL, 2, 1, CostPerEvent});
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
