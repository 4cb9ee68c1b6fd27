// First-run template: a store started from nothing gets the "MAIN" page with the till's
// function keys in one write; a store holding anything beyond its seeds gets nothing.
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uMenuGrid.h"
#include "uSalesStore.h"
#include "uStoreTestAccess.h"
#include "uTestSupport.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> TemplateRows(TStore &AStore)
{
    // Captures the template's page, profile, both meta keys and the layout button count. With no
    // template, only "buttons|0" remains, because the other queries return no rows.
    std::vector<std::string> Result;
    for (const char *Sql :
         {"SELECT 'page', page_code, title, sort_order, is_default FROM menu_pages;",
          "SELECT 'profile', page_code, layout_orientation, grid_format, source_format, "
          "migration_state FROM menu_layout_profiles;",
          "SELECT 'meta', k, v FROM catalog_meta WHERE k IN ('fresh_install_template', "
          "'canonical_menu_layout_format') ORDER BY k;",
          "SELECT 'buttons', COUNT(*) FROM menu_layout_buttons;"}) {
        for (const std::string &Row : QueryRows(AStore, CATALOG, Sql))
            Result.push_back(Row);
    }
    return Result;
}

const std::vector<std::string> INSTALLED_TEMPLATE = {
    "page|MAIN|Main|1|1",
    "profile|MAIN|LANDSCAPE|ZELKO_GRID_16X10_V1|WINDOWS_BLANK_16X10_V1|READY",
    "meta|canonical_menu_layout_format|ZELKO_GRID_16X10_V1",
    "meta|fresh_install_template|WINDOWS_BLANK_16X10_V1",
    "buttons|21",
};
const std::vector<std::string> NO_TEMPLATE = {"buttons|0"};

using TFirstRunTest = TStoreTest;

TEST_F(TFirstRunTest, AFreshStartInstallsTheTemplatePage)
{
    EXPECT_EQ(TemplateRows(Store()), INSTALLED_TEMPLATE);
    // Starting from nothing consumes the fresh-install marker, leaving it no longer valid.
    EXPECT_FALSE(TStoreTestAccess::FreshInstallMarkerIsValid(Store()));

    // page|orientation|zone|row|col|row span|col span|kind|caption|product|price|multiplier|
    // target|function|button colour|text colour|sort order|visible|source
    const std::string Common = "MAIN|LANDSCAPE|";
    const std::string Tail = "|1|NULL";
    const std::vector<std::string> Expected = {
        "RIGHT|2|1|1|1|FUNCTION|MANAGER|NULL|NULL|1.0||MANAGER_MENU|#484848|#FFFFFF|1",
        "RIGHT|2|2|1|1|FUNCTION|ADMIN|NULL|NULL|1.0||CONFIG_MENU|#484848|#FFFFFF|2",
        "RIGHT|3|1|1|2|FUNCTION|SIGN ON|NULL|NULL|1.0||SIGN_ON|#484848|#FFFFFF|3",
        "RIGHT|4|1|1|1|FUNCTION|TABLE PLAN|NULL|NULL|1.0||TABLE_PLAN|#484848|#FFFFFF|4",
        "RIGHT|4|2|1|1|FUNCTION|OPEN BILLS|NULL|NULL|1.0||OPEN_BILLS|#484848|#FFFFFF|5",
        "RIGHT|5|1|1|1|FUNCTION|CANCEL ORDER|NULL|NULL|1.0||CANCEL|#484848|#FFFFFF|6",
        "RIGHT|5|2|1|1|FUNCTION|ERROR CORR|NULL|NULL|1.0||ERROR_CORR|#484848|#FFFFFF|7",
        "RIGHT|6|1|1|2|FUNCTION|£50|NULL|NULL|1.0||QUICK_50|#800000|#FFFFFF|8",
        "RIGHT|7|1|1|2|FUNCTION|£20|NULL|NULL|1.0||QUICK_20|#800000|#FFFFFF|9",
        "RIGHT|8|1|1|2|FUNCTION|£10|NULL|NULL|1.0||QUICK_10|#800000|#FFFFFF|10",
        "RIGHT|9|1|1|2|FUNCTION|£5|NULL|NULL|1.0||QUICK_5|#800000|#FFFFFF|11",
        "RIGHT|10|2|1|1|FUNCTION|NO SALE|NULL|NULL|1.0||NO_SALE|#000000|#FFFFFF|12",
        "RIGHT|10|3|1|2|FUNCTION|CASH|NULL|NULL|1.0||TENDER_CASH|#800000|#FFFFFF|13",
        "RIGHT|10|5|1|2|FUNCTION|CREDIT CARD|NULL|NULL|1.0||CARD|#000391|#FFFFFF|14",
        "LEFT|4|10|1|1|FUNCTION|CLOCK\nIN/OUT|NULL|NULL|1.0||CLOCK_IN_OUT|#484848|#FFFFFF|15",
        "LEFT|5|10|1|1|FUNCTION|10%|NULL|NULL|1.0||DISCOUNT:10|#484848|#FFFFFF|16",
        "LEFT|6|10|1|1|FUNCTION|20%|NULL|NULL|1.0||DISCOUNT:20|#484848|#FFFFFF|17",
        "LEFT|7|10|1|1|FUNCTION|25%|NULL|NULL|1.0||DISCOUNT:25|#484848|#FFFFFF|18",
        "LEFT|8|10|1|1|FUNCTION|50%|NULL|NULL|1.0||DISCOUNT:50|#484848|#FFFFFF|19",
        "LEFT|9|10|1|1|FUNCTION|SUBTOTAL|NULL|NULL|1.0||SUBTOTAL|#484848|#FFFFFF|20",
        "LEFT|10|10|1|1|FUNCTION|TEXT|NULL|NULL|1.0||KITCHEN_MESSAGE|#484848|#FFFFFF|21",
    };
    std::vector<std::string> ExpectedRows;
    for (const std::string &Row : Expected)
        ExpectedRows.push_back(Common + Row + Tail);
    EXPECT_EQ(
        QueryRows(Store(), CATALOG,
                  "SELECT page_code, layout_orientation, zone_code, row_idx, col_idx, row_span, "
                  "col_span, button_kind, caption, product_id, price_override, "
                  "stock_multiplier, target_page, function_code, button_color, text_color, "
                  "sort_order, is_visible, source_button_id FROM menu_layout_buttons "
                  "ORDER BY sort_order;"),
        ExpectedRows);
    EXPECT_EQ(Store().Catalog().GetDefaultPageCode(), "MAIN");
}

