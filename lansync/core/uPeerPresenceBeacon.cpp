/*
 * Builds and reads the JSON presence beacons and keeps the table of peers they describe.
 * BuildPresenceBeacon always advertises presence and adds signed sync fields only when the sync
 * config fits this till's group and signing succeeds. ReadPresenceDatagram filters by protocol,
 * site, group, capability and device, then verifies any sync part against the key ring.
 * MergePeerUpdate folds each result into a caller-owned TPeerEntryArray, and ExpirePeerEntries
 * ages rows out by tick; these functions take no lock on that table.
 */
#include "uPeerPresenceBeacon.h"

#include "uLanAttendancePayload.h"
#include "uMoneyText.h"
#include "uSettingsRecords.h"

#include <nlohmann/json.hpp>

#include <algorithm>

const char LAN_PROTOCOL[] = "zelko_lan";
const char LAN_MESSAGE_PRESENCE[] = "presence";
const char LAN_MULTICAST_ADDRESS[] = "239.255.77.77";
const char LAN_BROADCAST_ADDRESS[] = "255.255.255.255";
const char WINDOWS_CLIENT_VERSION[] = "1.23";
const char LAN_SYNC_CAPABILITY[] = "attendance_sync_v1";
const char LAN_PRESENCE_CAPABILITY[] = "presence_v1";

namespace {

// Byte caps passed to CleanPeerText for names, for short words such as platform and app version,
// and for the sender's address.
constexpr size_t MAX_NAME_BYTES = 160;
constexpr size_t MAX_WORD_BYTES = 32;
constexpr size_t MAX_ADDRESS_BYTES = 64;

bool ValidIdentifier(const std::string &AValue)
{
    return LanSyncValidIdentifier(AValue, 6, 200);
}

// Matches the name ignoring case and skips any non-string items, so ["PRESENCE_V1", 5] counts as
// having the presence capability.
bool HasCapability(const nlohmann::ordered_json &ACapabilities, const char *AName)
{
    return std::any_of(ACapabilities.begin(), ACapabilities.end(), [AName](const auto &AItem) {
        return AItem.is_string() && SameTextIgnoringCase(AItem.template get<std::string>(), AName);
    });
}

// Sync is offered or accepted only when it is enabled and configured for this till's own group.
bool SyncUsable(const TLanSyncPeerPresenceConfig &AConfig, int32_t AGroupNumber)
{
    return AConfig.Enabled && AConfig.TillGroupNumber == AGroupNumber;
}

// Two presences belong to the same sync run only when both the instance id and the boot nonce
// match, ignoring case.
bool SameSyncRun(const TLanPeerPresence &ALeft, const TLanPeerPresence &ARight)
{
    return SameTextIgnoringCase(ALeft.SyncInstanceId, ARight.SyncInstanceId) &&
           SameTextIgnoringCase(ALeft.SyncBootNonce, ARight.SyncBootNonce);
}

// Copies only the sync fields and the sync tick; presence fields and LastSeenTick stay as they are
// in ATo.
void CopySyncFields(const TPeerEntry &AFrom, TPeerEntry &ATo)
{
    const TLanPeerPresence &From = AFrom.Presence;
    TLanPeerPresence &To = ATo.Presence;
    To.SyncCapable = From.SyncCapable;
    To.SyncSiteId = From.SyncSiteId;
    To.SyncPort = From.SyncPort;
    To.SyncKeyId = From.SyncKeyId;
    To.SyncInstanceId = From.SyncInstanceId;
    To.SyncBootNonce = From.SyncBootNonce;
    To.SyncEventGeneration = From.SyncEventGeneration;
    To.SyncSentAtUnixMs = From.SyncSentAtUnixMs;
    ATo.SyncLastSeenTick = AFrom.SyncLastSeenTick;
}

// A tick in the future or further back than the time to live.
bool Stale(uint64_t ASeen, uint64_t ANow)
{
    // Testing ASeen > ANow first also keeps the unsigned subtraction from wrapping.
    return ASeen > ANow || ANow - ASeen > static_cast<uint64_t>(LAN_PEER_TTL_MS);
}

} // namespace

// Trims the text, turns CR and LF into spaces so a peer's text stays on one line, and then cuts it
// to AMaxBytes with Utf8Truncate.
std::string CleanPeerText(const std::string &AText, size_t AMaxBytes)
{
    std::string Clean = TrimText(AText);
    std::replace(Clean.begin(), Clean.end(), '\r', ' ');
    std::replace(Clean.begin(), Clean.end(), '\n', ' ');
    return Utf8Truncate(Clean, AMaxBytes);
}

