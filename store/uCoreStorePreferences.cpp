// Preferences: which key holds which preference, what a missing or malformed value reads as,
// and the rows they are written back as (the checked save is the store's, uStorePreferences.cpp).
// The rows are the only copy; nothing is cached.
// Also the till's attendance device identifier, kept on the same database.
#include "uCoreStore.h"
#include "uNumberText.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreShared.h"
#include "uStoreSql.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Same statement as the settings store's; here it runs only inside the caller's write.
const char *const SQL_WRITE_SETTING =
    "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);";
// The counter row is created at 0 only if missing, so the UPDATE after it always has a row to
// change.
const char *const SQL_ENSURE_COUNTER =
    "INSERT OR IGNORE INTO counters (name, value) VALUES (:p1, 0);";
const char *const SQL_READ_COUNTER = "SELECT value FROM counters WHERE name=:p1 LIMIT 1;";
const char *const SQL_WRITE_COUNTER = "UPDATE counters SET value=:p1 WHERE name=:p2;";
// The counter holds the last sale number used; the next sale is this value plus one.
const char *const SALE_NO_COUNTER = "sale_no";

// The keys the preferences are read from.
constexpr std::array<const char *, 16> PREFERENCE_KEYS = {
    "till_name",
    "till_location",
    "till_group_number",
    "backoffice_poll_time",
    "clerk_idle_logout_seconds",
    "clerk_sign_off_after_order",
    "modifier_window_persists",
    "modifier_menu_enabled",
    "vat_rate",
    "charge_vat",
    "allow_negative_stock",
    "kiosk_mode",
    "locations_enabled",
    "daily_reconciliation_enabled",
    "allow_z_read_while_clocked_in",
    "currency_code",
};

// "SELECT k, v FROM app_settings WHERE k IN (:p1, ...);" over every preference key.
std::string PreferenceKeysRead()
{
    // The number of placeholders equals the number of keys, matching the Keys parameters built
    // from the same array in ReadStoredPreferences.
    std::string Sql = "SELECT k, v FROM app_settings WHERE k IN (";
    for (size_t Index = 0; Index < PREFERENCE_KEYS.size(); ++Index)
        Sql += (Index == 0 ? ":" : ",:") + ParamName(static_cast<int>(Index));
    return Sql + ");";
}

size_t PreferenceKeyIndex(const std::string &AKey)
{
    for (size_t Index = 0; Index < PREFERENCE_KEYS.size(); ++Index)
        if (AKey == PREFERENCE_KEYS[Index])
            return Index;
    // A name looked up here must be in PREFERENCE_KEYS; adding a preference to the reader without
    // adding its key throws on every read.
    throw EPosError("The preference \"" + AKey + "\" is not among the keys read.");
}

// These constants serve for malformed values, while the Read calls pass their own texts ("1",
// "30", "20") for missing ones, so a change must be made in both places.
constexpr int32_t DEFAULT_TILL_GROUP_NUMBER = 1;
constexpr int32_t DEFAULT_CLERK_IDLE_LOGOUT_SECONDS = 30;
constexpr int32_t MAX_CLERK_IDLE_LOGOUT_SECONDS = 86400;
constexpr double DEFAULT_VAT_RATE = 20.0;

// The decimal separator of the regional settings (the toolkit applies them at start-up).
char RegionalDecimalSeparator()
{
    // Only a one-character separator is used; a missing, empty or longer one falls back to a full
    // stop.
    const std::lconv *Conventions = std::localeconv();
    if (Conventions && Conventions->decimal_point && Conventions->decimal_point[0] != '\0' &&
        Conventions->decimal_point[1] == '\0')
        return Conventions->decimal_point[0];
    return '.';
}

