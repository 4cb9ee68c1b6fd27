// Many tills syncing with one back-office service on PostgreSQL: 1, 50 and 500 simulated
// tills, each a small shop's day of 300 sales over 40 cycles with a lunch peak that fills
// batches, the sync period shortened to 3 s and the tills' starts spread over one period.
// Every till sends the till's own request documents, built once from one generated day
// store, under its own identity and from a loopback address of its own, as the till's
// transport sends them, to a `zelko-backoffice serve` child. Each N runs three times; the
// table gives requests and sales per second, the POST times' p50 and p99 (and the p99 of the
// lunch cycles' POSTs and of the rest of the day's apart), where the service's
// side of the tail went (the p99 of its TLS handshakes from the connection's arrival, of the
// part of them in the listener's queue, of a request's wait for a worker and of a worker's own
// work, read from its log), where the tills' side saw the slowest
// hundredth of the POSTs spend their time (connecting, the TLS handshake, the exchange of request
// and answer, and outside the transfer), the processor time a request costs the tills' side
// and the service process, and the machine's load. The goal: p99 at 500
// tills within 3 times that of one, and its lunch p99 within 3 times the rest of the day's, in
// each repeat of one run. Run inside pg_virtualenv; ZELKO_BENCH_SCALE_CYCLES shortens the day,
// ZELKO_BENCH_SCALE_REPEATS sets the repeats.
#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeRequest.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStore.h"
#include "uBenchBackOfficeService.h"
#include "uBenchRatio.h"
#include "uBenchSmoke.h"
#include "uBenchStore.h"
#include "uHttpsSteps.h"

#include <benchmark/benchmark.h>
#include <pqxx/pqxx>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using TClockTime = std::chrono::steady_clock;
using TJson = nlohmann::ordered_json;

constexpr int DAY_SALES = 300;
constexpr int DAY_CYCLES = 40;
const std::chrono::milliseconds PERIOD(BenchSize(3000, 200));
const char PATH[] = "/api/backoffice-sync.php";
const char ACCOUNT_CODE[] = "bench-account-code";

// One cycle's requests: the first, then the follow-ups a full batch brings at once.
struct TCycle {
    std::vector<std::string> Bodies; // the data part, without its closing brace
    std::vector<int> Sales;
};

// One POST as the till's side timed it: the whole call, and its steps as the transport saw them.
struct TPostTimes {
    double Total = 0.0;
    double Connect = 0.0;  // to the TCP connection up
    double Tls = 0.0;      // the TLS handshake
    double Exchange = 0.0; // the request out, the service's work and the answer in
    double Outside = 0.0;  // the call's own setup and cleanup around the transfer
    bool Peak = false;     // in a lunch cycle, whose sales fill batches
};

std::vector<TCycle> GGeneratedDay;
std::string GFolder;

int Cycles()
{
    if (BenchSmoke())
        return 1;
    const char *Text = std::getenv("ZELKO_BENCH_SCALE_CYCLES");
    const int Value = Text ? std::atoi(Text) : 0;
    return Value > 0 ? std::min(Value, DAY_CYCLES) : DAY_CYCLES;
}

// Each N's repeats: three, or ZELKO_BENCH_SCALE_REPEATS.
int Repeats()
{
    const char *Text = std::getenv("ZELKO_BENCH_SCALE_REPEATS");
    const int Value = Text ? std::atoi(Text) : 0;
    return BenchRounds(Value > 0 ? Value : 3);
}

// How many sales ring up before each cycle: three lunch cycles of 60, the rest spread thin.
std::vector<int> SalesPerCycle()
{
    std::vector<int> Sales(DAY_CYCLES, 0);
    const int Peak[] = {18, 19, 20};
    int Left = DAY_SALES;
    for (const int Cycle : Peak) {
        Sales[Cycle] = 60;
        Left -= 60;
    }
    for (int Index = 0; Left > 0; Index = (Index + 1) % DAY_CYCLES)
        if (Sales[Index] < 60) {
            ++Sales[Index];
            --Left;
        }
    return Sales;
}

