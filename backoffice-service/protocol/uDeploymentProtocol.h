// Configuration deployments in the sync exchange: the till's word on the last one it was sent,
// and the one still waiting for it, carried in the answer until it is acknowledged.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>

struct TSettingsAcknowledgement {
    int64_t DeploymentId = 0;
    std::string Status; // "APPLIED" or "FAILED" as the till sends it
    std::string Message;
};

// The request's "settings_ack"; none when it is absent or not in the expected form (the till
// sends it again with its next sync).
std::optional<TSettingsAcknowledgement>
ReadSettingsAcknowledgement(const nlohmann::json &ADocument);

// The configuration a deployment carries, from a file's text: the canonical text of its JSON
// object. Throws EPosError when it is not one, when it names what the till does not take, or
// when it names no section or preference.
std::string ReadDeploymentValues(const std::string &AText);

// AAnswer with the acknowledged deployment's id (when AAcknowledgedId > 0) and the deployment
// waiting for the till (when APendingId > 0; AValues its configuration text).
std::string WithDeploymentKeys(const std::string &AAnswer, int64_t AAcknowledgedId,
                               int64_t APendingId, const std::string &AValues);
