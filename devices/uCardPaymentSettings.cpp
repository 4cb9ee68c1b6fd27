#include "uCardPaymentSettings.h"

#include "uCoreSettings.h"
#include "uCoreStore.h"
#include "uPosError.h"
#include "uSecretProtection.h"
#include "uStore.h"
#include "uSumUpRoutines.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

const char *const DEFAULT_SUMUP_APP_ID = "com.zelko.epos";
const char *const DEFAULT_SUMUP_DESCRIPTION = "Zelko EPOS";

namespace {

const char CARD_SETTINGS_UNAVAILABLE[] = "The card payment settings database is unavailable.";
const char WORLDPAY_SETTINGS_UNAVAILABLE[] = "The Worldpay IPS settings database is unavailable.";
const char SUMUP_SETTINGS_UNAVAILABLE[] = "The SumUp settings database is unavailable.";

const char ACTIVE_PROVIDER_KEY[] = "active_card_provider";
const char SUMUP_ENABLED_KEY[] = "sumup_enabled";
const char SUMUP_API_KEY_KEY[] = "sumup_api_key";
const char SUMUP_AFFILIATE_KEY_KEY[] = "sumup_affiliate_key";

// Worldpay's cloud IPS hosts for live trading and for its MUAT test environment.
const char WORLDPAY_CLOUD_PRODUCTION_HOST[] = "ipc.worldpay.com";
const char WORLDPAY_CLOUD_TEST_HOST[] = "ipc.muat.worldpay.com";
constexpr int32_t DEFAULT_WORLDPAY_PORT = 7080;

struct TProviderName {
    TCardPaymentProvider Provider;
    const char *Code;
    const char *DisplayName;
};

const TProviderName PROVIDER_NAMES[] = {
    {cppExternal, "EXTERNAL", "External terminal (manual)"},  {cppSumUp, "SUMUP", "SumUp"},
    {cppWorldpay, "WORLDPAY", "Worldpay Integrated"},         {cppDojo, "DOJO", "Dojo (planned)"},
    {cppBarclaycard, "BARCLAYCARD", "Barclaycard (planned)"},
};

const char *FlagText(bool AValue)
{
    return AValue ? "1" : "0";
}

// A whole decimal number that fits 32 bits, blanks around it allowed.
bool ParseWholeNumber(const std::string &AText, int32_t &AValue)
{
    const std::string Text = TrimText(AText);
    const char *First = Text.data();
    const char *Last = Text.data() + Text.size();
    if (First != Last && *First == '+')
        ++First;
    int32_t Value = 0;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    if (First == Last || Error != std::errc() || End != Last)
        return false;
    AValue = Value;
    return true;
}

int32_t WholeNumberOr(const std::string &AText, int32_t ADefault)
{
    int32_t Value = ADefault;
    return ParseWholeNumber(AText, Value) ? Value : ADefault;
}

// Reads a key only when it exists, so a missing key keeps the record's default.
void ReadIfStored(TStore *ADb, const char *AKey, std::string &AValue)
{
    bool Found = false;
    const std::string Stored = CoreSetting(ADb, AKey, "", Found);
    if (Found)
        AValue = Stored;
}

void ReadIfStored(TStore *ADb, const char *AKey, int32_t &AValue)
{
    bool Found = false;
    const std::string Stored = CoreSetting(ADb, AKey, "", Found);
    if (Found)
        AValue = WholeNumberOr(Stored, AValue);
}

// Writes every key in order in one atomic write of the core database; any failure rolls the
// whole write back.
void WriteSettings(TStore *ADb, const TCoreSettingValues &ASettings)
{
    ADb->Core().Settings().WriteAll(ASettings);
}

bool IsLetterDigitOr(char ACharacter, const char *AOthers)
{
    return IsAlphaNumeric(std::string(1, ACharacter)) ||
           (ACharacter != '\0' && std::string(AOthers).find(ACharacter) != std::string::npos);
}

bool IsHexDigit(char ACharacter)
{
    return (ACharacter >= '0' && ACharacter <= '9') || (ACharacter >= 'a' && ACharacter <= 'f') ||
           (ACharacter >= 'A' && ACharacter <= 'F');
}

// The secret of a stored key; one that cannot be opened reads empty, so it is asked again.
std::string StoredSecret(TStore *ADb, const char *AKey)
{
    bool Found = false;
    const std::string Stored = CoreSetting(ADb, AKey, "", Found);
    std::string Plain;
    UnprotectSecret(Stored, AKey, Plain);
    return Plain;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Single keys

std::string CoreSetting(TStore *ADb, const std::string &AKey, const std::string &ADefault,
                        bool &AFound)
{
    AFound = false;
    if (!ADb)
        throw EPosError(CARD_SETTINGS_UNAVAILABLE);
    std::string Value;
    AFound = ADb->Core().Settings().Read(AKey, Value);
    return AFound ? Value : ADefault;
}

std::string CoreSetting(TStore *ADb, const std::string &AKey, const std::string &ADefault)
{
    bool Found = false;
    return CoreSetting(ADb, AKey, ADefault, Found);
}

void PutCoreSettingInTransaction(TStore *ADb, const std::string &AKey, const std::string &AValue)
{
    if (!ADb)
        throw EPosError(CARD_SETTINGS_UNAVAILABLE);
    ADb->Core().Settings().WriteInWrite(AKey, AValue);
}

// ---------------------------------------------------------------------------------------------
// Active provider

std::string CardPaymentProviderCode(TCardPaymentProvider AProvider)
{
    for (const TProviderName &Name : PROVIDER_NAMES)
        if (Name.Provider == AProvider)
            return Name.Code;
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
    const std::string Code = UpperText(TrimText(ACode));
    for (const TProviderName &Name : PROVIDER_NAMES)
        if (Code == Name.Code)
            return Name.Provider;
    return cppUnsupported;
}

TCardPaymentProvider LoadActiveCardPaymentProvider(TStore *ADb)
{
    bool Found = false;
    const std::string Active = CoreSetting(ADb, ACTIVE_PROVIDER_KEY, "", Found);
    if (Found && !TrimText(Active).empty())
        return CardPaymentProviderFromCode(Active);
    return CoreSetting(ADb, SUMUP_ENABLED_KEY, "0") == "1" ? cppSumUp : cppExternal;
}

void SaveActiveCardPaymentProvider(TStore *ADb, TCardPaymentProvider AProvider)
{
    if (!ADb)
        throw EPosError(CARD_SETTINGS_UNAVAILABLE);
    const std::string Code = CardPaymentProviderCode(AProvider);
    if (Code.empty())
        throw EPosError("Select a supported card payment provider.");
    WriteSettings(ADb, {{ACTIVE_PROVIDER_KEY, Code}});
}

// ---------------------------------------------------------------------------------------------
// Worldpay Integrated

TWorldpayIpsSettings DefaultWorldpayIpsSettings()
{
    return TWorldpayIpsSettings();
}

TWorldpayIpsSettings LoadWorldpayIpsSettings(TStore *ADb)
{
    if (!ADb)
        throw EPosError(WORLDPAY_SETTINGS_UNAVAILABLE);
    TWorldpayIpsSettings Settings = DefaultWorldpayIpsSettings();
    Settings.Enabled = CoreSetting(ADb, "worldpay_ips_enabled", "0") == "1";
    ReadIfStored(ADb, "worldpay_ips_connection_mode", Settings.ConnectionMode);
    ReadIfStored(ADb, "worldpay_ips_environment", Settings.Environment);
    ReadIfStored(ADb, "worldpay_ips_host", Settings.Host);
    ReadIfStored(ADb, "worldpay_ips_port", Settings.Port);
    ReadIfStored(ADb, "worldpay_ips_paypoint_id", Settings.PaypointId);
    ReadIfStored(ADb, "worldpay_ips_paypoint_reference", Settings.PaypointReference);
    ReadIfStored(ADb, "worldpay_ips_pos_id", Settings.PosId);
    ReadIfStored(ADb, "worldpay_ips_pos_reference", Settings.PosReference);
    ReadIfStored(ADb, "worldpay_ips_connect_timeout_seconds", Settings.ConnectTimeoutSeconds);
    ReadIfStored(ADb, "worldpay_ips_response_timeout_seconds", Settings.ResponseTimeoutSeconds);
    Settings.ConnectionMode = UpperText(TrimText(Settings.ConnectionMode));
    Settings.Environment = UpperText(TrimText(Settings.Environment));
    Settings.PosId = UpperText(TrimText(Settings.PosId));
    Settings.Host = TrimText(Settings.Host);
    Settings.PaypointId = TrimText(Settings.PaypointId);
    Settings.PaypointReference = TrimText(Settings.PaypointReference);
    Settings.PosReference = TrimText(Settings.PosReference);
    Settings.Currency = ADb->Core().LoadPreferences().CurrencyCode;
    return Settings;
}

void SaveWorldpayIpsSettings(TStore *ADb, const TWorldpayIpsSettings &ASettings)
{
    if (!ADb)
        throw EPosError(WORLDPAY_SETTINGS_UNAVAILABLE);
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
    if (Settings.Enabled && !ValidateWorldpayIpsSettings(Settings, Error))
        throw EPosError(Error);
    if (Settings.Port < 1 || Settings.Port > 65535)
        Settings.Port = DEFAULT_WORLDPAY_PORT;
    WriteSettings(ADb, {
                           {"worldpay_ips_enabled", FlagText(Settings.Enabled)},
                           {"worldpay_ips_connection_mode", Settings.ConnectionMode},
                           {"worldpay_ips_environment", Settings.Environment},
                           {"worldpay_ips_host", Settings.Host},
                           {"worldpay_ips_port", std::to_string(Settings.Port)},
                           {"worldpay_ips_paypoint_id", Settings.PaypointId},
                           {"worldpay_ips_paypoint_reference", Settings.PaypointReference},
                           {"worldpay_ips_pos_id", Settings.PosId},
                           {"worldpay_ips_pos_reference", Settings.PosReference},
                           {"worldpay_ips_currency", Settings.Currency},
                           {"worldpay_ips_connect_timeout_seconds",
                            std::to_string(Settings.ConnectTimeoutSeconds)},
                           {"worldpay_ips_response_timeout_seconds",
                            std::to_string(Settings.ResponseTimeoutSeconds)},
                       });
}

bool ValidateWorldpayIpsSettings(const TWorldpayIpsSettings &ASettings, std::string &AError)
{
    AError.clear();
    const std::string Mode = UpperText(TrimText(ASettings.ConnectionMode));
    const std::string Environment = UpperText(TrimText(ASettings.Environment));
    const bool Cloud = Mode == "CLOUD";
    const std::string PosId = TrimText(ASettings.PosId);
    const std::string PosReference = TrimText(ASettings.PosReference);
    const std::string Currency = UpperText(TrimText(ASettings.Currency));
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
    return AError.empty();
}

std::string BuildWorldpayIpsEndpoint(const TWorldpayIpsSettings &ASettings)
{
    const std::string Mode = UpperText(TrimText(ASettings.ConnectionMode));
    std::string Host = TrimText(ASettings.Host);
    int32_t Port = ASettings.Port;
    std::string Paypoint;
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
    if (Host.empty() || Port <= 0 || Paypoint.empty())
        return std::string();
    return "wss://" + Host + ":" + std::to_string(Port) + "/ipc-app/payment/" + Paypoint;
}

bool IsPaypointIdentifier(const std::string &AValue, int32_t AMaximumLength)
{
    if (AValue.empty() || AValue.size() > static_cast<size_t>(std::max(AMaximumLength, 0)))
        return false;
    return std::all_of(AValue.begin(), AValue.end(),
                       [](char ACharacter) { return IsLetterDigitOr(ACharacter, "_-"); });
}

bool IsHostNameOrAddress(const std::string &AValue)
{
    const std::string Value = TrimText(AValue);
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
    if (Value.front() == '.' || Value.back() == '.' || Value.find("..") != std::string::npos)
        return false;
    if (!std::all_of(Value.begin(), Value.end(),
                     [](char ACharacter) { return IsLetterDigitOr(ACharacter, "-."); }))
        return false;
    size_t Start = 0;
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
    return TSumUpCloudSettings();
}

TSumUpCloudSettings LoadSumUpCloudSettings(TStore *ADb)
{
    if (!ADb)
        throw EPosError(SUMUP_SETTINGS_UNAVAILABLE);
    TSumUpCloudSettings Settings = DefaultSumUpCloudSettings();
    Settings.Enabled = CoreSetting(ADb, SUMUP_ENABLED_KEY, "0") == "1";
    Settings.ApiKey = StoredSecret(ADb, SUMUP_API_KEY_KEY);
    ReadIfStored(ADb, "sumup_merchant_code", Settings.MerchantCode);
    ReadIfStored(ADb, "sumup_reader_id", Settings.ReaderId);
    Settings.AffiliateKey = StoredSecret(ADb, SUMUP_AFFILIATE_KEY_KEY);
    ReadIfStored(ADb, "sumup_app_id", Settings.AppId);
    Settings.Currency = ADb->Core().LoadPreferences().CurrencyCode;
    ReadIfStored(ADb, "sumup_minor_unit", Settings.MinorUnit);
    ReadIfStored(ADb, "sumup_description", Settings.Description);
    ReadIfStored(ADb, "sumup_return_url", Settings.ReturnUrl);
    ReadIfStored(ADb, "sumup_poll_timeout_seconds", Settings.PollTimeoutSeconds);
    ReadIfStored(ADb, "sumup_poll_interval_seconds", Settings.PollIntervalSeconds);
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
    Settings.MinorUnit = std::clamp(Settings.MinorUnit, 0, 4);
    Settings.Description = TrimText(Settings.Description);
    if (Settings.Description.empty())
        Settings.Description = DEFAULT_SUMUP_DESCRIPTION;
    Settings.ReturnUrl = TrimText(Settings.ReturnUrl);
    Settings.PollTimeoutSeconds = std::max(Settings.PollTimeoutSeconds, 15);
    Settings.PollIntervalSeconds =
        std::min(std::max(Settings.PollIntervalSeconds, 1), Settings.PollTimeoutSeconds);
    // Sealed before anything is written, so a key file that cannot be made changes nothing.
    const std::string ApiKey = ProtectSecret(Settings.ApiKey, SUMUP_API_KEY_KEY);
    const std::string AffiliateKey = ProtectSecret(Settings.AffiliateKey, SUMUP_AFFILIATE_KEY_KEY);
    WriteSettings(ADb,
                  {
                      {SUMUP_ENABLED_KEY, FlagText(Settings.Enabled)},
                      {"sumup_integration_mode", "CLOUD"},
                      {SUMUP_API_KEY_KEY, ApiKey},
                      {"sumup_merchant_code", Settings.MerchantCode},
                      {"sumup_reader_id", Settings.ReaderId},
                      {SUMUP_AFFILIATE_KEY_KEY, AffiliateKey},
                      {"sumup_app_id", Settings.AppId},
                      {"sumup_currency", Settings.Currency},
                      {"sumup_minor_unit", std::to_string(Settings.MinorUnit)},
                      {"sumup_description", Settings.Description},
                      {"sumup_return_url", Settings.ReturnUrl},
                      {"sumup_poll_timeout_seconds", std::to_string(Settings.PollTimeoutSeconds)},
                      {"sumup_poll_interval_seconds", std::to_string(Settings.PollIntervalSeconds)},
                  });
}

bool ValidateSumUpCloudSettings(const TSumUpCloudSettings &ASettings, std::string &AError)
{
    AError.clear();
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
    return AError.empty();
}
