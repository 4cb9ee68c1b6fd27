// First-run template: a till installed from nothing gets one "MAIN" page holding its function
// keys, so it can be signed on to, opened and tendered straight away. It is installed at most
// once, and only into databases that still hold nothing but their seeds.
#include "uMenuGrid.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

constexpr TDbKind CATALOG = TDbKind::dbCatalog;

// Stored under FRESH_TEMPLATE_KEY in catalog_meta and as the layout profile's source_format;
// SeedFreshInstallTemplate returns early once catalog_meta holds exactly this string, so it marks
// the template as installed.
const char *const FRESH_TEMPLATE_VERSION = "WINDOWS_BLANK_16X10_V1";
const char *const FRESH_TEMPLATE_KEY = "fresh_install_template";
// The one page code the template writes into menu_pages, its layout profile and every button row.
const char *const FRESH_PAGE_CODE = "MAIN";
const char *const FRESH_PAGE_TITLE = "Main";
// Written by the core seeds and used by the users seeds for the administrator's code.
const char *const DEFAULT_ADMIN_LOGIN_CODE_KEY = "default_admin_login_code";

// Chosen per button by TemplateButtonColor; every template button gets ACTION_TEXT_COLOR as its
// text colour.
const char *const CASH_BUTTON_COLOR = "#800000";
const char *const CARD_BUTTON_COLOR = "#000391";
const char *const NO_SALE_BUTTON_COLOR = "#000000";
const char *const FUNCTION_BUTTON_COLOR = "#484848";
const char *const ACTION_TEXT_COLOR = "#FFFFFF";

// One function button of the template: Row and Col place it within its Zone and ColSpan widens it,
// while the row span is written as 1 for all. Caption is a std::string because the quick-cash
// captions are built by concatenation.
struct TTemplateButton {
    const char *Zone;
    int32_t Row;
    int32_t Col;
    int32_t ColSpan;
    std::string Caption;
    const char *FunctionCode;
};

// Defined before TEMPLATE_BUTTONS in the same file, so it is initialised first and the quick-cash
// captions built from it are complete.
const std::string POUND = POUND_SIGN;

// In sort order; every button is one row high. Zones and codes are stored as written.
const TTemplateButton TEMPLATE_BUTTONS[] = {
    {MENU_ZONE_RIGHT, 2, 1, 1, "MANAGER", "MANAGER_MENU"},
    {MENU_ZONE_RIGHT, 2, 2, 1, "ADMIN", "CONFIG_MENU"},
    {MENU_ZONE_RIGHT, 3, 1, 2, "SIGN ON", "SIGN_ON"},
    {MENU_ZONE_RIGHT, 4, 1, 1, "TABLE PLAN", "TABLE_PLAN"},
    {MENU_ZONE_RIGHT, 4, 2, 1, "OPEN BILLS", "OPEN_BILLS"},
    {MENU_ZONE_RIGHT, 5, 1, 1, "CANCEL ORDER", "CANCEL"},
    {MENU_ZONE_RIGHT, 5, 2, 1, "ERROR CORR", "ERROR_CORR"},
    {MENU_ZONE_RIGHT, 6, 1, 2, POUND + "50", "QUICK_50"},
    {MENU_ZONE_RIGHT, 7, 1, 2, POUND + "20", "QUICK_20"},
    {MENU_ZONE_RIGHT, 8, 1, 2, POUND + "10", "QUICK_10"},
    {MENU_ZONE_RIGHT, 9, 1, 2, POUND + "5", "QUICK_5"},
    {MENU_ZONE_RIGHT, 10, 2, 1, "NO SALE", "NO_SALE"},
    {MENU_ZONE_RIGHT, 10, 3, 2, "CASH", "TENDER_CASH"},
    {MENU_ZONE_RIGHT, 10, 5, 2, "CREDIT CARD", "CARD"},
    {MENU_ZONE_LEFT, 4, 10, 1, "CLOCK\nIN/OUT", "CLOCK_IN_OUT"},
    {MENU_ZONE_LEFT, 5, 10, 1, "10%", "DISCOUNT:10"},
    {MENU_ZONE_LEFT, 6, 10, 1, "20%", "DISCOUNT:20"},
    {MENU_ZONE_LEFT, 7, 10, 1, "25%", "DISCOUNT:25"},
    {MENU_ZONE_LEFT, 8, 10, 1, "50%", "DISCOUNT:50"},
    {MENU_ZONE_LEFT, 9, 10, 1, "SUBTOTAL", "SUBTOTAL"},
    {MENU_ZONE_LEFT, 10, 10, 1, "TEXT", "KITCHEN_MESSAGE"},
};

