// Preferences: stored text to loaded values (defaults, clamps, flags), save normalisation,
// the sale counter, the base-currency guard and the quick-cash captions.
#include "uCoreStore.h"
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <iterator>
#include <string>

namespace {

// The exact text SavePreferences throws when the base currency would change while trading data
// exists.
const char *const TRADING_DATA_ERROR = "The base currency cannot be changed while trading data "
                                       "exists. Reset the local sales data first.";

class TPreferencesTest : public TStoreTest {
public:
    // Writes raw text straight into app_settings, bypassing SavePreferences' normalisation, so the
    // loaders can be fed any stored text.
    void SetSetting(const std::string &AKey, const std::string &AValue)
    {
        Store().Sql().ExecSQL(TDbKind::dbCore,
                              "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);",
                              {AKey, AValue});
    }
    void DeleteSetting(const std::string &AKey)
    {
        Store().Sql().ExecSQL(TDbKind::dbCore, "DELETE FROM app_settings WHERE k=:p1;", {AKey});
    }
    std::string Setting(const std::string &AKey)
    {
        // "<missing>" tells an absent key apart from a stored empty value.
        return Store().Sql().QueryString(TDbKind::dbCore,
                                         "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;", {AKey},
                                         "<missing>");
    }
    int32_t SaleCounter()
    {
        // -1 means no counter row exists, as distinct from a stored 0.
        return Store().Sql().QueryInteger(
            TDbKind::dbCore, "SELECT value FROM counters WHERE name='sale_no';", {}, -1);
    }
    void AddSale()
    {
        // One sale row is enough to count as trading data for the currency guard.
        Store().Sql().ExecSQL(TDbKind::dbSales,
                              "INSERT INTO sales (sale_no, sale_datetime, user_id) "
                              "VALUES (:p1, :p2, :p3);",
                              {1, "2024-05-01 10:00:00", 1});
    }
    void AddBill(int32_t ABillNo, const std::string &AStatus)
    {
        // The status is stored exactly as given, so case handling in the guard can be tested.
        Store().Sql().ExecSQL(
            TDbKind::dbSales,
            "INSERT INTO bills (bill_no, user_id, status) VALUES (:p1, :p2, :p3);",
            {ABillNo, 1, AStatus});
    }
    void AddTillSession(const std::string &AStatus)
    {
        Store().Sql().ExecSQL(TDbKind::dbSales,
                              "INSERT INTO cash_reconciliation_sessions (status) VALUES (:p1);",
                              {AStatus});
    }
};

// Both app_settings and counters are emptied, so every value below comes from the loader's
// defaults.
TEST_F(TPreferencesTest, EmptySettingsLoadAsDefaultsWithoutAWrite)
{
    Store().Sql().ExecDirect(TDbKind::dbCore, "DELETE FROM app_settings;");
    Store().Sql().ExecDirect(TDbKind::dbCore, "DELETE FROM counters;");
    // USD is set first, so the later GBP result proves that loading resets the store's base
    // currency.
    Store().UseCurrencyCode("USD");

    const TAppPreferences Preferences = Store().Core().LoadPreferences();

    EXPECT_EQ(Preferences.TillName, "");
    EXPECT_EQ(Preferences.TillLocation, "");
    EXPECT_EQ(Preferences.TillGroupNumber, 1);
    EXPECT_EQ(Preferences.BackOfficePollTime, "03:00");
    EXPECT_EQ(Preferences.ClerkIdleLogoutSeconds, 30);
    EXPECT_TRUE(Preferences.ClerkSignOffAfterOrder);
    EXPECT_FALSE(Preferences.ModifierWindowPersists);
    EXPECT_TRUE(Preferences.ModifierMenuEnabled);
    EXPECT_DOUBLE_EQ(Preferences.VatRate, 20.0);
    EXPECT_TRUE(Preferences.ChargeVat);
    EXPECT_FALSE(Preferences.AllowNegativeStock);
    EXPECT_FALSE(Preferences.KioskMode);
    EXPECT_TRUE(Preferences.LocationsEnabled);
    EXPECT_FALSE(Preferences.DailyReconciliationEnabled);
    EXPECT_FALSE(Preferences.AllowZReadWhileClockedIn);
    EXPECT_EQ(Preferences.CurrencyCode, "GBP");
    // With no counter row, the next sale number defaults to 1.
    EXPECT_EQ(Preferences.CurrentSaleNo, 1);
    // Reading is no write: a missing counter stays missing until a sale number is taken.
    EXPECT_EQ(SaleCounter(), -1);
    EXPECT_EQ(Store().CurrencyCode(), "GBP");
    // Taking a number creates the counter and returns 1, after which the counter holds that last
    // used number.
    EXPECT_EQ(Store().NextCounter("sale_no"), 1);
    EXPECT_EQ(SaleCounter(), 1);
}

// Only the exact text "0" turns a flag off. Blanks, padded or repeated zeros, "no" and "false" all
// load as on. A missing key falls back to each flag's own default instead.
TEST_F(TPreferencesTest, FlagsAreOnUnlessStoredAsExactlyZero)
{
    struct TFlag {
        const char *Key;
        // A pointer to member lets one loop check every flag field by name.
        bool TAppPreferences::*Field;
        bool WhenMissing;
    };
    const TFlag Flags[] = {
        {"clerk_sign_off_after_order", &TAppPreferences::ClerkSignOffAfterOrder, true},
        {"modifier_window_persists", &TAppPreferences::ModifierWindowPersists, false},
        {"modifier_menu_enabled", &TAppPreferences::ModifierMenuEnabled, true},
        {"charge_vat", &TAppPreferences::ChargeVat, true},
        {"allow_negative_stock", &TAppPreferences::AllowNegativeStock, false},
        {"kiosk_mode", &TAppPreferences::KioskMode, false},
        {"locations_enabled", &TAppPreferences::LocationsEnabled, true},
        {"daily_reconciliation_enabled", &TAppPreferences::DailyReconciliationEnabled, false},
        {"allow_z_read_while_clocked_in", &TAppPreferences::AllowZReadWhileClockedIn, false},
    };
    struct TStored {
        const char *Text;
        bool Expected;
    };
    const TStored StoredTexts[] = {
        {"0", false}, {"1", true},  {"", true},   {" 0", true},
        {"0 ", true}, {"no", true}, {"00", true}, {"false", true},
    };
    for (const TFlag &Flag : Flags) {
        SCOPED_TRACE(Flag.Key);
        for (const TStored &Stored : StoredTexts) {
            SCOPED_TRACE(std::string("stored \"") + Stored.Text + "\"");
            // Each stored text overwrites the previous one for the same key, so the cases run in
            // sequence on one row.
            SetSetting(Flag.Key, Stored.Text);
            EXPECT_EQ(Store().Core().LoadPreferences().*Flag.Field, Stored.Expected);
        }
        // Deleting the key shows the default for a missing setting, which differs per flag.
        DeleteSetting(Flag.Key);
        EXPECT_EQ(Store().Core().LoadPreferences().*Flag.Field, Flag.WhenMissing);
    }
}

TEST_F(TPreferencesTest, WholeNumbersLoadWithTheirDefaultsAndClamps)
{
    struct TCase {
        const char *Key;
        const char *Stored;
        int32_t TAppPreferences::*Field;
        int32_t Expected;
    };
    // The till group accepts only whole numbers from 1 to 9999. Anything else, including 0, 12000
    // and "2.5", loads as 1. Idle seconds clamp values above 86400 down to 86400 and accept 0.
    // Negative values and non-numbers load as the default 30 rather than clamping.
    const TCase Cases[] = {
        {"till_group_number", "0", &TAppPreferences::TillGroupNumber, 1},
        {"till_group_number", "12000", &TAppPreferences::TillGroupNumber, 1},
        {"till_group_number", "-3", &TAppPreferences::TillGroupNumber, 1},
        {"till_group_number", "letters", &TAppPreferences::TillGroupNumber, 1},
        {"till_group_number", "", &TAppPreferences::TillGroupNumber, 1},
        {"till_group_number", "2.5", &TAppPreferences::TillGroupNumber, 1},
        {"till_group_number", "9999", &TAppPreferences::TillGroupNumber, 9999},
        {"till_group_number", "42", &TAppPreferences::TillGroupNumber, 42},
        {"clerk_idle_logout_seconds", "-5", &TAppPreferences::ClerkIdleLogoutSeconds, 30},
        {"clerk_idle_logout_seconds", "90000", &TAppPreferences::ClerkIdleLogoutSeconds, 86400},
        {"clerk_idle_logout_seconds", "86400", &TAppPreferences::ClerkIdleLogoutSeconds, 86400},
        {"clerk_idle_logout_seconds", "0", &TAppPreferences::ClerkIdleLogoutSeconds, 0},
        {"clerk_idle_logout_seconds", "45", &TAppPreferences::ClerkIdleLogoutSeconds, 45},
        {"clerk_idle_logout_seconds", "45s", &TAppPreferences::ClerkIdleLogoutSeconds, 30},
        {"clerk_idle_logout_seconds", "", &TAppPreferences::ClerkIdleLogoutSeconds, 30},
        // Beyond a 32-bit whole number is not a whole number.
        {"clerk_idle_logout_seconds", "99999999999", &TAppPreferences::ClerkIdleLogoutSeconds, 30},
    };
    // Every case stores its text, then loads all preferences and reads the one field back.
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Key) + " stored \"" + Case.Stored + "\"");
        SetSetting(Case.Key, Case.Stored);
        EXPECT_EQ(Store().Core().LoadPreferences().*Case.Field, Case.Expected);
    }
}

