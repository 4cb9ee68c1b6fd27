// LAN cryptography: known answers of the primitives, our own derivation vectors that pin the
// fixed texts, the authenticated texts, sealing and opening, strict base64 and the protection
// of stored group keys.
#include "uConfigFolder.h"
#include "uLanSyncCrypto.h"
#include "uSecretProtection.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace {

// Reads the text two characters at a time as base-16 bytes, so "cafe" gives {0xca, 0xfe}. The loop
// stops while fewer than two characters remain, so an odd final digit is dropped, and an empty
// text gives no bytes.
TLanSyncBytes Hex(const std::string &AText)
{
    TLanSyncBytes Bytes;
    for (size_t Index = 0; Index + 1 < AText.size(); Index += 2)
        Bytes.push_back(static_cast<uint8_t>(std::stoi(AText.substr(Index, 2), nullptr, 16)));
    return Bytes;
}

// Goes through the library's own UTF-8 conversion, so the expected values are built from the same
// bytes the code under test works on.
TLanSyncBytes Text(const std::string &AText)
{
    return LanSyncUtf8Bytes(AText);
}

// Repeated(0x0b, 20) gives twenty bytes of 0x0b.
TLanSyncBytes Repeated(uint8_t AByte, size_t ACount)
{
    return TLanSyncBytes(ACount, AByte);
}

// Gives consecutive values starting at AFirst. The cast wraps past 0xff, and Counting(0xf0, 10)
// gives f0 through f9.
TLanSyncBytes Counting(uint8_t AFirst, size_t ACount)
{
    TLanSyncBytes Bytes;
    for (size_t Index = 0; Index < ACount; ++Index)
        Bytes.push_back(static_cast<uint8_t>(AFirst + Index));
    return Bytes;
}

// Returns the message of an ELanSyncCrypto thrown by the action. Any other exception type is not
// caught here and fails the test. The "(no exception)" result turns a missing throw into a
// readable string mismatch.
std::string MessageOf(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const ELanSyncCrypto &Error) {
        return Error.what();
    }
    return "(no exception)";
}

