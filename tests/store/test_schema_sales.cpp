// The sales database's schema: its tables, columns, indexes and triggers, the order they are
// made in, upgrades of older files, the repairs run at each start and the two kinds of trigger.
#include "uTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// Describes one table as the first test expects it. Each column string is what DescribeColumns
// builds from SQLite's own metadata, so the strings must follow the declared column order. The
// upgrade test compares only the column names, sorted, so an upgraded table may hold the same
// columns in another order or with other attributes.
struct TExpectedTable {
    std::string Name;
    // "name TYPE[ PRIMARY KEY[ AUTOINCREMENT]][ NOT NULL][ UNIQUE][ DEFAULT value]", in order.
    std::vector<std::string> Columns;
};

// Every table this database owns after a start. ExpectedTableNames sorts the names, so only
// Snapshot depends on the order here. Defaults are written as the text SQLite reports for them.
// Text defaults therefore keep their quotes ('GBP', and '' for an empty string), and numbers
// appear as written, such as 0.20.
const std::vector<TExpectedTable> EXPECTED_TABLES = {
    {"sales",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "sale_no INTEGER NOT NULL", "order_no INTEGER",
      "sale_datetime TEXT NOT NULL", "user_id INTEGER NOT NULL", "subtotal REAL NOT NULL DEFAULT 0",
      "tax REAL NOT NULL DEFAULT 0", "total REAL NOT NULL DEFAULT 0",
      "discount_amount REAL NOT NULL DEFAULT 0", "location_id INTEGER NOT NULL DEFAULT 0",
      "location_name TEXT NOT NULL DEFAULT ''", "status TEXT NOT NULL DEFAULT 'PAID'",
      "notes TEXT NOT NULL DEFAULT ''", "currency_code TEXT NOT NULL DEFAULT 'GBP'"}},
    {"sale_lines",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "sale_id INTEGER NOT NULL", "order_no INTEGER",
      "product_id TEXT NOT NULL", "product_name TEXT NOT NULL", "qty REAL NOT NULL",
      "unit_price REAL NOT NULL", "stock_multiplier REAL NOT NULL DEFAULT 1",
      "discount_amount REAL NOT NULL DEFAULT 0", "discount_caption TEXT NOT NULL DEFAULT ''",
      "line_total REAL NOT NULL"}},
    {"restaurant_tables",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "table_name TEXT NOT NULL UNIQUE",
      "area_name TEXT NOT NULL DEFAULT 'Main Floor'", "seats INTEGER NOT NULL DEFAULT 4",
      "sort_order INTEGER NOT NULL DEFAULT 0", "is_active INTEGER NOT NULL DEFAULT 1"}},
    {"bills",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "bill_no INTEGER NOT NULL UNIQUE",
      "display_bill_no INTEGER NOT NULL DEFAULT 0",
      "external_order_number TEXT NOT NULL DEFAULT ''",
      "business_date TEXT NOT NULL DEFAULT ''",
      "table_id INTEGER",
      "user_id INTEGER NOT NULL",
      "user_name TEXT NOT NULL DEFAULT ''",
      "status TEXT NOT NULL DEFAULT 'OPEN'",
      "opened_at TEXT NOT NULL DEFAULT datetime('now')",
      "closed_at TEXT",
      "payment_method TEXT NOT NULL DEFAULT ''",
      "notes TEXT NOT NULL DEFAULT ''",
      "customer_name TEXT NOT NULL DEFAULT ''",
      "location_id INTEGER NOT NULL DEFAULT 0",
      "location_name TEXT NOT NULL DEFAULT ''",
      "discount_amount REAL NOT NULL DEFAULT 0",
      "discount_caption TEXT NOT NULL DEFAULT ''",
      "subtotal REAL NOT NULL DEFAULT 0",
      "tax REAL NOT NULL DEFAULT 0",
      "total REAL NOT NULL DEFAULT 0",
      "online_subtotal_pence INTEGER NOT NULL DEFAULT -1",
      "online_tax_pence INTEGER NOT NULL DEFAULT -1",
      "online_total_pence INTEGER NOT NULL DEFAULT -1",
      "currency_code TEXT NOT NULL DEFAULT 'GBP'"}},
    {"bill_audit",
     {"local_bill_id INTEGER PRIMARY KEY",
      "internal_bill_no INTEGER NOT NULL DEFAULT 0",
      "bill_no INTEGER NOT NULL DEFAULT 0",
      "business_date TEXT NOT NULL DEFAULT ''",
      "opened_at TEXT NOT NULL DEFAULT ''",
      "closed_at TEXT NOT NULL DEFAULT ''",
      "user_id INTEGER NOT NULL DEFAULT 0",
      "user_name TEXT NOT NULL DEFAULT ''",
      "table_id INTEGER NOT NULL DEFAULT 0",
      "customer_name TEXT NOT NULL DEFAULT ''",
      "location_name TEXT NOT NULL DEFAULT ''",
      "status TEXT NOT NULL DEFAULT 'OPEN'",
      "payment_method TEXT NOT NULL DEFAULT ''",
      "notes TEXT NOT NULL DEFAULT ''",
      "subtotal REAL NOT NULL DEFAULT 0",
      "tax REAL NOT NULL DEFAULT 0",
      "total REAL NOT NULL DEFAULT 0",
      "currency_code TEXT NOT NULL DEFAULT 'GBP'",
      "sale_no INTEGER NOT NULL DEFAULT 0",
      "sync_pending INTEGER NOT NULL DEFAULT 1",
      "updated_at TEXT NOT NULL DEFAULT datetime('now')"}},
    {"sales_meta", {"k TEXT PRIMARY KEY", "v TEXT NOT NULL DEFAULT ''"}},
    {"bill_lines",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "bill_id INTEGER NOT NULL",
      "product_id INTEGER NOT NULL", "product_name TEXT NOT NULL", "qty REAL NOT NULL DEFAULT 1",
      "unit_price REAL NOT NULL", "stock_multiplier REAL NOT NULL DEFAULT 1",
      "tax_rate REAL NOT NULL DEFAULT 0.20", "discount_amount REAL NOT NULL DEFAULT 0",
      "discount_caption TEXT NOT NULL DEFAULT ''", "line_total REAL NOT NULL DEFAULT 0"}},
    {"bill_line_modifiers",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "bill_line_id INTEGER NOT NULL",
      "modifier_id INTEGER NOT NULL", "modifier_code TEXT NOT NULL DEFAULT ''",
      "modifier_name TEXT NOT NULL", "qty REAL NOT NULL DEFAULT 1",
      "price_delta REAL NOT NULL DEFAULT 0", "line_total REAL NOT NULL DEFAULT 0"}},
    {"bill_tenders",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "bill_id INTEGER NOT NULL",
      "tender_code TEXT NOT NULL DEFAULT ''", "tender_caption TEXT NOT NULL DEFAULT ''",
      "amount REAL NOT NULL DEFAULT 0", "provider TEXT NOT NULL DEFAULT ''",
      "external_reference TEXT NOT NULL DEFAULT ''",
      "created_at TEXT NOT NULL DEFAULT datetime('now')"}},
    {"age_checks",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "checked_at TEXT NOT NULL DEFAULT datetime('now')",
      "date_of_birth TEXT NOT NULL", "age_years INTEGER NOT NULL", "id_seen INTEGER NOT NULL",
      "id_type TEXT NOT NULL DEFAULT ''", "id_number TEXT NOT NULL DEFAULT ''",
      "outcome TEXT NOT NULL", "user_id INTEGER NOT NULL", "user_name TEXT NOT NULL",
      "local_bill_id INTEGER NOT NULL DEFAULT 0", "sync_pending INTEGER NOT NULL DEFAULT 1"}},
    {"tender_cancellation_audit",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "cancelled_at TEXT NOT NULL DEFAULT datetime('now')",
      "bill_id INTEGER NOT NULL", "tender_id INTEGER NOT NULL", "tender_code TEXT NOT NULL",
      "tender_caption TEXT NOT NULL", "amount REAL NOT NULL", "user_id INTEGER NOT NULL",
      "user_name TEXT NOT NULL"}},
    {"bill_kitchen_messages",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "bill_id INTEGER NOT NULL",
      "message_text TEXT NOT NULL DEFAULT ''", "created_at TEXT NOT NULL DEFAULT datetime('now')"}},
    {"online_order_receipts",
     {"order_key TEXT PRIMARY KEY", "order_id TEXT NOT NULL DEFAULT ''",
      "confirmation_code TEXT NOT NULL DEFAULT ''", "status TEXT NOT NULL DEFAULT ''",
      "local_bill_id INTEGER NOT NULL DEFAULT 0", "message TEXT NOT NULL DEFAULT ''",
      "print_state TEXT NOT NULL DEFAULT 'NOT_REQUIRED'", "print_message TEXT NOT NULL DEFAULT ''",
      "ack_pending INTEGER NOT NULL DEFAULT 1", "received_at TEXT NOT NULL DEFAULT datetime('now')",
      "updated_at TEXT NOT NULL DEFAULT datetime('now')"}},
    {"sale_line_modifiers",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "sale_line_id INTEGER NOT NULL",
      "modifier_id INTEGER NOT NULL", "modifier_code TEXT NOT NULL DEFAULT ''",
      "modifier_name TEXT NOT NULL", "qty REAL NOT NULL DEFAULT 1",
      "price_delta REAL NOT NULL DEFAULT 0", "line_total REAL NOT NULL DEFAULT 0"}},
    {"backoffice_upload_queue",
     {"sale_id INTEGER PRIMARY KEY", "queued_at TEXT NOT NULL DEFAULT datetime('now')"}},
    {"backoffice_upload_queue_meta",
     {"id INTEGER PRIMARY KEY", "initialised INTEGER NOT NULL DEFAULT 0"}},
    {"stock_in_batches",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "stock_in_datetime TEXT NOT NULL DEFAULT datetime('now')",
      "user_id INTEGER NOT NULL DEFAULT 0", "user_name TEXT NOT NULL DEFAULT ''",
      "notes TEXT NOT NULL DEFAULT ''"}},
    {"stock_in_lines",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "batch_id INTEGER NOT NULL",
      "item_kind TEXT NOT NULL", "item_id INTEGER NOT NULL", "item_code TEXT NOT NULL DEFAULT ''",
      "item_name TEXT NOT NULL DEFAULT ''", "qty_received REAL NOT NULL DEFAULT 0",
      "measure_caption TEXT NOT NULL DEFAULT ''", "measure_quantity REAL NOT NULL DEFAULT 0",
      "stock_multiplier REAL NOT NULL DEFAULT 1", "stock_before REAL NOT NULL DEFAULT 0",
      "stock_after REAL NOT NULL DEFAULT 0"}},
    {"waste_batches",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "waste_datetime TEXT NOT NULL DEFAULT datetime('now')", "user_id INTEGER NOT NULL DEFAULT 0",
      "user_name TEXT NOT NULL DEFAULT ''", "notes TEXT NOT NULL DEFAULT ''"}},
    {"waste_lines",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "batch_id INTEGER NOT NULL",
      "item_kind TEXT NOT NULL", "item_id INTEGER NOT NULL", "item_code TEXT NOT NULL DEFAULT ''",
      "item_name TEXT NOT NULL DEFAULT ''", "qty_wasted REAL NOT NULL DEFAULT 0",
      "measure_caption TEXT NOT NULL DEFAULT ''", "measure_quantity REAL NOT NULL DEFAULT 0",
      "stock_multiplier REAL NOT NULL DEFAULT 1", "stock_before REAL NOT NULL DEFAULT 0",
      "stock_after REAL NOT NULL DEFAULT 0"}},
    {"stock_transfer_batches",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "transfer_datetime TEXT NOT NULL DEFAULT datetime('now')",
      "user_id INTEGER NOT NULL DEFAULT 0", "user_name TEXT NOT NULL DEFAULT ''",
      "transfer_location_id INTEGER NOT NULL DEFAULT 0",
      "transfer_location_name TEXT NOT NULL DEFAULT ''", "notes TEXT NOT NULL DEFAULT ''"}},
    {"stock_transfer_lines",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "batch_id INTEGER NOT NULL",
      "item_kind TEXT NOT NULL", "item_id INTEGER NOT NULL", "item_code TEXT NOT NULL DEFAULT ''",
      "item_name TEXT NOT NULL DEFAULT ''", "qty_transferred REAL NOT NULL DEFAULT 0",
      "measure_caption TEXT NOT NULL DEFAULT ''", "measure_quantity REAL NOT NULL DEFAULT 0",
      "stock_multiplier REAL NOT NULL DEFAULT 1", "stock_before REAL NOT NULL DEFAULT 0",
      "stock_after REAL NOT NULL DEFAULT 0"}},
    {"z_reads",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "read_at TEXT NOT NULL DEFAULT datetime('now')",
      "user_id INTEGER NOT NULL DEFAULT 0", "user_name TEXT NOT NULL DEFAULT ''",
      "last_z_read_at TEXT NOT NULL DEFAULT ''", "period_start_at TEXT NOT NULL DEFAULT ''",
      "period_end_at TEXT NOT NULL DEFAULT ''", "from_sale_id INTEGER NOT NULL DEFAULT 0",
      "to_sale_id INTEGER NOT NULL DEFAULT 0", "transaction_count INTEGER NOT NULL DEFAULT 0",
      "cash_total REAL NOT NULL DEFAULT 0", "cash_refund_total REAL NOT NULL DEFAULT 0",
      "card_total REAL NOT NULL DEFAULT 0", "card_refund_total REAL NOT NULL DEFAULT 0",
      "online_total REAL NOT NULL DEFAULT 0", "online_refund_total REAL NOT NULL DEFAULT 0",
      "currency_code TEXT NOT NULL DEFAULT 'GBP'", "total_sales REAL NOT NULL DEFAULT 0"}},
    {"cash_reconciliation_sessions",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT",
      "status TEXT NOT NULL DEFAULT 'OPEN'",
      "opened_at TEXT NOT NULL DEFAULT datetime('now')",
      "opened_by_user_id INTEGER NOT NULL DEFAULT 0",
      "opened_by_user_name TEXT NOT NULL DEFAULT ''",
      "opening_float_pence INTEGER NOT NULL DEFAULT 0",
      "opening_count_json TEXT NOT NULL DEFAULT '{}'",
      "opening_sale_id INTEGER NOT NULL DEFAULT 0",
      "closed_at TEXT NOT NULL DEFAULT ''",
      "closed_by_user_id INTEGER NOT NULL DEFAULT 0",
      "closed_by_user_name TEXT NOT NULL DEFAULT ''",
      "net_cash_sales_pence INTEGER NOT NULL DEFAULT 0",
      "cash_in_pence INTEGER NOT NULL DEFAULT 0",
      "cash_out_pence INTEGER NOT NULL DEFAULT 0",
      "expected_cash_pence INTEGER NOT NULL DEFAULT 0",
      "closing_count_pence INTEGER NOT NULL DEFAULT 0",
      "closing_count_json TEXT NOT NULL DEFAULT '{}'",
      "variance_pence INTEGER NOT NULL DEFAULT 0",
      "retained_float_pence INTEGER NOT NULL DEFAULT 0",
      "retained_count_json TEXT NOT NULL DEFAULT '{}'",
      "removed_cash_pence INTEGER NOT NULL DEFAULT 0",
      "added_float_pence INTEGER NOT NULL DEFAULT 0",
      "currency_code TEXT NOT NULL DEFAULT 'GBP'",
      "z_read_id INTEGER NOT NULL DEFAULT 0",
      "sync_pending INTEGER NOT NULL DEFAULT 1",
      "updated_at TEXT NOT NULL DEFAULT datetime('now')"}},
    {"cash_reconciliation_movements",
     {"id INTEGER PRIMARY KEY AUTOINCREMENT", "session_id INTEGER NOT NULL",
      "movement_type TEXT NOT NULL", "movement_at TEXT NOT NULL DEFAULT datetime('now')",
      "user_id INTEGER NOT NULL DEFAULT 0", "user_name TEXT NOT NULL DEFAULT ''",
      "amount_pence INTEGER NOT NULL DEFAULT 0", "count_json TEXT NOT NULL DEFAULT '{}'",
      "reason TEXT NOT NULL DEFAULT ''", "sync_pending INTEGER NOT NULL DEFAULT 1"}},
};

