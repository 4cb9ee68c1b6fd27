// Schema of the sales database: created and brought up to date on every start.
// Upgrades only add tables, columns, indexes and triggers; nothing is ever dropped except the
// three bill-audit triggers, which are re-created so they always carry the current definition.
// Every time written here by SQLite's datetime('now') is UTC text ("yyyy-mm-dd hh:nn:ss");
// business dates and local times live in their own columns and are never mixed with it.
#include "uStore.h"
#include "uStoreSql.h"

#include <initializer_list>
#include <string>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

struct TColumnDef {
    std::string Name;
    // Type, default and constraint, as used both at creation and when an old file lacks it.
    std::string Definition;
};

// "CREATE TABLE IF NOT EXISTS", then the missing columns of an older file in the given order.
// The added columns reuse their creation definitions so old and new files end up alike.
void EnsureTable(TStore &AStore, const std::string &ATable,
                 std::initializer_list<TColumnDef> AColumns,
                 std::initializer_list<const char *> AAddedColumns = {})
{
    std::string Sql = "CREATE TABLE IF NOT EXISTS " + ATable + " (";
    bool First = true;
    for (const TColumnDef &Column : AColumns) {
        if (!First)
            Sql += ", ";
        First = false;
        Sql += Column.Name + " " + Column.Definition;
    }
    Sql += ");";
    AStore.Sql().ExecDirect(SALES, Sql);

    for (const char *Added : AAddedColumns) {
        for (const TColumnDef &Column : AColumns) {
            if (Column.Name == Added) {
                AStore.Sql().EnsureColumn(SALES, ATable, Column.Name, Column.Definition);
                break;
            }
        }
    }
}

void Exec(TStore &AStore, const std::string &ASql)
{
    AStore.Sql().ExecDirect(SALES, ASql);
}

// "1" in sales_meta once every bill has had its audit row filled in with the triggers present.
constexpr const char *BILL_AUDIT_BACKFILL_MARKER = "bill_audit_backfilled";

// The audit columns, in the order their values are listed by AuditValues.
constexpr const char *AUDIT_COLUMNS =
    "local_bill_id,internal_bill_no,bill_no,business_date,opened_at,closed_at,user_id,"
    "user_name,table_id,customer_name,location_name,status,payment_method,notes,subtotal,tax,"
    "total,currency_code,sale_no,sync_pending,updated_at";

// The audit row of one bill row; APrefix is "NEW.", "OLD." or a table alias with its dot.
// A deleted bill closes now unless it was closed already, and counts as cancelled unless it
// was paid, refunded or a training bill.
std::string AuditValues(const std::string &APrefix, bool ADeleted)
{
    const auto C = [&APrefix](const char *AColumn) { return APrefix + AColumn; };
    const std::string ClosedAt = ADeleted ? "CASE WHEN TRIM(COALESCE(" + C("closed_at") +
                                                ",''))<>'' THEN " + C("closed_at") +
                                                " ELSE datetime('now') END"
                                          : "COALESCE(" + C("closed_at") + ",'')";
    const std::string Training = "WHEN " + C("notes") + "='__TRAINING__' THEN 'TRAINING' ";
    const std::string Status =
        ADeleted ? "CASE " + Training + "WHEN UPPER(" + C("status") +
                       ") IN ('PAID','REFUND') THEN UPPER(" + C("status") + ") ELSE 'CANCELLED' END"
                 : "CASE " + Training + "WHEN UPPER(" + C("status") +
                       ")='CLOSED' THEN 'CANCELLED' ELSE UPPER(" + C("status") + ") END";
    const std::string Values[] = {
        C("id"),
        C("bill_no"),
        "CASE WHEN " + C("display_bill_no") + ">0 THEN " + C("display_bill_no") + " ELSE " +
            C("bill_no") + " END",
        "CASE WHEN " + C("business_date") + "<>'' THEN " + C("business_date") + " ELSE date(" +
            C("opened_at") + ") END",
        C("opened_at"),
        ClosedAt,
        C("user_id"),
        "COALESCE(" + C("user_name") + ",'')",
        "COALESCE(" + C("table_id") + ",0)",
        "COALESCE(" + C("customer_name") + ",'')",
        "COALESCE(" + C("location_name") + ",'')",
        Status,
        "COALESCE(" + C("payment_method") + ",'')",
        "COALESCE(" + C("notes") + ",'')",
        C("subtotal"),
        C("tax"),
        C("total"),
        "COALESCE(NULLIF(UPPER(TRIM(" + C("currency_code") + ")),''),'GBP')",
        "COALESCE((SELECT s.sale_no FROM sales s WHERE s.order_no=" + C("bill_no") +
            " ORDER BY s.id DESC LIMIT 1),0)",
        "1",
        "datetime('now')",
    };
    std::string Result;
    for (const std::string &Value : Values)
        Result += (Result.empty() ? "" : ",") + Value;
    return Result;
}

