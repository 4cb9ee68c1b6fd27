// The end of a till day must cost the same after a year of trading as on the first day. Each
// case runs on a store holding the last day of the one-year store alone and on the whole
// year (a million bills, a closed till session and Z read for every earlier day) in the same
// run; both work on the same open period. The summary prints the ratio of the two and the
// commits each operation makes, since every commit waits for the disk.
#include "uBenchStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The goal for every case: one year of history costs at most this much more.
constexpr double RATIO_GOAL = 1.2;
constexpr int32_t MANAGER_ID = 1;
const char *const MANAGER_NAME = "Bench";

struct TCommitCounter {
    sqlite3 *Database = nullptr;
    int64_t *Commits = nullptr;
    int64_t ChangesAtLastCommit = 0;
};

// Counts the commits that change rows: only those write the journal and wait for the disk.
int CountWriteCommit(void *AArgument)
{
    auto *Counter = static_cast<TCommitCounter *>(AArgument);
    const int64_t Changes = sqlite3_total_changes64(Counter->Database);
    if (sqlite3_txn_state(Counter->Database, nullptr) == SQLITE_TXN_WRITE &&
        Changes != Counter->ChangesAtLastCommit)
        ++*Counter->Commits;
    Counter->ChangesAtLastCommit = Changes;
    return 0;
}

class TBenchStore {
public:
    TBenchStore(std::string AName, std::unique_ptr<TDbManager> AStore)
        : FName(std::move(AName)), FStore(std::move(AStore))
    {
        for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind) {
            FCounters[Kind].Database = FStore->GetConn(static_cast<TDbKind>(Kind)).Handle();
            FCounters[Kind].Commits = &FCommits;
            FCounters[Kind].ChangesAtLastCommit = sqlite3_total_changes64(FCounters[Kind].Database);
            sqlite3_commit_hook(FCounters[Kind].Database, &CountWriteCommit, &FCounters[Kind]);
        }
        // The till's own checks before any read: a reconciled till of one currency.
        TAppPreferences Preferences = FStore->LoadPreferences();
        Preferences.DailyReconciliationEnabled = true;
        FStore->SavePreferences(Preferences);
    }
    ~TBenchStore()
    {
        for (auto &Counter : FCounters)
            sqlite3_commit_hook(Counter.Database, nullptr, nullptr);
    }
    TBenchStore(const TBenchStore &) = delete;
    TBenchStore &operator=(const TBenchStore &) = delete;

    const std::string &Name() const { return FName; }
    TDbManager &Store() { return *FStore; }
    int64_t Commits() const { return FCommits; }

private:
    std::string FName;
    std::unique_ptr<TDbManager> FStore;
    int64_t FCommits = 0;
    std::array<TCommitCounter, DB_KIND_COUNT> FCounters;
};

void ReportCommits(benchmark::State &AState, int64_t ACommits)
{
    AState.counters["commits"] =
        benchmark::Counter(static_cast<double>(ACommits), benchmark::Counter::kAvgIterations);
}

