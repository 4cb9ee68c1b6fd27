// Card provider, Worldpay Integrated and card-reader settings in "app_settings": the provider
// fallback, the Worldpay rules, hosts and endpoint, the clamps, all-or-nothing saves and the
// two card-reader keys stored protected.
#include "uCardPaymentSettings.h"
#include "uConfigFolder.h"
#include "uSecretProtection.h"
#include "uTestSupport.h"

#include <string>

namespace {

// Reads and writes "app_settings" rows straight in the CORE database, so tests can plant stored
// values under the load functions and inspect what the save functions wrote. FConfig is the config
// folder in use for the whole test; the protected-key test shows that opening another
// TConfigFolder makes the stored keys unreadable until FConfig.Use() is called again.
class TCardSettingsTest : public TStoreTest {
protected:
    void SetSetting(const std::string &AKey, const std::string &AValue)
    {
        // INSERT OR REPLACE lets a case overwrite a value that an earlier case or a save left
        // behind.
        Store().Sql().ExecSQL(CORE, "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);",
                              {AKey, AValue});
    }
    void DeleteSetting(const std::string &AKey)
    {
        Store().Sql().ExecSQL(CORE, "DELETE FROM app_settings WHERE k=:p1;", {AKey});
    }
    std::string Setting(const std::string &AKey)
    {
        // "<missing>" tells a key with no row apart from a key stored with an empty value.
        return Store().Sql().QueryString(CORE, "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                                         {AKey}, "<missing>");
    }
    // Every later insert of AKey fails, as a full disk or a locked file would.
    void RefuseWritesOf(const std::string &AKey)
    {
        // The key is spliced into the SQL text, so it must not contain a single quote; the trigger
        // has a fixed name, so this can be called only once per store.
        Store().Sql().ExecDirect(CORE, "CREATE TRIGGER refuse_key BEFORE INSERT ON app_settings "
                                       "WHEN NEW.k = '" +
                                           AKey +
                                           "' BEGIN SELECT RAISE(ABORT, "
                                           "'disk full'); END;");
    }
    std::vector<std::string> AllSettings()
    {
        // Each row reads "key|value" in key order, which gives a snapshot to compare before and
        // after a refused save.
        return QueryRows(Store(), CORE, "SELECT k, v FROM app_settings ORDER BY k;");
    }

    TConfigFolder FConfig;
};

// These settings pass every Worldpay rule (the "valid on premises" case), so each rule case
// changes only the one field under test.
TWorldpayIpsSettings ValidOnPremises()
{
    TWorldpayIpsSettings Settings;
    Settings.Enabled = true;
    Settings.Host = "192.168.1.20";
    Settings.PaypointId = "PP1";
    Settings.PosId = "abc123";
    Settings.PosReference = "Till1";
    return Settings;
}

// These settings pass every SumUp check (the "complete" case), and the tests start from them to
// change one field at a time.
TSumUpCloudSettings CompleteReader()
{
    TSumUpCloudSettings Settings;
    Settings.Enabled = true;
    Settings.ApiKey = "sup_sk_live_key";
    Settings.MerchantCode = "MC123";
    Settings.ReaderId = "rdr_000000000000000000000000001";
    Settings.AffiliateKey = "sup_afk_affiliate";
    return Settings;
}

// ---------------------------------------------------------------------------------------------
// Active provider

TEST_F(TCardSettingsTest, ActiveProviderFallsBackToTheOlderFlag)
{
    // The cases show that only an exact "1" in the older flag means SumUp, that a provider code is
    // trimmed and case-insensitive, that an unknown code gives cppUnsupported rather than the
    // fallback, and that a blank code falls back to the flag.
    const struct {
        const char *Active; // nullptr: no row
        const char *SumUpEnabled;
        TCardPaymentProvider Expected;
    } Cases[] = {
        {nullptr, "1", cppSumUp},          {nullptr, nullptr, cppExternal},
        {nullptr, "0", cppExternal},       {nullptr, " 1", cppExternal},
        {"  worldpay ", "1", cppWorldpay}, {"BARCLAYCARD", nullptr, cppBarclaycard},
        {"SQUARE", "1", cppUnsupported},   {"   ", "1", cppSumUp},
        {"", nullptr, cppExternal},
    };
    for (const auto &Case : Cases) {
        // Both rows are deleted on every pass, so no case inherits a row from the case before it.
        DeleteSetting("active_card_provider");
        DeleteSetting("sumup_enabled");
        if (Case.Active)
            SetSetting("active_card_provider", Case.Active);
        if (Case.SumUpEnabled)
            SetSetting("sumup_enabled", Case.SumUpEnabled);
        EXPECT_EQ(LoadActiveCardPaymentProvider(&Store()), Case.Expected)
            << (Case.Active ? Case.Active : "none") << " / "
            << (Case.SumUpEnabled ? Case.SumUpEnabled : "none");
    }
}

TEST_F(TCardSettingsTest, SavingTheProviderStoresItsCodeAndRefusesUnsupported)
{
    SaveActiveCardPaymentProvider(&Store(), cppDojo);
    EXPECT_EQ(Setting("active_card_provider"), "DOJO");
    try {
        // The refusal throws before anything is written, so the DOJO row stays, as checked next.
        SaveActiveCardPaymentProvider(&Store(), cppUnsupported);
        FAIL() << "an unsupported provider was saved";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), "Select a supported card payment provider.");
    }
    EXPECT_EQ(Setting("active_card_provider"), "DOJO");

