// The LAN exchange's HTTP request parser, fed as a server receives: the first byte sets the
// size of the pieces, the rest arrives piece by piece and is parsed after each.
#include "uFuzzCheck.h"
#include "uLanSyncProtocol.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size == 0)
        return 0;
    const size_t Piece = 1 + Data[0] * 37u;
    const std::string Input(reinterpret_cast<const char *>(Data + 1), Size - 1);
    std::string Buffer;
    TLanSyncHttpRequest Request;
    int32_t Consumed = 0;
    int32_t Status = 0;
    std::string Error;
    TLanHttpParseResult Result = lhprIncomplete;
    for (size_t Start = 0; Start < Input.size() && Result == lhprIncomplete; Start += Piece) {
        Buffer += Input.substr(Start, Piece);
        Result = LanSyncParseHttpRequest(Buffer, Request, Consumed, Status, Error);
    }
    if (Result == lhprComplete) {
        FUZZ_CHECK(Error.empty());
        FUZZ_CHECK(!Request.Body.empty() && Request.Body.size() <= LAN_SYNC_MAX_HTTP_BODY_BYTES);
        FUZZ_CHECK(Consumed > 0 && static_cast<size_t>(Consumed) <= Buffer.size());
        FUZZ_CHECK(Buffer.compare(static_cast<size_t>(Consumed) - Request.Body.size(),
                                  Request.Body.size(), Request.Body) == 0);
    } else if (Result == lhprRejected) {
        FUZZ_CHECK(!Error.empty() && Request.Body.empty());
        FUZZ_CHECK(Status == 400 || Status == 404 || Status == 413 || Status == 431);
    }
    return 0;
}
