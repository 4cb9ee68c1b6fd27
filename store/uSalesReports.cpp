/*
 * Report queries over the sales database: stock-in, waste and transfer lines with their totals,
 * paid sale totals and pages, sale lines and their modifiers by id range, and product and modifier
 * usage. Each method opens one query on the store's SQL connection and either returns a filled
 * record or hands each row to a visitor while the query is open. Date ranges are half-open,
 * including rows at or after AFrom and excluding those at or after ATo. The three movement kinds
 * share their code through a record of table and column names chosen by Tables.
 */
#include "uSalesReports.h"

#include "uStore.h"
#include "uStoreSql.h"

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// What differs between the three movements' tables.
struct TMovementTables {
    // These names are spliced directly into SQL text, so they must stay fixed names and never come
    // from input.
    const char *BatchTable;
    const char *LineTable;
    const char *DateColumn;
    const char *QtyColumn;
    // The range's lines with their batches.
    const char *LinesSql;
};

// The ranged SQL keeps the date and quantity columns under their own names, which
// ForEachMovementLine reads through DateColumn and QtyColumn; a renamed column must change in both
// places. The casts make the quantities read as reals.
const TMovementTables STOCK_IN_TABLES = {
    "stock_in_batches", "stock_in_lines", "stock_in_datetime", "qty_received",
    "SELECT b.id AS batch_id, b.stock_in_datetime, b.user_name, l.item_kind, l.item_code, "
    "l.item_name, CAST(l.qty_received AS REAL) AS qty_received, CAST(l.stock_before AS REAL) "
    "AS stock_before, CAST(l.stock_after AS REAL) AS stock_after FROM stock_in_batches b JOIN "
    "stock_in_lines l ON l.batch_id = b.id WHERE b.stock_in_datetime >= :p1 AND "
    "b.stock_in_datetime < :p2 ORDER BY b.stock_in_datetime, b.id, l.item_kind, l.item_name;"};

const TMovementTables WASTE_TABLES = {
    "waste_batches", "waste_lines", "waste_datetime", "qty_wasted",
    "SELECT b.id AS batch_id, b.waste_datetime, b.user_name, l.item_kind, l.item_code, "
    "l.item_name, CAST(l.qty_wasted AS REAL) AS qty_wasted, CAST(l.stock_before AS REAL) AS "
    "stock_before, CAST(l.stock_after AS REAL) AS stock_after FROM waste_batches b JOIN "
    "waste_lines l ON l.batch_id = b.id WHERE b.waste_datetime >= :p1 AND b.waste_datetime < "
    ":p2 ORDER BY b.waste_datetime, b.id, l.item_kind, l.item_name;"};

// Only this SQL selects transfer_location_name, and ForEachMovementLine reads that column only for
// transfers.
const TMovementTables TRANSFER_TABLES = {
    "stock_transfer_batches", "stock_transfer_lines", "transfer_datetime", "qty_transferred",
    "SELECT b.id AS batch_id, b.transfer_datetime, b.user_name, b.transfer_location_name, "
    "l.item_kind, l.item_code, l.item_name, CAST(l.qty_transferred AS REAL) AS "
    "qty_transferred, CAST(l.stock_before AS REAL) AS stock_before, CAST(l.stock_after AS "
    "REAL) AS stock_after FROM stock_transfer_batches b JOIN stock_transfer_lines l ON "
    "l.batch_id = b.id WHERE b.transfer_datetime >= :p1 AND b.transfer_datetime < :p2 ORDER BY "
    "b.transfer_datetime, b.id, l.item_kind, l.item_name;"};

const TMovementTables &Tables(TStockMovementTable ATable)
{
    switch (ATable) {
    case TStockMovementTable::smtWaste:
        return WASTE_TABLES;
    case TStockMovementTable::smtTransfer:
        return TRANSFER_TABLES;
    // Any value other than waste or transfer, stock-in included, uses the stock-in tables.
    default:
        return STOCK_IN_TABLES;
    }
}

// An amount stored as text is kept as text, leaving the caller to decide how to read it; any other
// amount is read as a number.
TStoredAmount AmountAt(const TSqlQuery &AQuery, int AIndex)
{
    TStoredAmount Amount;
    Amount.IsText = AQuery.IsTextAt(AIndex);
    if (Amount.IsText)
        Amount.Text = AQuery.AsStringViewAt(AIndex);
    else
        Amount.Number = AQuery.AsFloatAt(AIndex);
    return Amount;
}

} // namespace

