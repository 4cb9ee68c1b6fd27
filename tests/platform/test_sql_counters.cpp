// The counters the press benchmark prints: reads that ran on their own and statements prepared.
#include "uSqlDatabase.h"
#include "uTestSupport.h"

namespace {

void RunRead(TSqlConnection &AConnection)
{
    TSqlQuery Query(AConnection, "SELECT v FROM t");
    Query.Open();
}

TEST(SqlCounters, OnlyReadsOutsideATransactionCountAsReadTransactionsAndATextIsPreparedOnce)
{
    TTempDir Dir;
    TSqlConnection Connection;
    Connection.SetDatabaseName(Dir.Path() + "x.db");
    Connection.Open();
    Connection.ExecuteDirect("CREATE TABLE t (v INTEGER)");
    const int64_t ReadsBefore = Connection.ReadTransactions();

    RunRead(Connection);
    RunRead(Connection);
    TSqlQuery Insert(Connection, "INSERT INTO t (v) VALUES (1)");
    Insert.ExecSQL();
    EXPECT_EQ(Connection.ReadTransactions() - ReadsBefore, 2);

    const int64_t Prepared = Connection.PreparedStatements();
    Connection.Transaction().StartTransaction();
    RunRead(Connection);
    RunRead(Connection);
    Connection.Transaction().Commit();
    EXPECT_EQ(Connection.ReadTransactions() - ReadsBefore, 2);
    // The read's text was prepared before: its idle statement serves both.
    EXPECT_EQ(Connection.PreparedStatements(), Prepared);
}

int64_t CountRows(TSqlConnection &AConnection)
{
    TSqlQuery Query(AConnection, "SELECT COUNT(*) FROM t");
    Query.Open();
    return Query.AsInt64At(0);
}

void Insert(TSqlConnection &AConnection, int AValue)
{
    TSqlQuery Query(AConnection, "INSERT INTO t (v) VALUES (:p1)");
    Query.BindValue("p1", TSqlValue::Integer(AValue));
    Query.ExecSQL();
}

// A read batch shares one read transaction among its reads; a write ends it first, so the
// write is stored at once as if alone, and no commit is counted for a read's end.
TEST(SqlCounters, AReadBatchIsOneReadTransactionUntilAWriteWhichCommitsAlone)
{
    TTempDir Dir;
    int Commits = 0;
    TSqlConnectionOptions Options;
    Options.CommitHook = [&Commits] { ++Commits; };
    TSqlConnection Connection(Options);
    Connection.SetDatabaseName(Dir.Path() + "x.db");
    Connection.Open();
    Connection.ExecuteDirect("CREATE TABLE t (v INTEGER)");
    TSqlConnection Other;
    Other.SetDatabaseName(Dir.Path() + "x.db");
    Other.Open();
    const int64_t ReadsBefore = Connection.ReadTransactions();

    Connection.BeginReadBatch();
    Connection.BeginReadBatch(); // nested: the inner end leaves it open
    RunRead(Connection);
    EXPECT_FALSE(Connection.Transaction().Active());
    Connection.EndReadBatch();
    RunRead(Connection);
    EXPECT_EQ(Connection.ReadTransactions() - ReadsBefore, 1);

    Insert(Connection, 1); // no write transaction: stored at once
    EXPECT_EQ(CountRows(Other), 1);
    EXPECT_EQ(CountRows(Connection), 1);
    Connection.Transaction().StartTransaction();
    Insert(Connection, 2);
    Connection.Transaction().Commit();
    EXPECT_EQ(Commits, 1);
    EXPECT_EQ(CountRows(Other), 2);
    RunRead(Connection);
    EXPECT_EQ(Connection.ReadTransactions() - ReadsBefore, 3);

    // A paused batch holds no lock: another connection writes without waiting.
    Connection.PauseReadBatch();
    Insert(Other, 3);
    EXPECT_EQ(CountRows(Connection), 3);
    Connection.EndReadBatch();
    Insert(Other, 4);
    EXPECT_EQ(Commits, 1);
    EXPECT_EQ(Connection.ReadTransactions() - ReadsBefore, 4);
}

} // namespace