void RingUpSales(TStore &AStore, int64_t AFirst, int ACount)
{
    TDbWriteScope Write(AStore, TDbKind::dbSales);
    for (int64_t Id = AFirst; Id < AFirst + ACount; ++Id) {
        const std::string At = "2024-05-01 " + std::to_string(10 + Id / 60) + ":" +
                               std::to_string(10 + Id % 50) + ":00";
        AStore.Sql().ExecSQLInTransaction(
            TDbKind::dbSales,
            "INSERT INTO bills (id, bill_no, display_bill_no, user_id, user_name, "
            "status, opened_at, closed_at, payment_method, subtotal, tax, total) "
            "VALUES (:p1, :p1, :p1, 2, 'Clerk', 'PAID', :p2, :p2, 'CASH', 6.25, 1.25, "
            "7.5)",
            {Id, At});
        AStore.Sql().ExecSQLInTransaction(
            TDbKind::dbSales,
            "INSERT INTO sales (id, sale_no, order_no, sale_datetime, user_id, "
            "subtotal, tax, total, status) VALUES (:p1, :p1, :p1, :p2, 2, 6.25, 1.25, "
            "7.5, 'PAID')",
            {Id, At});
        AStore.Sql().ExecSQLInTransaction(
            TDbKind::dbSales,
            "INSERT INTO sale_lines (sale_id, product_id, product_name, qty, "
            "unit_price, line_total) VALUES (:p1, '1', 'Coffee', 1, 2.5, 2.5), "
            "(:p1, '2', 'Sandwich', 1, 5, 5)",
            {Id});
        AStore.Sql().ExecSQLInTransaction(
            TDbKind::dbSales,
            "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount) "
            "VALUES (:p1, 'TENDER_CASH', 'Cash', 7.5)",
            {Id});
    }
    Write.Commit();
}

// The day's documents, built by the till's own request builder on one generated store, each
// answered as the service answers a request that it stored whole.
void GenerateDay()
{
    // A small shop: the store as a new till starts it, with its seeded catalogue.
    auto Store = BenchStore::OpenStore(GFolder + "day-store");
    TBackOfficeSettings(*Store).Put("backoffice_archive_attempt_date",
                                    TodayLocalText(Store->Clock()));
    int64_t Next = 1;
    for (const int Count : SalesPerCycle()) {
        RingUpSales(*Store, Next, Count);
        Next += Count;
        TCycle Cycle;
        for (bool Full = true; Full;) {
            TBackOfficeRequestFacts Facts;
            std::string Body = TBackOfficeRequestBuilder(*Store).BuildData(Facts).dump(
                -1, ' ', false, TJson::error_handler_t::replace);
            Body.pop_back();
            Cycle.Bodies.push_back(std::move(Body));
            Cycle.Sales.push_back(Facts.SaleCount);
            TJson Answer = {{"ok", true},
                            {"accepted_last_sale_id", Facts.Carried.HighestSaleId},
                            {"accepted_bill_ids", TJson::array()}};
            for (const auto &[Id, Text] : Facts.Carried.Bills)
                Answer["accepted_bill_ids"].push_back(Id);
            const TPrinterConnections Printers(SYSTEM_DEVICE_ROOT);
            TBackOfficeAnswerApplier(*Store, Printers, {}).Apply(Answer.dump(), Facts);
            Full = Facts.SaleCount >= 50 || Facts.BillCount >= 100;
        }
        GGeneratedDay.push_back(std::move(Cycle));
    }
}

std::string HashOf(int ATill)
{
    return Sha256Hex("scale till " + std::to_string(ATill));
}

std::string EmailOf(int ATill)
{
    return "shop" + std::to_string(ATill) + "@example.com";
}