// The table's codes are written upper-case, as they are stored.
const char *TemplateButtonColor(const std::string &AFunctionCode)
{
    // A prefix test: rfind from position 0 matches only at the start, so QUICK_50 to QUICK_5 and
    // TENDER_CASH take the cash colour, while DISCOUNT:10 falls through to the function colour.
    // The comparisons are case-sensitive.
    if (AFunctionCode.rfind("QUICK_", 0) == 0 || AFunctionCode == "TENDER_CASH")
        return CASH_BUTTON_COLOR;
    if (AFunctionCode == "CARD")
        return CARD_BUTTON_COLOR;
    if (AFunctionCode == "NO_SALE")
        return NO_SALE_BUTTON_COLOR;
    return FUNCTION_BUTTON_COLOR;
}

// Tables that hold nothing but what the schema steps put there; names are our own constants.
struct TSeedOnlyTables {
    TDbKind Kind;
    std::vector<const char *> Tables;
};

// Every table listed must hold zero rows for the template to be installed; a table that the seeds
// fill, added here, would block it on every fresh install.
const TSeedOnlyTables EMPTY_TABLES[] = {
    {CATALOG,
     {"product_departments", "sales_departments", "products", "menu_pages", "menu_layout_profiles",
      "menu_layout_buttons", "menu_buttons"}},
    {TDbKind::dbModifiers, {"modifiers", "option_menus", "modifier_pages", "modifier_buttons"}},
    {TDbKind::dbSales,
     {"restaurant_tables", "bills", "sales", "bill_audit", "online_order_receipts",
      "stock_in_batches", "waste_batches", "stock_transfer_batches", "z_reads",
      "cash_reconciliation_sessions", "cash_reconciliation_movements"}},
    {TDbKind::dbAttendance, {"attendance_entries"}},
};

int32_t CountRows(TStore &AStore, TDbKind AKind, const std::string &ASql,
                  const TDbParams &AParams = {})
{
    return AStore.Sql().QueryInteger(AKind, ASql, AParams, 0);
}

