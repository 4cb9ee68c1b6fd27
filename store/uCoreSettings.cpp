/*
 * Maps the till's named settings onto key and value rows of the core database's "app_settings"
 * table, and names the back office's own record keys there. Every getter goes through Read, a
 * one-row lookup by key, and every setter goes through Write or WriteInWrite, which run the same
 * INSERT OR REPLACE statement. The typed accessors are thin layers over that text: whole numbers
 * are parsed and written as decimal text, flags are written as "1" or "0", and the two account
 * keys pass through ProtectSecret and UnprotectSecret. The store view keeps only a reference to
 * the owning TStore, so it holds no state of its own between calls.
 */
#include "uCoreSettings.h"

#include "uCoreStore.h"
#include "uMoneyText.h"
#include "uSecretProtection.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <charconv>

namespace {

// Only the first matching row is read, so Read sees at most one value for a key.
const char SQL_READ_SETTING[] = "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;";
// With OR REPLACE, a write whose key meets a uniqueness constraint on the table replaces that row
// instead of failing; the same statement serves Write, WriteInWrite and WriteAll.
const char SQL_WRITE_SETTING[] = "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);";

// These texts are the stored row keys; changing one leaves any value already stored under the old
// text unread.
const char ACTIVE_CARD_PROVIDER_KEY[] = "active_card_provider";
const char SUM_UP_MERCHANT_CODE_KEY[] = "sumup_merchant_code";
const char SUM_UP_READER_ID_KEY[] = "sumup_reader_id";
const char SUM_UP_APP_ID_KEY[] = "sumup_app_id";
const char SUM_UP_DESCRIPTION_KEY[] = "sumup_description";
const char SUM_UP_RETURN_URL_KEY[] = "sumup_return_url";
const char WORLDPAY_IPS_CONNECTION_MODE_KEY[] = "worldpay_ips_connection_mode";
const char WORLDPAY_IPS_ENVIRONMENT_KEY[] = "worldpay_ips_environment";
const char WORLDPAY_IPS_HOST_KEY[] = "worldpay_ips_host";
const char WORLDPAY_IPS_PAYPOINT_ID_KEY[] = "worldpay_ips_paypoint_id";
const char WORLDPAY_IPS_PAYPOINT_REFERENCE_KEY[] = "worldpay_ips_paypoint_reference";
const char WORLDPAY_IPS_POS_ID_KEY[] = "worldpay_ips_pos_id";
const char WORLDPAY_IPS_POS_REFERENCE_KEY[] = "worldpay_ips_pos_reference";
// The keys from here to the port and timeout keys hold decimal text written by std::to_string and
// read back through ParseWholeNumber.
const char SUM_UP_MINOR_UNIT_KEY[] = "sumup_minor_unit";
const char SUM_UP_POLL_TIMEOUT_SECONDS_KEY[] = "sumup_poll_timeout_seconds";
const char SUM_UP_POLL_INTERVAL_SECONDS_KEY[] = "sumup_poll_interval_seconds";
const char WORLDPAY_IPS_PORT_KEY[] = "worldpay_ips_port";
const char WORLDPAY_IPS_CONNECT_TIMEOUT_SECONDS_KEY[] = "worldpay_ips_connect_timeout_seconds";
const char WORLDPAY_IPS_RESPONSE_TIMEOUT_SECONDS_KEY[] = "worldpay_ips_response_timeout_seconds";
// The two flag keys hold "1" or "0".
const char SUM_UP_ENABLED_KEY[] = "sumup_enabled";
const char WORLDPAY_IPS_ENABLED_KEY[] = "worldpay_ips_enabled";
// Each account key's own name is passed both to ProtectSecret when writing and to UnprotectSecret
// when reading, so the same constant must serve both sides.
const char SUM_UP_API_KEY_KEY[] = "sumup_api_key";
const char SUM_UP_AFFILIATE_KEY_KEY[] = "sumup_affiliate_key";
const char SUM_UP_INTEGRATION_MODE_KEY[] = "sumup_integration_mode";
const char SUM_UP_CURRENCY_KEY[] = "sumup_currency";
const char WORLDPAY_IPS_CURRENCY_KEY[] = "worldpay_ips_currency";

// A whole decimal number that fits 32 bits, blanks around it allowed.
bool ParseWholeNumber(const std::string &AText, int32_t &AValue)
{
    // Blanks are trimmed first, so " 42 " reads as 42.
    const std::string Text = TrimText(AText);
    const char *First = Text.data();
    const char *Last = Text.data() + Text.size();
    // std::from_chars does not accept a leading '+', so one is skipped here: "+42" reads as 42.
    if (First != Last && *First == '+')
        ++First;
    int32_t Value = 0;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    // Empty text, a value outside int32_t ("2147483648" gives result_out_of_range) and trailing
    // characters ("42x", "12.0") all fail.
    if (First == Last || Error != std::errc() || End != Last)
        return false;
    // AValue changes only on success.
    AValue = Value;
    return true;
}

} // namespace

