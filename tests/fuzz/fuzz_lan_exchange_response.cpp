// The opened plaintext of an exchange response, its events included; what parses is written
// back and parses again to the same text.
#include "uFuzzCheck.h"
#include "uLanSyncProtocol.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::string Input(reinterpret_cast<const char *>(Data), Size);
    TLanSyncExchangeResponse Response;
    std::string Error;
    if (!LanSyncParseExchangeResponseJson(Input, Response, Error)) {
        FUZZ_CHECK(!Error.empty() && !Response.Ok && Response.Events.empty());
        return 0;
    }
    FUZZ_CHECK(Response.Ok && Response.Events.size() <= 100);
    const std::string Written = LanSyncBuildExchangeResponseJson(Response);
    TLanSyncExchangeResponse Again;
    FUZZ_CHECK(LanSyncParseExchangeResponseJson(Written, Again, Error));
    FUZZ_CHECK(LanSyncBuildExchangeResponseJson(Again) == Written);
    return 0;
}
