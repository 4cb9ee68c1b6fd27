// The management reports must not slow down as history grows. Each report of one day runs on
// a store holding that day alone and on the one-year store (a million bills and a year of
// stock deliveries, waste and transfers), the stock requirements on a store holding its month
// alone and on the year; the summary prints the ratios. The Sales and Period Summary reports
// of the whole year (the Sales report taken a page at a time, as the PDF and the printer take it)
// are set against SQLite alone reading the same rows on a connection of its own in the same run
// (every column of every row stepped, no text made), the two taking turns, and the Sales
// preview's first page of the whole year against the one-day Sales report.
#include "uBenchRatio.h"
#include "uBenchSmoke.h"
#include "uBenchStore.h"
#include "uReportBuilders.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
// A whole-year report against SQLite's own read of its rows.
constexpr double WHOLE_YEAR_GOAL = 1.5;
const char WHOLE_YEAR_SUFFIX[] = "WholeYear";
// Rounds of a whole-year report taking turns with SQLite alone.
const int WHOLE_YEAR_ROUNDS = BenchRounds(3);
const char FIRST_PAGE_CASE[] = "SalesPreviewFirstPage";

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

void RunStreamedSalesReport(benchmark::State &AState, TStore *AStore)
{
    size_t LineCount = 0;
    for (auto _ : AState) {
        TSalesReportPages Pages(*AStore, FIRST_DAY_DATE, LAST_DAY_DATE);
        TReportLines Lines;
        LineCount = 0;
        bool More = true;
        while (More) {
            Lines.clear();
            More = Pages.AppendNext(Lines, SALES_STREAM_PAGE_SALES);
            LineCount += Lines.size();
            benchmark::DoNotOptimize(Lines.data());
        }
    }
    AState.counters["lines"] = static_cast<double>(LineCount);
}

// --- SQLite alone ---

// A bound value: a text or a whole number.
struct TRawParam {
    TRawParam(std::string AText) : IsText(true), Text(std::move(AText)) {}
    TRawParam(int64_t AInteger) : Integer(AInteger) {}
    bool IsText = false;
    std::string Text;
    int64_t Integer = 0;
};

