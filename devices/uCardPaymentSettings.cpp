/*
 * Reads, normalises, checks and writes the card-payment settings held in the core database's
 * settings store: the active provider, the IPS terminal connection and the cloud card-reader
 * account. The load functions start from the struct defaults, overlay each value that is stored,
 * then tidy the text. The save functions tidy a copy, take the currency from the shop preferences,
 * then write every key inside one TDbWriteScope that only Commit makes lasting. The validators
 * apply their rules in a fixed order and report only the first failure. Every function that takes
 * the store throws EPosError when the pointer is null.
 */
#include "uCardPaymentSettings.h"

#include "uCoreSettings.h"
#include "uCoreStore.h"
#include "uPosError.h"
#include "uStore.h"
#include "uSumUpRoutines.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// Put back by both load and save whenever the stored or given app id is blank after trimming; the
// description default below works the same way.
const char *const DEFAULT_SUMUP_APP_ID = "com.zelko.epos";
const char *const DEFAULT_SUMUP_DESCRIPTION = "Zelko EPOS";

namespace {

// The null-store message for CoreSetting and for the two active-provider functions; the IPS and
// card-reader functions each have their own.
const char CARD_SETTINGS_UNAVAILABLE[] = "The card payment settings database is unavailable.";
const char WORLDPAY_SETTINGS_UNAVAILABLE[] = "The Worldpay IPS settings database is unavailable.";
const char SUMUP_SETTINGS_UNAVAILABLE[] = "The SumUp settings database is unavailable.";

// Worldpay's cloud IPS hosts for live trading and for its MUAT test environment.
const char WORLDPAY_CLOUD_PRODUCTION_HOST[] = "ipc.worldpay.com";
// BuildWorldpayIpsEndpoint picks this host for any cloud environment other than "PRODUCTION", so
// an unexpected environment text falls back to the test system.
const char WORLDPAY_CLOUD_TEST_HOST[] = "ipc.muat.worldpay.com";
// Stored in place of an out-of-range port by SaveWorldpayIpsSettings; it is the same number as the
// struct's default port.
constexpr int32_t DEFAULT_WORLDPAY_PORT = 7080;

// One row links an enum value to the code kept in the database and to the text shown to the user.
struct TProviderName {
    TCardPaymentProvider Provider;
    const char *Code;
    const char *DisplayName;
};

// cppUnsupported has no row, so each lookup by it falls through to that function's fallback.
// Because the codes are unique, the first match is the only match.
const TProviderName PROVIDER_NAMES[] = {
    {cppExternal, "EXTERNAL", "External terminal (manual)"},  {cppSumUp, "SUMUP", "SumUp"},
    {cppWorldpay, "WORLDPAY", "Worldpay Integrated"},         {cppDojo, "DOJO", "Dojo (planned)"},
    {cppBarclaycard, "BARCLAYCARD", "Barclaycard (planned)"},
};

// True for a character that IsAlphaNumeric accepts on its own, or for one listed in AOthers; a NUL
// byte never counts as listed.
bool IsLetterDigitOr(char ACharacter, const char *AOthers)
{
    return IsAlphaNumeric(std::string(1, ACharacter)) ||
           (ACharacter != '\0' && std::string(AOthers).find(ACharacter) != std::string::npos);
}

// Plain ASCII ranges, so the result does not depend on the locale.
bool IsHexDigit(char ACharacter)
{
    return (ACharacter >= '0' && ACharacter <= '9') || (ACharacter >= 'a' && ACharacter <= 'f') ||
           (ACharacter >= 'A' && ACharacter <= 'F');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Single keys

std::string CoreSetting(TStore *ADb, const std::string &AKey, const std::string &ADefault,
                        bool &AFound)
{
    // Cleared before the null check, so a caller that catches the exception still sees AFound
    // false.
    AFound = false;
    if (!ADb)
        throw EPosError(CARD_SETTINGS_UNAVAILABLE);
    std::string Value;
    // Read reports whether the key exists, so a key stored with an empty value returns that empty
    // value and not ADefault.
    AFound = ADb->Core().Settings().Read(AKey, Value);
    return AFound ? Value : ADefault;
}

// The same lookup for callers that do not need to know whether the key existed.
std::string CoreSetting(TStore *ADb, const std::string &AKey, const std::string &ADefault)
{
    bool Found = false;
    return CoreSetting(ADb, AKey, ADefault, Found);
}

// ---------------------------------------------------------------------------------------------
// Active provider

std::string CardPaymentProviderCode(TCardPaymentProvider AProvider)
{
    // Linear scan of the five rows; the first row whose provider matches supplies the code.
    for (const TProviderName &Name : PROVIDER_NAMES)
        if (Name.Provider == AProvider)
            return Name.Code;
    // Empty for cppUnsupported or any value without a row, which SaveActiveCardPaymentProvider
    // treats as a refusal.
    return std::string();
}

std::string CardPaymentProviderDisplayName(TCardPaymentProvider AProvider)
{
    for (const TProviderName &Name : PROVIDER_NAMES)
        if (Name.Provider == AProvider)
            return Name.DisplayName;
    return "Unsupported card provider";
}

TCardPaymentProvider CardPaymentProviderFromCode(const std::string &ACode)
{
    // Example: " sumup " becomes "SUMUP" and yields cppSumUp; "Dojo" becomes "DOJO" and yields
    // cppDojo.
    const std::string Code = UpperText(TrimText(ACode));
    for (const TProviderName &Name : PROVIDER_NAMES)
        if (Code == Name.Code)
            return Name.Provider;
    return cppUnsupported;
}

TCardPaymentProvider LoadActiveCardPaymentProvider(TStore *ADb)
{
    if (!ADb)
        throw EPosError(CARD_SETTINGS_UNAVAILABLE);
    // The settings object is kept so that both the active-provider key and the older enabled flag
    // come from the same store.
    TCoreSettingsStore Settings = ADb->Core().Settings();
    const std::optional<std::string> Active = Settings.ActiveCardProvider();
    // A blank stored code counts as missing. A code that is stored but not recognised returns
    // cppUnsupported rather than the fallback below.
    if (Active && !TrimText(*Active).empty())
        return CardPaymentProviderFromCode(*Active);
    // With no active code, the card-reader enabled flag decides between the card reader and the
    // manual external terminal.
    return Settings.SumUpEnabled() ? cppSumUp : cppExternal;
}

void SaveActiveCardPaymentProvider(TStore *ADb, TCardPaymentProvider AProvider)
{
    if (!ADb)
        throw EPosError(CARD_SETTINGS_UNAVAILABLE);
    // The code is looked up before any write, so an unsupported provider leaves the stored value
    // untouched.
    const std::string Code = CardPaymentProviderCode(AProvider);
    if (Code.empty())
        throw EPosError("Select a supported card payment provider.");
    ADb->Core().Settings().SetActiveCardProvider(Code);
}

// ---------------------------------------------------------------------------------------------
// Worldpay Integrated

TWorldpayIpsSettings DefaultWorldpayIpsSettings()
{
    // A value-initialised record carries the defaults declared in the struct.
    return TWorldpayIpsSettings();
}

TWorldpayIpsSettings LoadWorldpayIpsSettings(TStore *ADb)
{
    if (!ADb)
        throw EPosError(WORLDPAY_SETTINGS_UNAVAILABLE);
    // Start from the defaults so that any key never stored keeps its default value through
    // value_or.
    TWorldpayIpsSettings Settings = DefaultWorldpayIpsSettings();
    TCoreSettingsStore Stored = ADb->Core().Settings();
    // The enabled flag is read directly, with no default to fall back to.
    Settings.Enabled = Stored.WorldpayIpsEnabled();
    Settings.ConnectionMode = Stored.WorldpayIpsConnectionMode().value_or(Settings.ConnectionMode);
    Settings.Environment = Stored.WorldpayIpsEnvironment().value_or(Settings.Environment);
    Settings.Host = Stored.WorldpayIpsHost().value_or(Settings.Host);
    Settings.Port = Stored.WorldpayIpsPort().value_or(Settings.Port);
    Settings.PaypointId = Stored.WorldpayIpsPaypointId().value_or(Settings.PaypointId);
    Settings.PaypointReference =
        Stored.WorldpayIpsPaypointReference().value_or(Settings.PaypointReference);
    Settings.PosId = Stored.WorldpayIpsPosId().value_or(Settings.PosId);
    Settings.PosReference = Stored.WorldpayIpsPosReference().value_or(Settings.PosReference);
    Settings.ConnectTimeoutSeconds =
        Stored.WorldpayIpsConnectTimeoutSeconds().value_or(Settings.ConnectTimeoutSeconds);
    Settings.ResponseTimeoutSeconds =
        Stored.WorldpayIpsResponseTimeoutSeconds().value_or(Settings.ResponseTimeoutSeconds);
    // Normalised the same way SaveWorldpayIpsSettings does, so "cloud " read back compares equal
    // to "CLOUD" in the validator and the endpoint builder.
    Settings.ConnectionMode = UpperText(TrimText(Settings.ConnectionMode));
    Settings.Environment = UpperText(TrimText(Settings.Environment));
    Settings.PosId = UpperText(TrimText(Settings.PosId));
    Settings.Host = TrimText(Settings.Host);
    Settings.PaypointId = TrimText(Settings.PaypointId);
    Settings.PaypointReference = TrimText(Settings.PaypointReference);
    Settings.PosReference = TrimText(Settings.PosReference);
    // The currency comes from the shop preferences, never from the IPS keys, even though the save
    // writes an IPS currency key.
    Settings.Currency = ADb->Core().LoadPreferences().CurrencyCode;
    return Settings;
}

void SaveWorldpayIpsSettings(TStore *ADb, const TWorldpayIpsSettings &ASettings)
{
    if (!ADb)
        throw EPosError(WORLDPAY_SETTINGS_UNAVAILABLE);
    // The save works on a copy, so the caller's record is left as given.
    TWorldpayIpsSettings Settings = ASettings;
    Settings.ConnectionMode = UpperText(TrimText(Settings.ConnectionMode));
    Settings.Environment = UpperText(TrimText(Settings.Environment));
    Settings.PosId = UpperText(TrimText(Settings.PosId));
    Settings.Host = TrimText(Settings.Host);
    Settings.PaypointId = TrimText(Settings.PaypointId);
    Settings.PaypointReference = TrimText(Settings.PaypointReference);
    Settings.PosReference = TrimText(Settings.PosReference);
    // Read before the atomic write: loading the preferences commits the core database.
    Settings.Currency = ADb->Core().LoadPreferences().CurrencyCode;
    std::string Error;
    // Only an enabled record is validated, because the validator always fails a disabled one. A
    // disabled record with blank fields can therefore still be saved. The check uses the
    // preference currency just read, not the caller's.
    if (Settings.Enabled && !ValidateWorldpayIpsSettings(Settings, Error))
        throw EPosError(Error);
    // Applied after validation. An enabled on-premises record with a bad port has already thrown,
    // so this replaces the port only on cloud or disabled records. Example: cloud with port 0 is
    // stored as 7080.
    if (Settings.Port < 1 || Settings.Port > 65535)
        Settings.Port = DEFAULT_WORLDPAY_PORT;
    // Every key in one commit: a failure keeps none of them.
    TCoreSettingsStore Stored = ADb->Core().Settings();
    TDbWriteScope Write(*ADb, TDbKind::dbCore);
    Stored.SetWorldpayIpsEnabled(Settings.Enabled);
    Stored.SetWorldpayIpsConnectionMode(Settings.ConnectionMode);
    Stored.SetWorldpayIpsEnvironment(Settings.Environment);
    Stored.SetWorldpayIpsHost(Settings.Host);
    Stored.SetWorldpayIpsPort(Settings.Port);
    Stored.SetWorldpayIpsPaypointId(Settings.PaypointId);
    Stored.SetWorldpayIpsPaypointReference(Settings.PaypointReference);
    Stored.SetWorldpayIpsPosId(Settings.PosId);
    Stored.SetWorldpayIpsPosReference(Settings.PosReference);
    Stored.SetWorldpayIpsCurrency(Settings.Currency);
    Stored.SetWorldpayIpsConnectTimeoutSeconds(Settings.ConnectTimeoutSeconds);
    Stored.SetWorldpayIpsResponseTimeoutSeconds(Settings.ResponseTimeoutSeconds);
    // Nothing is lasting until this point; an exception from any Set call above skips the commit.
    Write.Commit();
}

// Returns false with exactly one message: the first rule that fails in the chain below. A disabled
// record always fails the first rule.
bool ValidateWorldpayIpsSettings(const TWorldpayIpsSettings &ASettings, std::string &AError)
{
    // Cleared first so a passing record leaves AError empty, which is what the return value tests.
    AError.clear();
    const std::string Mode = UpperText(TrimText(ASettings.ConnectionMode));
    const std::string Environment = UpperText(TrimText(ASettings.Environment));
    // Any mode other than exactly "CLOUD" after upper-casing takes the on-premises rules. Cloud
    // records check environment and paypoint reference; on-premises ones check host, port and
    // paypoint id. Both kinds then check the POS fields, currency and timeouts.
    const bool Cloud = Mode == "CLOUD";
    const std::string PosId = TrimText(ASettings.PosId);
    const std::string PosReference = TrimText(ASettings.PosReference);
    const std::string Currency = UpperText(TrimText(ASettings.Currency));
    // Example: an enabled record with mode "cloud", environment "muat" and reference "TILL_1"
    // passes the first four cloud rules, because mode and environment are upper-cased before
    // comparison.
    if (!ASettings.Enabled)
        AError = "Worldpay Integrated is not enabled.";
    else if (Mode != "ON_PREMISE" && !Cloud)
        AError = "Choose a valid Worldpay IPS connection mode.";
    else if (Cloud && Environment != "MUAT" && Environment != "PRODUCTION")
        AError = "Choose MUAT or Production for the Worldpay Cloud environment.";
    else if (!Cloud && !IsHostNameOrAddress(ASettings.Host))
        AError = "Enter the Worldpay on-premises host IP address or DNS name.";
    else if (!Cloud && (ASettings.Port < 1 || ASettings.Port > 65535))
        AError = "The Worldpay on-premises port must be between 1 and 65535.";
    else if (!Cloud && !IsPaypointIdentifier(TrimText(ASettings.PaypointId), 100))
        AError = "The Worldpay paypoint id must be 1 to 100 letters, numbers, underscores or "
                 "hyphens.";
    else if (Cloud && !IsPaypointIdentifier(TrimText(ASettings.PaypointReference), 20))
        AError = "The Worldpay cloud paypoint reference must be 1 to 20 letters, numbers, "
                 "underscores or hyphens.";
    else if (PosId.size() != 6 || !IsAlphaNumeric(PosId))
        AError = "The Worldpay POS id must be exactly 6 letters or numbers.";
    else if (PosReference.empty() || PosReference.size() > 15 || !IsAlphaNumeric(PosReference))
        AError = "The Worldpay POS reference must be 1 to 15 letters or numbers.";
    else if (Currency != "GBP" && Currency != "USD" && Currency != "EUR")
        AError = "The Worldpay currency must be GBP, USD or EUR.";
    else if (ASettings.ConnectTimeoutSeconds < 1 || ASettings.ConnectTimeoutSeconds > 120)
        AError = "The Worldpay connection timeout must be between 1 and 120 seconds.";
    else if (ASettings.ResponseTimeoutSeconds < 15 || ASettings.ResponseTimeoutSeconds > 3600)
        AError = "The Worldpay response timeout must be between 15 and 3600 seconds.";
    // True only when no rule set a message.
    return AError.empty();
}

// Builds the socket URL from the record without validating it; callers that need a usable record
// should run ValidateWorldpayIpsSettings first.
std::string BuildWorldpayIpsEndpoint(const TWorldpayIpsSettings &ASettings)
{
    const std::string Mode = UpperText(TrimText(ASettings.ConnectionMode));
    std::string Host = TrimText(ASettings.Host);
    int32_t Port = ASettings.Port;
    std::string Paypoint;
    // Cloud mode ignores the stored host and port: the host comes from the environment and the
    // port is fixed at 443, the standard TLS port.
    if (Mode == "CLOUD") {
        Host = UpperText(TrimText(ASettings.Environment)) == "PRODUCTION"
                   ? WORLDPAY_CLOUD_PRODUCTION_HOST
                   : WORLDPAY_CLOUD_TEST_HOST;
        Port = 443;
        Paypoint = TrimText(ASettings.PaypointReference);
    } else {
        if (Mode == "ON_PREMISE" && Host.find(':') != std::string::npos)
            Host = "[" + Host + "]";
        Paypoint = TrimText(ASettings.PaypointId);
    }
    // An empty result signals a missing part. In cloud mode the host and port are always set, so
    // only a blank paypoint reference produces it.
    if (Host.empty() || Port <= 0 || Paypoint.empty())
        return std::string();
    return "wss://" + Host + ":" + std::to_string(Port) + "/ipc-app/payment/" + Paypoint;
}

bool IsPaypointIdentifier(const std::string &AValue, int32_t AMaximumLength)
{
    // A negative maximum is treated as 0, so every value then fails.
    if (AValue.empty() || AValue.size() > static_cast<size_t>(std::max(AMaximumLength, 0)))
        return false;
    return std::all_of(AValue.begin(), AValue.end(),
                       [](char ACharacter) { return IsLetterDigitOr(ACharacter, "_-"); });
}

bool IsHostNameOrAddress(const std::string &AValue)
{
    const std::string Value = TrimText(AValue);
    // Characters of a URL (path, query, fragment, user part) and inner spaces are refused; the
    // outer spaces were already trimmed.
    if (Value.empty() || Value.find_first_of("/?#@ ") != std::string::npos)
        return false;
    if (Value.find(':') != std::string::npos) {
        if (std::count(Value.begin(), Value.end(), ':') < 2 ||
            Value.find(":::") != std::string::npos)
            return false;
        return std::all_of(Value.begin(), Value.end(), [](char ACharacter) {
            return IsHexDigit(ACharacter) || ACharacter == ':' || ACharacter == '.';
        });
    }
    // These checks rule out empty dot-separated labels before the label loop runs.
    if (Value.front() == '.' || Value.back() == '.' || Value.find("..") != std::string::npos)
        return false;
    if (!std::all_of(Value.begin(), Value.end(),
                     [](char ACharacter) { return IsLetterDigitOr(ACharacter, "-."); }))
        return false;
    // Each dot-separated label must be 1 to 63 characters and must not begin or end with a hyphen.
    // Example: "till-1.local" passes; "-a.b" fails on its first label.
    size_t Start = 0;
    // After the last label, End is the size, so Start becomes size + 1 and the loop stops.
    while (Start <= Value.size()) {
        size_t End = Value.find('.', Start);
        if (End == std::string::npos)
            End = Value.size();
        const std::string Label = Value.substr(Start, End - Start);
        if (Label.empty() || Label.size() > 63 || Label.front() == '-' || Label.back() == '-')
            return false;
        Start = End + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Card reader

TSumUpCloudSettings DefaultSumUpCloudSettings()
{
    // A value-initialised record carries the declared defaults, including the default app id and
    // description.
    return TSumUpCloudSettings();
}

TSumUpCloudSettings LoadSumUpCloudSettings(TStore *ADb)
{
    if (!ADb)
        throw EPosError(SUMUP_SETTINGS_UNAVAILABLE);
    TSumUpCloudSettings Settings = DefaultSumUpCloudSettings();
    TCoreSettingsStore Stored = ADb->Core().Settings();
    // The enabled flag and the two account keys are read as plain values with no default overlay.
    Settings.Enabled = Stored.SumUpEnabled();
    Settings.ApiKey = Stored.SumUpApiKey();
    Settings.MerchantCode = Stored.SumUpMerchantCode().value_or(Settings.MerchantCode);
    Settings.ReaderId = Stored.SumUpReaderId().value_or(Settings.ReaderId);
    Settings.AffiliateKey = Stored.SumUpAffiliateKey();
    Settings.AppId = Stored.SumUpAppId().value_or(Settings.AppId);
    // As with the IPS settings, the currency is the shop preference's, not a stored card-reader
    // key.
    Settings.Currency = ADb->Core().LoadPreferences().CurrencyCode;
    Settings.MinorUnit = Stored.SumUpMinorUnit().value_or(Settings.MinorUnit);
    Settings.Description = Stored.SumUpDescription().value_or(Settings.Description);
    Settings.ReturnUrl = Stored.SumUpReturnUrl().value_or(Settings.ReturnUrl);
    Settings.PollTimeoutSeconds =
        Stored.SumUpPollTimeoutSeconds().value_or(Settings.PollTimeoutSeconds);
    Settings.PollIntervalSeconds =
        Stored.SumUpPollIntervalSeconds().value_or(Settings.PollIntervalSeconds);
    // Stored values out of range are replaced with the defaults, not clamped. Example: a stored
    // minor unit of 7 loads as 2, while saving 7 stores 4. The poll interval is not capped by the
    // timeout here.
    if (Settings.MinorUnit < 0 || Settings.MinorUnit > 4)
        Settings.MinorUnit = 2;
    if (Settings.PollTimeoutSeconds < 15)
        Settings.PollTimeoutSeconds = 120;
    if (Settings.PollIntervalSeconds < 1)
        Settings.PollIntervalSeconds = 2;
    if (TrimText(Settings.AppId).empty())
        Settings.AppId = DEFAULT_SUMUP_APP_ID;
    if (TrimText(Settings.Description).empty())
        Settings.Description = DEFAULT_SUMUP_DESCRIPTION;
    return Settings;
}

void SaveSumUpCloudSettings(TStore *ADb, const TSumUpCloudSettings &ASettings)
{
    if (!ADb)
        throw EPosError(SUMUP_SETTINGS_UNAVAILABLE);
    // The save works on a copy; every text field is trimmed before it is written.
    TSumUpCloudSettings Settings = ASettings;
    Settings.ApiKey = TrimText(Settings.ApiKey);
    Settings.MerchantCode = TrimText(Settings.MerchantCode);
    Settings.ReaderId = TrimText(Settings.ReaderId);
    Settings.AffiliateKey = TrimText(Settings.AffiliateKey);
    Settings.AppId = TrimText(Settings.AppId);
    if (Settings.AppId.empty())
        Settings.AppId = DEFAULT_SUMUP_APP_ID;
    // Read before the atomic write: loading the preferences commits the core database.
    Settings.Currency = ADb->Core().LoadPreferences().CurrencyCode;
    // Example: a minor unit of -1 is stored as 0, and 9 as 4.
    Settings.MinorUnit = std::clamp(Settings.MinorUnit, 0, 4);
    Settings.Description = TrimText(Settings.Description);
    if (Settings.Description.empty())
        Settings.Description = DEFAULT_SUMUP_DESCRIPTION;
    Settings.ReturnUrl = TrimText(Settings.ReturnUrl);
    // The timeout has a lower bound of 15 seconds and no upper bound.
    Settings.PollTimeoutSeconds = std::max(Settings.PollTimeoutSeconds, 15);
    // The interval is kept between 1 and the already raised timeout. Example: timeout 10 and
    // interval 30 store 15 and 15; interval 0 stores 1.
    Settings.PollIntervalSeconds =
        std::min(std::max(Settings.PollIntervalSeconds, 1), Settings.PollTimeoutSeconds);
    // Every key in one commit: a key file that cannot be made, or any failure, keeps none.
    TCoreSettingsStore Stored = ADb->Core().Settings();
    TDbWriteScope Write(*ADb, TDbKind::dbCore);
    Stored.SetSumUpEnabled(Settings.Enabled);
    // The integration mode is not a field of the record; the save always writes "CLOUD".
    Stored.SetSumUpIntegrationMode("CLOUD");
    Stored.SetSumUpApiKey(Settings.ApiKey);
    Stored.SetSumUpMerchantCode(Settings.MerchantCode);
    Stored.SetSumUpReaderId(Settings.ReaderId);
    Stored.SetSumUpAffiliateKey(Settings.AffiliateKey);
    Stored.SetSumUpAppId(Settings.AppId);
    Stored.SetSumUpCurrency(Settings.Currency);
    Stored.SetSumUpMinorUnit(Settings.MinorUnit);
    Stored.SetSumUpDescription(Settings.Description);
    Stored.SetSumUpReturnUrl(Settings.ReturnUrl);
    Stored.SetSumUpPollTimeoutSeconds(Settings.PollTimeoutSeconds);
    Stored.SetSumUpPollIntervalSeconds(Settings.PollIntervalSeconds);
    // All thirteen keys become lasting together here, or none do if an earlier Set call threw.
    Write.Commit();
}

// The rules are checked in order and only the first failure is reported. A disabled record always
// fails; the return URL is checked only when it is not blank.
bool ValidateSumUpCloudSettings(const TSumUpCloudSettings &ASettings, std::string &AError)
{
    AError.clear();
    // The currency is normalised before both currency rules run, so they test the normalised code
    // and not the raw text.
    const std::string Currency = NormalizeCurrency(ASettings.Currency);
    if (!ASettings.Enabled)
        AError = "SumUp Cloud payments are not enabled.";
    else if (TrimText(ASettings.ApiKey).empty())
        AError = "The SumUp API key is not set.";
    else if (TrimText(ASettings.MerchantCode).empty())
        AError = "The SumUp merchant code is not set.";
    else if (TrimText(ASettings.ReaderId).empty())
        AError = "The SumUp reader id is not set.";
    else if (TrimText(ASettings.AffiliateKey).empty())
        AError = "The SumUp affiliate key is not set.";
    else if (TrimText(ASettings.AppId).empty())
        AError = "The SumUp affiliate app id is not set.";
    else if (ASettings.MinorUnit < 0 || ASettings.MinorUnit > 4)
        AError = "The SumUp currency minor unit must be between 0 and 4.";
    else if (!TrimText(ASettings.ReturnUrl).empty() && !IsHttpsUrl(ASettings.ReturnUrl))
        AError = "The optional SumUp return URL must use HTTPS.";
    else if (!IsSupportedCurrencyCode(Currency))
        AError = "The SumUp currency must be GBP, USD or EUR.";
    else if (!std::all_of(Currency.begin(), Currency.end(),
                          [](char ACharacter) { return ACharacter >= 'A' && ACharacter <= 'Z'; }))
        AError = "The SumUp currency must be a three-letter code.";
    // True only when no rule set a message.
    return AError.empty();
}
