/*
 * Checks the provisioning object one rule after another, stops at the first rule it breaks, and
 * fills AProvisioning only after every rule has passed. Each key is parsed into a local ring that
 * a guard wipes on every return, so the key bytes of a refused answer do not outlive the call; on
 * success the ring is copied out before that wipe.
 */
#include "uLanAttendanceProvisioning.h"

#include "uLanAttendancePayload.h"
#include "uMoneyText.h"

#include <algorithm>

namespace {

// Site and key IDs are checked with the bounds 6 and 200, where the payload unit passes 16 and 200
// for shift IDs.
bool ValidIdentifier(const std::string &AValue)
{
    return LanSyncValidIdentifier(AValue, 6, 200);
}

TLanProvisioningCheck Refuse(std::string &AError, const char *AText)
{
    AError = AText;
    return lpcRefused;
}

} // namespace

TLanProvisioningCheck CheckLanAttendanceProvisioning(const nlohmann::json &AData,
                                                     int32_t AExpectedTillGroup, int64_t ANowUnixMs,
                                                     TLanAttendanceProvisioning &AProvisioning,
                                                     std::string &AError)
{
    AError.clear();
    // The keys from an earlier call are wiped before the struct is reset, so they are not freed
    // unwiped.
    LanSyncWipeKeyRing(AProvisioning.KeyRing);
    AProvisioning = TLanAttendanceProvisioning();
    // Only an object is provisioning at all; anything else is as if none was sent.
    if (!AData.is_object())
        return lpcEmpty;
    // Read with the payload unit's lenient readers: a member of the wrong type is missing.
    const nlohmann::ordered_json Data = AData;
    const auto Available = Data.find("available");
    // A missing, non-boolean or false flag all mean switched off; none of these is a refusal.
    if (Available == Data.end() || !Available->is_boolean() || !Available->get<bool>())
        return lpcUnavailable;
    if (Lan::JsonInteger(Data, "protocol_version", 0) != 1)
        return Refuse(AError, "Unsupported LAN attendance provisioning version.");
    const int64_t Group = Lan::JsonInteger(Data, "till_group_number", 0);
    // The range matches the 1..9999 that key derivation requires of a group.
    if (Group != AExpectedTillGroup || Group < 1 || Group > 9999)
        return Refuse(AError, "LAN attendance provisioning belongs to another till group.");
    const std::string SiteId = TrimText(Lan::JsonText(Data, "site_id", ""));
    if (!ValidIdentifier(SiteId))
        return Refuse(AError, "LAN attendance site identity is invalid.");
    const auto Keys = Data.find("keys");
    if (Keys == Data.end() || !Keys->is_array())
        return Refuse(AError, "LAN attendance provisioning has no key ring.");
    // An empty array, or one with more than two keys, is refused before any key is read.
    if (Keys->empty() || Keys->size() > 2)
        return Refuse(AError, "LAN attendance provisioning must contain one current key.");

    TLanSyncKeyRing Ring;
    // The guard's destructor runs on every return below, the successful one included, after the
    // ring has been copied into AProvisioning.
    struct TRingWipe {
        TLanSyncKeyRing &Ring;
        ~TRingWipe() { LanSyncWipeKeyRing(Ring); }
    } Wipe{Ring};
    for (const nlohmann::ordered_json &Element : *Keys) {
        if (!Element.is_object())
            return Refuse(AError, "A LAN attendance key is invalid.");
        TLanSyncKey Key;
        Key.KeyId = TrimText(Lan::JsonText(Element, "key_id", ""));
        TLanSyncBytes Bytes;
        const bool Decoded =
            LanSyncBase64Decode(TrimText(Lan::JsonText(Element, "key_base64", "")), Bytes);
        const bool Sized = Decoded && Bytes.size() == 32;
        // The bytes go into a secret before the checks, so even a refused key is wiped.
        Key.KeyBytes = TLanSyncSecret(std::move(Bytes));
        if (!ValidIdentifier(Key.KeyId) || !Sized)
            return Refuse(AError, "A LAN attendance key is malformed.");
        // IDs are compared ignoring case, so "K1" and "k1" collide.
        if (std::any_of(Ring.begin(), Ring.end(), [&Key](const TLanSyncKey &AEarlier) {
                return SameTextIgnoringCase(AEarlier.KeyId, Key.KeyId);
            }))
            return Refuse(AError, "LAN attendance key IDs must be unique.");
        const std::string Role = UpperText(TrimText(Lan::JsonText(Element, "role", "")));
        if (Role == "CURRENT")
            Key.Role = lskrCurrent;
        else if (Role == "PREVIOUS")
            Key.Role = lskrPrevious;
        else
            return Refuse(AError, "A LAN attendance key role is invalid.");
        // A missing or unreadable start time becomes 0.
        Key.ActivatedAtUnixMs = Lan::IsoUtcToUnixMs(Lan::JsonText(Element, "activated_at", ""), 0);
        const std::string Expires = TrimText(Lan::JsonText(Element, "expires_at", ""));
        // A missing end is kept as 0. An end that does not parse becomes -1, which any current
        // time of -1 or later treats as already passed.
        Key.ExpiresAtUnixMs = Expires.empty() ? 0 : Lan::IsoUtcToUnixMs(Expires, -1);
        // A previous key without an end counts as ended.
        if (Key.Role == lskrPrevious &&
            (Key.ExpiresAtUnixMs == 0 || ANowUnixMs >= Key.ExpiresAtUnixMs))
            return Refuse(AError, "The previous LAN attendance key has expired.");
        Ring.push_back(std::move(Key));
    }
    // With at most two keys, only one current key, or one current and one previous, gets through;
    // two current keys or a lone previous key are refused.
    const auto Current = std::count_if(
        Ring.begin(), Ring.end(), [](const TLanSyncKey &AKey) { return AKey.Role == lskrCurrent; });
    if (Current != 1 || Ring.size() - static_cast<size_t>(Current) > 1)
        return Refuse(AError, "LAN attendance provisioning key roles are invalid.");
    AProvisioning.SiteId = SiteId;
    AProvisioning.TillGroupNumber = static_cast<int32_t>(Group);
    AProvisioning.KeyRing = Ring;
    return lpcValid;
}