// A finite decimal number written with the regional separator (a full stop is also taken).
bool TryParseReal(const std::string &AText, double &AValue)
{
    std::string Text = TrimText(AText);
    const char Separator = RegionalDecimalSeparator();
    // With a comma separator "17,5" becomes "17.5"; a full stop already in the text is left as is,
    // so "17.5" is also taken.
    if (Separator != '.')
        std::replace(Text.begin(), Text.end(), Separator, '.');
    const char *First = Text.data();
    const char *Last = Text.data() + Text.size();
    if (First != Last && *First == '+')
        ++First;
    if (First == Last)
        return false;
    double Value = 0.0;
    const auto Result = std::from_chars(First, Last, Value, std::chars_format::general);
    // std::from_chars can parse "inf" and "nan", so isfinite rejects them; trailing characters and
    // out-of-range values also fail, leaving AValue unchanged.
    if (Result.ec != std::errc() || Result.ptr != Last || !std::isfinite(Value))
        return false;
    AValue = Value;
    return true;
}

// The pattern "0.######": up to six decimals, no trailing zeros, no thousands separator.
std::string FormatVatRate(double AValue)
{
    // A fixed rendering with six decimals of the largest double needs about 316 characters, so 400
    // suffices.
    char Buffer[400];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof(Buffer), AValue, std::chars_format::fixed, 6);
    if (Result.ec != std::errc())
        return "0";
    std::string Text(Buffer, Result.ptr);
    const size_t Point = Text.find('.');
    if (Point != std::string::npos) {
        // For 17.5, "17.500000" is cut after the 5, giving "17.5"; for 20, the last non-zero
        // character is the point itself, so End steps back and "20.000000" becomes "20".
        size_t End = Text.find_last_not_of('0');
        if (End == Point)
            --End;
        Text.erase(End + 1);
        // Only text that still has its point gets the regional separator; "20" has none.
        if (Text.size() > Point)
            Text[Point] = RegionalDecimalSeparator();
    }
    // A tiny negative rate such as -0.0000001 renders as "-0.000000", trims to "-0" and is stored
    // as "0".
    if (Text == "-0")
        Text = "0";
    return Text;
}

bool FlagFromText(const std::string &AText)
{
    // Any text other than "0", such as "yes" or "1", reads as on.
    return AText != "0";
}

const char *FlagText(bool AValue)
{
    return AValue ? "1" : "0";
}

int32_t TillGroupFromText(const std::string &AText)
{
    int32_t Value = DEFAULT_TILL_GROUP_NUMBER;
    // Unparsable text falls back to group 1 before NormalizeTillGroupNumber sees it.
    if (!TryParseInt32(AText, Value))
        Value = DEFAULT_TILL_GROUP_NUMBER;
    return NormalizeTillGroupNumber(Value);
}

int32_t IdleSecondsFromText(const std::string &AText)
{
    int32_t Value = DEFAULT_CLERK_IDLE_LOGOUT_SECONDS;
    // Unparsable or negative text gives 30 seconds; larger values are capped, so "100000" reads as
    // 86400.
    if (!TryParseInt32(AText, Value) || Value < 0)
        return DEFAULT_CLERK_IDLE_LOGOUT_SECONDS;
    return std::min(Value, MAX_CLERK_IDLE_LOGOUT_SECONDS);
}

double VatRateFromText(const std::string &AText)
{
    double Value = DEFAULT_VAT_RATE;
    // Unparsable or negative text gives 20; zero is kept.
    if (!TryParseReal(AText, Value) || Value < 0.0)
        return DEFAULT_VAT_RATE;
    return Value;
}

} // namespace

