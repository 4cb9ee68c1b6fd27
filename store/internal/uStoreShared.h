// What a part's sources share with the store's own operations across files (uStore*.cpp):
// the names of the bill counters, the menu pages' order, an open-price product's name and the
// rows of a preferences save. Only the store's own sources include it.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TAppPreferences;

// bill numbers
inline constexpr char COUNTER_BILL_NO[] = "bill_no";
inline constexpr char COUNTER_SALE_NO[] = "sale_no";
inline constexpr char COUNTER_DAILY_BILL_NO[] = "daily_bill_no";
inline constexpr char SETTING_BILL_SEQUENCE_DATE[] = "bill_sequence_date";

// menu pages: the default first, then by sort order and code
inline constexpr char MENU_PAGE_ORDER[] =
    " ORDER BY is_default DESC, sort_order ASC, page_code ASC";

// An open-price product's name as stored: trimmed and cut to the longest name a product takes.
std::string ProductNameForOpenPrice(const std::string &AName);

// Every preference key with its text, in the order a save writes them; ACurrencyCode is the
// base currency, already checked.
std::vector<std::pair<const char *, std::string>>
PreferenceSettings(const TAppPreferences &APreferences, const std::string &ACurrencyCode);
