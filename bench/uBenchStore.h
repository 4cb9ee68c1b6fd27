// Generated stores for the benchmarks: the catalogue of a busy site and, for the one-year
// store, a year of settled bills written straight into the tables in one transaction. The
// one-year store is generated once and cached; each run works on a fresh copy of it.
#pragma once

#include "uBenchSmoke.h"
#include "uMoneyText.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"
#include "uSystem.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace BenchStore {

// A smoke run's year keeps its 365 days with fewer bills each, every day still holding more
// than one sync request carries, and a tenth of the products.
inline const int32_t PRODUCT_COUNT = BenchSize(20000, 2000);
constexpr int32_t ADDON_COUNT = 200;
constexpr int32_t TABLE_COUNT = 40;
inline const int32_t YEAR_BILL_COUNT = BenchSize(1000000, 43800);
inline const int32_t BILLS_PER_DAY = BenchSize(2740, 120);
// Every tenth product carries add-ons; seven bills in ten have a second line (1.7 million).
constexpr const char *PRODUCT_CODE_PREFIX = "BENCH";
constexpr const char *ADDON_CODE_PREFIX = "BENCHADD";
// Change it whenever the generated content changes, so a cached store is built again.
constexpr const char *GENERATOR_VERSION = "zelko-bench-store-4";
constexpr const char *CACHE_MARKER_FILE = "generated.txt";

inline std::string Text(int64_t AValue)
{
    return std::to_string(AValue);
}

inline int32_t FirstIdWithCode(TStore &AStore, TDbKind AKind, const std::string &ASql,
                               const std::string &ACode)
{
    return AStore.Sql().QueryInteger(AKind, ASql, {ACode}, 0);
}

inline int32_t FirstProductId(TStore &AStore)
{
    return FirstIdWithCode(AStore, TDbKind::dbCatalog,
                           "SELECT id FROM products WHERE plu_code=:p1;",
                           std::string(PRODUCT_CODE_PREFIX) + "00000");
}

// Products without add-ons or option menus, so repeated presses merge into their lines; the
// last one counts its stock, so a press checks it and settling deducts it.
inline std::vector<int32_t> MergingProductIds(TStore &AStore)
{
    const int32_t First = FirstProductId(AStore);
    return {First + 1, First + 2, First + 4};
}

inline int32_t FirstAddOnId(TStore &AStore)
{
    return FirstIdWithCode(AStore, TDbKind::dbModifiers,
                           "SELECT id FROM modifiers WHERE modifier_code=:p1;",
                           std::string(ADDON_CODE_PREFIX) + "0");
}

inline int32_t FirstTableId(TStore &AStore)
{
    return AStore.Sql().QueryInteger(
        TDbKind::dbSales, "SELECT id FROM restaurant_tables WHERE table_name=:p1;", {"Table 1"}, 0);
}

// "WITH RECURSIVE" numbers 0 .. ACount-1 (or 1 .. ACount) as column n.
inline std::string Sequence(int32_t AFirst, int32_t ACount)
{
    return "WITH RECURSIVE seq(n) AS (SELECT " + Text(AFirst) +
           " UNION ALL SELECT n+1 FROM seq "
           "WHERE n<" +
           Text(AFirst + ACount - 1) + ") ";
}

// The statements in one write of the sales database; a failure keeps none of them.
template <size_t ACount>
inline void RunSalesStatements(TStore &AStore, const std::string (&AStatements)[ACount])
{
    TDbWriteScope Write(AStore, TDbKind::dbSales);
    for (const std::string &Statement : AStatements)
        AStore.Sql().ExecDirectInTransaction(TDbKind::dbSales, Statement);
    Write.Commit();
}

