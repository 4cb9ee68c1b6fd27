// The test-build check that every database call stays on the thread that owns the store.
#include "uSqlDatabase.h"
#include "uTestSupport.h"

#include <exception>
#include <thread>

namespace {

TEST(SqlThreadCheck, AMainThreadConnectionUsedOffThatThreadIsRefusedAndCounted)
{
    TTempDir Dir;
    TSqlConnection Connection;
    Connection.SetDatabaseName(Dir.Path() + "x.db");
    Connection.SetMainThreadOnly(true);
    Connection.Open();
    TSqlConnection Other; // a connection of a worker's own, such as a service's
    Other.SetDatabaseName(Dir.Path() + "y.db");
    SetSqlThreadCheck(true);
    Connection.ExecuteDirect("CREATE TABLE t (v INTEGER)");
    bool Refused = false;
    std::thread Worker([&] {
        try {
            Other.Open();
            Other.ExecuteDirect("CREATE TABLE u (v INTEGER)");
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