// "[UNIQUE ]name ON table(columns)[ WHERE condition]", sorted by name.
const std::vector<std::string> EXPECTED_INDEXES = {
    "idx_age_checks_pending ON age_checks(sync_pending,id)",
    "idx_bill_audit_date_number ON bill_audit(business_date,bill_no)",
    "idx_bill_audit_pending ON bill_audit(sync_pending,local_bill_id)",
    "idx_bill_kitchen_messages_bill_id ON bill_kitchen_messages(bill_id,id)",
    "idx_bill_line_modifiers_line ON bill_line_modifiers(bill_line_id)",
    "idx_bill_lines_bill_id ON bill_lines(bill_id)",
    "idx_bill_tenders_bill_id ON bill_tenders(bill_id)",
    "UNIQUE idx_bill_tenders_provider_reference ON bill_tenders(provider,external_reference)"
    " WHERE TRIM(external_reference) <> ''",
    "idx_bills_bill_no ON bills(bill_no)",
    "idx_bills_business_number ON bills(business_date,display_bill_no)",
    "idx_bills_display_missing ON bills(display_bill_no) WHERE display_bill_no<=0",
    "idx_bills_status ON bills(status)",
    "idx_bills_table_status ON bills(table_id,status)",
    "idx_cash_reconciliation_dates ON cash_reconciliation_sessions(opened_at,closed_at)",
    "idx_cash_reconciliation_movements_pending ON cash_reconciliation_movements(sync_pending,id)",
    "idx_cash_reconciliation_movements_session ON cash_reconciliation_movements(session_id,id)",
    "UNIQUE idx_cash_reconciliation_open ON cash_reconciliation_sessions(status)"
    " WHERE status='OPEN'",
    "idx_cash_reconciliation_sessions_pending ON cash_reconciliation_sessions(sync_pending,id)",
    "idx_online_order_receipts_bill ON online_order_receipts(local_bill_id)",
    "idx_online_order_receipts_pending ON online_order_receipts(ack_pending,updated_at)",
    "idx_online_order_receipts_print_state ON online_order_receipts(print_state)",
    "idx_online_order_receipts_unacknowledged ON online_order_receipts(updated_at,order_key) "
    "WHERE ack_pending<>0",
    "idx_restaurant_tables_active ON restaurant_tables(is_active)",
    "idx_sale_line_modifiers_line ON sale_line_modifiers(sale_line_id)",
    "idx_sale_lines_sale_id ON sale_lines(sale_id)",
    "idx_sales_datetime ON sales(sale_datetime)",
    "idx_sales_order_no ON sales(order_no)",
    "idx_sales_sale_no ON sales(sale_no)",
    "idx_sales_status_datetime ON sales(status,sale_datetime,sale_no,subtotal,tax,total)",
    "idx_stock_in_batches_datetime ON stock_in_batches(stock_in_datetime)",
    "idx_stock_in_lines_batch ON stock_in_lines(batch_id)",
    "idx_stock_transfer_batches_datetime ON stock_transfer_batches(transfer_datetime)",
    "idx_stock_transfer_lines_batch ON stock_transfer_lines(batch_id)",
    "idx_waste_batches_datetime ON waste_batches(waste_datetime)",
    "idx_waste_lines_batch ON waste_lines(batch_id)",
    "idx_z_reads_read_at ON z_reads(read_at)",
};

