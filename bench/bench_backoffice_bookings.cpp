// Bookings must cost no worse than linearly in their number: one answer's 5,000 bookings
// stored in the cache, read back for the list and shown in the booking list window, against
// 500. Each case has its own store; rounds alternate so a slow spell weighs on both alike.
#include "uBenchRatio.h"
#include "uBenchSmoke.h"
#include "uBenchStore.h"
#include "uBenchTillPress.h"
#include "uBookingArrivals.h"
#include "uBookingDialogs.h"

#include <QTableWidget>

#include <cstdio>
#include <unistd.h>

namespace {

using TJson = nlohmann::ordered_json;

// The 5000 case may cost at most twelve times the 500 case; exactly linear would be ten.
constexpr double BOOKINGS_RATIO_GOAL = 12.0;
const int BOOKING_ROUNDS = BenchRounds(7);
// The same site id goes into each booking's customer_id and into SetSite.
constexpr int64_t SITE = 9;

struct TBookingBench {
    std::string Name;
    std::unique_ptr<TStore> Store;
    TJson Bookings;
};

// Start time, type and party size vary with the index. For index 3: starts_at "2026-04-04
// 15:45:00", type "event", party size 5. Every booking has the same deposit and the same single
// item.
TJson MakeBookings(int ACount)
{
    TJson Bookings = TJson::array();
    for (int Index = 1; Index <= ACount; ++Index) {
        char StartsAt[32];
        // The day stays within 1..28 and the hour within 12..21, so every date is valid in any
        // month.
        std::snprintf(StartsAt, sizeof(StartsAt), "2026-%02d-%02d %02d:%02d:00", 1 + Index % 12,
                      1 + Index % 28, 12 + Index % 10, (Index * 15) % 60);
        Bookings.push_back({{"id", Index},
                            {"customer_id", SITE},
                            {"status", "CONFIRMED"},
                            {"starts_at", StartsAt},
                            {"type", Index % 3 ? "table" : "event"},
                            {"name", "Guest " + std::to_string(Index)},
                            {"party_size", 2 + Index % 6},
                            {"reference", "BK-" + std::to_string(Index)},
                            {"currency_code", "GBP"},
                            {"deposit_paid_pence", 1000},
                            {"items",
                             {{{"plu_code", "P1"},
                               {"name", "Set menu"},
                               {"quantity", 2},
                               {"tax_rate", 0.2},
                               {"unit_price_pence", 2500}}}}});
    }
    return Bookings;
}

void StoreAndList(benchmark::State &AState, TBookingBench *ABench)
{
    // Each iteration stores the whole array, reads it back and builds the list window, so the
    // timing covers all three steps.
    for (auto _ : AState) {
        TBookingArrivals(*ABench->Store).StoreCache(&ABench->Bookings);
        const TJson Listed = TBookingArrivals(*ABench->Store).LoadCached();
        // The form is built from the cache just read, not from ABench->Bookings, so it shows what
        // the store returned.
        TBookingListForm Form(*ABench->Store, nullptr, Listed);
        // Using the row count keeps the form's construction from being optimized away.
        benchmark::DoNotOptimize(Form.Grid()->rowCount());
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QApplication> Application = StartScreenBenchmark(argc, argv);
    if (!Application)
        return 1;

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    TBookingBench Few{"500", nullptr, MakeBookings(BenchSize(500, 5))};
    TBookingBench Many{"5000", nullptr, MakeBookings(BenchSize(5000, 50))};
    // Any failure while opening a store or setting its site ends the program with exit code 1,
    // before any benchmark is registered.
    try {
        for (TBookingBench *Bench : {&Few, &Many}) {
            const std::filesystem::path Work = Folder / ("work-bookings-" + Bench->Name);
            // Each case gets its own work folder and fresh store, so the two sizes never share
            // cached bookings.
            Bench->Store = BenchStore::OpenFreshStore(Work);
            // The cache needs a site and an identity; the key itself is never looked into.
            TBookingArrivals(*Bench->Store).SetSite("bench-booking-identity", SITE);
        }
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }

    // Each round registers the 500 case and then the 5000 case, so their runs interleave.
    for (int Round = 0; Round < BOOKING_ROUNDS; ++Round)
        for (TBookingBench *Bench : {&Few, &Many})
            benchmark::RegisterBenchmark(("Bookings/" + Bench->Name).c_str(), StoreAndList, Bench)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);

    // The 500 case is the base and the 5000 case the other; they are compared on real time against
    // BOOKINGS_RATIO_GOAL.
    TRatioReporter Reporter(BenchConsoleOptions(),
                            {"store and list", "ms", "booking counts", "500", "500 bookings",
                             "5000", "5000 bookings", BOOKINGS_RATIO_GOAL, 1, 0, RealTimeOf});
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    return 0;
}
