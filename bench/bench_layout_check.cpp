// The layout check every start runs must grow no faster than the layout: a ready 16 by 10
// layout of 200 pages of 100 buttons each against one page of the same, in alternating rounds
// of one run. The summary prints the median of each and their ratio.
#include "uBenchRatio.h"
#include "uBenchStore.h"
#include "uCatalogStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Linear in pages would be 200; the rest is room for the fixed cost of the small layout.
constexpr double RATIO_GOAL = 250.0;
const int ROUNDS = BenchRounds(7);
const int BIG_PAGE_COUNT = BenchSize(200, 5);

struct TLayoutBench {
    std::string Name;
    std::unique_ptr<TStore> Store;
};

// Every page full: the left zone's 100 cells, the seven sale controls among them in column 10.
void MakeReadyLayout(TStore &AStore, int APageCount)
{
    const std::string Pages = std::to_string(APageCount);
    AStore.Sql().ExecDirect(
        TDbKind::dbCatalog,
        "DELETE FROM menu_layout_buttons; DELETE FROM menu_layout_profiles; "
        "DELETE FROM menu_pages;"
        "WITH RECURSIVE page(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM page WHERE n<" +
            Pages +
            ") INSERT INTO menu_pages (page_code, title, sort_order, is_default) "
            "SELECT printf('P%03d', n), printf('Page %d', n), n, n=1 FROM page;"
            "INSERT INTO menu_layout_profiles (page_code, source_format, migration_state) "
            "SELECT page_code, '', 'READY' FROM menu_pages;"
            "WITH RECURSIVE cell(n) AS (SELECT 0 UNION ALL SELECT n+1 FROM cell WHERE n<99) "
            "INSERT INTO menu_layout_buttons (page_code, zone_code, row_idx, col_idx, "
            "button_kind, caption, function_code, sort_order) "
            "SELECT page.page_code, 'LEFT', cell.n/10+1, cell.n%10+1, "
            "CASE WHEN cell.n%10=9 AND cell.n/10>=3 THEN 'FUNCTION' ELSE 'PRODUCT' END, "
            "'Button', CASE WHEN cell.n%10<>9 OR cell.n/10<3 THEN '' ELSE "
            "(CASE cell.n/10 WHEN 3 THEN 'CLOCK_IN_OUT' WHEN 4 THEN 'DISCOUNT:10' "
            "WHEN 5 THEN 'DISCOUNT:20' WHEN 6 THEN 'DISCOUNT:25' WHEN 7 THEN 'DISCOUNT:50' "
            "WHEN 8 THEN 'SUBTOTAL' ELSE 'KITCHEN_MESSAGE' END) END, cell.n "
            "FROM menu_pages page, cell;");
}

void Check(benchmark::State &AState, TLayoutBench *ABench)
{
    for (auto _ : AState) {
        try {
            TDbWriteScope Write(*ABench->Store, TDbKind::dbCatalog);
            ABench->Store->Catalog().EnsureCanonicalMenuLayout();
            Write.Commit();
        } catch (const std::exception &Error) {
            AState.SkipWithError(Error.what());
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    TLayoutBench One{"one_page", nullptr};
    TLayoutBench Many{"200_pages", nullptr};
    try {
        for (auto [Bench, Pages] : {std::pair{&One, 1}, std::pair{&Many, BIG_PAGE_COUNT}}) {
            const std::filesystem::path Work = Folder / ("work-layout-" + Bench->Name);
            Bench->Store = BenchStore::OpenFreshStore(Work);
            MakeReadyLayout(*Bench->Store, Pages);
            // The check must find nothing to repair, as on a till in trade.
            TDbWriteScope Write(*Bench->Store, TDbKind::dbCatalog);
            Bench->Store->Catalog().EnsureCanonicalMenuLayout();
            Write.Commit();
        }
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }

    // Alternating rounds, so a slow spell of the machine weighs on both layouts alike.
    for (int Round = 0; Round < ROUNDS; ++Round)
        for (TLayoutBench *Bench : {&One, &Many})
            benchmark::RegisterBenchmark(("LayoutCheck/" + Bench->Name).c_str(), Check, Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);

    TRatioReporter Reporter(BenchConsoleOptions(),
                            {"check", "ms", "layouts", "one_page", "one page", "200_pages",
                             "200 pages", RATIO_GOAL, 1, 0, RealTimeOf});
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