// Add-ons, products (every tenth with two add-ons, every fourth counting its stock) and the
// tables of the floor plan. The same in the empty and the one-year store.
inline void GenerateCatalogue(TStore &AStore)
{
    {
        TDbWriteScope Write(AStore, TDbKind::dbModifiers);
        AStore.Sql().ExecDirectInTransaction(
            TDbKind::dbModifiers,
            Sequence(0, ADDON_COUNT) +
                "INSERT INTO modifiers (modifier_type, modifier_code, name, price_delta, tax_rate, "
                "current_stock, deduct_stock_when_sold, allow_negative_stock, sort_order) "
                "SELECT 'ADDON', '" +
                ADDON_CODE_PREFIX +
                "' || n, 'Add-on ' || n, "
                "0.30 + (n % 5) * 0.10, 0.20, 1000000000, n % 2 = 0, 0, n FROM seq;");
        Write.Commit();
    }
    const int32_t AddOn = FirstAddOnId(AStore);

    {
        TDbWriteScope Write(AStore, TDbKind::dbCatalog);
        AStore.Sql().ExecDirectInTransaction(
            TDbKind::dbCatalog, Sequence(0, PRODUCT_COUNT) +
                                    "INSERT INTO products (plu_code, name, price, tax_rate, "
                                    "modifier_ids, current_stock, "
                                    "deduct_stock_when_sold, allow_negative_stock, sort_order) "
                                    "SELECT printf('" +
                                    PRODUCT_CODE_PREFIX +
                                    "%05d', n), 'Product ' || n, "
                                    "1.00 + (n % 40) * 0.25, 0.20, CASE WHEN n % 10 = 0 THEN (" +
                                    Text(AddOn) + " + n % " + Text(ADDON_COUNT) + ") || ',' || (" +
                                    Text(AddOn) + " + (n + 1) % " + Text(ADDON_COUNT) +
                                    ") ELSE '' END, 1000000000, n % 4 = 0, 0, n FROM seq;");
        Write.Commit();
    }

    {
        TDbWriteScope Write(AStore, TDbKind::dbSales);
        AStore.Sql().ExecDirectInTransaction(
            TDbKind::dbSales,
            Sequence(1, TABLE_COUNT) +
                "INSERT INTO restaurant_tables (table_name, area_name, seats, sort_order) "
                "SELECT 'Table ' || n, CASE WHEN n <= 30 THEN 'Main Floor' ELSE 'Terrace' END, "
                "2 + n % 4 * 2, n FROM seq;");
        Write.Commit();
    }
}

// The day each bill of the year is settled on, from 0 (1 January 2024); the last day is the
// till day still open.
inline const int32_t LAST_DAY = (YEAR_BILL_COUNT - 1) / BILLS_PER_DAY;
inline const int32_t LAST_DAY_FIRST_BILL = LAST_DAY * BILLS_PER_DAY + 1;

