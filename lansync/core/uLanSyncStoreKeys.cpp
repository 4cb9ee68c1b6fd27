// The LAN sync store: the provisioned site, group and group keys. Key bytes are written only
// after key protection and read back only through it.
#include "uLanSyncStore.h"

#include "uPosError.h"

namespace {

// Accepts 1 to 9999 inclusive, so 0 and 10000 both fail; both save and load use it, so a stored
// group outside this range makes LoadProvisioning fail.
bool ValidGroup(int64_t AGroup)
{
    return AGroup >= 1 && AGroup <= 9999;
}

// One lan_keys row ready for insertion; it holds only the protected, base64 form of a key, and
// Role is the exact text that LoadProvisioning maps back to a role.
struct TProtectedKey {
    std::string KeyId;
    std::string Role;
    std::string ProtectedBase64;
    int64_t ActivatedAtMs = 0;
    int64_t ExpiresAtMs = 0;
};

// The keys as they are stored, checked in ring order; false with the reason in AError.
bool ProtectKeys(const TLanSyncKeyRing &AKeyRing, std::vector<TProtectedKey> &AKeys,
                 std::string &AError)
{
    // Counted per role so the ring's shape can be checked after every key has passed its own
    // checks.
    int Current = 0;
    int Previous = 0;
    for (const TLanSyncKey &Key : AKeyRing) {
        // Each key needs an identifier within the bounds 6 and 200 and exactly 32 key bytes;
        // LoadProvisioning demands the same 32 bytes when it opens the key again.
        if (!LanSyncValidIdentifier(Key.KeyId, 6, 200) || Key.KeyBytes.Size() != 32) {
            AError = "LAN provisioning contains an invalid key.";
            return false;
        }
        // Any role other than previous counts as current.
        const bool IsPrevious = Key.Role == TLanSyncKeyRole::lskrPrevious;
        // Only a previous key must carry a positive expiry; a current key may be stored with 0.
        if (IsPrevious && Key.ExpiresAtUnixMs <= 0) {
            AError = "A previous LAN key must have an expiry.";
            return false;
        }
        TLanSyncBytes Protected;
        const bool Sealed = LanSyncProtectForCurrentUser(Key.KeyBytes.Bytes(), Protected);
        if (!Sealed) {
            AError = "The system could not protect a LAN group key.";
            return false;
        }
        AKeys.push_back({Key.KeyId, IsPrevious ? "PREVIOUS" : "CURRENT",
                         LanSyncBase64Encode(Protected), Key.ActivatedAtUnixMs,
                         Key.ExpiresAtUnixMs});
        // The protected buffer is wiped as soon as its base64 text exists.
        LanSyncWipe(Protected);
        (IsPrevious ? Previous : Current) += 1;
    }
    // Allows only a ring with one current key and at most one previous key; two current keys give
    // Current 2 and are refused. The same message is also used when there is more than one
    // previous key.
    if (Current != 1 || Previous > 1) {
        AError = "LAN provisioning must contain exactly one current key.";
        return false;
    }
    return true;
}

} // namespace

// Validates and protects every key before any write, so a bad ring leaves the stored provisioning
// unchanged. It then replaces all keys and both meta values in one InTransaction call and returns
// false with the exception text if that throws.
bool TLanSyncStore::SaveProvisioning(const std::string &ASiteId, int32_t ATillGroupNumber,
                                     const TLanSyncKeyRing &AKeyRing, std::string &AError)
{
    AError.clear();
    // The ring may hold one or two keys; ProtectKeys then decides which roles they may have.
    if (!LanSyncValidIdentifier(ASiteId, 6, 200) || !ValidGroup(ATillGroupNumber) ||
        AKeyRing.empty() || AKeyRing.size() > 2) {
        AError = "LAN provisioning identity or key count is invalid.";
        return false;
    }
    std::vector<TProtectedKey> Keys;
    if (!ProtectKeys(AKeyRing, Keys, AError))
        return false;
    try {
        // Deleting all rows first makes the stored ring exactly the given one, so a previous key
        // that is left out of a new ring disappears.
        InTransaction([&] {
            ExecDirect("DELETE FROM lan_keys;");
            for (const TProtectedKey &Key : Keys) {
                auto Query = NewQuery("INSERT INTO lan_keys(key_id,role,protected_key_base64,"
                                      "activated_at_ms,expires_at_ms) "
                                      "VALUES(:id,:role,:value,:active,:expires);");
                Query->BindValue("id", TSqlValue::Text(Key.KeyId));
                Query->BindValue("role", TSqlValue::Text(Key.Role));
                Query->BindValue("value", TSqlValue::Text(Key.ProtectedBase64));
                Query->BindValue("active", TSqlValue::Integer(Key.ActivatedAtMs));
                Query->BindValue("expires", TSqlValue::Integer(Key.ExpiresAtMs));
                Query->ExecSQL();
            }
            WriteMeta("site_id", ASiteId);
            WriteMeta("till_group_number", std::to_string(ATillGroupNumber));
        });
        return true;
    } catch (const std::exception &AFailure) {
        AError = AFailure.what();
        return false;
    }
}

