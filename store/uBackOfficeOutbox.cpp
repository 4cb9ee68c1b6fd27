#include "uBackOfficeOutbox.h"

#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// The sale ids are ranged on the queue's key as well, so only the unsent part is read.
const char SQL_SALES[] =
    "SELECT s.id, s.sale_no, COALESCE(s.order_no,0) AS internal_order_no, "
    "COALESCE(NULLIF(b.display_bill_no,0),s.order_no,0) AS order_no, s.sale_datetime, "
    "s.user_id, s.subtotal, s.tax, s.total, COALESCE(s.discount_amount,0) AS discount_amount, "
    "COALESCE(s.location_id,0) AS location_id, COALESCE(s.location_name,'') AS location_name, "
    "s.status, COALESCE(s.notes,'') AS notes, COALESCE(b.id,0) AS bill_id, "
    "COALESCE(NULLIF(UPPER(TRIM(s.currency_code)),''),'GBP') AS currency_code, "
    "COALESCE(b.payment_method,'') AS payment_method FROM backoffice_upload_queue uq "
    "INNER JOIN sales s ON s.id=uq.sale_id LEFT JOIN bills b ON b.bill_no=s.order_no "
    "WHERE uq.sale_id>:p1 AND s.id>:p1 ORDER BY uq.sale_id LIMIT 50;";
const char SQL_SALE_LINES[] =
    "SELECT id, product_id, product_name, qty, unit_price, "
    "COALESCE(stock_multiplier,1) AS stock_multiplier, "
    "COALESCE(discount_amount,0) AS discount_amount, "
    "COALESCE(discount_caption,'') AS discount_caption, line_total FROM sale_lines "
    "WHERE sale_id=:p1 ORDER BY id;";
const char SQL_TENDERS[] =
    "SELECT id, tender_code, tender_caption, amount FROM bill_tenders WHERE bill_id=:p1 "
    "ORDER BY id;";
const char SQL_BILL_AUDIT[] =
    "SELECT a.*, COALESCE(t.table_name,'') AS table_name FROM bill_audit a "
    "LEFT JOIN restaurant_tables t ON t.id=a.table_id WHERE a.sync_pending=1 ";
const char SQL_ATTENDANCE[] =
    "SELECT id, COALESCE(shift_id,'') AS shift_id, user_id, user_number, user_name, "
    "clock_in_at, COALESCE(clock_out_at,'') AS clock_out_at, "
    "COALESCE(till_group_number,1) AS till_group_number, "
    "COALESCE(origin_device_id,'') AS origin_device_id, "
    "COALESCE(forced_clock_out_by_user_id,0) AS forced_clock_out_by_user_id, "
    "COALESCE(forced_clock_out_by_user_name,'') AS forced_clock_out_by_user_name "
    "FROM attendance_entries WHERE sync_pending=1 ";
const char SQL_SESSIONS[] = "SELECT * FROM cash_reconciliation_sessions WHERE sync_pending=1 ";
const char SQL_MOVEMENTS[] = "SELECT * FROM cash_reconciliation_movements WHERE sync_pending=1 ";

struct TOutboxQueries {
    TDbKind Kind;
    std::string Oldest;
    std::string One;
    const char *Clear;
};

TOutboxQueries Queries(TOutboxTable ATable)
{
    switch (ATable) {
    case TOutboxTable::otBillAudits:
        return {SALES, std::string(SQL_BILL_AUDIT) + "ORDER BY a.local_bill_id LIMIT 100;",
                std::string(SQL_BILL_AUDIT) + "AND a.local_bill_id=:p1;",
                "UPDATE bill_audit SET sync_pending=0 WHERE local_bill_id=:p1;"};
    case TOutboxTable::otAttendance:
        return {TDbKind::dbAttendance, std::string(SQL_ATTENDANCE) + "ORDER BY id LIMIT 50;",
                std::string(SQL_ATTENDANCE) + "AND id=:p1;",
                "UPDATE attendance_entries SET sync_pending=0 WHERE id=:p1 AND sync_pending=1;"};
    case TOutboxTable::otSessions:
        return {SALES, std::string(SQL_SESSIONS) + "ORDER BY id LIMIT 20;",
                std::string(SQL_SESSIONS) + "AND id=:p1;",
                "UPDATE cash_reconciliation_sessions SET sync_pending=0 WHERE id=:p1;"};
    case TOutboxTable::otCashMovements:
    default:
        return {SALES, std::string(SQL_MOVEMENTS) + "ORDER BY id LIMIT 100;",
                std::string(SQL_MOVEMENTS) + "AND id=:p1;",
                "UPDATE cash_reconciliation_movements SET sync_pending=0 WHERE id=:p1;"};
    }
}

