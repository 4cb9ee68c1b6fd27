// Online orders between the back office and its tills: the orders it queues for a till, and
// the outcomes the till reports for them under "online_order_acknowledgements".
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

// Largest order queued, and most orders one answer carries; the rest follow in later answers.
constexpr size_t BACKOFFICE_MAX_ORDER_BYTES = 256 * 1024;
constexpr int BACKOFFICE_ORDERS_PER_ANSWER = 100;

// What became of one order at the till: "RECEIVED" with its bill, or "REJECTED" with the
// reason; the message grows as its kitchen ticket prints or fails.
struct TOnlineOrderAcknowledgement {
    std::string OrderKey; // as the till sent it
    std::string Status;
    int64_t LocalBillId = 0;
    std::string Message;
};

// Reads "online_order_acknowledgements" of a request. False when it is there but not an
// array; an element not in the expected form is left out (not accepted, so the till sends it
// again) and counted in ASkipped.
bool ReadOnlineOrderAcknowledgements(const nlohmann::json &ADocument, bool &ACarried,
                                     std::vector<TOnlineOrderAcknowledgement> &AAcknowledgements,
                                     int &ASkipped);

// An order as `order add` takes it: one JSON object with a non-empty "order_key" that the till
// would import (its bill, lines and totals checked by the till's own rules). Gives the order's
// text to queue and its key (trimmed, as the till keeps it); throws EPosError with the reason
// otherwise. Only the till's currency is left for the till to compare.
std::string ReadOnlineOrderToQueue(const std::string &AText, std::string &AOrderKey);

// The sync answer AAnswer (JSON text) with the keys of the outcomes stored now under
// "accepted_online_order_keys" (when the request carried outcomes) and the orders still
// waiting for the till under "online_orders" (when there are any).
std::string WithOnlineOrderKeys(const std::string &AAnswer, bool ACarried,
                                const std::vector<std::string> &AAcceptedKeys,
                                const std::vector<std::string> &AOrders);
