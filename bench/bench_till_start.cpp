// Starting the till must not slow down as history grows. One start is the store's InitAll
// plus the till window's construction, offscreen, as the program does it. It runs on an empty
// store and on a store holding a busy site's year (a million settled bills), in alternating
// rounds of the same run; the summary prints the median of each, their ratio and the commits
// one start makes, since every commit that writes waits for the disk.
#include "uBenchRatio.h"
#include "uBenchStore.h"
#include "uBenchTillPress.h"
#include "uMainPOS.h"
#include "uTillServices.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const int START_ROUNDS = BenchRounds(7);

// What the connections opened during one start did. The store opens its connections inside
// InitAll, so every new connection gets its hooks from an automatic extension.
struct TStartActivity {
    struct TConnection {
        sqlite3 *Database = nullptr;
        int64_t ChangesAtLastCommit = 0;
    };
    // Owned by the store; only read while it is open.
    std::vector<std::unique_ptr<TConnection>> Connections;
    int64_t Commits = 0;
    // Commits of a write transaction that changed rows.
    int64_t RowCommits = 0;

    void Clear()
    {
        Connections.clear();
        Commits = 0;
        RowCommits = 0;
    }
    // Database pages written to the files (rows, indexes and schema alike) by the store's
    // open connection: the start-up ones are closed when the files are joined, so only the
    // store's own handles may be asked.
    static int64_t PagesWritten(TStore &AStore)
    {
        std::set<sqlite3 *> Open;
        for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind)
            Open.insert(AStore.Sql().GetConn(static_cast<TDbKind>(Kind)).Handle());
        int64_t Pages = 0;
        for (sqlite3 *Database : Open) {
            int Current = 0;
            int Highest = 0;
            if (sqlite3_db_status(Database, SQLITE_DBSTATUS_CACHE_WRITE, &Current, &Highest, 0) ==
                SQLITE_OK)
                Pages += Current;
        }
        return Pages;
    }
};

TStartActivity GActivity;

int CountCommit(void *AArgument)
{
    auto *Connection = static_cast<TStartActivity::TConnection *>(AArgument);
    const int64_t Changes = sqlite3_total_changes64(Connection->Database);
    ++GActivity.Commits;
    if (sqlite3_txn_state(Connection->Database, nullptr) == SQLITE_TXN_WRITE &&
        Changes != Connection->ChangesAtLastCommit)
        ++GActivity.RowCommits;
    Connection->ChangesAtLastCommit = Changes;
    return 0;
}

int WatchConnection(sqlite3 *ADatabase, const char **, const struct sqlite3_api_routines *)
{
    auto Connection = std::make_unique<TStartActivity::TConnection>();
    Connection->Database = ADatabase;
    Connection->ChangesAtLastCommit = sqlite3_total_changes64(ADatabase);
    sqlite3_commit_hook(ADatabase, &CountCommit, Connection.get());
    GActivity.Connections.push_back(std::move(Connection));
    return SQLITE_OK;
}

struct TStartBench {
    std::string Name;
    std::filesystem::path Folder;
};

// One start as the program makes it: the store object, then the till window, whose
// construction runs InitAll and loads the screen. Closing is not timed.
void Start(benchmark::State &AState, const TStartBench *ABench)
{
    int64_t Commits = 0;
    int64_t RowCommits = 0;
    int64_t Pages = 0;
    for (auto _ : AState) {
        GActivity.Clear();
        TTillBench Till;
        if (!StartTill(AState, ABench->Folder, Till))
            break;
        AState.PauseTiming();
        Commits += GActivity.Commits;
        RowCommits += GActivity.RowCommits;
        Pages += TStartActivity::PagesWritten(*Till.Store);
        StopTill(Till);
        GActivity.Clear();
        AState.ResumeTiming();
    }
    using benchmark::Counter;
    AState.counters["commits"] = Counter(static_cast<double>(Commits), Counter::kAvgIterations);
    AState.counters["row_commits"] =
        Counter(static_cast<double>(RowCommits), Counter::kAvgIterations);
    AState.counters["pages_written"] = Counter(static_cast<double>(Pages), Counter::kAvgIterations);
}