// Without the closing semicolon: SQLite keeps a trigger's text in this form.
std::string AuditTrigger(const std::string &AName, const std::string &AEvent, bool ADeleted)
{
    return "CREATE TRIGGER " + AName + " " + AEvent + " ON bills BEGIN " +
           "INSERT OR REPLACE INTO bill_audit (" + AUDIT_COLUMNS + ") VALUES (" +
           AuditValues(ADeleted ? "OLD." : "NEW.", ADeleted) + "); END";
}

// Re-creating a trigger that already holds the current text would only rewrite the schema.
void EnsureAuditTrigger(TStore &AStore, const std::string &AName, const std::string &AEvent,
                        bool ADeleted)
{
    const std::string Sql = AuditTrigger(AName, AEvent, ADeleted);
    if (AStore.Sql().QueryString(SALES,
                                 "SELECT sql FROM sqlite_master WHERE type='trigger' AND name=:p1;",
                                 {AName}, "") == Sql)
        return;
    Exec(AStore, "DROP TRIGGER IF EXISTS " + AName + ";");
    Exec(AStore, Sql + ";");
}

void EnsureSalesAndLines(TStore &AStore)
{
    EnsureTable(AStore, "sales",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"sale_no", "INTEGER NOT NULL"},
                 {"order_no", "INTEGER"},
                 {"sale_datetime", "TEXT NOT NULL"},
                 {"user_id", "INTEGER NOT NULL"},
                 {"subtotal", "REAL NOT NULL DEFAULT 0"},
                 {"tax", "REAL NOT NULL DEFAULT 0"},
                 {"total", "REAL NOT NULL DEFAULT 0"},
                 {"discount_amount", "REAL NOT NULL DEFAULT 0"},
                 {"location_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"location_name", "TEXT NOT NULL DEFAULT ''"},
                 {"status", "TEXT NOT NULL DEFAULT 'PAID'"},
                 {"notes", "TEXT NOT NULL DEFAULT ''"},
                 {"currency_code", "TEXT NOT NULL DEFAULT 'GBP'"}},
                {"currency_code", "discount_amount", "location_id", "location_name"});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_sales_datetime ON sales(sale_datetime);");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_sales_sale_no ON sales(sale_no);");
    // The reports read a range's paid sales in date and sale number order with their amounts:
    // from this index alone, without a sort or a look-up of each sale.
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_sales_status_datetime ON sales(status, "
                 "sale_datetime, sale_no, subtotal, tax, total);");
    // The bill-audit triggers look up a bill's sale on every bill change and at every start.
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_sales_order_no ON sales(order_no);");

    EnsureTable(AStore, "sale_lines",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"sale_id", "INTEGER NOT NULL"},
                 {"order_no", "INTEGER"},
                 {"product_id", "TEXT NOT NULL"},
                 {"product_name", "TEXT NOT NULL"},
                 {"qty", "REAL NOT NULL"},
                 {"unit_price", "REAL NOT NULL"},
                 {"stock_multiplier", "REAL NOT NULL DEFAULT 1"},
                 {"discount_amount", "REAL NOT NULL DEFAULT 0"},
                 {"discount_caption", "TEXT NOT NULL DEFAULT ''"},
                 {"line_total", "REAL NOT NULL"}},
                {"discount_amount", "discount_caption", "stock_multiplier"});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_sale_lines_sale_id ON sale_lines(sale_id);");

    EnsureTable(AStore, "restaurant_tables",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"table_name", "TEXT NOT NULL UNIQUE"},
                 {"area_name", "TEXT NOT NULL DEFAULT 'Main Floor'"},
                 {"seats", "INTEGER NOT NULL DEFAULT 4"},
                 {"sort_order", "INTEGER NOT NULL DEFAULT 0"},
                 {"is_active", "INTEGER NOT NULL DEFAULT 1"}});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_restaurant_tables_active "
                 "ON restaurant_tables(is_active);");
}

