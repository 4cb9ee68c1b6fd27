// Where one HTTPS request's time went, as libcurl timed its steps: for a benchmark to tell a
// slow request's connection, TLS handshake and exchange apart. The request goes exactly as
// PerformHttpsRequest sends it.
#pragma once

#include "uHttpsClient.h"

// Milliseconds from the transfer's start to each step; 0 for a step not reached.
struct THttpsSteps {
    double ConnectedMs = 0.0; // the TCP connection up
    double SecuredMs = 0.0;   // the TLS session up
    double DoneMs = 0.0;      // the answer read whole
};

// PerformHttpsRequest, giving also its steps' times in ASteps.
THttpsResponse PerformTimedHttpsRequest(const THttpsRequest &ARequest,
                                        const THttpsTestRoute *ATestRoute, THttpsSteps &ASteps);