TEST_F(TPreferencesTest, TextsLoadWithTheirNormalisation)
{
    struct TCase {
        const char *Key;
        const char *Stored;
        std::string TAppPreferences::*Field;
        const char *Expected;
    };
    // The till name loads untrimmed. The poll time must be a valid hour below 24 and minute below
    // 60, and surrounding blanks are trimmed. The currency is trimmed and upper-cased, and
    // anything but GBP, USD or EUR loads as GBP.
    const TCase Cases[] = {
        {"till_name", "  Bar Till  ", &TAppPreferences::TillName, "  Bar Till  "},
        {"till_location", "Leeds", &TAppPreferences::TillLocation, "Leeds"},
        {"backoffice_poll_time", "3:00", &TAppPreferences::BackOfficePollTime, "03:00"},
        {"backoffice_poll_time", "24:00", &TAppPreferences::BackOfficePollTime, "03:00"},
        {"backoffice_poll_time", "07:60", &TAppPreferences::BackOfficePollTime, "03:00"},
        {"backoffice_poll_time", "", &TAppPreferences::BackOfficePollTime, "03:00"},
        {"backoffice_poll_time", " 07:30 ", &TAppPreferences::BackOfficePollTime, "07:30"},
        {"backoffice_poll_time", "23:59", &TAppPreferences::BackOfficePollTime, "23:59"},
        {"currency_code", "jpy", &TAppPreferences::CurrencyCode, "GBP"},
        {"currency_code", " eur ", &TAppPreferences::CurrencyCode, "EUR"},
        {"currency_code", "usd", &TAppPreferences::CurrencyCode, "USD"},
        {"currency_code", "", &TAppPreferences::CurrencyCode, "GBP"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Key) + " stored \"" + Case.Stored + "\"");
        SetSetting(Case.Key, Case.Stored);
        EXPECT_EQ(Store().Core().LoadPreferences().*Case.Field, Case.Expected);
    }
}