void TSalesReports::ForEachMovementLine(
    TStockMovementTable ATable, const std::string &AFrom, const std::string &ATo,
    const std::function<void(const TMovementReportRow &)> &AVisit)
{
    const TMovementTables &Movement = Tables(ATable);
    const bool IsTransfer = ATable == TStockMovementTable::smtTransfer;
    auto Query = FStore.Sql().OpenQuery(SALES, Movement.LinesSql, {AFrom, ATo});
    // One row record is reused for every line, so a visitor must copy whatever it keeps.
    // LocationName stays empty for the non-transfer kinds because only transfers set it.
    TMovementReportRow Row;
    for (; !Query->Eof(); Query->Next()) {
        Row.BatchId = Query->AsInt64("batch_id");
        Row.DateTime = Query->AsString(Movement.DateColumn);
        Row.UserName = Query->AsString("user_name");
        if (IsTransfer)
            Row.LocationName = Query->AsString("transfer_location_name");
        Row.ItemKind = Query->AsString("item_kind");
        Row.ItemCode = Query->AsString("item_code");
        Row.ItemName = Query->AsString("item_name");
        Row.Quantity = Query->AsFloat(Movement.QtyColumn);
        Row.StockBefore = Query->AsFloat("stock_before");
        Row.StockAfter = Query->AsFloat("stock_after");
        AVisit(Row);
    }
}

TMovementTotalsRow TSalesReports::MovementTotals(TStockMovementTable ATable,
                                                 const std::string &AFrom, const std::string &ATo)
{
    const TMovementTables &Movement = Tables(ATable);
    // The LEFT JOIN lets a batch with no lines still count: it adds 1 to the batch count and 0 to
    // the line count, because COUNT(l.id) skips the unmatched NULLs. COALESCE turns a range with
    // no lines into a quantity of 0.
    const std::string Sql = std::string("SELECT COUNT(DISTINCT b.id) AS batch_count, "
                                        "COUNT(l.id) AS line_count, COALESCE(SUM(l.") +
                            Movement.QtyColumn + "),0) AS qty_total FROM " + Movement.BatchTable +
                            " b LEFT JOIN " + Movement.LineTable +
                            " l ON l.batch_id = b.id WHERE b." + Movement.DateColumn +
                            " >= :p1 AND b." + Movement.DateColumn + " < :p2;";
    auto Query = FStore.Sql().OpenQuery(SALES, Sql, {AFrom, ATo});
    TMovementTotalsRow Totals;
    // An aggregate without GROUP BY yields one row even over an empty range, so this check only
    // guards the read.
    if (!Query->Eof()) {
        Totals.Batches = Query->AsInt64("batch_count");
        Totals.Lines = Query->AsInt64("line_count");
        Totals.Quantity = Query->AsFloat("qty_total");
    }
    return Totals;
}

void TSalesReports::ForEachMovementByItem(
    TStockMovementTable ATable, const std::string &AFrom, const std::string &ATo,
    const std::function<void(const TMovementItemRow &)> &AVisit)
{
    const TMovementTables &Movement = Tables(ATable);
    // An inner join is used here, so batches without lines drop out. Grouping by kind, code and
    // name means one code stored under two names gives two rows.
    const std::string Sql =
        std::string("SELECT l.item_kind, l.item_code, l.item_name, COALESCE(SUM(l.") +
        Movement.QtyColumn + "),0) AS qty FROM " + Movement.BatchTable + " b JOIN " +
        Movement.LineTable + " l ON l.batch_id = b.id WHERE b." + Movement.DateColumn +
        " >= :p1 AND b." + Movement.DateColumn +
        " < :p2 GROUP BY l.item_kind, l.item_code, l.item_name ORDER BY l.item_kind, "
        "l.item_name;";
    auto Query = FStore.Sql().OpenQuery(SALES, Sql, {AFrom, ATo});
    for (; !Query->Eof(); Query->Next())
        AVisit({Query->AsString("item_kind"), Query->AsString("item_code"),
                Query->AsString("item_name"), Query->AsFloat("qty")});
}

void TSalesReports::ForEachTransferByLocation(
    const std::string &AFrom, const std::string &ATo,
    const std::function<void(const TTransferLocationRow &)> &AVisit)
{
    // Batches and lines are counted per location as in MovementTotals, so a transfer batch with no
    // lines still shows under its location.
    auto Query = FStore.Sql().OpenQuery(
        SALES,
        "SELECT b.transfer_location_name, COUNT(DISTINCT b.id) AS batch_count, COUNT(l.id) AS "
        "line_count, COALESCE(SUM(l.qty_transferred),0) AS qty FROM stock_transfer_batches b "
        "LEFT JOIN stock_transfer_lines l ON l.batch_id = b.id WHERE b.transfer_datetime >= :p1 "
        "AND b.transfer_datetime < :p2 GROUP BY b.transfer_location_name ORDER BY "
        "b.transfer_location_name;",
        {AFrom, ATo});
    for (; !Query->Eof(); Query->Next())
        AVisit({Query->AsString("transfer_location_name"), Query->AsInt64("batch_count"),
                Query->AsInt64("line_count"), Query->AsFloat("qty")});
}

