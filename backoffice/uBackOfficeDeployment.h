// The parts of a back-office answer that change the till's own set-up: the LAN attendance
// provisioning, and a configuration deployment with its acknowledgement. Main thread, no Qt.
#pragma once

#include "uBackOfficeSettings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

class TStore;

// The message a deployment applied (or already applied) is acknowledged with.
inline constexpr char SETTINGS_APPLIED_MESSAGE[] = "Configuration applied by Windows till.";

// Where the LAN parts of an answer go. The back-office link does not know the LAN sync: the
// till's services connect the coordinator's provisioning and restarts here, a test its own
// recorder; an empty function leaves its part out.
struct TBackOfficeLanHooks {
    // The "lan_sync" object for a till group; true when new provisioning was stored, false
    // with the refusal's sentence or none.
    std::function<bool(const nlohmann::json &, int32_t, std::string &)> Provisioning;
    // Run after a deployment changed the configuration, so the LAN services read it again.
    std::function<void()> ConfigurationChanged;
};

// The deployments and LAN provisioning of the answers, applied to the store the object is
// built with; the LAN parts go to ALan. Both outlive the object.
class TBackOfficeDeployment {
public:
    TBackOfficeDeployment(TStore &AStore, const TBackOfficeLanHooks &ALan);

    // Applies the deployment unless its id is at or below the applied version, then records it
    // "APPLIED" (naming what of it this till does not take, if anything) and tells the LAN
    // hooks the configuration changed. Raises when the id is below 1, AValues is missing, or
    // the configuration is refused or cannot be stored. True when the configuration was
    // written.
    bool ApplySettings(int64_t ADeploymentId, const nlohmann::ordered_json *AValues) const;
    // Nothing for an id of 0 or below.
    void RecordSettingsResult(int64_t ADeploymentId, const std::string &AStatus,
                              const std::string &AMessage) const;
    // Clears the stored acknowledgement when it is the one named; true when it did.
    bool ClearSettingsAcknowledgement(int64_t ADeploymentId) const;

    // The answer's "settings", when it is an object: applied, or recorded "FAILED" with the
    // reason. ARepeatSoon is set so the result goes up at once. True when the configuration
    // was written.
    bool ProcessSettingsDeployment(const nlohmann::ordered_json &AAnswer, bool &ARepeatSoon) const;

    // The answer's "lan_sync", when it is an object, handed to the provisioning hook for this
    // till group; its error text, or a failure's message, is kept as the
    // LAN provisioning's last error. Nothing is kept without a provisioning hook.
    void ProcessLanProvisioning(const nlohmann::ordered_json &AAnswer) const;

private:
    TStore &FStore;
    const TBackOfficeLanHooks &FLan;
    const TBackOfficeSettings FSettings;
};
