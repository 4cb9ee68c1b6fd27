// The canonical layout at start-up: a legacy 21 by 12 layout converted button by button, a
// ready layout checked and repaired, and a failure that leaves both layouts as they were.
#include "uCatalogStore.h"
#include "uLegacyLayoutFixture.h"
#include "uStoreTestAccess.h"
#include "uTestSupport.h"

#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// Both texts are compared after the "catalog.db: " prefix that a failed start puts in front of
// them.
const char *const ACTIVE_INVALID =
    "The active 16 x 10 menu layout is invalid; its legacy layout has been left untouched.";
const char *const MIGRATED_INVALID =
    "The legacy menu layout could not be validated as a 16 x 10 layout.";

// The seven function buttons that each migrated page carries in rows 4 to 10 of the left zone's
// column 10. Each is in the zone|row|col|row span|col span|kind|caption|function|colour|text
// colour|visible form that the controls queries build. The clock caption holds a line break.
const std::vector<std::string> SALE_CONTROLS = {
    "LEFT|4|10|1|1|FUNCTION|CLOCK\nIN/OUT|CLOCK_IN_OUT|#484848|#FFFFFF|1",
    "LEFT|5|10|1|1|FUNCTION|10%|DISCOUNT:10|#484848|#FFFFFF|1",
    "LEFT|6|10|1|1|FUNCTION|20%|DISCOUNT:20|#484848|#FFFFFF|1",
    "LEFT|7|10|1|1|FUNCTION|25%|DISCOUNT:25|#484848|#FFFFFF|1",
    "LEFT|8|10|1|1|FUNCTION|50%|DISCOUNT:50|#484848|#FFFFFF|1",
    "LEFT|9|10|1|1|FUNCTION|SUBTOTAL|SUBTOTAL|#484848|#FFFFFF|1",
    "LEFT|10|10|1|1|FUNCTION|TEXT|KITCHEN_MESSAGE|#484848|#FFFFFF|1",
};

class TLayoutMigrationTest : public TStoreTest {
protected:
    // QueryRows joins the columns of each row with "|", as the profile rows show, and Outcome
    // relies on this to split off the first column.
    std::vector<std::string> Rows(const std::string &ASql)
    {
        return QueryRows(Store(), CATALOG, ASql);
    }
    // Both layouts and the key, as a failed start must leave them.
    std::vector<std::string> Layouts()
    {
        // Each row is prefixed with its query, so a difference shows which table it came from.
        std::vector<std::string> Result;
        for (const char *Sql :
             {"SELECT * FROM menu_buttons ORDER BY id;",
              "SELECT id, source_button_id, page_code, zone_code, row_idx, col_idx, row_span, "
              "col_span, caption, function_code, is_visible FROM menu_layout_buttons ORDER BY id;",
              "SELECT page_code, source_format, migration_state FROM menu_layout_profiles "
              "ORDER BY page_code;",
              "SELECT source_button_id, reason FROM menu_layout_migration_issues ORDER BY id;",
              "SELECT k, v FROM catalog_meta WHERE k='canonical_menu_layout_format';"})
            for (const std::string &Row : Rows(Sql))
                Result.push_back(Sql + std::string(": ") + Row);
        return Result;
    }
    // The start's error, empty when it started; the schema step names the database first.
    std::string StartError()
    {
        // Only EPosError is turned into text; any other exception from Restart leaves the test as
        // an error.
        try {
            Restart();
        } catch (const EPosError &Error) {
            return Error.what();
        }
        return "";
    }
    // Where each legacy button ended (or nothing) and every reason recorded for it.
    std::map<int, std::string> Outcome()
    {
        // Placements come first, keyed by source_button_id, and each recorded reason is then
        // appended after a space. Legacy button 10, for example, reads "MAIN|RIGHT|3|3|1|1|0
        // FIXED_TILL_AREA_HIDDEN", meaning placed hidden with the reason why. A button that got no
        // placement has only its reasons.
        std::map<int, std::string> Result;
        for (const std::string &Row :
             Rows("SELECT source_button_id, page_code||'|'||zone_code||'|'||row_idx||'|'||"
                  "col_idx||'|'||row_span||'|'||col_span||'|'||is_visible FROM "
                  "menu_layout_buttons WHERE source_button_id IS NOT NULL ORDER BY id;")) {
            const size_t Bar = Row.find('|');
            Result[std::stoi(Row.substr(0, Bar))] = Row.substr(Bar + 1);
        }
        for (const std::string &Row :
             Rows("SELECT source_button_id, reason FROM menu_layout_migration_issues "
                  "ORDER BY id;")) {
            const size_t Bar = Row.find('|');
            std::string &Text = Result[std::stoi(Row.substr(0, Bar))];
            Text += (Text.empty() ? "" : " ") + Row.substr(Bar + 1);
        }
        return Result;
    }
};

