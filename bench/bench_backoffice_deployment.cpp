// A configuration deployment must grow no faster than what it carries: one with every section
// at its limit against one a tenth the size, each applied whole (validation, six databases,
// the button layout) on its own fresh till, in alternating rounds. The summary prints the
// median of each and their ratio; ten times the rows should cost about ten times the time.
#include "uBackOfficeConfiguration.h"
#include "uBenchRatio.h"
#include "uBenchSmoke.h"
#include "uBenchStore.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using TJson = nlohmann::ordered_json;

// Linear would be 10; the rest is room for the fixed cost of the small one.
constexpr double RATIO_GOAL = 12.0;
const int ROUNDS = BenchRounds(3);

struct TDeploymentBench {
    std::string Name;
    int Divisor;
    std::unique_ptr<TStore> Store;
    TJson Values;
};

std::string Code(const char *APrefix, int ANumber)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%s%05d", APrefix, ANumber);
    return Text;
}

TJson Rows(int ACount, const std::function<TJson(int)> &ARow)
{
    TJson Result = TJson::array();
    for (int I = 1; I <= ACount; ++I)
        Result.push_back(ARow(I));
    return Result;
}

// Every section at its limit divided by ADivisor, each row naming what it refers to.
TJson MakeDeployment(int ADivisor)
{
    const auto Limit = [ADivisor](int ALimit) { return ALimit / ADivisor; };
    const int Pages = Limit(500);
    const int Addons = Limit(5000);
    TJson Values = TJson::object();
    Values["users"] = Rows(Limit(500), [](int I) {
        return TJson{{"id", I}, {"user_number", I}, {"user_type", I == 1 ? "ADMIN" : "STANDARD"}};
    });
    for (const char *List : {"refund_reasons", "order_locations", "transfer_locations"})
        Values[List] = Rows(Limit(500), [](int I) { return TJson{{"id", I}}; });
    Values["groups"] = Rows(Pages, [](int I) {
        return TJson{{"id", I}, {"dept_code", Code("D", I)}, {"page_code", Code("P", I)}};
    });
    Values["sales_departments"] = Rows(Limit(500), [](int I) {
        return TJson{{"id", I}, {"department_code", Code("S", I)}};
    });
    Values["products"] = Rows(Limit(10000), [&](int I) {
        return TJson{{"id", I},
                     {"plu_code", Code("PLU", I)},
                     {"department_id", I % Pages + 1},
                     {"sales_department_id", I % Limit(500) + 1},
                     {"addon_ids", std::to_string(I % Addons + 1)},
                     {"option_menu_ids", std::to_string(I % Limit(1000) + 1)}};
    });
    Values["menu_layout_format"] = "ZELKO_GRID_16X10_V1";
    Values["menu_pages"] = Rows(Pages, [](int I) { return TJson{{"page_code", Code("P", I)}}; });
    // Twenty buttons on each page, in the left zone's first two rows.
    Values["menu_buttons"] = Rows(Limit(10000), [&](int I) {
        const int Cell = (I - 1) % 20;
        return TJson{{"id", I},
                     {"page_code", Code("P", (I - 1) / 20 % Pages + 1)},
                     {"layout_orientation", "LANDSCAPE"},
                     {"zone_code", "LEFT"},
                     {"row_idx", Cell / 10 + 1},
                     {"col_idx", Cell % 10 + 1},
                     {"row_span", 1},
                     {"col_span", 1},
                     {"button_kind", "PRODUCT"},
                     {"product_id", I % Limit(10000) + 1}};
    });
    Values["addons"] = Rows(Addons, [](int I) {
        return TJson{{"id", I}, {"addon_code", Code("A", I)}, {"name", "Add-on"}};
    });
    Values["option_items"] = Rows(Limit(5000), [&](int I) {
        return TJson{{"id", Addons + I}, {"option_item_code", Code("O", I)}, {"name", "Option"}};
    });
    Values["option_menus"] = Rows(Limit(1000), [&](int I) {
        return TJson{{"id", I},
                     {"menu_code", Code("M", I)},
                     {"name", "Menu"},
                     {"option_item_ids", std::to_string(Addons + I % Limit(5000) + 1)}};
    });
    Values["modifier_pages"] = Rows(Pages, [](int I) {
        return TJson{{"page_code", Code("MP", I)}, {"title", "Extras"}};
    });
    Values["modifier_buttons"] = Rows(Limit(10000), [&](int I) {
        return TJson{{"id", I},
                     {"page_code", Code("MP", I % Pages + 1)},
                     {"button_kind", "MODIFIER"},
                     {"modifier_id", I % Addons + 1}};
    });
    Values["receipt_printers"] = Rows(Limit(100), [](int I) {
        return TJson{{"id", I}, {"is_default", I == 1}};
    });
    Values["receipt_printer_lines"] = Rows(Limit(1000), [](int I) {
        return TJson{{"id", I}, {"printer_id", (I - 1) / 10 + 1}, {"line_order", (I - 1) % 10 + 1}};
    });
    Values["kitchen_printers"] = Rows(Limit(500), [](int I) { return TJson{{"id", I}}; });
    Values["restaurant_tables"] = Rows(Limit(1000), [](int I) {
        return TJson{{"id", I}, {"table_name", Code("T", I)}};
    });
    return Values;
}

void Deploy(benchmark::State &AState, TDeploymentBench *ABench)
{
    for (auto _ : AState) {
        try {
            TBackOfficeConfiguration(*ABench->Store).Apply(ABench->Values);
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
    // A smoke run deploys a tenth of each.
    const int Smaller = BenchSize(1, 10);
    TDeploymentBench Tenth{"tenth", 10 * Smaller, nullptr, {}};
    TDeploymentBench Full{"limits", Smaller, nullptr, {}};
    try {
        for (TDeploymentBench *Bench : {&Tenth, &Full}) {
            const std::filesystem::path Work = Folder / ("work-deployment-" + Bench->Name);
            Bench->Store = BenchStore::OpenFreshStore(Work);
            Bench->Values = MakeDeployment(Bench->Divisor);
        }
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }

    // Alternating rounds, so a slow spell of the machine weighs on both sizes alike.
    for (int Round = 0; Round < ROUNDS; ++Round)
        for (TDeploymentBench *Bench : {&Tenth, &Full})
            benchmark::RegisterBenchmark(("Deployment/" + Bench->Name).c_str(), Deploy, Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);

    TRatioReporter Reporter(BenchConsoleOptions(),
                            {"deployment", "ms", "deployments", "tenth", "a tenth", "limits",
                             "at the limits", RATIO_GOAL, 1, 0, RealTimeOf});
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