TEST_F(TPreferencesTest, VatRateLoadsAsAPercentageWithItsDefault)
{
    struct TCase {
        const char *Stored;
        double Expected;
    };
    // Any non-negative decimal loads as is. A negative value, text, a trailing percent sign or
    // "nan" loads as the default 20.
    const TCase Cases[] = {
        {"17.5", 17.5}, {"0", 0.0}, {"5", 5.0},    {"-1", 20.0},
        {"abc", 20.0},  {"", 20.0}, {"12%", 20.0}, {"nan", 20.0},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(std::string("stored \"") + Case.Stored + "\"");
        SetSetting("vat_rate", Case.Stored);
        EXPECT_DOUBLE_EQ(Store().Core().LoadPreferences().VatRate, Case.Expected);
    }
}

TEST_F(TPreferencesTest, LoadingSetsTheBaseCurrency)
{
    SetSetting("currency_code", "usd");
    // Loading sets the store's base currency as well as returning it in the preferences.
    Store().Core().LoadPreferences();
    EXPECT_EQ(Store().CurrencyCode(), "USD");
}

// Save-side normalisation differs from load. Text is trimmed, and a till group of 0 becomes 1. A
// negative idle time is saved as 0, whereas a stored negative loads as 30. The VAT rate is rounded
// to six decimals. Flags are written as "0" or "1".
TEST_F(TPreferencesTest, SavingNormalisesEveryKey)
{
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.TillName = "  Front Till ";
    Preferences.TillLocation = " Leeds ";
    Preferences.TillGroupNumber = 0;
    Preferences.BackOfficePollTime = " 07:30 ";
    Preferences.ClerkIdleLogoutSeconds = -5;
    Preferences.ClerkSignOffAfterOrder = false;
    Preferences.ModifierWindowPersists = true;
    Preferences.ModifierMenuEnabled = false;
    Preferences.VatRate = 12.3456789;
    Preferences.ChargeVat = false;
    Preferences.AllowNegativeStock = true;
    Preferences.KioskMode = true;
    Preferences.LocationsEnabled = false;
    Preferences.DailyReconciliationEnabled = true;
    Preferences.AllowZReadWhileClockedIn = true;
    Preferences.CurrencyCode = " usd ";
    Store().SavePreferences(Preferences);

    const std::pair<const char *, const char *> Expected[] = {
        {"till_name", "Front Till"},
        {"till_location", "Leeds"},
        {"till_group_number", "1"},
        {"backoffice_poll_time", "07:30"},
        {"clerk_idle_logout_seconds", "0"},
        {"clerk_sign_off_after_order", "0"},
        {"modifier_window_persists", "1"},
        {"modifier_display_mode", "MENU"},
        {"modifier_menu_enabled", "0"},
        {"vat_rate", "12.345679"},
        {"charge_vat", "0"},
        {"allow_negative_stock", "1"},
        {"kiosk_mode", "1"},
        {"locations_enabled", "0"},
        {"daily_reconciliation_enabled", "1"},
        {"allow_z_read_while_clocked_in", "1"},
        {"currency_code", "USD"},
        {"sumup_currency", "USD"},
        {"worldpay_ips_currency", "USD"},
    };
    // Each pair unpacks into key and expected stored text. Streaming the key names the failing
    // setting.
    for (const auto &[Key, Value] : Expected)
        EXPECT_EQ(Setting(Key), Value) << Key;
    EXPECT_EQ(Store().CurrencyCode(), "USD");
}