void EnsureBills(TStore &AStore)
{
    EnsureTable(AStore, "bills",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"bill_no", "INTEGER NOT NULL UNIQUE"},
                 {"display_bill_no", "INTEGER NOT NULL DEFAULT 0"},
                 {"external_order_number", "TEXT NOT NULL DEFAULT ''"},
                 {"business_date", "TEXT NOT NULL DEFAULT ''"},
                 {"table_id", "INTEGER"},
                 {"user_id", "INTEGER NOT NULL"},
                 {"user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"status", "TEXT NOT NULL DEFAULT 'OPEN'"},
                 {"opened_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"closed_at", "TEXT"},
                 {"payment_method", "TEXT NOT NULL DEFAULT ''"},
                 {"notes", "TEXT NOT NULL DEFAULT ''"},
                 {"customer_name", "TEXT NOT NULL DEFAULT ''"},
                 {"location_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"location_name", "TEXT NOT NULL DEFAULT ''"},
                 {"discount_amount", "REAL NOT NULL DEFAULT 0"},
                 {"discount_caption", "TEXT NOT NULL DEFAULT ''"},
                 {"subtotal", "REAL NOT NULL DEFAULT 0"},
                 {"tax", "REAL NOT NULL DEFAULT 0"},
                 {"total", "REAL NOT NULL DEFAULT 0"},
                 {"online_subtotal_pence", "INTEGER NOT NULL DEFAULT -1"},
                 {"online_tax_pence", "INTEGER NOT NULL DEFAULT -1"},
                 {"online_total_pence", "INTEGER NOT NULL DEFAULT -1"},
                 {"currency_code", "TEXT NOT NULL DEFAULT 'GBP'"}},
                {"location_id", "location_name", "discount_amount", "discount_caption",
                 "customer_name", "display_bill_no", "external_order_number", "business_date",
                 "online_subtotal_pence", "online_tax_pence", "online_total_pence",
                 "currency_code"});
    // Bills from before display numbers and business dates get theirs on every start. Both
    // read only the bills they change, through the indexes below (made by the first start),
    // so a start does not grow with the years of bills behind it.
    Exec(AStore, "UPDATE bills SET display_bill_no=bill_no "
                 "WHERE display_bill_no<=0 AND display_bill_no<>bill_no;");
    Exec(AStore, "UPDATE bills SET business_date=date(opened_at) WHERE business_date='';");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bills_status ON bills(status);");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bills_table_status ON bills(table_id, status);");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bills_bill_no ON bills(bill_no);");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bills_business_number "
                 "ON bills(business_date, display_bill_no);");
    // Holds only the bills still without a display number: normally none.
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bills_display_missing "
                 "ON bills(display_bill_no) WHERE display_bill_no<=0;");
}