TEST_F(TLayoutMigrationTest, LegacyButtonsArePlacedOrRecordedAndTheNextStartChangesNothing)
{
    MakeLegacyLayout(Store());
    // Kept so that the legacy table can be shown unchanged once the migration has run.
    const std::vector<std::string> Legacy = Rows("SELECT * FROM menu_buttons ORDER BY id;");
    Restart();

    // Buttons 1 to 9 get only a reason. Buttons 10 and 11 are placed but hidden, and the rest are
    // placed visible, with 17 and 18 spanning two columns.
    const std::map<int, std::string> Expected = {
        {1, "LEGACY_MENU_TARGET_MISSING"},
        {2, "LEGACY_MENU_TARGET_UNKNOWN"},
        {3, "LEGACY_MODIFIER_PAGE_LINK_RETIRED"},
        {4, "LEFT_COLUMN_REMOVED_FOR_18_COLUMN_GRID"},
        {5, "RIGHT_FIRST_COLUMN_REMOVED_FOR_18_COLUMN_GRID"},
        {6, "INVALID_AFTER_18_COLUMN_GRID"},
        {7, "INVALID_AFTER_11_ROW_GRID"},
        {8, "KEY_BACKSPACE_REMOVED_FOR_REGISTER_OVERLAY"},
        {9, "INVALID_SOURCE_RECORD"},
        {10, "MAIN|RIGHT|3|3|1|1|0 FIXED_TILL_AREA_HIDDEN"},
        {11, "MAIN|LEFT|4|10|1|1|0 SALE_CONTROL_CELL_HIDDEN"},
        // Rows 7 and 8 both end in row 6; the later button gives way.
        {12, "MAIN|LEFT|6|2|1|1|1"},
        {13, "MAIN|LEFT|6|2|1|1|0 VISIBLE_CELL_COLLISION_HIDDEN"},
        {14, "MAIN|LEFT|7|2|1|1|1"},
        {15, "MAIN|RIGHT|5|1|1|1|1"},
        {16, "MAIN|RIGHT|10|2|1|1|1"},
        {17, "MAIN|RIGHT|10|3|1|2|1"},
        {18, "MAIN|RIGHT|10|5|1|2|1"},
        {19, "MAIN|LEFT|2|1|1|1|1"},
        {20, "MAIN|LEFT|5|10|1|1|1"},
        {21, "DRINKS|LEFT|2|1|1|1|1"},
    };
    const std::map<int, std::string> Actual = Outcome();
    // Every expected id is looked up, and the size check after the loop then rules out any extra
    // id.
    for (const auto &[Id, Text] : Expected) {
        const auto Found = Actual.find(Id);
        EXPECT_EQ(Found == Actual.end() ? "(missing)" : Found->second, Text) << "legacy id " << Id;
    }
    EXPECT_EQ(Actual.size(), Expected.size());

    // Only visible buttons in column 10 are selected, with :p1 bound to the page code.
    const char *const ControlsSql =
        "SELECT zone_code||'|'||row_idx||'|'||col_idx||'|'||row_span||'|'||col_span||'|'||"
        "button_kind||'|'||caption||'|'||function_code||'|'||button_color||'|'||text_color||'|'"
        "||is_visible FROM menu_layout_buttons WHERE page_code=:p1 AND col_idx=10 AND "
        "is_visible<>0 ORDER BY row_idx;";
    // Exactly the seven controls must come back. So legacy button 20, visible at left row 5 column
    // 10, matches the 10% discount row in every selected column.
    for (const char *Page : {"MAIN", "DRINKS"})
        EXPECT_EQ(QueryRows(Store(), CATALOG, ControlsSql, {Page}), SALE_CONTROLS) << Page;
    EXPECT_EQ(Rows("SELECT page_code, source_format, migration_state FROM menu_layout_profiles "
                   "ORDER BY page_code;"),
              (std::vector<std::string>{"DRINKS|WINDOWS_GRID_21X12_V1|READY",
                                        "MAIN|WINDOWS_GRID_21X12_V1|READY"}));
    EXPECT_EQ(Rows("SELECT v FROM catalog_meta WHERE k='canonical_menu_layout_format';"),
              std::vector<std::string>{"ZELKO_GRID_16X10_V1"});
    EXPECT_EQ(Rows("SELECT * FROM menu_buttons ORDER BY id;"), Legacy);

    // A second start must find the layout ready: all five queries match, and nothing has been
    // written to the catalog since it was opened.
    const std::vector<std::string> Migrated = Layouts();
    Restart();
    EXPECT_EQ(Layouts(), Migrated);
    EXPECT_EQ(TStoreTestAccess::ChangesSinceOpening(Store(), CATALOG), 0);
}

