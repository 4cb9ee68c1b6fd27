// What the back office keeps of configuration deployments: each one queued for one till, sent
// with every sync until the till acknowledges it, and what the till last said of it.
#pragma once

#include <cstdint>
#include <string>

// One queued deployment and the till's word on it.
struct TQueuedDeployment {
    int64_t Id = 0;
    std::string TillName;
    std::string Source; // "till NAME" or "file"
    std::string QueuedAt;
    std::string Status; // "QUEUED" until the till acknowledges, then the till's status
    std::string Message;
    std::string AcknowledgedAt; // empty while queued
};

// A sync's deployment part: the acknowledged id (0 for none) and the deployment still waiting
// for the till (0 for none) with its configuration text.
struct TDeploymentExchange {
    int64_t AcknowledgedId = 0;
    int64_t PendingId = 0;
    std::string PendingValues;
};
