// The primitives and encodings of the till-to-till LAN sync: random bytes, SHA-256,
// HMAC-SHA-256, the one-block HKDF and the per-purpose keys, AES-256-GCM, the authenticated
// texts, the protection of stored group keys, hexadecimal and strict base64.
// Keeps no state: any thread may call any of it at any time.
#pragma once

#include "uPosError.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using TLanSyncBytes = std::vector<uint8_t>;

// Key material that zero-fills its bytes whenever they are let go: when destroyed, assigned
// over or moved from. Every copy is a real copy, so every copy wipes itself.
class TLanSyncSecret {
public:
    TLanSyncSecret() = default;
    // Takes the bytes over; the caller's array is left empty.
    explicit TLanSyncSecret(TLanSyncBytes &&ABytes);
    TLanSyncSecret(const uint8_t *AData, size_t ASize);
    TLanSyncSecret(const TLanSyncSecret &AOther);
    TLanSyncSecret(TLanSyncSecret &&AOther) noexcept;
    TLanSyncSecret &operator=(const TLanSyncSecret &AOther);
    TLanSyncSecret &operator=(TLanSyncSecret &&AOther) noexcept;
    ~TLanSyncSecret();

    const TLanSyncBytes &Bytes() const { return FBytes; }
    const uint8_t *Data() const { return FBytes.data(); }
    size_t Size() const { return FBytes.size(); }
    bool Empty() const { return FBytes.empty(); }
    // Zero-fills and empties.
    void Clear();

private:
    TLanSyncBytes FBytes;
};

// The one exception of this unit; its message is one of the sentences below.
class ELanSyncCrypto : public EPosError {
public:
    using EPosError::EPosError;
};

// The fixed texts every till of a group must share: changing one breaks every exchange and
// beacon check with older tills, and every stored group key.
extern const char LAN_SYNC_SALT_LABEL[];
extern const char LAN_SYNC_GROUP_MARKER[];
extern const char LAN_SYNC_KEY_MARKER[];
extern const char LAN_SYNC_EXCHANGE_INFO[];
extern const char LAN_SYNC_PRESENCE_INFO[];
extern const char LAN_SYNC_AAD_LABEL[];
extern const char LAN_SYNC_PRESENCE_MAC_LABEL[];
extern const char LAN_SYNC_KEY_PROTECTION_ENTROPY[];

struct TLanSyncCiphertext {
    TLanSyncBytes Nonce;      // 12 bytes
    TLanSyncBytes Ciphertext; // as long as the plaintext
    TLanSyncBytes Tag;        // 16 bytes
};

// Who sends an envelope to whom, in which request and under which key: what an envelope
// carries in the clear, and all its authenticated data binds besides the method and path.
struct TLanSyncEnvelopeHeader {
    std::string SiteId;
    int32_t TillGroupNumber = 0;
    std::string SenderDeviceId;
    std::string SenderInstanceId;
    std::string SenderBootNonce;
    std::string SenderEventGeneration;
    std::string ReceiverDeviceId;
    std::string ReceiverBootNonce;
    int64_t RequestSequence = 0;
    std::string KeyId;
};

struct TLanSyncAadFields : TLanSyncEnvelopeHeader {
    std::string Method;
    std::string Path;
};

// Raise ELanSyncCrypto on bad input or a failure of the crypto library.
TLanSyncBytes LanSyncRandomBytes(int32_t ACount);
TLanSyncBytes LanSyncSha256(const TLanSyncBytes &AValue);
TLanSyncSecret LanSyncHmacSha256(const TLanSyncBytes &AKey, const TLanSyncBytes &AValue);
// RFC 5869 HKDF-SHA-256, one 32-byte block of output.
TLanSyncSecret LanSyncHkdfSha256(const TLanSyncBytes &AInputKey, const TLanSyncBytes &ASalt,
                                 const std::string &AInfo);
// The key of one purpose (AInfo) for one site, till group and key id.
TLanSyncSecret LanSyncDeriveKey(const TLanSyncBytes &AGroupKey, const std::string &ASiteId,
                                int32_t ATillGroupNumber, const std::string &AKeyId,
                                const std::string &AInfo);
TLanSyncBytes LanSyncBuildAad(const TLanSyncAadFields &AFields);
TLanSyncBytes LanSyncBuildPresenceMacText(const std::string &ASyncSiteId, int32_t ATillGroupNumber,
                                          const std::string &ADeviceId,
                                          const std::string &AInstanceId,
                                          const std::string &ABootNonce,
                                          const std::string &AEventGeneration, int32_t ASyncPort,
                                          const std::string &AKeyId, int64_t ASentAtMs);

// Never raise; false leaves the outputs empty.
bool LanSyncEncrypt(const TLanSyncBytes &AKey, const TLanSyncBytes &ANonce,
                    const TLanSyncBytes &APlaintext, const TLanSyncBytes &AAad,
                    TLanSyncCiphertext &AResult);
bool LanSyncDecrypt(const TLanSyncBytes &AKey, const TLanSyncCiphertext &AValue,
                    const TLanSyncBytes &AAad, TLanSyncBytes &APlaintext);
// Its work depends on the left length only; different lengths never compare equal.
bool LanSyncConstantTimeEqual(const TLanSyncBytes &ALeft, const TLanSyncBytes &ARight);
// A group key protected for storing under this user's secret-protection key file; it opens
// only with that key file and the key-protection entropy bound in.
bool LanSyncProtectForCurrentUser(const TLanSyncBytes &APlaintext, TLanSyncBytes &AProtected);
bool LanSyncUnprotectForCurrentUser(const TLanSyncBytes &AProtected, TLanSyncSecret &APlaintext);
// Strict canonical RFC 4648 base64; an empty text gives an empty array.
bool LanSyncBase64Decode(const std::string &AValue, TLanSyncBytes &ABytes);

// Zero-fill every byte, then empty.
void LanSyncWipe(TLanSyncBytes &AValue);
void LanSyncWipe(std::string &AValue);
TLanSyncBytes LanSyncUtf8Bytes(const std::string &AValue);
std::string LanSyncBytesToUtf8(const TLanSyncBytes &AValue);
std::string LanSyncBytesToHex(const TLanSyncBytes &AValue);
std::string LanSyncBase64Encode(const TLanSyncBytes &AValue);