TEST_F(TLayoutMigrationTest, PagesWithoutLegacyButtonsGetOnlyTheSaleControls)
{
    MakeLegacyLayout(Store());
    // With no legacy buttons at all, both pages still get a ready profile.
    Store().Sql().ExecDirect(CATALOG, "DELETE FROM menu_buttons;");
    Restart();
    EXPECT_EQ(Rows("SELECT page_code, migration_state FROM menu_layout_profiles "
                   "ORDER BY page_code;"),
              (std::vector<std::string>{"DRINKS|READY", "MAIN|READY"}));
    // This query has no column or visibility filter, so the seven controls must be the page's only
    // buttons.
    for (const char *Page : {"MAIN", "DRINKS"})
        EXPECT_EQ(QueryRows(Store(), CATALOG,
                            "SELECT zone_code||'|'||row_idx||'|'||col_idx||'|'||row_span||'|'||"
                            "col_span||'|'||button_kind||'|'||caption||'|'||function_code||'|'||"
                            "button_color||'|'||text_color||'|'||is_visible FROM "
                            "menu_layout_buttons WHERE page_code=:p1 ORDER BY row_idx;",
                            {Page}),
                  SALE_CONTROLS)
            << Page;
}

TEST_F(TLayoutMigrationTest, AReadyLayoutIsRepairedWhereItCanAndRefusedWhereItCannot)
{
    MakeLegacyLayout(Store());
    Restart();
    struct TCase {
        const char *Name;
        const char *Change;
        std::string Error;
    };
    // Moving a visible right-zone button into row 1 is repaired by hiding it. A left button in
    // column 11 and a hidden button in row 11 are both refused, so being hidden does not excuse a
    // cell outside the grid.
    const std::vector<TCase> Cases = {
        {"visible right row 1",
         "UPDATE menu_layout_buttons SET row_idx=1 WHERE source_button_id=16;", ""},
        {"left column 11", "UPDATE menu_layout_buttons SET col_idx=11 WHERE source_button_id=14;",
         ACTIVE_INVALID},
        {"hidden button outside the grid",
         "UPDATE menu_layout_buttons SET row_idx=11 WHERE source_button_id=13;", ACTIVE_INVALID},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts from a freshly migrated layout before its change is applied.
        MakeLegacyLayout(Store());
        Restart();
        Store().Sql().ExecDirect(CATALOG, Case.Change);
        // Taken after the change, so a refusal must leave the edited layouts exactly as they were.
        const std::vector<std::string> Before = Layouts();
        EXPECT_EQ(StartError(), Case.Error.empty() ? "" : "catalog.db: " + Case.Error);
        if (!Case.Error.empty()) {
            EXPECT_EQ(Layouts(), Before);
            continue;
        }
        // Button 16 keeps its new row 1, is hidden, and has the reason recorded.
        EXPECT_EQ(Outcome().at(16), "MAIN|RIGHT|1|2|1|1|0 FIXED_TILL_AREA_HIDDEN");
        // The repaired layout must start again; if Restart raised here, the test would fail.
        Restart();
    }
}

