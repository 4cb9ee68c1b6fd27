/*
 * Provides the LAN sync primitives: random bytes, SHA-256, HMAC, single-block HKDF, AES-256-GCM,
 * base64 and per-user sealing of stored keys, along with the exact texts that get hashed or
 * authenticated. LanSyncDeriveKey turns a group key into a purpose key through a salt that binds
 * site, group and key ID. LanSyncBuildAad and LanSyncBuildPresenceMacText join fields into texts
 * that both peers must build byte for byte alike. TLanSyncSecret wipes its bytes on clear,
 * reassignment and destruction, and the functions that fill an output wipe it before returning
 * false or throwing.
 */
#include "uLanSyncCrypto.h"

#include "uSecretProtection.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

// The salt text is this label and the site ID, then the group marker and group number, then the
// key marker and key ID; see LanSyncDeriveKey.
const char LAN_SYNC_SALT_LABEL[] = "zelko-lan-sync|site=";
const char LAN_SYNC_GROUP_MARKER[] = "|group=";
const char LAN_SYNC_KEY_MARKER[] = "|key=";
// Distinct info texts give distinct derived keys from the same group key and salt.
const char LAN_SYNC_EXCHANGE_INFO[] = "zelko-lan-v1-exchange-aesgcm";
const char LAN_SYNC_PRESENCE_INFO[] = "zelko-lan-v1-presence";
// These labels form the first line of the AAD and presence MAC texts, ahead of the fields.
const char LAN_SYNC_AAD_LABEL[] = "ZELKO-LAN/1";
const char LAN_SYNC_PRESENCE_MAC_LABEL[] = "ZELKO-PRESENCE/1";
// Used both when sealing and when opening a stored key.
const char LAN_SYNC_KEY_PROTECTION_ENTROPY[] = "Zelko EPOS LAN sync key-store v1";

