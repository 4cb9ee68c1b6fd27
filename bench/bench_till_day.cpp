// The end of a till day must cost the same after a year of trading as on the first day. Each
// case runs on a store holding the last day of the one-year store alone and on the whole
// year (a million bills, a closed till session and Z read for every earlier day) in the same
// run; both work on the same open period. The summary prints the ratio of the two and the
// commits each operation makes, since every commit waits for the disk.
#include "uBenchRatio.h"
#include "uBenchStore.h"
#include "uBenchWriteCommits.h"
#include "uCoreStore.h"
#include "uSalesStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The goal for every case: one year of history costs at most this much more.
constexpr double RATIO_GOAL = 1.2;
constexpr int32_t MANAGER_ID = 1;
const char *const MANAGER_NAME = "Bench";

class TBenchStore {
public:
    TBenchStore(std::string AName, std::unique_ptr<TStore> AStore)
        : FName(std::move(AName)), FStore(std::move(AStore)), FCommits(*FStore)
    {
        // The till's own checks before any read: a reconciled till of one currency.
        TAppPreferences Preferences = FStore->Core().LoadPreferences();
        Preferences.DailyReconciliationEnabled = true;
        FStore->SavePreferences(Preferences);
    }
    TBenchStore(const TBenchStore &) = delete;
    TBenchStore &operator=(const TBenchStore &) = delete;

    const std::string &Name() const { return FName; }
    TStore &Store() { return *FStore; }
    int64_t Commits() const { return FCommits.Commits(); }

private:
    std::string FName;
    std::unique_ptr<TStore> FStore;
    TWriteCommitCounter FCommits;
};

// The X read as the till takes it: the currency check, then the period's figures.
void XRead(benchmark::State &AState, TBenchStore *ABench)
{
    TStore &Store = ABench->Store();
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState) {
        std::string CurrencyCode;
        std::string Error;
        if (!Store.Sales().ValidateCurrentReadCurrency(CurrencyCode, Error))
            AState.SkipWithError(Error.c_str());
        TPosReadSummary Summary;
        Store.Sales().LoadCurrentReadSummary(Summary);
        benchmark::DoNotOptimize(Summary.TotalSales);
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

// The drawer figures of the open session with the read summary, as the X read box shows them.
void ReconciliationSummary(benchmark::State &AState, TBenchStore *ABench)
{
    TStore &Store = ABench->Store();
    const int64_t CommitsBefore = ABench->Commits();
    for (auto _ : AState) {
        TPosReconciliationSummary Summary;
        if (!Store.Sales().LoadCurrentReconciliationSummary(Summary))
            AState.SkipWithError("The till is closed.");
        benchmark::DoNotOptimize(Summary.Session.ExpectedCashPence);
    }
    ReportCommits(AState, ABench->Commits() - CommitsBefore);
}

// The reconciled Z read: the figures, the Z read and the close. Between runs, untimed, the
// read just stored is removed and the session opened again, so each run closes the same day.
void ZRead(benchmark::State &AState, TBenchStore *ABench)
{
    TStore &Store = ABench->Store();
    TCashCount Count;
    Count.AmountsPence[2] = 10000;
    int64_t Commits = 0;
    for (auto _ : AState) {
        const int64_t CommitsBefore = ABench->Commits();
        TPosReconciliationSummary Closed;
        Store.Sales().CloseTillSession(MANAGER_ID, MANAGER_NAME, Count, Count, Closed);
        Commits += ABench->Commits() - CommitsBefore;

        AState.PauseTiming();
        TDbWriteScope Write(Store, TDbKind::dbSales);
        Store.Sql().ExecSQLInTransaction(
            TDbKind::dbSales, "DELETE FROM z_reads WHERE id=:p1;",
            {Store.Sql().QueryInteger(TDbKind::dbSales, "SELECT MAX(id) FROM z_reads;", {}, 0)});
        Store.Sql().ExecSQLInTransaction(TDbKind::dbSales,
                                         "UPDATE cash_reconciliation_sessions SET status='OPEN', "
                                         "closed_at='', z_read_id=0 WHERE id=:p1;",
                                         {Closed.Session.Id});
        Write.Commit();
        AState.ResumeTiming();
    }
    ReportCommits(AState, Commits);
}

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
    TStoreCasesReporter Reporter(BenchConsoleOptions(),
                                 {"day", "one day", "commits/op (d/y)", 22, RATIO_GOAL});
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