// Settled bills AFirstBill onwards, as the year has them: lines and add-ons, tenders,
// card-payment journal rows, online-order receipts, kitchen messages, sales and the bill
// audit, all as the store would have left them. The audit and upload-queue triggers are
// dropped first (the rows are written here directly); the next start of the store puts them
// back.
inline void GenerateBills(TStore &AStore, int32_t AFirstBill, int32_t ABillCount)
{
    const TDbKind Sales = TDbKind::dbSales;
    const std::string Product = Text(FirstProductId(AStore));
    const std::string AddOn = Text(FirstAddOnId(AStore));
    const std::string Table = Text(FirstTableId(AStore));
    const std::string Bills = Text(YEAR_BILL_COUNT);
    const std::string PerDay = Text(BILLS_PER_DAY);
    const std::string Price = "(1.00 + (p % 40) * 0.25)";

    // Speed only; these settings last as long as this connection and need no open read.
    if (AStore.Sql().GetTx(Sales).Active())
        AStore.Sql().GetTx(Sales).Commit();
    const std::string Schema = AStore.Sql().SchemaName(Sales);
    AStore.Sql().GetConn(Sales).ExecuteDirect("PRAGMA " + Schema + ".cache_size=-524288;");
    AStore.Sql().GetConn(Sales).ExecuteDirect("PRAGMA " + Schema + ".synchronous=OFF;");
    AStore.Sql().GetConn(Sales).ExecuteDirect("PRAGMA temp_store=MEMORY;");

    const std::string Statements[] = {
        "DROP TRIGGER IF EXISTS trg_bill_audit_insert;",
        "DROP TRIGGER IF EXISTS trg_bill_audit_update;",
        "DROP TRIGGER IF EXISTS trg_bill_audit_delete;",
        "DROP TRIGGER IF EXISTS trg_sales_backoffice_upload_queue;",
        // n: bill, k: line of the bill, p: product index, qty.
        "CREATE TEMP TABLE bench_lines AS " + Sequence(AFirstBill, ABillCount) +
            "SELECT n, k, p, qty FROM (SELECT n, 1 AS k, (n * 7919) % " + Text(PRODUCT_COUNT) +
            " AS p, 1 + (n % 3 = 0) AS qty FROM seq UNION ALL SELECT n, 2, (n * 104729 + 13) % " +
            Text(PRODUCT_COUNT) + ", 1 FROM seq WHERE n % 10 < 7) ORDER BY n, k;",
        "INSERT INTO bill_lines (id, bill_id, product_id, product_name, qty, unit_price, "
        "stock_multiplier, tax_rate, discount_amount, discount_caption, line_total) "
        "SELECT rowid, n, " +
            Product + " + p, 'Product ' || p, qty, " + Price +
            ", 1, 0.20, 0, "
            "'', qty * " +
            Price +
            " + CASE WHEN p % 10 = 0 THEN qty * 0.30 ELSE 0 END "
            "FROM temp.bench_lines ORDER BY rowid;",
        "INSERT INTO bill_line_modifiers (bill_line_id, modifier_id, modifier_code, "
        "modifier_name, qty, price_delta, line_total) SELECT rowid, " +
            AddOn + " + p % " + Text(ADDON_COUNT) + ", '" + ADDON_CODE_PREFIX + "' || (p % " +
            Text(ADDON_COUNT) + "), 'Add-on ' || (p % " + Text(ADDON_COUNT) +
            "), 1, 0.30, qty * 0.30 "
            "FROM temp.bench_lines WHERE p % 10 = 0 ORDER BY rowid;",
        "DROP TABLE temp.bench_lines;",
        "INSERT INTO bills (id, bill_no, display_bill_no, external_order_number, business_date, "
        "table_id, user_id, user_name, status, opened_at, closed_at, payment_method, notes, "
        "subtotal, tax, total, currency_code) "
        "SELECT n, n, (n - 1) % " +
            PerDay +
            " + 1, CASE WHEN n % 20 = 7 THEN 'W' || n ELSE '' "
            "END, date(opened), CASE WHEN n % 3 = 1 THEN " +
            Table + " + n % " + Text(TABLE_COUNT) +
            " ELSE NULL END, 2 + n % 8, 'Clerk ' || (n % 8), 'PAID', opened, "
            "datetime(opened, '+20 minutes'), method, 'Paid bill #' || ((n - 1) % " +
            PerDay +
            " + 1) || ' by Clerk ' || (n % 8) || ' (' || lower(method) || ')', total - tax, tax, "
            "total, 'GBP' FROM (SELECT bill_id AS n, SUM(line_total) AS total, "
            "ROUND(SUM(line_total) - SUM(line_total) / 1.2, 4) AS tax, "
            "datetime('2024-01-01', '+' || ((bill_id - 1) / " +
            PerDay +
            ") || ' days', "
            "'+' || (36000 + (bill_id - 1) % " +
            PerDay +
            " * 15) || ' seconds') AS opened, "
            "CASE WHEN bill_id % 20 = 7 THEN 'ONLINE' WHEN bill_id % 3 = 0 THEN 'CARD' "
            "ELSE 'CASH' END AS method FROM bill_lines GROUP BY bill_id) ORDER BY n;",
        "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount, provider, "
        "external_reference, created_at) SELECT id, CASE payment_method WHEN 'ONLINE' THEN "
        "'ONLINE' WHEN 'CARD' THEN 'TENDER_SUMUP_CARD' ELSE 'TENDER_CASH' END, "
        "CASE payment_method WHEN 'ONLINE' THEN 'Online' WHEN 'CARD' THEN 'Card' ELSE 'Cash' "
        "END, total, CASE WHEN payment_method = 'CARD' THEN 'SUMUP_CLOUD' ELSE '' END, "
        "CASE WHEN payment_method = 'CARD' THEN 'pay-' || id ELSE '' END, closed_at "
        "FROM bills ORDER BY id;",
        // The card-payment journal as the card-payment service creates it.
        "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions (id INTEGER PRIMARY KEY "
        "AUTOINCREMENT, bill_id INTEGER NOT NULL DEFAULT 0, bill_no INTEGER NOT NULL DEFAULT 0, "
        "provider TEXT NOT NULL DEFAULT 'SUMUP_CLOUD', amount_minor INTEGER NOT NULL DEFAULT 0, "
        "currency TEXT NOT NULL DEFAULT 'GBP', minor_unit INTEGER NOT NULL DEFAULT 2, "
        "foreign_transaction_id TEXT NOT NULL UNIQUE, checkout_id TEXT UNIQUE, "
        "client_transaction_id TEXT UNIQUE, status TEXT NOT NULL DEFAULT 'UNKNOWN', "
        "provider_status TEXT NOT NULL DEFAULT '', message TEXT NOT NULL DEFAULT '', "
        "verified_successful INTEGER NOT NULL DEFAULT 0, tender_recorded INTEGER NOT NULL "
        "DEFAULT 0, created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT "
        "NULL DEFAULT (datetime('now')), verified_at TEXT NOT NULL DEFAULT '');",
        "CREATE INDEX IF NOT EXISTS idx_sumup_cloud_bill ON sumup_cloud_transactions(bill_id, "
        "created_at);",
        "CREATE INDEX IF NOT EXISTS idx_sumup_cloud_recoverable ON "
        "sumup_cloud_transactions(status, updated_at);",
        "INSERT INTO sumup_cloud_transactions (bill_id, bill_no, amount_minor, "
        "foreign_transaction_id, checkout_id, client_transaction_id, status, provider_status, "
        "message, verified_successful, tender_recorded, created_at, updated_at, verified_at) "
        "SELECT id, bill_no, CAST(ROUND(total * 100) AS INTEGER), 'pay-' || id, "
        "'checkout-' || id, 'txn-' || id, 'SUCCESSFUL', 'SUCCESSFUL', 'Payment verified.', 1, 1, "
        "opened_at, closed_at, closed_at FROM bills WHERE payment_method = 'CARD' ORDER BY id;",
        "INSERT INTO online_order_receipts (order_key, order_id, confirmation_code, status, "
        "local_bill_id, message, print_state, print_message, ack_pending, received_at, "
        "updated_at) SELECT 'order-' || id, external_order_number, 'C' || id, 'RECEIVED', id, "
        "'', 'PRINTED', 'Kitchen/order ticket printed.', 0, opened_at, closed_at FROM bills "
        "WHERE payment_method = 'ONLINE' ORDER BY id;",
        "INSERT INTO bill_kitchen_messages (bill_id, message_text, created_at) "
        "SELECT id, 'No onions', opened_at FROM bills WHERE id % 10 = 1 ORDER BY id;",
        "INSERT INTO sales (id, sale_no, order_no, sale_datetime, user_id, subtotal, tax, total, "
        "discount_amount, location_id, location_name, status, notes, currency_code) "
        "SELECT id, bill_no, bill_no, closed_at, user_id, subtotal, tax, total, 0, 0, '', "
        "'PAID', notes, 'GBP' FROM bills ORDER BY id;",
        "INSERT INTO sale_lines (id, sale_id, order_no, product_id, product_name, qty, "
        "unit_price, stock_multiplier, discount_amount, discount_caption, line_total) "
        "SELECT id, bill_id, bill_id, CAST(product_id AS TEXT), product_name, qty, unit_price, "
        "1, 0, '', line_total FROM bill_lines ORDER BY id;",
        "INSERT INTO sale_line_modifiers (id, sale_line_id, modifier_id, modifier_code, "
        "modifier_name, qty, price_delta, line_total) SELECT id, bill_line_id, modifier_id, "
        "modifier_code, modifier_name, qty, price_delta, line_total FROM bill_line_modifiers "
        "ORDER BY id;",
        // Every sale of the year has been accepted by the back office.
        "INSERT INTO bill_audit (local_bill_id, internal_bill_no, bill_no, business_date, "
        "opened_at, closed_at, user_id, user_name, table_id, customer_name, location_name, "
        "status, payment_method, notes, subtotal, tax, total, currency_code, sale_no, "
        "sync_pending, updated_at) SELECT id, bill_no, display_bill_no, business_date, "
        "opened_at, closed_at, user_id, user_name, COALESCE(table_id, 0), customer_name, "
        "location_name, status, payment_method, notes, subtotal, tax, total, currency_code, "
        "bill_no, 0, closed_at FROM bills ORDER BY id;",
    };
    RunSalesStatements(AStore, Statements);
    AStore.Sql().ExecSQL(TDbKind::dbCore,
                         "INSERT OR REPLACE INTO counters (name, value) VALUES ('bill_no', :p1), "
                         "('sale_no', :p1);",
                         {AFirstBill + ABillCount - 1});
}

