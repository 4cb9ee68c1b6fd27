// Schemas and seeds of the core, users, printers, catalog, modifiers and attendance databases.
#include "uPrinterStore.h"
#include "uTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Returns a sorted copy of its argument, so that lists whose order the schema does not fix can be
// compared with EXPECT_EQ; the caller's vector is left as it was.
std::vector<std::string> Sorted(std::vector<std::string> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues;
}

// A column as "name TYPE[ PK][ NN][ default]" from PRAGMA table_info.
std::vector<std::string> ColumnDefinitions(TStore &AStore, TDbKind AKind, const std::string &ATable)
{
    std::vector<std::string> Result;
    auto Query = AStore.Sql().OpenQuery(AKind, "PRAGMA table_info(" + ATable + ");");
    for (; !Query->Eof(); Query->Next()) {
        // For example "value INTEGER NOT NULL DEFAULT 0" comes out as "value INTEGER NN 0", and an
        // expression default such as datetime('now') appears as the bare expression text, as the
        // expected rows show.
        std::string Definition = Query->AsString("name") + " " + Query->AsString("type");
        // pk holds the column's position within the primary key, so any nonzero value marks the
        // column as part of it; the flags are appended in the fixed order PK, NN, default that the
        // expected strings use.
        if (Query->AsInteger("pk") != 0)
            Definition += " PK";
        if (Query->AsInteger("notnull") != 0)
            Definition += " NN";
        // A column with no default gets nothing appended, while an empty-string default is
        // reported as its SQL text and appears as '' in the expected rows.
        if (!Query->IsNull("dflt_value"))
            Definition += " " + Query->AsString("dflt_value");
        Result.push_back(Definition);
    }
    return Result;
}

// Every index of a database, automatic ones included, as "name ON table(cols)[ UNIQUE][ WHERE]".
std::vector<std::string> IndexDefinitions(TStore &AStore, TDbKind AKind)
{
    // Lists the indexes of every table, sqlite_sequence included, which has none, so an index on
    // any table, expected or not, shows up in the comparison.
    std::vector<std::string> Result;
    for (const std::string &Table :
         QueryRows(AStore, AKind, "SELECT name FROM sqlite_master WHERE type='table';")) {
        std::vector<std::string> Indexes;
        std::map<std::string, std::string> Flags;
        {
            auto List = AStore.Sql().OpenQuery(AKind, "PRAGMA index_list(" + Table + ");");
            for (; !List->Eof(); List->Next()) {
                const std::string Name = List->AsString("name");
                Indexes.push_back(Name);
                // Only the presence of a partial index is recorded as " WHERE", not its condition
                // text, so changing a partial index's condition does not change this output.
                Flags[Name] = std::string(List->AsInteger("unique") ? " UNIQUE" : "") +
                              (List->AsInteger("partial") ? " WHERE" : "");
            }
        }
        for (const std::string &Index : Indexes) {
            std::string Columns;
            for (const std::string &Column :
                 QueryRows(AStore, AKind, "SELECT name FROM pragma_index_info('" + Index + "');"))
                Columns += (Columns.empty() ? "" : ",") + Column;
            Result.push_back(Index + " ON " + Table + "(" + Columns + ")" + Flags[Index]);
        }
    }
    // Tables are visited in sqlite_master order, so the combined list is sorted before it is
    // returned and compared with the sorted expected list.
    return Sorted(Result);
}

// One expected table: the database it lives in, its name, and its columns in ColumnDefinitions'
// format and declaration order.
struct TTableCase {
    TDbKind Kind;
    const char *Table;
    std::vector<std::string> Columns;
};

// Shared by transfer_locations and order_locations, whose column lists must stay identical for
// both cases to pass.
const std::vector<std::string> ID_NAME_SORT_ACTIVE_LOCATION = {
    "id INTEGER PK", "location_name TEXT NN ''", "sort_order INTEGER NN 0",
    "is_active INTEGER NN 1"};

