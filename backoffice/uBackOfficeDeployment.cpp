#include "uBackOfficeDeployment.h"

#include "uBackOfficeConfiguration.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeVerdict.h"
#include "uCoreStore.h"
#include "uStore.h"

#include <exception>

namespace {

using TJson = nlohmann::ordered_json;

} // namespace

void RecordSettingsResult(TStore &AStore, int64_t ADeploymentId, const std::string &AStatus,
                          const std::string &AMessage)
{
    if (ADeploymentId <= 0)
        return;
    PutCoreSetting(AStore, "backoffice_ack_deployment_id", std::to_string(ADeploymentId));
    PutCoreSetting(AStore, "backoffice_ack_status", AStatus);
    PutCoreSetting(AStore, "backoffice_ack_message", AMessage);
}

bool ClearSettingsAcknowledgement(TStore &AStore, int64_t ADeploymentId)
{
    if (ADeploymentId <= 0 ||
        CoreInt64Setting(AStore, "backoffice_ack_deployment_id", 0) != ADeploymentId)
        return false;
    PutCoreSetting(AStore, "backoffice_ack_deployment_id", "0");
    PutCoreSetting(AStore, "backoffice_ack_status", "");
    PutCoreSetting(AStore, "backoffice_ack_message", "");
    return true;
}

bool ApplySettings(TStore &AStore, const TBackOfficeLanHooks &ALan, int64_t ADeploymentId,
                   const TJson *AValues)
{
    if (ADeploymentId < 1 || !AValues)
        throw EPosError("The settings deployment is invalid.");
    bool Applied = false;
    if (CoreInt64Setting(AStore, "backoffice_settings_version", 0) < ADeploymentId) {
        ApplyBackOfficeConfiguration(AStore, *AValues);
        PutCoreSetting(AStore, "backoffice_settings_version", std::to_string(ADeploymentId));
        if (ALan.ConfigurationChanged)
            ALan.ConfigurationChanged();
        Applied = true;
    }
    // A resent id is not applied again but is still acknowledged.
    RecordSettingsResult(AStore, ADeploymentId, "APPLIED", SETTINGS_APPLIED_MESSAGE);
    return Applied;
}

bool ProcessSettingsDeployment(TStore &AStore, const TBackOfficeLanHooks &ALan,
                               const TJson &AAnswer, bool &ARepeatSoon)
{
    const auto Settings = AAnswer.find("settings");
    if (Settings == AAnswer.end() || !Settings->is_object())
        return false;
    const int64_t DeploymentId = JsonInt64(&*Settings, "deployment_id", 0);
    bool Applied = false;
    try {
        const auto Values = Settings->find("values");
        if (Values == Settings->end() || !Values->is_object())
            throw EPosError("The settings deployment has no values.");
        Applied = ApplySettings(AStore, ALan, DeploymentId, &*Values);
    } catch (const std::exception &Error) {
        RecordSettingsResult(AStore, DeploymentId, "FAILED", Error.what());
    }
    ARepeatSoon = true;
    return Applied;
}

void ProcessLanProvisioning(TStore &AStore, const TBackOfficeLanHooks &ALan, const TJson &AAnswer)
{
    const auto LanSync = AAnswer.find("lan_sync");
    if (LanSync == AAnswer.end() || !LanSync->is_object() || !ALan.Provisioning)
        return;
    std::string Error;
    try {
        const int32_t TillGroup = AStore.Core().LoadPreferences().TillGroupNumber;
        // The coordinator reads its own JSON flavour; the object is small.
        const nlohmann::json Data = nlohmann::json::parse(LanSync->dump());
        ALan.Provisioning(Data, TillGroup, Error);
    } catch (const std::exception &Failure) {
        Error = Failure.what();
    }
    PutCoreSetting(AStore, "lan_attendance_last_error", BackOfficeErrorText(Error));
}