TEST_F(TPreferencesTest, SavedNumbersAreClampedOrReplaced)
{
    struct TCase {
        const char *Name;
        // Captureless lambdas convert to this plain function pointer, so each case carries its own
        // edit.
        void (*Change)(TAppPreferences &);
        const char *Key;
        const char *Stored;
    };
    // An idle time above a day clamps to 86400, but a till group above range is replaced by 1. A
    // poll time with a one-digit hour is replaced by 03:00. The VAT rate is written without
    // trailing zeros, and 1e-9 rounds to "0" at six decimals. A blank currency is saved as GBP.
    const TCase Cases[] = {
        {"idle above the day", [](TAppPreferences &P) { P.ClerkIdleLogoutSeconds = 90000; },
         "clerk_idle_logout_seconds", "86400"},
        {"idle kept", [](TAppPreferences &P) { P.ClerkIdleLogoutSeconds = 120; },
         "clerk_idle_logout_seconds", "120"},
        {"group above range", [](TAppPreferences &P) { P.TillGroupNumber = 10000; },
         "till_group_number", "1"},
        {"group kept", [](TAppPreferences &P) { P.TillGroupNumber = 9999; }, "till_group_number",
         "9999"},
        {"poll time one hour digit", [](TAppPreferences &P) { P.BackOfficePollTime = "7:30"; },
         "backoffice_poll_time", "03:00"},
        {"whole VAT rate", [](TAppPreferences &P) { P.VatRate = 20.0; }, "vat_rate", "20"},
        {"VAT rate half", [](TAppPreferences &P) { P.VatRate = 17.5; }, "vat_rate", "17.5"},
        {"VAT rate zero", [](TAppPreferences &P) { P.VatRate = 0.0; }, "vat_rate", "0"},
        {"VAT rate below six decimals", [](TAppPreferences &P) { P.VatRate = 1e-9; }, "vat_rate",
         "0"},
        {"empty currency", [](TAppPreferences &P) { P.CurrencyCode = "  "; }, "currency_code",
         "GBP"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts from the preferences as last saved, so earlier cases' values carry
        // over. Only the key the case changed is checked.
        TAppPreferences Preferences = Store().Core().LoadPreferences();
        Case.Change(Preferences);
        Store().SavePreferences(Preferences);
        EXPECT_EQ(Setting(Case.Key), Case.Stored);
    }
}

TEST_F(TPreferencesTest, SavedPreferencesSurviveARestart)
{
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.TillName = "Bar";
    Preferences.TillLocation = "York";
    Preferences.TillGroupNumber = 7;
    Preferences.BackOfficePollTime = "22:15";
    // Above a day, so it is saved and reloaded as 86400.
    Preferences.ClerkIdleLogoutSeconds = 90000;
    Preferences.VatRate = 17.5;
    Preferences.ModifierWindowPersists = true;
    Preferences.ChargeVat = false;
    Preferences.CurrencyCode = "EUR";
    Preferences.CurrentSaleNo = 42;
    Store().SavePreferences(Preferences);

    Restart();
    // GBP is set after the restart, so the EUR result at the end shows the load set it from
    // storage.
    Store().UseCurrencyCode("GBP");
    const TAppPreferences Loaded = Store().Core().LoadPreferences();
    EXPECT_EQ(Loaded.TillName, "Bar");
    EXPECT_EQ(Loaded.TillLocation, "York");
    EXPECT_EQ(Loaded.TillGroupNumber, 7);
    EXPECT_EQ(Loaded.BackOfficePollTime, "22:15");
    EXPECT_EQ(Loaded.ClerkIdleLogoutSeconds, 86400);
    EXPECT_DOUBLE_EQ(Loaded.VatRate, 17.5);
    EXPECT_TRUE(Loaded.ModifierWindowPersists);
    EXPECT_FALSE(Loaded.ChargeVat);
    EXPECT_EQ(Loaded.CurrencyCode, "EUR");
    EXPECT_EQ(Loaded.CurrentSaleNo, 42);
    EXPECT_EQ(Store().CurrencyCode(), "EUR");
}

TEST_F(TPreferencesTest, SaleCounterHoldsTheLastSaleNumber)
{
    struct TCase {
        int32_t Saved;
        int32_t Counter;
        int32_t Loaded;
    };
    // The counter holds the last used number. A saved N of 1 or more stores N - 1, and N of 0 or
    // below stores 0. Loading returns the counter plus 1, for example saved 10, counter 9, loaded
    // 10.
    const TCase Cases[] = {{1, 0, 1}, {0, 0, 1}, {-4, 0, 1}, {10, 9, 10}};
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Saved);
        TAppPreferences Preferences = Store().Core().LoadPreferences();
        Preferences.CurrentSaleNo = Case.Saved;
        Store().SavePreferences(Preferences);
        EXPECT_EQ(SaleCounter(), Case.Counter);
        EXPECT_EQ(Store().Core().LoadPreferences().CurrentSaleNo, Case.Loaded);
    }
    // Written directly, bypassing save. A negative counter still loads as sale number 1.
    Store().Sql().ExecDirect(TDbKind::dbCore, "UPDATE counters SET value=-5 WHERE name='sale_no';");
    EXPECT_EQ(Store().Core().LoadPreferences().CurrentSaleNo, 1);
}

