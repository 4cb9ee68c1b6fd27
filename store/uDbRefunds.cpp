// The other ends of a bill: a refund (a negative sale whose stock goes back), a cancellation
// that empties an open bill, a plain close, and the discard of training bills. A refund is
// written like a settlement: its sales rows and the bill's "REFUND" status in one atomic write.
#include "uDbManager.h"
#include "uDbStockWrites.h"

#include <vector>

namespace {

// Short aliases for the three databases a refund touches: bills and sales rows live in sales,
// stock lives in catalog and modifiers.
constexpr TDbKind SALES = TDbKind::dbSales;
constexpr TDbKind CATALOG = TDbKind::dbCatalog;
constexpr TDbKind MODIFIERS = TDbKind::dbModifiers;

// Marker held in a bill's notes when it is a training bill; both discard methods match it exactly.
const char *const TRAINING_NOTES = "__TRAINING__";

// The statements that strip a bill of everything attached to it, in this order.
void DeleteBillContents(TDbManager &AStore, int32_t ABillId)
{
    // Line modifiers are found through a subquery on bill_lines, so they must be deleted before
    // the lines, or the subquery finds nothing and the modifiers stay behind. Each statement needs
    // the caller's active sales write.
    AStore.ExecSQLInTransaction(SALES, "DELETE FROM bill_tenders WHERE bill_id=:p1;", {ABillId});
    AStore.ExecSQLInTransaction(SALES, "DELETE FROM bill_kitchen_messages WHERE bill_id=:p1;",
                                {ABillId});
    AStore.ExecSQLInTransaction(SALES,
                                "DELETE FROM bill_line_modifiers WHERE bill_line_id IN "
                                "(SELECT id FROM bill_lines WHERE bill_id=:p1);",
                                {ABillId});
    AStore.ExecSQLInTransaction(SALES, "DELETE FROM bill_lines WHERE bill_id=:p1;", {ABillId});
}

} // namespace

