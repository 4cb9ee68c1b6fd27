// One back-office sync cycle's main-thread time must not grow with history: the whole request
// read from the store at the start of the cycle (sales after the accepted one, pending bills,
// attendance, reconciliation and age checks, configuration snapshot, stock lines after their
// cursors, archive poll, printer health) and the answer applied when the worker is collected; the POST itself
// is answered in memory on the worker and not counted. It runs on an empty store and on a
// busy site's year that has synced all along (today's lines pending), in alternating rounds;
// the table shows each round's commits per cycle and the snapshot's share of the cycle, and
// the summary the medians and their ratio.
#include "uBackOfficeConfiguration.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeSync.h"
#include "uBenchTillPress.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

using TClockTime = std::chrono::steady_clock;

struct TSyncBench {
    std::string Name;
    std::unique_ptr<TDbManager> Store;
};

double Seconds(TClockTime::duration ADuration)
{
    return std::chrono::duration<double>(ADuration).count();
}

void WaitForWorker()
{
    const TBackOfficeSyncManager *Manager = BackOfficeSyncManager();
    while (Manager->InProgress() && !Manager->WorkerFinished())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// The cycle as the till screen asks for it: the request built and the worker started inside
// RequestBackOfficeSync, then the tick that collects the answer.
void SyncCycle(benchmark::State &AState, TSyncBench *ABench)
{
    DbManager = ABench->Store.get();
    // No poll today, so every cycle reads and sends the same.
    PutCoreSetting("backoffice_archive_attempt_date", TodayLocalText());
    // The history went up as it was made, today's sales with it: a cycle carries what both
    // stores have pending alike, so only history can tell them apart.
    for (const char *Table : {"bill_audit", "cash_reconciliation_sessions",
                              "cash_reconciliation_movements", "age_checks"})
        ABench->Store->ExecSQL(TDbKind::dbSales, std::string("UPDATE ") + Table +
                                                     " SET sync_pending=0 WHERE sync_pending=1;");
    ABench->Store->ExecSQL(TDbKind::dbAttendance,
                           "UPDATE attendance_entries SET sync_pending=0 WHERE sync_pending=1;");
    PutCoreSetting("backoffice_last_sale_id",
                   std::to_string(ABench->Store->QueryInteger(
                       TDbKind::dbSales, "SELECT COALESCE(MAX(id),0) FROM sales;", {}, 0)));
    StartBackOfficeSync();
    WaitForWorker();
    BackOfficeSyncManager()->TimerTick();
    HookCommits(*ABench->Store, true);
    GBenchCommits = 0;
    double Snapshot = 0.0;
    double Cycle = 0.0;
    for (auto _ : AState) {
        const auto Start = TClockTime::now();
        RequestBackOfficeSync();
        const auto Started = TClockTime::now();
        WaitForWorker();
        const auto Collect = TClockTime::now();
        BackOfficeSyncManager()->TimerTick();
        const auto End = TClockTime::now();
        const double Time = Seconds(Started - Start) + Seconds(End - Collect);
        AState.SetIterationTime(Time);
        Cycle += Time;
        // The snapshot once more, outside the cycle's time, for its share.
        HookCommits(*ABench->Store, false);
        const auto SnapshotStart = TClockTime::now();
        benchmark::DoNotOptimize(BuildBackOfficeConfiguration());
        Snapshot += Seconds(TClockTime::now() - SnapshotStart);
        HookCommits(*ABench->Store, true);
    }
    HookCommits(*ABench->Store, false);
    AState.counters["commits/cycle"] =
        static_cast<double>(GBenchCommits) / static_cast<double>(AState.iterations());
    AState.counters["snapshot share"] = Cycle > 0.0 ? Snapshot / Cycle : 0.0;
    const std::string Error = CoreSetting("backoffice_last_error", "");
    StopBackOfficeSync();
    if (!Error.empty())
        AState.SkipWithError(Error.c_str());
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QApplication> Application = StartScreenBenchmark(argc, argv);
    if (!Application)
        return 1;

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    std::array<TSyncBench, 2> Benches;
    try {
        UseBenchIdentity(Folder / "work-sync-config");
        Benches[0] = {"empty", BenchStore::OpenEmptyStore(Folder / "work-sync-empty")};
        Benches[1] = {"year",
                      BenchStore::OpenYearStore(Folder / "year-cache", Folder / "work-sync-year")};
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
    SetBackOfficePost([](const std::string &, const std::string &, std::string &AResponse,
                         std::string &) {
        AResponse = R"({"ok":true})";
        return true;
    });

    for (int Round = 0; Round < ROUNDS; ++Round)
        for (TSyncBench &Bench : Benches)
            benchmark::RegisterBenchmark(("SyncCycle/" + Bench.Name).c_str(), SyncCycle, &Bench)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    TMedianReporter Reporter(BenchConsoleOptions(),
                             "empty median (ms)", "one year median (ms)", "SyncCycle");
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    SetBackOfficePost(nullptr);
    SetMachineIdPathForTests("");
    DbManager = nullptr;
    return 0;
}
