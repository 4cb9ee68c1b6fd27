// The back-office service's request reader on any bytes: it refuses or reads, never crashes,
// and what it reads answers as one JSON object.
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
    if (Read != Message.empty())
        std::abort();
    for (const TSyncRow &Row : Request.Rows)
        if (Row.LocalId <= 0 || Row.Kind.empty() || Row.ContentSha256.size() != 64)
            std::abort();
    const std::string Answer = Read ? BuildSyncAnswer(Request) : BuildRefusal(Message);
    if (!nlohmann::json::parse(Answer).is_object())
        std::abort();
    return 0;
}