// Each trigger as the text between the leading "CREATE TRIGGER " and " BEGIN " of its stored SQL,
// sorted by name. A FOR EACH ROW or WHEN clause would fall inside that span and would then have to
// appear here too.
const std::vector<std::string> EXPECTED_TRIGGERS = {
    "trg_bill_audit_delete BEFORE DELETE ON bills",
    "trg_bill_audit_insert AFTER INSERT ON bills",
    "trg_bill_audit_update AFTER UPDATE ON bills",
    "trg_sales_backoffice_upload_queue AFTER INSERT ON sales",
};

// What a new file holds, in the order it is made (automatic indexes follow their tables).
const std::vector<std::string> FRESH_CREATION_ORDER = {
    "table sales",
    "table sqlite_sequence",
    "index idx_sales_datetime",
    "index idx_sales_sale_no",
    "index idx_sales_status_datetime",
    "index idx_sales_order_no",
    "table sale_lines",
    "index idx_sale_lines_sale_id",
    "table restaurant_tables",
    "index sqlite_autoindex_restaurant_tables_1",
    "index idx_restaurant_tables_active",
    "table bills",
    "index sqlite_autoindex_bills_1",
    "index idx_bills_status",
    "index idx_bills_table_status",
    "index idx_bills_bill_no",
    "index idx_bills_business_number",
    "index idx_bills_display_missing",
    "table bill_audit",
    "index idx_bill_audit_pending",
    "index idx_bill_audit_date_number",
    "trigger trg_bill_audit_insert",
    "trigger trg_bill_audit_update",
    "trigger trg_bill_audit_delete",
    "table sales_meta",
    "index sqlite_autoindex_sales_meta_1",
    "table bill_lines",
    "index idx_bill_lines_bill_id",
    "table bill_line_modifiers",
    "index idx_bill_line_modifiers_line",
    "table bill_tenders",
    "index idx_bill_tenders_bill_id",
    "table age_checks",
    "index idx_age_checks_pending",
    "table tender_cancellation_audit",
    "index idx_bill_tenders_provider_reference",
    "table bill_kitchen_messages",
    "index idx_bill_kitchen_messages_bill_id",
    "table online_order_receipts",
    "index sqlite_autoindex_online_order_receipts_1",
    "index idx_online_order_receipts_pending",
    "index idx_online_order_receipts_unacknowledged",
    "index idx_online_order_receipts_bill",
    "index idx_online_order_receipts_print_state",
    "table sale_line_modifiers",
    "index idx_sale_line_modifiers_line",
    "table backoffice_upload_queue",
    "table backoffice_upload_queue_meta",
    "trigger trg_sales_backoffice_upload_queue",
    "table stock_in_batches",
    "index idx_stock_in_batches_datetime",
    "table stock_in_lines",
    "index idx_stock_in_lines_batch",
    "table waste_batches",
    "index idx_waste_batches_datetime",
    "table waste_lines",
    "index idx_waste_lines_batch",
    "table stock_transfer_batches",
    "index idx_stock_transfer_batches_datetime",
    "table stock_transfer_lines",
    "index idx_stock_transfer_lines_batch",
    "table z_reads",
    "index idx_z_reads_read_at",
    "table cash_reconciliation_sessions",
    "index idx_cash_reconciliation_open",
    "index idx_cash_reconciliation_dates",
    "index idx_cash_reconciliation_sessions_pending",
    "table cash_reconciliation_movements",
    "index idx_cash_reconciliation_movements_session",
    "index idx_cash_reconciliation_movements_pending",
};

// Tables of this database that their own units create on first use.
const std::set<std::string> OTHER_OWNERS_TABLES = {"sumup_cloud_transactions", "booking_cache_meta",
                                                   "booking_cache", "booking_arrivals"};

// The print_message a start writes for an online order receipt it finds still in ATTEMPTING.
// StartRepairsBillNumbersDatesAndUnfinishedPrints joins it after "FAILED_UNKNOWN|" to build the
// expected row.
const char *const PRINT_UNKNOWN_TEXT =
    "The previous automatic print outcome is unknown; it will not be printed again "
    "automatically.";

// Puts ASeparator between items, never before the first or after the last. {"a","b"} with "|"
// gives "a|b", a single item comes back unchanged, and an empty list gives an empty string.
std::string Join(const std::vector<std::string> &AItems, const std::string &ASeparator)
{
    std::string Result;
    for (size_t Index = 0; Index < AItems.size(); ++Index)
        Result += (Index ? ASeparator : "") + AItems[Index];
    return Result;
}

