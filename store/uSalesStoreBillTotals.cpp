// Bill money: line totals, the bill's subtotal, VAT and total, and the percentage discounts.
// Prices include VAT; every write here is a statement of its own and commits by itself.
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Ceiling for a requested percentage. EffectivePercent cuts anything above it down to this value,
// so a request of 150 is treated as 100.
constexpr double MAX_DISCOUNT_PERCENT = 100.0;

// A discount kept within 0 and the gross it applies to. A gross below 0 (a credit line)
// takes no discount rather than being cancelled out by a negative one.
Currency ClampDiscount(Currency ADiscount, Currency AGross)
{
    const Currency Zero;
    // A negative stored discount and any gross of 0 or below give 0; otherwise the discount is
    // capped at the gross. Example: discount 5.00 on gross 3.00 returns 3.00; discount -2.00 on
    // gross 10.00 returns 0.
    if (ADiscount < Zero || AGross <= Zero)
        return Zero;
    return std::min(ADiscount, AGross);
}

// Integer division by a positive divisor, an exact half going to the even neighbour.
int64_t DivideRoundHalfEven(int64_t AValue, int64_t ADivisor)
{
    // lldiv truncates toward zero, so quot is rounded toward zero and rem carries the sign of
    // AValue. Example: -350 / 100 gives quot -3 and rem -50.
    const std::lldiv_t Parts = std::lldiv(AValue, ADivisor);
    int64_t Result = Parts.quot;
    // Twice the remainder against the divisor tells below, exactly at, or above the half without
    // floating point. llabs makes this hold for negative values too.
    const int64_t TwiceRemainder = 2 * std::llabs(Parts.rem);
    // Rounding steps the magnitude away from zero, so a negative value moves by -1.
    const int64_t Away = AValue < 0 ? -1 : 1;
    // Examples with divisor 100: 250 keeps 2 because 2 is even; 350 goes from odd 3 to 4; 251
    // becomes 3 because 102 exceeds 100; -350 goes from -3 to -4. A negative odd quotient gives a
    // remainder of -1 here, which still counts as odd.
    if (TwiceRemainder > ADivisor || (TwiceRemainder == ADivisor && (Result % 2) != 0))
        Result += Away;
    return Result;
}

// APercent of AEligible: the percentage as an amount times the eligible amount (truncated),
// divided by 100 to four decimals, never more than the eligible amount.
Currency PercentDiscount(Currency AEligible, double APercent)
{
    // Multiplying by the percentage itself, such as 15.0, gives an amount 100 times the discount.
    // Dividing its raw value by 100 brings it back, rounding half to even. Example: eligible 10.00
    // at 15% gives a product of 150.00 and a discount of 1.50.
    const Currency Product = AEligible.MultipliedByQuantity(APercent);
    const Currency Discount = Currency::FromRaw(DivideRoundHalfEven(Product.Raw(), 100));
    return std::min(Discount, AEligible);
}

// Only the top is capped. Both callers refuse zero, negative and NaN percentages before this is
// reached.
double EffectivePercent(double APercent)
{
    return APercent > MAX_DISCOUNT_PERCENT ? MAX_DISCOUNT_PERCENT : APercent;
}

} // namespace

