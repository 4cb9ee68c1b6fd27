/*
 * Reads what the back office still has to receive, and clears it once it has been sent. Queued
 * sales are read in pages of up to 50 past a sale-id cursor, and each sale's lines and its bill's
 * tenders are fetched separately. Stock-in, waste and transfer lines are read the same way, past a
 * line-id cursor. Bill audits, attendance entries, cash sessions and cash movements are queued by
 * their sync_pending flag instead. Pending reads the oldest batch, PendingRow re-reads one row,
 * and ClearSent resets the flag only for the ids the caller confirms. Sale queue rows are removed
 * separately through DeleteQueuedSalesThrough.
 */
#include "uBackOfficeOutbox.h"

#include "uReadRow.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

// Every table read here except attendance_entries lives in the sales database.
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
// A NULL stock multiplier reads as 1, and a NULL discount as 0 with an empty caption. Lines come
// in id order.
const char SQL_SALE_LINES[] =
    "SELECT id, product_id, product_name, qty, unit_price, "
    "COALESCE(stock_multiplier,1) AS stock_multiplier, "
    "COALESCE(discount_amount,0) AS discount_amount, "
    "COALESCE(discount_caption,'') AS discount_caption, line_total FROM sale_lines "
    "WHERE sale_id=:p1 ORDER BY id;";
// Tenders belong to the bill, not the sale, so the caller passes the bill id that the sale query
// joined in.
const char SQL_TENDERS[] =
    "SELECT id, tender_code, tender_caption, amount FROM bill_tenders WHERE bill_id=:p1 "
    "ORDER BY id;";
// Ends in an open WHERE with a trailing space, so Queries can append either an ORDER BY or an AND
// id filter. table_name is empty when no restaurant table matches.
const char SQL_BILL_AUDIT[] =
    "SELECT a.*, COALESCE(t.table_name,'') AS table_name FROM bill_audit a "
    "LEFT JOIN restaurant_tables t ON t.id=a.table_id WHERE a.sync_pending=1 ";
// Same open-ended form. A NULL group reads as 1, and absent forced clock-out data reads as 0 and
// empty text.
const char SQL_ATTENDANCE[] =
    "SELECT id, COALESCE(shift_id,'') AS shift_id, user_id, user_number, user_name, "
    "clock_in_at, COALESCE(clock_out_at,'') AS clock_out_at, "
    "COALESCE(till_group_number,1) AS till_group_number, "
    "COALESCE(origin_device_id,'') AS origin_device_id, "
    "COALESCE(forced_clock_out_by_user_id,0) AS forced_clock_out_by_user_id, "
    "COALESCE(forced_clock_out_by_user_name,'') AS forced_clock_out_by_user_name "
    "FROM attendance_entries WHERE sync_pending=1 ";
// Both cash queries select every column, so the record readers below pick theirs by name.
const char SQL_SESSIONS[] = "SELECT * FROM cash_reconciliation_sessions WHERE sync_pending=1 ";
const char SQL_MOVEMENTS[] = "SELECT * FROM cash_reconciliation_movements WHERE sync_pending=1 ";

// Kind is the database, Oldest the batch query, One the single-row query taking the id as :p1, and
// Clear the update that resets one row's flag.
struct TOutboxQueries {
    TDbKind Kind;
    std::string Oldest;
    std::string One;
    const char *Clear;
};

// Batch sizes differ: 100 audits, 50 attendance entries, 20 sessions and 100 movements. Any value
// outside the first three cases falls through to cash movements. Only the attendance clear also
// requires sync_pending=1 in its WHERE.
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

// One stock movement's tables and columns.
struct TStockMovementColumns {
    // The batch header table, which holds the date, the user, the notes and, for transfers, the
    // location.
    const char *BatchTable;
    const char *LineTable;
    const char *DateColumn;
    // The quantity column of the line table; the query casts it to REAL.
    const char *QuantityColumn;
    // True only for transfers, whose batches carry a location. The other kinds report location 0
    // and an empty name.
    bool Transfer;
};

// Any other kind falls through to stock in.
TStockMovementColumns StockMovementColumns(TStockMovementTable AKind)
{
    switch (AKind) {
    case TStockMovementTable::smtWaste:
        return {"waste_batches", "waste_lines", "waste_datetime", "qty_wasted", false};
    case TStockMovementTable::smtTransfer:
        return {"stock_transfer_batches", "stock_transfer_lines", "transfer_datetime",
                "qty_transferred", true};
    case TStockMovementTable::smtStockIn:
    default:
        return {"stock_in_batches", "stock_in_lines", "stock_in_datetime", "qty_received", false};
    }
}

