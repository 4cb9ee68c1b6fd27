// Bill money as a customer reads it. The store keeps four decimals; the screen, the receipt
// and the journal show whole pence, so every row shown is chosen to add up to the total shown:
// items less discounts make the total, subtotal and VAT make the total.
#pragma once

#include "uBillRecords.h"

#include <vector>

// To whole hundredths, an exact half away from zero: the rounding of the money texts.
Currency RoundToPence(Currency AValue);

// A running sum of exact amounts that hands out each row's shown amount: the rounded sum after
// the row less the rounded sum before it, so the rows shown always add up to the rounded sum.
class TShownRunningTotal {
public:
    // The shown amount of a row of AExact.
    Currency Add(Currency AExact);
    Currency Exact() const { return FExact; }
    Currency Shown() const { return RoundToPence(FExact); }

private:
    Currency FExact;
};

// What one bill line shows on paper and in the journal.
struct TShownBillLine {
    // Quantity times unit price (the line's base total, or worked out when that is 0).
    Currency Base;
    std::vector<Currency> Modifiers;
    // The line discount as a positive amount; 0 when the line has none.
    Currency Discount;
    // Base, add-ons and discount together.
    Currency Total;
};

struct TShownBill {
    std::vector<TShownBillLine> Lines;
    // What takes the shown lines to the shown total; 0 when the bill has no discount.
    Currency Discount;
    Currency Subtotal;
    Currency Tax;
    Currency Total;
};

// The bill's lines in order (base, add-ons, line discount), then the bill discount, subtotal,
// VAT and total, all in whole pence.
TShownBill ShownBillFigures(const TPosBillSummary &ABill, const TPosBillLineArray &ALines);
// The shown total less the shown VAT.
Currency ShownSubtotal(const TPosBillSummary &ABill);