// Per database, the order of entries here does not matter because the table names are sorted
// before comparison, but the order of columns inside each entry does.
const std::vector<TTableCase> TABLE_CASES = {
    {TDbKind::dbCore, "app_settings", {"k TEXT PK", "v TEXT NN ''"}},
    {TDbKind::dbCore, "counters", {"name TEXT PK", "value INTEGER NN 0"}},
    {TDbKind::dbCore,
     "refund_reasons",
     {"id INTEGER PK", "reason_text TEXT NN ''", "sort_order INTEGER NN 0",
      "is_active INTEGER NN 1"}},
    {TDbKind::dbCore, "transfer_locations", ID_NAME_SORT_ACTIVE_LOCATION},
    {TDbKind::dbCore, "order_locations", ID_NAME_SORT_ACTIVE_LOCATION},
    {TDbKind::dbCore,
     "device_info",
     {"id INTEGER PK", "device_id TEXT NN ''", "device_name TEXT NN ''",
      "created_at TEXT NN datetime('now')"}},
    {TDbKind::dbUsers,
     "users",
     {"id INTEGER PK", "user_number INTEGER NN", "display_name TEXT NN ''",
      "is_manager INTEGER NN 0", "is_active INTEGER NN 1", "created_at TEXT NN datetime('now')",
      "user_type TEXT NN 'STANDARD'", "allow_refunds INTEGER NN 0", "allow_x_read INTEGER NN 0",
      "allow_y_read INTEGER NN 0", "allow_no_sale INTEGER NN 0", "login_code TEXT NN ''",
      "compulsory_clock_in INTEGER NN 0"}},
    {TDbKind::dbPrinters,
     "receipt_printers",
     {"id INTEGER PK", "printer_name TEXT NN 'Main Receipt Printer'", "port_name TEXT NN 'COM1'",
      "baud_rate INTEGER NN 9600", "data_bits INTEGER NN 8", "parity TEXT NN 'N'",
      "stop_bits INTEGER NN 1", "printer_type TEXT NN 'USB'", "cash_drawer_enabled INTEGER NN 1",
      "network_mac TEXT NN ''", "network_host TEXT NN ''", "network_port INTEGER NN 9100",
      "usb_vendor_id INTEGER NN 0", "usb_product_id INTEGER NN 0", "usb_device_name TEXT NN ''",
      "header_logo_path TEXT NN ''", "footer_logo_path TEXT NN ''", "is_default INTEGER NN 1"}},
    {TDbKind::dbPrinters,
     "receipt_printer_lines",
     {"id INTEGER PK", "printer_id INTEGER NN", "line_type TEXT NN", "line_order INTEGER NN",
      "line_text TEXT NN ''"}},
    {TDbKind::dbPrinters,
     "kitchen_printers",
     {"id INTEGER PK", "printer_code TEXT NN", "printer_name TEXT NN ''",
      "printer_type TEXT NN 'USB'", "location TEXT NN ''", "use_receipt_printer INTEGER NN 0",
      "network_mac TEXT NN ''", "network_host TEXT NN ''", "network_port INTEGER NN 9100",
      "usb_vendor_id INTEGER NN 0", "usb_product_id INTEGER NN 0", "usb_device_name TEXT NN ''",
      "sort_order INTEGER NN 0", "is_active INTEGER NN 1"}},
    {TDbKind::dbCatalog, "catalog_meta", {"k TEXT PK", "v TEXT NN ''"}},
    {TDbKind::dbCatalog,
     "product_departments",
     {"id INTEGER PK", "dept_code TEXT NN", "dept_name TEXT NN", "page_code TEXT NN",
      "sort_order INTEGER NN 0", "menu_button_color TEXT NN '#707070'",
      "product_button_color TEXT NN '#EEF1F4'", "is_active INTEGER NN 1"}},
    {TDbKind::dbCatalog,
     "sales_departments",
     {"id INTEGER PK", "department_code TEXT NN", "department_name TEXT NN",
      "sort_order INTEGER NN 0", "is_active INTEGER NN 1"}},
    {TDbKind::dbCatalog,
     "products",
     {"id INTEGER PK",
      "department_id INTEGER NN 0",
      "sales_department_id INTEGER NN 0",
      "sales_department TEXT NN ''",
      "plu_code TEXT NN",
      "name TEXT NN",
      "price REAL NN",
      "tax_rate REAL NN 0.20",
      "button_color TEXT NN '#EEF1F4'",
      "modifier_ids TEXT NN ''",
      "option_menu_ids TEXT NN ''",
      "current_stock REAL NN 0",
      "minimum_stock_level REAL NN 0",
      "deduct_stock_when_sold INTEGER NN 0",
      "allow_negative_stock INTEGER NN 1",
      "allow_discount INTEGER NN 1",
      "available_online INTEGER NN 0",
      "open_price INTEGER NN 0",
      "sort_order INTEGER NN 0",
      "is_active INTEGER NN 1"}},
    {TDbKind::dbCatalog,
     "menu_pages",
     {"page_code TEXT PK", "title TEXT NN", "sort_order INTEGER NN 0", "is_default INTEGER NN 0"}},
    {TDbKind::dbCatalog,
     "menu_buttons",
     {"id INTEGER PK", "page_code TEXT NN", "zone_code TEXT NN 'LEFT'", "row_idx INTEGER NN",
      "col_idx INTEGER NN", "row_span INTEGER NN 1", "col_span INTEGER NN 1", "button_kind TEXT NN",
      "caption TEXT NN", "product_id INTEGER", "price_override REAL", "stock_multiplier REAL NN 1",
      "target_page TEXT NN ''", "function_code TEXT NN ''", "button_color TEXT NN '#EEF1F4'",
      "text_color TEXT NN '#FFFFFF'", "sort_order INTEGER NN 0", "is_visible INTEGER NN 1"}},
    {TDbKind::dbCatalog,
     "menu_layout_profiles",
     {"page_code TEXT PK", "layout_orientation TEXT NN 'LANDSCAPE'",
      "grid_format TEXT NN 'ZELKO_GRID_16X10_V1'", "source_format TEXT NN ''",
      "migration_state TEXT NN 'STAGING'", "migrated_at TEXT NN datetime('now')"}},
    {TDbKind::dbCatalog,
     "menu_layout_buttons",
     {"id INTEGER PK",
      "source_button_id INTEGER",
      "page_code TEXT NN",
      "layout_orientation TEXT NN 'LANDSCAPE'",
      "zone_code TEXT NN",
      "row_idx INTEGER NN",
      "col_idx INTEGER NN",
      "row_span INTEGER NN 1",
      "col_span INTEGER NN 1",
      "button_kind TEXT NN",
      "caption TEXT NN",
      "product_id INTEGER",
      "price_override REAL",
      "stock_multiplier REAL NN 1",
      "target_page TEXT NN ''",
      "function_code TEXT NN ''",
      "button_color TEXT NN '#EEF1F4'",
      "text_color TEXT NN '#FFFFFF'",
      "sort_order INTEGER NN 0",
      "is_visible INTEGER NN 1"}},
    {TDbKind::dbCatalog,
     "menu_layout_migration_issues",
     {"id INTEGER PK", "source_button_id INTEGER NN", "page_code TEXT NN ''", "reason TEXT NN",
      "recorded_at TEXT NN datetime('now')"}},
    {TDbKind::dbModifiers, "modifier_meta", {"k TEXT PK", "v TEXT NN ''"}},
    {TDbKind::dbModifiers,
     "modifiers",
     {"id INTEGER PK", "modifier_type TEXT NN 'ADDON'", "modifier_code TEXT NN", "name TEXT NN",
      "price_delta REAL NN 0", "tax_rate REAL NN 0.20", "button_color TEXT NN '#EEF1F4'",
      "current_stock REAL NN 0", "minimum_stock_level REAL NN 0",
      "deduct_stock_when_sold INTEGER NN 0", "allow_negative_stock INTEGER NN 1",
      "allow_discount INTEGER NN 1", "sort_order INTEGER NN 0", "is_active INTEGER NN 1"}},
    {TDbKind::dbModifiers,
     "option_menus",
     {"id INTEGER PK", "menu_code TEXT NN", "name TEXT NN", "option_item_ids TEXT NN ''",
      "sort_order INTEGER NN 0", "is_active INTEGER NN 1"}},
    {TDbKind::dbModifiers,
     "modifier_pages",
     {"page_code TEXT PK", "title TEXT NN", "sort_order INTEGER NN 0", "is_default INTEGER NN 0"}},
    {TDbKind::dbModifiers,
     "modifier_buttons",
     {"id INTEGER PK", "page_code TEXT NN", "zone_code TEXT NN 'LEFT'", "row_idx INTEGER NN",
      "col_idx INTEGER NN", "row_span INTEGER NN 1", "col_span INTEGER NN 1", "button_kind TEXT NN",
      "caption TEXT NN", "modifier_id INTEGER", "target_page TEXT NN ''",
      "function_code TEXT NN ''", "button_color TEXT NN '#EEF1F4'", "text_color TEXT NN '#FFFFFF'",
      "sort_order INTEGER NN 0", "is_visible INTEGER NN 1"}},
    {TDbKind::dbAttendance,
     "attendance_entries",
     {"id INTEGER PK", "user_id INTEGER NN", "user_number INTEGER NN", "user_name TEXT NN ''",
      "clock_in_at TEXT NN", "clock_out_at TEXT NN ''", "shift_id TEXT NN ''",
      "till_group_number INTEGER NN 1", "origin_device_id TEXT NN ''",
      "forced_clock_out_by_user_id INTEGER NN 0", "forced_clock_out_by_user_name TEXT NN ''",
      "sync_pending INTEGER NN 1", "created_at TEXT NN datetime('now')"}},
};

