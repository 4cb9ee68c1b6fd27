// A till's syncs to a `zelko-backoffice serve` child on SQLite, first on a quiet network, then
// while a thousand connections that send nothing and a hundred clients that send a byte every
// five seconds hold the service (opened again as it drops them). Each sync is a new TLS
// connection, as the till makes it, one after another for 30 seconds. The table gives the POST
// times' p50 and p99, how many the load held and how many the service dropped, and the
// machine's load; the goal: the p99 under that load at most twice the quiet one, in one run.
#include "uBackOfficeProtocol.h"
#include "uBackOfficeStore.h"
#include "uBenchBackOfficeService.h"
#include "uBenchRatio.h"
#include "uBenchSmoke.h"
#include "uServiceLoad.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
// Longer than the service's deadlines, so the load it drops comes back while the till syncs.
const std::chrono::seconds SYNC_TIME(BenchSize(30, 1));
// Idle and slow connections of the load.
const int IDLE_CLIENTS = BenchSize(1000, 10);
const int SLOW_CLIENTS = BenchSize(100, 2);
const char EMAIL[] = "owner@example.com";
const char CODE[] = "bench-account-code";
const char HASH[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

std::string GFolder;

// A till's sync of five sales, its configuration named.
std::string SyncBody(int ACycle)
{
    nlohmann::json Sales = nlohmann::json::array();
    for (int Sale = 1; Sale <= 5; ++Sale)
        Sales.push_back({{"local_sale_id", ACycle * 5 + Sale},
                         {"sale_datetime", "2024-05-01T12:00:00Z"},
                         {"total_pence", 750},
                         {"currency_code", "GBP"}});
    return nlohmann::json({{"action", "sync"},
                           {"email", EMAIL},
                           {"account_code", CODE},
                           {"machine_hash", HASH},
                           {"sales", Sales},
                           {"settings_snapshot", {{"till_group_number", 1}}}})
        .dump();
}

void BM_TillSyncing(benchmark::State &AState, bool AHostile)
{
    for (auto _ : AState) {
        const std::string Folder = GFolder + (AHostile ? "hostile/" : "quiet/");
        std::filesystem::create_directories(Folder);
        for (const char *File : {"service.pem", "service.key"})
            std::filesystem::copy_file(GFolder + File, Folder + File,
                                       std::filesystem::copy_options::overwrite_existing);
        const std::string Store = "sqlite:" + Folder + "store.sqlite";
        std::filesystem::remove(Folder + "store.sqlite");
        {
            auto Opened = OpenBackOfficeStore(Store, TBackOfficeStoreUse::bsuNewOrCommand);
            Opened->AddAccount(EMAIL, Sha256Hex(CODE));
            Opened->AddTill(EMAIL, HASH, "Front till");
        }
        uint16_t Port = 0;
        const pid_t Child = BenchService::StartService(Folder, Store, Port);
        if (Port == 0) {
            BenchService::StopService(Child);
            AState.SkipWithError("The service did not start.");
            return;
        }
        const TBackOfficePost Post = BackOfficeRoutePost(BenchService::RouteTo(Folder, Port));
        std::unique_ptr<THostileLoad> Load;
        if (AHostile) {
            Load = std::make_unique<THostileLoad>(Port, IDLE_CLIENTS, SLOW_CLIENTS, 50,
                                                  std::chrono::seconds(5));
            for (auto Until = TClock::now() + std::chrono::seconds(60);
                 Load->Open() < IDLE_CLIENTS + SLOW_CLIENTS && TClock::now() < Until;)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::vector<double> Times;
        int Failures = 0;
        const auto Start = TClock::now();
        for (int Cycle = 0; TClock::now() - Start < SYNC_TIME; ++Cycle) {
            std::string Response, Error;
            const auto Posted = TClock::now();
            const bool Ok = Post("/api/backoffice-sync.php", SyncBody(Cycle), Response, Error);
            Times.push_back(
                std::chrono::duration<double, std::milli>(TClock::now() - Posted).count());
            Failures += !Ok || Response.find("\"ok\":true") == std::string::npos;
        }
        const double Seconds = std::chrono::duration<double>(TClock::now() - Start).count();
        const int Held = Load ? Load->Open() : 0;
        const int64_t Dropped = Load ? Load->Dropped() : 0;
        Load.reset();
        BenchService::StopService(Child);
        AState.SetIterationTime(Seconds);
        AState.counters["p50 ms"] = BenchService::Percentile(Times, 0.50);
        AState.counters["p99 ms"] = BenchService::Percentile(Times, 0.99);
        AState.counters["held"] = Held;
        AState.counters["dropped"] = static_cast<double>(Dropped);
        AState.counters["failures"] = Failures;
        AState.counters["load"] = BenchService::LoadAverage();
    }
}

double P99(const benchmark::BenchmarkReporter::Run &ARun)
{
    return ARun.counters.at("p99 ms").value;
}

} // namespace

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    RaiseDescriptorLimit();
    char Template[] = "/tmp/zelko-hostile-XXXXXX";
    if (!mkdtemp(Template))
        return 1;
    GFolder = std::string(Template) + "/";
    if (!BenchService::MakeCertificate(GFolder)) {
        std::fprintf(stderr, "The benchmark certificate could not be made.\n");
        return 1;
    }
    for (const bool Hostile : {false, true})
        benchmark::RegisterBenchmark(Hostile ? "TillSync/hostile" : "TillSync/quiet",
                                     BM_TillSyncing, Hostile)
            ->Iterations(1)
            ->Repetitions(BenchRounds(3))
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    TRatioSummary Summary;
    Summary.Measure = "p99 of a sync";
    Summary.Unit = "ms";
    Summary.Cases = "networks";
    Summary.Base = "quiet";
    Summary.BaseCaption = "quiet";
    Summary.Other = "hostile";
    Summary.OtherCaption = "1,000 idle and 100 slow clients";
    Summary.Goal = 2.0;
    Summary.ValueOf = &P99;
    TRatioReporter Reporter(BenchConsoleOptions(), Summary);
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(GFolder);
    return 0;
}
