/*
 * Turns four-decimal bill amounts into whole-pence figures whose rows add up. Every line row goes
 * through one TShownRunningTotal in bill order. Each row shows the change it makes to the rounded
 * running sum. The bill discount then closes the gap to the rounded bill total.
 */
#include "uShownAmounts.h"

#include <cstdint>

Currency RoundToPence(Currency AValue)
{
    const int64_t Raw = AValue.Raw();
    // The remainder keeps the raw value's sign, so halves round away from zero both ways: raw
    // 12350 (1.2350) gives 12400, and raw -12350 gives -12400.
    const int64_t Remainder = Raw % 100;
    int64_t Hundredths = Raw - Remainder;
    if (Remainder >= 50)
        Hundredths += 100;
    else if (Remainder <= -50)
        Hundredths -= 100;
    return Currency::FromRaw(Hundredths);
}

Currency TShownRunningTotal::Add(Currency AExact)
{
    const Currency Before = Shown();
    FExact += AExact;
    // Adding exact 0.0040 twice shows 0.00 and then 0.01, because the rounded sum moves from 0 to
    // 0.01 only on the second row.
    return Shown() - Before;
}

TShownBill ShownBillFigures(const TPosBillSummary &ABill, const TPosBillLineArray &ALines)
{
    TShownBill Result;
    TShownRunningTotal Sum;
    for (const TPosBillLine &Line : ALines) {
        TShownBillLine Shown;
        const Currency Start = Sum.Shown();
        Currency Base = Line.BaseLineTotal;
        if (Base.Raw() == 0)
            Base = Line.UnitPrice.MultipliedByQuantity(Line.Qty);
        Shown.Base = Sum.Add(Base);
        for (const TPosBillLineModifier &Modifier : Line.Modifiers)
            Shown.Modifiers.push_back(Sum.Add(Modifier.LineTotal));
        // The discount takes up the pence the line loses to rounding, so the rows above it less
        // the discount are the line as the total counts it.
        if (Line.DiscountAmount > Currency())
            Shown.Discount = -Sum.Add(-Line.DiscountAmount);
        // The line's total is its own share of the rounded running sum, so it equals its shown
        // rows added together.
        Shown.Total = Sum.Shown() - Start;
        Result.Lines.push_back(std::move(Shown));
    }
    Result.Total = RoundToPence(ABill.Total);
    Result.Tax = RoundToPence(ABill.Tax);
    Result.Subtotal = Result.Total - Result.Tax;
    if (ABill.DiscountAmount > Currency())
        Result.Discount = Sum.Shown() - Result.Total;
    return Result;
}

Currency ShownSubtotal(const TPosBillSummary &ABill)
{
    return RoundToPence(ABill.Total) - RoundToPence(ABill.Tax);
}