namespace {

// The upper bound for LanSyncRandomBytes: 1048576 bytes.
constexpr int32_t MAX_RANDOM_BYTES = 1048576;
// 32-byte keys and SHA-256 outputs, 12-byte GCM nonces and 16-byte GCM tags.
constexpr size_t KEY_BYTES = 32;
constexpr size_t NONCE_BYTES = 12;
constexpr size_t TAG_BYTES = 16;
// The largest size allowed for any one contract field.
constexpr size_t MAX_CONTRACT_TEXT_BYTES = 200;
const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The call is skipped for zero size, since an empty vector's data pointer may be null.
void Cleanse(void *AData, size_t ASize)
{
    if (ASize > 0)
        OPENSSL_cleanse(AData, ASize);
}

void RequireContractText(const char *AName, const std::string &AValue, bool AAllowEmpty)
{
    // A line break is refused because fields are joined with LF, and a field holding one would
    // shift every later field. A value over 200 bytes, or an empty one unless allowed, is refused
    // too, with an ELanSyncCrypto that names the field.
    if ((AValue.empty() && !AAllowEmpty) || AValue.size() > MAX_CONTRACT_TEXT_BYTES ||
        AValue.find_first_of("\r\n") != std::string::npos)
        throw ELanSyncCrypto(std::string(AName) + " is not valid for LAN sync.");
}

// The label, then each line after a single LF.
TLanSyncBytes JoinContractLines(const char *ALabel, const std::vector<std::string> &ALines)
{
    // Example: label "L" with lines "a" and "b" gives "L\na\nb", with no trailing LF.
    std::string Text = ALabel;
    for (const std::string &Line : ALines) {
        RequireContractText("LAN protocol field", Line, false);
        Text += '\n';
        Text += Line;
    }
    TLanSyncBytes Result = LanSyncUtf8Bytes(Text);
    // The string copy is wiped once the bytes have been made.
    LanSyncWipe(Text);
    return Result;
}

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The value of each alphabet character, -1 for every other byte.
struct TBase64Values {
    // Filled once when the static is constructed; every byte outside the 64-character alphabet,
    // "=" included, maps to -1.
    int8_t Values[256];
    TBase64Values()
    {
        for (int8_t &Value : Values)
            Value = -1;
        for (int Index = 0; Index < 64; ++Index)
            Values[static_cast<uint8_t>(BASE64_ALPHABET[Index])] = static_cast<int8_t>(Index);
    }
};

const TBase64Values BASE64_VALUES;

int Base64Value(char ACharacter)
{
    return BASE64_VALUES.Values[static_cast<uint8_t>(ACharacter)];
}

bool DecodeBase64Groups(const std::string &AValue, TLanSyncBytes &ABytes)
{
    const size_t Length = AValue.size();
    // Only whole four-character groups are taken; the caller handles the empty text, so Length is
    // at least 4 from here on.
    if (Length % 4 != 0)
        return false;
    size_t Padding = 0;
    if (AValue[Length - 1] == '=')
        Padding = AValue[Length - 2] == '=' ? 2 : 1;
    const size_t Groups = Length / 4;
    ABytes.assign(Groups * 3 - Padding, 0);
    uint8_t *Output = ABytes.data();
    // Every group but the last holds four alphabet characters.
    for (size_t Group = 0; Group + 1 < Groups; ++Group) {
        const char *Input = AValue.data() + Group * 4;
        const int First = Base64Value(Input[0]);
        const int Second = Base64Value(Input[1]);
        const int Third = Base64Value(Input[2]);
        const int Fourth = Base64Value(Input[3]);
        // ORing the four values gives a negative result exactly when one of them is -1, so a
        // single test catches any character outside the alphabet, including a "=" in an earlier
        // group.
        if ((First | Second | Third | Fourth) < 0)
            return false;
        const uint32_t Bits = (static_cast<uint32_t>(First) << 18) |
                              (static_cast<uint32_t>(Second) << 12) |
                              (static_cast<uint32_t>(Third) << 6) | static_cast<uint32_t>(Fourth);
        *Output++ = static_cast<uint8_t>(Bits >> 16);
        *Output++ = static_cast<uint8_t>(Bits >> 8);
        *Output++ = static_cast<uint8_t>(Bits);
    }
    // The last group: padding closes it as "xx==" or "xxx=", and the bits it drops are zero.
    const char *Input = AValue.data() + Length - 4;
    const int First = Base64Value(Input[0]);
    const int Second = Base64Value(Input[1]);
    // Padded positions read as 0; a "=" anywhere else maps to -1 and is refused.
    const int Third = Padding == 2 ? 0 : Base64Value(Input[2]);
    const int Fourth = Padding >= 1 ? 0 : Base64Value(Input[3]);
    if ((First | Second | Third | Fourth) < 0)
        return false;
    // Only the canonical form is taken. With "==" just 8 bits are kept, so the low 4 bits of the
    // second character must be zero; with "=" 16 bits are kept, so the low 2 bits of the third
    // must be zero.
    if ((Padding == 2 && (Second & 0x0F) != 0) || (Padding == 1 && (Third & 0x03) != 0))
        return false;
    const uint32_t Bits = (static_cast<uint32_t>(First) << 18) |
                          (static_cast<uint32_t>(Second) << 12) |
                          (static_cast<uint32_t>(Third) << 6) | static_cast<uint32_t>(Fourth);
    *Output++ = static_cast<uint8_t>(Bits >> 16);
    if (Padding < 2)
        *Output++ = static_cast<uint8_t>(Bits >> 8);
    if (Padding < 1)
        *Output++ = static_cast<uint8_t>(Bits);
    // Confirms that the writes filled exactly the size computed from the padding.
    return Output == ABytes.data() + ABytes.size();
}

} // namespace

// The moved-from vector is cleared, so the caller's variable is left empty.
TLanSyncSecret::TLanSyncSecret(TLanSyncBytes &&ABytes) : FBytes(std::move(ABytes))
{
    ABytes.clear();
}

TLanSyncSecret::TLanSyncSecret(const uint8_t *AData, size_t ASize) : FBytes(AData, AData + ASize)
{
}

TLanSyncSecret::TLanSyncSecret(const TLanSyncSecret &AOther) : FBytes(AOther.FBytes)
{
}

TLanSyncSecret::TLanSyncSecret(TLanSyncSecret &&AOther) noexcept : FBytes(std::move(AOther.FBytes))
{
    // Clearing the moved-from secret leaves it wiped and empty.
    AOther.Clear();
}