// The float every till day opens with and keeps for the next: ten 10-pound notes.
inline std::string BenchFloatJson()
{
    TCashCount Float;
    Float.AmountsPence[2] = 10000;
    return TSalesStore::CashCountToJson(Float, "GBP");
}

// The till session of the last day, open since its first sale.
inline void OpenLastTillDay(TStore &AStore)
{
    AStore.Sql().ExecSQL(
        TDbKind::dbSales,
        "INSERT INTO cash_reconciliation_sessions (status, opened_at, "
        "opened_by_user_id, opened_by_user_name, opening_float_pence, "
        "opening_count_json, opening_sale_id, currency_code, sync_pending, "
        "updated_at) VALUES ('OPEN', datetime('2024-01-01', '+' || :p1 || ' days', "
        "'+9 hours'), 1, 'Admin', 10000, :p2, :p3, 'GBP', 0, "
        "datetime('2024-01-01', '+' || :p1 || ' days', '+9 hours'));",
        {LAST_DAY, BenchFloatJson(), LAST_DAY_FIRST_BILL - 1});
}

// A reconciled close and its Z read for every day but the last, as the till writes them.
inline void GenerateClosedTillDays(TStore &AStore)
{
    const std::string PerDay = Text(BILLS_PER_DAY);
    const std::string Statements[] = {
        "INSERT INTO z_reads (id, read_at, user_id, user_name, last_z_read_at, period_start_at, "
        "period_end_at, from_sale_id, to_sale_id, transaction_count, cash_total, card_total, "
        "online_total, currency_code, total_sales) SELECT day + 1, "
        "datetime('2024-01-01', '+' || day || ' days', '+23 hours'), 1, 'Admin', "
        "CASE WHEN day > 0 THEN datetime('2024-01-01', '+' || (day - 1) || ' days', "
        "'+23 hours') ELSE '' END, datetime('2024-01-01', '+' || day || ' days', '+9 hours'), "
        "datetime('2024-01-01', '+' || day || ' days', '+23 hours'), first_id, last_id, sales, "
        "cash, card, online, 'GBP', total FROM (SELECT (s.id - 1) / " +
            PerDay +
            " AS day, MIN(s.id) AS first_id, MAX(s.id) AS last_id, COUNT(*) AS sales, "
            "SUM(CASE WHEN b.payment_method = 'CASH' THEN s.total ELSE 0 END) AS cash, "
            "SUM(CASE WHEN b.payment_method = 'CARD' THEN s.total ELSE 0 END) AS card, "
            "SUM(CASE WHEN b.payment_method = 'ONLINE' THEN s.total ELSE 0 END) AS online, "
            "SUM(s.total) AS total FROM sales s JOIN bills b ON b.id = s.id WHERE s.id < " +
            Text(LAST_DAY_FIRST_BILL) + " GROUP BY day) ORDER BY day;",
        "INSERT INTO cash_reconciliation_sessions (status, opened_at, opened_by_user_id, "
        "opened_by_user_name, opening_float_pence, opening_count_json, opening_sale_id, "
        "closed_at, closed_by_user_id, closed_by_user_name, net_cash_sales_pence, "
        "expected_cash_pence, closing_count_pence, closing_count_json, retained_float_pence, "
        "retained_count_json, removed_cash_pence, currency_code, z_read_id, sync_pending, "
        "updated_at) SELECT 'CLOSED', period_start_at, 1, 'Admin', 10000, '" +
            BenchFloatJson() +
            "', from_sale_id - 1, read_at, 1, 'Admin', cash_pence, 10000 + cash_pence, "
            "10000 + cash_pence, '{}', 10000, '" +
            BenchFloatJson() +
            "', cash_pence, 'GBP', id, 0, read_at FROM (SELECT *, "
            "CAST(ROUND(cash_total * 100) AS INTEGER) AS cash_pence FROM z_reads) ORDER BY id;",
    };
    RunSalesStatements(AStore, Statements);
    OpenLastTillDay(AStore);
}

