// The back office's "lan_sync" object: every check in its order with its sentence.
#include "uLanAttendanceProvisioning.h"
#include "uLanSyncCrypto.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// 2024-05-01 09:30:00 read as the till's local time, as the key times are.
const int64_t NOW_MS = 1714555800000;

// Base64 text of ACount bytes, all equal to AFill. The default of 32 bytes is accepted, while 31
// is refused.
std::string KeyText(uint8_t AFill = 7, size_t ACount = 32)
{
    return LanSyncBase64Encode(TLanSyncBytes(ACount, AFill));
}

// A provisioning that passes every check for group 3 at NOW_MS: one current key with an empty
// expiry. The blanks around site_id are trimmed by the check.
nlohmann::json GoodProvisioning()
{
    return {{"available", true},
            {"protocol_version", 1},
            {"till_group_number", 3},
            {"site_id", " site-0001 "},
            {"keys",
             {{{"key_id", "key-2024-a"},
               {"role", "CURRENT"},
               {"key_base64", KeyText()},
               {"activated_at", "2024-01-01T00:00:00Z"},
               {"expires_at", ""}}}}};
}

// A second key whose role is in lowercase, with an expiry well after NOW_MS by default. AExpiresAt
// lets a case give a blank, past or malformed expiry.
nlohmann::json PreviousKey(const std::string &AExpiresAt = "2099-01-01T00:00:00Z")
{
    return {{"key_id", "key-2023-z"},
            {"role", "previous"},
            {"key_base64", KeyText(9)},
            {"activated_at", "2023-01-01T00:00:00Z"},
            {"expires_at", AExpiresAt}};
}

// Runs the check for group 3 at NOW_MS on a fresh provisioning and copies it out if AOut is given.
// It then wipes the key ring of its own local value.
TLanProvisioningCheck Check(const nlohmann::json &AData, std::string &AError,
                            TLanAttendanceProvisioning *AOut = nullptr)
{
    TLanAttendanceProvisioning Provisioning;
    const TLanProvisioningCheck Result =
        CheckLanAttendanceProvisioning(AData, 3, NOW_MS, Provisioning, AError);
    if (AOut)
        *AOut = Provisioning;
    LanSyncWipeKeyRing(Provisioning.KeyRing);
    return Result;
}

