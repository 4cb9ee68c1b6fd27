// One back-office sync cycle's main-thread time must not grow with history, and must never
// hold the screen's thread long. The screen's thread stamps the attempt, reads the identity,
// the booking identity and the receipt printer, and starts the worker; the worker reads the
// preferences, the open session, the archive poll and the request (sales after the accepted
// one, pending bills, attendance, reconciliation and age checks, configuration snapshot, stock
// lines after their cursors), probes the printer, posts (answered in memory here) and reads
// the answer; the screen's thread applies the answer when the worker is collected. Only the two
// parts on the screen's thread are counted, in real and processor time, with the commits, disk
// syncs and read transactions the screen's thread made (the cycle's own records are written by
// a thread of their own).
// It runs on an empty store and on a busy site's year that has
// synced all along (today's lines pending), both with 20,000 products, in alternating rounds;
// the table shows each round's commits per cycle, the snapshot's own time (now off the
// screen's thread) and the longest single hold of the screen's thread, and the summary the
// medians, their ratio and the longest hold against its goal.
#include "uBackOfficeConfiguration.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeSync.h"
#include "uBenchTillPress.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <dlfcn.h>
#include <pthread.h>

namespace {

// The disk syncs of the screen's thread: SQLite's calls reach the two below first.
std::atomic<bool> GCountSyncs{false};
std::atomic<int64_t> GScreenSyncs{0};
pthread_t GScreenThread;

using TSyncCall = int (*)(int);

TSyncCall RealSync(const char *AName)
{
    return reinterpret_cast<TSyncCall>(dlsym(RTLD_NEXT, AName));
}

void CountScreenSync()
{
    if (GCountSyncs.load() && pthread_equal(pthread_self(), GScreenThread))
        ++GScreenSyncs;
}

} // namespace

extern "C" int fsync(int AFile)
{
    static const TSyncCall Real = RealSync("fsync");
    CountScreenSync();
    return Real(AFile);
}

extern "C" int fdatasync(int AFile)
{
    static const TSyncCall Real = RealSync("fdatasync");
    CountScreenSync();
    return Real(AFile);
}

namespace {

using TClockTime = std::chrono::steady_clock;

// A touch must not wait longer than one frame for the sync.
constexpr double HOLD_GOAL_MS = 16.0;
const char HOLD_COUNTER[] = "longest hold ms";
const char CPU_COUNTER[] = "cpu ms/cycle";
const char COMMITS_COUNTER[] = "commits/cycle";
const char SYNCS_COUNTER[] = "syncs/cycle";
const char READS_COUNTER[] = "read tx/cycle";
// At most this much of the screen's processor per cycle.
constexpr double CPU_GOAL_MS = 2.0;
// A cycle takes far longer than the part it counts (the snapshot runs beside it), so the
// cycles are counted out rather than left to the measured time.
const int CYCLES_PER_ROUND = BenchRounds(12);

struct TSyncBench {
    std::string Name;
    std::unique_ptr<TStore> Store;
    TTillIdentity Identity;
};

double Seconds(TClockTime::duration ADuration)
{
    return std::chrono::duration<double>(ADuration).count();
}

// The processor time of the calling thread.
double ThreadCpuSeconds()
{
    timespec Now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
    return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) / 1e9;
}

// Every request accepted at once, with nothing else to do.
bool AcceptEverything(const std::string &, const std::string &, std::string &AResponse,
                      std::string &)
{
    AResponse = R"({"ok":true})";
    return true;
}

