/*
 * Logs the online-order counts of a sync, then leaves building the answer to WithOnlineOrderKeys
 * with the request's acknowledgement flag, accepted keys and pending orders.
 */
#include "uOnlineOrderService.h"

std::string WithOnlineOrders(const TOnlineOrderExchange &AExchange,
                             const TBackOfficeRequest &ARequest, const std::string &AAnswer,
                             std::string &ALogLine)
{
    // Each count is logged only when nonzero, so a sync with no online-order traffic leaves
    // ALogLine unchanged.
    if (!AExchange.AcceptedKeys.empty())
        ALogLine += ", " + std::to_string(AExchange.AcceptedKeys.size()) + " online-order outcomes";
    if (ARequest.SkippedOnlineOrderAcknowledgements > 0)
        ALogLine += ", " + std::to_string(ARequest.SkippedOnlineOrderAcknowledgements) +
                    " online-order outcomes not understood";
    if (!AExchange.Orders.empty())
        ALogLine += ", " + std::to_string(AExchange.Orders.size()) + " online orders sent";
    return WithOnlineOrderKeys(AAnswer, ARequest.HasOnlineOrderAcknowledgements,
                               AExchange.AcceptedKeys, AExchange.Orders);
}
