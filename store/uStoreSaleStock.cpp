// The stock side of a sale: what a bill takes from each counted item and whether it may,
// what a refund gives back, and the sale rows and stock changes written in one commit.
#include "uBillRecords.h"
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <cmath>

namespace {

// Stock may exceed the requirement by rounding noise without refusing the sale.
constexpr double STOCK_TOLERANCE = 0.0000001;

// Units per item, in order of the item's first appearance; nothing for no id or no units.
void AddStockUnits(TStockUnitsArray &AItems, int32_t AItemId, double AUnits)
{
    // Both id and units must be positive; the negated test also drops NaN units, since NaN
    // compares false. Ids 3, 5, 3 with units 1, 2, 0.5 give [3: 1.5, 5: 2].
    if (AItemId <= 0 || !(AUnits > 0.0))
        return;
    for (auto &Item : AItems)
        if (Item.ItemId == AItemId) {
            Item.Units += AUnits;
            return;
        }
    AItems.push_back({AItemId, AUnits});
}

bool ExceedsStock(double ARequired, double ACurrentStock)
{
    // Refuses only past the tolerance: needing 2 with 2 in stock passes, while needing 3 with 2.5
    // leaves 0.5 over and is refused.
    return ARequired - ACurrentStock > STOCK_TOLERANCE;
}

// The store holds any finite number; past that the stock would read back as infinity.
bool StockOutOfRange(double AUnits, double AStockAfter)
{
    // isfinite also rejects NaN, so a NaN quantity or stock counts as out of range too.
    return !std::isfinite(AUnits) || !std::isfinite(AStockAfter);
}

std::string StockOutOfRangeMessage(const std::string &AName)
{
    return "The stock of " + AName + " would become too large to store.";
}

} // namespace

// Sums the units per product and per modifier over all lines before any check, so two lines
// needing 2 and 3 units of one product with 4 in stock are refused together, although each fits
// alone. The outputs are cleared first, but a false return can leave items checked before the
// failing one in them, so they count only on true. Products are checked before modifiers, and the
// first failure sets AError.
bool TStore::BillStockDeductions(const TPosBillLineArray &ALines, TStockUnitsArray &AProducts,
                                 TStockUnitsArray &AModifiers, std::string &AError)
{
    AProducts.clear();
    AModifiers.clear();
    AError.clear();
    TStockUnitsArray RequiredProducts;
    TStockUnitsArray RequiredModifiers;
    for (const auto &Line : ALines) {
        // A modifier needs the line quantity times its own quantity, at a multiplier of 1; the
        // product uses the line's stock multiplier.
        AddStockUnits(RequiredProducts, Line.ProductId,
                      StockUnitsForQuantity(Line.Qty, Line.StockMultiplier));
        for (const auto &Modifier : Line.Modifiers)
            AddStockUnits(RequiredModifiers, Modifier.ModifierId,
                          StockUnitsForQuantity(Line.Qty * Modifier.Qty, 1.0));
    }
    for (const auto &Item : RequiredProducts) {
        TPosProduct Product;
        // Items not found, or not deducting stock, are skipped and left out of the deductions.
        if (!Catalog().FindProduct(Item.ItemId, Product) || !Product.DeductStockWhenSold)
            continue;
        // Allowing negative stock skips only the shortage test; the range test below still
        // applies.
        if (!Product.AllowNegativeStock && ExceedsStock(Item.Units, Product.CurrentStock)) {
            AError = "Out of stock: " + Product.Name;
            return false;
        }
        if (StockOutOfRange(Item.Units, Product.CurrentStock - Item.Units)) {
            AError = StockOutOfRangeMessage(Product.Name);
            return false;
        }
        AProducts.push_back(Item);
    }
    for (const auto &Item : RequiredModifiers) {
        TPosModifier Modifier;
        if (!Modifiers().FindModifier(Item.ItemId, Modifier) || !Modifier.DeductStockWhenSold)
            continue;
        if (!Modifier.AllowNegativeStock && ExceedsStock(Item.Units, Modifier.CurrentStock)) {
            AError = "Out of stock: " + Modifier.Name;
            return false;
        }
        if (StockOutOfRange(Item.Units, Modifier.CurrentStock - Item.Units)) {
            AError = StockOutOfRangeMessage(Modifier.Name);
            return false;
        }
        AModifiers.push_back(Item);
    }
    return true;
}