// Turns an open bill into a negative sale. Quantities, subtotal, tax, total, discounts and line
// totals are negated; unit prices and price deltas keep their sign. For example, a line of 2 at
// 3.50 with line total 7.00 is written as qty -2, unit price 3.50, line total -7.00. Returns
// without a change when the bill is missing, not open or has no lines.
void TDbManager::FinalizeBillAsRefund(int32_t ABillId, int32_t AUserId,
                                      const std::string &AUserName,
                                      const std::string &APaymentMethod,
                                      const std::string &ARefundReason,
                                      const std::string &APaymentNotes)
{
    // A bill for which BillHasBookingArrival(..., false) holds is refused with an error before
    // anything is read or written.
    if (BillHasBookingArrival(ABillId, false))
        throw EPosError("Booking deposits cannot be refunded through the till refund action.");
    TPosBillSummary Bill;
    if (!LoadBillSummary(ABillId, Bill) || !SameTextIgnoringCase(Bill.Status, "OPEN"))
        return;
    // Totals are recalculated and the summary is loaded again, so the negated amounts written
    // below match the current lines.
    RecalcBillTotals(ABillId);
    if (!LoadBillSummary(ABillId, Bill))
        return;
    const TPosBillLineArray Lines = LoadBillLines(ABillId);
    if (Lines.empty())
        return;

    // Stock goes back line by line, one statement per line and modifier, never summed.
    TStockUnitsArray ProductReturns;
    TStockUnitsArray ModifierReturns;
    for (const auto &Line : Lines) {
        // Only positive units of items that exist and deduct stock when sold go back, the same
        // items a settlement deducts. Unlike a settlement, no stock limit is checked here.
        const double LineUnits = StockUnitsForQuantity(Line.Qty, Line.StockMultiplier);
        TPosProduct Product;
        if (LineUnits > 0.0 && FindProduct(Line.ProductId, Product) && Product.DeductStockWhenSold)
            ProductReturns.push_back({Line.ProductId, LineUnits});
        for (const auto &Modifier : Line.Modifiers) {
            // A modifier's quantity counts per unit of its line, so 3 of a dish with 2 of an
            // add-on each pass quantity 6 with multiplier 1.0.
            const double Units = StockUnitsForQuantity(Line.Qty * Modifier.Qty, 1.0);
            TPosModifier Found;
            if (Units > 0.0 && FindModifier(Modifier.ModifierId, Found) &&
                Found.DeductStockWhenSold)
                ModifierReturns.push_back({Modifier.ModifierId, Units});
        }
    }

    // Refunds and sales share one number sequence.
    const int32_t SaleNo = NextCounter("sale_no");

    // Records which stock databases have an atomic write open, so the catch block rolls back only
    // those and the success path commits only those.
    bool CatalogStaged = false;
    bool ModifiersStaged = false;
    // BeginAtomicWrite first commits any pending sales work; from here on, the sale rows and the
    // bill's new status stand or fall together.
    BeginAtomicWrite(SALES);
    try {
        // The sales row takes the bill's amounts negated, status 'REFUND' and APaymentNotes as its
        // notes; a bill total of 12.00 is stored as -12.00.
        ExecSQLInTransaction(SALES,
                             "INSERT INTO sales (sale_no, order_no, sale_datetime, user_id, "
                             "subtotal, tax, total, discount_amount, location_id, location_name, "
                             "status, notes, currency_code) VALUES (:p1,:p2,datetime('now'),:p3,"
                             ":p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12);",
                             {SaleNo, Bill.BillNo, AUserId, -Bill.Subtotal, -Bill.Tax, -Bill.Total,
                              -Bill.DiscountAmount, Bill.LocationId, Bill.LocationName, "REFUND",
                              APaymentNotes, Bill.CurrencyCode});
        // Read on the same connection inside the same transaction, so it yields the id of the
        // sales row just inserted.
        const int64_t SaleId = QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
        for (const auto &Line : Lines) {
            ExecSQLInTransaction(SALES,
                                 "INSERT INTO sale_lines (sale_id, order_no, product_id, "
                                 "product_name, qty, unit_price, stock_multiplier, "
                                 "discount_amount, discount_caption, line_total) "
                                 "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10);",
                                 {SaleId, Bill.BillNo, std::to_string(Line.ProductId),
                                  Line.ProductName, -Line.Qty, Line.UnitPrice,
                                  Line.StockMultiplier, -Line.DiscountAmount, Line.DiscountCaption,
                                  -Line.LineTotal});
            const int64_t SaleLineId =
                QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
            // Without a line id, the line's modifiers are skipped rather than written against
            // sale_line_id 0.
            if (SaleLineId == 0)
                continue;
            for (const auto &Modifier : Line.Modifiers)
                ExecSQLInTransaction(SALES,
                                     "INSERT INTO sale_line_modifiers (sale_line_id, "
                                     "modifier_id, modifier_code, modifier_name, qty, "
                                     "price_delta, line_total) "
                                     "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7);",
                                     {SaleLineId, Modifier.ModifierId, Modifier.ModifierCode,
                                      Modifier.ModifierName, -Modifier.Qty, Modifier.PriceDelta,
                                      -Modifier.LineTotal});
        }
        // The bill keeps its lines. Its payment method becomes 'REFUND_' plus the upper-cased
        // method, so 'cash' gives 'REFUND_CASH', and its notes are replaced by 'Reason: ' plus the
        // reason.
        ExecSQLInTransaction(SALES,
                             "UPDATE bills SET status='REFUND', closed_at=datetime('now'), "
                             "payment_method=:p1, notes=:p2, user_id=:p3, user_name=:p4 "
                             "WHERE id=:p5;",
                             {"REFUND_" + UpperText(APaymentMethod), "Reason: " + ARefundReason,
                              AUserId, AUserName, ABillId});
        // Staged before the refund commits, so a failing statement refuses the whole refund.
        StageStockChanges(*this, CATALOG,
                          "UPDATE products SET current_stock=current_stock+:p1 WHERE id=:p2;",
                          ProductReturns, CatalogStaged);
        StageStockChanges(*this, MODIFIERS,
                          "UPDATE modifiers SET current_stock=current_stock+:p1 WHERE id=:p2;",
                          ModifierReturns, ModifiersStaged);
        // The sales commit sits inside the try, so if it throws, the staged stock is rolled back
        // as well.
        CommitAtomicWrite(SALES);
    } catch (...) {
        RollbackQuietly(*this, SALES);
        if (CatalogStaged)
            RollbackQuietly(*this, CATALOG);
        if (ModifiersStaged)
            RollbackQuietly(*this, MODIFIERS);
        // The original error goes on to the caller after every open write has been undone.
        throw;
    }
    // Stock commits only after the refund has committed. CommitStockQuietly swallows a failed
    // stock commit and rolls that stock back, and the refund stays written.
    if (CatalogStaged)
        CommitStockQuietly(*this, CATALOG);
    if (ModifiersStaged)
        CommitStockQuietly(*this, MODIFIERS);
}