class TRawDatabase {
public:
    explicit TRawDatabase(const std::string &APath)
    {
        if (sqlite3_open_v2(APath.c_str(), &FHandle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw EPosError("The benchmark could not open " + APath + ".");
    }
    ~TRawDatabase() { sqlite3_close_v2(FHandle); }
    TRawDatabase(const TRawDatabase &) = delete;
    TRawDatabase &operator=(const TRawDatabase &) = delete;

    // Steps every row, reading each column as its type; AOnRow sees the statement at each row.
    void Read(const std::string &ASql, const std::vector<TRawParam> &AParams,
              const std::function<void(sqlite3_stmt *)> &AOnRow = {})
    {
        sqlite3_stmt *Statement = nullptr;
        if (sqlite3_prepare_v2(FHandle, ASql.c_str(), -1, &Statement, nullptr) != SQLITE_OK)
            throw EPosError(std::string("The benchmark query failed: ") + sqlite3_errmsg(FHandle));
        for (size_t Index = 0; Index < AParams.size(); ++Index) {
            const int Position = static_cast<int>(Index) + 1;
            if (AParams[Index].IsText)
                sqlite3_bind_text(Statement, Position, AParams[Index].Text.c_str(), -1,
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(Statement, Position, AParams[Index].Integer);
        }
        const int Columns = sqlite3_column_count(Statement);
        int64_t Sum = 0;
        while (sqlite3_step(Statement) == SQLITE_ROW) {
            for (int Column = 0; Column < Columns; ++Column)
                switch (sqlite3_column_type(Statement, Column)) {
                case SQLITE_INTEGER:
                    Sum += sqlite3_column_int64(Statement, Column);
                    break;
                case SQLITE_FLOAT:
                    Sum += static_cast<int64_t>(sqlite3_column_double(Statement, Column));
                    break;
                case SQLITE_TEXT:
                    Sum += sqlite3_column_bytes(Statement, Column);
                    break;
                default:
                    break;
                }
            if (AOnRow)
                AOnRow(Statement);
        }
        sqlite3_finalize(Statement);
        benchmark::DoNotOptimize(Sum);
    }

private:
    sqlite3 *FHandle = nullptr;
};

// The lines of the sales from ALow to AHigh in stored order, then their modifiers, as the
// reports read them.
void ReadSoldRows(TRawDatabase &ADatabase, int64_t ALow, int64_t AHigh)
{
    int64_t LineLow = INT64_MAX;
    int64_t LineHigh = 0;
    ADatabase.Read("SELECT id, product_name, unit_price, qty FROM sale_lines WHERE +sale_id "
                   "BETWEEN ?1 AND ?2;",
                   {ALow, AHigh}, [&](sqlite3_stmt *ARow) {
                       const int64_t Id = sqlite3_column_int64(ARow, 0);
                       LineLow = std::min(LineLow, Id);
                       LineHigh = std::max(LineHigh, Id);
                   });
    ADatabase.Read("SELECT sale_line_id, modifier_name, qty, line_total FROM sale_line_modifiers "
                   "WHERE +sale_line_id BETWEEN ?1 AND ?2;",
                   {LineLow, LineHigh});
}

// The Sales report's rows: the listing, then what its sales sold.
void ReadSalesAlone(TRawDatabase &ADatabase, const TReportRange &ARange)
{
    int64_t Low = INT64_MAX;
    int64_t High = 0;
    ADatabase.Read("SELECT id, sale_no, sale_datetime, subtotal, tax, total FROM sales WHERE "
                   "status='PAID' AND sale_datetime >= ?1 AND sale_datetime < ?2 ORDER BY "
                   "sale_datetime, sale_no, id;",
                   {ARange.FromText, ARange.ToExclusiveText}, [&](sqlite3_stmt *ARow) {
                       const int64_t Id = sqlite3_column_int64(ARow, 0);
                       Low = std::min(Low, Id);
                       High = std::max(High, Id);
                   });
    ReadSoldRows(ADatabase, Low, High);
}

// The Period Summary's rows: the totals with the sales' bounds, the stock movements, then what
// the sales sold.
void ReadPeriodSummaryAlone(TRawDatabase &ADatabase, const TReportRange &ARange)
{
    int64_t Low = 0;
    int64_t High = 0;
    const std::vector<TRawParam> Range = {ARange.FromText, ARange.ToExclusiveText};
    ADatabase.Read("SELECT COUNT(*), COALESCE(SUM(subtotal),0), COALESCE(SUM(tax),0), "
                   "COALESCE(SUM(total),0), COALESCE(MIN(id),0), COALESCE(MAX(id),0) FROM sales "
                   "WHERE status='PAID' AND sale_datetime >= ?1 AND sale_datetime < ?2;",
                   Range, [&](sqlite3_stmt *ARow) {
                       Low = sqlite3_column_int64(ARow, 4);
                       High = sqlite3_column_int64(ARow, 5);
                   });
    const struct {
        const char *Batches;
        const char *Lines;
        const char *Date;
        const char *Quantity;
    } Movements[] = {
        {"stock_in_batches", "stock_in_lines", "stock_in_datetime", "qty_received"},
        {"stock_transfer_batches", "stock_transfer_lines", "transfer_datetime", "qty_transferred"},
        {"waste_batches", "waste_lines", "waste_datetime", "qty_wasted"}};
    for (const auto &Movement : Movements) {
        const std::string Join = std::string(" FROM ") + Movement.Batches + " b LEFT JOIN " +
                                 Movement.Lines + " l ON l.batch_id = b.id WHERE b." +
                                 Movement.Date + " >= ?1 AND b." + Movement.Date + " < ?2";
        ADatabase.Read(std::string("SELECT COUNT(DISTINCT b.id), COUNT(l.id), COALESCE(SUM(l.") +
                           Movement.Quantity + "),0)" + Join + ";",
                       Range);
        ADatabase.Read(std::string("SELECT l.item_kind, l.item_code, l.item_name, "
                                   "COALESCE(SUM(l.") +
                           Movement.Quantity + "),0)" + Join +
                           " GROUP BY l.item_kind, l.item_code, l.item_name ORDER BY "
                           "l.item_kind, l.item_name;",
                       Range);
    }
    ADatabase.Read("SELECT b.transfer_location_name, COUNT(DISTINCT b.id), COUNT(l.id), "
                   "COALESCE(SUM(l.qty_transferred),0) FROM stock_transfer_batches b LEFT JOIN "
                   "stock_transfer_lines l ON l.batch_id = b.id WHERE b.transfer_datetime >= ?1 "
                   "AND b.transfer_datetime < ?2 GROUP BY b.transfer_location_name ORDER BY "
                   "b.transfer_location_name;",
                   Range);
    if (High > 0)
        ReadSoldRows(ADatabase, Low, High);
}

void RunAlone(benchmark::State &AState, std::string APath,
              void (*ARead)(TRawDatabase &, const TReportRange &))
{
    TRawDatabase Database(APath);
    const TReportRange Range = ReportRange(FIRST_DAY_DATE, LAST_DAY_DATE);
    for (auto _ : AState)
        ARead(Database, Range);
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
        std::printf("\n%-22s %14s %14s %7s\n", "case", "alone (ms)", "one year (ms)", "ratio");
        for (const auto &[Case, Stores] : FTimes) {
            const auto Year = Stores.find("year");
            if (Year == Stores.end())
                continue;
            const double YearTime = Fastest(Year->second);
            if (Case == FIRST_PAGE_CASE) {
                // Against the whole report of one day, on the store of that day alone.
                const auto Day = FTimes.find("Sales");
                if (Day == FTimes.end() || Day->second.count("day") == 0)
                    continue;
                const double Ratio = YearTime / Fastest(Day->second.at("day"));
                AllMet = AllMet && Ratio <= RATIO_GOAL;
                std::printf("%-22s %14.1f %14.1f %7.2f%s\n", Case.c_str(),
                            Fastest(Day->second.at("day")), YearTime, Ratio,
                            Ratio <= RATIO_GOAL ? "" : "  over the goal");
                continue;
            }
            const auto Alone = std::find_if(Stores.begin(), Stores.end(), [](const auto &AStore) {
                return AStore.first != "year";
            });
            if (Alone == Stores.end()) {
                const bool Met = YearTime <= YEAR_REPORT_GOAL_MS;
                AllMet = AllMet && Met;
                std::printf("%-22s %14s %14.1f %7s%s\n", Case.c_str(), "-", YearTime, "-",
                            Met ? "" : "  over one second");
                continue;
            }
            const bool WholeYear = Case.find(WHOLE_YEAR_SUFFIX) != std::string::npos;
            const double Goal = WholeYear ? WHOLE_YEAR_GOAL : RATIO_GOAL;
            // A whole-year report against SQLite alone in the same round, the middle of the
            // rounds: a round's two runs meet the same load.
            const double Ratio = WholeYear ? MedianRoundRatio(Year->second, Alone->second)
                                           : YearTime / Fastest(Alone->second);
            AllMet = AllMet && Ratio <= Goal;
            std::printf("%-22s %14.1f %14.1f %7.2f%s\n", Case.c_str(), Fastest(Alone->second),
                        YearTime, Ratio, Ratio <= Goal ? "" : "  over the goal");
        }
        std::printf("goal: ratio at most %.1f; whole-year reports at most %.1f times SQLite alone "
                    "(alone column; times the fastest, ratio the middle of the rounds' own); the "
                    "Sales preview's first page of the year at most %.1f times the one-day report "
                    "(its alone column): %s\n",
                    RATIO_GOAL, WHOLE_YEAR_GOAL, RATIO_GOAL, AllMet ? "met" : "NOT met");
    }

private:
    static double Fastest(const std::vector<double> &ATimes)
    {
        return *std::min_element(ATimes.begin(), ATimes.end());
    }
    static double MedianRoundRatio(const std::vector<double> &ATimes,
                                   const std::vector<double> &AAloneTimes)
    {
        std::vector<double> Ratios;
        for (size_t Round = 0; Round < std::min(ATimes.size(), AAloneTimes.size()); ++Round)
            Ratios.push_back(ATimes[Round] / AAloneTimes[Round]);
        std::sort(Ratios.begin(), Ratios.end());
        const size_t Middle = Ratios.size() / 2;
        return Ratios.size() % 2 == 1 ? Ratios[Middle] : (Ratios[Middle - 1] + Ratios[Middle]) / 2;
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
         [D](TStore &AStore, TReportLines &ALines) {
             TReportBuilders(AStore).BuildStockInReport(D, D, ALines);
         }},
        {"Waste",
         [D](TStore &AStore, TReportLines &ALines) {
             TReportBuilders(AStore).BuildWasteReport(D, D, ALines);
         }},
        {"TransferStock",
         [D](TStore &AStore, TReportLines &ALines) {
             TReportBuilders(AStore).BuildTransferStockReport(D, D, ALines);
         }},
        {"Sales",
         [D](TStore &AStore, TReportLines &ALines) {
             TReportBuilders(AStore).BuildSalesReport(D, D, ALines);
         }},
        {"PeriodSummary",
         [D](TStore &AStore, TReportLines &ALines) {
             TReportBuilders(AStore).BuildPeriodSummaryReport(D, D, ALines);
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
        TReportBuilders(AStore).BuildStockRequirementReport(ALines);
    };
    Register("StockRequirements/month", LastMonth.get(), Requirements);
    Register("StockRequirements/year", Year.get(), Requirements);
    // The whole-year reports and SQLite alone take turns, a few rounds, and each round's two runs
    // are compared: the load of a shared machine comes and goes within seconds. The
    // Sales report is taken as the PDF and the printer take it: a page of sales at a time, each
    // page's lines let go once written.
    const std::string SalesFile = Year->DbPath(TStore::DbFileName(TDbKind::dbSales));
    for (int Round = 0; Round < WHOLE_YEAR_ROUNDS; ++Round) {
        benchmark::RegisterBenchmark("SalesWholeYear/year", RunStreamedSalesReport, Year.get())
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SalesWholeYear/alone", RunAlone, SalesFile, &ReadSalesAlone)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        Register("PeriodSummaryWholeYear/year", Year.get(),
                 [D](TStore &AStore, TReportLines &ALines) {
                     TReportBuilders(AStore).BuildPeriodSummaryReport(FIRST_DAY_DATE, D, ALines);
                 });
        benchmark::RegisterBenchmark("PeriodSummaryWholeYear/alone", RunAlone, SalesFile,
                                     &ReadPeriodSummaryAlone)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    // What the preview shows before the window opens.
    Register(std::string(FIRST_PAGE_CASE) + "/year", Year.get(),
             [D](TStore &AStore, TReportLines &ALines) {
                 TSalesReportPages Pages(AStore, FIRST_DAY_DATE, D);
                 Pages.AppendNext(ALines, SALES_PREVIEW_PAGE_SALES);
             });

    TReportReporter Reporter(BenchConsoleOptions());
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