TEST_F(TPreferencesTest, SavingRecreatesAMissingSaleCounter)
{
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    // The counter is removed after loading but before saving, so the save itself must insert it,
    // storing 5 - 1 = 4.
    Store().Sql().ExecDirect(TDbKind::dbCore, "DELETE FROM counters;");
    Preferences.CurrentSaleNo = 5;
    Store().SavePreferences(Preferences);
    EXPECT_EQ(SaleCounter(), 4);
}

// The loader maps JPY to GBP, but the save refuses it outright.
TEST_F(TPreferencesTest, UnsupportedCurrencyIsRefusedBeforeAnyWrite)
{
    SetSetting("till_name", "Before");
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.TillName = "After";
    Preferences.CurrencyCode = "JPY";
    try {
        Store().SavePreferences(Preferences);
        FAIL() << "the save was not refused";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), "The base currency must be GBP, USD or EUR.");
    }
    // The till name is unchanged, so the currency check ran before any key was written.
    EXPECT_EQ(Setting("till_name"), "Before");
}

TEST_F(TPreferencesTest, CurrencyChangeWithTradingDataIsRefusedBeforeAnyWrite)
{
    SetSetting("currency_code", "GBP");
    SetSetting("till_name", "Before");
    // A single sale makes the change from GBP to EUR a refused change.
    AddSale();
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.TillName = "After";
    Preferences.CurrencyCode = "EUR";
    try {
        Store().SavePreferences(Preferences);
        FAIL() << "the save was not refused";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), TRADING_DATA_ERROR);
    }
    EXPECT_EQ(Setting("till_name"), "Before");
    EXPECT_EQ(Setting("currency_code"), "GBP");
    // The store's in-memory currency is left as it was, too.
    EXPECT_EQ(Store().CurrencyCode(), "GBP");

    // The same code in another case is not a change.
    Preferences.CurrencyCode = "gbp";
    Store().SavePreferences(Preferences);
    EXPECT_EQ(Setting("till_name"), "After");
    EXPECT_EQ(Setting("currency_code"), "GBP");
}