TEST_F(TFirstRunTest, TheTemplatePageLoadsInGridOrderWithTheBaseCurrency)
{
    // The quick-cash captions are stored with "£" but load with the base currency's symbol, here
    // "€50".
    Store().UseCurrencyCode("EUR");
    const TPosActionButtonArray Buttons = Store().Catalog().LoadButtonsForPage("MAIN");

    ASSERT_EQ(Buttons.size(), 21u);
    std::string Error;
    EXPECT_TRUE(ValidateMenuButtons(Buttons, Error)) << Error;
    std::vector<std::string> Cells;
    for (const TPosActionButton &Button : Buttons)
        Cells.push_back(Button.ZoneCode + " " + std::to_string(Button.RowIndex) + "/" +
                        std::to_string(Button.ColIndex) + " " + Button.Caption);
    // Loaded buttons come in zone, then row, then column order (LEFT before RIGHT), not in their
    // stored sort order.
    EXPECT_EQ(Cells,
              (std::vector<std::string>{
                  "LEFT 4/10 CLOCK\nIN/OUT", "LEFT 5/10 10%",        "LEFT 6/10 20%",
                  "LEFT 7/10 25%",           "LEFT 8/10 50%",        "LEFT 9/10 SUBTOTAL",
                  "LEFT 10/10 TEXT",         "RIGHT 2/1 MANAGER",    "RIGHT 2/2 ADMIN",
                  "RIGHT 3/1 SIGN ON",       "RIGHT 4/1 TABLE PLAN", "RIGHT 4/2 OPEN BILLS",
                  "RIGHT 5/1 CANCEL ORDER",  "RIGHT 5/2 ERROR CORR", "RIGHT 6/1 €50",
                  "RIGHT 7/1 €20",           "RIGHT 8/1 €10",        "RIGHT 9/1 €5",
                  "RIGHT 10/2 NO SALE",      "RIGHT 10/3 CASH",      "RIGHT 10/5 CREDIT CARD"}));
}

