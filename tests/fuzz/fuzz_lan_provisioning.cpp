// The back office's "lan_sync" object: any JSON gives one of the four outcomes, a refusal
// always with its sentence, and a valid one always a ring of one current key and at most one
// previous key of 32 bytes each.
#include "uFuzzCheck.h"
#include "uLanAttendanceProvisioning.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::string Input(reinterpret_cast<const char *>(Data), Size);
    const nlohmann::json Document = nlohmann::json::parse(Input, nullptr, false);
    if (Document.is_discarded())
        return 0;
    TLanAttendanceProvisioning Provisioning;
    std::string Error;
    const TLanProvisioningCheck Result =
        CheckLanAttendanceProvisioning(Document, 3, 1714555800000, Provisioning, Error);
    FUZZ_CHECK((Result == lpcRefused) == !Error.empty());
    if (Result != lpcValid) {
        FUZZ_CHECK(Provisioning.KeyRing.empty() && Provisioning.SiteId.empty());
        return 0;
    }
    FUZZ_CHECK(Provisioning.TillGroupNumber == 3);
    FUZZ_CHECK(LanSyncValidIdentifier(Provisioning.SiteId, 6, 200));
    const TLanSyncKeyRing &Ring = Provisioning.KeyRing;
    FUZZ_CHECK(Ring.size() == 1 || Ring.size() == 2);
    int Current = 0;
    for (const TLanSyncKey &Key : Ring) {
        FUZZ_CHECK(Key.KeyBytes.Size() == 32 && LanSyncValidIdentifier(Key.KeyId, 6, 200));
        Current += Key.Role == lskrCurrent ? 1 : 0;
        FUZZ_CHECK(Key.Role == lskrCurrent || Key.ExpiresAtUnixMs > 1714555800000);
    }
    FUZZ_CHECK(Current == 1);
    LanSyncWipeKeyRing(Provisioning.KeyRing);
    return 0;
}
