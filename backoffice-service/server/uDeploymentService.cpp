/*
 * Adds the deployment a sync acknowledged, and any deployment now sent, to its log line and
 * answer.
 */
#include "uDeploymentService.h"

std::string WithDeployment(const TDeploymentExchange &AExchange, const TBackOfficeRequest &ARequest,
                           const std::string &AAnswer, std::string &ALogLine)
{
    // An id of 0 or less means none; an acknowledged id reads its status from the request's
    // acknowledgement.
    if (AExchange.AcknowledgedId > 0)
        ALogLine += ", deployment " + std::to_string(AExchange.AcknowledgedId) + " " +
                    ARequest.SettingsAcknowledgement->Status;
    if (AExchange.PendingId > 0)
        ALogLine += ", deployment " + std::to_string(AExchange.PendingId) + " sent";
    return WithDeploymentKeys(AAnswer, AExchange.AcknowledgedId, AExchange.PendingId,
                              AExchange.PendingValues);
}