// Automatic indexes come from UNIQUE columns and TEXT primary keys.
const std::map<TDbKind, std::vector<std::string>> INDEX_CASES = {
    {TDbKind::dbCore,
     {"idx_order_locations_sort ON order_locations(sort_order,location_name)",
      "idx_refund_reasons_sort ON refund_reasons(sort_order,reason_text)",
      "idx_transfer_locations_sort ON transfer_locations(sort_order,location_name)",
      "sqlite_autoindex_app_settings_1 ON app_settings(k) UNIQUE",
      "sqlite_autoindex_counters_1 ON counters(name) UNIQUE"}},
    {TDbKind::dbUsers,
     {"idx_users_active ON users(is_active)", "idx_users_login_code ON users(login_code) UNIQUE",
      "sqlite_autoindex_users_1 ON users(user_number) UNIQUE"}},
    {TDbKind::dbPrinters,
     {"idx_kitchen_printers_sort ON kitchen_printers(sort_order,printer_code)",
      "idx_rpl_printer_type_order ON receipt_printer_lines(printer_id,line_type,line_order)",
      "sqlite_autoindex_kitchen_printers_1 ON kitchen_printers(printer_code) UNIQUE"}},
    {TDbKind::dbCatalog,
     {"idx_menu_buttons_page ON menu_buttons(page_code,row_idx,col_idx,sort_order)",
      "idx_menu_layout_buttons_page ON menu_layout_buttons(page_code,layout_orientation,"
      "zone_code,row_idx,col_idx,sort_order)",
      "idx_menu_layout_buttons_source ON menu_layout_buttons(source_button_id)",
      "idx_products_department ON products(department_id,sort_order,name)",
      "idx_products_department_unlinked ON products(sales_department_id) WHERE",
      "idx_products_department_unnormalised ON products(sales_department) WHERE",
      "idx_products_sales_department ON products(sales_department_id,sort_order,name)",
      "sqlite_autoindex_catalog_meta_1 ON catalog_meta(k) UNIQUE",
      "sqlite_autoindex_menu_layout_migration_issues_1 ON "
      "menu_layout_migration_issues(source_button_id,reason) UNIQUE",
      "sqlite_autoindex_menu_layout_profiles_1 ON menu_layout_profiles(page_code) UNIQUE",
      "sqlite_autoindex_menu_pages_1 ON menu_pages(page_code) UNIQUE",
      "sqlite_autoindex_product_departments_1 ON product_departments(dept_code) UNIQUE",
      "sqlite_autoindex_product_departments_2 ON product_departments(page_code) UNIQUE",
      "sqlite_autoindex_products_1 ON products(plu_code) UNIQUE",
      "sqlite_autoindex_sales_departments_1 ON sales_departments(department_code) UNIQUE"}},
    {TDbKind::dbModifiers,
     {"idx_modifier_buttons_page ON modifier_buttons(page_code,row_idx,col_idx,sort_order)",
      "idx_modifiers_sort ON modifiers(sort_order,name)",
      "idx_modifiers_type_sort ON modifiers(modifier_type,sort_order,name)",
      "idx_option_menus_sort ON option_menus(sort_order,name)",
      "sqlite_autoindex_modifier_meta_1 ON modifier_meta(k) UNIQUE",
      "sqlite_autoindex_modifier_pages_1 ON modifier_pages(page_code) UNIQUE",
      "sqlite_autoindex_modifiers_1 ON modifiers(modifier_code) UNIQUE",
      "sqlite_autoindex_option_menus_1 ON option_menus(menu_code) UNIQUE"}},
    {TDbKind::dbAttendance,
     {"idx_attendance_clock_in ON attendance_entries(clock_in_at)",
      "idx_attendance_group_open ON attendance_entries(till_group_number,clock_out_at)",
      "idx_attendance_shift_id ON attendance_entries(shift_id) UNIQUE WHERE",
      "idx_attendance_sync_pending ON attendance_entries(sync_pending,id)",
      "idx_attendance_user_open ON attendance_entries(user_id,clock_out_at)"}},
};

