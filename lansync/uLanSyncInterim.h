// Stand-in for the LAN wire-format unit until it lands: the few names the sync store and the
// attendance payload use, with the signatures that unit gives them.
#pragma once

#include "uLanSyncCrypto.h"

#include <cstdint>
#include <string>
#include <vector>

enum class TLanSyncKeyRole { lskrCurrent = 0, lskrPrevious = 1 };

struct TLanSyncKey {
    std::string KeyId;
    TLanSyncKeyRole Role = TLanSyncKeyRole::lskrCurrent;
    TLanSyncSecret KeyBytes;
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
void LanSyncWipeKeyRing(TLanSyncKeyRing &AKeyRing);
bool LanSyncCurrentKey(const TLanSyncKeyRing &AKeyRing, TLanSyncKey &AKey);
