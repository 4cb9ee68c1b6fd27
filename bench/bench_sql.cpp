// Cost of the store's generic calls: a committed single write against an atomic batch.
#include "uSqlDatabase.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string MakeTempFolder()
{
    // mkdtemp replaces the trailing XXXXXX in place, so the buffer must stay writable and end with
    // exactly those six characters.
    std::string Template = (std::filesystem::temp_directory_path() / "zelko-bench-XXXXXX").string();
    if (!mkdtemp(Template.data()))
        std::abort();
    // The trailing slash lets callers append a file name directly.
    return Template + "/";
}

void BM_ExecSQLCommitEach(benchmark::State &AState)
{
    const std::string Folder = MakeTempFolder();
    TSqlConnection Connection;
    Connection.SetDatabaseName(Folder + "bench.db");
    Connection.Open();
    Connection.ExecuteDirect("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);");
    // Each iteration starts and commits its own transaction, so every timed insert pays a full
    // commit, and building the query is timed too.
    for (auto _ : AState) {
        Connection.Transaction().StartTransaction();
        TSqlQuery Query(Connection, "INSERT INTO t(v) VALUES(:p1);");
        Query.BindValue("p1", TSqlValue::Text("x"));
        Query.ExecSQL();
        Connection.Transaction().Commit();
    }
    // Runs after the loop, outside the timing.
    Connection.Close();
    std::filesystem::remove_all(Folder);
}
BENCHMARK(BM_ExecSQLCommitEach);

} // namespace

BENCHMARK_MAIN();
