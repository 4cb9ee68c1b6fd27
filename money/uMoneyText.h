// Money and text: currency codes and symbols, money as the screen shows it, cash
// denominations, stock quantities and the ASCII text helpers everything else uses.
// No Qt, no database and no till records: the back-office service takes this alone.
#pragma once

#include "uCurrency.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr char POUND_SIGN[] = "£";
inline constexpr char DEFAULT_CURRENCY_CODE[] = "GBP";
inline constexpr char CURRENCY_CODE_GBP[] = "GBP";
inline constexpr char CURRENCY_CODE_USD[] = "USD";
inline constexpr char CURRENCY_CODE_EUR[] = "EUR";
inline constexpr int32_t MAX_CASH_DENOMINATION_COUNT = 15;

// Minor units counted per denomination of the base currency, largest denomination first.
using TCashCountAmounts = std::array<int64_t, MAX_CASH_DENOMINATION_COUNT>;

struct TCashCount {
    TCashCountAmounts AmountsPence{};
};

// ---------------------------------------------------------------------------------------------
// Text helpers (ASCII rules only; other bytes pass through untouched)

// Removes blanks and control characters (bytes 0x00 to 0x20) from both ends.
std::string TrimText(const std::string &AText);
std::string UpperText(const std::string &AText);
std::string LowerText(const std::string &AText);
bool SameTextIgnoringCase(const std::string &ALeft, const std::string &ARight);
// Cuts to at most AMaxBytes bytes, ending on the last whole UTF-8 character inside the limit.
std::string Utf8Truncate(const std::string &AText, size_t AMaxBytes);
// At most ACount whole UTF-8 characters (none for 0 or less); stray continuation bytes go with
// the character before them.
std::string Utf8FirstCharacters(const std::string &AText, int32_t ACount);
// Line breaks (CR and LF) become blanks, then the ends are trimmed as TrimText does.
std::string SingleLineText(const std::string &AText);

// ---------------------------------------------------------------------------------------------
// Currency

std::string NormalizeCurrencyCode(const std::string &AValue);
bool IsSupportedCurrencyCode(const std::string &AValue);
std::string CurrencySymbol(const std::string &ACurrencyCode);

// Money text for the screen: symbol, then the amount as "0.00" ("£-1.50").
std::string Money(Currency AValue, const std::string &ACurrencyCode);

// Cash denominations, largest first; an unsupported code is treated as "GBP".
int32_t CashDenominationCount(const std::string &ACurrencyCode);
int64_t CashDenominationMinorUnits(int32_t AIndex, const std::string &ACurrencyCode);
std::string CashDenominationLabel(int32_t AIndex, const std::string &ACurrencyCode);
int64_t CashCountTotalPence(const TCashCount &ACount);

// ---------------------------------------------------------------------------------------------
// Stock quantities

double StockUnitsForQuantity(double AQuantity, double AStockMultiplier);
std::string StockQuantityText(double AQuantity);
