/*
 * Turns a till group's LAN exchange on, gives it a new key, turns it off and shows each group's
 * state, each through one store call. A new key is 32 bytes from RAND_bytes held as base64 text.
 * Its text is wiped after the store call whether that call returns or throws, and the printed line
 * and ShowLanExchanges give only key ids, roles and times.
 */
#include "uLanCommands.h"

#include "uPosError.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <ctime>
#include <ostream>
#include <stdexcept>

namespace {

// Two lowercase hex digits per byte, so RandomHex(16) gives 32 characters; more than 32 bytes is
// refused with the same error as a failing generator.
std::string RandomHex(size_t ABytes)
{
    unsigned char Bytes[32];
    if (ABytes > sizeof Bytes || RAND_bytes(Bytes, static_cast<int>(ABytes)) != 1)
        throw EPosError("No LAN key could be made: the system gave no randomness.");
    static const char DIGITS[] = "0123456789abcdef";
    std::string Hex;
    for (size_t Index = 0; Index < ABytes; ++Index) {
        Hex += DIGITS[Bytes[Index] >> 4];
        Hex += DIGITS[Bytes[Index] & 0x0F];
    }
    return Hex;
}

// A new group key of 32 random bytes, made now: its id tells when, and a little more.
TLanGroupKey NewGroupKey(std::time_t ANow)
{
    unsigned char Bytes[32];
    if (RAND_bytes(Bytes, sizeof Bytes) != 1)
        throw EPosError("No LAN key could be made: the system gave no randomness.");
    // 32 bytes encode to 44 base64 characters plus the zero EVP_EncodeBlock writes after them,
    // which 48 holds.
    char Base64[48] = {};
    EVP_EncodeBlock(reinterpret_cast<unsigned char *>(Base64), Bytes, sizeof Bytes);
    OPENSSL_cleanse(Bytes, sizeof Bytes);
    TLanGroupKey Key;
    Key.ActivatedAt = LanUtcText(ANow);
    // The id is "key-", the activation time without '-' or ':', then a '-' and 8 hex digits from 4
    // random bytes.
    std::string Stamp;
    for (const char Character : Key.ActivatedAt)
        if (Character != '-' && Character != ':')
            Stamp += Character;
    Key.KeyId = "key-" + Stamp + "-" + RandomHex(4);
    Key.Role = "CURRENT";
    Key.KeyBase64 = Base64;
    OPENSSL_cleanse(Base64, sizeof Base64);
    return Key;
}

void Wipe(TLanGroupKey &AKey)
{
    // Only the key text is overwritten, in place and at its length; KeyId and the times stay for
    // the printed line.
    OPENSSL_cleanse(AKey.KeyBase64.data(), AKey.KeyBase64.size());
}

} // namespace

int64_t ReadLanTillGroup(const std::string &AText)
{
    if (AText.empty())
        return 0;
    // One to four decimal digits worth at least 1: "0012" gives 12, while "0000", "12345" and "-5"
    // are refused.
    if (AText.size() > 4 || AText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoll(AText) < 1)
        throw std::invalid_argument("Till groups run from 1 to 9999.");
    return std::stoll(AText);
}

void StartLanExchange(IBackOfficeStore &AStore, const std::string &AEmailKey,
                      int64_t ATillGroupNumber, std::ostream &AOut)
{
    const std::string Site = "site-" + RandomHex(16);
    TLanGroupKey Key = NewGroupKey(std::time(nullptr));
    try {
        AStore.StartLanExchange(AEmailKey, ATillGroupNumber, Site, Key);
    } catch (...) {
        // The key text is wiped on a store failure too, before the exception goes on.
        Wipe(Key);
        throw;
    }
    Wipe(Key);
    AOut << "LAN exchange on for till group " << ATillGroupNumber << " (site " << Site << ", key "
         << Key.KeyId << "); each till of the group takes it with its next sync." << std::endl;
}

void RotateLanExchangeKey(IBackOfficeStore &AStore, const std::string &AEmailKey,
                          int64_t ATillGroupNumber, std::ostream &AOut)
{
    const std::time_t Now = std::time(nullptr);
    TLanGroupKey Key = NewGroupKey(Now);
    // The previous key is accepted until LAN_PREVIOUS_KEY_SECONDS from now; the same time goes to
    // the store and into the printed line.
    const std::string Expires = LanUtcText(Now + LAN_PREVIOUS_KEY_SECONDS);
    try {
        AStore.RotateLanKey(AEmailKey, ATillGroupNumber, Key, Expires);
    } catch (...) {
        Wipe(Key);
        throw;
    }
    Wipe(Key);
    AOut << "New LAN key " << Key.KeyId << " for till group " << ATillGroupNumber
         << "; the tills take it with their next sync and accept the previous one until " << Expires
         << "." << std::endl;
}

void StopLanExchange(IBackOfficeStore &AStore, const std::string &AEmailKey,
                     int64_t ATillGroupNumber, std::ostream &AOut)
{
    AStore.StopLanExchange(AEmailKey, ATillGroupNumber);
    AOut << "LAN exchange off for till group " << ATillGroupNumber
         << "; each till of the group stops it and drops its keys with its next sync." << std::endl;
}

void ShowLanExchanges(IBackOfficeStore &AStore, const std::string &AEmailKey, std::ostream &AOut)
{
    for (const TLanExchange &Exchange : AStore.LanExchangesOf(AEmailKey)) {
        nlohmann::ordered_json Keys = nlohmann::ordered_json::array();
        for (const TLanGroupKey &Key : Exchange.Keys)
            Keys.push_back({{"key_id", Key.KeyId},
                            {"role", Key.Role},
                            {"activated_at", Key.ActivatedAt},
                            {"expires_at", Key.ExpiresAt}});
        const nlohmann::ordered_json Line = {{"till_group_number", Exchange.TillGroupNumber},
                                             {"available", Exchange.Available},
                                             {"site_id", Exchange.SiteId},
                                             {"changed_at", Exchange.ChangedAt},
                                             {"keys", std::move(Keys)}};
        AOut << Line.dump() << "\n";
    }
    AOut.flush();
}