const char *BackOfficeRecordKey(TBackOfficeRecord ARecord)
{
    // A value outside the listed enumerators falls through to the final return after the switch.
    switch (ARecord) {
    case TBackOfficeRecord::brLastSaleId:
        return "backoffice_last_sale_id";
    case TBackOfficeRecord::brLastAttendanceId:
        return "backoffice_last_attendance_id";
    case TBackOfficeRecord::brSettingsVersion:
        return "backoffice_settings_version";
    case TBackOfficeRecord::brAckDeploymentId:
        return "backoffice_ack_deployment_id";
    case TBackOfficeRecord::brAckStatus:
        return "backoffice_ack_status";
    case TBackOfficeRecord::brAckMessage:
        return "backoffice_ack_message";
    case TBackOfficeRecord::brLastAttemptAt:
        return "backoffice_last_attempt_at";
    case TBackOfficeRecord::brLastSuccessAt:
        return "backoffice_last_success_at";
    case TBackOfficeRecord::brLastError:
        return "backoffice_last_error";
    case TBackOfficeRecord::brStockInCursor:
        return "backoffice_stock_in_cursor";
    case TBackOfficeRecord::brWasteCursor:
        return "backoffice_waste_cursor";
    case TBackOfficeRecord::brTransferCursor:
        return "backoffice_transfer_cursor";
    case TBackOfficeRecord::brArchivePending:
        return "backoffice_archive_pending";
    case TBackOfficeRecord::brArchiveTargetSaleId:
        return "backoffice_archive_target_sale_id";
    case TBackOfficeRecord::brArchiveScheduledDate:
        return "backoffice_archive_scheduled_date";
    case TBackOfficeRecord::brArchiveAttemptDate:
        return "backoffice_archive_attempt_date";
    case TBackOfficeRecord::brArchiveLastCompletedAt:
        return "backoffice_archive_last_completed_at";
    // This key keeps no "backoffice_" prefix; rows are found by this exact text.
    case TBackOfficeRecord::brLanAttendanceLastError:
        return "lan_attendance_last_error";
    }
    return "";
}

bool TCoreSettingsStore::Read(const std::string &AKey, std::string &AValue)
{
    // The key is bound as :p1; no matching row gives Eof and a false result with AValue untouched.
    auto Query = FStore.Sql().OpenQuery(TDbKind::dbCore, SQL_READ_SETTING, {AKey});
    if (Query->Eof())
        return false;
    AValue = Query->AsStringAt(0);
    return true;
}

void TCoreSettingsStore::Write(const std::string &AKey, const std::string &AValue)
{
    FStore.Sql().ExecSQL(TDbKind::dbCore, SQL_WRITE_SETTING, {AKey, AValue});
}

void TCoreSettingsStore::WriteInWrite(const std::string &AKey, const std::string &AValue)
{
    FStore.Sql().ExecSQLInTransaction(TDbKind::dbCore, SQL_WRITE_SETTING, {AKey, AValue});
}

void TCoreSettingsStore::WriteAll(const TCoreSettingValues &AValues)
{
    // The scope is opened before the first write, and Commit is reached only after the last one,
    // so a throw from any write leaves the loop before Commit; an empty list reaches Commit with
    // nothing written.
    TDbWriteScope Write(FStore, TDbKind::dbCore);
    for (const auto &[Key, Value] : AValues)
        WriteInWrite(Key, Value);
    Write.Commit();
}

std::string TCoreSettingsStore::DeviceId()
{
    // COALESCE turns a NULL device_id into empty text, and the last argument is what a missing row
    // 1 gives.
    return FStore.Sql().QueryString(
        TDbKind::dbCore, "SELECT COALESCE(device_id,'') FROM device_info WHERE id=1 LIMIT 1;", {},
        std::string());
}

std::optional<std::string> TCoreSettingsStore::Text(const char *AKey)
{
    std::string Value;
    // A stored empty value still returns a present empty string; only an absent key gives nullopt.
    if (!Read(AKey, Value))
        return std::nullopt;
    return Value;
}