// Recomputes one line's modifier totals, gross, clamped discount and stored line_total in one
// write scope. The bill row is never touched here, so every caller follows it with
// RecalcBillTotals.
void TSalesStore::RecalcBillLineTotal(int32_t ABillLineId)
{
    // Id 0 stands for no line, and nothing is read or written.
    if (ABillLineId == 0)
        return;
    double Qty = 0.0;
    Currency UnitPrice;
    Currency StoredDiscount;
    {
        // The block ends the query before the write scope and the updates below.
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT qty, unit_price, COALESCE(discount_amount, 0) AS "
                                     "discount_amount FROM bill_lines WHERE id=:p1 LIMIT 1;",
                                     {ABillLineId});
        // A missing line leaves everything as it was.
        if (Query->Eof())
            return;
        Qty = Query->AsFloat("qty");
        UnitPrice = FieldCurrency(*Query, "unit_price");
        StoredDiscount = FieldCurrency(*Query, "discount_amount");
    }
    // Written as !(Qty > 0.0), so a NaN quantity also returns. A line of zero or negative quantity
    // keeps its stored totals and modifier totals.
    if (!(Qty > 0.0))
        return;
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    // A modifier's total is the line quantity times its own quantity times its price delta,
    // computed as a real in SQL. Example: line qty 3 with a modifier of qty 2 at 0.50 gives 3.00.
    Sql().ExecSQL(TDbKind::dbSales,
                  "UPDATE bill_line_modifiers SET line_total=(:p1 * qty * price_delta) "
                  "WHERE bill_line_id=:p2;",
                  {Qty, ABillLineId});
    // Summed after the update, so the new modifier totals are counted. A line with no modifiers
    // gives 0.
    const Currency ModifierTotal = Sql().QueryCurrency(
        TDbKind::dbSales,
        "SELECT COALESCE(SUM(line_total),0) FROM bill_line_modifiers WHERE bill_line_id=:p1;",
        {ABillLineId}, Currency());
    // Example: qty 2 at 4.00 plus 3.00 of modifiers gives a gross of 11.00. A stored discount of
    // 12.00 is then clamped to 11.00, and the line total becomes 0.
    const Currency Gross = UnitPrice.MultipliedByQuantity(Qty) + ModifierTotal;
    // The discount is kept as an amount, not a percentage. When the gross falls, it is only cut
    // down to the new gross and is never rescaled.
    const Currency Discount = ClampDiscount(StoredDiscount, Gross);
    Sql().ExecSQL(TDbKind::dbSales,
                  "UPDATE bill_lines SET discount_amount=:p1, line_total=:p2 WHERE id=:p3;",
                  {Discount, Gross - Discount, ABillLineId});
    Write.Commit();
}

// Derives the bill's subtotal, VAT and total from its lines and its discount, then writes them to
// the bill row. It opens no write scope of its own, so it joins the caller's.
void TSalesStore::RecalcBillTotals(int32_t ABillId)
{
    Currency LineGross;
    Currency TaxTotal;
    {
        // Each line's VAT is summed as a real and rounded once, when read.
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT COALESCE(SUM(line_total),0) AS gross_total, "
                                     "COALESCE(SUM(line_total - (line_total / (1 + tax_rate))),0) "
                                     "AS tax_total FROM bill_lines WHERE bill_id=:p1;",
                                     {ABillId});
        // An aggregate returns one row, so with no lines both totals read as 0.
        if (!Query->Eof()) {
            LineGross = FieldCurrency(*Query, "gross_total");
            // Prices include VAT, and tax_rate is a fraction. Example: a line of 12.00 at rate 0.2
            // holds 12.00 - 10.00 = 2.00 of VAT.
            TaxTotal = FieldCurrency(*Query, "tax_total");
        }
    }
    // One read of the bill row: its discount, and the exact totals an online order's service
    // sent, which it keeps.
    Currency StoredDiscount;
    // -1 marks a missing online figure. COALESCE maps NULL to -1, and these defaults also cover a
    // missing bill row.
    int64_t SubtotalPence = -1;
    int64_t TaxPence = -1;
    int64_t TotalPence = -1;
    {
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT COALESCE(discount_amount, 0) AS discount_amount,"
                                     "COALESCE(online_subtotal_pence,-1) AS subtotal_pence,"
                                     "COALESCE(online_tax_pence,-1) AS tax_pence,"
                                     "COALESCE(online_total_pence,-1) AS total_pence "
                                     "FROM bills WHERE id=:p1 LIMIT 1;",
                                     {ABillId});
        if (!Query->Eof()) {
            StoredDiscount = FieldCurrency(*Query, "discount_amount");
            SubtotalPence = Query->AsInt64("subtotal_pence");
            TaxPence = Query->AsInt64("tax_pence");
            TotalPence = Query->AsInt64("total_pence");
        }
    }
    // Clamped against the current line gross, so a bill discount larger than what remains after
    // lines were removed shrinks to fit. The stored discount_amount itself stays unchanged.
    const Currency BillDiscount = ClampDiscount(StoredDiscount, LineGross);
    Currency Total = LineGross - BillDiscount;
    // Without a positive discount, the VAT summed from the lines stands as it is.
    if (LineGross > Currency() && BillDiscount > Currency()) {
        // The discount takes its share of VAT with it.
        const Currency Ratio = Currency::FromDouble(Total.ToDouble() / LineGross.ToDouble());
        TaxTotal = Ratio.MultipliedBy(TaxTotal);
    }
    Currency Subtotal = Total - TaxTotal;
    // The online figures replace the computed ones only when all three are present. A partial set
    // is ignored.
    if (SubtotalPence >= 0 && TaxPence >= 0 && TotalPence >= 0) {
        // Figures are in minor units, so 1250 is read as 12.50.
        Subtotal = Currency::FromMinorUnits(SubtotalPence);
        TaxTotal = Currency::FromMinorUnits(TaxPence);
        Total = Currency::FromMinorUnits(TotalPence);
    }
    Sql().ExecSQL(TDbKind::dbSales,
                  "UPDATE bills SET subtotal=:p1, tax=:p2, total=:p3 WHERE id=:p4;",
                  {Subtotal, TaxTotal, Total, ABillId});
}