void WaitForWorker(TBackOfficeLink &ALink)
{
    TBackOfficeSyncManager *Manager = ALink.Manager();
    while (Manager->InProgress() && !Manager->WorkerFinished())
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// The cycle as the till screen asks for it: the request built and the worker started inside
// the link's RequestSync, then the tick that collects the answer.
void SyncCycle(benchmark::State &AState, TSyncBench *ABench)
{
    // No poll today, so every cycle reads and sends the same.
    TBackOfficeSettings(*ABench->Store)
        .Put("backoffice_archive_attempt_date", TodayLocalText(ABench->Store->Clock()));
    // The history went up as it was made, today's sales with it: a cycle carries what both
    // stores have pending alike, so only history can tell them apart.
    for (const char *Table : {"bill_audit", "cash_reconciliation_sessions",
                              "cash_reconciliation_movements", "age_checks"})
        ABench->Store->Sql().ExecSQL(TDbKind::dbSales,
                                     std::string("UPDATE ") + Table +
                                         " SET sync_pending=0 WHERE sync_pending=1;");
    ABench->Store->Sql().ExecSQL(
        TDbKind::dbAttendance,
        "UPDATE attendance_entries SET sync_pending=0 WHERE sync_pending=1;");
    TBackOfficeSettings(*ABench->Store)
        .Put("backoffice_last_sale_id",
             std::to_string(ABench->Store->Sql().QueryInteger(
                 TDbKind::dbSales, "SELECT COALESCE(MAX(id),0) FROM sales;", {}, 0)));
    const TPrinterConnections Printers(SYSTEM_DEVICE_ROOT);
    TBackOfficeLink Link(*ABench->Store, Printers, ABench->Identity, AcceptEverything);
    Link.Start();
    WaitForWorker(Link);
    Link.Manager()->TimerTick();
    Link.Manager()->WaitForRecords();
    HookCommits(*ABench->Store, true);
    GBenchCommits = 0;
    GScreenSyncs = 0;
    // The screen's store reads every file through one connection.
    const TSqlConnection &Connection = ABench->Store->Sql().GetConn(TDbKind::dbCore);
    int64_t Reads = 0;
    double Snapshot = 0.0;
    double LongestHold = 0.0;
    double Cpu = 0.0;
    for (auto _ : AState) {
        GCountSyncs = true;
        const int64_t ReadsStart = Connection.ReadTransactions();
        const double CpuStart = ThreadCpuSeconds();
        const auto Start = TClockTime::now();
        Link.RequestSync();
        const auto Started = TClockTime::now();
        Cpu += ThreadCpuSeconds() - CpuStart;
        GCountSyncs = false;
        WaitForWorker(Link);
        GCountSyncs = true;
        const double CpuCollect = ThreadCpuSeconds();
        const auto Collect = TClockTime::now();
        Link.Manager()->TimerTick();
        const auto End = TClockTime::now();
        Cpu += ThreadCpuSeconds() - CpuCollect;
        Reads += Connection.ReadTransactions() - ReadsStart;
        GCountSyncs = false;
        const double StartHold = Seconds(Started - Start);
        const double CollectHold = Seconds(End - Collect);
        AState.SetIterationTime(StartHold + CollectHold);
        LongestHold = std::max({LongestHold, StartHold, CollectHold});
        // The snapshot once more, outside the cycle's time, for the scale of what moved off.
        HookCommits(*ABench->Store, false);
        const auto SnapshotStart = TClockTime::now();
        benchmark::DoNotOptimize(TBackOfficeConfiguration(*ABench->Store).Build());
        Snapshot += Seconds(TClockTime::now() - SnapshotStart);
        HookCommits(*ABench->Store, true);
    }
    HookCommits(*ABench->Store, false);
    // The records are written before the link goes, outside the counted time.
    Link.Manager()->WaitForRecords();
    const double Cycles = static_cast<double>(AState.iterations());
    AState.counters[COMMITS_COUNTER] = static_cast<double>(GBenchCommits) / Cycles;
    AState.counters[SYNCS_COUNTER] = static_cast<double>(GScreenSyncs.load()) / Cycles;
    AState.counters[CPU_COUNTER] = Cpu * 1000.0 / Cycles;
    AState.counters[READS_COUNTER] = static_cast<double>(Reads) / Cycles;
    AState.counters["snapshot ms"] = Snapshot * 1000.0 / Cycles;
    AState.counters[HOLD_COUNTER] = LongestHold * 1000.0;
    const std::string Error = TBackOfficeSettings(*ABench->Store).Text("backoffice_last_error", "");
    Link.Stop();
    if (!Error.empty())
        AState.SkipWithError(Error.c_str());
}

// The medians and their ratio, then the longest hold of the screen's thread on each store.
class TSyncReporter : public TMedianReporter {
public:
    TSyncReporter()
        : TMedianReporter(BenchConsoleOptions(), "empty median (ms)", "one year median (ms)",
                          "SyncCycle")
    {
    }
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        TMedianReporter::ReportRuns(AReports);
        for (const Run &Report : AReports) {
            const auto Hold = Report.counters.find(HOLD_COUNTER);
            if (!IsMeasuredRun(Report) || Hold == Report.counters.end())
                continue;
            const std::string Store = SplitRunName(Report.benchmark_name()).second;
            double &Longest = FLongest[Store];
            Longest = std::max(Longest, Hold->second.value);
            TScreenCost &Cost = FCosts[Store];
            Cost.Cpu.push_back(Report.counters.at(CPU_COUNTER).value);
            Cost.Commits = std::max(Cost.Commits, Report.counters.at(COMMITS_COUNTER).value);
            Cost.Syncs = std::max(Cost.Syncs, Report.counters.at(SYNCS_COUNTER).value);
            Cost.Reads = std::max(Cost.Reads, Report.counters.at(READS_COUNTER).value);
        }
    }
    void Finalize() override
    {
        TMedianReporter::Finalize();
        const auto Empty = FLongest.find("empty");
        const auto Year = FLongest.find("year");
        if (Empty == FLongest.end() || Year == FLongest.end())
            return;
        const double Longest = std::max(Empty->second, Year->second);
        std::printf("longest hold of the screen's thread by one cycle, %d products: "
                    "empty %.2f ms, one year %.2f ms\n",
                    BenchStore::PRODUCT_COUNT, Empty->second, Year->second);
        std::printf("goal: under %.0f ms: %s\n", HOLD_GOAL_MS,
                    Longest < HOLD_GOAL_MS ? "met" : "NOT met");
        bool Met = true;
        std::printf("\n%-10s %22s %22s %22s %22s\n", "store", "screen cpu ms/cycle (median)",
                    "commits/cycle (most)", "disk syncs/cycle (most)", "read tx/cycle (most)");
        for (const auto &[Store, Cost] : FCosts) {
            const double Cpu = Median(Cost.Cpu);
            Met = Met && Cpu <= CPU_GOAL_MS && Cost.Commits == 0.0 && Cost.Syncs == 0.0;
            std::printf("%-10s %22.3f %22.2f %22.2f %22.2f\n", Store.c_str(), Cpu, Cost.Commits,
                        Cost.Syncs, Cost.Reads);
        }
        std::printf("goal: screen's thread at most %.0f ms of processor, no commit and no disk "
                    "sync per cycle, %d products: %s\n",
                    CPU_GOAL_MS, BenchStore::PRODUCT_COUNT, Met ? "met" : "NOT met");
    }

private:
    struct TScreenCost {
        std::vector<double> Cpu;
        double Commits = 0.0;
        double Syncs = 0.0;
        double Reads = 0.0;
    };
    std::map<std::string, double> FLongest;
    std::map<std::string, TScreenCost> FCosts;
};

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QApplication> Application = StartScreenBenchmark(argc, argv);
    if (!Application)
        return 1;

    GScreenThread = pthread_self();
    const std::filesystem::path Folder = BenchStore::StoresFolder();
    std::array<TSyncBench, 2> Benches;
    try {
        const TTillIdentity Identity = UseBenchIdentity(Folder / "work-sync-config");
        Benches[0] = {"empty", BenchStore::OpenEmptyStore(Folder / "work-sync-empty"), Identity};
        Benches[1] = {"year",
                      BenchStore::OpenYearStore(Folder / "year-cache", Folder / "work-sync-year"),
                      Identity};
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
    for (int Round = 0; Round < ROUNDS; ++Round)
        for (TSyncBench &Bench : Benches)
            benchmark::RegisterBenchmark(("SyncCycle/" + Bench.Name).c_str(), SyncCycle, &Bench)
                ->UseManualTime()
                ->Iterations(CYCLES_PER_ROUND)
                ->Unit(benchmark::kMillisecond);
    TSyncReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
