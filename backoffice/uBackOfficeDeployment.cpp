/*
 * Applies a settings deployment found in a back-office answer and keeps its acknowledgement (id,
 * status and message) in settings records; it also passes LAN provisioning data to a hook.
 * ProcessSettingsDeployment extracts "settings" and calls ApplySettings, which applies the values
 * only when the id is newer than the stored settings version and then stores that id. Any error
 * there becomes a FAILED acknowledgement instead of propagating. ClearSettingsAcknowledgement
 * wipes the acknowledgement only when it belongs to the given id.
 */
#include "uBackOfficeDeployment.h"

#include "uBackOfficeConfiguration.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeVerdict.h"
#include "uCoreStore.h"
#include "uDeploymentNames.h"
#include "uStore.h"

#include <exception>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

} // namespace

TBackOfficeDeployment::TBackOfficeDeployment(TStore &AStore, const TBackOfficeLanHooks &ALan)
    : FStore(AStore), FLan(ALan), FSettings(AStore)
{
}

void TBackOfficeDeployment::RecordSettingsResult(int64_t ADeploymentId, const std::string &AStatus,
                                                 const std::string &AMessage) const
{
    // No acknowledgement is kept without a positive id, e.g. when deployment_id is absent and
    // JsonInt64 returns the default 0.
    if (ADeploymentId <= 0)
        return;
    FSettings.Put(TBackOfficeRecord::brAckDeploymentId, std::to_string(ADeploymentId));
    FSettings.Put(TBackOfficeRecord::brAckStatus, AStatus);
    FSettings.Put(TBackOfficeRecord::brAckMessage, AMessage);
}

bool TBackOfficeDeployment::ClearSettingsAcknowledgement(int64_t ADeploymentId) const
{
    // An acknowledgement recorded for a different deployment is left in place.
    if (ADeploymentId <= 0 ||
        FSettings.Int64(TBackOfficeRecord::brAckDeploymentId, 0) != ADeploymentId)
        return false;
    FSettings.Put(TBackOfficeRecord::brAckDeploymentId, "0");
    FSettings.Put(TBackOfficeRecord::brAckStatus, "");
    FSettings.Put(TBackOfficeRecord::brAckMessage, "");
    return true;
}

bool TBackOfficeDeployment::ApplySettings(int64_t ADeploymentId, const TJson *AValues) const
{
    if (ADeploymentId < 1 || !AValues)
        throw EPosError("The settings deployment is invalid.");
    bool Applied = false;
    // Example: once id 5 is stored, a resent 5 or a later 4 skips Apply. The version is put only
    // after Apply returns, so a throwing Apply leaves it unchanged and the same id can be applied
    // again.
    if (FSettings.Int64(TBackOfficeRecord::brSettingsVersion, 0) < ADeploymentId) {
        TBackOfficeConfiguration(FStore).Apply(*AValues);
        FSettings.Put(TBackOfficeRecord::brSettingsVersion, std::to_string(ADeploymentId));
        // The hook is optional.
        if (FLan.ConfigurationChanged)
            FLan.ConfigurationChanged();
        Applied = true;
    }
    // A resent id is not applied again but is still acknowledged. Names this till does not take
    // (a newer service's) fail nothing, but the acknowledgement says they changed nothing.
    std::string Message = SETTINGS_APPLIED_MESSAGE;
    const std::vector<std::string> NotTaken = DeploymentNamesNotTaken(*AValues);
    if (!NotTaken.empty())
        Message += " Not applied: " + DeploymentNamesText(NotTaken) + ".";
    RecordSettingsResult(ADeploymentId, "APPLIED", Message);
    return Applied;
}

bool TBackOfficeDeployment::ProcessSettingsDeployment(const TJson &AAnswer, bool &ARepeatSoon) const
{
    const auto Settings = AAnswer.find("settings");
    if (Settings == AAnswer.end() || !Settings->is_object())
        return false;
    // Read before the try so that the failure path can acknowledge the same id.
    const int64_t DeploymentId = JsonInt64(&*Settings, "deployment_id", 0);
    bool Applied = false;
    try {
        const auto Values = Settings->find("values");
        if (Values == Settings->end() || !Values->is_object())
            throw EPosError("The settings deployment has no values.");
        Applied = ApplySettings(DeploymentId, &*Values);
    } catch (const std::exception &Error) {
        // The exception text becomes the acknowledgement message and is not rethrown.
        RecordSettingsResult(DeploymentId, "FAILED", Error.what());
    }
    // Set whenever a settings object was present, whether applying it succeeded or failed.
    ARepeatSoon = true;
    return Applied;
}

void TBackOfficeDeployment::ProcessLanProvisioning(const TJson &AAnswer) const
{
    const auto LanSync = AAnswer.find("lan_sync");
    // Nothing happens without a lan_sync object and a provisioning hook.
    if (LanSync == AAnswer.end() || !LanSync->is_object() || !FLan.Provisioning)
        return;
    std::string Error;
    try {
        // Read inside the try, so a failure to load preferences is also stored as the error.
        const int32_t TillGroup = FStore.Core().LoadPreferences().TillGroupNumber;
        // The coordinator reads its own JSON flavour; the object is small.
        const nlohmann::json Data = nlohmann::json::parse(LanSync->dump());
        FLan.Provisioning(Data, TillGroup, Error);
    } catch (const std::exception &Failure) {
        Error = Failure.what();
    }
    // Runs on each call that reaches provisioning, so a successful run overwrites an earlier error
    // with the text of an empty one.
    FSettings.Put(TBackOfficeRecord::brLanAttendanceLastError, BackOfficeErrorText(Error));
}