// The id is the lowercase hex SHA-256 of the trimmed, lowercased email, so " A@B " and "a@b" give
// the same id; any exception yields an empty string.
std::string LanPresenceSiteId(const std::string &AEmail)
{
    try {
        const std::string Hex =
            LanSyncBytesToHex(LanSyncSha256(LanSyncUtf8Bytes(LowerText(TrimText(AEmail)))));
        return LowerText(Hex);
    } catch (...) {
        return std::string();
    }
}

TLanSyncPeerPresenceConfig CopyPresenceConfig(const TLanSyncPeerPresenceConfig &AConfig)
{
    // The key ring's secrets copy their bytes, so the copy shares nothing with the original.
    return AConfig;
}

// Secrets are wiped before the reset so no key bytes linger in the replaced ring.
void WipePresenceConfig(TLanSyncPeerPresenceConfig &AConfig)
{
    LanSyncWipeKeyRing(AConfig.KeyRing);
    AConfig = TLanSyncPeerPresenceConfig();
}

// Returns an empty string when the config is usable and otherwise the first reason found. For
// example, [current "k1", previous "k1"] passes the size, per-key and role tests but fails the
// unique-id test, and a ring with zero or two current keys fails the role test.
std::string CheckPresenceConfig(const TLanSyncPeerPresenceConfig &AConfig)
{
    if (!ValidIdentifier(AConfig.SyncSiteId) || !ValidIdentifier(AConfig.InstanceId) ||
        !ValidIdentifier(AConfig.BootNonce) || !ValidIdentifier(AConfig.EventGeneration) ||
        !IsValidTillGroupNumber(AConfig.TillGroupNumber))
        return "LAN sync presence identity is invalid.";
    const TLanSyncKeyRing &Ring = AConfig.KeyRing;
    if (Ring.empty() || Ring.size() > 2)
        return "LAN sync requires one current key and at most one previous key.";
    for (const TLanSyncKey &Key : Ring)
        if (!ValidIdentifier(Key.KeyId) || Key.KeyBytes.Size() != 32)
            return "LAN sync key material is invalid.";
    if (Ring.size() == 2 && Ring[0].KeyId == Ring[1].KeyId)
        return "LAN sync key IDs must be unique.";
    const auto Current = std::count_if(
        Ring.begin(), Ring.end(), [](const TLanSyncKey &AKey) { return AKey.Role == lskrCurrent; });
    if (Current != 1 || static_cast<size_t>(Current) + 1 < Ring.size())
        return "LAN sync key roles are invalid.";
    return std::string();
}