std::string StockMovementSql(const TStockMovementColumns &AColumns)
{
    return "SELECT l.id AS local_line_id, l.batch_id AS local_batch_id, b." + AColumns.DateColumn +
           " AS movement_datetime, "
           "COALESCE(b.user_id,0) AS user_id, COALESCE(b.user_name,'') AS user_name, "
           "l.item_kind, l.item_id, COALESCE(l.item_code,'') AS item_code, "
           "COALESCE(l.item_name,'') AS item_name, "
           "CAST(l." +
           AColumns.QuantityColumn +
           " AS REAL) AS quantity, "
           "CAST(l.stock_before AS REAL) AS stock_before, "
           "CAST(l.stock_after AS REAL) AS stock_after, " +
           (AColumns.Transfer ? "COALESCE(b.transfer_location_id,0) AS location_id, "
                                "COALESCE(b.transfer_location_name,'') AS location_name, "
                              : "0 AS location_id, '' AS location_name, ") +
           "COALESCE(b.notes,'') AS notes "
           "FROM " +
           AColumns.LineTable + " l INNER JOIN " + AColumns.BatchTable +
           " b ON b.id=l.batch_id "
           "WHERE l.id>:p1 ORDER BY l.id LIMIT 50;";
}

} // namespace

void TBackOfficeOutbox::ForEachQueuedSale(int64_t AAfterSaleId,
                                          const std::function<void(const TReadRow &)> &AVisit)
{
    for (auto Query = FStore.Sql().OpenQuery(SALES, SQL_SALES, {AAfterSaleId}); !Query->Eof();
         Query->Next())
        AVisit(TReadRow(*Query));
}

TReadRows TBackOfficeOutbox::SaleLines(int64_t ASaleId)
{
    return FStore.Sql().ReadAll(SALES, SQL_SALE_LINES, {ASaleId});
}

TReadRows TBackOfficeOutbox::BillTenders(int64_t ABillId)
{
    return FStore.Sql().ReadAll(SALES, SQL_TENDERS, {ABillId});
}

TReadRows TBackOfficeOutbox::Pending(TOutboxTable ATable)
{
    const TOutboxQueries Table = Queries(ATable);
    return FStore.Sql().ReadAll(Table.Kind, Table.Oldest);
}

std::optional<TReadRow> TBackOfficeOutbox::PendingRow(TOutboxTable ATable, int64_t AId)
{
    const TOutboxQueries Table = Queries(ATable);
    auto Query = FStore.Sql().OpenQuery(Table.Kind, Table.One, {AId});
    if (Query->Eof())
        return std::nullopt;
    return TReadRow(*Query);
}

bool TBackOfficeOutbox::ClearSent(TOutboxTable ATable, const std::vector<int64_t> &AIds,
                                  const std::function<bool(int64_t)> &AStillAsSent)
{
    if (AIds.empty())
        return false;
    const TOutboxQueries Table = Queries(ATable);
    bool Changed = false;
    TDbWriteScope Write(FStore, Table.Kind);
    for (const int64_t Id : AIds) {
        if (!AStillAsSent(Id))
            continue;
        FStore.Sql().ExecSQLInTransaction(Table.Kind, Table.Clear, {Id});
        Changed = true;
    }
    Write.Commit();
    return Changed;
}

TReadRows TBackOfficeOutbox::StockMovementLines(const TStockMovementColumns &AColumns,
                                                int64_t AAfterLineId)
{
    return FStore.Sql().ReadAll(SALES, StockMovementSql(AColumns), {AAfterLineId});
}

int64_t TBackOfficeOutbox::LastQueuedSaleId()
{
    auto Query = FStore.Sql().OpenQuery(
        SALES, "SELECT COALESCE(MAX(sale_id),0) FROM backoffice_upload_queue;");
    return Query->Eof() ? 0 : Query->AsInt64At(0);
}

void TBackOfficeOutbox::DeleteQueuedSalesThrough(int64_t ASaleId)
{
    FStore.Sql().ExecSQL(SALES, "DELETE FROM backoffice_upload_queue WHERE sale_id<=:p1;",
                         {ASaleId});
}

TBackOfficeOutbox TSalesStore::Outbox()
{
    return TBackOfficeOutbox(FStore);
}