TLanSyncSecret &TLanSyncSecret::operator=(const TLanSyncSecret &AOther)
{
    if (this != &AOther) {
        // The bytes held so far are wiped before they are overwritten, since assignment may reuse
        // or free the old buffer.
        Clear();
        FBytes = AOther.FBytes;
    }
    return *this;
}

TLanSyncSecret &TLanSyncSecret::operator=(TLanSyncSecret &&AOther) noexcept
{
    if (this != &AOther) {
        Clear();
        FBytes = std::move(AOther.FBytes);
        AOther.Clear();
    }
    return *this;
}

TLanSyncSecret::~TLanSyncSecret()
{
    Clear();
}

void TLanSyncSecret::Clear()
{
    LanSyncWipe(FBytes);
}

TLanSyncBytes LanSyncRandomBytes(int32_t ACount)
{
    if (ACount < 0 || ACount > MAX_RANDOM_BYTES)
        throw ELanSyncCrypto("Invalid secure-random byte count.");
    TLanSyncBytes Result(static_cast<size_t>(ACount));
    // Zero is allowed and returns an empty vector without calling RAND_bytes; a failed generation
    // wipes the buffer and throws instead of returning unfilled bytes.
    if (ACount == 0)
        return Result;
    if (RAND_bytes(Result.data(), ACount) != 1) {
        LanSyncWipe(Result);
        throw ELanSyncCrypto("Secure random generation failed.");
    }
    return Result;
}

TLanSyncBytes LanSyncSha256(const TLanSyncBytes &AValue)
{
    TLanSyncBytes Result(KEY_BYTES);
    unsigned int Length = 0;
    // Hashes the whole vector; any digest length other than 32 counts as failure.
    if (EVP_Digest(AValue.data(), AValue.size(), Result.data(), &Length, EVP_sha256(), nullptr) !=
            1 ||
        Length != KEY_BYTES) {
        LanSyncWipe(Result);
        throw ELanSyncCrypto("SHA-256 hashing failed.");
    }
    return Result;
}

TLanSyncSecret LanSyncHmacSha256(const TLanSyncBytes &AKey, const TLanSyncBytes &AValue)
{
    static const uint8_t NO_BYTES[1] = {0};
    TLanSyncBytes Digest(KEY_BYTES);
    unsigned int Length = 0;
    // The library takes no null pointer for an empty key or message.
    const uint8_t *Key = AKey.empty() ? NO_BYTES : AKey.data();
    const uint8_t *Value = AValue.empty() ? NO_BYTES : AValue.data();
    // HMAC returns null on failure; the key length is cast to int, the type the library takes.
    if (!HMAC(EVP_sha256(), Key, static_cast<int>(AKey.size()), Value, AValue.size(), Digest.data(),
              &Length) ||
        Length != KEY_BYTES) {
        LanSyncWipe(Digest);
        throw ELanSyncCrypto("SHA-256 hashing failed.");
    }
    return TLanSyncSecret(std::move(Digest));
}

TLanSyncSecret LanSyncHkdfSha256(const TLanSyncBytes &AInputKey, const TLanSyncBytes &ASalt,
                                 const std::string &AInfo)
{
    // HKDF extract step: the salt is the HMAC key and the input key is the message.
    const TLanSyncSecret PseudoRandomKey = LanSyncHmacSha256(ASalt, AInputKey);
    // Reserved first, so growing leaves no unwiped copy behind.
    TLanSyncBytes ExpandInput;
    ExpandInput.reserve(AInfo.size() + 1);
    ExpandInput.assign(AInfo.begin(), AInfo.end());
    ExpandInput.push_back(0x01);
    const TLanSyncSecret Input(std::move(ExpandInput));
    // The expand step for one block only, T(1) = HMAC(PRK, info || 0x01), which gives exactly the
    // 32 bytes returned.
    return LanSyncHmacSha256(PseudoRandomKey.Bytes(), Input.Bytes());
}

