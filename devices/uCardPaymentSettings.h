// The card provider the Card button uses, the Worldpay Integrated (IPS) settings and the
// card-reader (SumUp) settings, kept as keys of the core database's "app_settings". Every
// operation takes the store as its first argument; a null store raises the operation's
// "... database is unavailable." sentence. The two keys of the card-reader account are stored
// protected (uSecretProtection.h).
#pragma once

#include <cstdint>
#include <string>

class TStore;

// ---------------------------------------------------------------------------------------------
// Single keys of "app_settings"

// The stored value (empty included) with AFound true, or ADefault with AFound false.
std::string CoreSetting(TStore *ADb, const std::string &AKey, const std::string &ADefault,
                        bool &AFound);
std::string CoreSetting(TStore *ADb, const std::string &AKey, const std::string &ADefault);

// ---------------------------------------------------------------------------------------------
// Active provider

enum TCardPaymentProvider {
    cppExternal = 0,
    cppSumUp = 1,
    cppWorldpay = 2,
    cppDojo = 3,
    cppBarclaycard = 4,
    cppUnsupported = 5
};

// "EXTERNAL", "SUMUP", "WORLDPAY", "DOJO", "BARCLAYCARD"; empty for cppUnsupported.
std::string CardPaymentProviderCode(TCardPaymentProvider AProvider);
std::string CardPaymentProviderDisplayName(TCardPaymentProvider AProvider);
// Trimmed and upper-cased, matched exactly; anything else is cppUnsupported.
TCardPaymentProvider CardPaymentProviderFromCode(const std::string &ACode);
// "active_card_provider"; while that is missing or blank, SumUp when "sumup_enabled" is "1",
// else the external terminal.
TCardPaymentProvider LoadActiveCardPaymentProvider(TStore *ADb);
// Raises "Select a supported card payment provider." for cppUnsupported.
void SaveActiveCardPaymentProvider(TStore *ADb, TCardPaymentProvider AProvider);

// ---------------------------------------------------------------------------------------------
// Worldpay Integrated

struct TWorldpayIpsSettings {
    bool Enabled = false;
    std::string ConnectionMode = "ON_PREMISE"; // or "CLOUD"
    std::string Environment = "MUAT";          // or "PRODUCTION"; cloud mode only
    std::string Host;
    int32_t Port = 7080;
    std::string PaypointId;        // on premises
    std::string PaypointReference; // cloud
    std::string PosId;
    std::string PosReference;
    std::string Currency = "GBP";
    int32_t ConnectTimeoutSeconds = 15;
    int32_t ResponseTimeoutSeconds = 120;
};

TWorldpayIpsSettings DefaultWorldpayIpsSettings();
// The stored settings over the defaults; the currency is always the preferences' one.
TWorldpayIpsSettings LoadWorldpayIpsSettings(TStore *ADb);
// Normalises, validates when enabled (raising the rule's message), stores all twelve keys in
// one atomic write; a port outside 1 to 65535 is stored as 7080.
void SaveWorldpayIpsSettings(TStore *ADb, const TWorldpayIpsSettings &ASettings);
// False with the first failing rule's message.
bool ValidateWorldpayIpsSettings(const TWorldpayIpsSettings &ASettings, std::string &AError);
// "wss://" + host + ":" + port + "/ipc-app/payment/" + paypoint, or empty when a part is
// missing.
std::string BuildWorldpayIpsEndpoint(const TWorldpayIpsSettings &ASettings);

// Length 1 to AMaximumLength of ASCII letters, digits, "_" and "-".
bool IsPaypointIdentifier(const std::string &AValue, int32_t AMaximumLength);
// A host name, dotted IPv4 address or IPv6 address without brackets; nothing of a URL.
bool IsHostNameOrAddress(const std::string &AValue);

// ---------------------------------------------------------------------------------------------
// Card reader (SumUp cloud)

// The affiliate application identifier the till sends when none is set.
extern const char *const DEFAULT_SUMUP_APP_ID;
extern const char *const DEFAULT_SUMUP_DESCRIPTION;

struct TSumUpCloudSettings {
    bool Enabled = false;
    std::string ApiKey;
    std::string MerchantCode;
    std::string ReaderId;
    std::string AffiliateKey;
    std::string AppId = DEFAULT_SUMUP_APP_ID;
    std::string Currency = "GBP";
    int32_t MinorUnit = 2;
    std::string Description = DEFAULT_SUMUP_DESCRIPTION;
    std::string ReturnUrl;
    int32_t PollTimeoutSeconds = 120;
    int32_t PollIntervalSeconds = 2;
};

TSumUpCloudSettings DefaultSumUpCloudSettings();
// Reads the thirteen "sumup_" keys; the currency is the preferences' one. A key that cannot
// be opened (another key file, damage) reads empty.
TSumUpCloudSettings LoadSumUpCloudSettings(TStore *ADb);
// Normalises a copy and writes all thirteen keys in one atomic write, the two keys protected.
void SaveSumUpCloudSettings(TStore *ADb, const TSumUpCloudSettings &ASettings);
// True when the record may be used for payments; else false with one sentence.
bool ValidateSumUpCloudSettings(const TSumUpCloudSettings &ASettings, std::string &AError);