TEST_F(TLayoutMigrationTest, TheWriteScopeAroundTheMigrationDecidesWhoCommits)
{
    struct TCase {
        const char *Name;
        // The call inside a write scope of its own, committed after it.
        bool OwnScope;
        // A caller's write with a pending row is open around it.
        bool OpenFirst;
        std::string Error;
        // A catalog transaction is still open afterwards (the caller's to end).
        bool LeftOpen;
        // The migration is committed by the call's own scope.
        bool Committed;
    };
    // Over a caller's pending write, the call's own scope joins it and leaves the commit to
    // the caller.
    const std::vector<TCase> Cases = {
        {"no write scope", false, false,
         "A catalog transaction must be active for legacy menu migration.", false, false},
        {"caller's scope", false, true, "", true, false},
        {"own scope over a pending write", true, true, "", true, false},
        {"own scope", true, false, "", false, true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        MakeLegacyLayout(Store());
        // Makes sure no catalog transaction is left open before the case sets up its own.
        EndOpenTransaction(Store(), CATALOG);
        // Optional so that the caller's scope can be ended at a chosen point, through reset.
        std::optional<TDbWriteScope> Caller;
        if (Case.OpenFirst) {
            Caller.emplace(Store(), CATALOG);
            // The probe row makes the caller's write pending. It must be gone by the end, so
            // ending the caller's scope without Commit discards it, along with any migration that
            // joined that write.
            Store().Sql().ExecSQLInTransaction(
                CATALOG, "INSERT INTO catalog_meta (k, v) VALUES ('probe', '1');");
        }
        std::string Error;
        try {
            if (Case.OwnScope) {
                TDbWriteScope Write(Store(), CATALOG);
                Store().Catalog().EnsureCanonicalMenuLayout();
                Write.Commit();
            } else {
                Store().Catalog().EnsureCanonicalMenuLayout();
            }
        } catch (const EPosError &Raised) {
            Error = Raised.what();
        }
        EXPECT_EQ(Error, Case.Error);
        // Where the call ran inside the caller's write, the transaction stays open for the caller.
        EXPECT_EQ(Store().Sql().GetTx(CATALOG).Active(), Case.LeftOpen);
        // Whatever the call left uncommitted goes now.
        Caller.reset();
        EndOpenTransaction(Store(), CATALOG);
        // Two profiles, one per page, exist only when the call's own scope committed.
        EXPECT_EQ(Store().Sql().QueryInteger(CATALOG, "SELECT COUNT(*) FROM menu_layout_profiles;",
                                             {}, -1),
                  Case.Committed ? 2 : 0);
        EXPECT_EQ(Store().Sql().QueryInteger(
                      CATALOG, "SELECT COUNT(*) FROM catalog_meta WHERE k='probe';", {}, -1),
                  0);
        // Clears any probe a case left behind, so that each case starts from the same catalog.
        Store().Sql().ExecSQL(CATALOG, "DELETE FROM catalog_meta WHERE k='probe';");
    }
}

TEST_F(TLayoutMigrationTest, AFailedMigrationLeavesBothLayoutsAndTheNextStartMigrates)
{
    struct TCase {
        const char *Name;
        const char *Trigger;
        const char *DropTrigger;
        std::string Error;
    };
    const std::vector<TCase> Cases = {
        {"a profile turns ready mid-copy", TEST_LAYOUT_READY_MID_COPY_TRIGGER,
         "DROP TRIGGER test_layout_ready_mid_copy;", MIGRATED_INVALID},
        {"the last step is refused", TEST_LAYOUT_READY_REFUSED_TRIGGER,
         "DROP TRIGGER test_layout_ready_refused;", "layout refused by test"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        MakeLegacyLayout(Store());
        Store().Sql().ExecDirect(CATALOG, Case.Trigger);
        // Taken after the trigger is installed, so the rolled-back start must leave exactly this
        // state.
        const std::vector<std::string> Before = Layouts();
        const std::string Error = StartError();
        // The first case fails validation of the migrated layout, and the second carries the
        // trigger's own message.
        EXPECT_EQ(Error, "catalog.db: " + Case.Error);
        EXPECT_EQ(Layouts(), Before);

        // The refused start's store still reaches the file.
        Store().Sql().ExecDirect(CATALOG, Case.DropTrigger);
        // With the trigger gone, the next start migrates and places button 14 as in the first
        // test.
        EXPECT_EQ(StartError(), "");
        EXPECT_EQ(Outcome().at(14), "MAIN|LEFT|7|2|1|1|1");
    }
}

} // namespace