std::optional<int32_t> TCoreSettingsStore::WholeNumber(const char *AKey)
{
    int32_t Value = 0;
    const std::optional<std::string> Stored = Text(AKey);
    // An absent key and a stored value that is not a whole number both give nullopt, so callers
    // cannot tell the two apart.
    if (!Stored || !ParseWholeNumber(*Stored, Value))
        return std::nullopt;
    return Value;
}

std::optional<std::string> TCoreSettingsStore::ActiveCardProvider()
{
    return Text(ACTIVE_CARD_PROVIDER_KEY);
}

void TCoreSettingsStore::SetActiveCardProvider(const std::string &AValue)
{
    Write(ACTIVE_CARD_PROVIDER_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::SumUpMerchantCode()
{
    return Text(SUM_UP_MERCHANT_CODE_KEY);
}

void TCoreSettingsStore::SetSumUpMerchantCode(const std::string &AValue)
{
    Write(SUM_UP_MERCHANT_CODE_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::SumUpReaderId()
{
    return Text(SUM_UP_READER_ID_KEY);
}

void TCoreSettingsStore::SetSumUpReaderId(const std::string &AValue)
{
    Write(SUM_UP_READER_ID_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::SumUpAppId()
{
    return Text(SUM_UP_APP_ID_KEY);
}

void TCoreSettingsStore::SetSumUpAppId(const std::string &AValue)
{
    Write(SUM_UP_APP_ID_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::SumUpDescription()
{
    return Text(SUM_UP_DESCRIPTION_KEY);
}

void TCoreSettingsStore::SetSumUpDescription(const std::string &AValue)
{
    Write(SUM_UP_DESCRIPTION_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::SumUpReturnUrl()
{
    return Text(SUM_UP_RETURN_URL_KEY);
}

void TCoreSettingsStore::SetSumUpReturnUrl(const std::string &AValue)
{
    Write(SUM_UP_RETURN_URL_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::WorldpayIpsConnectionMode()
{
    return Text(WORLDPAY_IPS_CONNECTION_MODE_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsConnectionMode(const std::string &AValue)
{
    Write(WORLDPAY_IPS_CONNECTION_MODE_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::WorldpayIpsEnvironment()
{
    return Text(WORLDPAY_IPS_ENVIRONMENT_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsEnvironment(const std::string &AValue)
{
    Write(WORLDPAY_IPS_ENVIRONMENT_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::WorldpayIpsHost()
{
    return Text(WORLDPAY_IPS_HOST_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsHost(const std::string &AValue)
{
    Write(WORLDPAY_IPS_HOST_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::WorldpayIpsPaypointId()
{
    return Text(WORLDPAY_IPS_PAYPOINT_ID_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsPaypointId(const std::string &AValue)
{
    Write(WORLDPAY_IPS_PAYPOINT_ID_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::WorldpayIpsPaypointReference()
{
    return Text(WORLDPAY_IPS_PAYPOINT_REFERENCE_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsPaypointReference(const std::string &AValue)
{
    Write(WORLDPAY_IPS_PAYPOINT_REFERENCE_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::WorldpayIpsPosId()
{
    return Text(WORLDPAY_IPS_POS_ID_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsPosId(const std::string &AValue)
{
    Write(WORLDPAY_IPS_POS_ID_KEY, AValue);
}

std::optional<std::string> TCoreSettingsStore::WorldpayIpsPosReference()
{
    return Text(WORLDPAY_IPS_POS_REFERENCE_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsPosReference(const std::string &AValue)
{
    Write(WORLDPAY_IPS_POS_REFERENCE_KEY, AValue);
}

std::optional<int32_t> TCoreSettingsStore::SumUpMinorUnit()
{
    return WholeNumber(SUM_UP_MINOR_UNIT_KEY);
}

void TCoreSettingsStore::SetSumUpMinorUnit(int32_t AValue)
{
    // std::to_string writes plain decimal text that ParseWholeNumber reads back, e.g. -5 is stored
    // as "-5".
    Write(SUM_UP_MINOR_UNIT_KEY, std::to_string(AValue));
}

std::optional<int32_t> TCoreSettingsStore::SumUpPollTimeoutSeconds()
{
    return WholeNumber(SUM_UP_POLL_TIMEOUT_SECONDS_KEY);
}

void TCoreSettingsStore::SetSumUpPollTimeoutSeconds(int32_t AValue)
{
    Write(SUM_UP_POLL_TIMEOUT_SECONDS_KEY, std::to_string(AValue));
}

std::optional<int32_t> TCoreSettingsStore::SumUpPollIntervalSeconds()
{
    return WholeNumber(SUM_UP_POLL_INTERVAL_SECONDS_KEY);
}

void TCoreSettingsStore::SetSumUpPollIntervalSeconds(int32_t AValue)
{
    Write(SUM_UP_POLL_INTERVAL_SECONDS_KEY, std::to_string(AValue));
}

std::optional<int32_t> TCoreSettingsStore::WorldpayIpsPort()
{
    return WholeNumber(WORLDPAY_IPS_PORT_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsPort(int32_t AValue)
{
    Write(WORLDPAY_IPS_PORT_KEY, std::to_string(AValue));
}

std::optional<int32_t> TCoreSettingsStore::WorldpayIpsConnectTimeoutSeconds()
{
    return WholeNumber(WORLDPAY_IPS_CONNECT_TIMEOUT_SECONDS_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsConnectTimeoutSeconds(int32_t AValue)
{
    Write(WORLDPAY_IPS_CONNECT_TIMEOUT_SECONDS_KEY, std::to_string(AValue));
}

std::optional<int32_t> TCoreSettingsStore::WorldpayIpsResponseTimeoutSeconds()
{
    return WholeNumber(WORLDPAY_IPS_RESPONSE_TIMEOUT_SECONDS_KEY);
}

void TCoreSettingsStore::SetWorldpayIpsResponseTimeoutSeconds(int32_t AValue)
{
    Write(WORLDPAY_IPS_RESPONSE_TIMEOUT_SECONDS_KEY, std::to_string(AValue));
}

bool TCoreSettingsStore::SumUpEnabled()
{
    // An absent key reads as "0", so off; only the exact text "1" is on, so "true" or " 1" read as
    // off, since nothing is trimmed here.
    return Text(SUM_UP_ENABLED_KEY).value_or("0") == "1";
}

void TCoreSettingsStore::SetSumUpEnabled(bool AValue)
{
    // Writes the same two texts the getter compares against.
    Write(SUM_UP_ENABLED_KEY, AValue ? "1" : "0");
}

bool TCoreSettingsStore::WorldpayIpsEnabled()
{
    return Text(WORLDPAY_IPS_ENABLED_KEY).value_or("0") == "1";
}

void TCoreSettingsStore::SetWorldpayIpsEnabled(bool AValue)
{
    Write(WORLDPAY_IPS_ENABLED_KEY, AValue ? "1" : "0");
}

std::string TCoreSettingsStore::SumUpApiKey()
{
    std::string Plain;
    // An absent key passes empty text on; Plain starts empty and is returned as UnprotectSecret
    // left it, without its return value being consulted.
    UnprotectSecret(Text(SUM_UP_API_KEY_KEY).value_or(""), SUM_UP_API_KEY_KEY, Plain);
    return Plain;
}

void TCoreSettingsStore::SetSumUpApiKey(const std::string &APlain)
{
    // The key name given here must match the one given to UnprotectSecret in SumUpApiKey.
    Write(SUM_UP_API_KEY_KEY, ProtectSecret(APlain, SUM_UP_API_KEY_KEY));
}

std::string TCoreSettingsStore::SumUpAffiliateKey()
{
    std::string Plain;
    // Same path as SumUpApiKey, with the affiliate key's name as the protection name.
    UnprotectSecret(Text(SUM_UP_AFFILIATE_KEY_KEY).value_or(""), SUM_UP_AFFILIATE_KEY_KEY, Plain);
    return Plain;
}

void TCoreSettingsStore::SetSumUpAffiliateKey(const std::string &APlain)
{
    Write(SUM_UP_AFFILIATE_KEY_KEY, ProtectSecret(APlain, SUM_UP_AFFILIATE_KEY_KEY));
}

void TCoreSettingsStore::SetSumUpIntegrationMode(const std::string &AValue)
{
    // This key has no getter in the class.
    Write(SUM_UP_INTEGRATION_MODE_KEY, AValue);
}

void TCoreSettingsStore::SetSumUpCurrency(const std::string &AValue)
{
    Write(SUM_UP_CURRENCY_KEY, AValue);
}

void TCoreSettingsStore::SetWorldpayIpsCurrency(const std::string &AValue)
{
    Write(WORLDPAY_IPS_CURRENCY_KEY, AValue);
}

TCoreSettingsStore TCoreStore::Settings()
{
    // Each call builds a fresh view bound to the same TStore; because it holds a reference, it
    // must not outlive that store.
    return TCoreSettingsStore(FStore);
}
