// The till's regional number format: amounts keyed on the keypad read in it, quantities written
// in it. No Qt: the screen reads the format from its locale once, at start-up.
#pragma once

#include "uMoneyText.h"

#include <string>

// The separators of the till's regional number format.
struct TNumberFormat {
    std::string DecimalPoint = ".";
    std::string GroupSeparator = ",";
};

// The largest amount, either way, a keyed entry may stand for.
inline constexpr double LARGEST_KEYED_AMOUNT = 1.0e11;

// AText as an amount: blanks around it, a sign, digits with AFormat's decimal point, and an
// exponent; failing that, the same with each comma read as a point. Group separators and
// amounts beyond LARGEST_KEYED_AMOUNT are refused. AAmount is left alone when refused.
bool ReadKeyedAmount(const std::string &AText, const TNumberFormat &AFormat, Currency &AAmount);

// A quantity as "0.##" with ADecimalPoint in place of the point.
std::string QuantityText(double AQuantity, const std::string &ADecimalPoint);