// Leaves the bill untouched when it has a booking arrival, is an online order, has a payment for
// which BillHasLockedSumUpPayment holds, or is missing or not open. Otherwise it strips the bill
// and closes it with zero totals, no payment method or discount, and AReason as its notes; no sale
// row is written and no stock moves.
void TDbManager::CancelOpenBill(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                                const std::string &AReason)
{
    if (BillHasBookingArrival(ABillId, false) || IsOnlineOrderBill(ABillId) ||
        BillHasLockedSumUpPayment(ABillId))
        return;
    TPosBillSummary Bill;
    if (!LoadBillSummary(ABillId, Bill) || !SameTextIgnoringCase(Bill.Status, "OPEN"))
        return;
    // All or nothing: a bill must not lose its tenders and stay open.
    BeginAtomicWrite(SALES);
    try {
        // The contents are deleted before the bill row is updated, inside the same write, so a
        // failure restores both.
        DeleteBillContents(*this, ABillId);
        ExecSQLInTransaction(SALES,
                             "UPDATE bills SET subtotal=0, tax=0, total=0, status='CLOSED', "
                             "closed_at=datetime('now'), payment_method='', notes=:p1, "
                             "user_id=:p2, user_name=:p3, discount_amount=0, "
                             "discount_caption='' WHERE id=:p4;",
                             {AReason, AUserId, AUserName, ABillId});
        CommitAtomicWrite(SALES);
    } catch (...) {
        RollbackQuietly(*this, SALES);
        throw;
    }
}

// One self-committing write through ExecSQL. It closes the bill whatever its status, keeps its
// lines and totals, and clears the payment method. Bill id 0, or a bill for which
// BillHasLockedSumUpPayment holds, is left alone; an id that matches no bill updates nothing.
void TDbManager::CloseBillWithReason(int32_t ABillId, int32_t AUserId,
                                     const std::string &AUserName, const std::string &AReason)
{
    if (ABillId == 0 || BillHasLockedSumUpPayment(ABillId))
        return;
    ExecSQL(SALES,
            "UPDATE bills SET status='CLOSED', closed_at=datetime('now'), payment_method='', "
            "notes=:p1, user_id=:p2, user_name=:p3 WHERE id=:p4;",
            {AReason, AUserId, AUserName, ABillId});
}

void TDbManager::DiscardTrainingBill(int32_t ABillId)
{
    // Ids of zero or below are never looked up.
    if (ABillId <= 0)
        return;
    // Exact comparison: only the marker itself makes a training bill.
    const std::string Notes = QueryString(
        SALES, "SELECT COALESCE(notes,'') FROM bills WHERE id=:p1 AND status='OPEN' LIMIT 1;",
        {ABillId}, "");
    // A bill that is missing, not open or without the exact marker is left alone.
    if (Notes != TRAINING_NOTES)
        return;
    BeginAtomicWrite(SALES);
    try {
        DeleteBillContents(*this, ABillId);
        // Unlike a cancellation, the bill row itself is deleted, after its contents.
        ExecSQLInTransaction(SALES, "DELETE FROM bills WHERE id=:p1;", {ABillId});
        CommitAtomicWrite(SALES);
    } catch (...) {
        RollbackQuietly(*this, SALES);
        throw;
    }
}

// Each bill is checked again and deleted in its own atomic write. A failure therefore stops the
// loop, and the discards made before it stay committed.
void TDbManager::DiscardStaleTrainingBills()
{
    // All ids are read first: each discard commits, which would end the result set.
    std::vector<int32_t> BillIds;
    {
        // The block ends the query's lifetime before the first discard begins its write.
        auto Query = OpenQuery(SALES, "SELECT id FROM bills WHERE status='OPEN' AND notes=:p1;",
                               {TRAINING_NOTES});
        for (; !Query->Eof(); Query->Next())
            BillIds.push_back(Query->AsInteger("id"));
    }
    for (int32_t BillId : BillIds)
        DiscardTrainingBill(BillId);
}
