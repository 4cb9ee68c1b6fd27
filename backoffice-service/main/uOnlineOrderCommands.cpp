#include "uOnlineOrderCommands.h"

#include <nlohmann/json.hpp>

#include <ostream>

void AddOnlineOrder(IBackOfficeStore &AStore, const std::string &AEmailKey,
                    const std::string &ATill, const std::string &AOrderText, std::ostream &AOut)
{
    std::string OrderKey;
    const std::string Order = ReadOnlineOrderToQueue(AOrderText, OrderKey);
    AStore.QueueOnlineOrder(AEmailKey, ATill, OrderKey, Order);
    AOut << "Order queued; the till takes it with its next sync." << std::endl;
}

void ListOnlineOrders(IBackOfficeStore &AStore, const std::string &AEmailKey, std::ostream &AOut)
{
    for (const TQueuedOnlineOrder &Order : AStore.OnlineOrdersOf(AEmailKey)) {
        const nlohmann::ordered_json Line = {
            {"till_name", Order.TillName},        {"order_key", Order.OrderKey},
            {"queued_at", Order.QueuedAt},        {"status", Order.Status},
            {"local_bill_id", Order.LocalBillId}, {"message", Order.Message},
            {"outcome_at", Order.OutcomeAt}};
        AOut << Line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    AOut.flush();
}
