#include "uLanSyncInterim.h"

#include "uClock.h"
#include "uSecretProtection.h"
#include "uSystem.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <ctime>

namespace {
const char *const KeyProtectionEntropy = "Zelko EPOS LAN sync key-store v1";
}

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

void LanSyncWipe(TLanSyncBytes &ABytes)
{
    if (!ABytes.empty())
        OPENSSL_cleanse(ABytes.data(), ABytes.size());
    ABytes.clear();
}

void LanSyncWipeKeyRing(TLanSyncKeyRing &AKeyRing)
{
    for (TLanSyncKey &Key : AKeyRing) {
        LanSyncWipe(Key.KeyBytes);
        Key.KeyId.clear();
    }
    AKeyRing.clear();
}

bool LanSyncCurrentKey(const TLanSyncKeyRing &AKeyRing, TLanSyncKey &AKey)
{
    for (const TLanSyncKey &Key : AKeyRing)
        if (Key.Role == TLanSyncKeyRole::lskrCurrent && Key.KeyBytes.size() == 32) {
            AKey = Key;
            return true;
        }
    return false;
}

TLanSyncBytes LanSyncUtf8Bytes(const std::string &AValue)
{
    return TLanSyncBytes(AValue.begin(), AValue.end());
}

TLanSyncBytes LanSyncSha256(const TLanSyncBytes &AValue)
{
    TLanSyncBytes Digest(32);
    SHA256(AValue.data(), AValue.size(), Digest.data());
    return Digest;
}

std::string LanSyncBytesToHex(const TLanSyncBytes &AValue)
{
    static const char Digits[] = "0123456789abcdef";
    std::string Text;
    for (const uint8_t Byte : AValue) {
        Text += Digits[Byte >> 4];
        Text += Digits[Byte & 0x0F];
    }
    return Text;
}

std::string LanSyncBase64Encode(const TLanSyncBytes &AValue)
{
    std::string Text(4 * ((AValue.size() + 2) / 3), '\0');
    const int Written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(Text.data()),
                                        AValue.data(), static_cast<int>(AValue.size()));
    Text.resize(static_cast<size_t>(Written));
    return Text;
}

bool LanSyncBase64Decode(const std::string &AValue, TLanSyncBytes &ABytes)
{
    ABytes.clear();
    if (AValue.empty())
        return true;
    if (AValue.size() % 4 != 0)
        return false;
    TLanSyncBytes Out(AValue.size() / 4 * 3);
    const int Written = EVP_DecodeBlock(Out.data(),
                                        reinterpret_cast<const unsigned char *>(AValue.data()),
                                        static_cast<int>(AValue.size()));
    if (Written < 0)
        return false;
    size_t Padding = 0;
    if (AValue.back() == '=')
        Padding = AValue[AValue.size() - 2] == '=' ? 2 : 1;
    Out.resize(static_cast<size_t>(Written) - Padding);
    ABytes = std::move(Out);
    return true;
}

bool LanSyncProtectForCurrentUser(const TLanSyncBytes &APlaintext, TLanSyncBytes &AProtected)
{
    AProtected.clear();
    if (APlaintext.empty())
        return false;
    try {
        std::string Plain(APlaintext.begin(), APlaintext.end());
        const std::string Stored = ProtectSecret(Plain, KeyProtectionEntropy);
        OPENSSL_cleanse(Plain.data(), Plain.size());
        AProtected.assign(Stored.begin(), Stored.end());
        return true;
    } catch (...) {
        return false;
    }
}

bool LanSyncUnprotectForCurrentUser(const TLanSyncBytes &AProtected, TLanSyncBytes &APlaintext)
{
    APlaintext.clear();
    if (AProtected.empty())
        return false;
    const std::string Stored(AProtected.begin(), AProtected.end());
    if (!IsProtectedSecret(Stored))
        return false;
    std::string Plain;
    if (!UnprotectSecret(Stored, KeyProtectionEntropy, Plain))
        return false;
    APlaintext.assign(Plain.begin(), Plain.end());
    OPENSSL_cleanse(Plain.data(), Plain.size());
    return !APlaintext.empty();
}