TEST(LanAttendanceProvisioning, ChecksInOrderWithTheirSentences)
{
    using TChange = std::function<void(nlohmann::json &)>;
    struct TCase {
        const char *Name;
        TChange Change;
        TLanProvisioningCheck Result;
        const char *Error;
    };
    // Anything not an object gives lpcEmpty, and "available" other than boolean true gives
    // lpcUnavailable, both with an empty error. Every other fault gives lpcRefused with its
    // sentence. Key ids are compared without regard to case, and roles are trimmed and case-free.
    // A previous key needs a readable expiry after NOW_MS; 2024-04-30 is one day, 86400000 ms, too
    // early.
    const std::vector<TCase> Cases = {
        {"good", [](auto &) {}, lpcValid, ""},
        {"not an object", [](auto &D) { D = nlohmann::json::array(); }, lpcEmpty, ""},
        {"null", [](auto &D) { D = nullptr; }, lpcEmpty, ""},
        {"available false", [](auto &D) { D["available"] = false; }, lpcUnavailable, ""},
        {"available as text", [](auto &D) { D["available"] = "true"; }, lpcUnavailable, ""},
        {"available as number", [](auto &D) { D["available"] = 1; }, lpcUnavailable, ""},
        {"available missing", [](auto &D) { D.erase("available"); }, lpcUnavailable, ""},
        {"version 2", [](auto &D) { D["protocol_version"] = 2; }, lpcRefused,
         "Unsupported LAN attendance provisioning version."},
        {"version as text", [](auto &D) { D["protocol_version"] = "1"; }, lpcRefused,
         "Unsupported LAN attendance provisioning version."},
        {"other group", [](auto &D) { D["till_group_number"] = 4; }, lpcRefused,
         "LAN attendance provisioning belongs to another till group."},
        {"group as text", [](auto &D) { D["till_group_number"] = "3"; }, lpcRefused,
         "LAN attendance provisioning belongs to another till group."},
        {"short site", [](auto &D) { D["site_id"] = "site"; }, lpcRefused,
         "LAN attendance site identity is invalid."},
        {"no keys", [](auto &D) { D.erase("keys"); }, lpcRefused,
         "LAN attendance provisioning has no key ring."},
        {"keys as object", [](auto &D) { D["keys"] = nlohmann::json::object(); }, lpcRefused,
         "LAN attendance provisioning has no key ring."},
        {"empty keys", [](auto &D) { D["keys"] = nlohmann::json::array(); }, lpcRefused,
         "LAN attendance provisioning must contain one current key."},
        {"three keys",
         [](auto &D) {
             // With the current key these make three keys, which gets the same sentence as an
             // empty ring.
             D["keys"].push_back(PreviousKey());
             D["keys"].push_back(PreviousKey());
         },
         lpcRefused, "LAN attendance provisioning must contain one current key."},
        {"key not an object", [](auto &D) { D["keys"][0] = "key"; }, lpcRefused,
         "A LAN attendance key is invalid."},
        {"short key id", [](auto &D) { D["keys"][0]["key_id"] = "k1"; }, lpcRefused,
         "A LAN attendance key is malformed."},
        {"key not base64", [](auto &D) { D["keys"][0]["key_base64"] = "not base64!"; }, lpcRefused,
         "A LAN attendance key is malformed."},
        {"key of 31 bytes", [](auto &D) { D["keys"][0]["key_base64"] = KeyText(7, 31); },
         lpcRefused, "A LAN attendance key is malformed."},
        {"ids differing in case",
         [](auto &D) {
             // The second id differs from the first only in case, which still counts as a repeated
             // id.
             D["keys"].push_back(PreviousKey());
             D["keys"][1]["key_id"] = "KEY-2024-A";
         },
         lpcRefused, "LAN attendance key IDs must be unique."},
        {"unknown role", [](auto &D) { D["keys"][0]["role"] = "NEXT"; }, lpcRefused,
         "A LAN attendance key role is invalid."},
        {"previous without expiry", [](auto &D) { D["keys"].push_back(PreviousKey("  ")); },
         lpcRefused, "The previous LAN attendance key has expired."},
        {"previous expired",
         [](auto &D) { D["keys"].push_back(PreviousKey("2024-04-30T09:30:00Z")); }, lpcRefused,
         "The previous LAN attendance key has expired."},
        {"previous with a bad expiry", [](auto &D) { D["keys"].push_back(PreviousKey("soon")); },
         lpcRefused, "The previous LAN attendance key has expired."},
        {"previous still valid", [](auto &D) { D["keys"].push_back(PreviousKey()); }, lpcValid, ""},
        {"single previous", [](auto &D) { D["keys"][0] = PreviousKey(); }, lpcRefused,
         "LAN attendance provisioning key roles are invalid."},
        {"two current",
         [](auto &D) {
             // Two current keys fail the role check, as does a previous key on its own.
             D["keys"].push_back(PreviousKey());
             D["keys"][1]["role"] = "current";
         },
         lpcRefused, "LAN attendance provisioning key roles are invalid."},
        {"role in mixed case", [](auto &D) { D["keys"][0]["role"] = " Current "; }, lpcValid, ""},
    };
    for (const TCase &Case : Cases) {
        nlohmann::json Data = GoodProvisioning();
        Case.Change(Data);
        // Error starts as "left over", so each case proves the check sets it, to empty where no
        // sentence is expected.
        std::string Error = "left over";
        EXPECT_EQ(Check(Data, Error), Case.Result) << Case.Name;
        EXPECT_EQ(Error, Case.Error) << Case.Name;
    }
}

TEST(LanAttendanceProvisioning, ValidObjectGivesTheRing)
{
    nlohmann::json Data = GoodProvisioning();
    // The current key comes first in the ring. Its empty expiry becomes 0 and its activation time
    // is positive, the previous key's expiry is after NOW_MS, and site_id comes back trimmed.
    Data["keys"].push_back(PreviousKey());
    std::string Error;
    TLanAttendanceProvisioning Out;
    ASSERT_EQ(Check(Data, Error, &Out), lpcValid);
    EXPECT_EQ(Out.SiteId, "site-0001");
    EXPECT_EQ(Out.TillGroupNumber, 3);
    ASSERT_EQ(Out.KeyRing.size(), 2u);
    EXPECT_EQ(Out.KeyRing[0].Role, lskrCurrent);
    EXPECT_EQ(Out.KeyRing[0].KeyBytes.Bytes(), TLanSyncBytes(32, 7));
    EXPECT_EQ(Out.KeyRing[0].ExpiresAtUnixMs, 0);
    EXPECT_GT(Out.KeyRing[0].ActivatedAtUnixMs, 0);
    EXPECT_EQ(Out.KeyRing[1].Role, lskrPrevious);
    EXPECT_GT(Out.KeyRing[1].ExpiresAtUnixMs, NOW_MS);
    // The test wipes Out's ring once it is done with it, as Check does for its local value.
    LanSyncWipeKeyRing(Out.KeyRing);
}

} // namespace