TEST_F(TFirstRunTest, TheTemplateIsInstalledOnlyOnce)
{
    // The store still counts as a fresh installation for the rest of this run.
    ASSERT_TRUE(Store().FreshInstallation());
    // Seeding again while the store still counts as fresh leaves the one page and 21 buttons
    // unchanged, with no duplicates.
    TStoreTestAccess::SeedFreshInstallTemplate(Store());
    EXPECT_EQ(TemplateRows(Store()), INSTALLED_TEMPLATE);

    // The catalog key alone keeps a deleted template page from coming back.
    Store().Catalog().DeleteMenuPage("MAIN");
    TStoreTestAccess::SeedFreshInstallTemplate(Store());
    EXPECT_TRUE(QueryRows(Store(), CATALOG, "SELECT page_code FROM menu_pages;").empty());
}

// --- stores that hold more than their seeds ---

// A first start whose seeding is resumed: the template is taken away again, the arrangement
// applied, and the store restarted behind a valid fresh-install marker.
class TResumedFirstRun {
public:
    // Starts a store normally, then removes the template page, profile, buttons and both meta
    // keys, so the catalog looks as if the template was never written. Each case then adds its one
    // item and calls Restart.
    TResumedFirstRun()
    {
        FStore = std::make_unique<TStore>(FDir.Path());
        FStore->InitAll();
        FStore->Sql().ExecDirect(CATALOG,
                                 "DELETE FROM menu_layout_buttons; "
                                 "DELETE FROM menu_layout_profiles; DELETE FROM menu_pages; "
                                 "DELETE FROM catalog_meta WHERE k IN "
                                 "('fresh_install_template','canonical_menu_layout_format');");
    }

    TStore &Store() { return *FStore; }

    // False when the start raised.
    bool Restart()
    {
        // The marker is written through the old store before the new one is built on the same
        // folder. Errors from InitAll become false, so a test can inspect what a failed start left
        // behind.
        TStoreTestAccess::WriteFreshInstallMarker(*FStore);
        FStore = std::make_unique<TStore>(FDir.Path());
        try {
            FStore->InitAll();
        } catch (const std::exception &) {
            return false;
        }
        return true;
    }

private:
    // Declared before FStore, so the folder outlives the store when members are destroyed in
    // reverse order.
    TTempDir FDir;
    std::unique_ptr<TStore> FStore;
};

struct TSeedCase {
    const char *Name;
    std::function<void(TStore &)> Arrange;
    bool Installs;
};

void Exec(TStore &AStore, TDbKind AKind, const char *ASql)
{
    // ExecDirect runs the whole text, including scripts holding several statements.
    AStore.Sql().ExecDirect(AKind, ASql);
}

TEST(TFirstRunSeedTest, OnlyAStoreHoldingNothingButItsSeedsGetsTheTemplate)
{
    // Only the first case adds nothing beyond the seeds. In every other case, one product,
    // modifier, bill, table, clerk, printer, changed seed value or device identity counts as
    // existing content and blocks the template.
    const std::vector<TSeedCase> Cases = {
        {"nothing beyond the seeds", [](TStore &) {}, true},
        {"a product",
         [](TStore &AStore) {
             Exec(AStore, CATALOG,
                  "INSERT INTO products (plu_code, name, price) VALUES ('1','Cola',2.5);");
         },
         false},
        {"a legacy button",
         [](TStore &AStore) {
             Exec(AStore, CATALOG,
                  "INSERT INTO menu_buttons (page_code, row_idx, col_idx, button_kind, caption) "
                  "VALUES ('OLD',1,1,'FUNCTION','X');");
         },
         false},
        {"a modifier",
         [](TStore &AStore) {
             Exec(AStore, TDbKind::dbModifiers,
                  "INSERT INTO modifiers (modifier_code, name) VALUES ('SHOT','Shot');");
         },
         false},
        {"a bill", [](TStore &AStore) { AStore.Sales().CreateBill(1, "Admin", false); }, false},
        {"a table",
         [](TStore &AStore) {
             Exec(AStore, TDbKind::dbSales,
                  "INSERT INTO restaurant_tables (table_name) VALUES ('T1');");
         },
         false},
        {"an attendance entry",
         [](TStore &AStore) {
             Exec(AStore, TDbKind::dbAttendance,
                  "INSERT INTO attendance_entries (user_id, user_number, clock_in_at) "
                  "VALUES (1,1,'2024-01-01 09:00:00');");
         },
         false},
        {"a second clerk",
         [](TStore &AStore) {
             Exec(AStore, TDbKind::dbUsers,
                  "INSERT INTO users (user_number, login_code, display_name) "
                  "VALUES (2,'2','Sam');");
         },
         false},
        {"the administrator renamed",
         [](TStore &AStore) {
             // Changing a seeded value counts as content just as adding a row does.
             Exec(AStore, TDbKind::dbUsers, "UPDATE users SET display_name='Boss';");
         },
         false},
        {"the administrator's login code changed",
         [](TStore &AStore) { Exec(AStore, TDbKind::dbUsers, "UPDATE users SET login_code='9';"); },
         false},
        {"a kitchen printer",
         [](TStore &AStore) {
             Exec(AStore, TDbKind::dbPrinters,
                  "INSERT INTO kitchen_printers (printer_code) VALUES ('K1');");
         },
         false},
        {"a second receipt printer",
         [](TStore &AStore) {
             Exec(AStore, TDbKind::dbPrinters,
                  "INSERT INTO receipt_printers (printer_name, is_default) VALUES ('Bar', 0);");
         },
         false},
        {"a receipt header line",
         [](TStore &AStore) {
             Exec(AStore, TDbKind::dbPrinters,
                  "UPDATE receipt_printer_lines SET line_text='Zelko Cafe' "
                  "WHERE line_type='HEADER' AND line_order=1;");
         },
         false},
        {"a device identity", [](TStore &AStore) { AStore.Core().LocalAttendanceDeviceId(); },
         false},
    };

    for (const TSeedCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case builds its own folder and store, so no case sees another's rows.
        TResumedFirstRun Run;
        Case.Arrange(Run.Store());
        ASSERT_TRUE(Run.Restart());
        // The store reports a fresh installation whether or not the template went in.
        EXPECT_TRUE(Run.Store().FreshInstallation());
        EXPECT_EQ(TemplateRows(Run.Store()), Case.Installs ? INSTALLED_TEMPLATE : NO_TEMPLATE);
        // Either way the first run is complete.
        EXPECT_FALSE(TStoreTestAccess::FreshInstallMarkerIsValid(Run.Store()));
    }
}