TLanSyncSecret LanSyncDeriveKey(const TLanSyncBytes &AGroupKey, const std::string &ASiteId,
                                int32_t ATillGroupNumber, const std::string &AKeyId,
                                const std::string &AInfo)
{
    // Every input is checked before any hashing, and each failure throws ELanSyncCrypto.
    if (AGroupKey.size() != KEY_BYTES)
        throw ELanSyncCrypto("A LAN group key must contain 32 bytes.");
    RequireContractText("LAN site ID", ASiteId, false);
    RequireContractText("LAN key ID", AKeyId, false);
    RequireContractText("LAN HKDF info", AInfo, false);
    if (ATillGroupNumber < 1 || ATillGroupNumber > 9999)
        throw ELanSyncCrypto("The LAN till group is outside 1..9999.");
    // Example: site "S1", group 7 and key "K" give "zelko-lan-sync|site=S1|group=7|key=K", whose
    // SHA-256 becomes the HKDF salt.
    const std::string SaltText = std::string(LAN_SYNC_SALT_LABEL) + ASiteId +
                                 LAN_SYNC_GROUP_MARKER + std::to_string(ATillGroupNumber) +
                                 LAN_SYNC_KEY_MARKER + AKeyId;
    return LanSyncHkdfSha256(AGroupKey, LanSyncSha256(LanSyncUtf8Bytes(SaltText)), AInfo);
}

TLanSyncBytes LanSyncBuildAad(const TLanSyncAadFields &AFields)
{
    // The group must be within 1..9999 and the sequence at least 1; JoinContractLines also
    // requires every text field to be non-empty, on one line and at most 200 bytes.
    if (AFields.TillGroupNumber < 1 || AFields.TillGroupNumber > 9999 ||
        AFields.RequestSequence < 1)
        throw ELanSyncCrypto("The LAN AAD numeric fields are invalid.");
    // Twelve lines in a fixed order after the label; sender and receiver must build them the same
    // way for the tag to match.
    return JoinContractLines(
        LAN_SYNC_AAD_LABEL,
        {AFields.Method, AFields.Path, AFields.SiteId, std::to_string(AFields.TillGroupNumber),
         AFields.SenderDeviceId, AFields.SenderInstanceId, AFields.SenderBootNonce,
         AFields.SenderEventGeneration, AFields.ReceiverDeviceId, AFields.ReceiverBootNonce,
         std::to_string(AFields.RequestSequence), AFields.KeyId});
}

TLanSyncBytes LanSyncBuildPresenceMacText(const std::string &ASyncSiteId, int32_t ATillGroupNumber,
                                          const std::string &ADeviceId,
                                          const std::string &AInstanceId,
                                          const std::string &ABootNonce,
                                          const std::string &AEventGeneration, int32_t ASyncPort,
                                          const std::string &AKeyId, int64_t ASentAtMs)
{
    // Nine fields; the port must be within 1..65535 and the send time positive.
    if (ATillGroupNumber < 1 || ATillGroupNumber > 9999 || ASyncPort < 1 || ASyncPort > 65535 ||
        ASentAtMs < 1)
        throw ELanSyncCrypto("The LAN presence numeric fields are invalid.");
    return JoinContractLines(LAN_SYNC_PRESENCE_MAC_LABEL,
                             {ASyncSiteId, std::to_string(ATillGroupNumber), ADeviceId, AInstanceId,
                              ABootNonce, AEventGeneration, std::to_string(ASyncPort), AKeyId,
                              std::to_string(ASentAtMs)});
}

