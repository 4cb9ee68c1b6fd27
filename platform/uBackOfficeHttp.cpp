#include "uBackOfficeHttp.h"

#include <mutex>
#include <optional>

const char BACKOFFICE_HOST[] = "backoffice.zelko-epos.com";

namespace {

constexpr int32_t TIMEOUT_MS = 12000;
// An answer may carry a whole configuration deployment; the service takes requests as large.
constexpr size_t MAX_ANSWER_BYTES = 64 * 1024 * 1024;

std::mutex GRouteLock;
std::optional<THttpsTestRoute> GTestRoute;
int32_t GStallTimeoutMs = TIMEOUT_MS;

} // namespace

void SetBackOfficeTestRoute(const THttpsTestRoute *ARoute, int32_t AStallTimeoutMs)
{
    std::lock_guard<std::mutex> Guard(GRouteLock);
    if (ARoute)
        GTestRoute = *ARoute;
    else
        GTestRoute.reset();
    GStallTimeoutMs = ARoute ? AStallTimeoutMs : TIMEOUT_MS;
}

THttpsRequest BackOfficeHttpsRequest(const std::string &APath, const std::string &ABody)
{
    THttpsRequest Request;
    Request.Method = "POST";
    Request.Host = BACKOFFICE_HOST;
    Request.Path = APath;
    Request.Headers = {"Content-Type: application/json", "Accept: application/json"};
    Request.Body = ABody;
    Request.UserAgent = "Zelko EPOS";
    Request.ConnectTimeoutMs = TIMEOUT_MS;
    Request.StallTimeoutMs = TIMEOUT_MS;
    Request.MaxResponseBytes = MAX_ANSWER_BYTES;
    return Request;
}

bool PostZelkoEposJson(const std::string &APath, const std::string &ABody, std::string &AResponse,
                       std::string &AError)
{
    AResponse.clear();
    AError.clear();
    THttpsRequest Request = BackOfficeHttpsRequest(APath, ABody);
    std::optional<THttpsTestRoute> Route;
    {
        std::lock_guard<std::mutex> Guard(GRouteLock);
        Route = GTestRoute;
        Request.StallTimeoutMs = GStallTimeoutMs;
    }

    THttpsResponse Response = PerformHttpsRequest(Request, Route ? &*Route : nullptr);
    switch (Response.Failure) {
    case THttpsFailure::hfNone:
        AResponse = std::move(Response.Body);
        return true;
    case THttpsFailure::hfSetup:
        AError = "Unable to initialise internet access.";
        break;
    case THttpsFailure::hfRefused:
        AError = "Opening the Back Office request failed.";
        break;
    case THttpsFailure::hfConnect:
    case THttpsFailure::hfNoAnswer:
        AError = "The Back Office service did not respond.";
        break;
    case THttpsFailure::hfRead:
        AError = "Reading the Back Office service's response failed.";
        break;
    }
    return false;
}
