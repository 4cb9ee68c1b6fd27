/*
 * Converts UTC times to and from their Z text and writes a group's LAN exchange into the sync
 * answer, leaving out previous keys too near their expiry.
 */
#include "uLanProvisioningProtocol.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

// The latest zone a till's clock may be in, ahead of UTC.
constexpr std::time_t LATEST_ZONE_SECONDS = 14 * 60 * 60;

} // namespace

std::string LanUtcText(std::time_t ATime)
{
    std::tm Parts{};
    // gmtime_r reads ATime as UTC whatever the service's own zone.
    gmtime_r(&ATime, &Parts);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Parts);
    return Text;
}

std::time_t LanUtcTime(const std::string &AText)
{
    std::tm Parts{};
    char Zone = 0;
    char End = 0;
    // Exactly seven conversions, the last the letter Z; timegm then reads the fields as UTC.
    if (AText.size() != 20 ||
        std::sscanf(AText.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &Parts.tm_year, &Parts.tm_mon,
                    &Parts.tm_mday, &Parts.tm_hour, &Parts.tm_min, &Parts.tm_sec, &Zone,
                    &End) != 7 ||
        Zone != 'Z')
        return -1;
    Parts.tm_year -= 1900;
    Parts.tm_mon -= 1;
    return timegm(&Parts);
}

std::string WithLanProvisioningKeys(const std::string &AAnswer, const TLanExchange &AExchange,
                                    std::time_t ANowUtc)
{
    nlohmann::ordered_json Answer = nlohmann::ordered_json::parse(AAnswer);
    // Replaces any lan_sync the answer already had.
    nlohmann::ordered_json &Lan = Answer["lan_sync"];
    Lan = {{"available", AExchange.Available},
           {"protocol_version", 1},
           {"till_group_number", AExchange.TillGroupNumber}};
    if (AExchange.Available) {
        Lan["site_id"] = AExchange.SiteId;
        nlohmann::ordered_json Keys = nlohmann::ordered_json::array();
        for (const TLanGroupKey &Key : AExchange.Keys) {
            // Now T, expiry T+15h: T+15h minus 14h is T+1h, after T, so the key is sent; expiry
            // T+14h is dropped. An expiry that does not parse gives -1 and drops the key.
            if (Key.Role != "CURRENT" && LanUtcTime(Key.ExpiresAt) - LATEST_ZONE_SECONDS <= ANowUtc)
                continue;
            Keys.push_back({{"key_id", Key.KeyId},
                            {"role", Key.Role},
                            {"key_base64", Key.KeyBase64},
                            {"activated_at", Key.ActivatedAt},
                            {"expires_at", Key.ExpiresAt}});
        }
        Lan["keys"] = std::move(Keys);
    }
    return Answer.dump();
}