// The third input is 56 characters long, so padding and the length field push it into a second
// 64-byte block. It checks the multi-block path that the two short inputs do not reach.
TEST(LanSyncCryptoTest, Sha256KnownAnswers)
{
    EXPECT_EQ(LanSyncBytesToHex(LanSyncSha256(Text("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(LanSyncBytesToHex(LanSyncSha256({})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(LanSyncBytesToHex(
                  LanSyncSha256(Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// The cases cover a key shorter than the 64-byte block, keys of 131 bytes that must be hashed down
// before use, a key of counting bytes, and an empty key with an empty message.
TEST(LanSyncCryptoTest, HmacSha256KnownAnswers)
{
    const std::string LongKeyData =
        "This is a test using a larger than block-size key and a larger than block-size data. "
        "The key needs to be hashed before being used by the HMAC algorithm.";
    struct TCase {
        TLanSyncBytes Key;
        TLanSyncBytes Value;
        // Only the truncation case stores a shorter expectation: 32 hex characters, which is the
        // first 16 bytes of the digest.
        std::string Expected; // a prefix of the digest for the truncated case
    };
    const std::vector<TCase> Cases = {
        {Repeated(0x0b, 20), Text("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Text("Jefe"), Text("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Repeated(0xaa, 20), Repeated(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {Counting(0x01, 25), Repeated(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Repeated(0x0c, 20), Text("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        {Repeated(0xaa, 131), Text("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Repeated(0xaa, 131), Text(LongKeyData),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
        {{}, {}, "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
    };
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const std::string Digest =
            LanSyncBytesToHex(LanSyncHmacSha256(Cases[Index].Key, Cases[Index].Value).Bytes());
        // The full digest is produced even where only a prefix is compared, so a short result
        // cannot pass by matching the prefix alone.
        EXPECT_EQ(Digest.size(), 64u);
        // The substring has the length of the expected text. This compares the first 32 characters
        // in the truncation case and the whole digest everywhere else.
        EXPECT_EQ(Digest.substr(0, Cases[Index].Expected.size()), Cases[Index].Expected)
            << "case " << Index + 1;
    }
}

// Only the first 32-byte block of output is checked, because the function returns one key of that
// size. The second call uses an empty salt and an empty info text.
TEST(LanSyncCryptoTest, HkdfFirstBlockKnownAnswers)
{
    // The info parameter is a string, so the ten raw bytes f0..f9 are carried in a std::string of
    // exactly ten characters.
    const std::string Info(reinterpret_cast<const char *>(Counting(0xf0, 10).data()), 10);
    EXPECT_EQ(
        LanSyncBytesToHex(LanSyncHkdfSha256(Repeated(0x0b, 22), Counting(0x00, 13), Info).Bytes()),
        "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
    EXPECT_EQ(LanSyncBytesToHex(LanSyncHkdfSha256(Repeated(0x0b, 22), {}, "").Bytes()),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
}

// The keys are 64 hex digits, or 32 bytes, and the nonces are 24 hex digits, or 12 bytes. The
// cases are an empty message that yields only a tag, one all-zero 16-byte block, and a 60-byte
// message with 20 bytes of AAD. The last one ends in a partial block on both inputs.
TEST(LanSyncCryptoTest, AesGcmKnownAnswersBothWays)
{
    struct TCase {
        std::string Key, Nonce, Plain, Aad, Cipher, Tag;
    };
    const std::vector<TCase> Cases = {
        {std::string(64, '0'), std::string(24, '0'), "", "", "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {std::string(64, '0'), std::string(24, '0'), std::string(32, '0'), "",
         "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
         "cafebabefacedbaddecaf888",
         "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
         "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
         "feedfacedeadbeeffeedfacedeadbeefabaddad2",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
         "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662",
         "76fc6ece0f4e1768cddf8853bb2d551b"},
    };
    for (const TCase &Case : Cases) {
        TLanSyncCiphertext Sealed;
        ASSERT_TRUE(
            LanSyncEncrypt(Hex(Case.Key), Hex(Case.Nonce), Hex(Case.Plain), Hex(Case.Aad), Sealed));
        // The sealed result must carry the nonce it was made with, because decryption takes the
        // nonce from Sealed and not from a separate argument.
        EXPECT_EQ(LanSyncBytesToHex(Sealed.Nonce), Case.Nonce);
        EXPECT_EQ(LanSyncBytesToHex(Sealed.Ciphertext), Case.Cipher);
        EXPECT_EQ(LanSyncBytesToHex(Sealed.Tag), Case.Tag);
        // Plain starts non-empty, so decryption must replace the output rather than append to it.
        // In the empty-message case this means it must come back empty.
        TLanSyncBytes Plain = {1, 2, 3};
        ASSERT_TRUE(LanSyncDecrypt(Hex(Case.Key), Sealed, Hex(Case.Aad), Plain));
        EXPECT_EQ(LanSyncBytesToHex(Plain), Case.Plain);
    }
}

// Flips the lowest bit of the last byte of each of the four authenticated inputs in turn:
// ciphertext, tag, nonce and AAD.
TEST(LanSyncCryptoTest, AnyFlippedBitFailsOpeningAndLeavesNothing)
{
    const TLanSyncBytes Key = Counting(0x00, 32);
    const TLanSyncBytes Aad = Text("ZELKO-LAN/1\nPOST");
    TLanSyncCiphertext Sealed;
    ASSERT_TRUE(LanSyncEncrypt(Key, Counting(0x00, 12), Text("shift data"), Aad, Sealed));
    for (int Part = 0; Part < 4; ++Part) {
        TLanSyncCiphertext Changed = Sealed;
        TLanSyncBytes ChangedAad = Aad;
        // Target binds to a member of the fresh copies, so each round flips a bit in a copy while
        // Sealed and Aad stay intact for the next round.
        TLanSyncBytes &Target = Part == 0   ? Changed.Ciphertext
                                : Part == 1 ? Changed.Tag
                                : Part == 2 ? Changed.Nonce
                                            : ChangedAad;
        Target.back() ^= 0x01;
        // A refused opening must clear the output, so no unauthenticated plaintext remains in the
        // caller's buffer.
        TLanSyncBytes Plain = {9};
        EXPECT_FALSE(LanSyncDecrypt(Key, Changed, ChangedAad, Plain)) << "part " << Part;
        EXPECT_TRUE(Plain.empty());
    }
    // Wrong sizes are refused before any work, and leave the outputs empty.
    TLanSyncCiphertext Result;
    // A 31-byte key and a 16-byte nonce are refused, because only 32-byte keys and 12-byte nonces
    // are accepted.
    EXPECT_FALSE(LanSyncEncrypt(Counting(0, 31), Counting(0, 12), Text("x"), {}, Result));
    EXPECT_FALSE(LanSyncEncrypt(Key, Counting(0, 16), Text("x"), {}, Result));
    EXPECT_TRUE(Result.Nonce.empty() && Result.Ciphertext.empty() && Result.Tag.empty());
    // A tag one byte short, at 15 bytes, is refused even though every byte it still has is
    // genuine.
    TLanSyncCiphertext ShortTag = Sealed;
    ShortTag.Tag.pop_back();
    TLanSyncBytes Plain;
    EXPECT_FALSE(LanSyncDecrypt(Key, ShortTag, Aad, Plain));
}

// The two derivations differ only in their info text, so the two digests show that the info text
// separates the exchange key from the presence key.
TEST(LanSyncCryptoTest, DerivedKeysPinTheFixedTexts)
{
    const TLanSyncBytes GroupKey = Counting(0x00, 32);
    EXPECT_EQ(LanSyncBytesToHex(
                  LanSyncDeriveKey(GroupKey, "site-0001", 7, "key-2024-a", LAN_SYNC_EXCHANGE_INFO)
                      .Bytes()),
              "98f6a4d8c2230bda8ecf856b8df03eaa9ac973a3f523c3ed6718d317152b8988");
    EXPECT_EQ(LanSyncBytesToHex(
                  LanSyncDeriveKey(GroupKey, "site-0001", 7, "key-2024-a", LAN_SYNC_PRESENCE_INFO)
                      .Bytes()),
              "3895e66ae661e19c8faa4abd4efccb1d97d06cfa59df946beb7ffac493362e3e");
    // Fixed and Lengths are matched by index and must be kept in the same order. A change of one
    // character in any constant then shows up here, including in constants that no derivation
    // above uses.
    const std::vector<std::string> Fixed = {
        LAN_SYNC_SALT_LABEL,         LAN_SYNC_GROUP_MARKER,          LAN_SYNC_KEY_MARKER,
        LAN_SYNC_EXCHANGE_INFO,      LAN_SYNC_PRESENCE_INFO,         LAN_SYNC_AAD_LABEL,
        LAN_SYNC_PRESENCE_MAC_LABEL, LAN_SYNC_KEY_PROTECTION_ENTROPY};
    const std::vector<size_t> Lengths = {20, 7, 5, 28, 21, 11, 16, 32};
    for (size_t Index = 0; Index < Fixed.size(); ++Index)
        EXPECT_EQ(Fixed[Index].size(), Lengths[Index]) << Fixed[Index];
}

// The first case breaks every rule but reports only the key size, so the key is checked first. The
// second case has a bad site and group 0 but reports the site, so the site is checked before the
// till group.
TEST(LanSyncCryptoTest, DerivationRefusesBadInputInOrder)
{
    const TLanSyncBytes Key = Counting(0x00, 32);
    const std::string Long(201, 'a');
    struct TCase {
        TLanSyncBytes GroupKey;
        std::string Site;
        int32_t Group;
        std::string KeyId;
        std::string Info;
        std::string Expected;
    };
    // Every other case is valid except for one field: a site of 201 characters, a line break in
    // the site, an empty site, a carriage return in the key ID, empty info, and a group just
    // outside 1..9999.
    const std::vector<TCase> Cases = {
        {Counting(0, 31), "", 0, "", "", "A LAN group key must contain 32 bytes."},
        {Key, Long, 0, "k", "i", "LAN site ID is not valid for LAN sync."},
        {Key, "site\n1", 7, "k", "i", "LAN site ID is not valid for LAN sync."},
        {Key, "", 7, "k", "i", "LAN site ID is not valid for LAN sync."},
        {Key, "site", 7, "key\r", "i", "LAN key ID is not valid for LAN sync."},
        {Key, "site", 7, "key", "", "LAN HKDF info is not valid for LAN sync."},
        {Key, "site", 0, "key", "i", "The LAN till group is outside 1..9999."},
        {Key, "site", 10000, "key", "i", "The LAN till group is outside 1..9999."},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(MessageOf([&] {
                      LanSyncDeriveKey(Case.GroupKey, Case.Site, Case.Group, Case.KeyId, Case.Info);
                  }),
                  Case.Expected);
    // The upper bounds are inclusive. A 200-character site and group 9999 are accepted, one more
    // than either is refused above, and the result is still 32 bytes.
    EXPECT_EQ(LanSyncDeriveKey(Key, std::string(200, 'a'), 9999, "k", "i").Size(), 32u);
}

TEST(LanSyncCryptoTest, AuthenticatedTextsAndTheirRefusals)
{
    // The inner braces fill the nested field set in declaration order. The built text lists those
    // values in this same order, after the label, the method and the path.
    TLanSyncAadFields Fields{
        {"site-1", 7, "dev-a", "inst-a", "boot-a", "gen-a", "dev-b", "boot-b", 12, "key-1"},
        "POST",
        "/p"};
    // The lines are joined by a single newline with none at the end, so a newline inside any field
    // would shift every field after it. This is why such fields are refused below.
    EXPECT_EQ(LanSyncBytesToUtf8(LanSyncBuildAad(Fields)),
              "ZELKO-LAN/1\nPOST\n/p\nsite-1\n7\ndev-a\ninst-a\nboot-a\ngen-a\ndev-b\nboot-b\n12\n"
              "key-1");
    EXPECT_EQ(
        LanSyncBytesToUtf8(LanSyncBuildPresenceMacText("site-1", 7, "dev-a", "inst-a", "boot-a",
                                                       "gen-a", 47778, "key-1", 1717230000000)),
        "ZELKO-PRESENCE/1\nsite-1\n7\ndev-a\ninst-a\nboot-a\ngen-a\n47778\nkey-1\n"
        "1717230000000");

    const std::string Field = "LAN protocol field is not valid for LAN sync.";
    const std::string AadNumbers = "The LAN AAD numeric fields are invalid.";
    const std::string PresenceNumbers = "The LAN presence numeric fields are invalid.";
    // Each change starts from a fresh copy of valid Fields, so the expected message comes from
    // that one change alone.
    auto Aad = [&](auto AChange) {
        TLanSyncAadFields Changed = Fields;
        AChange(Changed);
        return MessageOf([&] { LanSyncBuildAad(Changed); });
    };
    EXPECT_EQ(Aad([](TLanSyncAadFields &A) { A.SenderBootNonce.clear(); }), Field);
    EXPECT_EQ(Aad([](TLanSyncAadFields &A) { A.KeyId = "a\nb"; }), Field);
    EXPECT_EQ(Aad([](TLanSyncAadFields &A) { A.RequestSequence = 0; }), AadNumbers);
    EXPECT_EQ(Aad([](TLanSyncAadFields &A) { A.TillGroupNumber = 10000; }), AadNumbers);
    // The lambda takes the group, then the port, then the sent time, then the key ID. The builder
    // takes the port, then the key ID, then the sent time, and the call reorders them.
    auto Presence = [](int32_t AGroup, int32_t APort, int64_t ASent, const std::string &AKeyId) {
        return MessageOf([&] {
            LanSyncBuildPresenceMacText("site", AGroup, "d", "i", "b", "g", APort, AKeyId, ASent);
        });
    };
    // Ports 65536 and 0, group 0 and sent time 0 each fall outside the numeric bounds. An empty
    // key ID instead fails the field check.
    EXPECT_EQ(Presence(7, 65536, 1, "k"), PresenceNumbers);
    EXPECT_EQ(Presence(7, 0, 1, "k"), PresenceNumbers);
    EXPECT_EQ(Presence(0, 1, 1, "k"), PresenceNumbers);
    EXPECT_EQ(Presence(7, 1, 0, "k"), PresenceNumbers);
    EXPECT_EQ(Presence(7, 1, 1, ""), Field);
}

// 1048576 bytes is the largest count accepted, and both -1 and 1048577 are refused. Two 16-byte
// draws are expected to differ.
TEST(LanSyncCryptoTest, RandomBytesCounts)
{
    EXPECT_TRUE(LanSyncRandomBytes(0).empty());
    EXPECT_EQ(LanSyncRandomBytes(1048576).size(), 1048576u);
    EXPECT_NE(LanSyncRandomBytes(16), LanSyncRandomBytes(16));
    for (int32_t Count : {-1, 1048577})
        EXPECT_EQ(MessageOf([&] { LanSyncRandomBytes(Count); }),
                  "Invalid secure-random byte count.");
}

TEST(LanSyncCryptoTest, ConstantTimeEqual)
{
    struct TCase {
        TLanSyncBytes Left, Right;
        bool Equal;
    };
    // Inputs of different lengths compare unequal even when one is a prefix of the other, as {1,
    // 2} against {1} shows. Two empty inputs compare equal.
    const std::vector<TCase> Cases = {
        {{}, {}, true},         {{}, {0}, false},        {{0}, {}, false},
        {{1, 2}, {1, 2}, true}, {{1, 2}, {1, 3}, false}, {{0xFF}, {0xFF, 0}, false},
        {{1, 2}, {1}, false},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(LanSyncConstantTimeEqual(Case.Left, Case.Right), Case.Equal);
}

TEST(LanSyncCryptoTest, Base64StrictRoundTrip)
{
    const std::vector<std::pair<std::string, std::string>> Known = {{"", ""},
                                                                    {"f", "Zg=="},
                                                                    {"fo", "Zm8="},
                                                                    {"foo", "Zm9v"},
                                                                    {"foob", "Zm9vYg=="},
                                                                    {"fooba", "Zm9vYmE="},
                                                                    {"foobar", "Zm9vYmFy"}};
    for (const auto &[Plain, Encoded] : Known) {
        EXPECT_EQ(LanSyncBase64Encode(Text(Plain)), Encoded);
        // Decoded starts with a byte in it, so a successful decode must replace the contents.
        TLanSyncBytes Decoded = {7};
        EXPECT_TRUE(LanSyncBase64Decode(Encoded, Decoded)) << Encoded;
        EXPECT_EQ(LanSyncBytesToUtf8(Decoded), Plain);
    }
    TLanSyncBytes All;
    for (int Byte = 0; Byte < 256; ++Byte)
        All.push_back(static_cast<uint8_t>(Byte));
    TLanSyncBytes Back;
    // All 256 byte values go through one round trip, which reaches every character of the
    // alphabet.
    EXPECT_TRUE(LanSyncBase64Decode(LanSyncBase64Encode(All), Back));
    EXPECT_EQ(Back, All);

    // Refused inputs include padding bits that are not zero, as in "Zh==" and "Zm9=", missing,
    // extra or misplaced '=', data after padding, line breaks and spaces, the URL-safe '-' and
    // '_', and an embedded NUL.
    for (const std::string &Bad : std::vector<std::string>{
             "Zh==", "Zm9=", "Zg=", "Z===", "Zg=a", "=g==", "Zg==Zg==", "Zm9v\n", "Zm\n9v", "Zm 9",
             "Zm9-", "Zm9_", "====", "Zm9v=", std::string("Zm\0v", 4)}) {
        TLanSyncBytes Decoded = {7};
        EXPECT_FALSE(LanSyncBase64Decode(Bad, Decoded)) << Bad;
        // Each refused decode also clears the output that was set to {7} before.
        EXPECT_TRUE(Decoded.empty());
    }
}

TEST(LanSyncCryptoTest, SecretCopiesAreIndependentAndMovesLeaveNothing)
{
    // The copy must equal the source before the move, so the later check on Moved also shows that
    // the copy was not emptied by the move.
    TLanSyncSecret First(Counting(1, 32));
    TLanSyncSecret Copy = First;
    EXPECT_EQ(Copy.Bytes(), First.Bytes());
    TLanSyncSecret Moved = std::move(First);
    EXPECT_TRUE(First.Empty());
    EXPECT_EQ(Moved.Bytes(), Copy.Bytes());
    // Assigning a 4-byte secret over a 32-byte one leaves exactly the new 4 bytes.
    Copy = TLanSyncSecret(Counting(9, 4));
    EXPECT_EQ(Copy.Bytes(), Counting(9, 4));
    Moved.Clear();
    EXPECT_TRUE(Moved.Empty());

    std::string Text = "secret";
    // The wipe leaves the string empty as well as overwritten, so an empty result is what callers
    // can test for.
    LanSyncWipe(Text);
    EXPECT_TRUE(Text.empty());
}

TEST(LanSyncCryptoTest, HexIsLowerCase)
{
    EXPECT_EQ(LanSyncBytesToHex({}), "");
    // Each byte gives two lower-case digits, keeping the leading zero, so {0x0F} gives "0f".
    EXPECT_EQ(LanSyncBytesToHex({0x00, 0xAB, 0x0F, 0xF0}), "00ab0ff0");
}

TEST(LanSyncKeyProtectionTest, RoundTripAndRefusals)
{
    // Config is the folder in use while the key is protected. The protected form is later shown to
    // open only while this folder is current.
    TConfigFolder Config;
    const TLanSyncBytes GroupKey = Counting(0x40, 32);
    TLanSyncBytes Protected;
    ASSERT_TRUE(LanSyncProtectForCurrentUser(GroupKey, Protected));
    // The raw 32 key bytes must not appear anywhere inside the stored form.
    EXPECT_EQ(LanSyncBytesToUtf8(Protected).find(LanSyncBytesToUtf8(GroupKey)), std::string::npos);
    TLanSyncSecret Opened;
    ASSERT_TRUE(LanSyncUnprotectForCurrentUser(Protected, Opened));
    EXPECT_EQ(Opened.Bytes(), GroupKey);

    // Empty input either way.
    TLanSyncBytes Nothing = {1};
    EXPECT_FALSE(LanSyncProtectForCurrentUser({}, Nothing));
    EXPECT_TRUE(Nothing.empty());
    EXPECT_FALSE(LanSyncUnprotectForCurrentUser({}, Opened));
    EXPECT_TRUE(Opened.Empty());

    // A flipped bit anywhere in the stored form.
    for (size_t Index : {size_t(0), size_t(8), Protected.size() - 3}) {
        TLanSyncBytes Changed = Protected;
        Changed[Index] ^= 0x01;
        EXPECT_FALSE(LanSyncUnprotectForCurrentUser(Changed, Opened)) << Index;
        EXPECT_TRUE(Opened.Empty());
    }
    // A value sealed with other entropy, and a plain value without the header.
    const std::string OtherEntropy =
        ProtectSecret(LanSyncBytesToUtf8(GroupKey), "Zelko EPOS LAN sync key-store v2");
    EXPECT_FALSE(LanSyncUnprotectForCurrentUser(Text(OtherEntropy), Opened));
    EXPECT_FALSE(LanSyncUnprotectForCurrentUser(GroupKey, Opened));

    // Another user's key file.
    TConfigFolder Other;
    EXPECT_FALSE(LanSyncUnprotectForCurrentUser(Protected, Opened));
    EXPECT_TRUE(Opened.Empty());
    // Switching back to Config opens the same bytes again. This shows the earlier refusal came
    // from the folder change and not from damaged data.
    Config.Use();
    EXPECT_TRUE(LanSyncUnprotectForCurrentUser(Protected, Opened));
}

} // namespace