// The six databases whose tables and indexes the schema test checks one by one; sales.db is
// checked only for existence, by its literal file name.
const TDbKind OWN_KINDS[] = {TDbKind::dbCore,    TDbKind::dbUsers,     TDbKind::dbPrinters,
                             TDbKind::dbCatalog, TDbKind::dbModifiers, TDbKind::dbAttendance};

// Dumps every schema object of each database as "kind:type|name|tbl_name|sql" rows, ordered by
// type and name, so that any changed, added or dropped table, index or trigger changes the string.
std::string SchemaDump(TStore &AStore)
{
    std::string Dump;
    // Casting the loop counter to TDbKind relies on the kinds being numbered 0 to DB_KIND_COUNT -
    // 1.
    for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind)
        for (const std::string &Row :
             QueryRows(AStore, static_cast<TDbKind>(Kind),
                       "SELECT type,name,tbl_name,sql FROM sqlite_master ORDER BY 1,2;"))
            Dump += std::to_string(Kind) + ":" + Row + "\n";
    return Dump;
}

// The seeded rows that a second start must leave alone.
std::string SeedDump(TStore &AStore)
{
    // Each query orders its rows by key or id so that the two dumps are comparable; device_info
    // has no ORDER BY and is compared as it comes, one seeded row in the fresh-start test.
    const std::pair<TDbKind, const char *> QUERIES[] = {
        {TDbKind::dbCore, "SELECT * FROM app_settings ORDER BY k;"},
        {TDbKind::dbCore, "SELECT * FROM counters ORDER BY name;"},
        {TDbKind::dbCore, "SELECT * FROM refund_reasons ORDER BY id;"},
        {TDbKind::dbCore, "SELECT * FROM transfer_locations ORDER BY id;"},
        {TDbKind::dbCore, "SELECT * FROM order_locations ORDER BY id;"},
        {TDbKind::dbCore, "SELECT * FROM device_info;"},
        {TDbKind::dbUsers, "SELECT * FROM users ORDER BY id;"},
        {TDbKind::dbPrinters, "SELECT * FROM receipt_printers ORDER BY id;"},
        {TDbKind::dbPrinters, "SELECT * FROM receipt_printer_lines ORDER BY id;"},
    };
    std::string Dump;
    // Each row is prefixed by its query, so identical rows from different tables still give
    // different lines.
    for (const auto &[Kind, Sql] : QUERIES)
        for (const std::string &Row : QueryRows(AStore, Kind, Sql))
            Dump += std::string(Sql) + " " + Row + "\n";
    return Dump;
}

using TSchemaTest = TStoreTest;

} // namespace

