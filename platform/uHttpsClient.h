// One HTTPS request over libcurl, for the card-reader service and the back office: a fixed
// host, HTTP/1.1, the peer's certificate and host name always checked, no redirect followed,
// no cache, the proxy of the environment, a limit on connecting and a limit on any stall
// while sending or receiving. Each call makes and frees its own connection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct THttpsRequest {
    std::string Method; // "GET" or "POST"
    std::string Host;   // the caller's fixed host name
    uint16_t Port = 443;
    std::string Path; // begins with "/"; printable ASCII only
    // Whole header lines ("Name: value") added to Host, User-Agent and, for a POST,
    // Content-Length.
    std::vector<std::string> Headers;
    std::string Body;
    std::string UserAgent;
    int32_t ConnectTimeoutMs = 15000;
    // How long sending or receiving may go without a byte moving.
    int32_t StallTimeoutMs = 15000;
    size_t MaxResponseBytes = 8 * 1024 * 1024;
};

// Where a failed request stopped.
enum class THttpsFailure {
    hfNone,
    hfRefused,  // the request itself was refused before anything was opened
    hfSetup,    // the client could not be prepared
    hfConnect,  // name lookup, connection, TLS handshake or certificate check
    hfNoAnswer, // no status line: timed out, dropped or failed while sending or waiting
    hfRead,     // the answer began but could not be read whole
};

struct THttpsResponse {
    bool Answered = false; // a status line and the whole body arrived
    int32_t StatusCode = 0;
    std::string Body;
    // Whether any byte of the HTTP request may have left the till. False only when the
    // request was refused or stopped before the TLS session to the host was up.
    bool RequestSent = false;
    THttpsFailure Failure = THttpsFailure::hfNone;
    std::string Detail; // libcurl's own words, for a log; never shown to the clerk
    // Why it failed, in words for whoever looks after the machine ("the certificate of
    // backoffice.zelko-epos.com is not trusted by this till"); empty on success.
    std::string Cause;
};

// For tests only: send the connection to a local stand-in of the host and trust only the
// given certificate authority. The URL, host name, SNI and every check stay as they are.
struct THttpsTestRoute {
    std::string Address; // "127.0.0.1"
    uint16_t Port = 0;
    std::string CaFile; // PEM file of the one trusted authority
    // The local address to connect from ("127.0.1.7"), so a benchmark's simulated tills come
    // from addresses of their own; empty: the system's choice.
    std::string SourceAddress;
};

// Performs the request; ATestRoute is null outside tests. Never throws.
THttpsResponse PerformHttpsRequest(const THttpsRequest &ARequest,
                                   const THttpsTestRoute *ATestRoute = nullptr);
