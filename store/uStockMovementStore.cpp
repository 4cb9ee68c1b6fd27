/*
 * Records stock-in, waste and transfer batches in the sales database and lists the product
 * measures the entry screens offer. MovementTables picks the statements and notes text for one
 * movement. WriteBatch inserts the batch row, reads its id back, then inserts each line against
 * that id. All of this runs inside the store's CommitSaleWithStock, so the rows and the stock
 * changes commit together. A batch id that cannot be read raises a private marker type, which
 * WriteBatch turns into false. LoadPluMeasures only reads, from the catalogue database.
 */
#include "uStockMovementStore.h"

#include "uBillRecords.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStoreSql.h"

namespace {

// What differs between the three movements in the sales database.
struct TMovementTables {
    // The transfer form binds five parameters and the other two bind three; WriteBatch chooses the
    // parameter list by table to match.
    const char *BatchInsert;
    // Reads the highest id of the table; it runs inside the same write as the insert, so it sees
    // the batch just added.
    const char *BatchIdQuery;
    const char *LineInsert;
    // Bound as the batch row's notes column, the last parameter of BatchInsert.
    const char *Notes;
};

TMovementTables MovementTables(TStockMovementTable ATable)
{
    // Any value other than waste or transfer falls to the stock-in statements through the default
    // branch.
    switch (ATable) {
    case TStockMovementTable::smtWaste:
        return {"INSERT INTO waste_batches (waste_datetime, user_id, user_name, notes) VALUES "
                "(datetime('now'), :p1, :p2, :p3);",
                "SELECT id FROM waste_batches ORDER BY id DESC LIMIT 1;",
                "INSERT INTO waste_lines (batch_id, item_kind, item_id, item_code, item_name, "
                "qty_wasted, measure_caption, measure_quantity, stock_multiplier, stock_before, "
                "stock_after) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11);",
                "Waste"};
    case TStockMovementTable::smtTransfer:
        return {"INSERT INTO stock_transfer_batches (transfer_datetime, user_id, user_name, "
                "transfer_location_id, transfer_location_name, notes) VALUES (datetime('now'), "
                ":p1, :p2, :p3, :p4, :p5);",
                "SELECT id FROM stock_transfer_batches ORDER BY id DESC LIMIT 1;",
                "INSERT INTO stock_transfer_lines (batch_id, item_kind, item_id, item_code, "
                "item_name, qty_transferred, measure_caption, measure_quantity, "
                "stock_multiplier, stock_before, stock_after) VALUES "
                "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11);",
                "Transfer stock"};
    case TStockMovementTable::smtStockIn:
    default:
        return {"INSERT INTO stock_in_batches (stock_in_datetime, user_id, user_name, notes) "
                "VALUES (datetime('now'), :p1, :p2, :p3);",
                "SELECT id FROM stock_in_batches ORDER BY id DESC LIMIT 1;",
                "INSERT INTO stock_in_lines (batch_id, item_kind, item_id, item_code, item_name, "
                "qty_received, measure_caption, measure_quantity, stock_multiplier, "
                "stock_before, stock_after) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,"
                ":p11);",
                "Stock in"};
    }
}

// The batch id could not be read back inside the write: nothing is kept.
struct TBatchIdMissing {};

// Keeps positive multipliers that either carry a price override or differ from 1 by more than
// 0.000001. For example, 0.5 passes, while 1.0 with no override is dropped. DISTINCT over every
// selected column collapses the same measure shown on several pages or orientations into one row.
// The CAST gives AsFloat a real number for current_stock.
const char *const PLU_MEASURES_SQL =
    "SELECT DISTINCT button.product_id, product.plu_code, product.name AS product_name, "
    "button.caption, button.stock_multiplier, CAST(product.current_stock AS REAL) AS "
    "current_stock, product.allow_negative_stock FROM menu_layout_buttons button JOIN "
    "menu_layout_profiles profile ON profile.page_code=button.page_code AND "
    "profile.layout_orientation=button.layout_orientation JOIN products product ON "
    "product.id=button.product_id WHERE profile.migration_state='READY' AND "
    "button.is_visible<>0 AND UPPER(button.button_kind)='PRODUCT' AND product.is_active<>0 AND "
    "product.deduct_stock_when_sold<>0 AND (button.price_override IS NOT NULL OR "
    "ABS(button.stock_multiplier-1)>0.000001) AND button.stock_multiplier>0 ORDER BY "
    "product.name, button.stock_multiplier, button.caption;";

} // namespace

