#include "uDeploymentService.h"

#include <exception>

std::string WithDeployment(IBackOfficeStore &AStore, const TBackOfficeTill &ATill,
                           const TBackOfficeRequest &ARequest, const std::string &AAnswer,
                           std::string &ALogLine)
{
    try {
        const TDeploymentExchange Exchange =
            AStore.ExchangeDeployment(ATill, ARequest.SettingsAcknowledgement);
        if (Exchange.AcknowledgedId > 0)
            ALogLine += ", deployment " + std::to_string(Exchange.AcknowledgedId) + " " +
                        ARequest.SettingsAcknowledgement->Status;
        if (Exchange.PendingId > 0)
            ALogLine += ", deployment " + std::to_string(Exchange.PendingId) + " sent";
        return WithDeploymentKeys(AAnswer, Exchange.AcknowledgedId, Exchange.PendingId,
                                  Exchange.PendingValues);
    } catch (const std::exception &Error) {
        ALogLine += std::string(", deployment not exchanged: ") + Error.what();
        return AAnswer;
    }
}
