// The one way the card-reader client reaches the SumUp service: an HTTPS request to the
// service's fixed API host. The client holds its transport by shared reference, so tests and
// later callers may hand it another.
#pragma once

#include "uHttpsClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Every request address begins with this base; it is also the only host connected to.
extern const char *const SUMUP_API_HOST;
extern const char *const SUMUP_API_BASE;
extern const char *const SUMUP_USER_AGENT;

class ISumUpHttpTransport {
public:
    virtual ~ISumUpHttpTransport() = default;
    // One request. True when an answer came, whatever its status; false with one sentence in
    // AError. ARequestSent tells whether any byte of the request may have left the till: false
    // for refused input and for a failed name lookup, connection, TLS handshake or certificate
    // check.
    virtual bool Execute(const std::string &AMethod, const std::string &AUrl,
                         const std::string &AApiKey, const std::string &ARequestBody,
                         int32_t ATimeoutMs, int32_t &AStatusCode, std::string &AResponseBody,
                         std::string &AError, bool &ARequestSent) = 0;
};

// The transport over libcurl (uHttpsClient.h): GET or POST to the API host on port 443 with
// the bearer key, "Accept: application/json", a JSON body for a POST, no redirect followed and
// the certificate and host name always checked. ATimeoutMs limits connecting and each stall
// of sending or receiving; below 1000 it is 15000.
class TSumUpCurlTransport : public ISumUpHttpTransport {
public:
    TSumUpCurlTransport() = default;
    // For tests only: the service's stand-in on a local port, trusted through its own
    // certificate authority alone. Addresses and checks are those of the real service.
    explicit TSumUpCurlTransport(const THttpsTestRoute &ATestRoute);

    bool Execute(const std::string &AMethod, const std::string &AUrl, const std::string &AApiKey,
                 const std::string &ARequestBody, int32_t ATimeoutMs, int32_t &AStatusCode,
                 std::string &AResponseBody, std::string &AError, bool &ARequestSent) override;

private:
    bool FTestRouted = false;
    THttpsTestRoute FTestRoute;
};

// Makes the transport for each client its owner builds; the program's makes a new
// TSumUpCurlTransport, a test's what it wants.
using TSumUpTransportFactory = std::function<std::shared_ptr<ISumUpHttpTransport>()>;