// Every row of a result as "a|b|c", NULL as "NULL".
std::vector<std::string> Rows(TStore &AStore, const std::string &ASql,
                              const TDbParams &AParams = {})
{
    std::vector<std::string> Result;
    // The query runs against SALES, with AParams bound to the :p1 placeholder the callers' SQL
    // uses.
    auto Query = AStore.Sql().OpenQuery(SALES, ASql, AParams);
    for (; !Query->Eof(); Query->Next()) {
        std::vector<std::string> Fields;
        // Fields are read by position so that any SELECT works. An SQL NULL and the text 'NULL'
        // give the same string. An empty text shows as nothing between two bars, as in
        // "2|12|12|2024-03-02|OPEN||0|GBP|1". Callers that split a row on '|' rely on the leading
        // fields holding no bar.
        for (int Index = 0; Index < Query->FieldCount(); ++Index)
            Fields.push_back(Query->IsNullAt(Index) ? "NULL" : Query->AsStringAt(Index));
        Result.push_back(Join(Fields, "|"));
    }
    return Result;
}

std::vector<std::string> DescribeColumns(TStore &AStore, const std::string &ATable)
{
    // The table's CREATE statement, or an empty string when there is no such table.
    const std::string TableSql = AStore.Sql().QueryString(
        SALES, "SELECT sql FROM sqlite_master WHERE type='table' AND name=:p1;", {ATable}, "");
    // AUTOINCREMENT is looked for in the whole statement rather than per column. SQLite allows it
    // only on a single INTEGER PRIMARY KEY column, so it can belong only to the one pk column.
    const bool AutoIncrement = TableSql.find("AUTOINCREMENT") != std::string::npos;
    std::set<std::string> UniqueColumns;
    // Indexes with origin 'u' come from a UNIQUE constraint in the CREATE TABLE. Primary key
    // indexes have origin 'pk' and CREATE UNIQUE INDEX gives origin 'c', so neither marks a column
    // here. sales_meta.k therefore shows as PRIMARY KEY only, and the unique tender index appears
    // only in DescribeIndexes.
    for (const std::string &Index :
         Rows(AStore, "SELECT name FROM pragma_index_list(:p1) WHERE origin='u';", {ATable})) {
        const auto Columns = Rows(AStore, "SELECT name FROM pragma_index_info(:p1);", {Index});
        // Only single-column constraints mark a column. A UNIQUE over several columns has no
        // per-column form in this format and is skipped.
        if (Columns.size() == 1)
            UniqueColumns.insert(Columns.front());
    }
    std::vector<std::string> Result;
    // "notnull" is quoted because NOTNULL is an SQLite keyword. pk is the column's place in the
    // primary key, and 0 for every other column.
    auto Query = AStore.Sql().OpenQuery(
        SALES, "SELECT name,type,\"notnull\",dflt_value,pk FROM pragma_table_info(:p1);", {ATable});
    for (; !Query->Eof(); Query->Next()) {
        std::string Text = Query->AsString("name") + " " + Query->AsString("type");
        // For example, sales.id (pk 1, with AUTOINCREMENT in the statement) becomes "id INTEGER
        // PRIMARY KEY AUTOINCREMENT", while bill_audit.local_bill_id becomes "local_bill_id
        // INTEGER PRIMARY KEY".
        if (Query->AsInteger("pk"))
            Text += AutoIncrement ? " PRIMARY KEY AUTOINCREMENT" : " PRIMARY KEY";
        if (Query->AsInteger("notnull"))
            Text += " NOT NULL";
        if (UniqueColumns.count(Query->AsString("name")))
            Text += " UNIQUE";
        // dflt_value is NULL only when the column has no DEFAULT. Otherwise it is the default's
        // SQL text, quotes included.
        if (!Query->IsNull("dflt_value"))
            Text += " DEFAULT " + Query->AsString("dflt_value");
        Result.push_back(Text);
    }
    return Result;
}

// Describes the indexes made by CREATE INDEX, in the format of EXPECTED_INDEXES. Automatic indexes
// for UNIQUE and PRIMARY KEY constraints have no SQL text and are left out. Indexes on tables that
// other units own are skipped because those tables may not exist yet.
std::vector<std::string> DescribeIndexes(TStore &AStore)
{
    std::vector<std::string> Result;
    for (const std::string &Row :
         Rows(AStore, "SELECT name,tbl_name,sql FROM sqlite_master WHERE type='index' "
                      "AND sql IS NOT NULL ORDER BY name;")) {
        // Each row is "name|table|sql", and only the first two bars split it, so any bar inside
        // the SQL text stays in Sql. For "idx_bills_status|bills|CREATE INDEX ...", First is 16,
        // Second is 22 and Table is "bills".
        const size_t First = Row.find('|');
        const size_t Second = Row.find('|', First + 1);
        const std::string Name = Row.substr(0, First);
        const std::string Table = Row.substr(First + 1, Second - First - 1);
        const std::string Sql = Row.substr(Second + 1);
        if (OTHER_OWNERS_TABLES.count(Table))
            continue;
        std::string Text = Sql.rfind("CREATE UNIQUE INDEX", 0) == 0 ? "UNIQUE " : "";
        Text += Name + " ON " + Table + "(" +
                Join(Rows(AStore, "SELECT name FROM pragma_index_info(:p1);", {Name}), ",") + ")";
        // The WHERE clause of a partial index is copied as stored, from " WHERE " to the end. The
        // expected text must therefore match the spacing of the CREATE statement, as in "WHERE
        // display_bill_no<=0".
        const size_t Where = Sql.find(" WHERE ");
        if (Where != std::string::npos)
            Text += Sql.substr(Where);
        Result.push_back(Text);
    }
    return Result;
}

// Reduces each stored trigger statement to its header, sorted by name.
std::vector<std::string> DescribeTriggers(TStore &AStore)
{
    std::vector<std::string> Result;
    for (const std::string &Sql :
         Rows(AStore, "SELECT sql FROM sqlite_master WHERE type='trigger' ORDER BY name;")) {
        const std::string Prefix = "CREATE TRIGGER ";
        // If " BEGIN " is missing, Begin is npos and the whole rest of the statement is kept,
        // which then fails the comparison. The fixed prefix length works because SQLite stores
        // CREATE statements with a single space after their first two keywords.
        const size_t Begin = Sql.find(" BEGIN ");
        Result.push_back(Sql.substr(Prefix.size(), Begin - Prefix.size()));
    }
    return Result;
}

// Lists this database's tables, sorted. sqlite_sequence is SQLite's own table of AUTOINCREMENT
// counters, and other units' tables may or may not exist, so both are left out. ORDER BY name and
// the std::sort in ExpectedTableNames both order by bytes, so the two lists line up.
std::vector<std::string> TableNames(TStore &AStore)
{
    std::vector<std::string> Result;
    for (const std::string &Name :
         Rows(AStore, "SELECT name FROM sqlite_master WHERE type='table' AND "
                      "name<>'sqlite_sequence' ORDER BY name;"))
        if (!OTHER_OWNERS_TABLES.count(Name))
            Result.push_back(Name);
    return Result;
}

// The table names of EXPECTED_TABLES, in the same sorted order that TableNames returns.
std::vector<std::string> ExpectedTableNames()
{
    std::vector<std::string> Result;
    for (const TExpectedTable &Table : EXPECTED_TABLES)
        Result.push_back(Table.Name);
    std::sort(Result.begin(), Result.end());
    return Result;
}

// The schema text as SQLite keeps it, and every row of every table of this database.
std::string Snapshot(TStore &AStore)
{
    // rowid and rootpage are not selected, so dropping an object and making it again with the same
    // text leaves the snapshot unchanged. Any change of schema text does show.
    std::string Result = Join(Rows(AStore, "SELECT type,name,tbl_name,sql FROM sqlite_master "
                                           "ORDER BY type,name;"),
                              "\n");
    // Rows come in rowid order with every column. A changed value, a new row or a removed row in
    // any owned table changes the snapshot; other units' tables are not included.
    for (const TExpectedTable &Table : EXPECTED_TABLES)
        Result += "\n" + Table.Name + ":\n" +
                  Join(Rows(AStore, "SELECT * FROM " + Table.Name + " ORDER BY rowid;"), "\n");
    // AUTOINCREMENT counters are included too. A row inserted and deleted again during a start
    // would still show as a higher counter.
    Result += "\nsqlite_sequence:\n" +
              Join(Rows(AStore, "SELECT * FROM sqlite_sequence ORDER BY name;"), "\n");
    return Result;
}