TEST_F(TSchemaTest, EveryDatabaseHoldsExactlyTheExpectedTablesColumnsAndIndexes)
{
    // Builds, per database, the list of table names expected there while checking each table's
    // columns along the way.
    std::map<TDbKind, std::vector<std::string>> ExpectedTables;
    for (const TTableCase &Case : TABLE_CASES) {
        ExpectedTables[Case.Kind].push_back(Case.Table);
        EXPECT_EQ(ColumnDefinitions(Store(), Case.Kind, Case.Table), Case.Columns) << Case.Table;
    }
    for (TDbKind Kind : OWN_KINDS) {
        const std::string Name = TStore::DbFileName(Kind);
        // sqlite_sequence is excluded because SQLite creates it for itself once a table uses
        // AUTOINCREMENT, so it is not part of the declared schema.
        EXPECT_EQ(QueryRows(Store(), Kind,
                            "SELECT name FROM sqlite_master WHERE type='table' AND "
                            "name<>'sqlite_sequence' ORDER BY name;"),
                  Sorted(ExpectedTables[Kind]))
            << Name;
        // at() throws if a kind in OWN_KINDS has no entry in INDEX_CASES, so a new database kind
        // must get an index list here before this test can pass.
        EXPECT_EQ(IndexDefinitions(Store(), Kind), Sorted(INDEX_CASES.at(Kind))) << Name;
        // No database may hold triggers, so any rule the schema enforces must come from columns,
        // keys and indexes.
        EXPECT_TRUE(QueryRows(Store(), Kind, "SELECT name FROM sqlite_master WHERE type='trigger';")
                        .empty())
            << Name;
    }
}

TEST_F(TSchemaTest, ConstraintsRefuseWhatTheSchemaForbids)
{
    struct TCase {
        TDbKind Kind;
        const char *Sql;
    };
    // Each statement must be refused with EPosError; the users rows clash with the seeded
    // administrator, who has user number 1 and login code '1', and the last two cases insert the
    // same unique key twice in one statement.
    const TCase CASES[] = {
        {TDbKind::dbCore, "INSERT INTO device_info (id) VALUES (2);"},
        {TDbKind::dbUsers, "INSERT INTO users (user_number, login_code) VALUES (1, '99');"},
        {TDbKind::dbUsers, "INSERT INTO users (user_number, login_code) VALUES (50, '1');"},
        {TDbKind::dbCatalog,
         "INSERT INTO menu_layout_profiles (page_code, layout_orientation) VALUES ('X', "
         "'PORTRAIT');"},
        {TDbKind::dbCatalog,
         "INSERT INTO menu_layout_profiles (page_code, grid_format) VALUES ('X', 'OTHER');"},
        {TDbKind::dbCatalog,
         "INSERT INTO menu_layout_profiles (page_code, migration_state) VALUES ('X', 'DONE');"},
        {TDbKind::dbCatalog,
         "INSERT INTO menu_layout_migration_issues (source_button_id, reason) VALUES (7, 'r'), "
         "(7, 'r');"},
        {TDbKind::dbAttendance,
         "INSERT INTO attendance_entries (user_id, user_number, clock_in_at, shift_id) VALUES "
         "(1, 1, 't', 'abc'), (1, 1, 't', 'abc');"},
    };
    // The Sql text is streamed into the failure message, so a statement that is wrongly accepted
    // names itself.
    for (const TCase &Case : CASES)
        EXPECT_THROW(Store().Sql().ExecDirect(Case.Kind, Case.Sql), EPosError) << Case.Sql;

    // Entries from before shift ids share the blank one.
    Store().Sql().ExecDirect(TDbKind::dbAttendance,
                             "INSERT INTO attendance_entries (user_id, user_number, clock_in_at) "
                             "VALUES (1, 1, 't'), (2, 2, 't');");
}

// Capturing both dumps before Restart() means any start-up step that rewrites schema SQL or
// reseeds existing rows makes the later comparison fail.
TEST_F(TSchemaTest, SecondStartChangesNeitherSchemaNorSeeds)
{
    const std::string Schema = SchemaDump(Store());
    const std::string Seeds = SeedDump(Store());
    Restart();
    // After the restart the store must no longer report a fresh installation, because its database
    // files already exist.
    EXPECT_FALSE(Store().FreshInstallation());
    EXPECT_EQ(SchemaDump(Store()), Schema);
    EXPECT_EQ(SeedDump(Store()), Seeds);
}

