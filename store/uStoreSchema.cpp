// Schemas of the core, users, printers, catalog, modifiers and attendance databases.
// Every start brings each file up to date: missing tables, indexes and columns are created,
// nothing is ever dropped, one-time repairs are remembered by marker keys, and seeds only fill
// what is absent. Columns defaulting to datetime('now') hold UTC text ("yyyy-mm-dd hh:nn:ss").
#include "uCatalogStore.h"
#include "uPrinterStore.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// The seeded administrator's login code lives in a setting so an installation can change it
// before its first start; this is the value that setting starts with.
constexpr char DEFAULT_ADMIN_LOGIN_CODE_KEY[] = "default_admin_login_code";
// Also the fallback in SeedDefaultUser when the setting row is absent. EnsureSchemaCore writes it
// with INSERT OR IGNORE, so a value an installation already stored is never replaced by this one.
constexpr char DEFAULT_ADMIN_LOGIN_CODE[] = "1";

// Key set to "1" in catalog_meta once SeedSalesDepartmentsOnce has run. EnsureSchemaCatalog checks
// it, so the keyword pass over products runs at most once per catalog file.
constexpr char CATALOG_SALES_DEPARTMENT_MARKER[] = "sales_department_seeded";
// Used in two meta tables, catalog_meta and modifier_meta, so each file tracks its own tax-rate
// reset. Once the key is set, the blanket reset to 0.20 never runs again, and rates edited
// afterwards survive later starts.
constexpr char TAX_RATE_MARKER[] = "tax_rate_standardized";

// Definition is the SQL text after the column name. The same text goes into CREATE TABLE and into
// EnsureColumn for older files, so a table keeps one definition however it was built. Each column
// named in an EnsureSchemaColumns list here is either nullable or carries a DEFAULT.
struct TSchemaColumn {
    const char *Name;
    const char *Definition;
};

// Column order matters: CreateTableSql can emit just a leading prefix of Columns, as the users
// table does.
struct TSchemaTable {
    const char *Name;
    std::vector<TSchemaColumn> Columns;
    // Table constraints after the columns, or empty.
    const char *Constraints = "";
};

// --- core ---

const TSchemaTable APP_SETTINGS_TABLE{
    "app_settings", {{"k", "TEXT PRIMARY KEY"}, {"v", "TEXT NOT NULL DEFAULT ''"}}};

// One row per named counter. Only sale_no is seeded here, at 0. The sales reset writes 0 into
// sale_no, bill_no and daily_bill_no with INSERT OR REPLACE, which also creates any of those rows
// that are absent.
const TSchemaTable COUNTERS_TABLE{
    "counters", {{"name", "TEXT PRIMARY KEY"}, {"value", "INTEGER NOT NULL DEFAULT 0"}}};

