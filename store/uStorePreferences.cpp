// The preferences saved with their currency checked, and the quick-cash captions that follow
// the base currency on the catalogue's and the modifiers' buttons.
#include "uCoreSettings.h"
#include "uCoreStore.h"
#include "uSalesStore.h"
#include "uSettingsRecords.h"
#include "uStore.h"
#include "uStoreShared.h"
#include "uStoreSql.h"

#include <algorithm>

namespace {

const char *const SQL_ENSURE_COUNTER =
    "INSERT OR IGNORE INTO counters (name, value) VALUES (:p1, 0);";
const char *const SQL_WRITE_COUNTER = "UPDATE counters SET value=:p1 WHERE name=:p2;";

// The button tables that can hold quick-cash buttons; our own constants, never outside input.
struct TButtonTable {
    TDbKind Kind;
    const char *Name;
};
constexpr TButtonTable QUICK_CASH_BUTTON_TABLES[] = {
    {TDbKind::dbCatalog, "menu_layout_buttons"},
    {TDbKind::dbCatalog, "menu_buttons"},
    {TDbKind::dbModifiers, "modifier_buttons"},
};

// Trimmed and upper-cased; an empty code means the default currency.
std::string RequestedCurrencyCode(const std::string &AValue)
{
    const std::string Code = UpperText(TrimText(AValue));
    return Code.empty() ? std::string(DEFAULT_CURRENCY_CODE) : Code;
}

} // namespace

void TStore::SavePreferences(const TAppPreferences &APreferences)
{
    // Both currency checks come before the first write, so a refused save changes nothing.
    const std::string CurrencyCode = RequestedCurrencyCode(APreferences.CurrencyCode);
    if (!IsSupportedCurrencyCode(CurrencyCode))
        throw EPosError("The base currency must be GBP, USD or EUR.");
    std::string StoredCode = DEFAULT_CURRENCY_CODE;
    Core().Settings().Read("currency_code", StoredCode);
    StoredCode = NormalizeCurrencyCode(StoredCode);
    if (!SameTextIgnoringCase(CurrencyCode, StoredCode) && !Sales().CanChangeBaseCurrency())
        throw EPosError("The base currency cannot be changed while trading data exists. "
                        "Reset the local sales data first.");

    for (const auto &[Key, Value] : PreferenceSettings(APreferences, CurrencyCode))
        Core().Settings().Write(Key, Value);

    UseCurrencyCode(CurrencyCode);
    RefreshCurrencyButtonCaptions(CurrencyCode);

    const int64_t Counter = std::max<int64_t>(int64_t{APreferences.CurrentSaleNo} - 1, 0);
    Sql().ExecSQL(TDbKind::dbCore, SQL_ENSURE_COUNTER, {COUNTER_SALE_NO});
    Sql().ExecSQL(TDbKind::dbCore, SQL_WRITE_COUNTER, {Counter, COUNTER_SALE_NO});
}

void TStore::RefreshCurrencyButtonCaptions(const std::string &ACurrencyCode)
{
    const std::string Code = UpperText(TrimText(ACurrencyCode));
    if (!IsSupportedCurrencyCode(Code))
        throw EPosError("The button currency must be GBP, USD or EUR.");
    const std::string Symbol = CurrencySymbol(Code);
    const TDbParams Captions = {Symbol + "5", Symbol + "10", Symbol + "20", Symbol + "50"};
    for (const TButtonTable &Table : QUICK_CASH_BUTTON_TABLES) {
        const std::string Statement = std::string("UPDATE ") + Table.Name + " SET caption=CASE " +
                                      "UPPER(TRIM(function_code)) " +
                                      "WHEN 'QUICK_5' THEN :p1 WHEN 'QUICK_10' THEN :p2 " +
                                      "WHEN 'QUICK_20' THEN :p3 WHEN 'QUICK_50' THEN :p4 END " +
                                      "WHERE UPPER(TRIM(function_code)) IN " +
                                      "('QUICK_5','QUICK_10','QUICK_20','QUICK_50');";
        Sql().ExecSQL(Table.Kind, Statement, Captions);
    }
}