void EnsureBillAudit(TStore &AStore)
{
    EnsureTable(AStore, "bill_audit",
                {{"local_bill_id", "INTEGER PRIMARY KEY"},
                 {"internal_bill_no", "INTEGER NOT NULL DEFAULT 0"},
                 {"bill_no", "INTEGER NOT NULL DEFAULT 0"},
                 {"business_date", "TEXT NOT NULL DEFAULT ''"},
                 {"opened_at", "TEXT NOT NULL DEFAULT ''"},
                 {"closed_at", "TEXT NOT NULL DEFAULT ''"},
                 {"user_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"table_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"customer_name", "TEXT NOT NULL DEFAULT ''"},
                 {"location_name", "TEXT NOT NULL DEFAULT ''"},
                 {"status", "TEXT NOT NULL DEFAULT 'OPEN'"},
                 {"payment_method", "TEXT NOT NULL DEFAULT ''"},
                 {"notes", "TEXT NOT NULL DEFAULT ''"},
                 {"subtotal", "REAL NOT NULL DEFAULT 0"},
                 {"tax", "REAL NOT NULL DEFAULT 0"},
                 {"total", "REAL NOT NULL DEFAULT 0"},
                 {"currency_code", "TEXT NOT NULL DEFAULT 'GBP'"},
                 {"sale_no", "INTEGER NOT NULL DEFAULT 0"},
                 {"sync_pending", "INTEGER NOT NULL DEFAULT 1"},
                 {"updated_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}},
                {"currency_code"});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bill_audit_pending "
                 "ON bill_audit(sync_pending, local_bill_id);");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bill_audit_date_number "
                 "ON bill_audit(business_date, bill_no);");

    // Bills written while a trigger was missing may lack their audit rows.
    const bool TriggersWerePresent =
        AStore.Sql().QueryInteger(
            SALES,
            "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND name IN "
            "('trg_bill_audit_insert','trg_bill_audit_update',"
            "'trg_bill_audit_delete');",
            {}, 0) == 3;
    // Every start installs the current mapping: a trigger is dropped and made again unless it
    // already holds exactly that definition.
    EnsureAuditTrigger(AStore, "trg_bill_audit_insert", "AFTER INSERT", false);
    EnsureAuditTrigger(AStore, "trg_bill_audit_update", "AFTER UPDATE", false);
    EnsureAuditTrigger(AStore, "trg_bill_audit_delete", "BEFORE DELETE", true);

    // Bills older than the audit get their row; rows already there are left as they are.
    // Once a full pass has run with the triggers in place, every later bill gets its row from
    // the insert trigger, so the pass is repeated only while the marker is missing or after a
    // start that found a trigger missing.
    EnsureTable(AStore, "sales_meta",
                {{"k", "TEXT PRIMARY KEY"}, {"v", "TEXT NOT NULL DEFAULT ''"}});
    const bool Backfilled =
        AStore.Sql().QueryString(SALES, "SELECT v FROM sales_meta WHERE k=:p1 LIMIT 1;",
                                 {BILL_AUDIT_BACKFILL_MARKER}, "") == "1";
    if (TriggersWerePresent && Backfilled)
        return;
    Exec(AStore, std::string("INSERT OR IGNORE INTO bill_audit (") + AUDIT_COLUMNS + ") SELECT " +
                     AuditValues("b.", false) +
                     " FROM bills b WHERE NOT EXISTS (SELECT 1 FROM bill_audit a "
                     "WHERE a.local_bill_id=b.id);");
    if (!Backfilled)
        AStore.Sql().ExecSQL(SALES, "INSERT OR REPLACE INTO sales_meta (k, v) VALUES (:p1,:p2);",
                             {BILL_AUDIT_BACKFILL_MARKER, "1"});
}

void EnsureBillDetails(TStore &AStore)
{
    EnsureTable(AStore, "bill_lines",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"bill_id", "INTEGER NOT NULL"},
                 {"product_id", "INTEGER NOT NULL"},
                 {"product_name", "TEXT NOT NULL"},
                 {"qty", "REAL NOT NULL DEFAULT 1"},
                 {"unit_price", "REAL NOT NULL"},
                 {"stock_multiplier", "REAL NOT NULL DEFAULT 1"},
                 {"tax_rate", "REAL NOT NULL DEFAULT 0.20"},
                 {"discount_amount", "REAL NOT NULL DEFAULT 0"},
                 {"discount_caption", "TEXT NOT NULL DEFAULT ''"},
                 {"line_total", "REAL NOT NULL DEFAULT 0"}},
                {"discount_amount", "discount_caption", "stock_multiplier"});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bill_lines_bill_id ON bill_lines(bill_id);");

    EnsureTable(AStore, "bill_line_modifiers",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"bill_line_id", "INTEGER NOT NULL"},
                 {"modifier_id", "INTEGER NOT NULL"},
                 {"modifier_code", "TEXT NOT NULL DEFAULT ''"},
                 {"modifier_name", "TEXT NOT NULL"},
                 {"qty", "REAL NOT NULL DEFAULT 1"},
                 {"price_delta", "REAL NOT NULL DEFAULT 0"},
                 {"line_total", "REAL NOT NULL DEFAULT 0"}});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bill_line_modifiers_line "
                 "ON bill_line_modifiers(bill_line_id);");

    EnsureTable(AStore, "bill_tenders",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"bill_id", "INTEGER NOT NULL"},
                 {"tender_code", "TEXT NOT NULL DEFAULT ''"},
                 {"tender_caption", "TEXT NOT NULL DEFAULT ''"},
                 {"amount", "REAL NOT NULL DEFAULT 0"},
                 {"provider", "TEXT NOT NULL DEFAULT ''"},
                 {"external_reference", "TEXT NOT NULL DEFAULT ''"},
                 {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}},
                {"provider", "external_reference"});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bill_tenders_bill_id ON bill_tenders(bill_id);");

    EnsureTable(AStore, "age_checks",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"checked_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"date_of_birth", "TEXT NOT NULL"},
                 {"age_years", "INTEGER NOT NULL"},
                 {"id_seen", "INTEGER NOT NULL"},
                 {"id_type", "TEXT NOT NULL DEFAULT ''"},
                 {"id_number", "TEXT NOT NULL DEFAULT ''"},
                 {"outcome", "TEXT NOT NULL"},
                 {"user_id", "INTEGER NOT NULL"},
                 {"user_name", "TEXT NOT NULL"},
                 {"local_bill_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"sync_pending", "INTEGER NOT NULL DEFAULT 1"}});
    Exec(AStore,
         "CREATE INDEX IF NOT EXISTS idx_age_checks_pending ON age_checks(sync_pending,id);");

    EnsureTable(AStore, "tender_cancellation_audit",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"cancelled_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"bill_id", "INTEGER NOT NULL"},
                 {"tender_id", "INTEGER NOT NULL"},
                 {"tender_code", "TEXT NOT NULL"},
                 {"tender_caption", "TEXT NOT NULL"},
                 {"amount", "REAL NOT NULL"},
                 {"user_id", "INTEGER NOT NULL"},
                 {"user_name", "TEXT NOT NULL"}});
    // One provider reference is recorded only once; this fails on a file that already
    // repeats one, and the start stops rather than trade on with duplicated payments.
    Exec(AStore, "CREATE UNIQUE INDEX IF NOT EXISTS idx_bill_tenders_provider_reference "
                 "ON bill_tenders(provider, external_reference) "
                 "WHERE TRIM(external_reference) <> '';");

    EnsureTable(AStore, "bill_kitchen_messages",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"bill_id", "INTEGER NOT NULL"},
                 {"message_text", "TEXT NOT NULL DEFAULT ''"},
                 {"created_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_bill_kitchen_messages_bill_id "
                 "ON bill_kitchen_messages(bill_id, id);");
}

