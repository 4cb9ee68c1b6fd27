// The core database's "app_settings" (one text value under each key) and its device id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TStore;

using TCoreSettingValues = std::vector<std::pair<std::string, std::string>>;

// The back office's own records among the settings: how far the sync got, its last attempt,
// success and error, a deployment's acknowledgement, the archive's schedule and the LAN
// provisioning's last error.
enum class TBackOfficeRecord {
    brLastSaleId,
    brLastAttendanceId,
    brSettingsVersion,
    brAckDeploymentId,
    brAckStatus,
    brAckMessage,
    brLastAttemptAt,
    brLastSuccessAt,
    brLastError,
    brStockInCursor,
    brWasteCursor,
    brTransferCursor,
    brArchivePending,
    brArchiveTargetSaleId,
    brArchiveScheduledDate,
    brArchiveAttemptDate,
    brArchiveLastCompletedAt,
    brLanAttendanceLastError,
};
// Its key in "app_settings".
const char *BackOfficeRecordKey(TBackOfficeRecord ARecord);

class TCoreSettingsStore {
public:
    explicit TCoreSettingsStore(TStore &AStore) : FStore(AStore) {}

    // True with the stored value (empty included); false, AValue untouched, when absent.
    bool Read(const std::string &AKey, std::string &AValue);
    // Commits on its own, or joins the write already active.
    void Write(const std::string &AKey, const std::string &AValue);
    // Only inside a write already begun on the core database.
    void WriteInWrite(const std::string &AKey, const std::string &AValue);
    // Every key in order, one commit: a failure keeps none of them.
    void WriteAll(const TCoreSettingValues &AValues);
    // The device id the store writes as the origin of the attendance entries it creates;
    // empty when there is none yet.
    std::string DeviceId();

    // The card provider and card readers' keys, one getter and setter each. A getter gives
    // nothing for a key that is absent (a whole number also for one that is not a whole
    // number); a flag is on only when stored as "1"; each setter commits on its own or joins
    // the write already active.
    std::optional<std::string> ActiveCardProvider();
    void SetActiveCardProvider(const std::string &AValue);
    bool SumUpEnabled();
    void SetSumUpEnabled(bool AValue);
    bool WorldpayIpsEnabled();
    void SetWorldpayIpsEnabled(bool AValue);
    // The two card-reader account keys are stored protected under their own names; a value
    // that cannot be opened (another key file, damage) reads empty, so it is asked again.
    std::string SumUpApiKey();
    void SetSumUpApiKey(const std::string &APlain);
    std::string SumUpAffiliateKey();
    void SetSumUpAffiliateKey(const std::string &APlain);
    std::optional<std::string> SumUpMerchantCode();
    void SetSumUpMerchantCode(const std::string &AValue);
    std::optional<std::string> SumUpReaderId();
    void SetSumUpReaderId(const std::string &AValue);
    std::optional<std::string> SumUpAppId();
    void SetSumUpAppId(const std::string &AValue);
    std::optional<std::string> SumUpDescription();
    void SetSumUpDescription(const std::string &AValue);
    std::optional<std::string> SumUpReturnUrl();
    void SetSumUpReturnUrl(const std::string &AValue);
    std::optional<std::string> WorldpayIpsConnectionMode();
    void SetWorldpayIpsConnectionMode(const std::string &AValue);
    std::optional<std::string> WorldpayIpsEnvironment();
    void SetWorldpayIpsEnvironment(const std::string &AValue);
    std::optional<std::string> WorldpayIpsHost();
    void SetWorldpayIpsHost(const std::string &AValue);
    std::optional<std::string> WorldpayIpsPaypointId();
    void SetWorldpayIpsPaypointId(const std::string &AValue);
    std::optional<std::string> WorldpayIpsPaypointReference();
    void SetWorldpayIpsPaypointReference(const std::string &AValue);
    std::optional<std::string> WorldpayIpsPosId();
    void SetWorldpayIpsPosId(const std::string &AValue);
    std::optional<std::string> WorldpayIpsPosReference();
    void SetWorldpayIpsPosReference(const std::string &AValue);
    std::optional<int32_t> SumUpMinorUnit();
    void SetSumUpMinorUnit(int32_t AValue);
    std::optional<int32_t> SumUpPollTimeoutSeconds();
    void SetSumUpPollTimeoutSeconds(int32_t AValue);
    std::optional<int32_t> SumUpPollIntervalSeconds();
    void SetSumUpPollIntervalSeconds(int32_t AValue);
    std::optional<int32_t> WorldpayIpsPort();
    void SetWorldpayIpsPort(int32_t AValue);
    std::optional<int32_t> WorldpayIpsConnectTimeoutSeconds();
    void SetWorldpayIpsConnectTimeoutSeconds(int32_t AValue);
    std::optional<int32_t> WorldpayIpsResponseTimeoutSeconds();
    void SetWorldpayIpsResponseTimeoutSeconds(int32_t AValue);
    // Written with the others; the till reads none of them back.
    void SetSumUpIntegrationMode(const std::string &AValue);
    void SetSumUpCurrency(const std::string &AValue);
    void SetWorldpayIpsCurrency(const std::string &AValue);

private:
    std::optional<std::string> Text(const char *AKey);
    std::optional<int32_t> WholeNumber(const char *AKey);

    TStore &FStore;
};