// The X read as the till takes it: the currency check, then the period's figures.
void XRead(benchmark::State &AState, TBenchStore *ABench)
{
    TDbManager &Store = ABench->Store();
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState) {
        std::string CurrencyCode;
        std::string Error;
        if (!Store.ValidateCurrentReadCurrency(CurrencyCode, Error))
            AState.SkipWithError(Error.c_str());
        TPosReadSummary Summary;
        Store.LoadCurrentReadSummary(Summary);
        benchmark::DoNotOptimize(Summary.TotalSales);
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

// The drawer figures of the open session with the read summary, as the X read box shows them.
void ReconciliationSummary(benchmark::State &AState, TBenchStore *ABench)
{
    TDbManager &Store = ABench->Store();
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState) {
        TPosReconciliationSummary Summary;
        if (!Store.LoadCurrentReconciliationSummary(Summary))
            AState.SkipWithError("The till is closed.");
        benchmark::DoNotOptimize(Summary.Session.ExpectedCashPence);
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

// The reconciled Z read: the figures, the Z read and the close. Between runs, untimed, the
// read just stored is removed and the session opened again, so each run closes the same day.
void ZRead(benchmark::State &AState, TBenchStore *ABench)
{
    TDbManager &Store = ABench->Store();
    TCashCount Count;
    Count.AmountsPence[2] = 10000;
    int64_t Commits = 0;
    for (auto _ : AState) {
        const int64_t CommitsBefore = ABench->Commits();
        TPosReconciliationSummary Closed;
        Store.CloseTillSession(MANAGER_ID, MANAGER_NAME, Count, Count, Closed);
        Commits += ABench->Commits() - CommitsBefore;

        AState.PauseTiming();
        Store.BeginAtomicWrite(TDbKind::dbSales);
        Store.ExecSQLInTransaction(
            TDbKind::dbSales, "DELETE FROM z_reads WHERE id=:p1;",
            {Store.QueryInteger(TDbKind::dbSales, "SELECT MAX(id) FROM z_reads;", {}, 0)});
        Store.ExecSQLInTransaction(TDbKind::dbSales,
                                   "UPDATE cash_reconciliation_sessions SET status='OPEN', "
                                   "closed_at='', z_read_id=0 WHERE id=:p1;",
                                   {Closed.Session.Id});
        Store.CommitAtomicWrite(TDbKind::dbSales);
        AState.ResumeTiming();
    }
    ReportCommits(AState, Commits);
}

// Prints the usual table, then one line per case comparing the two stores: the time of the
// fastest repetition (and its processor time) and the commits that changed rows, per
// operation.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit TRatioReporter(OutputOptions AOptions) : benchmark::ConsoleReporter(AOptions) {}
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(AReports);
        for (const Run &Report : AReports) {
            if (Report.error_occurred || Report.run_type != Run::RT_Iteration)
                continue;
            const auto [Case, StoreName] = SplitName(Report.benchmark_name());
            TResult &Result = FResults[Case][StoreName];
            Result.Times.push_back(Report.GetAdjustedRealTime());
            Result.CpuTimes.push_back(Report.GetAdjustedCPUTime());
            const auto Commits = Report.counters.find("commits");
            if (Commits != Report.counters.end())
                Result.Commits += Commits->second.value;
            ++Result.Runs;
        }
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        std::printf("\n%-22s %12s %14s %7s %10s %18s\n", "case", "one day (us)", "one year (us)",
                    "ratio", "cpu ratio", "commits/op (d/y)");
        bool AllMet = true;
        for (const auto &[Case, Stores] : FResults) {
            const auto Day = Stores.find("day");
            const auto Year = Stores.find("year");
            if (Day == Stores.end() || Year == Stores.end())
                continue;
            const double DayTime = Fastest(Day->second.Times);
            const double YearTime = Fastest(Year->second.Times);
            const double Ratio = YearTime / DayTime;
            const double CpuRatio = Fastest(Year->second.CpuTimes) / Fastest(Day->second.CpuTimes);
            AllMet = AllMet && Ratio <= RATIO_GOAL;
            std::printf("%-22s %12.1f %14.1f %7.2f %10.2f %8.1f / %-8.1f%s\n", Case.c_str(),
                        DayTime, YearTime, Ratio, CpuRatio, Day->second.Commits / Day->second.Runs,
                        Year->second.Commits / Year->second.Runs,
                        Ratio <= RATIO_GOAL ? "" : "  over the goal");
        }
        std::printf("goal: ratio at most %.1f for every case: %s\n", RATIO_GOAL,
                    AllMet ? "met" : "NOT met");
    }

private:
    struct TResult {
        std::vector<double> Times;
        std::vector<double> CpuTimes;
        double Commits = 0.0;
        int Runs = 0;
    };
    static double Fastest(const std::vector<double> &ATimes)
    {
        return *std::min_element(ATimes.begin(), ATimes.end());
    }
    // "XRead/day/real_time" gives the case and the store.
    static std::pair<std::string, std::string> SplitName(const std::string &AName)
    {
        const size_t CaseEnd = AName.find('/');
        if (CaseEnd == std::string::npos)
            return {AName, ""};
        const size_t StoreEnd = AName.find('/', CaseEnd + 1);
        return {AName.substr(0, CaseEnd),
                AName.substr(CaseEnd + 1, StoreEnd == std::string::npos ? std::string::npos
                                                                        : StoreEnd - CaseEnd - 1)};
    }
    std::map<std::string, std::map<std::string, TResult>> FResults;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    TBenchStore Day("day", BenchStore::OpenLastDayStore(Folder / "work-till-day"));
    TBenchStore Year(
        "year", BenchStore::OpenYearStore(Folder / "year-cache", Folder / "work-till-day-year"));

    using TCase = void (*)(benchmark::State &, TBenchStore *);
    const std::pair<const char *, TCase> Cases[] = {
        {"XRead", &XRead},
        {"ReconciliationSummary", &ReconciliationSummary},
        {"ZRead", &ZRead},
    };
    for (const auto &[Name, Function] : Cases)
        for (TBenchStore *Bench : {&Day, &Year})
            benchmark::RegisterBenchmark((std::string(Name) + "/" + Bench->Name()).c_str(),
                                         Function, Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);

    // Colours only on a terminal, so a saved report stays plain text.
    TRatioReporter Reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                   : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