TPaidSaleTotalsRow TSalesReports::PaidSaleTotals(const std::string &AFrom, const std::string &ATo)
{
    // The MIN and MAX id columns have no alias, so they and the count are read by position: 0, 4
    // and 5.
    auto Query = FStore.Sql().OpenQuery(
        SALES,
        "SELECT COUNT(*) AS transaction_count, COALESCE(SUM(subtotal),0) AS subtotal, "
        "COALESCE(SUM(tax),0) AS tax, COALESCE(SUM(total),0) AS total, COALESCE(MIN(id),0), "
        "COALESCE(MAX(id),0) FROM sales WHERE status='PAID' AND sale_datetime >= :p1 AND "
        "sale_datetime < :p2;",
        {AFrom, ATo});
    TPaidSaleTotalsRow Totals;
    if (!Query->Eof()) {
        Totals.Count = Query->AsInt64At(0);
        Totals.Subtotal = FieldCurrency(*Query, "subtotal");
        Totals.Tax = FieldCurrency(*Query, "tax");
        Totals.Total = FieldCurrency(*Query, "total");
        Totals.LowId = Query->AsInt64At(4);
        Totals.HighId = Query->AsInt64At(5);
    }
    return Totals;
}

void TSalesReports::ForEachPaidSale(const std::string &AFrom, const std::string &ATo,
                                    const TPaidSaleKey *AAfter, int64_t ALimit,
                                    const std::function<void(const TPaidSaleRow &)> &AVisit)
{
    // The page stops stepping at its limit rather than asking SQL for one: a LIMIT makes SQLite
    // put each run of equal times and numbers through a b-tree of its own to order it by id,
    // where without one it sorts them in memory as they come. A page after a sale starts the
    // index range at that sale's time.
    auto Query =
        AAfter ? FStore.Sql().OpenQuery(
                     SALES,
                     "SELECT id, sale_no, sale_datetime, subtotal, tax, total FROM sales WHERE "
                     "status='PAID' AND sale_datetime >= :p1 AND sale_datetime < :p2 AND "
                     "(sale_datetime, sale_no, id) > (:p1, :p3, :p4) ORDER BY sale_datetime, "
                     "sale_no, id;",
                     {AAfter->DateTime, ATo, AAfter->SaleNo, AAfter->Id})
               : FStore.Sql().OpenQuery(
                     SALES,
                     "SELECT id, sale_no, sale_datetime, subtotal, tax, total FROM sales WHERE "
                     "status='PAID' AND sale_datetime >= :p1 AND sale_datetime < :p2 ORDER BY "
                     "sale_datetime, sale_no, id;",
                     {AFrom, ATo});
    TPaidSaleRow Row;
    // Counts the rows handed to the visitor.
    int64_t Read = 0;
    for (; !Query->Eof(); Query->Next()) {
        Row.Id = Query->AsInt64At(0);
        Row.SaleNo = Query->AsInt64At(1);
        Row.DateTime = Query->AsStringViewAt(2);
        Row.Subtotal = AmountAt(*Query, 3);
        Row.Tax = AmountAt(*Query, 4);
        Row.Total = AmountAt(*Query, 5);
        AVisit(Row);
        // The statement is reset as the query goes, ending the read.
        if (++Read == ALimit)
            break;
    }
}

void TSalesReports::ForEachPaidSaleId(const std::string &AFrom, const std::string &ATo,
                                      const std::function<void(int64_t)> &AVisit)
{
    // There is no ORDER BY, so the ids arrive in whatever order SQLite reads them.
    auto Query = FStore.Sql().OpenQuery(SALES,
                                        "SELECT id FROM sales WHERE status='PAID' AND "
                                        "sale_datetime >= :p1 AND sale_datetime < :p2;",
                                        {AFrom, ATo});
    for (; !Query->Eof(); Query->Next())
        AVisit(Query->AsInt64At(0));
}

int64_t TSalesReports::LastSaleId()
{
    // Gives 0 when the table is empty.
    return FStore.Sql().QueryInteger(SALES, "SELECT COALESCE(MAX(id),0) FROM sales;", {}, 0);
}

