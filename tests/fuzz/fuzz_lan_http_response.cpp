// The client's parser of the exchange's HTTP response.
#include "uFuzzCheck.h"
#include "uLanSyncProtocol.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::string Input(reinterpret_cast<const char *>(Data), Size);
    // Starts at -1 so that any result other than complete is seen to reset it to 0.
    int32_t Status = -1;
    std::string Body;
    const TLanHttpParseResult Result = LanSyncParseHttpResponse(Input, Status, Body);
    if (Result == lhprComplete) {
        FUZZ_CHECK(Status >= 0 && Status <= 999);
        FUZZ_CHECK(Body.size() <= LAN_SYNC_MAX_HTTP_BODY_BYTES);
        // The body must occur in the input, so it is cut from the received bytes and not made up.
        FUZZ_CHECK(Input.find(Body) != std::string::npos);
    } else {
        FUZZ_CHECK(Status == 0 && Body.empty());
    }
    return 0;
}