// True while every database still holds only what its seeds wrote; the first difference
// ends the test.
bool HoldsOnlySeeds(TStore &AStore)
{
    // The first table holding any row returns false before the remaining databases are queried.
    for (const TSeedOnlyTables &Group : EMPTY_TABLES) {
        for (const char *Table : Group.Tables) {
            const std::string Sql = std::string("SELECT COUNT(*) FROM ") + Table + ";";
            if (CountRows(AStore, Group.Kind, Sql) != 0)
                return false;
        }
    }

    const TDbKind Users = TDbKind::dbUsers;
    // The users file must hold exactly one row, and the next query requires it to be the seeded
    // administrator: number 1, named Admin, with the setting's trimmed code and an admin type in
    // any letter case.
    if (CountRows(AStore, Users, "SELECT COUNT(*) FROM users;") != 1)
        return false;
    // The seeded administrator's code is whatever the setting held when it was seeded.
    const std::string AdminLoginCode = TrimText(
        AStore.Sql().QueryString(TDbKind::dbCore, "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                                 {DEFAULT_ADMIN_LOGIN_CODE_KEY}, ""));
    if (CountRows(AStore, Users,
                  "SELECT COUNT(*) FROM users WHERE user_number=:p1 AND display_name=:p2 "
                  "AND login_code=:p3 AND UPPER(user_type)='ADMIN';",
                  {1, "Admin", AdminLoginCode}) != 1)
        return false;

    const TDbKind Printers = TDbKind::dbPrinters;
    // The printers file must hold the one seeded receipt printer with its exact name, port and
    // default flag, no kitchen printer, and no receipt line whose text is more than blanks or
    // NULL.
    if (CountRows(AStore, Printers, "SELECT COUNT(*) FROM receipt_printers;") != 1 ||
        CountRows(AStore, Printers,
                  "SELECT COUNT(*) FROM receipt_printers WHERE printer_name='Main Receipt "
                  "Printer' AND port_name='COM1' AND is_default=1;") != 1 ||
        CountRows(AStore, Printers, "SELECT COUNT(*) FROM kitchen_printers;") != 0 ||
        CountRows(AStore, Printers,
                  "SELECT COUNT(*) FROM receipt_printer_lines "
                  "WHERE TRIM(COALESCE(line_text,''))<>'';") != 0)
        return false;

    // device_info rows are allowed only while both id and name are blank or NULL; any named or
    // identified device counts as a difference from the seeds.
    return CountRows(AStore, TDbKind::dbCore,
                     "SELECT COUNT(*) FROM device_info WHERE TRIM(COALESCE(device_id,''))<>'' "
                     "OR TRIM(COALESCE(device_name,''))<>'';") == 0;
}

} // namespace

// Three gates run in order: the fresh-installation flag, the installed marker in catalog_meta,
// then the seeds-only check, which queries the most tables.
void TStore::SeedFreshInstallTemplate()
{
    if (!FFreshInstallation)
        return;
    if (Sql().QueryString(CATALOG, "SELECT v FROM catalog_meta WHERE k=:p1 LIMIT 1;",
                          {FRESH_TEMPLATE_KEY}, "") == FRESH_TEMPLATE_VERSION)
        return;
    if (!HoldsOnlySeeds(*this))
        return;

    {
        // The page, its layout profile, the buttons and both meta rows are written on the catalog
        // file and made permanent by the one Commit at the end.
        TDbWriteScope Write(*this, CATALOG);
        Sql().ExecSQLInTransaction(
            CATALOG,
            "INSERT INTO menu_pages (page_code, title, sort_order, is_default) "
            "VALUES (:p1,:p2,1,1);",
            {FRESH_PAGE_CODE, FRESH_PAGE_TITLE});
        // The profile is written already READY, with migrated_at set to now and the template
        // version as its source_format.
        Sql().ExecSQLInTransaction(
            CATALOG,
            "INSERT INTO menu_layout_profiles (page_code, layout_orientation, "
            "grid_format, source_format, migration_state, migrated_at) "
            "VALUES (:p1,:p2,:p3,:p4,'READY',datetime('now'));",
            {FRESH_PAGE_CODE, MENU_LAYOUT_ORIENTATION, MENU_LAYOUT_FORMAT, FRESH_TEMPLATE_VERSION});
        // Pre-incremented per insert, so the buttons get sort_order 1 to 21 in table order:
        // MANAGER is 1 and TEXT is 21.
        int32_t SortOrder = 0;
        for (const TTemplateButton &Button : TEMPLATE_BUTTONS)
            Sql().ExecSQLInTransaction(
                CATALOG,
                "INSERT INTO menu_layout_buttons (source_button_id, page_code, "
                "layout_orientation, zone_code, row_idx, col_idx, row_span, col_span, "
                "button_kind, caption, product_id, target_page, function_code, button_color, "
                "text_color, sort_order, is_visible) "
                "VALUES (NULL,:p1,:p2,:p3,:p4,:p5,1,:p6,'FUNCTION',:p7,NULL,'',:p8,:p9,:p10,"
                ":p11,1);",
                {FRESH_PAGE_CODE, MENU_LAYOUT_ORIENTATION, Button.Zone, Button.Row, Button.Col,
                 Button.ColSpan, Button.Caption, Button.FunctionCode,
                 TemplateButtonColor(Button.FunctionCode), ACTION_TEXT_COLOR, ++SortOrder});
        // INSERT OR REPLACE keeps one row per key; the marker is written after every button,
        // inside the same commit.
        const char *const MetaSql = "INSERT OR REPLACE INTO catalog_meta (k, v) VALUES (:p1,:p2);";
        Sql().ExecSQLInTransaction(CATALOG, MetaSql, {FRESH_TEMPLATE_KEY, FRESH_TEMPLATE_VERSION});
        // Records the same MENU_LAYOUT_FORMAT that the profile's grid_format received.
        Sql().ExecSQLInTransaction(CATALOG, MetaSql,
                                   {"canonical_menu_layout_format", MENU_LAYOUT_FORMAT});
        Write.Commit();
    }
}