TEST_F(TSchemaTest, FreshStartSeedsSettingsCountersReasonsLocationsAdminAndPrinter)
{
    // All six owned database files must exist after a fresh start, even those that hold no seeded
    // rows.
    for (TDbKind Kind : OWN_KINDS)
        EXPECT_TRUE(std::filesystem::exists(Store().DbPath(TStore::DbFileName(Kind))));
    EXPECT_TRUE(std::filesystem::exists(Store().DbPath("sales.db")));

    // Sorting the joined "k|v" strings gives the same order as ORDER BY k only because no key here
    // is a prefix of another key; with keys "a" and "a_b", '|' sorts after '_' and the two orders
    // would differ.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCore, "SELECT k, v FROM app_settings ORDER BY k;"),
              Sorted({"vat_rate|20", "charge_vat|1", "allow_negative_stock|0", "kiosk_mode|0",
                      "locations_enabled|1", "modifier_menu_enabled|1",
                      "clerk_idle_logout_seconds|30", "clerk_sign_off_after_order|1",
                      "modifier_window_persists|0", "modifier_display_mode|MENU",
                      "daily_reconciliation_enabled|0", "allow_z_read_while_clocked_in|0",
                      "till_group_number|1", "default_admin_login_code|1"}));
    // A fresh store has exactly one counter, sale_no, starting at 0.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCore, "SELECT name, value FROM counters;"),
              std::vector<std::string>{"sale_no|0"});
    EXPECT_EQ(
        QueryRows(Store(), TDbKind::dbCore,
                  "SELECT reason_text, sort_order, is_active FROM refund_reasons ORDER BY id;"),
        (std::vector<std::string>{"Customer changed mind|1|1", "Incorrect item sold|2|1",
                                  "Quality issue|3|1", "Overcharge|4|1"}));
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCore,
                        "SELECT location_name, sort_order, is_active FROM transfer_locations;"),
              std::vector<std::string>{"Offsite Transfer|1|1"});
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCore,
                        "SELECT location_name, sort_order, is_active FROM order_locations "
                        "ORDER BY id;"),
              (std::vector<std::string>{"Eat In|1|1", "Outside|2|1", "Take Away|3|1"}));
    // "1|" means one row with id 1 and an empty device_id.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCore, "SELECT id, device_id FROM device_info;"),
              std::vector<std::string>{"1|"});

    // The seeded administrator is clerk 1, whose login code is the "1" stored as
    // default_admin_login_code above.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbUsers,
                        "SELECT user_number,display_name,user_type FROM users;"),
              std::vector<std::string>{"1|Admin|ADMIN"});
    // The administrator holds every right checked here, but compulsory_clock_in is 0, so that
    // clerk need not clock in.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbUsers,
                        "SELECT login_code, is_manager, is_active, allow_refunds, allow_x_read, "
                        "allow_y_read, allow_no_sale, compulsory_clock_in FROM users;"),
              std::vector<std::string>{"1|1|1|1|1|1|1|0"});

    EXPECT_EQ(QueryRows(Store(), TDbKind::dbPrinters,
                        "SELECT printer_name, port_name, baud_rate, data_bits, parity, stop_bits, "
                        "printer_type, is_default FROM receipt_printers;"),
              std::vector<std::string>{"Main Receipt Printer|COM1|9600|8|N|1|USB|1"});
    // On a store that already has its default receipt printer, this returns that printer's id,
    // which the expected lines below use.
    const int32_t PrinterId = Store().Printers().EnsureDefaultReceiptPrinterId();
    std::vector<std::string> ExpectedLines;
    // 2 line types times 10 orders gives 20 empty lines; FOOTER comes first because ORDER BY
    // line_type sorts it before HEADER.
    for (const char *LineType : {"FOOTER", "HEADER"})
        for (int Order = 1; Order <= 10; ++Order)
            ExpectedLines.push_back(std::to_string(PrinterId) + "|" + LineType + "|" +
                                    std::to_string(Order) + "|");
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbPrinters,
                        "SELECT printer_id, line_type, line_order, line_text FROM "
                        "receipt_printer_lines ORDER BY line_type, line_order;"),
              ExpectedLines);
}

TEST_F(TSchemaTest, SeedsRefillOnlyWhatIsMissing)
{
    // Kept so that after the restart the test can show the default printer was reused, not created
    // again.
    const int32_t PrinterId = Store().Printers().EnsureDefaultReceiptPrinterId();
    // Each edit below is one case for the restart: a changed value that must survive, a deleted
    // setting, a moved counter, an emptied table, a flag turned off, a deleted printer line and an
    // edited printer line.
    Store().Sql().ExecDirect(TDbKind::dbCore, "UPDATE app_settings SET v='15' WHERE k='vat_rate';");
    Store().Sql().ExecDirect(TDbKind::dbCore, "DELETE FROM app_settings WHERE k='kiosk_mode';");
    Store().Sql().ExecDirect(TDbKind::dbCore, "UPDATE counters SET value=41;");
    Store().Sql().ExecDirect(TDbKind::dbCore, "DELETE FROM refund_reasons;");
    Store().Sql().ExecDirect(TDbKind::dbCore, "UPDATE order_locations SET is_active=0 WHERE id=1;");
    Store().Sql().ExecDirect(TDbKind::dbPrinters,
                             "DELETE FROM receipt_printer_lines WHERE line_type='HEADER' AND "
                             "line_order=7;");
    Store().Sql().ExecDirect(TDbKind::dbPrinters,
                             "UPDATE receipt_printer_lines SET line_text='Zelko Cafe' WHERE "
                             "line_type='HEADER' AND line_order=1;");
    // A new administrator code is used when the clerks are seeded again.
    Store().Sql().ExecDirect(TDbKind::dbUsers, "DELETE FROM users;");
    Store().Sql().ExecDirect(TDbKind::dbCore,
                             "UPDATE app_settings SET v='7' WHERE k='default_admin_login_code';");

    // Seeding runs again here, on files that already exist.
    Restart();

    // The "<missing>" fallback makes an absent key distinguishable from one whose value is empty.
    auto Setting = [this](const char *AKey) {
        return Store().Sql().QueryString(TDbKind::dbCore,
                                         "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;", {AKey},
                                         "<missing>");
    };
    // An existing setting keeps its edited value, while the deleted kiosk_mode comes back with its
    // default of 0.
    EXPECT_EQ(Setting("vat_rate"), "15");
    EXPECT_EQ(Setting("kiosk_mode"), "0");
    // The counter keeps 41; the -1 fallback would show the row itself was lost.
    EXPECT_EQ(Store().Sql().QueryInteger(TDbKind::dbCore, "SELECT value FROM counters;", {}, -1),
              41);
    // The emptied table gets all four reasons back.
    EXPECT_EQ(
        Store().Sql().QueryInteger(TDbKind::dbCore, "SELECT COUNT(*) FROM refund_reasons;", {}, -1),
        4);
    // Eat In stays inactive; a row that still exists is not reset to its seeded values.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCore,
                        "SELECT location_name, is_active FROM order_locations ORDER BY id;"),
              (std::vector<std::string>{"Eat In|0", "Outside|1", "Take Away|1"}));
    // The same id as before the restart, so no second default printer was added.
    EXPECT_EQ(Store().Printers().EnsureDefaultReceiptPrinterId(), PrinterId);
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbPrinters,
                        "SELECT line_order, line_text FROM receipt_printer_lines WHERE "
                        "line_type='HEADER' AND line_order IN (1, 7) ORDER BY line_order;"),
              (std::vector<std::string>{"1|Zelko Cafe", "7|"}));
    // Recreating only the deleted line brings the total back to 20, so no duplicate lines were
    // added.
    EXPECT_EQ(Store().Sql().QueryInteger(TDbKind::dbPrinters,
                                         "SELECT COUNT(*) FROM receipt_printer_lines;", {}, -1),
              20);
    // With the users table emptied, the administrator is seeded again with login code 7, read from
    // default_admin_login_code.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbUsers, "SELECT user_number, login_code FROM users;"),
              std::vector<std::string>{"1|7"});
}

