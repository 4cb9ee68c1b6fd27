// Reading a result set's columns by name, and the tables a connection knows without a read.
#include "uPosError.h"
#include "uSqlDatabase.h"
#include "uTestSupport.h"

#include <string>
#include <vector>

namespace {

class TSqlReadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FConnection.SetDatabaseName(FDir.Path() + "x.db");
        FConnection.Open();
        FConnection.ExecuteDirect("CREATE TABLE t (a INTEGER, b TEXT, c REAL); "
                                  "INSERT INTO t VALUES (1, 'one', 1.5); "
                                  "INSERT INTO t VALUES (2, 'two', 2.5);");
    }
    // Every row as "a|b|c", each column found by the name given in its place.
    std::vector<std::string> Rows(const std::string &ASql, const std::vector<std::string> &AOrder)
    {
        std::vector<std::string> Result;
        TSqlQuery Query(FConnection, ASql);
        for (Query.Open(); !Query.Eof(); Query.Next()) {
            std::string Row;
            for (const std::string &Name : AOrder)
                Row += (Row.empty() ? "" : "|") + Name + "=" + Query.AsString(Name);
            Result.push_back(Row);
        }
        return Result;
    }

    TTempDir FDir;
    TSqlConnection FConnection;
};

// A name is found wherever it stands and however often it is read, and a statement taken again
// for its text, or another text's statement, never answers with a column found for another.
TEST_F(TSqlReadsTest, ColumnsAreFoundByNameInAnyOrderAndAcrossReusedStatements)
{
    const std::string Plain = "SELECT a, b, c FROM t ORDER BY a";
    const std::string Swapped = "SELECT c AS a, b, a AS c FROM t ORDER BY a";
    const struct {
        const std::string &Sql;
        std::vector<std::string> Order;
        std::vector<std::string> Expected;
    } Cases[] = {
        {Plain, {"a", "b", "c"}, {"a=1|b=one|c=1.5", "a=2|b=two|c=2.5"}},
        {Plain, {"c", "b", "a"}, {"c=1.5|b=one|a=1", "c=2.5|b=two|a=2"}},
        {Plain, {"b", "b", "A", "a"}, {"b=one|b=one|A=1|a=1", "b=two|b=two|A=2|a=2"}},
        {Swapped, {"a", "b", "c"}, {"a=1.5|b=one|c=1", "a=2.5|b=two|c=2"}},
        {Plain, {"a", "c"}, {"a=1|c=1.5", "a=2|c=2.5"}},
        {Swapped, {"c", "a"}, {"c=1|a=1.5", "c=2|a=2.5"}},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(Rows(Case.Sql, Case.Order), Case.Expected) << Case.Sql;

    TSqlQuery Query(FConnection, Plain);
    Query.Open();
    EXPECT_THROW(Query.AsString("d"), EPosError);
    EXPECT_EQ(Query.AsString("b"), "one");
}

// Only a transaction holding the file vouches for the schema the connection has read: a table
// another connection makes is seen once a read begins, never from a schema read before it.
TEST_F(TSqlReadsTest, ATableIsKnownWithoutAReadOnlyWhileATransactionHoldsItsFile)
{
    EXPECT_EQ(Rows("SELECT a FROM t ORDER BY a", {"a"}).size(), 2u); // the schema is read
    TSqlConnection Other;
    Other.SetDatabaseName(FDir.Path() + "x.db");
    Other.Open();
    Other.ExecuteDirect("CREATE TABLE u (v INTEGER)");
    EXPECT_FALSE(FConnection.KnownTable("main", "u").has_value());

    FConnection.BeginReadBatch();
    EXPECT_FALSE(FConnection.KnownTable("main", "u").has_value()); // nothing read yet
    EXPECT_EQ(Rows("SELECT a FROM t ORDER BY a", {"a"}).size(), 2u);
    EXPECT_EQ(FConnection.KnownTable("main", "u"), std::optional<bool>(true));
    EXPECT_EQ(FConnection.KnownTable("main", "t"), std::optional<bool>(true));
    EXPECT_EQ(FConnection.KnownTable("main", "w"), std::optional<bool>(false));
    FConnection.EndReadBatch();
    EXPECT_FALSE(FConnection.KnownTable("main", "u").has_value());

    // A view is no table.
    FConnection.ExecuteDirect("CREATE VIEW w AS SELECT a FROM t");
    FConnection.Transaction().StartTransaction();
    FConnection.ExecuteDirect("INSERT INTO t VALUES (3, 'three', 3.5)");
    EXPECT_EQ(FConnection.KnownTable("main", "w"), std::optional<bool>(false));
    EXPECT_EQ(FConnection.KnownTable("main", "t"), std::optional<bool>(true));
    FConnection.Transaction().Commit();
}

} // namespace