// Prints the usual table, then the median time of a start on each store, their ratio and
// what one start commits.
class TStartReporter : public benchmark::ConsoleReporter {
public:
    explicit TStartReporter(OutputOptions AOptions) : benchmark::ConsoleReporter(AOptions) {}
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(AReports);
        for (const Run &Report : AReports) {
            if (!IsMeasuredRun(Report))
                continue;
            TResult &Result = FResults[SplitRunName(Report.benchmark_name()).second];
            Result.Times.push_back(Report.GetAdjustedRealTime());
            Result.Commits = Counter(Report, "commits");
            Result.RowCommits = Counter(Report, "row_commits");
            Result.Pages = Counter(Report, "pages_written");
        }
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        const auto Empty = FResults.find("empty");
        const auto Year = FResults.find("year");
        if (Empty == FResults.end() || Year == FResults.end()) {
            std::printf("\nNo result for one of the stores.\n");
            return;
        }
        const double Ratio = Median(Year->second.Times) / Median(Empty->second.Times);
        std::printf("\n%-8s %12s %13s %8s %12s %14s\n", "store", "median (ms)", "fastest (ms)",
                    "commits", "row commits", "pages written");
        for (const auto &[Store, Result] : {*Empty, *Year})
            std::printf("%-8s %12.2f %13.2f %8.0f %12.0f %14.0f\n", Store.c_str(),
                        Median(Result.Times), Fastest(Result.Times), Result.Commits,
                        Result.RowCommits, Result.Pages);
        std::printf("ratio one year / empty: %.2f (fastest rounds: %.2f)\n", Ratio,
                    Fastest(Year->second.Times) / Fastest(Empty->second.Times));
        std::printf("goal: ratio at most %.1f: %s\n", RATIO_GOAL,
                    Ratio <= RATIO_GOAL ? "met" : "NOT met");
    }

private:
    struct TResult {
        std::vector<double> Times;
        double Commits = 0.0;
        double RowCommits = 0.0;
        double Pages = 0.0;
    };
    static double Counter(const Run &AReport, const char *AName)
    {
        const auto Found = AReport.counters.find(AName);
        return Found == AReport.counters.end() ? 0.0 : Found->second.value;
    }
    static double Fastest(const std::vector<double> &ATimes)
    {
        return *std::min_element(ATimes.begin(), ATimes.end());
    }
    static double Median(std::vector<double> ATimes)
    {
        std::sort(ATimes.begin(), ATimes.end());
        const size_t Middle = ATimes.size() / 2;
        return ATimes.size() % 2 ? ATimes[Middle] : (ATimes[Middle - 1] + ATimes[Middle]) / 2;
    }
    std::map<std::string, TResult> FResults;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int ApplicationArgc = 1;
    QApplication Application(ApplicationArgc, argv);

    // Each store is made and started once here, so the timed starts are later starts.
    const std::filesystem::path Folder = BenchStore::StoresFolder();
    const TStartBench Empty{"empty", Folder / "work-start-empty"};
    const TStartBench Year{"year", Folder / "work-start-year"};
    try {
        BenchStore::OpenEmptyStore(Empty.Folder).reset();
        BenchStore::OpenYearStore(Folder / "year-cache", Year.Folder).reset();
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
    sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&WatchConnection));

    // Alternating rounds, so a slow spell of the disk weighs on both stores alike.
    for (int Round = 0; Round < START_ROUNDS; ++Round)
        for (const TStartBench *Bench : {&Empty, &Year})
            benchmark::RegisterBenchmark(("Start/" + Bench->Name).c_str(), Start, Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);

    TStartReporter Reporter(BenchConsoleOptions());
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    sqlite3_reset_auto_extension();
    return 0;
}