TEST_F(TSchemaTest, OneTimeRepairsRunOnlyWhileTheirMarkerIsMissing)
{
    // Three test departments, each with its own page code, because dept_code and page_code are
    // each unique in product_departments.
    Store().Sql().ExecDirect(
        TDbKind::dbCatalog,
        "INSERT INTO product_departments (dept_code, dept_name, page_code) VALUES "
        "('TST_HOT', 'Hot Drinks', 'TST_P1'), ('TST_MAIN', 'Mains', 'TST_P2'), "
        "('TST_MISC', 'Other', 'TST_P3');");
    // The first insert gives plu codes such as 'TST_' || 'TST_HOT' = 'TST_TST_HOT' with a blank
    // sales department, and the second adds a product whose sales department text has surrounding
    // spaces and mixed case.
    Store().Sql().ExecDirect(
        TDbKind::dbCatalog,
        "INSERT INTO products (department_id, plu_code, name, price, tax_rate, "
        "sales_department) SELECT id, 'TST_' || dept_code, dept_name, 1, 0.05, '' FROM "
        "product_departments WHERE dept_code LIKE 'TST_%';"
        "INSERT INTO products (plu_code, name, price, tax_rate, sales_department) "
        "VALUES ('TST_BAR', 'Bar item', 1, 0.05, ' Bar ');");
    Store().Sql().ExecDirect(TDbKind::dbModifiers,
                             "INSERT INTO modifiers (modifier_code, name, tax_rate) VALUES "
                             "('TST_M', 'Extra', 0.05);");
    // Tax rates are compared as whole percents, so 0.05 reads as 5 and 0.20 as 20, with no
    // floating-point equality involved; '-' marks a product not linked to any sales department.
    const std::string ProductsSql =
        "SELECT p.plu_code, p.sales_department, COALESCE(s.department_name, '-'), "
        "CAST(ROUND(p.tax_rate * 100) AS INTEGER) FROM products p LEFT JOIN sales_departments s "
        "ON s.id = p.sales_department_id WHERE p.plu_code LIKE 'TST_%' ORDER BY p.plu_code;";
    const std::string ModifierSql = "SELECT CAST(ROUND(tax_rate * 100) AS INTEGER) FROM modifiers "
                                    "WHERE modifier_code='TST_M';";

    // The first start stored the markers: only the every-start clean-up applies.
    Restart();
    // With the markers already present, ' Bar ' is only trimmed and upper-cased to BAR and stays
    // unlinked, and every rate stays at 5.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCatalog, ProductsSql),
              (std::vector<std::string>{"TST_BAR|BAR|-|5", "TST_TST_HOT||-|5", "TST_TST_MAIN||-|5",
                                        "TST_TST_MISC||-|5"}));
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbModifiers, ModifierSql), std::vector<std::string>{"5"});

    // Deleting all markers and restoring the untidy text makes the next start run the one-time
    // repairs against the same rows again.
    Store().Sql().ExecDirect(TDbKind::dbCatalog, "DELETE FROM catalog_meta;"
                                                 "UPDATE products SET sales_department=' Bar ' "
                                                 "WHERE plu_code='TST_BAR';");
    Store().Sql().ExecDirect(TDbKind::dbModifiers, "DELETE FROM modifier_meta;");
    Restart();
    // Now HOT maps to DRINK and MAIN to FOOD, MISC stays blank and unlinked, BAR is linked to the
    // Bar department, and every rate becomes 20.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCatalog, ProductsSql),
              (std::vector<std::string>{"TST_BAR|BAR|Bar|20", "TST_TST_HOT|DRINK|Drink|20",
                                        "TST_TST_MAIN|FOOD|Food|20", "TST_TST_MISC||-|20"}));
    // FOOD and DRINK get sort orders 1 and 2, and BAR gets 100.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCatalog,
                        "SELECT department_code, department_name, sort_order, is_active FROM "
                        "sales_departments WHERE department_code IN ('FOOD','DRINK','BAR') "
                        "ORDER BY sort_order, department_code;"),
              (std::vector<std::string>{"FOOD|Food|1|1", "DRINK|Drink|2|1", "BAR|Bar|100|1"}));
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbModifiers, ModifierSql),
              std::vector<std::string>{"20"});
    // The repairs leave behind the three markers that stop them from running on later starts.
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbCatalog, "SELECT k, v FROM catalog_meta ORDER BY k;"),
              (std::vector<std::string>{"canonical_menu_layout_format|ZELKO_GRID_16X10_V1",
                                        "sales_department_seeded|1", "tax_rate_standardized|1"}));

    // Rates set after the repair survive later starts.
    Store().Sql().ExecDirect(TDbKind::dbCatalog, "UPDATE products SET tax_rate=0.05;");
    Store().Sql().ExecDirect(TDbKind::dbModifiers, "UPDATE modifiers SET tax_rate=0.05;");
    Restart();
    // The UPDATE above had no WHERE, so every product, not only the test ones, must still be at
    // 0.05 after the restart.
    EXPECT_EQ(Store().Sql().QueryInteger(TDbKind::dbCatalog,
                                         "SELECT COUNT(*) FROM products WHERE tax_rate<>0.05;", {},
                                         -1),
              0);
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbModifiers, ModifierSql), std::vector<std::string>{"5"});
}