TEST_F(TPreferencesTest, StoredUnsupportedCurrencyCountsAsGbpForTheChangeGuard)
{
    // The stored jpy reads as GBP, so saving GBP with a sale present is not treated as a change.
    SetSetting("currency_code", "jpy");
    AddSale();
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.CurrencyCode = "GBP";
    EXPECT_NO_THROW(Store().SavePreferences(Preferences));
    EXPECT_EQ(Setting("currency_code"), "GBP");
}

TEST_F(TPreferencesTest, BaseCurrencyMayChangeOnlyWithoutTradingData)
{
    struct TCase {
        const char *Name;
        void (*Arrange)(TPreferencesTest &);
        bool Expected;
    };
    // Any sale blocks the change. A bill blocks it when its status is OPEN or stored, matched
    // case-insensitively, but PAID and CLOSED bills do not. An OPEN till session blocks it, and a
    // CLOSED one does not.
    const TCase Cases[] = {
        {"nothing stored", [](TPreferencesTest &) {}, true},
        {"one sale", [](TPreferencesTest &T) { T.AddSale(); }, false},
        {"open bill", [](TPreferencesTest &T) { T.AddBill(1, "OPEN"); }, false},
        {"stored bill in lower case", [](TPreferencesTest &T) { T.AddBill(1, "stored"); }, false},
        {"paid and closed bills",
         [](TPreferencesTest &T) {
             T.AddBill(1, "PAID");
             T.AddBill(2, "CLOSED");
         },
         true},
        {"open till session", [](TPreferencesTest &T) { T.AddTillSession("OPEN"); }, false},
        {"closed till session", [](TPreferencesTest &T) { T.AddTillSession("CLOSED"); }, true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // All three tables are emptied before each case, so only that case's rows decide the
        // answer.
        Store().Sql().ExecDirect(TDbKind::dbSales, "DELETE FROM sales;");
        Store().Sql().ExecDirect(TDbKind::dbSales, "DELETE FROM bills;");
        Store().Sql().ExecDirect(TDbKind::dbSales, "DELETE FROM cash_reconciliation_sessions;");
        Case.Arrange(*this);
        EXPECT_EQ(Store().Sales().CanChangeBaseCurrency(), Case.Expected);
    }
}

// One button table: the database it lives in, an insert taking column, caption and function code,
// and a caption lookup by column.
struct TButtonTableRef {
    TDbKind Kind;
    const char *InsertSql;
    const char *CaptionSql;
};

// Two tables in the catalog database and one in the modifiers database. All rows go to page
// TEST_QUICK, row 1, and the column identifies each row.
const TButtonTableRef BUTTON_TABLES[] = {
    {TDbKind::dbCatalog,
     "INSERT INTO menu_layout_buttons (page_code, zone_code, row_idx, col_idx, button_kind, "
     "caption, function_code) VALUES ('TEST_QUICK', 'LEFT', 1, :p1, 'FUNCTION', :p2, :p3);",
     "SELECT caption FROM menu_layout_buttons WHERE page_code='TEST_QUICK' AND col_idx=:p1;"},
    {TDbKind::dbCatalog,
     "INSERT INTO menu_buttons (page_code, row_idx, col_idx, button_kind, caption, "
     "function_code) VALUES ('TEST_QUICK', 1, :p1, 'FUNCTION', :p2, :p3);",
     "SELECT caption FROM menu_buttons WHERE page_code='TEST_QUICK' AND col_idx=:p1;"},
    {TDbKind::dbModifiers,
     "INSERT INTO modifier_buttons (page_code, row_idx, col_idx, button_kind, caption, "
     "function_code) VALUES ('TEST_QUICK', 1, :p1, 'FUNCTION', :p2, :p3);",
     "SELECT caption FROM modifier_buttons WHERE page_code='TEST_QUICK' AND col_idx=:p1;"},
};

TEST_F(TPreferencesTest, SavingANewCurrencyRewritesOnlyTheQuickCashCaptions)
{
    struct TButton {
        const char *FunctionCode;
        const char *Caption;
        const char *Expected;
    };
    // Quick-cash codes are matched after trimming and case-insensitively, and the caption is
    // rewritten to the new symbol and amount. QUICK_100 keeps its caption, as do CASH and a button
    // with no code.
    const TButton Buttons[] = {
        {" quick_5 ", "old", "€5"},   {"QUICK_10", "old", "€10"},    {"Quick_20", "old", "€20"},
        {"QUICK_50  ", "old", "€50"}, {"QUICK_100", "£100", "£100"}, {"CASH", "Cash", "Cash"},
        {"", "Chips", "Chips"},
    };
    for (const TButtonTableRef &Table : BUTTON_TABLES) {
        // The same seven rows go into every table, with Index + 1 as the column.
        for (int32_t Index = 0; Index < static_cast<int32_t>(std::size(Buttons)); ++Index)
            Store().Sql().ExecSQL(Table.Kind, Table.InsertSql,
                                  {Index + 1, Buttons[Index].Caption, Buttons[Index].FunctionCode});
    }

    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.CurrencyCode = "EUR";
    // No trading data exists, so the change to EUR is allowed and rewrites the captions in all
    // three tables.
    Store().SavePreferences(Preferences);

    for (const TButtonTableRef &Table : BUTTON_TABLES) {
        for (int32_t Index = 0; Index < static_cast<int32_t>(std::size(Buttons)); ++Index) {
            SCOPED_TRACE(std::string(Table.CaptionSql) + " code " + Buttons[Index].FunctionCode);
            EXPECT_EQ(
                Store().Sql().QueryString(Table.Kind, Table.CaptionSql, {Index + 1}, "<none>"),
                Buttons[Index].Expected);
        }
    }
}

TEST_F(TPreferencesTest, RefreshingCaptionsTakesTheCodeTrimmedAndRefusesOthers)
{
    Store().Sql().ExecSQL(BUTTON_TABLES[0].Kind, BUTTON_TABLES[0].InsertSql,
                          {1, "old", "QUICK_20"});
    // The code is trimmed and upper-cased before use, so " usd " gives the dollar caption.
    Store().RefreshCurrencyButtonCaptions(" usd ");
    EXPECT_EQ(
        Store().Sql().QueryString(BUTTON_TABLES[0].Kind, BUTTON_TABLES[0].CaptionSql, {1}, ""),
        "$20");

    // A code outside GBP, USD and EUR is refused, including an empty one and a two-letter one.
    for (const char *Code : {"JPY", "", "GB"}) {
        SCOPED_TRACE(Code);
        try {
            Store().RefreshCurrencyButtonCaptions(Code);
            ADD_FAILURE() << "the code was not refused";
        } catch (const EPosError &Error) {
            EXPECT_STREQ(Error.what(), "The button currency must be GBP, USD or EUR.");
        }
    }
    // The refused calls left the caption as the USD refresh wrote it.
    EXPECT_EQ(
        Store().Sql().QueryString(BUTTON_TABLES[0].Kind, BUTTON_TABLES[0].CaptionSql, {1}, ""),
        "$20");
}

} // namespace
