// Settlement: an open bill becomes a sale and its stock is deducted, or a refund and its stock
// goes back. The sale, its lines and modifiers, the bill's "PAID" (or "REFUND") status and the
// stock are one atomic write, so a failure never leaves a sale beside an open bill and a retry
// never writes a second sale.
#include "uBillRecords.h"
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <string>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// A booking balance or deposit excess at or below this is nothing.
constexpr Currency NOTHING_OWED = Currency::FromRaw(40);

// A bill left as it was: its status as read before the write.
TBillSettlement NotSettled(const TPosBillSummary &ABill)
{
    TBillSettlement Result;
    Result.Status = ABill.Status;
    return Result;
}

TBillSettlement SettledAs(const char *AStatus)
{
    TBillSettlement Result;
    Result.Settled = true;
    Result.Status = AStatus;
    return Result;
}

} // namespace

TBillSettlement TStore::FinalizeBillAsCash(int32_t ABillId, int32_t AUserId,
                                           const std::string &AUserName,
                                           const std::string &APaymentMethod,
                                           const std::string &APaymentNotes)
{
    // The totals brought up to date, the sale number taken, the sale and its stock: one
    // commit, so a crash leaves the bill open and untouched or settled whole.
    TDbWriteScope Write(*this, SALES);
    TPosBillSummary Bill;
    TPosBillLineArray Lines;
    if (!LoadBillToEnd(ABillId, Bill, Lines))
        return NotSettled(Bill);

    // Every refusal comes before the first write.
    if (Bill.Notes == REFUND_BILL_NOTES)
        throw EPosError("This bill was opened for a refund and cannot be paid as a sale.");
    if (Sales().BillHasBookingArrival(ABillId, true))
        throw EPosError("Confirm the pending booking arrival before settling its bill.");
    if (Sales().BillHasBookingArrival(ABillId, false) && Bill.BalanceDue > NOTHING_OWED)
        throw EPosError("The booking bill must be paid in full before it is completed.");
    if (Sales().BillBookingDeposit(ABillId) - Bill.Total > NOTHING_OWED)
        throw EPosError("The booking deposit exceeds this bill. Add the remaining items or "
                        "resolve the deposit refund before settling.");

    TStockUnitsArray ProductDeductions;
    TStockUnitsArray ModifierDeductions;
    std::string StockError;
    if (!BillStockDeductions(Lines, ProductDeductions, ModifierDeductions, StockError))
        throw EPosError(StockError);

    const int32_t SaleNo = NextCounter("sale_no");

    // A failing statement refuses the whole settlement.
    CommitSaleWithStock(
        [&] {
            WriteSaleRows(Bill, Lines, SaleNo, AUserId, "PAID", APaymentNotes, 1);
            // The settling clerk becomes the owner; the payment notes replace the bill's notes.
            Sql().ExecSQLInTransaction(
                SALES,
                "UPDATE bills SET status='PAID', closed_at=datetime('now'), "
                "payment_method=:p1, notes=:p2, user_id=:p3, user_name=:p4 "
                "WHERE id=:p5;",
                {APaymentMethod, APaymentNotes, AUserId, AUserName, ABillId});
        },
        TStockDirection::sdOut, ProductDeductions, ModifierDeductions);
    Write.Commit();
    return SettledAs("PAID");
}

TBillSettlement TStore::FinalizeBillAsRefund(int32_t ABillId, int32_t AUserId,
                                             const std::string &AUserName,
                                             const std::string &APaymentMethod,
                                             const std::string &ARefundReason,
                                             const std::string &APaymentNotes)
{
    if (Sales().BillHasBookingArrival(ABillId, false))
        throw EPosError("Booking deposits cannot be refunded through the till refund action.");
    // Like a settlement: totals, number, refund rows and returned stock in one commit.
    TDbWriteScope Write(*this, SALES);
    TPosBillSummary Bill;
    TPosBillLineArray Lines;
    if (!LoadBillToEnd(ABillId, Bill, Lines))
        return NotSettled(Bill);

    // Stock goes back line by line, one statement per line and modifier, never summed.
    TStockUnitsArray ProductReturns;
    TStockUnitsArray ModifierReturns;
    for (const auto &Line : Lines) {
        const double LineUnits = StockUnitsForQuantity(Line.Qty, Line.StockMultiplier);
        TPosProduct Product;
        if (LineUnits > 0.0 && Catalog().FindProduct(Line.ProductId, Product) &&
            Product.DeductStockWhenSold)
            ProductReturns.push_back({Line.ProductId, LineUnits});
        for (const auto &Modifier : Line.Modifiers) {
            const double Units = StockUnitsForQuantity(Line.Qty * Modifier.Qty, 1.0);
            TPosModifier Found;
            if (Units > 0.0 && Modifiers().FindModifier(Modifier.ModifierId, Found) &&
                Found.DeductStockWhenSold)
                ModifierReturns.push_back({Modifier.ModifierId, Units});
        }
    }

    std::string StockError;
    if (!StockReturnsStayInRange(ProductReturns, ModifierReturns, StockError))
        throw EPosError(StockError);

    // Refunds and sales share one number sequence.
    const int32_t SaleNo = NextCounter("sale_no");

    // A failing statement refuses the whole refund.
    CommitSaleWithStock(
        [&] {
            WriteSaleRows(Bill, Lines, SaleNo, AUserId, "REFUND", APaymentNotes, -1);
            Sql().ExecSQLInTransaction(
                SALES,
                "UPDATE bills SET status='REFUND', closed_at=datetime('now'), "
                "payment_method=:p1, notes=:p2, user_id=:p3, user_name=:p4 "
                "WHERE id=:p5;",
                {"REFUND_" + UpperText(APaymentMethod), "Reason: " + ARefundReason, AUserId,
                 AUserName, ABillId});
        },
        TStockDirection::sdIn, ProductReturns, ModifierReturns);
    Write.Commit();
    return SettledAs("REFUND");
}