void EnsureOnlineOrderReceipts(TStore &AStore)
{
    EnsureTable(AStore, "online_order_receipts",
                {{"order_key", "TEXT PRIMARY KEY"},
                 {"order_id", "TEXT NOT NULL DEFAULT ''"},
                 {"confirmation_code", "TEXT NOT NULL DEFAULT ''"},
                 {"status", "TEXT NOT NULL DEFAULT ''"},
                 {"local_bill_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"message", "TEXT NOT NULL DEFAULT ''"},
                 {"print_state", "TEXT NOT NULL DEFAULT 'NOT_REQUIRED'"},
                 {"print_message", "TEXT NOT NULL DEFAULT ''"},
                 {"ack_pending", "INTEGER NOT NULL DEFAULT 1"},
                 {"received_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"updated_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}},
                {"print_state", "print_message"});
    // A ticket print cut short by a stop may or may not have reached the kitchen: never print
    // it again automatically, and tell the back office.
    Exec(AStore, "UPDATE online_order_receipts SET print_state='FAILED_UNKNOWN',"
                 "print_message='The previous automatic print outcome is unknown; it will not be "
                 "printed again automatically.',"
                 "message=CASE WHEN message='' THEN 'Automatic print outcome unknown.' "
                 "ELSE message || ' Automatic print outcome unknown.' END,"
                 "ack_pending=1,updated_at=datetime('now') WHERE print_state='ATTEMPTING';");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_online_order_receipts_pending "
                 "ON online_order_receipts(ack_pending, updated_at);");
    // The acknowledgements each sync request carries, in order, without reading the receipts
    // the back office has already confirmed.
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_online_order_receipts_unacknowledged "
                 "ON online_order_receipts(updated_at, order_key) WHERE ack_pending<>0;");
    // Every line and modifier change asks whether its bill came from an online order.
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_online_order_receipts_bill "
                 "ON online_order_receipts(local_bill_id);");
    // The repair above finds the unfinished prints without reading every order ever received.
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_online_order_receipts_print_state "
                 "ON online_order_receipts(print_state);");

    EnsureTable(AStore, "sale_line_modifiers",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"sale_line_id", "INTEGER NOT NULL"},
                 {"modifier_id", "INTEGER NOT NULL"},
                 {"modifier_code", "TEXT NOT NULL DEFAULT ''"},
                 {"modifier_name", "TEXT NOT NULL"},
                 {"qty", "REAL NOT NULL DEFAULT 1"},
                 {"price_delta", "REAL NOT NULL DEFAULT 0"},
                 {"line_total", "REAL NOT NULL DEFAULT 0"}});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_sale_line_modifiers_line "
                 "ON sale_line_modifiers(sale_line_id);");
}

