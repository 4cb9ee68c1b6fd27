// The opened plaintext of an exchange request, its events included; what parses is written
// back and parses again to the same text.
#include "uFuzzCheck.h"
#include "uLanSyncProtocol.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::string Input(reinterpret_cast<const char *>(Data), Size);
    TLanSyncExchangeRequest Request;
    std::string Error;
    if (!LanSyncParseExchangeRequestJson(Input, Request, Error)) {
        FUZZ_CHECK(!Error.empty() && Request.Events.empty());
        return 0;
    }
    FUZZ_CHECK(Request.Limit >= 1 && Request.Limit <= 100 && Request.Events.size() <= 100);
    const std::string Written = LanSyncBuildExchangeRequestJson(Request);
    TLanSyncExchangeRequest Again;
    FUZZ_CHECK(LanSyncParseExchangeRequestJson(Written, Again, Error));
    FUZZ_CHECK(LanSyncBuildExchangeRequestJson(Again) == Written);
    return 0;
}