// Removes the keys and only the two provisioning meta entries; other lan_meta rows stay. Failures
// are not caught here and reach the caller as exceptions.
void TLanSyncStore::ClearProvisioning()
{
    InTransaction([this] {
        ExecDirect("DELETE FROM lan_keys;");
        ExecDirect("DELETE FROM lan_meta WHERE k IN ('site_id','till_group_number');");
    });
}

// Every output is reset on entry and again on any failure, and the partly read ring is wiped, so
// the caller never sees half-loaded provisioning.
bool TLanSyncStore::LoadProvisioning(std::string &ASiteId, int32_t &ATillGroupNumber,
                                     TLanSyncKeyRing &AKeyRing, std::string &AError)
{
    ASiteId.clear();
    ATillGroupNumber = 0;
    AKeyRing.clear();
    AError.clear();
    try {
        InTransaction([&] {
            const std::string SiteId = ReadMeta("site_id");
            const std::string GroupText = ReadMeta("till_group_number");
            int64_t Group = 0;
            // The group text must be 1 to 9 digits, so stoll can neither throw nor overflow;
            // "12a", "-5", an empty value from a missing meta entry and the 10-character
            // "0000000042" are all refused.
            bool Whole = !GroupText.empty() && GroupText.size() <= 9;
            for (const char Character : GroupText)
                Whole = Whole && Character >= '0' && Character <= '9';
            if (Whole)
                Group = std::stoll(GroupText);
            if (!Whole || !LanSyncValidIdentifier(SiteId, 6, 200) || !ValidGroup(Group))
                throw EPosError("LAN provisioning is not available.");
            // The CASE puts the CURRENT row first, so a loaded ring lists its current key before
            // any previous key.
            auto Query = NewQuery("SELECT key_id,role,protected_key_base64,activated_at_ms,"
                                  "expires_at_ms FROM lan_keys ORDER BY CASE role WHEN "
                                  "'CURRENT' THEN 1 ELSE 2 END;");
            Query->Open();
            for (; !Query->Eof(); Query->Next()) {
                TLanSyncBytes Protected;
                TLanSyncSecret Plain;
                // The && chain unprotects only when decoding succeeded, and it still refuses a key
                // that opens but is not 32 bytes long.
                const bool Opened =
                    LanSyncBase64Decode(Query->AsString("protected_key_base64"), Protected) &&
                    LanSyncUnprotectForCurrentUser(Protected, Plain) && Plain.Size() == 32;
                // Wiped before the check so the protected bytes are cleared on both the success
                // and the failure path.
                LanSyncWipe(Protected);
                if (!Opened)
                    throw EPosError("A protected LAN group key cannot be opened.");
                TLanSyncKey Key;
                Key.KeyId = Query->AsString("key_id");
                // Any stored role text other than "CURRENT" is read as previous.
                Key.Role = Query->AsString("role") == "CURRENT" ? TLanSyncKeyRole::lskrCurrent
                                                                : TLanSyncKeyRole::lskrPrevious;
                Key.KeyBytes = std::move(Plain);
                Key.ActivatedAtUnixMs = Query->AsInt64("activated_at_ms");
                Key.ExpiresAtUnixMs = Query->AsInt64("expires_at_ms");
                AKeyRing.push_back(std::move(Key));
            }
            // Site and group are set only after every key row has opened.
            ASiteId = SiteId;
            ATillGroupNumber = static_cast<int32_t>(Group);
        });
        TLanSyncKey Current;
        // A ring with no current key, for example one holding only a previous row, is refused here
        // and then wiped in the catch.
        if (!LanSyncCurrentKey(AKeyRing, Current))
            throw EPosError("The current LAN group key is missing.");
        return true;
    } catch (const std::exception &AFailure) {
        LanSyncWipeKeyRing(AKeyRing);
        ASiteId.clear();
        ATillGroupNumber = 0;
        AError = AFailure.what();
        return false;
    }
}
