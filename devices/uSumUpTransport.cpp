/*
 * Implements the libcurl transport. Before anything is sent, Execute refuses any address outside
 * SUMUP_API_BASE, any method other than GET or POST, and any key that is blank or holds a control
 * character. It then builds one THttpsRequest for the fixed host and turns each failure kind into
 * a single sentence. A transport built with a test route passes that route to PerformHttpsRequest;
 * the default one passes null.
 */
#include "uSumUpTransport.h"

#include "uMoneyText.h"

#include <utility>
#include <vector>

const char *const SUMUP_API_HOST = "api.sumup.com";
const char *const SUMUP_API_BASE = "https://api.sumup.com/";
const char *const SUMUP_USER_AGENT = "Zelko EPOS SumUp";

namespace {

constexpr int32_t DEFAULT_TIMEOUT_MS = 15000;
const char ADDRESS_REJECTED[] = "The SumUp request address was rejected.";

bool HasControlCharacter(const std::string &AText)
{
    // Bytes 0x80 and above are negative where char is signed, and the >= 0 test keeps UTF-8 bytes
    // from counting as control characters.
    for (const char Character : AText)
        if ((Character >= 0 && Character < ' ') || Character == 0x7F)
            return true;
    return false;
}

} // namespace

// Only this constructor sets FTestRouted, which decides whether Execute passes FTestRoute.
TSumUpCurlTransport::TSumUpCurlTransport(const THttpsTestRoute &ATestRoute)
    : FTestRouted(true), FTestRoute(ATestRoute)
{
}

bool TSumUpCurlTransport::Execute(const std::string &AMethod, const std::string &AUrl,
                                  const std::string &AApiKey, const std::string &ARequestBody,
                                  int32_t ATimeoutMs, int32_t &AStatusCode,
                                  std::string &AResponseBody, std::string &AError,
                                  bool &ARequestSent)
{
    // Reset first; every early return below therefore leaves ARequestSent false.
    AStatusCode = 0;
    AResponseBody.clear();
    AError.clear();
    ARequestSent = false;

    const std::string Base = SUMUP_API_BASE;
    if (AUrl.size() < Base.size() || !SameTextIgnoringCase(AUrl.substr(0, Base.size()), Base)) {
        AError = ADDRESS_REJECTED;
        return false;
    }
    const std::string Path = "/" + AUrl.substr(Base.size());
    // A line break in the path would end the request line and begin a header.
    if (Path.find_first_of("\r\n") != std::string::npos) {
        AError = ADDRESS_REJECTED;
        return false;
    }
    const std::string Method = UpperText(TrimText(AMethod));
    if (Method != "GET" && Method != "POST") {
        AError = "The SumUp HTTP method was rejected.";
        return false;
    }
    const std::string ApiKey = TrimText(AApiKey);
    if (ApiKey.empty()) {
        AError = "The SumUp API key is not set.";
        return false;
    }
    // A line break in the key would end the header and start another.
    if (HasControlCharacter(ApiKey)) {
        AError = "The SumUp API key was rejected.";
        return false;
    }

    THttpsRequest Request;
    Request.Method = Method;
    // The host is always the fixed one, and the URL supplies only the path.
    Request.Host = SUMUP_API_HOST;
    Request.Path = Path;
    Request.UserAgent = SUMUP_USER_AGENT;
    Request.Headers = {"Authorization: Bearer " + ApiKey, "Accept: application/json"};
    if (Method == "POST") {
        Request.Headers.push_back("Content-Type: application/json; charset=utf-8");
        Request.Body = ARequestBody;
    }
    // A timeout of 500 becomes 15000 and one of 20000 stays; the same value limits both connecting
    // and each stall.
    const int32_t Timeout = ATimeoutMs < 1000 ? DEFAULT_TIMEOUT_MS : ATimeoutMs;
    Request.ConnectTimeoutMs = Timeout;
    Request.StallTimeoutMs = Timeout;

    THttpsResponse Response = PerformHttpsRequest(Request, FTestRouted ? &FTestRoute : nullptr);
    // Copied before the failure check, so a failed call still reports whether the request may have
    // gone out.
    ARequestSent = Response.RequestSent;
    switch (Response.Failure) {
    // Any status, 4xx and 5xx included, counts as an answer; only the transport failures below
    // return false.
    case THttpsFailure::hfNone:
        AStatusCode = Response.StatusCode;
        AResponseBody = std::move(Response.Body);
        return true;
    case THttpsFailure::hfRefused:
        AError = ADDRESS_REJECTED;
        return false;
    case THttpsFailure::hfSetup:
        AError = "Unable to open the secure SumUp request.";
        return false;
    case THttpsFailure::hfConnect:
        AError = "Unable to connect securely to SumUp.";
        return false;
    case THttpsFailure::hfNoAnswer:
        AError = "SumUp did not respond before the secure request timed out.";
        return false;
    case THttpsFailure::hfRead:
        AError = "Unable to read the SumUp response.";
        return false;
    }
    AError = "The secure SumUp request failed.";
    return false;
}