// Stock movements of ADayCount days from day AFirstDay: every morning a delivery of 20
// counted products, every evening 3 wasted, every seventh day 10 sent to one of three sites.
inline void GenerateStockBatches(TStore &AStore, int32_t AFirstDay, int32_t ADayCount)
{
    const std::string Product = Text(FirstProductId(AStore));
    const std::string Days = Sequence(AFirstDay, ADayCount);
    const std::string DayTime = "datetime('2024-01-01', '+' || n || ' days', ";
    // Line j of day n names the counted product 4 * ((n * 37 + j * 101) % (PRODUCT_COUNT / 4)).
    const auto Lines = [&](const std::string &ATable, const std::string &AQuantity,
                           const std::string &ABatches, int ALineCount,
                           const std::string &ADayFilter) {
        return Days + ", line(j) AS (SELECT 0 UNION ALL SELECT j+1 FROM line WHERE j<" +
               Text(ALineCount - 1) + ") INSERT INTO " + ATable +
               " (batch_id, item_kind, item_id, item_code, item_name, " + AQuantity +
               ", measure_caption, measure_quantity, stock_multiplier, stock_before, "
               "stock_after) SELECT b.id, 'PRODUCT', " +
               Product + " + p, printf('" + PRODUCT_CODE_PREFIX +
               "%05d', p), 'Product ' || p, 6, '', 6, 1, 1000000000, 1000000006 FROM (SELECT n, "
               "j, 4 * ((n * 37 + j * 101) % " +
               Text(PRODUCT_COUNT / 4) + ") AS p FROM seq, line" + ADayFilter + ") JOIN " +
               ABatches +
               " b ON b.notes = 'Bench day ' || n ORDER BY "
               "n, j;";
    };
    const std::string Statements[] = {
        Days +
            "INSERT INTO stock_in_batches (stock_in_datetime, user_id, user_name, notes) "
            "SELECT " +
            DayTime + "'+8 hours'), 1, 'Admin', 'Bench day ' || n FROM seq;",
        Lines("stock_in_lines", "qty_received", "stock_in_batches", 20, ""),
        Days + "INSERT INTO waste_batches (waste_datetime, user_id, user_name, notes) SELECT " +
            DayTime + "'+22 hours'), 1, 'Admin', 'Bench day ' || n FROM seq;",
        Lines("waste_lines", "qty_wasted", "waste_batches", 3, ""),
        Days +
            "INSERT INTO stock_transfer_batches (transfer_datetime, user_id, user_name, "
            "transfer_location_id, transfer_location_name, notes) SELECT " +
            DayTime +
            "'+15 hours'), 1, 'Admin', 1 + n % 3, 'Site ' || (1 + n % 3), "
            "'Bench day ' || n FROM seq WHERE n % 7 = 0;",
        Lines("stock_transfer_lines", "qty_transferred", "stock_transfer_batches", 10,
              " WHERE n % 7 = 0"),
    };
    RunSalesStatements(AStore, Statements);
}

