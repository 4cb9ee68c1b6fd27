// The LAN exchange of a till group in the sync answer: the "lan_sync" object with the group's
// site and keys while the exchange is on, or "available" false once it is off.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct TLanGroupKey {
    std::string KeyId;
    std::string Role;      // "CURRENT" or "PREVIOUS"
    std::string KeyBase64; // 32 bytes; empty where a key is listed rather than sent
    std::string ActivatedAt;
    std::string ExpiresAt; // empty: no expiry
};

// An account's till group's exchange as the service keeps it.
struct TLanExchange {
    int64_t TillGroupNumber = 0;
    std::string SiteId;
    bool Available = false;
    std::string ChangedAt;
    std::vector<TLanGroupKey> Keys; // the current key first
};

// How long a rotated key stays the previous one.
constexpr std::time_t LAN_PREVIOUS_KEY_SECONDS = 24 * 60 * 60;

// AAnswer with the "lan_sync" object of AExchange at ANowUtc. A till reads the expiry of the
// previous key in its own clock, which may run up to 14 hours ahead of UTC, and refuses the
// whole object once that key has expired: the previous key goes only while more than 14 hours
// of it are left.
std::string WithLanProvisioningKeys(const std::string &AAnswer, const TLanExchange &AExchange,
                                    std::time_t ANowUtc);

// "yyyy-mm-ddThh:nn:ssZ" of a UTC time, and back (-1 when the text is not one).
std::string LanUtcText(std::time_t ATime);
std::time_t LanUtcTime(const std::string &AText);
