// The back-office service's request reader on any bytes: it refuses with a 4xx status or reads,
// never crashes, and what it reads answers as one JSON object, with the LAN keys of the till
// group its configuration names.
#include "uBackOfficeProtocol.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const std::string Body(reinterpret_cast<const char *>(AData), ASize);
    TBackOfficeRequest Request;
    std::string Message;
    const bool Read = ReadBackOfficeRequest(Body, Request, Message);
    if (Read != Message.empty() || Request.TillGroupNumber < 0)
        std::abort();
    for (const TSyncRow &Row : Request.Rows)
        if (Row.LocalId <= 0 || Row.Kind.empty() || Row.ContentSha256.size() != 64)
            std::abort();
    if (!Read) {
        const TBackOfficeAnswer Refusal = RefuseBackOfficeRequest(Message);
        if (Refusal.Status < 400 || Refusal.Status >= 500 ||
            !nlohmann::json::parse(Refusal.Body).is_object())
            std::abort();
        return 0;
    }
    TLanExchange Exchange;
    Exchange.TillGroupNumber = Request.TillGroupNumber;
    Exchange.SiteId = "site-fuzz";
    Exchange.Available = Request.TillGroupNumber % 2 == 0;
    Exchange.Keys = {{"key-fuzz", "CURRENT", "AAAA", "2024-05-01T10:00:00Z", ""}};
    const nlohmann::json Answer =
        nlohmann::json::parse(WithLanProvisioningKeys(BuildSyncAnswer(Request), Exchange, 0));
    if (!Answer.is_object() || Answer["lan_sync"]["till_group_number"] != Request.TillGroupNumber)
        std::abort();
    return 0;
}