namespace {

// The rows of ATable whose AIdColumn lies within the bounds; the caller keeps those it wants.
std::unique_ptr<TSqlQuery> OpenIdRangeQuery(TStore &AStore, const std::string &AColumns,
                                            const char *ATable, const char *AIdColumn, int64_t ALow,
                                            int64_t AHigh, bool AWide)
{
    // "+" keeps a wide pass off the index, reading the table in its stored order.
    return AStore.Sql().OpenQuery(SALES,
                                  "SELECT " + AColumns + " FROM " + ATable + " WHERE " +
                                      (AWide ? "+" : "") + AIdColumn + " BETWEEN :p1 AND :p2;",
                                  {ALow, AHigh});
}

} // namespace

void TSalesReports::ForEachSaleLine(int64_t ALow, int64_t AHigh, bool AWide, bool AWithSaleId,
                                    const std::function<void(const TSoldLineRow &)> &AVisit)
{
    // The bounds are sale ids and include both ends, so 10 to 12 reads the lines of sales 10, 11
    // and 12. The fifth column is selected only when a sale id is wanted.
    auto Query = OpenIdRangeQuery(FStore,
                                  AWithSaleId ? "id, product_name, unit_price, qty, sale_id"
                                              : "id, product_name, unit_price, qty",
                                  "sale_lines", "sale_id", ALow, AHigh, AWide);
    TSoldLineRow Row;
    for (; !Query->Eof(); Query->Next()) {
        // Without AWithSaleId, Row.SaleId keeps its initial value.
        if (AWithSaleId)
            Row.SaleId = Query->AsInt64At(4);
        Row.Id = Query->AsInt64At(0);
        Row.ProductName = Query->AsStringViewAt(1);
        Row.UnitPrice = Query->AsFloatAt(2);
        Row.Quantity = Query->AsFloatAt(3);
        AVisit(Row);
    }
}

void TSalesReports::ForEachSaleLineModifier(
    int64_t ALow, int64_t AHigh, bool AWide,
    const std::function<void(const TSoldModifierRow &)> &AVisit)
{
    // Here the bounds are sale line ids, not sale ids.
    auto Query = OpenIdRangeQuery(FStore, "sale_line_id, modifier_name, qty, line_total",
                                  "sale_line_modifiers", "sale_line_id", ALow, AHigh, AWide);
    TSoldModifierRow Row;
    for (; !Query->Eof(); Query->Next()) {
        Row.SaleLineId = Query->AsInt64At(0);
        Row.Name = Query->AsStringViewAt(1);
        Row.Quantity = Query->AsFloatAt(2);
        Row.LineTotal = Query->AsFloatAt(3);
        AVisit(Row);
    }
}

std::vector<TProductUsageRow> TSalesReports::ProductUsage(const std::string &AFrom,
                                                          const std::string &ATo)
{
    std::vector<TProductUsageRow> Result;
    // A NULL stock multiplier counts as 1: quantity 2 with multiplier 6 adds 12, and with NULL it
    // adds 2. The product id is read as text.
    auto Query = FStore.Sql().OpenQuery(
        SALES,
        "SELECT sl.product_id, COALESCE(SUM(sl.qty * COALESCE(sl.stock_multiplier,1)),0) AS "
        "qty FROM sale_lines sl JOIN sales s ON s.id = sl.sale_id WHERE s.status='PAID' AND "
        "s.sale_datetime >= :p1 AND s.sale_datetime < :p2 GROUP BY sl.product_id;",
        {AFrom, ATo});
    for (; !Query->Eof(); Query->Next())
        Result.push_back({Query->AsString("product_id"), Query->AsFloat("qty")});
    return Result;
}

std::vector<TModifierUsageRow> TSalesReports::ModifierUsage(const std::string &AFrom,
                                                            const std::string &ATo)
{
    std::vector<TModifierUsageRow> Result;
    // A modifier's quantity is multiplied by its line's quantity: a line of 3 carrying a modifier
    // of quantity 2 adds 6.
    auto Query = FStore.Sql().OpenQuery(
        SALES,
        "SELECT slm.modifier_id, COALESCE(SUM(sl.qty * slm.qty),0) AS qty FROM "
        "sale_line_modifiers slm JOIN sale_lines sl ON sl.id = slm.sale_line_id JOIN sales s "
        "ON s.id = sl.sale_id WHERE s.status='PAID' AND s.sale_datetime >= :p1 AND "
        "s.sale_datetime < :p2 GROUP BY slm.modifier_id;",
        {AFrom, ATo});
    for (; !Query->Eof(); Query->Next())
        if (!Query->IsText("modifier_id"))
            Result.push_back({Query->AsInt64("modifier_id"), Query->AsFloat("qty")});
    return Result;
}
