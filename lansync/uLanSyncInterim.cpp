/*
 * Small helpers for the LAN sync code: checking identifier text, creating UUIDs, reading the UTC
 * time in milliseconds, wiping a key ring and picking its current key.
 */
#include "uLanSyncInterim.h"

#include "uClock.h"
#include "uSystem.h"


#include <ctime>

// Example: "ab-12" fails a minimum of 6; "till_01.a" passes, but one space or non-ASCII byte
// fails.
bool LanSyncValidIdentifier(const std::string &AValue, int32_t AMinLength, int32_t AMaxLength)
{
    const int64_t Length = static_cast<int64_t>(AValue.size());
    if (Length < AMinLength || Length > AMaxLength)
        return false;
    for (const char Character : AValue) {
        const bool Letter = (Character >= 'a' && Character <= 'z') ||
                            (Character >= 'A' && Character <= 'Z');
        const bool Digit = Character >= '0' && Character <= '9';
        if (!Letter && !Digit && Character != '-' && Character != '.' && Character != ':' &&
            Character != '_')
            return false;
    }
    return true;
}

std::string LanSyncNewUuid() { return NewStableGuid(); }

int64_t LanSyncUnixMsNow()
{
    const TDateTimeParts Now = Clock().NowUtc();
    std::tm Utc{};
    Utc.tm_year = Now.Year - 1900;
    Utc.tm_mon = Now.Month - 1;
    Utc.tm_mday = Now.Day;
    Utc.tm_hour = Now.Hour;
    Utc.tm_min = Now.Minute;
    Utc.tm_sec = Now.Second;
    return static_cast<int64_t>(timegm(&Utc)) * 1000 + Now.Millisecond;
}

// Each key's bytes and id are cleared before the vector is emptied.
void LanSyncWipeKeyRing(TLanSyncKeyRing &AKeyRing)
{
    for (TLanSyncKey &Key : AKeyRing) {
        Key.KeyBytes.Clear();
        Key.KeyId.clear();
    }
    AKeyRing.clear();
}

// Copies the first current key holding exactly 32 bytes; false when none does.
bool LanSyncCurrentKey(const TLanSyncKeyRing &AKeyRing, TLanSyncKey &AKey)
{
    for (const TLanSyncKey &Key : AKeyRing)
        if (Key.Role == TLanSyncKeyRole::lskrCurrent && Key.KeyBytes.Size() == 32) {
            AKey = Key;
            return true;
        }
    return false;
}