// Seeded with four reasons only while the table is empty. Deleting every reason brings all four
// back on the next start, with sort orders 1 to 4.
const TSchemaTable REFUND_REASONS_TABLE{"refund_reasons",
                                        {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                         {"reason_text", "TEXT NOT NULL DEFAULT ''"},
                                         {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                         {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// Seeded with a single row while empty, inserted directly, because one insert needs no batch to
// stay whole.
const TSchemaTable TRANSFER_LOCATIONS_TABLE{"transfer_locations",
                                            {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                             {"location_name", "TEXT NOT NULL DEFAULT ''"},
                                             {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                             {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// Seeded while empty with three rows through SeedNamedRows, so a start stopped midway leaves none
// of them rather than one or two.
const TSchemaTable ORDER_LOCATIONS_TABLE{"order_locations",
                                         {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                          {"location_name", "TEXT NOT NULL DEFAULT ''"},
                                          {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                          {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// The CHECK on id limits this table to one row. EnsureSchemaCore inserts id 1 with INSERT OR
// IGNORE, so after every start that row exists, with blank id and name if nothing has filled them.
const TSchemaTable DEVICE_INFO_TABLE{"device_info",
                                     {{"id", "INTEGER PRIMARY KEY CHECK (id = 1)"},
                                      {"device_id", "TEXT NOT NULL DEFAULT ''"},
                                      {"device_name", "TEXT NOT NULL DEFAULT ''"},
                                      {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}}};

// --- users ---

// Older files hold only the first six columns; the rest are added in this order.
const TSchemaTable USERS_TABLE{"users",
                               {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                {"user_number", "INTEGER NOT NULL UNIQUE"},
                                {"display_name", "TEXT NOT NULL DEFAULT ''"},
                                {"is_manager", "INTEGER NOT NULL DEFAULT 0"},
                                {"is_active", "INTEGER NOT NULL DEFAULT 1"},
                                {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                                {"user_type", "TEXT NOT NULL DEFAULT 'STANDARD'"},
                                {"allow_refunds", "INTEGER NOT NULL DEFAULT 0"},
                                {"allow_x_read", "INTEGER NOT NULL DEFAULT 0"},
                                {"allow_y_read", "INTEGER NOT NULL DEFAULT 0"},
                                {"allow_no_sale", "INTEGER NOT NULL DEFAULT 0"},
                                {"login_code", "TEXT NOT NULL DEFAULT ''"},
                                {"compulsory_clock_in", "INTEGER NOT NULL DEFAULT 0"}}};
// New files are created with these first six users columns, then get the other seven through the
// same EnsureSchemaColumns call that upgrades older files. For 13 columns: 6 created, 7 added. A
// column appended to USERS_TABLE must also be named in that list, or no file ever gets it.
constexpr size_t USERS_CREATED_COLUMN_COUNT = 6;

// --- printers ---

const TSchemaTable RECEIPT_PRINTERS_TABLE{
    "receipt_printers",
    {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
     {"printer_name", "TEXT NOT NULL DEFAULT 'Main Receipt Printer'"},
     {"port_name", "TEXT NOT NULL DEFAULT 'COM1'"},
     {"baud_rate", "INTEGER NOT NULL DEFAULT 9600"},
     {"data_bits", "INTEGER NOT NULL DEFAULT 8"},
     {"parity", "TEXT NOT NULL DEFAULT 'N'"},
     {"stop_bits", "INTEGER NOT NULL DEFAULT 1"},
     {"printer_type", "TEXT NOT NULL DEFAULT 'USB'"},
     {"cash_drawer_enabled", "INTEGER NOT NULL DEFAULT 1"},
     {"network_mac", "TEXT NOT NULL DEFAULT ''"},
     {"network_host", "TEXT NOT NULL DEFAULT ''"},
     {"network_port", "INTEGER NOT NULL DEFAULT 9100"},
     {"usb_vendor_id", "INTEGER NOT NULL DEFAULT 0"},
     {"usb_product_id", "INTEGER NOT NULL DEFAULT 0"},
     {"usb_device_name", "TEXT NOT NULL DEFAULT ''"},
     {"header_logo_path", "TEXT NOT NULL DEFAULT ''"},
     {"footer_logo_path", "TEXT NOT NULL DEFAULT ''"},
     {"is_default", "INTEGER NOT NULL DEFAULT 1"}}};

// No foreign key ties printer_id to receipt_printers. The index on (printer_id, line_type,
// line_order) matches reading one printer's lines of one type in order.
const TSchemaTable RECEIPT_PRINTER_LINES_TABLE{"receipt_printer_lines",
                                               {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                                {"printer_id", "INTEGER NOT NULL"},
                                                {"line_type", "TEXT NOT NULL"},
                                                {"line_order", "INTEGER NOT NULL"},
                                                {"line_text", "TEXT NOT NULL DEFAULT ''"}}};

// printer_code is UNIQUE, so two kitchen printers cannot share a code.
const TSchemaTable KITCHEN_PRINTERS_TABLE{"kitchen_printers",
                                          {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                           {"printer_code", "TEXT NOT NULL UNIQUE"},
                                           {"printer_name", "TEXT NOT NULL DEFAULT ''"},
                                           {"printer_type", "TEXT NOT NULL DEFAULT 'USB'"},
                                           {"location", "TEXT NOT NULL DEFAULT ''"},
                                           {"use_receipt_printer", "INTEGER NOT NULL DEFAULT 0"},
                                           {"network_mac", "TEXT NOT NULL DEFAULT ''"},
                                           {"network_host", "TEXT NOT NULL DEFAULT ''"},
                                           {"network_port", "INTEGER NOT NULL DEFAULT 9100"},
                                           {"usb_vendor_id", "INTEGER NOT NULL DEFAULT 0"},
                                           {"usb_product_id", "INTEGER NOT NULL DEFAULT 0"},
                                           {"usb_device_name", "TEXT NOT NULL DEFAULT ''"},
                                           {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                           {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// --- catalog ---

const TSchemaTable CATALOG_META_TABLE{
    "catalog_meta", {{"k", "TEXT PRIMARY KEY"}, {"v", "TEXT NOT NULL DEFAULT ''"}}};

// dept_code and page_code are both UNIQUE. SeedSalesDepartmentsOnce matches its keywords against
// the lower-cased dept_code and dept_name joined by a space.
const TSchemaTable PRODUCT_DEPARTMENTS_TABLE{
    "product_departments",
    {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
     {"dept_code", "TEXT NOT NULL UNIQUE"},
     {"dept_name", "TEXT NOT NULL"},
     {"page_code", "TEXT NOT NULL UNIQUE"},
     {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
     {"menu_button_color", "TEXT NOT NULL DEFAULT '#707070'"},
     {"product_button_color", "TEXT NOT NULL DEFAULT '#EEF1F4'"},
     {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// The UNIQUE department_code is what lets the seeding's INSERT OR IGNORE skip codes that already
// exist instead of duplicating them.
const TSchemaTable SALES_DEPARTMENTS_TABLE{"sales_departments",
                                           {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                            {"department_code", "TEXT NOT NULL UNIQUE"},
                                            {"department_name", "TEXT NOT NULL"},
                                            {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                            {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// sales_department holds a code as text and sales_department_id links it to sales_departments.
// Each start EnsureSchemaCatalog upper-cases and trims the text, then fills the id where it is 0.
// The tax_rate default matches the 0.20 of the one-time reset.
const TSchemaTable PRODUCTS_TABLE{"products",
                                  {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                   {"department_id", "INTEGER NOT NULL DEFAULT 0"},
                                   {"sales_department_id", "INTEGER NOT NULL DEFAULT 0"},
                                   {"sales_department", "TEXT NOT NULL DEFAULT ''"},
                                   {"plu_code", "TEXT NOT NULL UNIQUE"},
                                   {"name", "TEXT NOT NULL"},
                                   {"price", "REAL NOT NULL"},
                                   {"tax_rate", "REAL NOT NULL DEFAULT 0.20"},
                                   {"button_color", "TEXT NOT NULL DEFAULT '#EEF1F4'"},
                                   {"modifier_ids", "TEXT NOT NULL DEFAULT ''"},
                                   {"option_menu_ids", "TEXT NOT NULL DEFAULT ''"},
                                   {"current_stock", "REAL NOT NULL DEFAULT 0"},
                                   {"minimum_stock_level", "REAL NOT NULL DEFAULT 0"},
                                   {"deduct_stock_when_sold", "INTEGER NOT NULL DEFAULT 0"},
                                   {"allow_negative_stock", "INTEGER NOT NULL DEFAULT 1"},
                                   {"allow_discount", "INTEGER NOT NULL DEFAULT 1"},
                                   {"available_online", "INTEGER NOT NULL DEFAULT 0"},
                                   {"open_price", "INTEGER NOT NULL DEFAULT 0"},
                                   {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                   {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// page_code is the key; is_default defaults to 0 for every page.
const TSchemaTable MENU_PAGES_TABLE{"menu_pages",
                                    {{"page_code", "TEXT PRIMARY KEY"},
                                     {"title", "TEXT NOT NULL"},
                                     {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                     {"is_default", "INTEGER NOT NULL DEFAULT 0"}}};

// The earlier layout format, kept for the layout migration to read.
const TSchemaTable MENU_BUTTONS_TABLE{"menu_buttons",
                                      {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                       {"page_code", "TEXT NOT NULL"},
                                       {"zone_code", "TEXT NOT NULL DEFAULT 'LEFT'"},
                                       {"row_idx", "INTEGER NOT NULL"},
                                       {"col_idx", "INTEGER NOT NULL"},
                                       {"row_span", "INTEGER NOT NULL DEFAULT 1"},
                                       {"col_span", "INTEGER NOT NULL DEFAULT 1"},
                                       {"button_kind", "TEXT NOT NULL"},
                                       {"caption", "TEXT NOT NULL"},
                                       {"product_id", "INTEGER"},
                                       {"price_override", "REAL"},
                                       {"stock_multiplier", "REAL NOT NULL DEFAULT 1"},
                                       {"target_page", "TEXT NOT NULL DEFAULT ''"},
                                       {"function_code", "TEXT NOT NULL DEFAULT ''"},
                                       {"button_color", "TEXT NOT NULL DEFAULT '#EEF1F4'"},
                                       {"text_color", "TEXT NOT NULL DEFAULT '#FFFFFF'"},
                                       {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                       {"is_visible", "INTEGER NOT NULL DEFAULT 1"}}};

// The CHECK constraints pin layout_orientation and grid_format to their single default values, and
// migration_state to STAGING or READY. Inserting any other value fails.
const TSchemaTable MENU_LAYOUT_PROFILES_TABLE{
    "menu_layout_profiles",
    {{"page_code", "TEXT PRIMARY KEY"},
     {"layout_orientation",
      "TEXT NOT NULL DEFAULT 'LANDSCAPE' CHECK (layout_orientation='LANDSCAPE')"},
     {"grid_format",
      "TEXT NOT NULL DEFAULT 'ZELKO_GRID_16X10_V1' CHECK (grid_format='ZELKO_GRID_16X10_V1')"},
     {"source_format", "TEXT NOT NULL DEFAULT ''"},
     {"migration_state",
      "TEXT NOT NULL DEFAULT 'STAGING' CHECK (migration_state IN ('STAGING','READY'))"},
     {"migrated_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}}};

// Mirrors menu_buttons with two additions. source_button_id is nullable and has its own index,
// which matches looking up the rows that came from one old button. layout_orientation is pinned by
// the same CHECK as the profiles.
const TSchemaTable MENU_LAYOUT_BUTTONS_TABLE{
    "menu_layout_buttons",
    {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
     {"source_button_id", "INTEGER"},
     {"page_code", "TEXT NOT NULL"},
     {"layout_orientation",
      "TEXT NOT NULL DEFAULT 'LANDSCAPE' CHECK (layout_orientation='LANDSCAPE')"},
     {"zone_code", "TEXT NOT NULL"},
     {"row_idx", "INTEGER NOT NULL"},
     {"col_idx", "INTEGER NOT NULL"},
     {"row_span", "INTEGER NOT NULL DEFAULT 1"},
     {"col_span", "INTEGER NOT NULL DEFAULT 1"},
     {"button_kind", "TEXT NOT NULL"},
     {"caption", "TEXT NOT NULL"},
     {"product_id", "INTEGER"},
     {"price_override", "REAL"},
     {"stock_multiplier", "REAL NOT NULL DEFAULT 1"},
     {"target_page", "TEXT NOT NULL DEFAULT ''"},
     {"function_code", "TEXT NOT NULL DEFAULT ''"},
     {"button_color", "TEXT NOT NULL DEFAULT '#EEF1F4'"},
     {"text_color", "TEXT NOT NULL DEFAULT '#FFFFFF'"},
     {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
     {"is_visible", "INTEGER NOT NULL DEFAULT 1"}}};

// UNIQUE(source_button_id, reason) allows one row per button and reason. CreateTableSql appends it
// after the five columns as ", UNIQUE(source_button_id, reason)".
const TSchemaTable MENU_LAYOUT_MIGRATION_ISSUES_TABLE{
    "menu_layout_migration_issues",
    {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
     {"source_button_id", "INTEGER NOT NULL"},
     {"page_code", "TEXT NOT NULL DEFAULT ''"},
     {"reason", "TEXT NOT NULL"},
     {"recorded_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}},
    "UNIQUE(source_button_id, reason)"};

// --- modifiers ---

const TSchemaTable MODIFIER_META_TABLE{
    "modifier_meta", {{"k", "TEXT PRIMARY KEY"}, {"v", "TEXT NOT NULL DEFAULT ''"}}};

// modifier_type defaults to ADDON. EnsureSchemaModifiers also sets ADDON on rows whose type is
// blank or whitespace, on every start.
const TSchemaTable MODIFIERS_TABLE{"modifiers",
                                   {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                    {"modifier_type", "TEXT NOT NULL DEFAULT 'ADDON'"},
                                    {"modifier_code", "TEXT NOT NULL UNIQUE"},
                                    {"name", "TEXT NOT NULL"},
                                    {"price_delta", "REAL NOT NULL DEFAULT 0"},
                                    {"tax_rate", "REAL NOT NULL DEFAULT 0.20"},
                                    {"button_color", "TEXT NOT NULL DEFAULT '#EEF1F4'"},
                                    {"current_stock", "REAL NOT NULL DEFAULT 0"},
                                    {"minimum_stock_level", "REAL NOT NULL DEFAULT 0"},
                                    {"deduct_stock_when_sold", "INTEGER NOT NULL DEFAULT 0"},
                                    {"allow_negative_stock", "INTEGER NOT NULL DEFAULT 1"},
                                    {"allow_discount", "INTEGER NOT NULL DEFAULT 1"},
                                    {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                    {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// option_item_ids is free text defaulting to empty; no constraint checks its contents.
const TSchemaTable OPTION_MENUS_TABLE{"option_menus",
                                      {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                       {"menu_code", "TEXT NOT NULL UNIQUE"},
                                       {"name", "TEXT NOT NULL"},
                                       {"option_item_ids", "TEXT NOT NULL DEFAULT ''"},
                                       {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                       {"is_active", "INTEGER NOT NULL DEFAULT 1"}}};

// Same shape as menu_pages, kept in the modifiers database.
const TSchemaTable MODIFIER_PAGES_TABLE{"modifier_pages",
                                        {{"page_code", "TEXT PRIMARY KEY"},
                                         {"title", "TEXT NOT NULL"},
                                         {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                         {"is_default", "INTEGER NOT NULL DEFAULT 0"}}};

// Laid out like menu_buttons but points at modifier_id, not a product, and has no price override
// or stock multiplier.
const TSchemaTable MODIFIER_BUTTONS_TABLE{"modifier_buttons",
                                          {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                                           {"page_code", "TEXT NOT NULL"},
                                           {"zone_code", "TEXT NOT NULL DEFAULT 'LEFT'"},
                                           {"row_idx", "INTEGER NOT NULL"},
                                           {"col_idx", "INTEGER NOT NULL"},
                                           {"row_span", "INTEGER NOT NULL DEFAULT 1"},
                                           {"col_span", "INTEGER NOT NULL DEFAULT 1"},
                                           {"button_kind", "TEXT NOT NULL"},
                                           {"caption", "TEXT NOT NULL"},
                                           {"modifier_id", "INTEGER"},
                                           {"target_page", "TEXT NOT NULL DEFAULT ''"},
                                           {"function_code", "TEXT NOT NULL DEFAULT ''"},
                                           {"button_color", "TEXT NOT NULL DEFAULT '#EEF1F4'"},
                                           {"text_color", "TEXT NOT NULL DEFAULT '#FFFFFF'"},
                                           {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                                           {"is_visible", "INTEGER NOT NULL DEFAULT 1"}}};

// --- attendance ---

const TSchemaTable ATTENDANCE_ENTRIES_TABLE{
    "attendance_entries",
    {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
     {"user_id", "INTEGER NOT NULL"},
     {"user_number", "INTEGER NOT NULL"},
     {"user_name", "TEXT NOT NULL DEFAULT ''"},
     {"clock_in_at", "TEXT NOT NULL"},
     {"clock_out_at", "TEXT NOT NULL DEFAULT ''"},
     {"shift_id", "TEXT NOT NULL DEFAULT ''"},
     {"till_group_number", "INTEGER NOT NULL DEFAULT 1"},
     {"origin_device_id", "TEXT NOT NULL DEFAULT ''"},
     {"forced_clock_out_by_user_id", "INTEGER NOT NULL DEFAULT 0"},
     {"forced_clock_out_by_user_name", "TEXT NOT NULL DEFAULT ''"},
     {"sync_pending", "INTEGER NOT NULL DEFAULT 1"},
     {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}}};

// "CREATE TABLE IF NOT EXISTS" with the first AColumnCount columns and the table constraints.
std::string CreateTableSql(const TSchemaTable &ATable, size_t AColumnCount)
{
    // IF NOT EXISTS leaves an existing table as it is, columns included. Only EnsureSchemaColumns
    // adds columns to older files. For COUNTERS_TABLE this builds "CREATE TABLE IF NOT EXISTS
    // counters (name TEXT PRIMARY KEY, value INTEGER NOT NULL DEFAULT 0);".
    std::string Sql = "CREATE TABLE IF NOT EXISTS " + std::string(ATable.Name) + " (";
    // Clamps the count, so asking for more columns than the table lists emits all of them.
    const size_t Count = std::min(AColumnCount, ATable.Columns.size());
    for (size_t Index = 0; Index < Count; ++Index) {
        // The separator goes before every column after the first, so the list has no leading or
        // trailing comma.
        if (Index > 0)
            Sql += ", ";
        Sql += std::string(ATable.Columns[Index].Name) + " " + ATable.Columns[Index].Definition;
    }
    // Constraints defaults to "", so testing its first character tells whether any are set. When
    // present they follow the last emitted column after ", ".
    if (*ATable.Constraints)
        Sql += ", " + std::string(ATable.Constraints);
    return Sql + ");";
}

// The full-table form used by CreateSchemaTable, which emits every listed column.
std::string CreateTableSql(const TSchemaTable &ATable)
{
    return CreateTableSql(ATable, ATable.Columns.size());
}

// A linear search by exact, case-sensitive name. A column name misspelled in an
// EnsureSchemaColumns list throws EPosError and stops the start, instead of adding a column with
// no definition.
const char *ColumnDefinition(const TSchemaTable &ATable, const char *AColumnName)
{
    for (const TSchemaColumn &Column : ATable.Columns)
        if (std::strcmp(Column.Name, AColumnName) == 0)
            return Column.Definition;
    throw EPosError("The column " + std::string(AColumnName) + " is not part of the table " +
                    ATable.Name + ".");
}

// "INSTR(AText, :pN)>0 OR ..." for the keywords bound from position AFirstIndex0 on.
std::string ContainsAnySql(const std::string &AText, size_t AFirstIndex0, size_t ACount)
{
    // Example: AText T, AFirstIndex0 1, ACount 3 gives "INSTR(T, :p2)>0 OR INSTR(T, :p3)>0 OR
    // INSTR(T, :p4)>0". The seeding caller passes 1 because position 0 holds the code bound as
    // :p1.
    std::string Sql;
    // INSTR matches substrings and is case-sensitive. The caller lower-cases the searched text,
    // and all keywords are lower-case.
    for (size_t Index = 0; Index < ACount; ++Index) {
        if (Index > 0)
            Sql += " OR ";
        Sql += "INSTR(" + AText + ", :" + ParamName(static_cast<int>(AFirstIndex0 + Index)) + ")>0";
    }
    return Sql;
}

// Runs the full-column CREATE TABLE IF NOT EXISTS; it has no effect on a table that already
// exists.
void CreateSchemaTable(TStore &AStore, TDbKind AKind, const TSchemaTable &ATable)
{
    AStore.Sql().ExecDirect(AKind, CreateTableSql(ATable));
}

// Each definition comes from the table's own list, so an added column gets the same text a new
// file would. Columns are added in the order the call lists them.
void EnsureSchemaColumns(TStore &AStore, TDbKind AKind, const TSchemaTable &ATable,
                         std::initializer_list<const char *> AColumnNames)
{
    for (const char *ColumnName : AColumnNames)
        AStore.Sql().EnsureColumn(AKind, ATable.Name, ColumnName,
                                  ColumnDefinition(ATable, ColumnName));
}

// One-time repairs are remembered as key "1" in the database's meta table.
bool MetaMarkerSet(TStore &AStore, TDbKind AKind, const std::string &AMetaTable,
                   const std::string &AKey)
{
    // Only a stored value of exactly "1" counts as set. An absent key returns the "" default and
    // reads as unset. The table name is concatenated into the SQL because identifiers cannot be
    // bound; the callers here pass only literals.
    return AStore.Sql().QueryString(AKind, "SELECT v FROM " + AMetaTable + " WHERE k=:p1 LIMIT 1;",
                                    {AKey}, "") == "1";
}

// INSERT OR REPLACE makes setting a marker twice harmless.
void SetMetaMarker(TStore &AStore, TDbKind AKind, const std::string &AMetaTable,
                   const std::string &AKey)
{
    AStore.Sql().ExecSQL(
        AKind, "INSERT OR REPLACE INTO " + AMetaTable + " (k, v) VALUES (:p1,:p2);", {AKey, "1"});
}

// Core rows seeded only while their table is empty go in together: a start stopped half-way
// must leave all of them or none, so the next start fills the table instead of keeping a
// short list for good. Each row gets its name, its position as sort order, and active.
void SeedNamedRows(TStore &AStore, const char *AInsertSql,
                   std::initializer_list<const char *> ANames)
{
    // Always the core database, whichever table the insert names.
    const TDbKind Kind = TDbKind::dbCore;
    {
        // All inserts run inside this one write scope; see the comment above the function.
        TDbWriteScope Write(AStore, Kind);
        // Pre-incremented below, so the first name gets sort order 1. For order locations: Eat In
        // 1, Outside 2, Take Away 3.
        int32_t SortOrder = 0;
        for (const char *Name : ANames)
            AStore.Sql().ExecSQLInTransaction(Kind, AInsertSql, {Name, ++SortOrder, true});
        // Reached only after every insert succeeded; an exception from any insert leaves the loop
        // before Commit.
        Write.Commit();
    }
}

// Gives products without a sales department "DRINK" or "FOOD" from their menu department's
// code and name, then creates the sales departments the products name.
void SeedSalesDepartmentsOnce(TStore &AStore)
{
    // Every statement here targets the catalog database.
    const TDbKind Kind = TDbKind::dbCatalog;
    // One sales code and the keywords that send a menu department's products to it.
    struct TKeywordRule {
        const char *Code;
        std::vector<std::string> Keywords;
    };
    // Food only takes the products that drinks left blank.
    static const TKeywordRule RULES[] = {
        {"DRINK", {"drink", "beer", "wine", "spirit", "coffee", "tea", "juice", "water"}},
        {"FOOD",
         {"food", "starter", "main", "dessert", "side", "cake", "snack", "breakfast", "lunch",
          "set menu"}},
    };
    // DRINK runs first, and each UPDATE touches only products whose sales_department is still
    // blank. Matching is by substring: a department "Desserts and Tea" contains "tea" and goes to
    // DRINK before FOOD can see "dessert", and "Outside Bar" matches FOOD through "side".
    for (const TKeywordRule &Rule : RULES) {
        // The code is bound first, as :p1, and the keywords follow from :p2 on, in list order.
        TDbParams Params{Rule.Code};
        for (const std::string &Keyword : Rule.Keywords)
            Params.emplace_back(Keyword);
        AStore.Sql().ExecSQL(Kind,
                             "UPDATE products SET sales_department=:p1 "
                             "WHERE TRIM(COALESCE(sales_department, ''))='' AND EXISTS (SELECT 1 "
                             "FROM product_departments d WHERE d.id=products.department_id AND (" +
                                 ContainsAnySql("LOWER(d.dept_code || ' ' || d.dept_name)", 1,
                                                Rule.Keywords.size()) +
                                 "));",
                             Params);
    }

    // Departments are created only when products exist. The marker is set anyway, so a catalog
    // that was empty on this pass never gets FOOD or DRINK from here.
    if (AStore.Sql().QueryInteger(Kind, "SELECT COUNT(*) FROM products;", {}, 0) > 0) {
        // OR IGNORE relies on the UNIQUE department_code, so codes already present keep their
        // name, sort order and active flag.
        const char *const InsertSql =
            "INSERT OR IGNORE INTO sales_departments (department_code, department_name, "
            "sort_order, is_active) VALUES (:p1,:p2,:p3,:p4);";
        // FOOD takes sort order 1, and DRINK 2 on the next line. Codes derived from product text
        // use 100, so they sort after these two.
        AStore.Sql().ExecSQL(Kind, InsertSql, {"FOOD", "Food", 1, true});
        AStore.Sql().ExecSQL(Kind, InsertSql, {"DRINK", "Drink", 2, true});
        // Spellings differing only in letter case share one code; the first in order wins.
        AStore.Sql().ExecSQL(Kind,
                             "INSERT OR IGNORE INTO sales_departments (department_code, "
                             "department_name, sort_order, is_active) SELECT UPPER(t), t, :p1, :p2 "
                             "FROM (SELECT DISTINCT TRIM(sales_department) AS t FROM products "
                             "WHERE TRIM(sales_department)<>'' ORDER BY t);",
                             {100, true});
    }
    // Set whether or not any product or department changed, so this function never runs twice on
    // one catalog file.
    SetMetaMarker(AStore, Kind, "catalog_meta", CATALOG_SALES_DEPARTMENT_MARKER);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Core

void TStore::EnsureSchemaCore()
{
    // Every statement in this step goes to the core database.
    const TDbKind Kind = TDbKind::dbCore;
    // app_settings must exist before the setting seeds below write into it.
    CreateSchemaTable(*this, Kind, APP_SETTINGS_TABLE);
    CreateSchemaTable(*this, Kind, COUNTERS_TABLE);
    CreateSchemaTable(*this, Kind, REFUND_REASONS_TABLE);
    // Matches listing reasons by sort_order, then text; the two location tables get the same kind
    // of index.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_refund_reasons_sort "
                           "ON refund_reasons(sort_order, reason_text);");
    CreateSchemaTable(*this, Kind, TRANSFER_LOCATIONS_TABLE);
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_transfer_locations_sort "
                           "ON transfer_locations(sort_order, location_name);");
    CreateSchemaTable(*this, Kind, ORDER_LOCATIONS_TABLE);
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_order_locations_sort "
                           "ON order_locations(sort_order, location_name);");

    // An existing key keeps its value; a deleted one comes back.
    static const std::pair<const char *, const char *> SETTINGS[] = {
        {"vat_rate", "20"},
        {"charge_vat", "1"},
        {"allow_negative_stock", "0"},
        {"kiosk_mode", "0"},
        {"locations_enabled", "1"},
        {"modifier_menu_enabled", "1"},
        {"clerk_idle_logout_seconds", "30"},
        {"clerk_sign_off_after_order", "1"},
        {"modifier_window_persists", "0"},
        {"modifier_display_mode", "MENU"},
        {"daily_reconciliation_enabled", "0"},
        {"allow_z_read_while_clocked_in", "0"},
        {"till_group_number", "1"},
        // Read by the users step below to seed the administrator.
        {DEFAULT_ADMIN_LOGIN_CODE_KEY, DEFAULT_ADMIN_LOGIN_CODE},
    };
    // Values are bound as text, numbers included. The administrator's login code is seeded here,
    // in core, and read back when the users database is prepared.
    for (const auto &[Key, Value] : SETTINGS)
        Sql().ExecSQL(Kind, "INSERT OR IGNORE INTO app_settings (k, v) VALUES (:p1, :p2);",
                      {Key, Value});

    // Creates only the sale_no counter, at 0; an existing row keeps its current value.
    Sql().ExecSQL(Kind, "INSERT OR IGNORE INTO counters (name, value) VALUES (:p1, :p2);",
                  {"sale_no", 0});

    // Checked on every start, so a table emptied by hand is seeded again.
    if (Sql().QueryInteger(Kind, "SELECT COUNT(*) FROM refund_reasons;", {}, 0) == 0)
        SeedNamedRows(
            *this,
            "INSERT INTO refund_reasons (reason_text, sort_order, is_active) "
            "VALUES (:p1,:p2,:p3);",
            {"Customer changed mind", "Incorrect item sold", "Quality issue", "Overcharge"});
    // A single row needs no shared transaction to stay whole.
    if (Sql().QueryInteger(Kind, "SELECT COUNT(*) FROM transfer_locations;", {}, 0) == 0)
        Sql().ExecSQL(Kind,
                      "INSERT INTO transfer_locations (location_name, sort_order, is_active) "
                      "VALUES (:p1,:p2,:p3);",
                      {"Offsite Transfer", 1, true});
    // Three rows go through SeedNamedRows so they appear together or not at all.
    if (Sql().QueryInteger(Kind, "SELECT COUNT(*) FROM order_locations;", {}, 0) == 0)
        SeedNamedRows(*this,
                      "INSERT INTO order_locations (location_name, sort_order, is_active) "
                      "VALUES (:p1,:p2,:p3);",
                      {"Eat In", "Outside", "Take Away"});

    // Created after the seeds; nothing above reads it.
    CreateSchemaTable(*this, Kind, DEVICE_INFO_TABLE);
    // Guarantees the single allowed row. device_id and device_name stay blank until something else
    // writes them.
    Sql().ExecDirect(Kind, "INSERT OR IGNORE INTO device_info (id) VALUES (1);");
}

// ---------------------------------------------------------------------------------------------
// Users

void TStore::EnsureSchemaUsers()
{
    // Every statement in this step targets the users database.
    const TDbKind Kind = TDbKind::dbUsers;
    // A new file gets only the first six columns here, the same shape an old file has.
    Sql().ExecDirect(Kind, CreateTableSql(USERS_TABLE, USERS_CREATED_COLUMN_COUNT));
    // The seven later columns, added in the order they are declared, to new and old files alike.
    EnsureSchemaColumns(*this, Kind, USERS_TABLE,
                        {"user_type", "allow_refunds", "allow_x_read", "allow_y_read",
                         "allow_no_sale", "login_code", "compulsory_clock_in"});
    // Indexes users by their is_active flag.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_users_active ON users(is_active);");

    // Runs before the repairs below, so the seeded administrator passes through them like any
    // other row.
    SeedDefaultUser();

    // Clerk 1 is always the administrator; a manager flag upgrades a blank or standard type.
    // These run on every start, so each one rewrites only the rows whose value it changes.
    const std::string UserType = "CASE"
                                 "   WHEN user_number = 1 THEN 'ADMIN'"
                                 "   WHEN is_manager <> 0 AND (TRIM(COALESCE(user_type, '')) = ''"
                                 " OR UPPER(user_type) = 'STANDARD') THEN 'MANAGER'"
                                 "   WHEN TRIM(COALESCE(user_type, '')) = '' THEN 'STANDARD'"
                                 "   ELSE UPPER(user_type) END";
    // Example: user 5 with is_manager 1 and type 'standard' becomes 'MANAGER'; user 7 with type
    // 'cashier' becomes 'CASHIER'; user 1 becomes 'ADMIN' whatever it held. IS NOT compares
    // without treating NULL as unknown, so the WHERE selects exactly the rows whose value differs.
    Sql().ExecDirect(Kind, "UPDATE users SET user_type = " + UserType + " WHERE user_type IS NOT " +
                               UserType + ";");
    const std::string IsManager =
        "CASE WHEN UPPER(user_type) IN ('ADMIN','MANAGER') THEN 1 ELSE 0 END";
    // Runs after the type repair and follows the new type. A 'CASHIER' with is_manager 1 drops to
    // 0, while a 'STANDARD' user with is_manager 1 has already become 'MANAGER' and keeps 1.
    // Swapping the two updates would demote that user instead.
    Sql().ExecDirect(Kind, "UPDATE users SET is_manager = " + IsManager +
                               " WHERE is_manager IS NOT " + IsManager + ";");
    // A blank or whitespace-only code becomes the user number as text; user 12 gets '12'.
    // user_number is UNIQUE, so codes made this way never repeat one another.
    Sql().ExecDirect(Kind, "UPDATE users SET login_code = CAST(user_number AS TEXT) "
                           "WHERE TRIM(COALESCE(login_code, '')) = '' "
                           "AND login_code IS NOT CAST(user_number AS TEXT);");
    // Administrators get all four rights back on every start, even if someone cleared them.
    Sql().ExecDirect(Kind,
                     "UPDATE users SET allow_refunds = 1, allow_x_read = 1, allow_y_read = 1, "
                     "allow_no_sale = 1 WHERE UPPER(user_type) = 'ADMIN' "
                     "AND (allow_refunds IS NOT 1 OR allow_x_read IS NOT 1 "
                     "OR allow_y_read IS NOT 1 OR allow_no_sale IS NOT 1);");
    // Managers regain refunds and X reads; their Y-read and no-sale rights stay as set.
    Sql().ExecDirect(Kind, "UPDATE users SET allow_refunds = 1, allow_x_read = 1 "
                           "WHERE UPPER(user_type) = 'MANAGER' "
                           "AND (allow_refunds = 0 OR allow_x_read = 0);");

    // Only after blank codes are repaired, or every blank code would collide.
    Sql().ExecDirect(
        Kind, "CREATE UNIQUE INDEX IF NOT EXISTS idx_users_login_code ON users(login_code);");
}

// Seeds only an empty table, so deleting every user brings the administrator back on the next
// start.
void TStore::SeedDefaultUser()
{
    const TDbKind Kind = TDbKind::dbUsers;
    // Any existing row, active or not, stops the seed.
    if (Sql().QueryInteger(Kind, "SELECT COUNT(*) FROM users;", {}, 0) != 0)
        return;
    // The stored code is trimmed. If the setting is absent, the compiled default is used. A
    // setting that trims to blank seeds a blank code, which the later repair turns into '1', user
    // 1's number.
    const std::string LoginCode = TrimText(
        Sql().QueryString(TDbKind::dbCore, "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                          {DEFAULT_ADMIN_LOGIN_CODE_KEY}, DEFAULT_ADMIN_LOGIN_CODE));
    // The administrator is user number 1 with every right set. created_at and compulsory_clock_in
    // take their column defaults.
    Sql().ExecSQL(
        Kind,
        "INSERT INTO users (  user_number, login_code, display_name, is_manager, is_active, "
        "user_type, allow_refunds, allow_x_read, allow_y_read, allow_no_sale) "
        "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10);",
        {1, LoginCode, "Admin", true, true, "ADMIN", true, true, true, true});
}

// ---------------------------------------------------------------------------------------------
// Printers

void TStore::EnsureSchemaPrinters()
{
    // Every statement in this step targets the printers database.
    const TDbKind Kind = TDbKind::dbPrinters;
    CreateSchemaTable(*this, Kind, RECEIPT_PRINTERS_TABLE);
    // Older printer rows gain these columns with their defaults, e.g. network_port 9100 and type
    // 'USB'.
    EnsureSchemaColumns(*this, Kind, RECEIPT_PRINTERS_TABLE,
                        {"header_logo_path", "cash_drawer_enabled", "footer_logo_path",
                         "printer_type", "network_mac", "network_host", "network_port",
                         "usb_vendor_id", "usb_product_id", "usb_device_name"});
    // Created after the printer table; it has no foreign key to it.
    CreateSchemaTable(*this, Kind, RECEIPT_PRINTER_LINES_TABLE);
    // Indexes receipt lines by printer, line type and line order.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_rpl_printer_type_order "
                           "ON receipt_printer_lines(printer_id, line_type, line_order);");
    // The kitchen printer table is created before its columns are ensured.
    CreateSchemaTable(*this, Kind, KITCHEN_PRINTERS_TABLE);
    // The same network and USB columns as receipt printers, plus use_receipt_printer.
    EnsureSchemaColumns(*this, Kind, KITCHEN_PRINTERS_TABLE,
                        {"use_receipt_printer", "network_mac", "network_host", "network_port",
                         "usb_vendor_id", "usb_product_id", "usb_device_name"});
    // Matches listing kitchen printers by sort_order, then printer_code.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_kitchen_printers_sort "
                           "ON kitchen_printers(sort_order, printer_code);");

    // Runs last, once both printer tables and all their columns exist.
    SeedDefaultPrinter();
}

// Only delegates to the printer store's default receipt printer step.
void TStore::SeedDefaultPrinter()
{
    // Called for its effect; the id it returns is not used here.
    Printers().EnsureDefaultReceiptPrinterId();
}

// ---------------------------------------------------------------------------------------------
// Catalog

void TStore::EnsureSchemaCatalog()
{
    // Every statement in this step targets the catalog database.
    const TDbKind Kind = TDbKind::dbCatalog;
    // catalog_meta must exist before the marker checks below read it.
    CreateSchemaTable(*this, Kind, CATALOG_META_TABLE);
    // The sales department seeding reads this table when it matches keywords against product
    // departments.
    CreateSchemaTable(*this, Kind, PRODUCT_DEPARTMENTS_TABLE);
    // The sales department seeding inserts into this table, so it must exist first.
    CreateSchemaTable(*this, Kind, SALES_DEPARTMENTS_TABLE);
    // The products table is created before its later columns are ensured.
    CreateSchemaTable(*this, Kind, PRODUCTS_TABLE);
    // Must run before the seeding and repairs below, which read sales_department and
    // sales_department_id.
    EnsureSchemaColumns(*this, Kind, PRODUCTS_TABLE,
                        {"modifier_ids", "sales_department", "sales_department_id",
                         "option_menu_ids", "current_stock", "minimum_stock_level",
                         "deduct_stock_when_sold", "allow_negative_stock", "allow_discount",
                         "available_online", "open_price"});

    // Runs before the normalisation below. A product with text " Bar " gets a department with code
    // 'BAR' and name 'Bar'. The next update rewrites the product's text to 'BAR', and the link
    // step then finds that department's id.
    if (!MetaMarkerSet(*this, Kind, "catalog_meta", CATALOG_SALES_DEPARTMENT_MARKER))
        SeedSalesDepartmentsOnce(*this);

    // Every start: only the products whose code or link actually changes are rewritten.
    Sql().ExecDirect(Kind, "UPDATE products SET sales_department=UPPER(TRIM(sales_department)) "
                           "WHERE sales_department IS NOT UPPER(TRIM(sales_department));");
    // Evaluates to 0 when no department has the product's code, so unmatched products stay
    // unlinked.
    const std::string DepartmentId = "COALESCE((SELECT id FROM sales_departments "
                                     "WHERE department_code=products.sales_department LIMIT 1),0)";
    // Only products with id 0 are linked; a product already holding a non-zero id is never
    // relinked. The last clause skips rows whose lookup also gives 0, so nothing is rewritten with
    // the value it already holds.
    Sql().ExecDirect(Kind, "UPDATE products SET sales_department_id=" + DepartmentId +
                               " WHERE sales_department_id=0 AND sales_department<>'' AND " +
                               DepartmentId + "<>sales_department_id;");

    // One-time reset for this catalog file.
    if (!MetaMarkerSet(*this, Kind, "catalog_meta", TAX_RATE_MARKER)) {
        // Sets every product to 0.20 whatever rate it held. The marker then keeps later edits.
        Sql().ExecDirect(Kind, "UPDATE products SET tax_rate=0.20;");
        // Written only after the update, so a start stopped between the two steps runs the reset
        // again.
        SetMetaMarker(*this, Kind, "catalog_meta", TAX_RATE_MARKER);
    }

    // Indexes products by menu department, then sort order and name.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_products_department "
                           "ON products(department_id, sort_order, name);");
    // The same ordering, keyed by sales department instead.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_products_sales_department "
                           "ON products(sales_department_id, sort_order, name);");
    // Hold only the products the two every-start repairs above would change, so those read
    // nothing on a catalogue that needs no repair.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_products_department_unnormalised "
                           "ON products(sales_department) "
                           "WHERE sales_department IS NOT UPPER(TRIM(sales_department));");
    // Holds only rows matching the link step's own WHERE, so on a fully linked catalog it stays
    // empty.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_products_department_unlinked "
                           "ON products(sales_department_id) "
                           "WHERE sales_department_id=0 AND sales_department<>'';");
    // Menu pages, keyed by page_code.
    CreateSchemaTable(*this, Kind, MENU_PAGES_TABLE);
    // The earlier layout table, still created and upgraded so its rows stay readable.
    CreateSchemaTable(*this, Kind, MENU_BUTTONS_TABLE);
    // Older button rows get zone 'LEFT', a NULL price override and a stock multiplier of 1.
    EnsureSchemaColumns(*this, Kind, MENU_BUTTONS_TABLE,
                        {"zone_code", "price_override", "stock_multiplier"});
    // Indexes old buttons by page, row, column and sort order.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_menu_buttons_page "
                           "ON menu_buttons(page_code, row_idx, col_idx, sort_order);");
    // Profiles are created before their buttons, on every start.
    CreateSchemaTable(*this, Kind, MENU_LAYOUT_PROFILES_TABLE);
    // The current layout button table is created before its columns are ensured.
    CreateSchemaTable(*this, Kind, MENU_LAYOUT_BUTTONS_TABLE);
    // The two columns older files lack, added with the definitions used at creation.
    EnsureSchemaColumns(*this, Kind, MENU_LAYOUT_BUTTONS_TABLE,
                        {"price_override", "stock_multiplier"});
    // Orders a page's buttons by orientation, zone, row, column and sort order.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_menu_layout_buttons_page "
                           "ON menu_layout_buttons(page_code, layout_orientation, zone_code, "
                           "row_idx, col_idx, sort_order);");
    // Indexes layout buttons by the old button they came from.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_menu_layout_buttons_source "
                           "ON menu_layout_buttons(source_button_id);");
    // Created last, after the two layout tables.
    CreateSchemaTable(*this, Kind, MENU_LAYOUT_MIGRATION_ISSUES_TABLE);

    // A first run gets its layout from the first-run template later in the start-up.
    if (!FFreshInstallation) {
        // The layout step runs inside one catalog write scope and is committed only when it
        // returns without throwing.
        TDbWriteScope Write(*this, Kind);
        // Needs every layout table above to exist already.
        Catalog().EnsureCanonicalMenuLayout();
        // Only reached when EnsureCanonicalMenuLayout returns normally.
        Write.Commit();
    }
}

// ---------------------------------------------------------------------------------------------
// Modifiers

void TStore::EnsureSchemaModifiers()
{
    // Every statement in this step targets the modifiers database.
    const TDbKind Kind = TDbKind::dbModifiers;
    // modifier_meta must exist before the tax-rate marker check reads it.
    CreateSchemaTable(*this, Kind, MODIFIER_META_TABLE);
    // The modifiers table is created before its columns are ensured.
    CreateSchemaTable(*this, Kind, MODIFIERS_TABLE);
    // modifier_type is added and its blanks repaired before the other columns, so the repair runs
    // on every start.
    EnsureSchemaColumns(*this, Kind, MODIFIERS_TABLE, {"modifier_type"});
    // Also catches whitespace-only types and NULLs; rows already holding a type keep it.
    Sql().ExecDirect(Kind, "UPDATE modifiers SET modifier_type='ADDON' "
                           "WHERE TRIM(COALESCE(modifier_type, ''))='';");
    // The stock and discount columns, added with their defaults.
    EnsureSchemaColumns(*this, Kind, MODIFIERS_TABLE,
                        {"current_stock", "minimum_stock_level", "deduct_stock_when_sold",
                         "allow_negative_stock", "allow_discount"});

    // Tracked separately from the catalog's marker of the same name, because it lives in
    // modifier_meta.
    if (!MetaMarkerSet(*this, Kind, "modifier_meta", TAX_RATE_MARKER)) {
        // Sets every modifier to 0.20 whatever rate it held.
        Sql().ExecDirect(Kind, "UPDATE modifiers SET tax_rate=0.20;");
        // Written after the update, as in the catalog step.
        SetMetaMarker(*this, Kind, "modifier_meta", TAX_RATE_MARKER);
    }

    // Indexes modifiers by sort order, then name.
    Sql().ExecDirect(
        Kind, "CREATE INDEX IF NOT EXISTS idx_modifiers_sort ON modifiers(sort_order, name);");
    // The same ordering, grouped by modifier type first.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_modifiers_type_sort "
                           "ON modifiers(modifier_type, sort_order, name);");
    // Option menus and their index are created together.
    CreateSchemaTable(*this, Kind, OPTION_MENUS_TABLE);
    // Indexes option menus by sort order, then name.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_option_menus_sort "
                           "ON option_menus(sort_order, name);");
    // Modifier pages are created before their buttons.
    CreateSchemaTable(*this, Kind, MODIFIER_PAGES_TABLE);
    // No columns are ensured for this table after creation.
    CreateSchemaTable(*this, Kind, MODIFIER_BUTTONS_TABLE);
    // Indexes modifier buttons by page, row, column and sort order.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_modifier_buttons_page "
                           "ON modifier_buttons(page_code, row_idx, col_idx, sort_order);");
}

// ---------------------------------------------------------------------------------------------
// Attendance

void TStore::EnsureSchemaAttendance()
{
    // Every statement in this step targets the attendance database.
    const TDbKind Kind = TDbKind::dbAttendance;
    // The attendance table is created before its columns are ensured.
    CreateSchemaTable(*this, Kind, ATTENDANCE_ENTRIES_TABLE);
    // Entries in older files gain sync_pending 1, so they read as pending after the upgrade.
    EnsureSchemaColumns(*this, Kind, ATTENDANCE_ENTRIES_TABLE,
                        {"sync_pending", "shift_id", "till_group_number", "origin_device_id",
                         "forced_clock_out_by_user_id", "forced_clock_out_by_user_name"});
    // Matches finding a user's open entry, whose clock_out_at holds the default ''.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_attendance_user_open "
                           "ON attendance_entries(user_id, clock_out_at);");
    // Indexes entries by their clock-in time.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_attendance_clock_in "
                           "ON attendance_entries(clock_in_at);");
    // sync_pending defaults to 1, so a new entry is pending from its insert; the index orders
    // pending rows by id.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_attendance_sync_pending "
                           "ON attendance_entries(sync_pending, id);");
    // Blank shift ids are entries from before shifts had identifiers.
    Sql().ExecDirect(Kind, "CREATE UNIQUE INDEX IF NOT EXISTS idx_attendance_shift_id "
                           "ON attendance_entries(shift_id) WHERE TRIM(shift_id)<>'';");
    // Matches finding the open entries within one till group.
    Sql().ExecDirect(Kind, "CREATE INDEX IF NOT EXISTS idx_attendance_group_open "
                           "ON attendance_entries(till_group_number, clock_out_at);");
}