namespace {

// A users database from before clerk types, rights and login codes.
class TSchemaUpgradeTest : public TStoreTest {
protected:
    // Writes an older users database into the data directory before the store is built, so that
    // InitAll() finds existing rows and upgrades them.
    void SetUp() override
    {
        FDir = std::make_unique<TTempDir>();
        // Path() is joined to "data" with no separator, so it must already end with one.
        std::filesystem::create_directories(FDir->Path() + "data");
        {
            TSqlConnection Connection;
            Connection.SetDatabaseName(FDir->Path() + "data/users.db");
            Connection.Open();
            Connection.ExecuteDirect(
                "CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, user_number INTEGER "
                "NOT NULL UNIQUE, display_name TEXT NOT NULL DEFAULT '', is_manager INTEGER NOT "
                "NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL "
                "DEFAULT (datetime('now')));"
                "INSERT INTO users (user_number, display_name, is_manager, is_active) VALUES "
                "(1, 'Owner', 0, 1), (2, 'Sam', 1, 1), (3, 'Kim', 0, 0);");
            // The connection is closed, and destroyed at the closing brace, before the store opens
            // the same file.
            Connection.Close();
        }
        FStore = std::make_unique<TStore>(FDir->Path());
        // Creates or upgrades every database; for users.db this is the upgrade path, since the
        // file already holds the old table.
        FStore->InitAll();
    }
};

} // namespace

TEST_F(TSchemaUpgradeTest, OlderUsersSchemaGainsEveryColumnAndKeepsItsRows)
{
    // An existing users database is enough for the store to report that this is not a fresh
    // installation.
    EXPECT_FALSE(Store().FreshInstallation());
    const auto UsersCase =
        std::find_if(TABLE_CASES.begin(), TABLE_CASES.end(),
                     [](const TTableCase &ACase) { return std::string(ACase.Table) == "users"; });
    ASSERT_NE(UsersCase, TABLE_CASES.end());
    // The upgraded table must match the fresh schema exactly, including column order, so the added
    // columns have to follow created_at in the same order they have in TABLE_CASES.
    EXPECT_EQ(ColumnDefinitions(Store(), TDbKind::dbUsers, "users"), UsersCase->Columns);
    // Each clerk's login code comes out equal to their user number; clerk 2, a manager, becomes
    // MANAGER with refunds and X reads, and inactive clerk 3 becomes STANDARD with no rights.
    const std::string UsersSql =
        "SELECT user_number, display_name, is_active, user_type, is_manager, login_code, "
        "allow_refunds, allow_x_read, allow_y_read, allow_no_sale FROM users ORDER BY id;";
    // No administrator is seeded over existing clerks; clerk 1 becomes the administrator.
    EXPECT_EQ(
        QueryRows(Store(), TDbKind::dbUsers, UsersSql),
        (std::vector<std::string>{"1|Owner|1|ADMIN|1|1|1|1|1|1", "2|Sam|1|MANAGER|1|2|1|1|0|0",
                                  "3|Kim|0|STANDARD|0|3|0|0|0|0"}));

    // Managers regain refunds and X reads; other rights and other clerks are left alone.
    Store().Sql().ExecDirect(TDbKind::dbUsers,
                             "UPDATE users SET allow_refunds=0, allow_y_read=1 WHERE user_number=2;"
                             "UPDATE users SET allow_refunds=1, user_type='trainee' WHERE "
                             "user_number=3;"
                             "UPDATE users SET user_type='MANAGER', allow_no_sale=0 WHERE "
                             "user_number=1;");
    // The restart applies the upgrade rules again to the edited rows.
    Restart();
    // Clerk 1 goes back to ADMIN with no-sale restored, clerk 2 gets refunds back and keeps the Y
    // read set above, and clerk 3's type is upper-cased to TRAINEE while keeping refunds.
    EXPECT_EQ(
        QueryRows(Store(), TDbKind::dbUsers, UsersSql),
        (std::vector<std::string>{"1|Owner|1|ADMIN|1|1|1|1|1|1", "2|Sam|1|MANAGER|1|2|1|1|1|0",
                                  "3|Kim|0|TRAINEE|0|3|1|0|0|0"}));
}