// The p99 of each part of the service's time that its log gives per request: the TLS
// handshake from the connection's arrival, the part of it in the listener's queue, the wait for
// a worker and the worker's work.
std::map<std::string, double> ServiceTail(const std::string &ALog)
{
    static const std::regex Times("handshake ([0-9.]+) ms, ([0-9.]+) ms of it queued, waited "
                                  "([0-9.]+) ms, handled ([0-9.]+) ms");
    std::vector<double> Parts[4];
    std::ifstream File(ALog);
    for (std::string Line; std::getline(File, Line);) {
        std::smatch Match;
        if (std::regex_search(Line, Match, Times))
            for (int Part = 0; Part < 4; ++Part)
                Parts[Part].push_back(std::stod(Match[Part + 1].str()));
    }
    return {{"tls p99", BenchService::Percentile(Parts[0], 0.99)},
            {"queued p99", BenchService::Percentile(Parts[1], 0.99)},
            {"wait p99", BenchService::Percentile(Parts[2], 0.99)},
            {"work p99", BenchService::Percentile(Parts[3], 0.99)}};
}

// Where the POSTs at or above the p99 spent their time, as a mean of each step: the step that
// holds a tail's time names it, whether the service's own parts account for it or not.
std::map<std::string, double> ClientTail(const std::vector<TPostTimes> &APosts, double AP99)
{
    double Sums[4] = {};
    int Count = 0;
    for (const TPostTimes &Post : APosts)
        if (Post.Total >= AP99) {
            Sums[0] += Post.Connect;
            Sums[1] += Post.Tls;
            Sums[2] += Post.Exchange;
            Sums[3] += Post.Outside;
            ++Count;
        }
    const double Share = Count > 0 ? 1.0 / Count : 0.0;
    return {{"tail connect ms", Sums[0] * Share},
            {"tail tls ms", Sums[1] * Share},
            {"tail exchange ms", Sums[2] * Share},
            {"tail outside ms", Sums[3] * Share}};
}

