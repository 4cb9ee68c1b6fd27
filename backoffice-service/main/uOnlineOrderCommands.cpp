/*
 * Queues an online order for a till and lists an account's queued orders as JSON lines. Each order
 * still queued also gets a reason built from what its till said at its last sync.
 */
#include "uOnlineOrderCommands.h"

#include <nlohmann/json.hpp>

#include <ostream>

void AddOnlineOrder(IBackOfficeStore &AStore, const std::string &AEmailKey,
                    const std::string &ATill, const std::string &AOrderText, std::ostream &AOut)
{
    std::string OrderKey;
    // The reading fills OrderKey, which goes to the store beside the order text it returns.
    const std::string Order = ReadOnlineOrderToQueue(AOrderText, OrderKey);
    AStore.QueueOnlineOrder(AEmailKey, ATill, OrderKey, Order);
    AOut << "Order queued; the till takes it with its next sync." << std::endl;
}

namespace {

const char TILL_TAKES_ORDERS[] =
    "The till takes orders only while daily reconciliation is on and its till is open";

// Why a queued order still waits, from what its till said at its last sync.
std::string WaitingReason(const TQueuedOnlineOrder &AOrder)
{
    // The checks run in order: no sync yet, reconciliation not reported, reported off, till not
    // open. An empty field means the till said nothing, and only "1" counts as on or open.
    if (AOrder.TillLastSyncAt.empty())
        return std::string(TILL_TAKES_ORDERS) + "; the till has not synced yet.";
    const std::string At = "at its last sync (" + AOrder.TillLastSyncAt + ") ";
    if (AOrder.TillReconciliationEnabled.empty())
        return std::string(TILL_TAKES_ORDERS) + "; it takes this one with its next sync if so.";
    if (AOrder.TillReconciliationEnabled != "1")
        return std::string(TILL_TAKES_ORDERS) + "; " + At + "daily reconciliation was off.";
    if (AOrder.TillReconciliationOpen != "1")
        return std::string(TILL_TAKES_ORDERS) + "; " + At + "its till was not open.";
    return "The till takes it with its next sync: " + At +
           "daily reconciliation was on and its till open.";
}

} // namespace

void ListOnlineOrders(IBackOfficeStore &AStore, const std::string &AEmailKey, std::ostream &AOut)
{
    for (const TQueuedOnlineOrder &Order : AStore.OnlineOrdersOf(AEmailKey)) {
        nlohmann::ordered_json Line = {
            {"till_name", Order.TillName},        {"order_key", Order.OrderKey},
            {"queued_at", Order.QueuedAt},        {"status", Order.Status},
            {"local_bill_id", Order.LocalBillId}, {"message", Order.Message},
            {"outcome_at", Order.OutcomeAt}};
        // Only orders with status QUEUED get "waiting"; the others show only their stored outcome.
        if (Order.Status == "QUEUED")
            Line["waiting"] = WaitingReason(Order);
        // Text that is not UTF-8 is replaced rather than making dump throw.
        AOut << Line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    AOut.flush();
}
