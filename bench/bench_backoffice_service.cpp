// The back office storing one till's 50-sale sync into a store that already holds a year of 50
// tills, against the same into an empty store, on each engine. The goal: the full store takes at
// most 1.2 times as long as the empty one. PostgreSQL runs where PGHOST names a server.
#include "uBackOfficeProtocol.h"
#include "uBenchSmoke.h"
#include "uSqlBackOfficeStore.h"
#include "uSqlDatabase.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int TILLS = 50;
// At full size each till gets 365 × 20 = 7300 seeded sales, so the year store holds 50 × 7300 =
// 365,000 sale rows before any timed sync.
const int SALES_A_TILL_A_YEAR = BenchSize(365 * 20, 20);
constexpr int SALES_A_REQUEST = 50;

// mkdtemp fills in the XXXXXX in place in the string's buffer; on failure the benchmark aborts,
// since it has nowhere to put its store. The trailing slash lets callers append file names
// directly.
std::string MakeTempFolder()
{
    std::string Template = (std::filesystem::temp_directory_path() / "zelko-bench-XXXXXX").string();
    if (!mkdtemp(Template.data()))
        std::abort();
    return Template + "/";
}

// The same till number must give the same hash here, in AddTills, and in StoreSales, which sends
// till 1's hash.
std::string HashOf(int ATill)
{
    return Sha256Hex("till " + std::to_string(ATill));
}

void AddTills(IBackOfficeStore &AStore)
{
    // Each till gets its own account, all sharing one account code hash.
    for (int Till = 1; Till <= TILLS; ++Till) {
        const std::string Email = "shop" + std::to_string(Till) + "@example.com";
        AStore.AddAccount(Email, Sha256Hex("code"));
        AStore.AddTill(Email, HashOf(Till), "Till " + std::to_string(Till));
    }
}

// A year of sales for every till, written straight into the tables.
const char YEAR_ROWS[] =
    "INSERT INTO till_rows (till_id, kind, local_id, content_sha256, body, flagged, is_current, "
    "received_at) SELECT t.id, 'sale', n.i, 'seed' || t.id || '-' || n.i, "
    "'{\"local_sale_id\":' || n.i || ',\"total_pence\":1250,\"lines\":[{\"product_name\":"
    "\"Coffee\",\"quantity\":1}]}', 0, 1, '2026-01-01T00:00:00Z' FROM tills t, ";

// Builds 50 sales with consecutive local ids from AFirstId. It parses them through
// ReadBackOfficeRequest as the service would, and aborts if they are refused. The caller fills in
// the email and machine hash.
TBackOfficeRequest SaleRequest(int64_t AFirstId)
{
    nlohmann::json Sales = nlohmann::json::array();
    for (int Index = 0; Index < SALES_A_REQUEST; ++Index)
        Sales.push_back({{"local_sale_id", AFirstId + Index},
                         {"total_pence", 1250},
                         {"currency_code", "GBP"},
                         {"lines", {{{"product_name", "Coffee"}, {"quantity", 1}}}}});
    const nlohmann::json Document = {{"action", "sync"}, {"sales", Sales}};
    TBackOfficeRequest Request;
    std::string Message;
    if (!ReadBackOfficeRequest(Document.dump(), Request, Message))
        std::abort();
    return Request;
}

void StoreSales(benchmark::State &AState, IBackOfficeStore &AStore)
{
    TBackOfficeTill Till;
    TSyncExchange Exchange;
    const auto Accepts = [](const TBackOfficeTill &) { return true; };
    // Ids continue after the seeded year's 1..7300, so the first request carries 7301–7350 and the
    // next 7351–7400. Every timed sync then adds new sales rather than repeating stored ones.
    int64_t Next = SALES_A_TILL_A_YEAR + 1;
    for (auto _ : AState) {
        // Building and parsing the request stays out of the measured time; only StoreSync is
        // timed.
        AState.PauseTiming();
        TBackOfficeRequest Request = SaleRequest(Next);
        Request.Email = "shop1@example.com";
        Request.MachineHash = HashOf(1);
        Next += SALES_A_REQUEST;
        AState.ResumeTiming();
        // The acceptance check accepts any till. A refused sync aborts the run rather than being
        // timed as a fast failure.
        if (!AStore.StoreSync(Request, Accepts, Till, Exchange))
            std::abort();
    }
}

void BM_SqliteStoreSync(benchmark::State &AState)
{
    const bool Year = AState.range(0) != 0;
    const std::string Folder = MakeTempFolder();
    const std::string Path = Folder + "backoffice.sqlite";
    {
        std::unique_ptr<IBackOfficeStore> Store = OpenBackOfficeStore("sqlite:" + Path);
        AddTills(*Store);
        if (Year) {
            // A separate direct connection to the same file seeds the rows while the store stays
            // open. The recursive query yields 1..N to complete YEAR_ROWS' FROM clause, giving one
            // row per till per number.
            TSqlConnection Connection;
            Connection.SetDatabaseName(Path);
            Connection.Open();
            Connection.ExecuteDirect(std::string(YEAR_ROWS) +
                                     "(WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i+1 "
                                     "FROM s WHERE i<" +
                                     std::to_string(SALES_A_TILL_A_YEAR) + ") SELECT i FROM s) n");
            Connection.Close();
        }
        // The store stays in this scope, so it is closed before its folder is removed.
        StoreSales(AState, *Store);
    }
    std::filesystem::remove_all(Folder);
}
BENCHMARK(BM_SqliteStoreSync)->ArgName("year")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PostgresStoreSync(benchmark::State &AState)
{
    if (!std::getenv("PGHOST")) {
        AState.SkipWithError("No PostgreSQL (PGHOST) for this run.");
        for (auto _ : AState) {
        }
        return;
    }
    const bool Year = AState.range(0) != 0;
    // The process id and the year flag keep concurrent runs and the two arguments in separate
    // databases; any leftover one is dropped first.
    const std::string Name =
        "zelko_bench_" + std::to_string(getpid()) + (Year ? "_year" : "_empty");
    {
        // An empty connection string lets libpq take the server from PGHOST and the other PG
        // environment variables.
        pqxx::connection Connection("");
        pqxx::nontransaction Work(Connection);
        Work.exec("DROP DATABASE IF EXISTS " + Name);
        Work.exec("CREATE DATABASE " + Name);
    }
    std::unique_ptr<IBackOfficeStore> Store = OpenBackOfficeStore("postgresql:dbname=" + Name);
    AddTills(*Store);
    if (Year) {
        pqxx::connection Connection("dbname=" + Name);
        pqxx::work Work(Connection);
        Work.exec(std::string(YEAR_ROWS) + "generate_series(1, " +
                  std::to_string(SALES_A_TILL_A_YEAR) + ") AS n(i)");
        // ANALYZE gives the planner statistics for the seeded rows before the timed syncs start.
        Work.exec("ANALYZE");
        Work.commit();
    }
    StoreSales(AState, *Store);
    // The store's connections must close first: PostgreSQL refuses to drop a database that still
    // has sessions.
    Store.reset();
    pqxx::connection Connection("");
    pqxx::nontransaction Work(Connection);
    Work.exec("DROP DATABASE IF EXISTS " + Name);
}
BENCHMARK(BM_PostgresStoreSync)->ArgName("year")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