// An older sales file: fewer tables, and tables without the columns added since.
const char *const OLD_SALES_SCHEMA = R"SQL(
CREATE TABLE sales (id INTEGER PRIMARY KEY AUTOINCREMENT, sale_no INTEGER NOT NULL,
  order_no INTEGER, sale_datetime TEXT NOT NULL, user_id INTEGER NOT NULL,
  subtotal REAL NOT NULL DEFAULT 0, tax REAL NOT NULL DEFAULT 0, total REAL NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'PAID', notes TEXT NOT NULL DEFAULT '');
INSERT INTO sales (sale_no, order_no, sale_datetime, user_id, total) VALUES
  (1, 10, '2024-03-01 10:05:00', 1, 4.5), (2, 11, '2024-03-01 11:00:00', 2, 12.25);
CREATE TABLE sale_lines (id INTEGER PRIMARY KEY AUTOINCREMENT, sale_id INTEGER NOT NULL,
  order_no INTEGER, product_id TEXT NOT NULL, product_name TEXT NOT NULL, qty REAL NOT NULL,
  unit_price REAL NOT NULL, line_total REAL NOT NULL);
INSERT INTO sale_lines (sale_id, order_no, product_id, product_name, qty, unit_price,
  line_total) VALUES (1, 10, '7', 'Latte', 2, 2.25, 4.5);
CREATE TABLE bills (id INTEGER PRIMARY KEY AUTOINCREMENT, bill_no INTEGER NOT NULL UNIQUE,
  table_id INTEGER, user_id INTEGER NOT NULL, user_name TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'OPEN', opened_at TEXT NOT NULL DEFAULT (datetime('now')),
  closed_at TEXT, payment_method TEXT NOT NULL DEFAULT '', notes TEXT NOT NULL DEFAULT '',
  subtotal REAL NOT NULL DEFAULT 0, tax REAL NOT NULL DEFAULT 0,
  total REAL NOT NULL DEFAULT 0);
INSERT INTO bills (bill_no, user_id, user_name, status, opened_at, closed_at, payment_method,
  total) VALUES
  (10, 1, 'Ann', 'PAID', '2024-03-01 10:00:00', '2024-03-01 10:05:00', 'CASH', 4.5),
  (12, 2, 'Bob', 'OPEN', '2024-03-02 09:30:00', NULL, '', 0);
CREATE TABLE bill_tenders (id INTEGER PRIMARY KEY AUTOINCREMENT, bill_id INTEGER NOT NULL,
  tender_code TEXT NOT NULL DEFAULT '', tender_caption TEXT NOT NULL DEFAULT '',
  amount REAL NOT NULL DEFAULT 0, created_at TEXT NOT NULL DEFAULT (datetime('now')));
INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount) VALUES
  (1, 'CASH', 'Cash', 4.0), (1, 'CASH', 'Cash', 0.5);
CREATE TABLE z_reads (id INTEGER PRIMARY KEY AUTOINCREMENT,
  read_at TEXT NOT NULL DEFAULT (datetime('now')), user_id INTEGER NOT NULL DEFAULT 0,
  user_name TEXT NOT NULL DEFAULT '', last_z_read_at TEXT NOT NULL DEFAULT '',
  period_start_at TEXT NOT NULL DEFAULT '', period_end_at TEXT NOT NULL DEFAULT '',
  from_sale_id INTEGER NOT NULL DEFAULT 0, to_sale_id INTEGER NOT NULL DEFAULT 0,
  transaction_count INTEGER NOT NULL DEFAULT 0, cash_total REAL NOT NULL DEFAULT 0,
  card_total REAL NOT NULL DEFAULT 0, total_sales REAL NOT NULL DEFAULT 0);
INSERT INTO z_reads (read_at, user_id, from_sale_id, to_sale_id, transaction_count,
  cash_total, total_sales) VALUES ('2024-03-01 23:00:00', 1, 1, 2, 2, 16.75, 16.75);
CREATE TABLE stock_in_lines (id INTEGER PRIMARY KEY AUTOINCREMENT, batch_id INTEGER NOT NULL,
  item_kind TEXT NOT NULL, item_id INTEGER NOT NULL, item_code TEXT NOT NULL DEFAULT '',
  item_name TEXT NOT NULL DEFAULT '', qty_received REAL NOT NULL DEFAULT 0,
  stock_before REAL NOT NULL DEFAULT 0, stock_after REAL NOT NULL DEFAULT 0);
INSERT INTO stock_in_lines (batch_id, item_kind, item_id, qty_received, stock_after)
  VALUES (1, 'PRODUCT', 7, 12, 12);
)SQL";

// Fixture for the sales schema tests. Store(), Restart() and FStore come from TStoreTest. Each
// test starts on a store already running on a new sales file, as the first tests read it without
// setting anything up.
class TSalesSchemaTest : public TStoreTest {
protected:
    TStore &S() { return Store(); }
    // Runs ASql directly on the sales database. Failures come back as EPosError, which the
    // constraint tests rely on.
    void Exec(const std::string &ASql) { Store().Sql().ExecDirect(SALES, ASql); }
    std::string Text(const std::string &ASql)
    {
        // Gives the first column of the first row, or "<no row>" when the query returns nothing,
        // so an absent row is not mistaken for an empty value.
        return Store().Sql().QueryString(SALES, ASql, {}, "<no row>");
    }
    // Reads the clock through SQLite so the value has the same UTC "YYYY-MM-DD HH:MM:SS" form as
    // values written by datetime('now') defaults. That form sorts by time as text, which the
    // EXPECT_LE and EXPECT_GE checks rely on.
    std::string Now() { return Text("SELECT datetime('now');"); }

    // Stops the store and puts a sales file made by ASql in place of the current one;
    // the caller starts the store again.
    void ReplaceSalesFile(const std::string &ASql)
    {
        // The path is taken first because the store is destroyed on the next line.
        const std::string Path = Store().DbPath("sales.db");
        FStore.reset();
        // std::filesystem::remove returns false without error when the file is absent, so this
        // also works when no sales file exists.
        std::filesystem::remove(Path);
        TSqlConnection Connection;
        Connection.SetDatabaseName(Path);
        Connection.Open();
        // The whole script is passed in one call. OLD_SALES_SCHEMA and the cases of
        // StartStopsAtAFailedUniqueIndexKeepingEarlierSteps pass several statements separated by
        // semicolons.
        Connection.ExecuteDirect(ASql);
        Connection.Close();
    }

    // Indexes and triggers must match exactly on a new file and on an upgraded one alike, unlike
    // columns, which the upgrade test compares by name only.
    void ExpectIndexesAndTriggers()
    {
        EXPECT_EQ(DescribeIndexes(S()), EXPECTED_INDEXES);
        EXPECT_EQ(DescribeTriggers(S()), EXPECTED_TRIGGERS);
    }
};

TEST_F(TSalesSchemaTest, NewFileHoldsExactlyTheExpectedTablesColumnsIndexesAndTriggers)
{
    // The set of tables is checked first, so a missing or extra table is reported as such, not
    // only through an empty column list.
    EXPECT_EQ(TableNames(S()), ExpectedTableNames());
    for (const TExpectedTable &Table : EXPECTED_TABLES)
        EXPECT_EQ(DescribeColumns(S(), Table.Name), Table.Columns) << Table.Name;
    ExpectIndexesAndTriggers();
}

// sqlite_master rowids follow the order in which objects are made, so this pins the sequence of
// creation steps. sqlite_sequence appears as soon as the first AUTOINCREMENT table exists, and
// idx_bill_tenders_provider_reference comes only after tender_cancellation_audit. Moving any
// CREATE changes this list.
TEST_F(TSalesSchemaTest, NewFileIsMadeInTheFixedCreationOrder)
{
    EXPECT_EQ(Rows(S(), "SELECT type||' '||name FROM sqlite_master ORDER BY rowid;"),
              FRESH_CREATION_ORDER);
}

