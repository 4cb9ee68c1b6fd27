// Stand-in for the LAN cryptography and wire-format units until they land: the few names the
// sync store and the attendance payload use, with the signatures those units give them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using TLanSyncBytes = std::vector<uint8_t>;

enum class TLanSyncKeyRole { lskrCurrent = 0, lskrPrevious = 1 };

struct TLanSyncKey {
    std::string KeyId;
    TLanSyncKeyRole Role = TLanSyncKeyRole::lskrCurrent;
    TLanSyncBytes KeyBytes;
    int64_t ActivatedAtUnixMs = 0;
    int64_t ExpiresAtUnixMs = 0;
};
using TLanSyncKeyRing = std::vector<TLanSyncKey>;

struct TLanSyncEvent {
    std::string EventId;
    std::string OriginDeviceId;
    std::string EventGeneration;
    int64_t EventSequence = 0;
    std::string EventType;
    std::string EntityId;
    std::string OccurredAt;
    std::string PayloadJson;
};
using TLanSyncEventArray = std::vector<TLanSyncEvent>;

bool LanSyncValidIdentifier(const std::string &AValue, int32_t AMinLength, int32_t AMaxLength);
std::string LanSyncNewUuid();
int64_t LanSyncUnixMsNow();
void LanSyncWipe(TLanSyncBytes &ABytes);
void LanSyncWipeKeyRing(TLanSyncKeyRing &AKeyRing);
bool LanSyncCurrentKey(const TLanSyncKeyRing &AKeyRing, TLanSyncKey &AKey);
TLanSyncBytes LanSyncUtf8Bytes(const std::string &AValue);
TLanSyncBytes LanSyncSha256(const TLanSyncBytes &AValue);
std::string LanSyncBytesToHex(const TLanSyncBytes &AValue);
std::string LanSyncBase64Encode(const TLanSyncBytes &AValue);
bool LanSyncBase64Decode(const std::string &AValue, TLanSyncBytes &ABytes);
bool LanSyncProtectForCurrentUser(const TLanSyncBytes &APlaintext, TLanSyncBytes &AProtected);
bool LanSyncUnprotectForCurrentUser(const TLanSyncBytes &AProtected, TLanSyncBytes &APlaintext);