// Gives the rows WritePreferencesInTransaction writes; "modifier_display_mode" and the two
// card-provider currency keys are written here but are not among the keys read back.
std::vector<std::pair<const char *, std::string>>
PreferenceSettings(const TAppPreferences &APreferences, const std::string &ACurrencyCode)
{
    // The same 0 to 86400 range IdleSecondsFromText applies on reading, so a saved value reads
    // back unchanged.
    const int32_t IdleSeconds =
        std::clamp(APreferences.ClerkIdleLogoutSeconds, 0, MAX_CLERK_IDLE_LOGOUT_SECONDS);
    return {
        {"till_name", TrimText(APreferences.TillName)},
        {"till_location", TrimText(APreferences.TillLocation)},
        {"till_group_number",
         std::to_string(NormalizeTillGroupNumber(APreferences.TillGroupNumber))},
        {"backoffice_poll_time", NormalizeBackOfficePollTime(APreferences.BackOfficePollTime)},
        {"clerk_idle_logout_seconds", std::to_string(IdleSeconds)},
        {"clerk_sign_off_after_order", FlagText(APreferences.ClerkSignOffAfterOrder)},
        {"modifier_window_persists", FlagText(APreferences.ModifierWindowPersists)},
        {"modifier_display_mode", "MENU"},
        {"modifier_menu_enabled", FlagText(APreferences.ModifierMenuEnabled)},
        {"vat_rate", FormatVatRate(APreferences.VatRate)},
        {"charge_vat", FlagText(APreferences.ChargeVat)},
        {"allow_negative_stock", FlagText(APreferences.AllowNegativeStock)},
        {"kiosk_mode", FlagText(APreferences.KioskMode)},
        {"locations_enabled", FlagText(APreferences.LocationsEnabled)},
        {"daily_reconciliation_enabled", FlagText(APreferences.DailyReconciliationEnabled)},
        {"allow_z_read_while_clocked_in", FlagText(APreferences.AllowZReadWhileClockedIn)},
        {"currency_code", ACurrencyCode},
        // The card providers always charge in the base currency.
        {"sumup_currency", ACurrencyCode},
        {"worldpay_ips_currency", ACurrencyCode},
    };
}

bool TryParseInt32(const std::string &AText, int32_t &AValue)
{
    // Same rules as the reading of whole numbers elsewhere: trimmed, one leading '+' allowed, no
    // trailing characters, within int32_t.
    const std::string Text = TrimText(AText);
    const char *First = Text.data();
    const char *Last = Text.data() + Text.size();
    if (First != Last && *First == '+')
        ++First;
    if (First == Last)
        return false;
    int32_t Value = 0;
    const auto Result = std::from_chars(First, Last, Value, 10);
    if (Result.ec != std::errc() || Result.ptr != Last)
        return false;
    AValue = Value;
    return true;
}