// Sums the part of a line's gross that may be discounted. This is the base price times quantity
// when the product allows discounts, plus each positive modifier total whose modifier allows them.
// A missing line gives 0.
Currency TSalesStore::DiscountEligibleGrossForLine(int32_t ABillLineId)
{
    int32_t ProductId = 0;
    double Qty = 0.0;
    Currency UnitPrice;
    {
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT product_id, qty, unit_price FROM bill_lines "
                                     "WHERE id=:p1 LIMIT 1;",
                                     {ABillLineId});
        if (!Query->Eof()) {
            ProductId = Query->AsInteger("product_id");
            Qty = Query->AsFloat("qty");
            UnitPrice = FieldCurrency(*Query, "unit_price");
        }
    }
    Currency Result;
    const Currency Base = UnitPrice.MultipliedByQuantity(Qty);
    // A base of zero or below is left out, so a credit line never lowers the eligible amount.
    if (Base > Currency() && FStore.Catalog().ProductAllowsDiscount(ProductId))
        Result = Base;

    struct TModifierTotal {
        int32_t ModifierId = 0;
        Currency LineTotal;
    };
    // Collected first, so the query's block ends before the modifier store is asked about each
    // one.
    std::vector<TModifierTotal> Modifiers;
    {
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT modifier_id, line_total FROM bill_line_modifiers "
                                     "WHERE bill_line_id=:p1;",
                                     {ABillLineId});
        for (; !Query->Eof(); Query->Next())
            Modifiers.push_back(
                {Query->AsInteger("modifier_id"), FieldCurrency(*Query, "line_total")});
    }
    // Uses the modifier totals as stored, which are only current once RecalcBillLineTotal has run
    // since the line quantity last changed.
    for (const auto &Modifier : Modifiers)
        if (Modifier.LineTotal > Currency() &&
            FStore.Modifiers().ModifierAllowsDiscount(Modifier.ModifierId))
            Result += Modifier.LineTotal;
    return Result;
}