bool LanSyncEncrypt(const TLanSyncBytes &AKey, const TLanSyncBytes &ANonce,
                    const TLanSyncBytes &APlaintext, const TLanSyncBytes &AAad,
                    TLanSyncCiphertext &AResult)
{
    // The outputs are wiped first, so a false return always leaves them empty.
    LanSyncWipe(AResult.Nonce);
    LanSyncWipe(AResult.Ciphertext);
    LanSyncWipe(AResult.Tag);
    // The key must be 32 bytes and the nonce 12, the GCM default IV length.
    if (AKey.size() != KEY_BYTES || ANonce.size() != NONCE_BYTES)
        return false;
    try {
        AResult.Nonce = ANonce;
        AResult.Ciphertext.assign(APlaintext.size(), 0);
        AResult.Tag.assign(TAG_BYTES, 0);
        TCipherContext Context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        int Length = 0;
        int Final = 0;
        // The AAD goes in with a null output before the plaintext, and an empty input skips its
        // update call; the tag is read only after Final.
        const bool Done =
            Context &&
            EVP_EncryptInit_ex(Context.get(), EVP_aes_256_gcm(), nullptr, AKey.data(),
                               ANonce.data()) == 1 &&
            (AAad.empty() || EVP_EncryptUpdate(Context.get(), nullptr, &Length, AAad.data(),
                                               static_cast<int>(AAad.size())) == 1) &&
            (APlaintext.empty() ||
             EVP_EncryptUpdate(Context.get(), AResult.Ciphertext.data(), &Length, APlaintext.data(),
                               static_cast<int>(APlaintext.size())) == 1) &&
            EVP_EncryptFinal_ex(Context.get(), AResult.Ciphertext.data() + Length, &Final) == 1 &&
            static_cast<size_t>(Length) + static_cast<size_t>(Final) == APlaintext.size() &&
            EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_BYTES),
                                AResult.Tag.data()) == 1;
        if (Done)
            return true;
    } catch (...) {
    }
    // Reached on any failed step or on a thrown exception, such as one from the allocations above.
    LanSyncWipe(AResult.Nonce);
    LanSyncWipe(AResult.Ciphertext);
    LanSyncWipe(AResult.Tag);
    return false;
}

bool LanSyncDecrypt(const TLanSyncBytes &AKey, const TLanSyncCiphertext &AValue,
                    const TLanSyncBytes &AAad, TLanSyncBytes &APlaintext)
{
    // Wiped first, and wiped again on any failure, so no unauthenticated plaintext is left for the
    // caller.
    LanSyncWipe(APlaintext);
    if (AKey.size() != KEY_BYTES || AValue.Nonce.size() != NONCE_BYTES ||
        AValue.Tag.size() != TAG_BYTES)
        return false;
    try {
        APlaintext.assign(AValue.Ciphertext.size(), 0);
        // Copied because the control call takes a writable pointer; the tag must be set before
        // Final, which fails when it does not match.
        TLanSyncBytes ExpectedTag = AValue.Tag;
        TCipherContext Context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        int Length = 0;
        int Final = 0;
        const bool Opened =
            Context &&
            EVP_DecryptInit_ex(Context.get(), EVP_aes_256_gcm(), nullptr, AKey.data(),
                               AValue.Nonce.data()) == 1 &&
            (AAad.empty() || EVP_DecryptUpdate(Context.get(), nullptr, &Length, AAad.data(),
                                               static_cast<int>(AAad.size())) == 1) &&
            (AValue.Ciphertext.empty() ||
             EVP_DecryptUpdate(Context.get(), APlaintext.data(), &Length, AValue.Ciphertext.data(),
                               static_cast<int>(AValue.Ciphertext.size())) == 1) &&
            EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_BYTES),
                                ExpectedTag.data()) == 1 &&
            EVP_DecryptFinal_ex(Context.get(), APlaintext.data() + Length, &Final) == 1 &&
            static_cast<size_t>(Length) + static_cast<size_t>(Final) == AValue.Ciphertext.size();
        LanSyncWipe(ExpectedTag);
        if (Opened)
            return true;
    } catch (...) {
    }
    LanSyncWipe(APlaintext);
    return false;
}

bool LanSyncConstantTimeEqual(const TLanSyncBytes &ALeft, const TLanSyncBytes &ARight)
{
    // Differing sizes make Difference non-zero at once: 3 bytes against 2 gives 3 ^ 2 = 1. The
    // loop still runs over the full left length without stopping at the first differing byte.
    size_t Difference = ALeft.size() ^ ARight.size();
    for (size_t Index = 0; Index < ALeft.size(); ++Index)
        Difference |= Index < ARight.size() ? ALeft[Index] ^ ARight[Index] : ALeft[Index] ^ 0xFF;
    return Difference == 0;
}

