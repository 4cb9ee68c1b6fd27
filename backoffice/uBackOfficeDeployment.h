// The parts of a back-office answer that change the till's own set-up: the LAN attendance
// provisioning, and a configuration deployment with its acknowledgement. Main thread, no Qt.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

class TDbManager;

// The message a deployment applied (or already applied) is acknowledged with.
inline constexpr char SETTINGS_APPLIED_MESSAGE[] = "Configuration applied by Windows till.";

// Applies the deployment unless its id is at or below the applied version, then records it
// "APPLIED". Raises when the id is below 1, AValues is missing, or the configuration is
// refused or cannot be stored. True when the configuration was written.
bool ApplySettings(TDbManager &AStore, int64_t ADeploymentId,
                   const nlohmann::ordered_json *AValues);
// Nothing for an id of 0 or below.
void RecordSettingsResult(TDbManager &AStore, int64_t ADeploymentId, const std::string &AStatus,
                          const std::string &AMessage);
// Clears the stored acknowledgement when it is the one named; true when it did.
bool ClearSettingsAcknowledgement(TDbManager &AStore, int64_t ADeploymentId);

// The answer's "settings", when it is an object: applied, or recorded "FAILED" with the
// reason. ARepeatSoon is set so the result goes up at once. True when the configuration was
// written.
bool ProcessSettingsDeployment(TDbManager &AStore, const nlohmann::ordered_json &AAnswer,
                               bool &ARepeatSoon);

// The answer's "lan_sync", when it is an object, handed to the LAN provisioning for this till
// group; its error text, or a failure's message, is kept in "lan_attendance_last_error".
// Nothing is kept while no provisioning is connected.
void ProcessLanProvisioning(TDbManager &AStore, const nlohmann::ordered_json &AAnswer);

// The back-office link does not know the LAN sync: main connects the coordinator's
// provisioning here, and tests their own recorder; an empty function disconnects it. Each
// handler is given the store the answer is applied to.
using TLanProvisioningHandler =
    std::function<bool(TDbManager &, const nlohmann::json &, int32_t, std::string &)>;
void SetLanProvisioningHandler(TLanProvisioningHandler AHandler);
// Run after a deployment changed the configuration, so the LAN services read it again.
void SetLanConfigurationChangedHandler(std::function<void(TDbManager &)> AHandler);