std::vector<TPluMeasureRow> TStockMovementStore::LoadPluMeasures()
{
    std::vector<TPluMeasureRow> Result;
    // The statement names its tables without a schema prefix and runs against the catalogue kind.
    auto Query = FStore.Sql().OpenQuery(TDbKind::dbCatalog, PLU_MEASURES_SQL);
    for (; !Query->Eof(); Query->Next()) {
        TPluMeasureRow Row;
        Row.ProductId = Query->AsInteger("product_id");
        Row.PluCode = Query->AsString("plu_code");
        Row.Caption = Query->AsString("caption");
        Row.StockMultiplier = Query->AsFloat("stock_multiplier");
        Row.ProductName = Query->AsString("product_name");
        Row.CurrentStock = Query->AsFloat("current_stock");
        // Any non-zero stored value counts as allowed.
        Row.AllowNegativeStock = Query->AsInteger("allow_negative_stock") != 0;
        Result.push_back(Row);
    }
    return Result;
}

bool TStockMovementStore::WriteBatch(const TStockMovementHeader &AHeader,
                                     const std::vector<TStockMovementLineRow> &ALines,
                                     const TStockUnitsArray &AProductChanges,
                                     const TStockUnitsArray &AModifierChanges)
{
    // Only a stock-in adds stock; waste and transfers take it out.
    const bool AddToStock = AHeader.Table == TStockMovementTable::smtStockIn;
    const TMovementTables Tables = MovementTables(AHeader.Table);
    // Handed to CommitSaleWithStock as the sales write; any exception leaving it also leaves that
    // call.
    const auto WriteBatch = [&] {
        constexpr TDbKind SALES = TDbKind::dbSales;
        // A transfer binds the location id and name as :p3 and :p4, with the notes text as :p5.
        if (AHeader.Table == TStockMovementTable::smtTransfer)
            FStore.Sql().ExecSQLInTransaction(SALES, Tables.BatchInsert,
                                              {AHeader.UserId, AHeader.UserName,
                                               AHeader.TransferLocationId,
                                               AHeader.TransferLocationName, Tables.Notes});
        else
            FStore.Sql().ExecSQLInTransaction(SALES, Tables.BatchInsert,
                                              {AHeader.UserId, AHeader.UserName, Tables.Notes});
        // Defaults to 0 when no row comes back, and any id of 0 or below counts as missing.
        const int64_t BatchId = FStore.Sql().QuerySalesTransactionInt64(Tables.BatchIdQuery, {}, 0);
        if (BatchId <= 0)
            throw TBatchIdMissing();
        // The eleven values follow the column order of LineInsert. An empty ALines still writes
        // the batch row alone. StockBefore and StockAfter are stored as given and not checked
        // against the change arrays.
        for (const TStockMovementLineRow &Line : ALines)
            FStore.Sql().ExecSQLInTransaction(
                SALES, Tables.LineInsert,
                {BatchId, Line.IsModifier ? "MODIFIER" : "PRODUCT", Line.ItemId, Line.Code,
                 Line.Name, Line.Quantity, Line.MeasureCaption, Line.MeasureQuantity,
                 Line.StockMultiplier, Line.StockBefore, Line.StockAfter});
    };
    try {
        // The stock itself moves by AProductChanges and AModifierChanges in the chosen direction,
        // not by the line rows.
        FStore.CommitSaleWithStock(WriteBatch,
                                   AddToStock ? TStockDirection::sdIn : TStockDirection::sdOut,
                                   AProductChanges, AModifierChanges);
    } catch (const TBatchIdMissing &) {
        return false;
    }
    return true;
}

TStockMovementStore TSalesStore::StockMovements()
{
    // The movement store holds a reference to the same TStore, so its writes share that store's
    // SQL layer and write scope.
    return TStockMovementStore(FStore);
}