bool LanSyncProtectForCurrentUser(const TLanSyncBytes &APlaintext, TLanSyncBytes &AProtected)
{
    LanSyncWipe(AProtected);
    // An empty plaintext is refused and nothing is sealed.
    if (APlaintext.empty())
        return false;
    std::string Plain(APlaintext.begin(), APlaintext.end());
    try {
        const std::string Stored = ProtectSecret(Plain, LAN_SYNC_KEY_PROTECTION_ENTROPY);
        AProtected.assign(Stored.begin(), Stored.end());
    } catch (...) {
        LanSyncWipe(AProtected);
    }
    LanSyncWipe(Plain);
    // Success is judged by a non-empty result, which a thrown exception leaves empty.
    return !AProtected.empty();
}

bool LanSyncUnprotectForCurrentUser(const TLanSyncBytes &AProtected, TLanSyncSecret &APlaintext)
{
    APlaintext.Clear();
    if (AProtected.empty())
        return false;
    const std::string Stored(AProtected.begin(), AProtected.end());
    // A value without the protection header is not taken as it is: a stored key always has it.
    if (!IsProtectedSecret(Stored))
        return false;
    std::string Plain;
    bool Opened = false;
    try {
        // An empty opened value also counts as failure.
        Opened = UnprotectSecret(Stored, LAN_SYNC_KEY_PROTECTION_ENTROPY, Plain) && !Plain.empty();
        if (Opened)
            APlaintext =
                TLanSyncSecret(reinterpret_cast<const uint8_t *>(Plain.data()), Plain.size());
    } catch (...) {
        Opened = false;
        APlaintext.Clear();
    }
    LanSyncWipe(Plain);
    return Opened;
}

bool LanSyncBase64Decode(const std::string &AValue, TLanSyncBytes &ABytes)
{
    LanSyncWipe(ABytes);
    // The empty text decodes to no bytes and succeeds.
    if (AValue.empty())
        return true;
    try {
        // An exception, such as one from allocation, falls through to the wipe and a false return.
        if (DecodeBase64Groups(AValue, ABytes))
            return true;
    } catch (...) {
    }
    LanSyncWipe(ABytes);
    return false;
}

void LanSyncWipe(TLanSyncBytes &AValue)
{
    Cleanse(AValue.data(), AValue.size());
    // The bytes are overwritten before the vector is emptied.
    AValue.clear();
}

void LanSyncWipe(std::string &AValue)
{
    Cleanse(AValue.data(), AValue.size());
    AValue.clear();
}

TLanSyncBytes LanSyncUtf8Bytes(const std::string &AValue)
{
    // A plain byte copy with no UTF-8 check, as is the reverse below.
    return TLanSyncBytes(AValue.begin(), AValue.end());
}

std::string LanSyncBytesToUtf8(const TLanSyncBytes &AValue)
{
    return std::string(AValue.begin(), AValue.end());
}

std::string LanSyncBytesToHex(const TLanSyncBytes &AValue)
{
    static const char DIGITS[] = "0123456789abcdef";
    std::string Text;
    Text.reserve(AValue.size() * 2);
    for (const uint8_t Byte : AValue) {
        // High nibble first, in lower case: 0xA5 becomes "a5".
        Text += DIGITS[Byte >> 4];
        Text += DIGITS[Byte & 0x0F];
    }
    return Text;
}

std::string LanSyncBase64Encode(const TLanSyncBytes &AValue)
{
    std::string Text;
    // Four characters for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
    Text.reserve((AValue.size() + 2) / 3 * 4);
    for (size_t Start = 0; Start < AValue.size(); Start += 3) {
        const size_t Count = std::min<size_t>(3, AValue.size() - Start);
        uint32_t Bits = static_cast<uint32_t>(AValue[Start]) << 16;
        if (Count > 1)
            Bits |= static_cast<uint32_t>(AValue[Start + 1]) << 8;
        if (Count > 2)
            Bits |= AValue[Start + 2];
        Text += BASE64_ALPHABET[(Bits >> 18) & 0x3F];
        Text += BASE64_ALPHABET[(Bits >> 12) & 0x3F];
        // A last group of one byte gives two characters and "=="; a last group of two bytes gives
        // three characters and "=".
        Text += Count > 1 ? BASE64_ALPHABET[(Bits >> 6) & 0x3F] : '=';
        Text += Count > 2 ? BASE64_ALPHABET[Bits & 0x3F] : '=';
    }
    return Text;
}