TAppPreferences TCoreStore::ReadStoredPreferences()
{
    // A touch begins with the preferences: every key comes in one read, not one read each.
    static const std::string READ_KEYS = PreferenceKeysRead();
    // Slot i holds the stored value for PREFERENCE_KEYS[i], or nothing when that key has no row.
    std::array<std::optional<std::string>, PREFERENCE_KEYS.size()> Stored;
    {
        const TDbParams Keys(PREFERENCE_KEYS.begin(), PREFERENCE_KEYS.end());
        // Only rows whose key is listed come back, so each row's key finds its slot.
        for (auto Query = Sql().OpenQuery(TDbKind::dbCore, READ_KEYS, Keys); !Query->Eof();
             Query->Next())
            Stored[PreferenceKeyIndex(Query->AsStringAt(0))] = Query->AsStringAt(1);
    }
    const auto Read = [&Stored](const char *AKey, const char *ADefault) {
        const std::optional<std::string> &Value = Stored[PreferenceKeyIndex(AKey)];
        // A key with no row takes the given default text, which then goes through the same parsing
        // as a stored value.
        return Value ? *Value : std::string(ADefault);
    };

    TAppPreferences Result;
    Result.TillName = Read("till_name", "");
    Result.TillLocation = Read("till_location", "");
    Result.TillGroupNumber = TillGroupFromText(Read("till_group_number", "1"));
    Result.BackOfficePollTime = NormalizeBackOfficePollTime(Read("backoffice_poll_time", "03:00"));
    Result.ClerkIdleLogoutSeconds = IdleSecondsFromText(Read("clerk_idle_logout_seconds", "30"));
    Result.ClerkSignOffAfterOrder = FlagFromText(Read("clerk_sign_off_after_order", "1"));
    Result.ModifierWindowPersists = FlagFromText(Read("modifier_window_persists", "0"));
    Result.ModifierMenuEnabled = FlagFromText(Read("modifier_menu_enabled", "1"));
    Result.VatRate = VatRateFromText(Read("vat_rate", "20"));
    Result.ChargeVat = FlagFromText(Read("charge_vat", "1"));
    Result.AllowNegativeStock = FlagFromText(Read("allow_negative_stock", "0"));
    Result.KioskMode = FlagFromText(Read("kiosk_mode", "0"));
    Result.LocationsEnabled = FlagFromText(Read("locations_enabled", "1"));
    Result.DailyReconciliationEnabled = FlagFromText(Read("daily_reconciliation_enabled", "0"));
    Result.AllowZReadWhileClockedIn = FlagFromText(Read("allow_z_read_while_clocked_in", "0"));
    // A missing currency code reads as DEFAULT_CURRENCY_CODE, then goes through
    // NormalizeCurrencyCode like a stored one.
    Result.CurrencyCode = NormalizeCurrencyCode(Read("currency_code", DEFAULT_CURRENCY_CODE));

    int64_t Counter = 0;
    {
        auto Query = Sql().OpenQuery(TDbKind::dbCore, SQL_READ_COUNTER, {SALE_NO_COUNTER});
        if (!Query->Eof())
            Counter = Query->AsInt64At(0);
    }
    // Counter 41 gives next sale 42; a missing row or a negative counter gives 1; a counter at or
    // past the int32_t maximum is held at that maximum.
    const int64_t NextSaleNo =
        std::clamp<int64_t>(Counter + 1, 1, std::numeric_limits<int32_t>::max());
    Result.CurrentSaleNo = static_cast<int32_t>(NextSaleNo);
    return Result;
}

TAppPreferences TCoreStore::LoadPreferences()
{
    // A read only: the start-up makes sure of the counter row, and a missing one reads as
    // next sale 1, so a press never waits on a commit for its preferences.
    TAppPreferences Result = ReadStoredPreferences();
    // The one step beyond ReadStoredPreferences: the store takes up the stored currency code as
    // its base currency.
    FStore.UseCurrencyCode(Result.CurrencyCode);
    return Result;
}

void TCoreStore::WritePreferencesInTransaction(const TAppPreferences &APreferences)
{
    // Normalised once, then written to the currency key and both card-provider currency keys.
    const std::string CurrencyCode = NormalizeCurrencyCode(APreferences.CurrencyCode);
    for (const auto &[Key, Value] : PreferenceSettings(APreferences, CurrencyCode))
        Sql().ExecSQLInTransaction(TDbKind::dbCore, SQL_WRITE_SETTING, {Key, Value});
    // The inverse of the reading: next sale 42 stores 41, and a next sale of 0 or below stores 0,
    // which reads back as 1.
    const int64_t Counter = std::max<int64_t>(int64_t{APreferences.CurrentSaleNo} - 1, 0);
    Sql().ExecSQLInTransaction(TDbKind::dbCore, SQL_ENSURE_COUNTER, {SALE_NO_COUNTER});
    Sql().ExecSQLInTransaction(TDbKind::dbCore, SQL_WRITE_COUNTER, {Counter, SALE_NO_COUNTER});
}

std::string TCoreStore::LocalAttendanceDeviceId()
{
    // The stored id is trimmed; one that is blank or missing is replaced below.
    std::string DeviceId = TrimText(Sql().QueryString(
        TDbKind::dbCore, "SELECT device_id FROM device_info WHERE id=1 LIMIT 1;", {}, ""));
    if (!DeviceId.empty())
        return DeviceId;
    DeviceId = NewStableGuid();
    // The new id is written into row 1, so later calls return it instead of making another.
    Sql().ExecSQL(TDbKind::dbCore, "UPDATE device_info SET device_id=:p1 WHERE id=1;", {DeviceId});
    return DeviceId;
}