// User and system processor seconds of this process or its ended children.
double CpuSeconds(int AWho)
{
    rusage Usage{};
    getrusage(AWho, &Usage);
    const auto Seconds = [](const timeval &ATime) {
        return static_cast<double>(ATime.tv_sec) + static_cast<double>(ATime.tv_usec) / 1e6;
    };
    return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

void BM_TillsSyncing(benchmark::State &AState)
{
    const int Tills = static_cast<int>(AState.range(0));
    if (!std::getenv("PGHOST")) {
        AState.SkipWithError("No PostgreSQL (PGHOST) for this run: use pg_virtualenv.");
        for (auto _ : AState) {
        }
        return;
    }
    const int DayCycles = Cycles();
    for (auto _ : AState) {
        const std::string Name =
            "zelko_scale_" + std::to_string(getpid()) + "_" + std::to_string(Tills);
        {
            pqxx::connection Connection("");
            pqxx::nontransaction Work(Connection);
            Work.exec("DROP DATABASE IF EXISTS " + Name);
            Work.exec("CREATE DATABASE " + Name);
        }
        const std::string StoreText = "postgresql:dbname=" + Name;
        {
            auto Store = OpenBackOfficeStore(StoreText);
            for (int Till = 1; Till <= Tills; ++Till) {
                Store->AddAccount(EmailOf(Till), Sha256Hex(ACCOUNT_CODE));
                Store->AddTill(EmailOf(Till), HashOf(Till), "Till " + std::to_string(Till));
            }
        }
        {
            // Each repeat from a quiet disk: the last one's pages and its dropped database are
            // written out before, not while, the tills sync.
            try {
                pqxx::connection Connection("");
                pqxx::nontransaction Work(Connection);
                Work.exec("CHECKPOINT");
            } catch (const pqxx::failure &) {
                // Not a superuser here: the disk at least.
            }
            sync();
        }
        const double ClientCpuBefore = CpuSeconds(RUSAGE_SELF);
        const double ServiceCpuBefore = CpuSeconds(RUSAGE_CHILDREN);
        uint16_t Port = 0;
        const pid_t Child = BenchService::StartService(GFolder, StoreText, Port);
        if (Port == 0) {
            BenchService::StopService(Child);
            AState.SkipWithError("The service did not start.");
            return;
        }

        std::mutex Lock;
        std::vector<TPostTimes> Posts;
        std::atomic<int64_t> Requests{0}, Sales{0}, Failures{0};
        const auto Start = TClockTime::now();
        std::vector<std::thread> Threads;
        for (int Till = 1; Till <= Tills; ++Till)
            Threads.emplace_back([&, Till] {
                const std::string Identity = ",\"action\":\"sync\",\"email\":\"" + EmailOf(Till) +
                                             "\",\"account_code\":\"" + ACCOUNT_CODE +
                                             "\",\"machine_hash\":\"" + HashOf(Till) +
                                             "\",\"platform\":\"WINDOWS\"}";
                const auto First = Start + PERIOD * (Till - 1) / Tills;
                // Each till from an address of its own, as each shop is behind its own.
                THttpsTestRoute Route = BenchService::RouteTo(GFolder, Port);
                Route.SourceAddress =
                    "127.1." + std::to_string(Till / 250) + "." + std::to_string(Till % 250 + 1);
                std::vector<TPostTimes> Mine;
                for (int Cycle = 0; Cycle < DayCycles; ++Cycle) {
                    std::this_thread::sleep_until(First + PERIOD * Cycle);
                    const TCycle &Day = GGeneratedDay[static_cast<size_t>(Cycle)];
                    for (size_t Index = 0; Index < Day.Bodies.size(); ++Index) {
                        const auto Posted = TClockTime::now();
                        THttpsSteps Steps;
                        const THttpsResponse Answer = PerformTimedHttpsRequest(
                            BackOfficeHttpsRequest(PATH, Day.Bodies[Index] + Identity), &Route,
                            Steps);
                        TPostTimes Post;
                        Post.Total =
                            std::chrono::duration<double, std::milli>(TClockTime::now() - Posted)
                                .count();
                        Post.Connect = Steps.ConnectedMs;
                        Post.Tls = std::max(0.0, Steps.SecuredMs - Steps.ConnectedMs);
                        Post.Exchange = std::max(0.0, Steps.DoneMs - Steps.SecuredMs);
                        Post.Outside = std::max(0.0, Post.Total - Steps.DoneMs);
                        Post.Peak = Day.Bodies.size() > 1;
                        Mine.push_back(Post);
                        ++Requests;
                        Sales += Day.Sales[Index];
                        if (Answer.Failure != THttpsFailure::hfNone ||
                            Answer.Body.find("\"ok\":true") == std::string::npos)
                            ++Failures;
                    }
                }
                std::lock_guard<std::mutex> Guard(Lock);
                Posts.insert(Posts.end(), Mine.begin(), Mine.end());
            });
        for (std::thread &Thread : Threads)
            Thread.join();
        const double Seconds = std::chrono::duration<double>(TClockTime::now() - Start).count();
        BenchService::StopService(Child);
        const double ClientCpu = CpuSeconds(RUSAGE_SELF) - ClientCpuBefore;
        const double ServiceCpu = CpuSeconds(RUSAGE_CHILDREN) - ServiceCpuBefore;
        {
            pqxx::connection Connection("");
            pqxx::nontransaction Work(Connection);
            Work.exec("DROP DATABASE IF EXISTS " + Name);
        }
        AState.SetIterationTime(Seconds);
        AState.counters["requests/s"] = static_cast<double>(Requests) / Seconds;
        AState.counters["sales/s"] = static_cast<double>(Sales) / Seconds;
        std::vector<double> Times;
        for (const TPostTimes &Post : Posts)
            Times.push_back(Post.Total);
        const double P99 = BenchService::Percentile(Times, 0.99);
        AState.counters["p50 ms"] = BenchService::Percentile(Times, 0.50);
        AState.counters["p99 ms"] = P99;
        // The tail's share of the day: the lunch cycles, when every till sends a full batch and
        // its follow-up at once, against the rest of the day.
        std::vector<double> Peak, Rest;
        for (const TPostTimes &Post : Posts)
            (Post.Peak ? Peak : Rest).push_back(Post.Total);
        AState.counters["lunch p99 ms"] = BenchService::Percentile(Peak, 0.99);
        AState.counters["rest p99 ms"] = BenchService::Percentile(Rest, 0.99);
        AState.counters["failures"] = static_cast<double>(Failures);
        for (const auto &[Part, Value] : ServiceTail(GFolder + "serve.err"))
            AState.counters[Part] = Value;
        for (const auto &[Step, Value] : ClientTail(Posts, P99))
            AState.counters[Step] = Value;
        // Processor time a request costs the tills' side (this program, as 500 machines would
        // share it) and the service's own process, the database's not counted.
        const double PerRequest = Requests > 0 ? 1000.0 / static_cast<double>(Requests) : 0.0;
        AState.counters["client cpu ms"] = ClientCpu * PerRequest;
        AState.counters["service cpu ms"] = ServiceCpu * PerRequest;
        AState.counters["load"] = BenchService::LoadAverage();
    }
}
BENCHMARK(BM_TillsSyncing)
    ->ArgName("tills")
    ->Arg(1)
    ->Arg(BenchSize(50, 2))
    ->Arg(BenchSize(500, 3))
    ->Iterations(1)
    ->Repetitions(Repeats())
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

// Each repeat's p99 at 500 tills against one till's in the same repeat, with the load.
class TScaleReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run> &AReports) override
    {
        benchmark::ConsoleReporter::ReportRuns(AReports);
        for (const Run &Report : AReports) {
            const std::string Name = Report.benchmark_name();
            const size_t Tills = Name.find("tills:");
            if (IsMeasuredRun(Report) && Tills != std::string::npos)
                FRuns[Report.repetition_index][std::atoi(Name.c_str() + Tills + 6)] = Report;
        }
    }
    void Finalize() override
    {
        benchmark::ConsoleReporter::Finalize();
        bool Met = !FRuns.empty();
        for (const auto &[Repeat, Runs] : FRuns) {
            const auto One = Runs.find(1);
            const auto Many = Runs.find(500);
            if (One == Runs.end() || Many == Runs.end()) {
                Met = false;
                continue;
            }
            const auto &Counters = Many->second.counters;
            const double Ratio =
                Counters.at("p99 ms").value / One->second.counters.at("p99 ms").value;
            const double Lunch =
                Counters.at("lunch p99 ms").value / Counters.at("rest p99 ms").value;
            Met = Met && Ratio <= 3.0 && Lunch <= 3.0;
            std::printf("repeat %lld: p99 one till %.1f ms, 500 tills %.1f ms, ratio %.2f; at 500 "
                        "lunch p99 %.1f ms, rest %.1f ms, ratio %.2f (load %.2f and %.2f)\n",
                        static_cast<long long>(Repeat) + 1, One->second.counters.at("p99 ms").value,
                        Counters.at("p99 ms").value, Ratio, Counters.at("lunch p99 ms").value,
                        Counters.at("rest p99 ms").value, Lunch,
                        One->second.counters.at("load").value, Counters.at("load").value);
        }
        std::printf("goal: p99 at 500 tills at most 3 times one till's, and its lunch p99 at most "
                    "3 times the rest of the day's, in every repeat: %s\n",
                    Met ? "met" : "NOT met");
    }

private:
    std::map<int64_t, std::map<int, Run>> FRuns; // repeat, then tills
};

int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    char Template[] = "/tmp/zelko-scale-XXXXXX";
    if (!mkdtemp(Template))
        return 1;
    GFolder = std::string(Template) + "/";
    if (!BenchService::MakeCertificate(GFolder)) {
        std::fprintf(stderr, "The benchmark certificate could not be made.\n");
        return 1;
    }
    try {
        GenerateDay();
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TScaleReporter Reporter(BenchConsoleOptions());
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();
    std::filesystem::remove_all(GFolder);
    return 0;
}
