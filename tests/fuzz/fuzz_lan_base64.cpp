// Strict base64: whatever decodes encodes back to exactly the same text.
#include "uFuzzCheck.h"
#include "uLanSyncCrypto.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::string Input(reinterpret_cast<const char *>(Data), Size);
    TLanSyncBytes Bytes;
    if (LanSyncBase64Decode(Input, Bytes)) {
        FUZZ_CHECK(LanSyncBase64Encode(Bytes) == Input);
    } else {
        FUZZ_CHECK(Bytes.empty());
    }
    return 0;
}
