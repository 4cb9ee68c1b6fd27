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

} // namespace
