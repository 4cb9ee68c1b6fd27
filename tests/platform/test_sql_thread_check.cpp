// The test-build check that every database call stays on the thread that owns the store.
#include "uSqlDatabase.h"
#include "uTestSupport.h"

#include <exception>
#include <thread>

namespace {

TEST(SqlThreadCheck, AStoreCallOffTheCheckingThreadIsRefusedAndCounted)
{
    TTempDir Dir;
    TSqlConnection Connection;
    Connection.SetDatabaseName(Dir.Path() + "x.db");
    Connection.Open();
    SetSqlThreadCheck(true);
    Connection.ExecuteDirect("CREATE TABLE t (v INTEGER)");
    bool Refused = false;
    std::thread Worker([&] {
        try {
            TSqlQuery Query(Connection, "SELECT v FROM t");
        } catch (const std::exception &) {
            Refused = true;
        }
    });
    Worker.join();
    EXPECT_TRUE(Refused);
    EXPECT_EQ(SqlOffThreadCalls(), 1);
    SetSqlThreadCheck(false);
}

} // namespace