// A till that has synced all along: the back office holds every sale and stock line up to the
// end of yesterday (the last till day's eve); today's sales wait in the upload queue and
// today's stock lines after their cursors.
inline void MarkSyncedAllAlong(TStore &AStore)
{
    const std::string Today = "date('2024-01-01', '+" + Text(LAST_DAY) + " days')";
    struct TKind {
        const char *Setting;
        const char *Lines;
        const char *Batches;
        const char *DateColumn;
    };
    const TKind Kinds[] = {
        {"backoffice_stock_in_cursor", "stock_in_lines", "stock_in_batches", "stock_in_datetime"},
        {"backoffice_waste_cursor", "waste_lines", "waste_batches", "waste_datetime"},
        {"backoffice_transfer_cursor", "stock_transfer_lines", "stock_transfer_batches",
         "transfer_datetime"},
    };
    const char *Setting = "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);";
    for (const TKind &Kind : Kinds) {
        const std::string Cursor = AStore.Sql().QueryString(
            TDbKind::dbSales,
            std::string("SELECT COALESCE(MAX(l.id),0) FROM ") + Kind.Lines + " l JOIN " +
                Kind.Batches + " b ON b.id=l.batch_id WHERE b." + Kind.DateColumn + "<" + Today +
                ";",
            {}, "0");
        AStore.Sql().ExecSQL(TDbKind::dbCore, Setting, {Kind.Setting, Cursor});
    }
    AStore.Sql().ExecSQL(TDbKind::dbCore, Setting,
                         {"backoffice_last_sale_id", Text(LAST_DAY_FIRST_BILL - 1)});
    AStore.Sql().ExecSQL(
        TDbKind::dbSales,
        "INSERT OR IGNORE INTO backoffice_upload_queue (sale_id) SELECT id FROM sales "
        "WHERE id>=:p1;",
        {LAST_DAY_FIRST_BILL});
}