// Requires an open bill, in any letter case, with at least one line; the deductions are computed
// and discarded, leaving only the verdict and AError.
bool TStore::ValidateBillStock(int32_t ABillId, std::string &AError)
{
    AError.clear();
    TPosBillSummary Bill;
    if (ABillId <= 0 || !Sales().LoadBillSummary(ABillId, Bill) ||
        !SameTextIgnoringCase(Bill.Status, "OPEN")) {
        AError = "The bill is not open.";
        return false;
    }
    const TPosBillLineArray Lines = Sales().LoadBillLines(ABillId);
    if (Lines.empty()) {
        AError = "This bill has no items.";
        return false;
    }

    TStockUnitsArray Products;
    TStockUnitsArray Modifiers;
    return BillStockDeductions(Lines, Products, Modifiers, AError);
}

// Returns add stock, so only the range is tested, never a shortage. Duplicate ids are merged first
// so their sum is tested once, and items not found are skipped.
bool TStore::StockReturnsStayInRange(const TStockUnitsArray &AProducts,
                                     const TStockUnitsArray &AModifiers, std::string &AError)
{
    AError.clear();
    TStockUnitsArray ProductUnits;
    TStockUnitsArray ModifierUnits;
    for (const auto &Item : AProducts)
        AddStockUnits(ProductUnits, Item.ItemId, Item.Units);
    for (const auto &Item : AModifiers)
        AddStockUnits(ModifierUnits, Item.ItemId, Item.Units);
    for (const auto &Item : ProductUnits) {
        TPosProduct Product;
        if (Catalog().FindProduct(Item.ItemId, Product) &&
            StockOutOfRange(Item.Units, Product.CurrentStock + Item.Units)) {
            AError = StockOutOfRangeMessage(Product.Name);
            return false;
        }
    }
    for (const auto &Item : ModifierUnits) {
        TPosModifier Modifier;
        if (Modifiers().FindModifier(Item.ItemId, Modifier) &&
            StockOutOfRange(Item.Units, Modifier.CurrentStock + Item.Units)) {
            AError = StockOutOfRangeMessage(Modifier.Name);
            return false;
        }
    }
    return true;
}

// Totals are recalculated before the second load, so ABill carries the recalculated figures.
// Returns false when the bill is missing, not open, gone after recalculation or without lines, and
// ABill may be partly filled then.
bool TStore::LoadBillToEnd(int32_t ABillId, TPosBillSummary &ABill, TPosBillLineArray &ALines)
{
    ALines.clear();
    if (!Sales().LoadBillSummary(ABillId, ABill) || !SameTextIgnoringCase(ABill.Status, "OPEN"))
        return false;
    Sales().RecalcBillTotals(ABillId);
    if (!Sales().LoadBillSummary(ABillId, ABill))
        return false;
    ALines = Sales().LoadBillLines(ABillId);
    return !ALines.empty();
}

namespace {

void WriteStockChanges(TStore &AStore, TDbKind AKind, const char *ASql,
                       const TStockUnitsArray &AChanges)
{
    // Units bind :p1 and the id :p2, the order the statements in CommitSaleWithStock expect.
    for (const auto &Change : AChanges)
        AStore.Sql().ExecSQLInTransaction(AKind, ASql, {Change.Units, Change.ItemId});
}

} // namespace

