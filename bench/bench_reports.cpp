// The management reports must not slow down as history grows. Each report of one day runs on
// a store holding that day alone and on the one-year store (a million bills and a year of
// stock deliveries, waste and transfers), the stock requirements on a store holding its month
// alone and on the year; the summary prints the ratios. The Sales and Period Summary reports
// of the whole year are timed on their own against one second.
#include "uBenchRatio.h"
#include "uBenchStore.h"
#include "uReportBuilders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

constexpr double RATIO_GOAL = 1.2;
constexpr double YEAR_REPORT_GOAL_MS = 1000.0;

// The one-year store's last day (2024-01-01 plus 364 days) and the first of its year.
const TDateTimeParts LAST_DAY_DATE = CalendarDate(2024, 12, 30);
const TDateTimeParts FIRST_DAY_DATE = CalendarDate(2024, 1, 1);

// Late on the last day, so the stock requirements read the month up to it.
class TLastDayClock : public IClock {
public:
    TDateTimeParts NowLocal() const override
    {
        TDateTimeParts Now = LAST_DAY_DATE;
        Now.Hour = 23;
        Now.Minute = 30;
        return Now;
    }
    TDateTimeParts NowUtc() const override { return NowLocal(); }
    int64_t TickMs() const override { return 0; }
};

using TBuilder = std::function<void(TStore &, TReportLines &)>;

void RunReport(benchmark::State &AState, TStore *AStore, TBuilder ABuilder)
{
    size_t LineCount = 0;
    for (auto _ : AState) {
        TReportLines Lines;
        ABuilder(*AStore, Lines);
        LineCount = Lines.size();
        benchmark::DoNotOptimize(Lines.data());
    }
    AState.counters["lines"] = static_cast<double>(LineCount);
}

// Prints the usual table, then the ratio of each case on the year to the same case on the
// smaller store, and the whole-year reports against their goal.
class TReportReporter : public benchmark::ConsoleReporter {
public:
    explicit TReportReporter(OutputOptions AOptions) : benchmark::ConsoleReporter(AOptions) {}
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(AReports);
        for (const Run &Report : AReports) {
            if (!IsMeasuredRun(Report))
                continue;
            const auto [Group, Case] = SplitRunName(Report.benchmark_name());
            std::vector<double> &Times = FTimes[Group][Case];
            Times.push_back(Report.GetAdjustedRealTime());
        }
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        bool AllMet = true;
        std::printf("\n%-18s %14s %14s %7s\n", "case", "alone (ms)", "one year (ms)", "ratio");
        for (const auto &[Case, Stores] : FTimes) {
            const auto Year = Stores.find("year");
            if (Year == Stores.end())
                continue;
            const double YearTime = Fastest(Year->second);
            const auto Alone = std::find_if(Stores.begin(), Stores.end(), [](const auto &AStore) {
                return AStore.first != "year";
            });
            if (Alone == Stores.end()) {
                const bool Met = YearTime <= YEAR_REPORT_GOAL_MS;
                AllMet = AllMet && Met;
                std::printf("%-18s %14s %14.1f %7s%s\n", Case.c_str(), "-", YearTime, "-",
                            Met ? "" : "  over one second");
                continue;
            }
            const double Ratio = YearTime / Fastest(Alone->second);
            AllMet = AllMet && Ratio <= RATIO_GOAL;
            std::printf("%-18s %14.1f %14.1f %7.2f%s\n", Case.c_str(), Fastest(Alone->second),
                        YearTime, Ratio, Ratio <= RATIO_GOAL ? "" : "  over the goal");
        }
        std::printf("goal: ratio at most %.1f, whole-year reports under %.0f ms: %s\n", RATIO_GOAL,
                    YEAR_REPORT_GOAL_MS, AllMet ? "met" : "NOT met");
    }

private:
    static double Fastest(const std::vector<double> &ATimes)
    {
        return *std::min_element(ATimes.begin(), ATimes.end());
    }
    // Case, then store.
    std::map<std::string, std::map<std::string, std::vector<double>>> FTimes;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Stored times are UTC; the report days are read in that zone, so every store agrees.
    setenv("TZ", "UTC0", 1);
    tzset();
    TLastDayClock FixedClock;

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    auto Year =
        BenchStore::OpenYearStore(Folder / "year-cache", Folder / "work-reports-year", FixedClock);
    auto LastDay = BenchStore::OpenLastDaysStore(Folder / "work-reports-day", 1, FixedClock);
    auto LastMonth = BenchStore::OpenLastDaysStore(Folder / "work-reports-month", 31, FixedClock);

    const TDateTimeParts D = LAST_DAY_DATE;
    const std::pair<const char *, TBuilder> DayReports[] = {
        {"StockIn",
         [D](TStore &AStore, TReportLines &ALines) { BuildStockInReport(AStore, D, D, ALines); }},
        {"Waste",
         [D](TStore &AStore, TReportLines &ALines) { BuildWasteReport(AStore, D, D, ALines); }},
        {"TransferStock",
         [D](TStore &AStore, TReportLines &ALines) {
             BuildTransferStockReport(AStore, D, D, ALines);
         }},
        {"Sales",
         [D](TStore &AStore, TReportLines &ALines) { BuildSalesReport(AStore, D, D, ALines); }},
        {"PeriodSummary",
         [D](TStore &AStore, TReportLines &ALines) {
             BuildPeriodSummaryReport(AStore, D, D, ALines);
         }},
    };
    const auto Register = [](const std::string &AName, TStore *AStore, TBuilder ABuilder) {
        benchmark::RegisterBenchmark(AName.c_str(), RunReport, AStore, std::move(ABuilder))
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (const auto &[Name, Builder] : DayReports) {
        Register(std::string(Name) + "/day", LastDay.get(), Builder);
        Register(std::string(Name) + "/year", Year.get(), Builder);
    }
    const TBuilder Requirements = [](TStore &AStore, TReportLines &ALines) {
        BuildStockRequirementReport(AStore, ALines);
    };
    Register("StockRequirements/month", LastMonth.get(), Requirements);
    Register("StockRequirements/year", Year.get(), Requirements);
    Register("SalesWholeYear/year", Year.get(), [D](TStore &AStore, TReportLines &ALines) {
        BuildSalesReport(AStore, FIRST_DAY_DATE, D, ALines);
    });
    Register("PeriodSummaryWholeYear/year", Year.get(), [D](TStore &AStore, TReportLines &ALines) {
        BuildPeriodSummaryReport(AStore, FIRST_DAY_DATE, D, ALines);
    });

    TReportReporter Reporter(BenchConsoleOptions());
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