// A year of settled bills, each day but the last closed with its till session and Z read,
// the year's stock deliveries, waste and transfers, and a back office that holds all but today's.
inline void GenerateYearOfHistory(TStore &AStore)
{
    GenerateBills(AStore, 1, YEAR_BILL_COUNT);
    GenerateClosedTillDays(AStore);
    GenerateStockBatches(AStore, 0, LAST_DAY + 1);
    MarkSyncedAllAlong(AStore);
}

inline std::string ReadMarker(const std::filesystem::path &APath)
{
    std::FILE *File = std::fopen(APath.c_str(), "rb");
    if (!File)
        return "";
    char Buffer[128] = {};
    const size_t Size = std::fread(Buffer, 1, sizeof(Buffer) - 1, File);
    std::fclose(File);
    return std::string(Buffer, Size);
}

inline void WriteMarker(const std::filesystem::path &APath)
{
    std::FILE *File = std::fopen(APath.c_str(), "wb");
    if (!File)
        throw EPosError("The benchmark store marker could not be written.");
    std::fputs(GENERATOR_VERSION, File);
    std::fclose(File);
}

// The stores live beside the build: ZELKO_BENCH_STORE_DIR, else "bench-stores" next to the
// folder of the benchmark program. A smoke run keeps its small stores in "smoke" below it, so
// they never stand in for the measured ones.
inline std::filesystem::path StoresFolder()
{
    const std::string Override = EnvironmentVariable("ZELKO_BENCH_STORE_DIR");
    const std::filesystem::path Folder =
        !Override.empty()
            ? std::filesystem::path(Override)
            : std::filesystem::path(ExecutableDir()).parent_path().parent_path() / "bench-stores";
    return BenchSmoke() ? Folder / "smoke" : Folder;
}

// A store in the folder, started as the till starts it. The folder ends in '/'.
inline std::unique_ptr<TStore> OpenStore(const std::filesystem::path &AFolder,
                                         const IClock &AClock = SystemClock())
{
    auto Store = std::make_unique<TStore>(AFolder.string() + "/", AClock);
    Store->InitAll();
    return Store;
}