// Sets a line's discount as a percentage of its eligible gross, replacing any earlier one. It then
// recomputes the line and the bill in one write scope, and returns true only when a positive
// discount was stored.
bool TSalesStore::ApplyLineDiscount(int32_t ABillLineId, double APercent,
                                    const std::string &ACaption)
{
    // Zero, negative and NaN percentages are refused without touching the line.
    if (ABillLineId == 0 || !(APercent > 0.0))
        return false;
    const double Percent = EffectivePercent(APercent);
    const int32_t BillId = Sql().QueryInteger(
        TDbKind::dbSales, "SELECT bill_id FROM bill_lines WHERE id=:p1 LIMIT 1;", {ABillLineId}, 0);
    // Online order bills, bills with a pending or verified card payment, and bills that are not
    // open take no discount.
    if (BillId == 0 || IsOnlineOrderBill(BillId) || BillHasLockedSumUpPayment(BillId) ||
        !BillIsOpen(BillId))
        return false;

    // Example: eligible 8.00 at 25% gives 2.00, and a request of 150% gives the full 8.00.
    const Currency Discount = PercentDiscount(DiscountEligibleGrossForLine(ABillLineId), Percent);
    const bool Applied = Discount > Currency();
    // A line with nothing eligible gets a discount of 0 and an empty caption, which clears any
    // earlier discount.
    const std::string Caption = Applied ? TrimText(ACaption) : "";
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    // Replaces any earlier line discount; a discount of 0 removes it.
    Sql().ExecSQL(TDbKind::dbSales,
                  "UPDATE bill_lines SET discount_amount=:p1, discount_caption=:p2 WHERE id=:p3;",
                  {Discount, Caption, ABillLineId});
    RecalcBillLineTotal(ABillLineId);
    // The line comes before the bill, because RecalcBillTotals sums line_total, which must already
    // include the new discount.
    RecalcBillTotals(BillId);
    Write.Commit();
    return Applied;
}

// Sets a bill-level discount as a percentage of every line's eligible gross less its own discount.
// The amount is stored on the bill row and is not spread over the lines. Returns true only when it
// is positive.
bool TSalesStore::ApplyBillDiscount(int32_t ABillId, double APercent, const std::string &ACaption)
{
    if (ABillId == 0 || !(APercent > 0.0))
        return false;
    // The same guards as ApplyLineDiscount, checked before any line is read.
    if (IsOnlineOrderBill(ABillId) || BillHasLockedSumUpPayment(ABillId) || !BillIsOpen(ABillId))
        return false;
    const double Percent = EffectivePercent(APercent);

    struct TLineDiscount {
        int32_t LineId = 0;
        Currency Discount;
    };
    std::vector<TLineDiscount> Lines;
    {
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT id, COALESCE(discount_amount,0) AS discount_amount "
                                     "FROM bill_lines WHERE bill_id=:p1;",
                                     {ABillId});
        for (; !Query->Eof(); Query->Next())
            Lines.push_back({Query->AsInteger("id"), FieldCurrency(*Query, "discount_amount")});
    }
    // A line discount lowers the base of the bill discount.
    Currency Eligible;
    for (const auto &Line : Lines) {
        // Example: eligible 10.00 with a line discount of 3.00 adds 7.00. A line discount can
        // exceed the eligible part, because it is clamped against the full gross; such a line adds
        // nothing rather than a negative amount.
        const Currency Part = DiscountEligibleGrossForLine(Line.LineId) - Line.Discount;
        if (Part > Currency())
            Eligible += Part;
    }

    // Example: parts of 7.00 and 5.00 at 10% give 1.20.
    const Currency Discount = PercentDiscount(Eligible, Percent);
    const bool Applied = Discount > Currency();
    const std::string Caption = Applied ? TrimText(ACaption) : "";
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    Sql().ExecSQL(TDbKind::dbSales,
                  "UPDATE bills SET discount_amount=:p1, discount_caption=:p2 WHERE id=:p3;",
                  {Discount, Caption, ABillId});
    // The lines are untouched, so only the bill totals are recomputed.
    RecalcBillTotals(ABillId);
    Write.Commit();
    return Applied;
}