// A sign that returns false or throws only downgrades the beacon to plain presence. The key copy's
// bytes are cleared right after signing, and the signature is taken from Metadata once
// LanSyncSignPresence returns. The signed group, device and time go out as till_group, device_id
// and sent_at, which the reader uses to rebuild the metadata.
std::string BuildPresenceBeacon(const TLanPresenceSelf &ASelf,
                                const TLanSyncPeerPresenceConfig &AConfig, int64_t ASentAtUnixMs)
{
    TLanSyncPresenceMetadata Metadata;
    bool Signed = false;
    TLanSyncKey Key;
    if (SyncUsable(AConfig, ASelf.GroupNumber) && LanSyncCurrentKey(AConfig.KeyRing, Key)) {
        Metadata.SyncSiteId = AConfig.SyncSiteId;
        Metadata.TillGroupNumber = ASelf.GroupNumber;
        Metadata.DeviceId = ASelf.DeviceId;
        Metadata.InstanceId = AConfig.InstanceId;
        Metadata.BootNonce = AConfig.BootNonce;
        Metadata.EventGeneration = AConfig.EventGeneration;
        Metadata.SyncPort = LAN_SYNC_PORT;
        Metadata.KeyId = Key.KeyId;
        Metadata.SentAtUnixMs = ASentAtUnixMs;
        try {
            Signed = LanSyncSignPresence(Metadata, Key);
        } catch (...) {
            Signed = false;
        }
        Key.KeyBytes.Clear();
    }
    nlohmann::ordered_json Beacon;
    Beacon["protocol"] = LAN_PROTOCOL;
    Beacon["protocol_version"] = LAN_PROTOCOL_VERSION;
    Beacon["message_type"] = LAN_MESSAGE_PRESENCE;
    Beacon["site_id"] = ASelf.SiteId;
    Beacon["till_group"] = ASelf.GroupNumber;
    Beacon["device_id"] = ASelf.DeviceId;
    Beacon["device_name"] = ASelf.DeviceName;
    Beacon["till_name"] = ASelf.TillName;
    Beacon["location"] = ASelf.LocationName;
    Beacon["platform"] = "windows";
    Beacon["app_version"] = WINDOWS_CLIENT_VERSION;
    // Presence is always advertised, and the sync capability only when signing succeeded; a reader
    // looks for sync fields only when this capability is present.
    nlohmann::ordered_json Capabilities = nlohmann::ordered_json::array({LAN_PRESENCE_CAPABILITY});
    if (Signed)
        Capabilities.push_back(LAN_SYNC_CAPABILITY);
    Beacon["capabilities"] = Capabilities;
    Beacon["sent_at"] = ASentAtUnixMs;
    if (Signed) {
        Beacon["sync_site_id"] = Metadata.SyncSiteId;
        Beacon["sync_port"] = Metadata.SyncPort;
        Beacon["key_id"] = Metadata.KeyId;
        Beacon["instance_id"] = Metadata.InstanceId;
        Beacon["boot_nonce"] = Metadata.BootNonce;
        Beacon["event_generation"] = Metadata.EventGeneration;
        Beacon["sync_signature_base64"] = Metadata.SignatureBase64;
    }
    // Names from other tills may hold anything; a bad byte must not stop the beacon.
    return Beacon.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// False means the datagram is ignored entirely; true means AUpdate holds a presence entry, with
// SyncValid set only when the sync part verified. Parsing without exceptions turns bad JSON into a
// discarded value, which is not an object and so returns false.
bool ReadPresenceDatagram(const std::string &ABytes, const std::string &AAddress,
                          const TLanPresenceSelf &ASelf, const TLanSyncPeerPresenceConfig &AConfig,
                          uint64_t ATick, int64_t ANowUnixMs, const std::string &ALocalNowText,
                          TPeerUpdate &AUpdate)
{
    AUpdate = TPeerUpdate();
    const nlohmann::ordered_json Beacon = nlohmann::ordered_json::parse(ABytes, nullptr, false);
    // Beacons from another protocol, version, site or group are dropped; missing fields fall back
    // to "" or 0 and fail these comparisons.
    if (!Beacon.is_object() || Lan::JsonText(Beacon, "protocol", "") != LAN_PROTOCOL ||
        Lan::JsonInteger(Beacon, "protocol_version", 0) != LAN_PROTOCOL_VERSION ||
        Lan::JsonText(Beacon, "message_type", "") != LAN_MESSAGE_PRESENCE ||
        Lan::JsonText(Beacon, "site_id", "") != ASelf.SiteId ||
        Lan::JsonInteger(Beacon, "till_group", 0) != ASelf.GroupNumber)
        return false;
    const auto Found = Beacon.find("capabilities");
    if (Found == Beacon.end() || !Found->is_array() ||
        !HasCapability(*Found, LAN_PRESENCE_CAPABILITY))
        return false;
    const std::string DeviceId =
        CleanPeerText(Lan::JsonText(Beacon, "device_id", ""), MAX_NAME_BYTES);
    // The id is cleaned before it is checked, and a beacon carrying this till's own device id is
    // dropped so the till never lists itself.
    if (DeviceId.empty() || SameTextIgnoringCase(DeviceId, ASelf.DeviceId) ||
        !ValidIdentifier(DeviceId))
        return false;

    TLanPeerPresence &Peer = AUpdate.Entry.Presence;
    Peer.DeviceId = DeviceId;
    Peer.DeviceName = CleanPeerText(Lan::JsonText(Beacon, "device_name", ""), MAX_NAME_BYTES);
    Peer.TillName = CleanPeerText(Lan::JsonText(Beacon, "till_name", ""), MAX_NAME_BYTES);
    // Falls back to a "location_name" key when "location" is missing or empty.
    std::string Location = Lan::JsonText(Beacon, "location", "");
    if (Location.empty())
        Location = Lan::JsonText(Beacon, "location_name", "");
    Peer.LocationName = CleanPeerText(Location, MAX_NAME_BYTES);
    Peer.Platform = CleanPeerText(Lan::JsonText(Beacon, "platform", ""), MAX_WORD_BYTES);
    Peer.AppVersion = CleanPeerText(Lan::JsonText(Beacon, "app_version", ""), MAX_WORD_BYTES);
    // The address comes from the socket, not from the beacon.
    Peer.Address = CleanPeerText(AAddress, MAX_ADDRESS_BYTES);
    Peer.LastSeenAt = ALocalNowText;
    AUpdate.Entry.LastSeenTick = ATick;

    if (!HasCapability(*Found, LAN_SYNC_CAPABILITY))
        return true;
    TLanSyncPresenceMetadata Metadata;
    Metadata.SyncSiteId = Lan::JsonText(Beacon, "sync_site_id", "");
    // The group and device id are this till's group, already checked equal, and the cleaned id, so
    // the signature verifies only if it was made over exactly these values.
    Metadata.TillGroupNumber = ASelf.GroupNumber;
    Metadata.DeviceId = DeviceId;
    Metadata.InstanceId = Lan::JsonText(Beacon, "instance_id", "");
    Metadata.BootNonce = Lan::JsonText(Beacon, "boot_nonce", "");
    Metadata.EventGeneration = Lan::JsonText(Beacon, "event_generation", "");
    const int64_t Port = Lan::JsonInteger(Beacon, "sync_port", 0);
    // Any other port is stored as 0, and Valid below also refuses it.
    Metadata.SyncPort = Port == LAN_SYNC_PORT ? LAN_SYNC_PORT : 0;
    Metadata.KeyId = Lan::JsonText(Beacon, "key_id", "");
    Metadata.SignatureBase64 = Lan::JsonText(Beacon, "sync_signature_base64", "");
    Metadata.SentAtUnixMs = Lan::JsonInteger(Beacon, "sent_at", 0);
    // Besides the signature and identifiers, this refuses a beacon that carries this till's own
    // instance id; freshness is judged by LanSyncVerifyPresence against ANowUnixMs.
    const bool Valid =
        SyncUsable(AConfig, ASelf.GroupNumber) && Metadata.SyncSiteId == AConfig.SyncSiteId &&
        Port == LAN_SYNC_PORT && ValidIdentifier(Metadata.SyncSiteId) &&
        ValidIdentifier(Metadata.InstanceId) && ValidIdentifier(Metadata.BootNonce) &&
        ValidIdentifier(Metadata.EventGeneration) && ValidIdentifier(Metadata.KeyId) &&
        !SameTextIgnoringCase(Metadata.InstanceId, AConfig.InstanceId) &&
        LanSyncVerifyPresence(Metadata, AConfig.KeyRing, ANowUnixMs);
    // A failed sync part still gives a presence update, with its sync fields left empty.
    if (!Valid)
        return true;
    AUpdate.SyncValid = true;
    Peer.SyncCapable = true;
    Peer.SyncSiteId = Metadata.SyncSiteId;
    Peer.SyncPort = LAN_SYNC_PORT;
    Peer.SyncKeyId = Metadata.KeyId;
    Peer.SyncInstanceId = Metadata.InstanceId;
    Peer.SyncBootNonce = Metadata.BootNonce;
    Peer.SyncEventGeneration = Metadata.EventGeneration;
    Peer.SyncSentAtUnixMs = Metadata.SentAtUnixMs;
    AUpdate.Entry.SyncLastSeenTick = ATick;
    return true;
}

// Starts from the update with its sync fields cleared and keeps the row's earlier sync fields. It
// takes the new ones only when they are valid and not refused, so a beacon that fails verification
// does not erase earlier sync data; that data ages out through SyncLastSeenTick. A beacon from the
// same run that is not newer is refused: with the row at sent 1000, another 1000 keeps the old
// fields, 1500 replaces them, and a new boot nonce at 500 replaces them too.
void MergePeerUpdate(TPeerEntryArray &ATable, const TPeerUpdate &AUpdate)
{
    auto Row = std::find_if(ATable.begin(), ATable.end(), [&AUpdate](const TPeerEntry &AEntry) {
        return SameTextIgnoringCase(AEntry.Presence.DeviceId, AUpdate.Entry.Presence.DeviceId);
    });
    TPeerEntry Next = AUpdate.Entry;
    ClearPeerSyncFields(Next);
    bool Refused = false;
    if (Row != ATable.end() && Row->Presence.SyncCapable) {
        CopySyncFields(*Row, Next);
        Refused = SameSyncRun(Row->Presence, AUpdate.Entry.Presence) &&
                  AUpdate.Entry.Presence.SyncSentAtUnixMs <= Row->Presence.SyncSentAtUnixMs;
    }
    if (AUpdate.SyncValid && !Refused)
        CopySyncFields(AUpdate.Entry, Next);
    if (Row == ATable.end())
        ATable.push_back(Next);
    else
        *Row = Next;
}

// Works in two stages: a row whose presence is stale is removed, and a surviving row whose sync
// part alone is stale keeps its presence but loses its sync fields.
void ExpirePeerEntries(TPeerEntryArray &ATable, uint64_t ATick)
{
    std::erase_if(ATable,
                  [ATick](const TPeerEntry &AEntry) { return Stale(AEntry.LastSeenTick, ATick); });
    for (TPeerEntry &Entry : ATable)
        if (Entry.Presence.SyncCapable && Stale(Entry.SyncLastSeenTick, ATick))
            ClearPeerSyncFields(Entry);
}

void ClearPeerSyncFields(TPeerEntry &AEntry)
{
    TLanPeerPresence &Peer = AEntry.Presence;
    Peer.SyncCapable = false;
    Peer.SyncSiteId.clear();
    Peer.SyncPort = 0;
    Peer.SyncKeyId.clear();
    Peer.SyncInstanceId.clear();
    Peer.SyncBootNonce.clear();
    Peer.SyncEventGeneration.clear();
    Peer.SyncSentAtUnixMs = 0;
    AEntry.SyncLastSeenTick = 0;
}