TEST(TFirstRunSeedTest, TheAdministratorIsMatchedByTheSeededLoginCodeSetting)
{
    // An installation prepared with its own administrator code before the first start.
    TTempDir Dir;
    {
        // Only the core database and its settings table exist before the first start, holding a
        // preset administrator login code of '7'.
        TStore Prepared(Dir.Path());
        TStoreTestAccess::EnsureDataDir(Prepared);
        TStoreTestAccess::OpenDb(Prepared, TDbKind::dbCore);
        Prepared.Sql().ExecDirect(TDbKind::dbCore,
                                  "CREATE TABLE app_settings (k TEXT PRIMARY KEY, "
                                  "v TEXT NOT NULL DEFAULT ''); INSERT INTO app_settings (k, v) "
                                  "VALUES ('default_admin_login_code', '7');");
        TStoreTestAccess::WriteFreshInstallMarker(Prepared);
    }
    TStore Store(Dir.Path());
    Store.InitAll();
    // The seeded administrator takes code 7 from that setting and still counts as a seed, so the
    // template installs.
    EXPECT_EQ(Store.Sql().QueryString(TDbKind::dbUsers, "SELECT login_code FROM users;", {}, ""),
              "7");
    EXPECT_EQ(TemplateRows(Store), INSTALLED_TEMPLATE);
}

TEST(TFirstRunSeedTest, AFailedWriteLeavesNoTemplateAndTheNextStartRetries)
{
    TResumedFirstRun Run;
    // The trigger aborts only the 21st button insert, after 20 have been written.
    Exec(Run.Store(), CATALOG,
         "CREATE TRIGGER fail_last_button BEFORE INSERT ON menu_layout_buttons "
         "WHEN NEW.sort_order = 21 BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
    EXPECT_FALSE(Run.Restart());
    // None of the 20 earlier buttons, nor the page or profile, survive the failure. The marker
    // stays valid, so the next start tries again.
    EXPECT_EQ(TemplateRows(Run.Store()), NO_TEMPLATE);
    EXPECT_TRUE(TStoreTestAccess::FreshInstallMarkerIsValid(Run.Store()));

    Exec(Run.Store(), CATALOG, "DROP TRIGGER fail_last_button;");
    // With the trigger gone, the retried start installs the full template and consumes the marker.
    ASSERT_TRUE(Run.Restart());
    EXPECT_EQ(TemplateRows(Run.Store()), INSTALLED_TEMPLATE);
    EXPECT_FALSE(TStoreTestAccess::FreshInstallMarkerIsValid(Run.Store()));
}

} // namespace
