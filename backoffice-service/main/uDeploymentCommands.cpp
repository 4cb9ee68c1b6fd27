/*
 * Queues a deployment for a till and lists an account's deployments, one JSON line each, passing
 * on only what IBackOfficeStore takes and returns.
 */
#include "uDeploymentCommands.h"

#include <nlohmann/json.hpp>

#include <ostream>

void AddDeployment(IBackOfficeStore &AStore, const std::string &AEmailKey, const std::string &ATill,
                   const std::string &AFromTill, const std::string &AValuesText, std::ostream &AOut)
{
    // With --from-till the store takes that till's last sent configuration, so the values text is
    // read only when AFromTill is empty, and an empty string is passed otherwise.
    const std::string Values = AFromTill.empty() ? ReadDeploymentValues(AValuesText) : "";
    const int64_t Id = AStore.QueueDeployment(AEmailKey, ATill, AFromTill, Values);
    AOut << "Deployment " << Id << " queued; the till applies it with its next sync." << std::endl;
}

void ListDeployments(IBackOfficeStore &AStore, const std::string &AEmailKey, std::ostream &AOut)
{
    for (const TQueuedDeployment &Deployment : AStore.DeploymentsOf(AEmailKey)) {
        const nlohmann::ordered_json Line = {{"deployment_id", Deployment.Id},
                                             {"till_name", Deployment.TillName},
                                             {"source", Deployment.Source},
                                             {"queued_at", Deployment.QueuedAt},
                                             {"status", Deployment.Status},
                                             {"message", Deployment.Message},
                                             {"acknowledged_at", Deployment.AcknowledgedAt}};
        // Any field text that is not UTF-8 is replaced rather than making dump throw.
        AOut << Line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    AOut.flush();
}