// A negative ASign negates the quantities and money totals, while unit_price and price_delta keep
// their sign: a refund of 2 at 3.00 with a total of 6.00 is stored as qty -2, unit_price 3.00 and
// line_total -6.00. The rows use the in-transaction calls, so they need an open sales write such
// as CommitSaleWithStock's.
void TStore::WriteSaleRows(const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                           int32_t ASaleNo, int32_t AUserId, const std::string &AStatus,
                           const std::string &ANotes, int ASign)
{
    constexpr TDbKind SALES = TDbKind::dbSales;
    const auto Signed = [ASign](Currency AValue) { return ASign < 0 ? -AValue : AValue; };
    Sql().ExecSQLInTransaction(
        SALES,
        "INSERT INTO sales (sale_no, order_no, sale_datetime, user_id, subtotal, tax, total, "
        "discount_amount, location_id, location_name, status, notes, currency_code) "
        "VALUES (:p1,:p2,datetime('now'),:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12);",
        {ASaleNo, ABill.BillNo, AUserId, Signed(ABill.Subtotal), Signed(ABill.Tax),
         Signed(ABill.Total), Signed(ABill.DiscountAmount), ABill.LocationId, ABill.LocationName,
         AStatus, ANotes, ABill.CurrencyCode});
    // Read straight after the sale insert, before any other insert, so the lines link to this
    // sale.
    const int64_t SaleId = Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
    for (const auto &Line : ALines) {
        // product_id is passed as text from std::to_string; order_no takes the bill number, as in
        // the sales row.
        Sql().ExecSQLInTransaction(
            SALES,
            "INSERT INTO sale_lines (sale_id, order_no, product_id, product_name, qty, "
            "unit_price, stock_multiplier, discount_amount, discount_caption, line_total) "
            "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10);",
            {SaleId, ABill.BillNo, std::to_string(Line.ProductId), Line.ProductName,
             Line.Qty * ASign, Line.UnitPrice, Line.StockMultiplier, Signed(Line.DiscountAmount),
             Line.DiscountCaption, Signed(Line.LineTotal)});
        const int64_t SaleLineId =
            Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
        // When no row id is read, the line's modifiers are not written.
        if (SaleLineId == 0)
            continue;
        for (const auto &Modifier : Line.Modifiers)
            Sql().ExecSQLInTransaction(
                SALES,
                "INSERT INTO sale_line_modifiers (sale_line_id, modifier_id, modifier_code, "
                "modifier_name, qty, price_delta, line_total) "
                "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7);",
                {SaleLineId, Modifier.ModifierId, Modifier.ModifierCode, Modifier.ModifierName,
                 Modifier.Qty * ASign, Modifier.PriceDelta, Signed(Modifier.LineTotal)});
    }
}

// Writes whatever it is given with no stock check: BillStockDeductions and StockReturnsStayInRange
// are where shortages and range are tested.
void TStore::CommitSaleWithStock(const std::function<void()> &AWriteSales,
                                 TStockDirection ADirection,
                                 const TStockUnitsArray &AProductChanges,
                                 const TStockUnitsArray &AModifierChanges)
{
    // The sale and both stock changes are one commit across the three files: a crash or a
    // failing statement leaves either all of them or none.
    TDbWriteScope Write(*this, TDbKind::dbSales);
    AWriteSales();
    // Any direction other than sdOut adds the units back to stock.
    const bool Out = ADirection == TStockDirection::sdOut;
    WriteStockChanges(*this, TDbKind::dbCatalog,
                      Out ? "UPDATE products SET current_stock=current_stock-:p1 WHERE id=:p2;"
                          : "UPDATE products SET current_stock=current_stock+:p1 WHERE id=:p2;",
                      AProductChanges);
    WriteStockChanges(*this, TDbKind::dbModifiers,
                      Out ? "UPDATE modifiers SET current_stock=current_stock-:p1 WHERE id=:p2;"
                          : "UPDATE modifiers SET current_stock=current_stock+:p1 WHERE id=:p2;",
                      AModifierChanges);
    Write.Commit();
}
