/*
 * Builds the back office POST request and turns the HTTPS client's result into success or failure,
 * with a short reason for the clerk. Every post goes through PostThrough, which also keeps a
 * fuller cause per thread for LastBackOfficePostCause and writes it to the log. The plain post
 * uses no test route and the 12-second stall limit, while BackOfficeRoutePost binds a route and
 * its own limit.
 */
#include "uBackOfficeHttp.h"

#include "uLog.h"

#include <utility>

const char BACKOFFICE_HOST[] = "backoffice.zelko-epos.com";

namespace {

// Twelve seconds, used both for connecting and as the longest silence allowed while the answer
// arrives.
constexpr int32_t TIMEOUT_MS = 12000;
// An answer may carry a whole configuration deployment; the service takes requests as large.
constexpr size_t MAX_ANSWER_BYTES = 64 * 1024 * 1024;

} // namespace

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

namespace {

// Each thread's own: the sync worker and a check-in on the screen's thread never see each
// other's.
thread_local std::string GLastCause;

// One POST to the real host, or through ARoute.
bool PostThrough(const THttpsTestRoute *ARoute, int32_t AStallTimeoutMs, const std::string &APath,
                 const std::string &ABody, std::string &AResponse, std::string &AError)
{
    AResponse.clear();
    AError.clear();
    THttpsRequest Request = BackOfficeHttpsRequest(APath, ABody);
    // Only the stall limit is replaced; the connect limit stays at twelve seconds.
    Request.StallTimeoutMs = AStallTimeoutMs;
    THttpsResponse Response = PerformHttpsRequest(Request, ARoute);
    // Cleared after every request, so a post that gets its answer leaves the cause empty.
    GLastCause.clear();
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
    // The cause prefers Cause, then Detail, then a fixed phrase, so it is never empty after a
    // failure; Detail is also logged when it differs from the cause.
    GLastCause = Response.Cause.empty() ? Response.Detail : Response.Cause;
    if (GLastCause.empty())
        GLastCause = "no reason was given";
    std::string Logged = AError + " Cause: " + GLastCause;
    if (!Response.Detail.empty() && Response.Detail != GLastCause)
        Logged += " (" + Response.Detail + ")";
    LogWarning(Logged);
    return false;
}

} // namespace

std::string LastBackOfficePostCause()
{
    return GLastCause;
}

bool PostZelkoEposJson(const std::string &APath, const std::string &ABody, std::string &AResponse,
                       std::string &AError)
{
    return PostThrough(nullptr, TIMEOUT_MS, APath, ABody, AResponse, AError);
}

TBackOfficePost BackOfficeRoutePost(const THttpsTestRoute &ARoute, int32_t AStallTimeoutMs)
{
    // ARoute is copied into the lambda, so the returned post keeps working after the caller's
    // route is gone.
    return [ARoute, AStallTimeoutMs](const std::string &APath, const std::string &ABody,
                                     std::string &AResponse, std::string &AError) {
        return PostThrough(&ARoute, AStallTimeoutMs, APath, ABody, AResponse, AError);
    };
}