std::string StockMovementSql(const TStockMovementColumns &AColumns)
{
    return std::string("SELECT l.id AS local_line_id, l.batch_id AS local_batch_id, b.") +
           AColumns.DateColumn +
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

// order_no already holds the bill's display number when that is set and nonzero, otherwise the
// sale's order number. The currency is trimmed and upper-cased, and defaults to GBP in SQL.
// bill_id is 0 when no bill matched.
TOutboxSale SaleRecord(const TReadRow &ARow)
{
    TOutboxSale Sale;
    Sale.Id = ARow.AsInt64("id");
    Sale.SaleNo = ARow.AsInt64("sale_no");
    Sale.OrderNo = ARow.AsInt64("order_no");
    Sale.SaleDateTime = ARow.AsString("sale_datetime");
    Sale.UserId = ARow.AsInt64("user_id");
    Sale.Subtotal = ARow.AsFloat("subtotal");
    Sale.Tax = ARow.AsFloat("tax");
    Sale.Total = ARow.AsFloat("total");
    Sale.DiscountAmount = ARow.AsFloat("discount_amount");
    Sale.LocationId = ARow.AsInt64("location_id");
    Sale.LocationName = ARow.AsString("location_name");
    Sale.Status = ARow.AsString("status");
    Sale.Notes = ARow.AsString("notes");
    Sale.BillId = ARow.AsInt64("bill_id");
    Sale.CurrencyCode = ARow.AsString("currency_code");
    Sale.PaymentMethod = ARow.AsString("payment_method");
    return Sale;
}

// Reads one sale_lines row by the aliases SQL_SALE_LINES gives it. The product id is taken as
// text.
TOutboxSaleLine SaleLineRecord(const TReadRow &ARow)
{
    TOutboxSaleLine Line;
    Line.Id = ARow.AsInt64("id");
    Line.ProductId = ARow.AsString("product_id");
    Line.ProductName = ARow.AsString("product_name");
    Line.Quantity = ARow.AsFloat("qty");
    Line.UnitPrice = ARow.AsFloat("unit_price");
    Line.StockMultiplier = ARow.AsFloat("stock_multiplier");
    Line.DiscountAmount = ARow.AsFloat("discount_amount");
    Line.DiscountCaption = ARow.AsString("discount_caption");
    Line.LineTotal = ARow.AsFloat("line_total");
    return Line;
}

TOutboxTender TenderRecord(const TReadRow &ARow)
{
    TOutboxTender Tender;
    Tender.Id = ARow.AsInt64("id");
    Tender.TenderCode = ARow.AsString("tender_code");
    Tender.TenderCaption = ARow.AsString("tender_caption");
    Tender.Amount = ARow.AsFloat("amount");
    return Tender;
}

// The audit row comes from SELECT a.*, so these names are bill_audit's own columns plus the joined
// table_name.
TOutboxBillAudit BillAuditRecord(const TReadRow &ARow)
{
    TOutboxBillAudit Bill;
    Bill.LocalBillId = ARow.AsInt64("local_bill_id");
    Bill.BillNo = ARow.AsInt64("bill_no");
    Bill.BusinessDate = ARow.AsString("business_date");
    Bill.OpenedAt = ARow.AsString("opened_at");
    Bill.ClosedAt = ARow.AsString("closed_at");
    Bill.UserId = ARow.AsInt64("user_id");
    Bill.UserName = ARow.AsString("user_name");
    Bill.TableName = ARow.AsString("table_name");
    Bill.CustomerName = ARow.AsString("customer_name");
    Bill.LocationName = ARow.AsString("location_name");
    Bill.Status = ARow.AsString("status");
    Bill.PaymentMethod = ARow.AsString("payment_method");
    Bill.Notes = ARow.AsString("notes");
    Bill.Subtotal = ARow.AsFloat("subtotal");
    Bill.Tax = ARow.AsFloat("tax");
    Bill.Total = ARow.AsFloat("total");
    Bill.SaleNo = ARow.AsInt64("sale_no");
    Bill.CurrencyCode = ARow.AsString("currency_code");
    return Bill;
}

// The local row id is kept as Id, the key that ClearSent and PendingRow take for this table.
TOutboxAttendance AttendanceRecord(const TReadRow &ARow)
{
    TOutboxAttendance Entry;
    Entry.Id = ARow.AsInt64("id");
    Entry.ShiftId = ARow.AsString("shift_id");
    Entry.UserId = ARow.AsInt64("user_id");
    Entry.UserNumber = ARow.AsInt64("user_number");
    Entry.UserName = ARow.AsString("user_name");
    Entry.ClockInAt = ARow.AsString("clock_in_at");
    Entry.ClockOutAt = ARow.AsString("clock_out_at");
    Entry.TillGroupNumber = ARow.AsInt64("till_group_number");
    Entry.OriginDeviceId = ARow.AsString("origin_device_id");
    Entry.ForcedClockOutByUserId = ARow.AsInt64("forced_clock_out_by_user_id");
    Entry.ForcedClockOutByUserName = ARow.AsString("forced_clock_out_by_user_name");
    return Entry;
}

// Amounts are whole pence read as integers. The opening, closing and retained counts are JSON
// text, passed on unparsed.
TOutboxSession SessionRecord(const TReadRow &ARow)
{
    TOutboxSession Session;
    Session.Id = ARow.AsInt64("id");
    Session.Status = ARow.AsString("status");
    Session.CurrencyCode = ARow.AsString("currency_code");
    Session.OpenedAt = ARow.AsString("opened_at");
    Session.OpenedByUserId = ARow.AsInt64("opened_by_user_id");
    Session.OpenedByUserName = ARow.AsString("opened_by_user_name");
    Session.OpeningFloatPence = ARow.AsInt64("opening_float_pence");
    Session.OpeningCountJson = ARow.AsString("opening_count_json");
    Session.OpeningSaleId = ARow.AsInt64("opening_sale_id");
    Session.ClosedAt = ARow.AsString("closed_at");
    Session.ClosedByUserId = ARow.AsInt64("closed_by_user_id");
    Session.ClosedByUserName = ARow.AsString("closed_by_user_name");
    Session.NetCashSalesPence = ARow.AsInt64("net_cash_sales_pence");
    Session.CashInPence = ARow.AsInt64("cash_in_pence");
    Session.CashOutPence = ARow.AsInt64("cash_out_pence");
    Session.ExpectedCashPence = ARow.AsInt64("expected_cash_pence");
    Session.ClosingCountPence = ARow.AsInt64("closing_count_pence");
    Session.ClosingCountJson = ARow.AsString("closing_count_json");
    Session.VariancePence = ARow.AsInt64("variance_pence");
    Session.RetainedFloatPence = ARow.AsInt64("retained_float_pence");
    Session.RetainedCountJson = ARow.AsString("retained_count_json");
    Session.RemovedCashPence = ARow.AsInt64("removed_cash_pence");
    Session.AddedFloatPence = ARow.AsInt64("added_float_pence");
    return Session;
}

// Follows the same pattern of pence and JSON text as sessions, with SessionId linking the movement
// to its session.
TOutboxCashMovement MovementRecord(const TReadRow &ARow)
{
    TOutboxCashMovement Movement;
    Movement.Id = ARow.AsInt64("id");
    Movement.SessionId = ARow.AsInt64("session_id");
    Movement.MovementType = ARow.AsString("movement_type");
    Movement.MovementAt = ARow.AsString("movement_at");
    Movement.UserId = ARow.AsInt64("user_id");
    Movement.UserName = ARow.AsString("user_name");
    Movement.AmountPence = ARow.AsInt64("amount_pence");
    Movement.CountJson = ARow.AsString("count_json");
    Movement.Reason = ARow.AsString("reason");
    return Movement;
}

// Only the member matching ATable is filled; the others keep their defaults, and Table tells the
// reader which one holds the data.
TOutboxRow PendingRecord(TOutboxTable ATable, const TReadRow &ARow)
{
    TOutboxRow Row;
    Row.Table = ATable;
    switch (ATable) {
    case TOutboxTable::otBillAudits:
        Row.BillAudit = BillAuditRecord(ARow);
        break;
    case TOutboxTable::otAttendance:
        Row.Attendance = AttendanceRecord(ARow);
        break;
    case TOutboxTable::otSessions:
        Row.Session = SessionRecord(ARow);
        break;
    case TOutboxTable::otCashMovements:
        Row.Movement = MovementRecord(ARow);
        break;
    }
    return Row;
}

// The location fields are 0 and empty for stock in and waste, as StockMovementSql selects them.
TOutboxStockLine StockLineRecord(const TReadRow &ARow)
{
    TOutboxStockLine Line;
    Line.LineId = ARow.AsInt64("local_line_id");
    Line.BatchId = ARow.AsInt64("local_batch_id");
    Line.MovementDateTime = ARow.AsString("movement_datetime");
    Line.UserId = ARow.AsInt64("user_id");
    Line.UserName = ARow.AsString("user_name");
    Line.ItemKind = ARow.AsString("item_kind");
    Line.ItemId = ARow.AsInt64("item_id");
    Line.ItemCode = ARow.AsString("item_code");
    Line.ItemName = ARow.AsString("item_name");
    Line.Quantity = ARow.AsFloat("quantity");
    Line.StockBefore = ARow.AsFloat("stock_before");
    Line.StockAfter = ARow.AsFloat("stock_after");
    Line.LocationId = ARow.AsInt64("location_id");
    Line.LocationName = ARow.AsString("location_name");
    Line.Notes = ARow.AsString("notes");
    return Line;
}

// Maps every row through ARead in order, reserving space up front.
template <typename TRecord>
std::vector<TRecord> Records(const TReadRows &ARows, TRecord (*ARead)(const TReadRow &))
{
    std::vector<TRecord> Result;
    Result.reserve(ARows.size());
    for (const TReadRow &Row : ARows)
        Result.push_back(ARead(Row));
    return Result;
}

} // namespace