void EnsureUploadQueue(TStore &AStore)
{
    EnsureTable(AStore, "backoffice_upload_queue",
                {{"sale_id", "INTEGER PRIMARY KEY"},
                 {"queued_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}});
    EnsureTable(AStore, "backoffice_upload_queue_meta",
                {{"id", "INTEGER PRIMARY KEY CHECK (id=1)"},
                 {"initialised", "INTEGER NOT NULL DEFAULT 0"}});
    Exec(AStore, "CREATE TRIGGER IF NOT EXISTS trg_sales_backoffice_upload_queue AFTER INSERT "
                 "ON sales BEGIN INSERT OR IGNORE INTO backoffice_upload_queue (sale_id) "
                 "VALUES (NEW.id); END;");

    // The sales from before the queue existed are queued once; afterwards only the trigger
    // queues, so a queue the back office has emptied is not refilled with old sales.
    if (AStore.Sql().QueryInteger(SALES,
                                  "SELECT initialised FROM backoffice_upload_queue_meta "
                                  "WHERE id=1 LIMIT 1;",
                                  {}, 0) == 0) {
        Exec(AStore,
             "INSERT OR IGNORE INTO backoffice_upload_queue (sale_id) SELECT id FROM sales;");
        Exec(AStore, "INSERT OR REPLACE INTO backoffice_upload_queue_meta (id, initialised) "
                     "VALUES (1, 1);");
    }
}

// A line table of stock received, wasted or transferred; AQuantity names the moved quantity.
void EnsureStockLines(TStore &AStore, const std::string &ATable, const std::string &AQuantity)
{
    EnsureTable(AStore, ATable,
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"batch_id", "INTEGER NOT NULL"},
                 {"item_kind", "TEXT NOT NULL"},
                 {"item_id", "INTEGER NOT NULL"},
                 {"item_code", "TEXT NOT NULL DEFAULT ''"},
                 {"item_name", "TEXT NOT NULL DEFAULT ''"},
                 {AQuantity, "REAL NOT NULL DEFAULT 0"},
                 {"measure_caption", "TEXT NOT NULL DEFAULT ''"},
                 {"measure_quantity", "REAL NOT NULL DEFAULT 0"},
                 {"stock_multiplier", "REAL NOT NULL DEFAULT 1"},
                 {"stock_before", "REAL NOT NULL DEFAULT 0"},
                 {"stock_after", "REAL NOT NULL DEFAULT 0"}},
                {"measure_caption", "measure_quantity", "stock_multiplier"});
    Exec(AStore,
         "CREATE INDEX IF NOT EXISTS idx_" + ATable + "_batch ON " + ATable + "(batch_id);");
}

void EnsureStockTables(TStore &AStore)
{
    EnsureTable(AStore, "stock_in_batches",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"stock_in_datetime", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"user_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"notes", "TEXT NOT NULL DEFAULT ''"}});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_stock_in_batches_datetime "
                 "ON stock_in_batches(stock_in_datetime);");
    EnsureStockLines(AStore, "stock_in_lines", "qty_received");

    EnsureTable(AStore, "waste_batches",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"waste_datetime", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"user_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"notes", "TEXT NOT NULL DEFAULT ''"}});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_waste_batches_datetime "
                 "ON waste_batches(waste_datetime);");
    EnsureStockLines(AStore, "waste_lines", "qty_wasted");

    EnsureTable(AStore, "stock_transfer_batches",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"transfer_datetime", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"user_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"transfer_location_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"transfer_location_name", "TEXT NOT NULL DEFAULT ''"},
                 {"notes", "TEXT NOT NULL DEFAULT ''"}});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_stock_transfer_batches_datetime "
                 "ON stock_transfer_batches(transfer_datetime);");
    EnsureStockLines(AStore, "stock_transfer_lines", "qty_transferred");
}