// Seeds rows that the start repairs touch: display_bill_no 0, a bill with no business_date, and a
// receipt left in ATTEMPTING. The first Restart does those repairs. The snapshot taken after it
// must then survive two more starts unchanged. That would fail if a repair ran again on rows
// already repaired, or if a start rewrote any row.
TEST_F(TSalesSchemaTest, LaterStartsChangeNeitherSchemaNorRows)
{
    Exec("INSERT INTO sales (sale_no, order_no, sale_datetime, user_id, total) "
         "VALUES (1, 5, '2024-05-06 10:00:00', 1, 3.5);");
    Exec("INSERT INTO bills (bill_no, display_bill_no, user_id, status, opened_at, closed_at) "
         "VALUES (5, 0, 1, 'PAID', '2024-05-06 09:00:00', '2024-05-06 10:00:00');");
    Exec("INSERT INTO bills (bill_no, user_id, opened_at) VALUES (6, 1, '2024-05-06 11:00:00');");
    Exec("INSERT INTO online_order_receipts (order_key, print_state) "
         "VALUES ('A-1', 'ATTEMPTING');");
    Restart();
    // As the back office would after taking the rows: any later rewrite would show here.
    Exec("UPDATE bill_audit SET sync_pending=0, updated_at='2000-01-01 00:00:00';");
    Exec("UPDATE online_order_receipts SET ack_pending=0, updated_at='2000-01-01 00:00:00';");
    const std::string Before = Snapshot(S());

    Restart();
    EXPECT_EQ(Snapshot(S()), Before);
    Restart();
    EXPECT_EQ(Snapshot(S()), Before);
}