// The cached one-year store, generated when missing or made by another generator version.
// Opening it also brings its schema up to date (a new index is built here once).
inline void EnsureYearStoreCache(const std::filesystem::path &ACacheFolder,
                                 const IClock &AClock = SystemClock())
{
    namespace fs = std::filesystem;
    const fs::path Marker = ACacheFolder / CACHE_MARKER_FILE;
    if (ReadMarker(Marker) != GENERATOR_VERSION) {
        std::fprintf(stderr, "Generating the one-year store in %s (once; later runs reuse it)\n",
                     ACacheFolder.c_str());
        fs::remove_all(ACacheFolder);
        fs::create_directories(ACacheFolder);
        {
            auto Store = OpenStore(ACacheFolder, AClock);
            GenerateCatalogue(*Store);
            GenerateYearOfHistory(*Store);
        }
        OpenStore(ACacheFolder, AClock).reset();
        WriteMarker(Marker);
        return;
    }
    OpenStore(ACacheFolder, AClock).reset();
}

// A store just written or copied sits in the page cache; its first commit would pay for
// writing all of it out, so it reaches the disk before anything is measured.
inline void FlushWrittenStores()
{
    ::sync();
}

// A fresh working copy of the cached one-year store.
inline std::unique_ptr<TStore> OpenYearStore(const std::filesystem::path &ACacheFolder,
                                             const std::filesystem::path &AWorkFolder,
                                             const IClock &AClock = SystemClock())
{
    namespace fs = std::filesystem;
    EnsureYearStoreCache(ACacheFolder, AClock);
    fs::remove_all(AWorkFolder);
    fs::create_directories(AWorkFolder / "data");
    for (const auto &Entry : fs::directory_iterator(ACacheFolder / "data"))
        if (Entry.path().extension() == ".db")
            fs::copy_file(Entry.path(), AWorkFolder / "data" / Entry.path().filename());
    FlushWrittenStores();
    return OpenStore(AWorkFolder, AClock);
}

// A new store in AWorkFolder, whatever an earlier run left there.
inline std::unique_ptr<TStore> OpenFreshStore(const std::filesystem::path &AWorkFolder,
                                              const IClock &AClock = SystemClock())
{
    std::filesystem::remove_all(AWorkFolder);
    std::filesystem::create_directories(AWorkFolder);
    return OpenStore(AWorkFolder, AClock);
}

// A new store with the same catalogue and no history.
inline std::unique_ptr<TStore> OpenEmptyStore(const std::filesystem::path &AWorkFolder,
                                              const IClock &AClock = SystemClock())
{
    auto Store = OpenFreshStore(AWorkFolder, AClock);
    GenerateCatalogue(*Store);
    FlushWrittenStores();
    return Store;
}

// A new store holding the one-year store's last ADayCount days of bills and stock movements.
inline std::unique_ptr<TStore> OpenLastDaysStore(const std::filesystem::path &AWorkFolder,
                                                 int32_t ADayCount,
                                                 const IClock &AClock = SystemClock())
{
    auto Store = OpenEmptyStore(AWorkFolder, AClock);
    const int32_t FirstDay = LAST_DAY - ADayCount + 1;
    const int32_t FirstBill = FirstDay * BILLS_PER_DAY + 1;
    GenerateBills(*Store, FirstBill, YEAR_BILL_COUNT - FirstBill + 1);
    GenerateStockBatches(*Store, FirstDay, ADayCount);
    Store.reset();
    FlushWrittenStores();
    return OpenStore(AWorkFolder, AClock);
}

// A new store holding the one-year store's last till day alone: the same bills, under the same
// ids, in a till session opened on the same first sale, and no Z read before it.
inline std::unique_ptr<TStore> OpenLastDayStore(const std::filesystem::path &AWorkFolder)
{
    auto Store = OpenLastDaysStore(AWorkFolder, 1);
    OpenLastTillDay(*Store);
    return Store;
}

} // namespace BenchStore