    const struct {
        TCardPaymentProvider Provider;
        const char *Code;
        const char *Name;
    } Names[] = {
        {cppExternal, "EXTERNAL", "External terminal (manual)"},
        {cppSumUp, "SUMUP", "SumUp"},
        {cppWorldpay, "WORLDPAY", "Worldpay Integrated"},
        {cppDojo, "DOJO", "Dojo (planned)"},
        {cppBarclaycard, "BARCLAYCARD", "Barclaycard (planned)"},
        {cppUnsupported, "", "Unsupported card provider"},
    };
    // Each provider has both a stored code and a display name, and cppUnsupported has an empty
    // code.
    for (const auto &Name : Names) {
        EXPECT_EQ(CardPaymentProviderCode(Name.Provider), Name.Code);
        EXPECT_EQ(CardPaymentProviderDisplayName(Name.Provider), Name.Name);
    }
}

// With a null store every load and save throws an EPosError that names its own settings database,
// and both provider calls share one message.
TEST(CardSettingsWithoutStoreTest, EachOperationNamesItsDatabase)
{
    const struct {
        const char *Name;
        std::function<void()> Call;
        const char *Message;
    } Cases[] = {
        {"provider", [] { LoadActiveCardPaymentProvider(nullptr); },
         "The card payment settings database is unavailable."},
        {"save provider", [] { SaveActiveCardPaymentProvider(nullptr, cppSumUp); },
         "The card payment settings database is unavailable."},
        {"worldpay", [] { LoadWorldpayIpsSettings(nullptr); },
         "The Worldpay IPS settings database is unavailable."},
        {"save worldpay", [] { SaveWorldpayIpsSettings(nullptr, {}); },
         "The Worldpay IPS settings database is unavailable."},
        {"reader", [] { LoadSumUpCloudSettings(nullptr); },
         "The SumUp settings database is unavailable."},
        {"save reader", [] { SaveSumUpCloudSettings(nullptr, {}); },
         "The SumUp settings database is unavailable."},
    };
    // ADD_FAILURE is used instead of FAIL so that one bad case does not stop the remaining cases.
    for (const auto &Case : Cases) {
        try {
            Case.Call();
            ADD_FAILURE() << Case.Name << " ran without a store";
        } catch (const EPosError &Error) {
            EXPECT_STREQ(Error.what(), Case.Message) << Case.Name;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Worldpay Integrated

TEST(WorldpayRulesTest, TheFirstFailingRuleGivesItsMessage)
{
    // Each case starts from ValidOnPremises and changes one field, so its message shows which rule
    // is checked, and the order of the cases shows which rule wins when more than one fails.
    const struct {
        const char *Name;
        std::function<void(TWorldpayIpsSettings &)> Change;
        const char *Message; // empty: valid
    } Cases[] = {
        {"valid on premises", [](TWorldpayIpsSettings &) {}, ""},
        {"disabled",
         [](TWorldpayIpsSettings &S) {
             // The host is blanked too, yet the disabled message comes out, so the enabled check
             // runs before the host check.
             S.Enabled = false;
             S.Host = "";
         },
         "Worldpay Integrated is not enabled."},
        {"mode", [](TWorldpayIpsSettings &S) { S.ConnectionMode = "LAN"; },
         "Choose a valid Worldpay IPS connection mode."},
        {"cloud environment",
         [](TWorldpayIpsSettings &S) {
             // " cloud " is accepted as the cloud mode, so the check gets as far as the
             // environment, where "TEST" is refused.
             S.ConnectionMode = " cloud ";
             S.Environment = "TEST";
         },
         "Choose MUAT or Production for the Worldpay Cloud environment."},
        {"host", [](TWorldpayIpsSettings &S) { S.Host = "till/ips"; },
         "Enter the Worldpay on-premises host IP address or DNS name."},
        {"port", [](TWorldpayIpsSettings &S) { S.Port = 65536; },
         "The Worldpay on-premises port must be between 1 and 65535."},
        {"paypoint id", [](TWorldpayIpsSettings &S) { S.PaypointId = "pp 1"; },
         "The Worldpay paypoint id must be 1 to 100 letters, numbers, underscores or hyphens."},
        {"cloud paypoint reference",
         [](TWorldpayIpsSettings &S) {
             // In cloud mode an empty host is no error, and a missing paypoint reference is.
             S.ConnectionMode = "CLOUD";
             S.Host = "";
             S.PaypointReference = "";
         },
         "The Worldpay cloud paypoint reference must be 1 to 20 letters, numbers, underscores or "
         "hyphens."},
        {"cloud paypoint of 21",
         [](TWorldpayIpsSettings &S) {
             // The lower-case "production" passes, so the failure comes from the 21 characters,
             // one over the limit of 20.
             S.ConnectionMode = "CLOUD";
             S.Environment = "production";
             S.PaypointReference = std::string(21, 'a');
         },
         "The Worldpay cloud paypoint reference must be 1 to 20 letters, numbers, underscores or "
         "hyphens."},
        {"valid cloud",
         [](TWorldpayIpsSettings &S) {
             S.ConnectionMode = "CLOUD";
             S.Host = "";
             // Cloud mode needs neither a host nor a port, and port 0 passes there.
             S.Port = 0;
             S.PaypointReference = "cloud_pp-1";
         },
         ""},
        {"POS id of five", [](TWorldpayIpsSettings &S) { S.PosId = "abc12"; },
         "The Worldpay POS id must be exactly 6 letters or numbers."},
        {"POS id with a hyphen", [](TWorldpayIpsSettings &S) { S.PosId = "ab-123"; },
         "The Worldpay POS id must be exactly 6 letters or numbers."},
        {"POS reference of 16",
         [](TWorldpayIpsSettings &S) { S.PosReference = "1234567890123456"; },
         "The Worldpay POS reference must be 1 to 15 letters or numbers."},
        {"currency", [](TWorldpayIpsSettings &S) { S.Currency = "JPY"; },
         "The Worldpay currency must be GBP, USD or EUR."},
        {"connect time-out", [](TWorldpayIpsSettings &S) { S.ConnectTimeoutSeconds = 121; },
         "The Worldpay connection timeout must be between 1 and 120 seconds."},
        {"response time-out", [](TWorldpayIpsSettings &S) { S.ResponseTimeoutSeconds = 14; },
         "The Worldpay response timeout must be between 15 and 3600 seconds."},
    };
    for (const auto &Case : Cases) {
        TWorldpayIpsSettings Settings = ValidOnPremises();
        Case.Change(Settings);
        std::string Error = "left over";
        // A case with an empty message is expected to validate.
        EXPECT_EQ(ValidateWorldpayIpsSettings(Settings, Error), *Case.Message == '\0') << Case.Name;
        // On success Error is overwritten with "", so "left over" must not survive.
        EXPECT_EQ(Error, Case.Message) << Case.Name;
    }
}

TEST(WorldpayRulesTest, HostsAndAddresses)
{
    const struct {
        const char *Host;
        bool Valid;
    } Cases[] = {
        {"192.168.1.20", true},
        {"ips-host.example.com", true},
        {"fe80::1", true},
        {" TILL01 ", true},
        {"-ips.example.com", false},
        {"ips..example.com", false},
        {"ips.example.com/path", false},
        {"fe80:1", false},
        {"fe80:::1", false},
        {"", false},
        {"user@host", false},
        {"ips.example.com.", false},
        {"host-.example", false},
        {"https://ips", false},
        {"ips host", false},
        {"fe80::g1", false},
    };
    // The cases show that surrounding spaces are trimmed, that a label must not start or end with
    // a hyphen, that a trailing dot, a scheme, a path, "@" and inner spaces are all refused, and
    // that an IPv6 address needs exactly one "::" and hex digits only.
    for (const auto &Case : Cases)
        EXPECT_EQ(IsHostNameOrAddress(Case.Host), Case.Valid) << Case.Host;
    // A label may be 63 characters long; 64 is refused.
    EXPECT_TRUE(IsHostNameOrAddress(std::string(63, 'a') + ".example"));
    EXPECT_FALSE(IsHostNameOrAddress(std::string(64, 'a') + ".example"));
}

TEST(WorldpayRulesTest, EndpointFromTheConnectionMode)
{
    TWorldpayIpsSettings OnPremises;
    OnPremises.Host = " fe80::1 ";
    OnPremises.Port = 7080;
    OnPremises.PaypointId = "PP1";
    // The IPv6 host is trimmed and bracketed ahead of the port.
    EXPECT_EQ(BuildWorldpayIpsEndpoint(OnPremises), "wss://[fe80::1]:7080/ipc-app/payment/PP1");
    OnPremises.Host = "192.168.1.20";
    EXPECT_EQ(BuildWorldpayIpsEndpoint(OnPremises), "wss://192.168.1.20:7080/ipc-app/payment/PP1");

    TWorldpayIpsSettings Empty = OnPremises;
    Empty.PaypointId = " ";
    // On premises, a blank paypoint id or port 0 yields no endpoint at all.
    EXPECT_EQ(BuildWorldpayIpsEndpoint(Empty), "");
    Empty = OnPremises;
    Empty.Port = 0;
    EXPECT_EQ(BuildWorldpayIpsEndpoint(Empty), "");

    TWorldpayIpsSettings Cloud = OnPremises;
    Cloud.ConnectionMode = "cloud";
    Cloud.Port = 0;
    Cloud.PaypointReference = "CPP";
    // This endpoint is built before Environment is set, so it uses the environment Cloud inherited
    // from OnPremises.
    const std::string Test = BuildWorldpayIpsEndpoint(Cloud);
    Cloud.Environment = " production ";
    const std::string Production = BuildWorldpayIpsEndpoint(Cloud);
    // Both cloud endpoints use port 443 and the paypoint reference, never the configured host, and
    // the two environments lead to different endpoints.
    for (const std::string &Endpoint : {Test, Production}) {
        EXPECT_EQ(Endpoint.rfind("wss://", 0), 0u) << Endpoint;
        EXPECT_NE(Endpoint.find(":443/ipc-app/payment/CPP"), std::string::npos) << Endpoint;
        EXPECT_EQ(Endpoint.find("192.168"), std::string::npos) << Endpoint;
    }
    EXPECT_NE(Test, Production);
}

TEST_F(TCardSettingsTest, WorldpaySettingsLoadOverTheDefaultsAndSaveNormalised)
{
    TWorldpayIpsSettings Loaded = LoadWorldpayIpsSettings(&Store());
    EXPECT_FALSE(Loaded.Enabled);
    EXPECT_EQ(Loaded.ConnectionMode, "ON_PREMISE");
    EXPECT_EQ(Loaded.Environment, "MUAT");
    EXPECT_EQ(Loaded.Port, 7080);
    EXPECT_EQ(Loaded.ConnectTimeoutSeconds, 15);
    EXPECT_EQ(Loaded.ResponseTimeoutSeconds, 120);

    // "yes" does not read as enabled, and an unparsable port falls back to 7080; the connection
    // mode is trimmed and upper-cased, the host is trimmed, and an unsupported currency reads as
    // GBP.
    SetSetting("worldpay_ips_enabled", "yes");
    SetSetting("worldpay_ips_port", "port");
    SetSetting("worldpay_ips_connection_mode", " cloud ");
    SetSetting("worldpay_ips_host", " ips.local ");
    SetSetting("worldpay_ips_currency", "JPY");
    Loaded = LoadWorldpayIpsSettings(&Store());
    EXPECT_FALSE(Loaded.Enabled);
    EXPECT_EQ(Loaded.Port, 7080);
    EXPECT_EQ(Loaded.ConnectionMode, "CLOUD");
    EXPECT_EQ(Loaded.Host, "ips.local");
    EXPECT_EQ(Loaded.Currency, "GBP");

    // Disabled settings are stored without validation, the bad port as 7080.
    TWorldpayIpsSettings Disabled;
    Disabled.Port = 0;
    Disabled.PosId = " abc ";
    SaveWorldpayIpsSettings(&Store(), Disabled);
    EXPECT_EQ(Setting("worldpay_ips_port"), "7080");
    EXPECT_EQ(Setting("worldpay_ips_pos_id"), "ABC");
    EXPECT_EQ(Setting("worldpay_ips_enabled"), "0");

    TWorldpayIpsSettings Cloud = ValidOnPremises();
    Cloud.ConnectionMode = "CLOUD";
    try {
        // Enabled settings are validated before anything is written, so the refused save leaves
        // "worldpay_ips_enabled" at "0".
        SaveWorldpayIpsSettings(&Store(), Cloud);
        FAIL() << "a cloud set-up without a paypoint reference was saved";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), "The Worldpay cloud paypoint reference must be 1 to 20 "
                                   "letters, numbers, underscores or hyphens.");
    }
    EXPECT_EQ(Setting("worldpay_ips_enabled"), "0");

    TWorldpayIpsSettings Valid = ValidOnPremises();
    Valid.Currency = "USD";
    SaveWorldpayIpsSettings(&Store(), Valid);
    // The POS id "abc123" is stored upper-cased, and it loads back that way.
    EXPECT_EQ(Setting("worldpay_ips_pos_id"), "ABC123");
    EXPECT_EQ(Setting("worldpay_ips_currency"), "GBP");
    Loaded = LoadWorldpayIpsSettings(&Store());
    EXPECT_TRUE(Loaded.Enabled);
    EXPECT_EQ(Loaded.PosId, "ABC123");
    EXPECT_EQ(Loaded.Host, "192.168.1.20");
}

TEST_F(TCardSettingsTest, AWorldpaySaveRefusedAtItsNinthKeyChangesNone)
{
    // A first save writes a row for every key, so the snapshot compares values rather than which
    // keys exist.
    SaveWorldpayIpsSettings(&Store(), TWorldpayIpsSettings());
    const std::vector<std::string> Before = AllSettings();
    RefuseWritesOf("worldpay_ips_pos_reference");
    // The save fails at the POS reference key, and the unchanged snapshot shows that the keys
    // written before it were undone as well.
    EXPECT_THROW(SaveWorldpayIpsSettings(&Store(), ValidOnPremises()), std::exception);
    EXPECT_EQ(AllSettings(), Before);
}

// ---------------------------------------------------------------------------------------------
// Card reader

TEST_F(TCardSettingsTest, EmptySettingsLoadTheDefaults)
{
    // With no SumUp rows the currency comes from "currency_code", and every other field takes its
    // default.
    Store().Sql().ExecDirect(CORE, "DELETE FROM app_settings WHERE k LIKE 'sumup%';");
    SetSetting("currency_code", "EUR");
    const TSumUpCloudSettings Loaded = LoadSumUpCloudSettings(&Store());
    EXPECT_FALSE(Loaded.Enabled);
    EXPECT_EQ(Loaded.Currency, "EUR");
    EXPECT_EQ(Loaded.MinorUnit, 2);
    EXPECT_EQ(Loaded.Description, "Zelko EPOS");
    EXPECT_EQ(Loaded.AppId, DEFAULT_SUMUP_APP_ID);
    EXPECT_EQ(Loaded.PollTimeoutSeconds, 120);
    EXPECT_EQ(Loaded.PollIntervalSeconds, 2);
    EXPECT_EQ(Loaded.ApiKey, "");
}

TEST_F(TCardSettingsTest, StoredNumbersAndTextsAreCorrectedOnLoad)
{
    const struct {
        const char *Key;
        const char *Stored;
        std::function<std::string(const TSumUpCloudSettings &)> Read;
        const char *Expected;
    } Cases[] = {
        {"sumup_enabled", "yes", [](auto &S) { return std::to_string(S.Enabled); }, "0"},
        {"sumup_enabled", " 1", [](auto &S) { return std::to_string(S.Enabled); }, "0"},
        {"sumup_enabled", "1", [](auto &S) { return std::to_string(S.Enabled); }, "1"},
        {"sumup_poll_timeout_seconds", "10",
         [](auto &S) { return std::to_string(S.PollTimeoutSeconds); }, "120"},
        {"sumup_poll_timeout_seconds", "ten",
         [](auto &S) { return std::to_string(S.PollTimeoutSeconds); }, "120"},
        {"sumup_poll_timeout_seconds", "5000",
         [](auto &S) { return std::to_string(S.PollTimeoutSeconds); }, "5000"},
        {"sumup_poll_interval_seconds", "0",
         [](auto &S) { return std::to_string(S.PollIntervalSeconds); }, "2"},
        {"sumup_minor_unit", "7", [](auto &S) { return std::to_string(S.MinorUnit); }, "2"},
        {"sumup_minor_unit", "0", [](auto &S) { return std::to_string(S.MinorUnit); }, "0"},
        {"sumup_app_id", "  ", [](auto &S) { return S.AppId; }, DEFAULT_SUMUP_APP_ID},
        {"sumup_description", "", [](auto &S) { return S.Description; }, "Zelko EPOS"},
        {"sumup_merchant_code", " MC1 ", [](auto &S) { return S.MerchantCode; }, " MC1 "},
        {"sumup_currency", "USD", [](auto &S) { return S.Currency; }, "GBP"},
    };
    for (const auto &Case : Cases) {
        SetSetting(Case.Key, Case.Stored);
        EXPECT_EQ(Case.Read(LoadSumUpCloudSettings(&Store())), Case.Expected)
            << Case.Key << " = '" << Case.Stored << "'";
        // Each case's key is deleted afterwards, so the next case loads everything else at its
        // default.
        DeleteSetting(Case.Key);
    }
}

// Unlike loading, saving clamps: a timeout of 10 is stored as 15, an interval of 0 as 1 and one of
// 45 as 20, and a minor unit of 7 as 4 and one of -1 as 0.
TEST_F(TCardSettingsTest, SavingClampsAndNormalises)
{
    const struct {
        int32_t Timeout;
        int32_t Interval;
        int32_t MinorUnit;
        const char *StoredTimeout;
        const char *StoredInterval;
        const char *StoredMinorUnit;
    } Cases[] = {
        {10, 0, 7, "15", "1", "4"},
        {20, 45, -1, "20", "20", "0"},
        {120, 2, 2, "120", "2", "2"},
    };
    for (const auto &Case : Cases) {
        TSumUpCloudSettings Settings;
        Settings.PollTimeoutSeconds = Case.Timeout;
        Settings.PollIntervalSeconds = Case.Interval;
        Settings.MinorUnit = Case.MinorUnit;
        SaveSumUpCloudSettings(&Store(), Settings);
        EXPECT_EQ(Setting("sumup_poll_timeout_seconds"), Case.StoredTimeout);
        EXPECT_EQ(Setting("sumup_poll_interval_seconds"), Case.StoredInterval);
        EXPECT_EQ(Setting("sumup_minor_unit"), Case.StoredMinorUnit);
    }

    TSumUpCloudSettings Settings = CompleteReader();
    Settings.Currency = "USD";
    Settings.MerchantCode = " MC123 ";
    Settings.AppId = "  ";
    Settings.Description = "  ";
    Settings.ReturnUrl = " https://shop.example/done ";
    const TSumUpCloudSettings Kept = Settings;
    SaveSumUpCloudSettings(&Store(), Settings);
    // The caller's settings keep their padding; only the stored copy is trimmed.
    EXPECT_EQ(Settings.MerchantCode, Kept.MerchantCode);
    EXPECT_EQ(Setting("sumup_currency"), "GBP");
    // The integration mode is always saved as "CLOUD", and a blank app id or description is saved
    // as its default.
    EXPECT_EQ(Setting("sumup_integration_mode"), "CLOUD");
    EXPECT_EQ(Setting("sumup_merchant_code"), "MC123");
    EXPECT_EQ(Setting("sumup_app_id"), DEFAULT_SUMUP_APP_ID);
    EXPECT_EQ(Setting("sumup_description"), "Zelko EPOS");
    EXPECT_EQ(Setting("sumup_return_url"), "https://shop.example/done");
    EXPECT_EQ(Setting("sumup_enabled"), "1");
}

TEST_F(TCardSettingsTest, ASaveRefusedAtItsNinthKeyChangesNone)
{
    SaveSumUpCloudSettings(&Store(), TSumUpCloudSettings());
    const std::vector<std::string> Before = AllSettings();
    RefuseWritesOf("sumup_minor_unit");
    // The refusal comes at the minor unit key, and no key changes, not even the API key written
    // earlier in the same save.
    EXPECT_THROW(SaveSumUpCloudSettings(&Store(), CompleteReader()), std::exception);
    EXPECT_EQ(AllSettings(), Before);
    EXPECT_EQ(LoadSumUpCloudSettings(&Store()).ApiKey, "");
}

TEST_F(TCardSettingsTest, KeysAreStoredProtectedAndOpenOnlyWithTheKeyFile)
{
    SaveSumUpCloudSettings(&Store(), CompleteReader());
    // Both keys are stored in protected form instead of as plain text.
    EXPECT_TRUE(IsProtectedSecret(Setting("sumup_api_key")));
    EXPECT_TRUE(IsProtectedSecret(Setting("sumup_affiliate_key")));
    // After a restart the database file holds neither plain key, so the protected values are what
    // reached the file.
    Restart();
    const std::string Bytes = ReadFileText(Store().DbPath("core.db"));
    ASSERT_FALSE(Bytes.empty());
    EXPECT_EQ(Bytes.find("sup_sk_live_key"), std::string::npos);
    EXPECT_EQ(Bytes.find("sup_afk_affiliate"), std::string::npos);

    TSumUpCloudSettings Loaded = LoadSumUpCloudSettings(&Store());
    EXPECT_EQ(Loaded.ApiKey, "sup_sk_live_key");
    EXPECT_EQ(Loaded.AffiliateKey, "sup_afk_affiliate");
    EXPECT_EQ(Loaded.MerchantCode, "MC123");

    // A copied data folder under another user's key: the keys read empty and are asked again.
    {
        TConfigFolder Other;
        // Under another config folder the protected keys read empty while plain fields such as the
        // merchant code still load, and validation then stops at the API key.
        Loaded = LoadSumUpCloudSettings(&Store());
        EXPECT_EQ(Loaded.ApiKey, "");
        EXPECT_EQ(Loaded.AffiliateKey, "");
        EXPECT_EQ(Loaded.MerchantCode, "MC123");
        std::string Error;
        EXPECT_FALSE(ValidateSumUpCloudSettings(Loaded, Error));
        EXPECT_EQ(Error, "The SumUp API key is not set.");
    }
    // Switching back to the test's own folder makes the stored key readable again.
    FConfig.Use();
    EXPECT_EQ(LoadSumUpCloudSettings(&Store()).ApiKey, "sup_sk_live_key");
}

TEST_F(TCardSettingsTest, AnEarlierPlainKeyIsUsedAndProtectedAtTheNextSave)
{
    // A key stored as plain text loads as it is, and the next save protects it, while an empty
    // affiliate key stays empty.
    SetSetting("sumup_api_key", "sup_sk_plain");
    SetSetting("sumup_affiliate_key", "");
    TSumUpCloudSettings Loaded = LoadSumUpCloudSettings(&Store());
    EXPECT_EQ(Loaded.ApiKey, "sup_sk_plain");
    SaveSumUpCloudSettings(&Store(), Loaded);
    EXPECT_TRUE(IsProtectedSecret(Setting("sumup_api_key")));
    EXPECT_EQ(Setting("sumup_affiliate_key"), "");
    EXPECT_EQ(LoadSumUpCloudSettings(&Store()).ApiKey, "sup_sk_plain");
}

TEST(SumUpSettingsRulesTest, TheFirstFailingCheckGivesItsMessage)
{
    const struct {
        const char *Name;
        std::function<void(TSumUpCloudSettings &)> Change;
        const char *Message;
    } Cases[] = {
        {"complete", [](TSumUpCloudSettings &) {}, ""},
        {"disabled and blank", [](TSumUpCloudSettings &S) { S = TSumUpCloudSettings(); },
         "SumUp Cloud payments are not enabled."},
        {"API key", [](TSumUpCloudSettings &S) { S.ApiKey = " "; },
         "The SumUp API key is not set."},
        {"merchant", [](TSumUpCloudSettings &S) { S.MerchantCode = ""; },
         "The SumUp merchant code is not set."},
        {"reader", [](TSumUpCloudSettings &S) { S.ReaderId = ""; },
         "The SumUp reader id is not set."},
        {"affiliate key", [](TSumUpCloudSettings &S) { S.AffiliateKey = ""; },
         "The SumUp affiliate key is not set."},
        {"app id", [](TSumUpCloudSettings &S) { S.AppId = " "; },
         "The SumUp affiliate app id is not set."},
        {"minor unit", [](TSumUpCloudSettings &S) { S.MinorUnit = 5; },
         "The SumUp currency minor unit must be between 0 and 4."},
        {"padded HTTPS return", [](TSumUpCloudSettings &S) { S.ReturnUrl = " https://a.example "; },
         ""},
        {"other scheme", [](TSumUpCloudSettings &S) { S.ReturnUrl = "http://a.example"; },
         "The optional SumUp return URL must use HTTPS."},
        {"bare scheme", [](TSumUpCloudSettings &S) { S.ReturnUrl = "https://"; },
         "The optional SumUp return URL must use HTTPS."},
        {"currency", [](TSumUpCloudSettings &S) { S.Currency = "JPY"; },
         "The SumUp currency must be GBP, USD or EUR."},
        {"blank currency reads as pounds", [](TSumUpCloudSettings &S) { S.Currency = ""; }, ""},
    };
    for (const auto &Case : Cases) {
        TSumUpCloudSettings Settings = CompleteReader();
        Case.Change(Settings);
        std::string Error = "left over";
        EXPECT_EQ(ValidateSumUpCloudSettings(Settings, Error), *Case.Message == '\0') << Case.Name;
        EXPECT_EQ(Error, Case.Message) << Case.Name;
    }
}

} // namespace