// Visits at most 50 queue entries with a sale id above AAfterSaleId, while the query is open. The
// caller pages on by passing the last id it saw. Queue entries whose sale no longer exists drop
// out through the inner join.
void TBackOfficeOutbox::ForEachQueuedSale(int64_t AAfterSaleId,
                                          const std::function<void(const TOutboxSale &)> &AVisit)
{
    for (auto Query = FStore.Sql().OpenQuery(SALES, SQL_SALES, {AAfterSaleId}); !Query->Eof();
         Query->Next())
        AVisit(SaleRecord(TReadRow(*Query)));
}

std::vector<TOutboxSaleLine> TBackOfficeOutbox::SaleLines(int64_t ASaleId)
{
    return Records(FStore.Sql().ReadAll(SALES, SQL_SALE_LINES, {ASaleId}), SaleLineRecord);
}

std::vector<TOutboxTender> TBackOfficeOutbox::BillTenders(int64_t ABillId)
{
    return Records(FStore.Sql().ReadAll(SALES, SQL_TENDERS, {ABillId}), TenderRecord);
}

// Returns the oldest batch in key order. Flags stay set until ClearSent runs, so calling again
// without clearing returns the same rows.
std::vector<TOutboxRow> TBackOfficeOutbox::Pending(TOutboxTable ATable)
{
    const TOutboxQueries Table = Queries(ATable);
    std::vector<TOutboxRow> Rows;
    for (const TReadRow &Row : FStore.Sql().ReadAll(Table.Kind, Table.Oldest))
        Rows.push_back(PendingRecord(ATable, Row));
    return Rows;
}

