// The till's one way to the back office: a JSON text posted over verified HTTPS to the one
// compiled-in host, the answer returned as text whatever its status.
#pragma once

#include "uHttpsClient.h"

#include <cstdint>
#include <functional>
#include <string>

// The back office's host. A shop that runs its own service maps this name to it (hosts file or
// DNS) and adds its authority to the system's store; nothing on the till moves it.
extern const char BACKOFFICE_HOST[];

// Posts ABody to APath of the back office. True with the answer in AResponse whatever the HTTP
// status; false with a one-sentence reason in AError. Holds nothing between calls.
bool PostZelkoEposJson(const std::string &APath, const std::string &ABody, std::string &AResponse,
                       std::string &AError);

// Why the last post made on the calling thread failed, in words for whoever looks after the
// machine ("the certificate of backoffice.zelko-epos.com is not trusted by this till: ...");
// empty after a post that got its answer. The reason a failed post gives stays the short one
// the clerk sees; each failure's cause is also written to the log.
std::string LastBackOfficePostCause();

// One POST of a JSON text to a path of the back office, as PostZelkoEposJson makes it; the
// back-office link takes another one from a test or a benchmark.
using TBackOfficePost = std::function<bool(const std::string &APath, const std::string &ABody,
                                           std::string &AResponse, std::string &AError)>;

// The request PostZelkoEposJson sends, for a benchmark that routes each one itself.
THttpsRequest BackOfficeHttpsRequest(const std::string &APath, const std::string &ABody);

// For tests: a post as PostZelkoEposJson makes it, sent to ARoute instead (its authority alone
// trusted, the host and its checks unchanged) and given up after AStallTimeoutMs of silence.
TBackOfficePost BackOfficeRoutePost(const THttpsTestRoute &ARoute, int32_t AStallTimeoutMs = 12000);
