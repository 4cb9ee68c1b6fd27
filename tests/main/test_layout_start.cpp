// A till whose legacy layout cannot be converted does not open: the program ends before any
// window or service, says why, and leaves the legacy layout for the next start.
#include "uGuiTestSupport.h"
#include "uLegacyLayoutFixture.h"
#include "uTestSupport.h"

#include <cstdlib>
#include <string>

namespace {

TEST(LayoutStartTest, AnUnconvertibleLegacyLayoutEndsTheProgramWithItsMessage)
{
    TTempDir Dir;
    {
        TStore Store(Dir.Path());
        Store.InitAll();
        MakeLegacyLayout(Store);
        Store.Sql().ExecDirect(TDbKind::dbCatalog, TEST_LAYOUT_READY_MID_COPY_TRIGGER);
    }
    // The child inherits it and names each service it starts.
    setenv("ZELKO_TRACE_STEPS", "1", 1);
    const TChildResult Result = RunProgramCopy(Dir.Path());
    unsetenv("ZELKO_TRACE_STEPS");
    ASSERT_TRUE(Result.Exited) << Result.StandardError;
    EXPECT_NE(Result.ExitCode, 0);
    EXPECT_NE(Result.StandardError.find(
                  "Zelko EPOS stopped: catalog.db: The legacy menu layout could not be "
                  "validated as a 16 x 10 layout."),
              std::string::npos)
        << Result.StandardError;
    EXPECT_EQ(Result.StandardError.find("step: start"), std::string::npos) << Result.StandardError;

    {
        TSqlConnection Catalog;
        Catalog.SetDatabaseName(Dir.Path() + "data/catalog.db");
        Catalog.Open();
        Catalog.ExecuteDirect("DROP TRIGGER test_layout_ready_mid_copy;");
        TSqlQuery Profiles(Catalog, "SELECT COUNT(*) FROM menu_layout_profiles;");
        Profiles.Open();
        EXPECT_EQ(Profiles.AsIntegerAt(0), 0);
    }
    TStore Store(Dir.Path());
    Store.InitAll();
    EXPECT_EQ(QueryRows(Store, TDbKind::dbCatalog,
                        "SELECT page_code, migration_state FROM menu_layout_profiles "
                        "ORDER BY page_code;"),
              (std::vector<std::string>{"DRINKS|READY", "MAIN|READY"}));
}

} // namespace
