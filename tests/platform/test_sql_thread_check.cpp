// The guard that holds every call on a main-thread-only connection to the thread that made it.
#include "uSqlDatabase.h"
#include "uTestSupport.h"

#include <exception>
#include <thread>

namespace {

TEST(SqlThreadCheck, AMainThreadConnectionUsedOffThatThreadIsRefusedAndCounted)
{
    TTempDir Dir;
    TSqlThreadGuard Guard;
    TSqlConnectionOptions Guarded;
    Guarded.ThreadGuard = &Guard;
    TSqlConnection Connection(Guarded);
    Connection.SetDatabaseName(Dir.Path() + "x.db");
    Connection.SetMainThreadOnly(true);
    Connection.Open();
    // A connection of a worker's own, such as a service's.
    TSqlConnection Other(Guarded);
    Other.SetDatabaseName(Dir.Path() + "y.db");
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
    EXPECT_EQ(Guard.OffThreadCalls(), 1);
}

} // namespace