// Returns empty when the row is gone or its flag is already cleared, because One also filters on
// sync_pending=1.
std::optional<TOutboxRow> TBackOfficeOutbox::PendingRow(TOutboxTable ATable, int64_t AId)
{
    const TOutboxQueries Table = Queries(ATable);
    auto Query = FStore.Sql().OpenQuery(Table.Kind, Table.One, {AId});
    if (Query->Eof())
        return std::nullopt;
    return PendingRecord(ATable, TReadRow(*Query));
}

// An empty list returns false before any write is opened. Each id is cleared only when
// AStillAsSent returns true, so a row changed since it was read can be skipped. All clears share
// one write scope and one commit, which runs even when nothing was cleared. The result says
// whether any id was cleared.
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

// The SQL for the chosen kind is built afresh on each call.
std::vector<TOutboxStockLine> TBackOfficeOutbox::StockMovementLines(TStockMovementTable AKind,
                                                                    int64_t AAfterLineId)
{
    return Records(
        FStore.Sql().ReadAll(SALES, StockMovementSql(StockMovementColumns(AKind)), {AAfterLineId}),
        StockLineRecord);
}

// On an empty queue MAX gives NULL, which the SQL turns into 0.
int64_t TBackOfficeOutbox::LastQueuedSaleId()
{
    auto Query = FStore.Sql().OpenQuery(
        SALES, "SELECT COALESCE(MAX(sale_id),0) FROM backoffice_upload_queue;");
    return Query->Eof() ? 0 : Query->AsInt64At(0);
}

// The delete is inclusive: passing 40 removes the queue rows for sale 40 and for every lower id.
// Pass only the last sale id that was actually sent.
void TBackOfficeOutbox::DeleteQueuedSalesThrough(int64_t ASaleId)
{
    FStore.Sql().ExecSQL(SALES, "DELETE FROM backoffice_upload_queue WHERE sale_id<=:p1;",
                         {ASaleId});
}

// Each call returns a new facet bound by reference to the same store.
TBackOfficeOutbox TSalesStore::Outbox()
{
    return TBackOfficeOutbox(FStore);
}