void EnsureReadsAndSessions(TStore &AStore)
{
    EnsureTable(AStore, "z_reads",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"read_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"user_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"last_z_read_at", "TEXT NOT NULL DEFAULT ''"},
                 {"period_start_at", "TEXT NOT NULL DEFAULT ''"},
                 {"period_end_at", "TEXT NOT NULL DEFAULT ''"},
                 {"from_sale_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"to_sale_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"transaction_count", "INTEGER NOT NULL DEFAULT 0"},
                 {"cash_total", "REAL NOT NULL DEFAULT 0"},
                 {"cash_refund_total", "REAL NOT NULL DEFAULT 0"},
                 {"card_total", "REAL NOT NULL DEFAULT 0"},
                 {"card_refund_total", "REAL NOT NULL DEFAULT 0"},
                 {"online_total", "REAL NOT NULL DEFAULT 0"},
                 {"online_refund_total", "REAL NOT NULL DEFAULT 0"},
                 {"currency_code", "TEXT NOT NULL DEFAULT 'GBP'"},
                 {"total_sales", "REAL NOT NULL DEFAULT 0"}},
                {"cash_refund_total", "card_refund_total", "online_total", "online_refund_total",
                 "currency_code"});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_z_reads_read_at ON z_reads(read_at);");

    EnsureTable(AStore, "cash_reconciliation_sessions",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"status", "TEXT NOT NULL DEFAULT 'OPEN'"},
                 {"opened_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"opened_by_user_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"opened_by_user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"opening_float_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"opening_count_json", "TEXT NOT NULL DEFAULT '{}'"},
                 {"opening_sale_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"closed_at", "TEXT NOT NULL DEFAULT ''"},
                 {"closed_by_user_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"closed_by_user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"net_cash_sales_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"cash_in_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"cash_out_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"expected_cash_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"closing_count_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"closing_count_json", "TEXT NOT NULL DEFAULT '{}'"},
                 {"variance_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"retained_float_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"retained_count_json", "TEXT NOT NULL DEFAULT '{}'"},
                 {"removed_cash_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"added_float_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"currency_code", "TEXT NOT NULL DEFAULT 'GBP'"},
                 {"z_read_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"sync_pending", "INTEGER NOT NULL DEFAULT 1"},
                 {"updated_at", "TEXT NOT NULL DEFAULT (datetime('now'))"}},
                {"added_float_pence", "currency_code"});
    // At most one open till session; a file with two open ones stops the start here.
    Exec(AStore, "CREATE UNIQUE INDEX IF NOT EXISTS idx_cash_reconciliation_open "
                 "ON cash_reconciliation_sessions(status) WHERE status='OPEN';");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_cash_reconciliation_dates "
                 "ON cash_reconciliation_sessions(opened_at, closed_at);");
    // The back-office upload reads only the rows still to send.
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_cash_reconciliation_sessions_pending "
                 "ON cash_reconciliation_sessions(sync_pending, id);");

    EnsureTable(AStore, "cash_reconciliation_movements",
                {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT"},
                 {"session_id", "INTEGER NOT NULL"},
                 {"movement_type", "TEXT NOT NULL"},
                 {"movement_at", "TEXT NOT NULL DEFAULT (datetime('now'))"},
                 {"user_id", "INTEGER NOT NULL DEFAULT 0"},
                 {"user_name", "TEXT NOT NULL DEFAULT ''"},
                 {"amount_pence", "INTEGER NOT NULL DEFAULT 0"},
                 {"count_json", "TEXT NOT NULL DEFAULT '{}'"},
                 {"reason", "TEXT NOT NULL DEFAULT ''"},
                 {"sync_pending", "INTEGER NOT NULL DEFAULT 1"}});
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_cash_reconciliation_movements_session "
                 "ON cash_reconciliation_movements(session_id, id);");
    Exec(AStore, "CREATE INDEX IF NOT EXISTS idx_cash_reconciliation_movements_pending "
                 "ON cash_reconciliation_movements(sync_pending, id);");
}

} // namespace

// Each statement commits on its own; a failure stops the start with what ran before kept.
// The order matters: the audit triggers read "sales", and the provider-reference index on
// "bill_tenders" comes only after the tender tables exist.
void TStore::EnsureSchemaSales()
{
    EnsureSalesAndLines(*this);
    EnsureBills(*this);
    EnsureBillAudit(*this);
    EnsureBillDetails(*this);
    EnsureOnlineOrderReceipts(*this);
    EnsureUploadQueue(*this);
    EnsureStockTables(*this);
    EnsureReadsAndSessions(*this);
}
