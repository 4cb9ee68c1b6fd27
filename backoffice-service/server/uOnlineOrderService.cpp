#include "uOnlineOrderService.h"

#include <exception>

std::string WithOnlineOrders(IBackOfficeStore &AStore, const TBackOfficeTill &ATill,
                             const TBackOfficeRequest &ARequest, const std::string &AAnswer,
                             std::string &ALogLine)
{
    try {
        const TOnlineOrderExchange Exchange =
            AStore.ExchangeOnlineOrders(ATill, ARequest.OnlineOrderAcknowledgements);
        if (!Exchange.AcceptedKeys.empty())
            ALogLine += ", " + std::to_string(Exchange.AcceptedKeys.size()) +
                        " online-order outcomes";
        if (ARequest.SkippedOnlineOrderAcknowledgements > 0)
            ALogLine += ", " + std::to_string(ARequest.SkippedOnlineOrderAcknowledgements) +
                        " online-order outcomes not understood";
        if (!Exchange.Orders.empty())
            ALogLine += ", " + std::to_string(Exchange.Orders.size()) + " online orders sent";
        return WithOnlineOrderKeys(AAnswer, ARequest.HasOnlineOrderAcknowledgements,
                                   Exchange.AcceptedKeys, Exchange.Orders);
    } catch (const std::exception &Error) {
        ALogLine += std::string(", online orders not exchanged: ") + Error.what();
        return AAnswer;
    }
}