// Starts on the older file. The start must add every missing table and column, keep the old rows,
// and fill new columns from old data where it can. It must also leave indexes and triggers exactly
// as on a new file.
TEST_F(TSalesSchemaTest, OlderFileGainsEveryColumnAndKeepsItsRows)
{
    ReplaceSalesFile(OLD_SALES_SCHEMA);
    Restart();

    EXPECT_EQ(TableNames(S()), ExpectedTableNames());
    for (const TExpectedTable &Table : EXPECTED_TABLES) {
        std::vector<std::string> Expected;
        for (const std::string &Column : Table.Columns)
            Expected.push_back(Column.substr(0, Column.find(' ')));
        std::vector<std::string> Actual;
        for (const std::string &Column : DescribeColumns(S(), Table.Name))
            Actual.push_back(Column.substr(0, Column.find(' ')));
        std::sort(Expected.begin(), Expected.end());
        std::sort(Actual.begin(), Actual.end());
        EXPECT_EQ(Actual, Expected) << Table.Name;
    }
    ExpectIndexesAndTriggers();

    struct TCase {
        const char *Sql;
        std::vector<std::string> Expected;
    };
    // REAL values print with a decimal part, such as 2.0 and 0.0. Bill 10's business_date
    // 2024-03-01 is the date part of its opened_at. Bill 12 has closed_at NULL in bills but '' in
    // bill_audit, whose closed_at is NOT NULL DEFAULT ''. Its sale_no is 0 because no sale has
    // order_no 12, while bill 10 gets sale 1, whose order_no is 10. The z_read keeps cash_total
    // 16.75 and gains zeros for its new totals.
    const std::vector<TCase> Cases = {
        {"SELECT id,sale_no,order_no,total,currency_code,discount_amount,location_id,"
         "location_name FROM sales ORDER BY id;",
         {"1|1|10|4.5|GBP|0.0|0|", "2|2|11|12.25|GBP|0.0|0|"}},
        {"SELECT product_name,qty,line_total,stock_multiplier,discount_amount,discount_caption "
         "FROM sale_lines;",
         {"Latte|2.0|4.5|1.0|0.0|"}},
        // Display numbers and business dates are filled in from the old columns.
        {"SELECT bill_no,display_bill_no,business_date,user_name,status,closed_at,"
         "external_order_number,online_total_pence,currency_code FROM bills ORDER BY id;",
         {"10|10|2024-03-01|Ann|PAID|2024-03-01 10:05:00||-1|GBP",
          "12|12|2024-03-02|Bob|OPEN|NULL||-1|GBP"}},
        // Bills from before the audit get their rows, with the sale that settled them.
        {"SELECT local_bill_id,internal_bill_no,bill_no,business_date,status,closed_at,sale_no,"
         "currency_code,sync_pending FROM bill_audit ORDER BY local_bill_id;",
         {"1|10|10|2024-03-01|PAID|2024-03-01 10:05:00|1|GBP|1",
          "2|12|12|2024-03-02|OPEN||0|GBP|1"}},
        {"SELECT amount,provider,external_reference FROM bill_tenders ORDER BY id;",
         {"4.0||", "0.5||"}},
        {"SELECT cash_total,total_sales,cash_refund_total,online_total,currency_code "
         "FROM z_reads;",
         {"16.75|16.75|0.0|0.0|GBP"}},
        {"SELECT qty_received,stock_after,measure_caption,measure_quantity,stock_multiplier "
         "FROM stock_in_lines;",
         {"12.0|12.0||0.0|1.0"}},
        // Sales from before the queue are queued once.
        {"SELECT sale_id FROM backoffice_upload_queue ORDER BY sale_id;", {"1", "2"}},
        {"SELECT id,initialised FROM backoffice_upload_queue_meta;", {"1|1"}},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(Rows(S(), Case.Sql), Case.Expected) << Case.Sql;
}

// Each case leaves data that a unique index made during the start cannot accept. The start must
// throw EPosError and stop there: tables made by earlier steps stay, and later tables are not
// made. In the first case the duplicate provider and reference stop
// idx_bill_tenders_provider_reference, which is made after tender_cancellation_audit. In the
// second, two OPEN rows stop idx_cash_reconciliation_open, and z_reads is the last table made
// because cash_reconciliation_sessions already exists in the old file.
TEST_F(TSalesSchemaTest, StartStopsAtAFailedUniqueIndexKeepingEarlierSteps)
{
    struct TCase {
        const char *Description;
        const char *OldSchema;
        const char *LastTableMade;
        const char *FirstTableNotMade;
    };
    const std::vector<TCase> Cases = {
        {"a provider reference recorded twice",
         "CREATE TABLE bill_tenders (id INTEGER PRIMARY KEY AUTOINCREMENT, bill_id INTEGER, "
         "provider TEXT NOT NULL DEFAULT '', external_reference TEXT NOT NULL DEFAULT '');"
         "INSERT INTO bill_tenders (bill_id, provider, external_reference) VALUES "
         "(1, 'SUMUP_CLOUD', 'ref-1'), (2, 'SUMUP_CLOUD', 'ref-1');",
         "tender_cancellation_audit", "bill_kitchen_messages"},
        {"two open till sessions",
         "CREATE TABLE cash_reconciliation_sessions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
         "status TEXT NOT NULL DEFAULT 'OPEN', opened_at TEXT, closed_at TEXT);"
         "INSERT INTO cash_reconciliation_sessions (status) VALUES ('OPEN'), ('OPEN');",
         "z_reads", "cash_reconciliation_movements"},
    };
    for (const TCase &Case : Cases) {
        // SCOPED_TRACE adds the description to any failure inside this iteration.
        SCOPED_TRACE(Case.Description);
        // Each case replaces the file left by the previous one, so the cases do not affect each
        // other.
        ReplaceSalesFile(Case.OldSchema);
        EXPECT_THROW(Restart(), EPosError);
        EXPECT_TRUE(S().Sql().TableExists(SALES, Case.LastTableMade));
        EXPECT_FALSE(S().Sql().TableExists(SALES, Case.FirstTableNotMade));
    }
}

// One bill inserted (and, for deletions, deleted again), and the audit row it leaves.
struct TAuditCase {
    const char *Description;
    // Column list pasted into the INSERT INTO bills statement. Values must hold matching SQL
    // literals, with text quoted.
    const char *Columns;
    const char *Values;
    // When true, the bill is deleted straight after its insert, so the audit row checked is the
    // one left by the delete trigger rather than the insert trigger.
    bool Delete;
    // internal_bill_no|bill_no|business_date|opened_at|closed_at|table_id|status|currency_code|
    // sale_no|user_name|customer_name; "NOW" stands for the time of the deletion.
    const char *Expected;
};

// Bill 102's status 'paid' becomes PAID and ' eur ' becomes EUR. Its bill_no field is
// display_bill_no 7 while internal_bill_no stays 102, and its own business_date 2024-05-05 is kept
// though it opened on the 6th. Without a display number the bill number is used (101), and a blank
// currency gives GBP. CLOSED becomes CANCELLED, and notes '__TRAINING__' gives TRAINING over PAID.
// Bill 105 matches sales 40 and 41. Sale 41 is both the later insert and the later time, so this
// case does not tell which rule picks it.
const std::vector<TAuditCase> AUDIT_CASES = {
    {"open bill without display number or business date", "bill_no,user_id,opened_at",
     "101,1,'2024-05-06 09:15:00'", false,
     "101|101|2024-05-06|2024-05-06 09:15:00||0|OPEN|GBP|0||"},
    {"display number, business date and lower-case status",
     "bill_no,display_bill_no,business_date,user_id,user_name,customer_name,table_id,status,"
     "opened_at,closed_at,currency_code",
     "102,7,'2024-05-05',2,'Ann','Mr Smith',3,'paid','2024-05-06 00:30:00',"
     "'2024-05-06 01:00:00',' eur '",
     false, "102|7|2024-05-05|2024-05-06 00:30:00|2024-05-06 01:00:00|3|PAID|EUR|0|Ann|Mr Smith"},
    {"closed bill counts as cancelled", "bill_no,user_id,status,opened_at,currency_code",
     "103,1,'CLOSED','2024-05-06 09:00:00','  '", false,
     "103|103|2024-05-06|2024-05-06 09:00:00||0|CANCELLED|GBP|0||"},
    {"training bill whatever its status", "bill_no,user_id,status,notes,opened_at",
     "104,1,'PAID','__TRAINING__','2024-05-06 09:00:00'", false,
     "104|104|2024-05-06|2024-05-06 09:00:00||0|TRAINING|GBP|0||"},
    {"the newest sale of the bill's number gives the sale number", "bill_no,user_id,opened_at",
     "105,1,'2024-05-06 09:00:00'", false,
     "105|105|2024-05-06|2024-05-06 09:00:00||0|OPEN|GBP|41||"},
    {"open bill deleted", "bill_no,user_id,opened_at", "201,1,'2024-05-06 09:00:00'", true,
     "201|201|2024-05-06|2024-05-06 09:00:00|NOW|0|CANCELLED|GBP|0||"},
    {"paid bill deleted keeps its closing time",
     "bill_no,display_bill_no,user_id,status,opened_at,closed_at",
     "202,3,1,'PAID','2024-05-06 09:00:00','2024-05-06 09:30:00'", true,
     "202|3|2024-05-06|2024-05-06 09:00:00|2024-05-06 09:30:00|0|PAID|GBP|0||"},
    {"paid bill with a blank closing time deleted", "bill_no,user_id,status,opened_at,closed_at",
     "203,1,'PAID','2024-05-06 09:00:00','  '", true,
     "203|203|2024-05-06|2024-05-06 09:00:00|NOW|0|PAID|GBP|0||"},
    {"refund deleted", "bill_no,user_id,status,opened_at,closed_at",
     "204,1,'refund','2024-05-06 09:00:00','2024-05-06 09:10:00'", true,
     "204|204|2024-05-06|2024-05-06 09:00:00|2024-05-06 09:10:00|0|REFUND|GBP|0||"},
    {"closed bill deleted", "bill_no,user_id,status,opened_at,closed_at",
     "205,1,'CLOSED','2024-05-06 09:00:00','2024-05-06 09:10:00'", true,
     "205|205|2024-05-06|2024-05-06 09:00:00|2024-05-06 09:10:00|0|CANCELLED|GBP|0||"},
    {"discarded training bill", "bill_no,user_id,notes,opened_at",
     "206,1,'__TRAINING__','2024-05-06 09:00:00'", true,
     "206|206|2024-05-06|2024-05-06 09:00:00|NOW|0|TRAINING|GBP|0||"},
};

// Runs every AUDIT_CASES entry on one database in turn. Each case reads the audit row by its own
// bill id, so earlier cases' rows do not interfere.
TEST_F(TSalesSchemaTest, BillAuditRowFollowsInsertAndDelete)
{
    // Sales 40 and 41 carry order_no 105 for the sale-number case. Sale 39, with order_no 999,
    // matches no bill here.
    Exec("INSERT INTO sales (sale_no, order_no, sale_datetime, user_id) VALUES "
         "(40, 105, '2024-05-06 09:05:00', 1), (41, 105, '2024-05-06 09:06:00', 1), "
         "(39, 999, '2024-05-06 09:07:00', 1);");
    for (const TAuditCase &Case : AUDIT_CASES) {
        SCOPED_TRACE(Case.Description);
        Exec(std::string("INSERT INTO bills (") + Case.Columns + ") VALUES (" + Case.Values + ");");
        // The new bill's id. bills.id is AUTOINCREMENT, so an id freed by a deleted bill is not
        // reused by the next case.
        const std::string BillId = Text("SELECT MAX(id) FROM bills;");
        // Before and After bracket the delete, so a NOW closing time must fall between them.
        const std::string Before = Now();
        // An open bill that is deleted becomes CANCELLED with closed_at NOW. A PAID or REFUND bill
        // keeps its status and its closing time, but a blank closing time ('  ') is replaced by
        // NOW. A CLOSED bill becomes CANCELLED but keeps its time. A training bill stays TRAINING
        // with closed_at NOW.
        if (Case.Delete)
            Exec("DELETE FROM bills WHERE id=" + BillId + ";");
        const std::string After = Now();
        const auto Audit = Rows(
            S(),
            "SELECT internal_bill_no,bill_no,business_date,opened_at,closed_at,table_id,status,"
            "currency_code,sale_no,user_name,customer_name,sync_pending,updated_at "
            "FROM bill_audit WHERE local_bill_id=" +
                BillId + ";");
        ASSERT_EQ(Audit.size(), 1u);
        std::string Row = Audit.front();
        // updated_at, then sync_pending, are cut off the end at the last bar, leaving exactly the
        // fields listed in Expected.
        const std::string UpdatedAt = Row.substr(Row.rfind('|') + 1);
        Row.erase(Row.rfind('|'));
        EXPECT_EQ(Row.substr(Row.rfind('|') + 1), "1") << "sync_pending";
        Row.erase(Row.rfind('|'));

        std::string Expected = Case.Expected;
        // NOW sits at the same offset in Row when the fields before it match, and the closing time
        // is as long as Before. For "201|201|2024-05-06|2024-05-06 09:00:00|NOW|...", NowAt is 39
        // and the 19 characters from there are read. If an earlier field differs, the final
        // comparison fails anyway.
        const size_t NowAt = Expected.find("NOW");
        if (NowAt != std::string::npos) {
            const std::string ClosedAt = Row.substr(NowAt, Before.size());
            EXPECT_LE(Before, ClosedAt);
            EXPECT_GE(After, ClosedAt);
            Expected.replace(NowAt, 3, ClosedAt);
        }
        EXPECT_EQ(Row, Expected);
        // updated_at is checked only for the length of a datetime('now') value, 19 characters.
        EXPECT_EQ(UpdatedAt.size(), Before.size());
    }
}

// An UPDATE of a bill leaves a single audit row built from the new values. That row takes a fresh
// sale_no and has sync_pending set back to 1.
TEST_F(TSalesSchemaTest, BillUpdateReplacesItsAuditRow)
{
    Exec("INSERT INTO bills (bill_no, user_id, opened_at) VALUES (7, 1, '2024-05-06 09:00:00');");
    // Marked as taken so that the update's effect on sync_pending and updated_at can be seen.
    Exec("UPDATE bill_audit SET sync_pending=0, updated_at='2000-01-01 00:00:00';");
    // A sale that appears later reaches the audit at the bill's next change.
    Exec("INSERT INTO sales (sale_no, order_no, sale_datetime, user_id) "
         "VALUES (12, 7, '2024-05-06 09:20:00', 1);");
    EXPECT_EQ(Text("SELECT sale_no FROM bill_audit;"), "0");

    const std::string Before = Now();
    Exec("UPDATE bills SET status='PAID', payment_method='CASH', total=4.5, "
         "closed_at='2024-05-06 09:20:00', display_bill_no=3;");
    // COUNT(*) 1 shows no second row was added. bill_no is now display_bill_no 3, and sale_no 12
    // comes from the sale whose order_no 7 matches bill_no 7.
    EXPECT_EQ(Rows(S(), "SELECT COUNT(*),bill_no,status,payment_method,total,closed_at,sale_no,"
                        "sync_pending FROM bill_audit;"),
              std::vector<std::string>{"1|3|PAID|CASH|4.5|2024-05-06 09:20:00|12|1"});
    EXPECT_LE(Before, Text("SELECT updated_at FROM bill_audit;"));
}

// A new file already carries the marker row (1,1), and trg_sales_backoffice_upload_queue queues
// sales inserted later. A start queues existing sales only when the marker row is missing.
TEST_F(TSalesSchemaTest, NewSalesAreQueuedAndOldSalesOnlyOnce)
{
    EXPECT_EQ(Rows(S(), "SELECT id,initialised FROM backoffice_upload_queue_meta;"),
              std::vector<std::string>{"1|1"});
    Exec("INSERT INTO sales (sale_no, sale_datetime, user_id) VALUES "
         "(1, '2024-05-06 09:00:00', 1), (2, '2024-05-06 09:10:00', 1);");
    EXPECT_EQ(Rows(S(), "SELECT sale_id FROM backoffice_upload_queue ORDER BY sale_id;"),
              (std::vector<std::string>{"1", "2"}));

    // Once accepted by the back office, old sales are not queued again.
    Exec("DELETE FROM backoffice_upload_queue;");
    Restart();
    EXPECT_EQ(Text("SELECT COUNT(*) FROM backoffice_upload_queue;"), "0");

    // Without the marker row, the next start queues every existing sale, once.
    Exec("DELETE FROM backoffice_upload_queue_meta;");
    Restart();
    EXPECT_EQ(Rows(S(), "SELECT sale_id FROM backoffice_upload_queue ORDER BY sale_id;"),
              (std::vector<std::string>{"1", "2"}));
    // Emptying the queue again and restarting shows that the previous start put the marker row
    // back.
    Exec("DELETE FROM backoffice_upload_queue;");
    Restart();
    EXPECT_EQ(Text("SELECT COUNT(*) FROM backoffice_upload_queue;"), "0");

    // A marker row with id 2 is refused. DescribeColumns prints no CHECK clauses, so this insert
    // is the only check of that restriction here.
    EXPECT_THROW(Exec("INSERT INTO backoffice_upload_queue_meta (id, initialised) VALUES (2, 1);"),
                 EPosError);
}

// Bill 31 (display 0, blank date) gets display 31 and the date part of its opened_at, 2024-05-06,
// though it opened at 22:00. Bill 32 (display -1) gets display 32 and keeps its own 2024-05-06,
// though it opened on the 7th. Bill 33 is left alone. The bills repaired are those with
// display_bill_no <= 0, the condition of idx_bills_display_missing.
TEST_F(TSalesSchemaTest, StartRepairsBillNumbersDatesAndUnfinishedPrints)
{
    Exec("INSERT INTO bills (bill_no, display_bill_no, user_id, opened_at, business_date) "
         "VALUES (31, 0, 1, '2024-05-06 22:00:00', ''), (32, -1, 1, '2024-05-07 08:00:00', "
         "'2024-05-06'), (33, 4, 1, '2024-05-07 09:00:00', '2024-05-07');");
    // Marked as taken so the audit shows which bills the start changed: 31 and 32 return to 1,
    // while 33 stays 0.
    Exec("UPDATE bill_audit SET sync_pending=0;");
    // Receipts A and B were left in ATTEMPTING, and C was printed. All are acknowledged and carry
    // an old updated_at, so any change shows.
    Exec("INSERT INTO online_order_receipts (order_key, message, print_state, ack_pending, "
         "updated_at) VALUES ('A', '', 'ATTEMPTING', 0, '2000-01-01 00:00:00'), "
         "('B', 'Imported.', 'ATTEMPTING', 0, '2000-01-01 00:00:00'), "
         "('C', 'Imported.', 'PRINTED', 0, '2000-01-01 00:00:00');");
    Restart();

    EXPECT_EQ(
        Rows(S(), "SELECT bill_no,display_bill_no,business_date FROM bills ORDER BY id;"),
        (std::vector<std::string>{"31|31|2024-05-06", "32|32|2024-05-06", "33|4|2024-05-07"}));
    // The repairs are changes like any other, so the audit carries them to the back office.
    EXPECT_EQ(Rows(S(), "SELECT internal_bill_no,bill_no,sync_pending FROM bill_audit "
                        "ORDER BY local_bill_id;"),
              (std::vector<std::string>{"31|31|1", "32|32|1", "33|4|0"}));

    // A and B become FAILED_UNKNOWN with PRINT_UNKNOWN_TEXT. "Automatic print outcome unknown." is
    // added to message, after a space when there is text already, so B reads "Imported. Automatic
    // print outcome unknown.". ack_pending goes back to 1, and the last column, the 0/1 result of
    // the updated_at comparison, shows the time moved on. C is untouched.
    const std::string Unknown = std::string("FAILED_UNKNOWN|") + PRINT_UNKNOWN_TEXT;
    EXPECT_EQ(Rows(S(), "SELECT order_key,print_state,print_message,message,ack_pending,"
                        "updated_at>'2000-01-01 00:00:00' FROM online_order_receipts "
                        "ORDER BY order_key;"),
              (std::vector<std::string>{"A|" + Unknown + "|Automatic print outcome unknown.|1|1",
                                        "B|" + Unknown +
                                            "|Imported. Automatic print outcome unknown.|1|1",
                                        "C|PRINTED||Imported.|0|0"}));
}

// Cases run in order on one database, so each refusal depends on the rows accepted before it. For
// example, the second T1 fails only because the first was inserted.
TEST_F(TSalesSchemaTest, ConstraintsOfTendersAndTillSessions)
{
    struct TCase {
        const char *Sql;
        bool Accepted;
    };
    // The same provider and reference are refused, but the same reference with another provider is
    // accepted. Blank or space-only references repeat freely because the unique index covers only
    // rows where TRIM(external_reference) <> ''. Closed till sessions may repeat, but a second
    // OPEN one is refused by the partial unique index on status WHERE status='OPEN'. table_name is
    // UNIQUE in restaurant_tables.
    const std::vector<TCase> Cases = {
        {"INSERT INTO bill_tenders (bill_id, provider, external_reference) "
         "VALUES (1, 'SUMUP_CLOUD', 'ref-1');",
         true},
        {"INSERT INTO bill_tenders (bill_id, provider, external_reference) "
         "VALUES (2, 'SUMUP_CLOUD', 'ref-1');",
         false},
        {"INSERT INTO bill_tenders (bill_id, provider, external_reference) "
         "VALUES (2, 'WORLDPAY', 'ref-1');",
         true},
        {"INSERT INTO bill_tenders (bill_id, provider, external_reference) "
         "VALUES (3, 'SUMUP_CLOUD', '  '), (4, 'SUMUP_CLOUD', '  '), (5, '', ''), (6, '', '');",
         true},
        {"INSERT INTO cash_reconciliation_sessions (status) VALUES ('CLOSED'), ('CLOSED');", true},
        {"INSERT INTO cash_reconciliation_sessions (status) VALUES ('OPEN');", true},
        {"INSERT INTO cash_reconciliation_sessions (status) VALUES ('OPEN');", false},
        {"INSERT INTO restaurant_tables (table_name) VALUES ('T1');", true},
        {"INSERT INTO restaurant_tables (table_name) VALUES ('T1');", false},
    };
    for (const TCase &Case : Cases) {
        // Each refusal must come as EPosError, and the SQL is printed with any failure.
        if (Case.Accepted)
            EXPECT_NO_THROW(Exec(Case.Sql)) << Case.Sql;
        else
            EXPECT_THROW(Exec(Case.Sql), EPosError) << Case.Sql;
    }
}

} // namespace
