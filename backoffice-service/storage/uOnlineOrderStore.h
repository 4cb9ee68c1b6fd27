// What the back office keeps of online orders: each order queued for one till until the till
// reports what became of it, and every outcome the till reported, in the order heard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One queued order and the latest outcome heard for it.
struct TQueuedOnlineOrder {
    std::string TillName;
    std::string OrderKey;
    std::string QueuedAt;
    std::string Status; // "QUEUED" until the till reports, then the till's status
    int64_t LocalBillId = 0;
    std::string Message;
    std::string OutcomeAt; // empty while queued
    // What the till said at its last sync (empty while it has not synced): whether daily
    // reconciliation was on and a till session open. "" for not said.
    std::string TillLastSyncAt;
    std::string TillReconciliationEnabled; // "1", "0" or ""
    std::string TillReconciliationOpen;
};

// A sync's online-order part: the keys whose outcomes are stored now, and the orders the till
// still has to take (their texts, oldest first).
struct TOnlineOrderExchange {
    std::vector<std::string> AcceptedKeys;
    std::vector<std::string> Orders;
};
