// Settlement: an open bill becomes a sale and its stock is deducted. The sale, its lines and
// modifiers and the bill's "PAID" status are one atomic write of the sales database, so a
// failure never leaves a sale beside an open bill and a retry never writes a second sale.
#include "uDbManager.h"
#include "uDbStockWrites.h"

#include <utility>
#include <vector>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// Stock may exceed the requirement by rounding noise without refusing the sale.
constexpr double STOCK_TOLERANCE = 0.0000001;
// A booking balance or deposit excess at or below this is nothing.
constexpr Currency NOTHING_OWED = Currency::FromRaw(40);

// Units per item, in order of the item's first appearance; nothing for no id or no units.
void AddStockUnits(TStockUnitsArray &AItems, int32_t AItemId, double AUnits)
{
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
    return ARequired - ACurrentStock > STOCK_TOLERANCE;
}

} // namespace

void TDbManager::FinalizeBillAsCash(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                                    const std::string &APaymentMethod,
                                    const std::string &APaymentNotes)
{
    TPosBillSummary Bill;
    if (!LoadBillSummary(ABillId, Bill) || !SameTextIgnoringCase(Bill.Status, "OPEN"))
        return;
    RecalcBillTotals(ABillId);
    if (!LoadBillSummary(ABillId, Bill))
        return;
    const TPosBillLineArray Lines = LoadBillLines(ABillId);
    if (Lines.empty())
        return;

    // Every refusal comes before the first write.
    if (BillHasBookingArrival(ABillId, true))
        throw EPosError("Confirm the pending booking arrival before settling its bill.");
    if (BillHasBookingArrival(ABillId, false) && Bill.BalanceDue > NOTHING_OWED)
        throw EPosError("The booking bill must be paid in full before it is completed.");
    if (BillBookingDeposit(ABillId) - Bill.Total > NOTHING_OWED)
        throw EPosError("The booking deposit exceeds this bill. Add the remaining items or "
                        "resolve the deposit refund before settling.");

    TStockUnitsArray RequiredProducts;
    TStockUnitsArray RequiredModifiers;
    for (const auto &Line : Lines) {
        AddStockUnits(RequiredProducts, Line.ProductId,
                      StockUnitsForQuantity(Line.Qty, Line.StockMultiplier));
        for (const auto &Modifier : Line.Modifiers)
            AddStockUnits(RequiredModifiers, Modifier.ModifierId,
                          StockUnitsForQuantity(Line.Qty * Modifier.Qty, 1.0));
    }
    TStockUnitsArray ProductDeductions;
    for (const auto &Item : RequiredProducts) {
        TPosProduct Product;
        if (!FindProduct(Item.ItemId, Product) || !Product.DeductStockWhenSold)
            continue;
        if (!Product.AllowNegativeStock && ExceedsStock(Item.Units, Product.CurrentStock))
            throw EPosError("Out of stock: " + Product.Name);
        ProductDeductions.push_back(Item);
    }
    TStockUnitsArray ModifierDeductions;
    for (const auto &Item : RequiredModifiers) {
        TPosModifier Modifier;
        if (!FindModifier(Item.ItemId, Modifier) || !Modifier.DeductStockWhenSold)
            continue;
        if (!Modifier.AllowNegativeStock && ExceedsStock(Item.Units, Modifier.CurrentStock))
            throw EPosError("Out of stock: " + Modifier.Name);
        ModifierDeductions.push_back(Item);
    }

    const int32_t SaleNo = NextCounter("sale_no");

    // The deductions are staged before the sale commits, so a failing statement refuses the
    // whole settlement; they commit right after it.
    CommitSaleWithStock(
        *this,
        [&] {
            WriteSaleRows(*this, Bill, Lines, SaleNo, AUserId, "PAID", APaymentNotes, 1);
            // The settling clerk becomes the owner; the payment notes replace the bill's notes.
            ExecSQLInTransaction(SALES,
                                 "UPDATE bills SET status='PAID', closed_at=datetime('now'), "
                                 "payment_method=:p1, notes=:p2, user_id=:p3, user_name=:p4 "
                                 "WHERE id=:p5;",
                                 {APaymentMethod, APaymentNotes, AUserId, AUserName, ABillId});
        },
        "UPDATE products SET current_stock=current_stock-:p1 WHERE id=:p2;", ProductDeductions,
        "UPDATE modifiers SET current_stock=current_stock-:p1 WHERE id=:p2;", ModifierDeductions);
}
