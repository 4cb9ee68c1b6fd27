// A received envelope: parsed, written back and parsed again to the same fields, and opened
// for a fixed till with a fixed key ring.
#include "uFuzzCheck.h"
#include "uLanSyncProtocol.h"

#include <cstdint>
#include <string>

namespace {

// Both keys share the bytes 0 to 31; the second is a previous key expiring at 1000 ms, and 500 is
// passed to the open below.
TLanSyncKeyRing Ring()
{
    TLanSyncBytes Bytes;
    for (uint8_t Byte = 0; Byte < 32; ++Byte)
        Bytes.push_back(Byte);
    TLanSyncKeyRing Keys(2);
    Keys[0].KeyId = "key-2024-a";
    // The copy leaves Bytes intact so it can then be moved into the second key.
    Keys[0].KeyBytes = TLanSyncSecret(TLanSyncBytes(Bytes));
    Keys[1].KeyId = "key-2023-z";
    Keys[1].Role = lskrPrevious;
    Keys[1].KeyBytes = TLanSyncSecret(std::move(Bytes));
    Keys[1].ExpiresAtUnixMs = 1000;
    return Keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    // Built once per process, since the ring and receiver are the same for every input.
    static const TLanSyncKeyRing Keys = Ring();
    static const TLanSyncNodeIdentity Receiver = {
        "site-0001", 7, "till-b-0001", "inst-b-0001", "boot-b-0001", "gen-b-0001"};
    const std::string Input(reinterpret_cast<const char *>(Data), Size);
    TLanSyncEnvelope Envelope;
    std::string Error;
    if (LanSyncParseEnvelopeJson(Input, Envelope, Error)) {
        FUZZ_CHECK(Error.empty() && Envelope.ProtocolVersion == 1);
        TLanSyncEnvelope Again;
        // Writing a parsed envelope and parsing it again must give identical text, so a field the
        // writer drops or changes traps.
        FUZZ_CHECK(LanSyncParseEnvelopeJson(LanSyncBuildEnvelopeJson(Envelope), Again, Error));
        FUZZ_CHECK(LanSyncBuildEnvelopeJson(Again) == LanSyncBuildEnvelopeJson(Envelope));
    } else {
        // A refused parse must leave no partly filled envelope behind.
        FUZZ_CHECK(!Error.empty() && Envelope.KeyId.empty() && Envelope.Cipher.Tag.empty());
    }
    std::string Plain;
    // The open runs on the raw input whatever the parse gave, and it refills Envelope.
    const TLanSyncOpenResult Result =
        LanSyncOpenEnvelope(Input, "POST", Receiver, Keys, 500, Envelope, Plain, Error);
    // Acceptance and an empty error go together, and only an accepted envelope yields plaintext.
    FUZZ_CHECK((Result == lsorAccepted) == Error.empty());
    FUZZ_CHECK(Result == lsorAccepted || Plain.empty());
    return 0;
}
