// The presence beacon and the peer table without the thread and socket around them: building
// a beacon, reading a received datagram into a table row, merging it and expiring old rows.
// Each function works on copies and values it is given, so tests and the fuzzer drive it with
// their own clock and no network.
#pragma once

#include "uLanSyncProtocol.h"

#include <cstdint>
#include <string>
#include <vector>

extern const char LAN_PROTOCOL[];
constexpr int32_t LAN_PROTOCOL_VERSION = 1;
extern const char LAN_MESSAGE_PRESENCE[];
extern const char LAN_MULTICAST_ADDRESS[];
extern const char LAN_BROADCAST_ADDRESS[];
constexpr int32_t LAN_PRESENCE_PORT = 47777;
constexpr int64_t LAN_BEACON_INTERVAL_MS = 2000;
constexpr int64_t LAN_PEER_TTL_MS = 10000;
constexpr int LAN_RECEIVE_TIMEOUT_MS = 250;
constexpr size_t LAN_MAX_DATAGRAM_BYTES = 8192;
extern const char WINDOWS_CLIENT_VERSION[];
extern const char LAN_SYNC_CAPABILITY[];
extern const char LAN_PRESENCE_CAPABILITY[];

struct TLanPeerPresence {
    std::string DeviceId;
    std::string DeviceName;
    std::string TillName;
    std::string LocationName;
    std::string Platform;
    std::string AppVersion;
    std::string Address;
    std::string LastSeenAt; // local "yyyy-mm-dd hh:nn:ss"
    bool SyncCapable = false;
    std::string SyncSiteId;
    int32_t SyncPort = 0;
    std::string SyncKeyId;
    std::string SyncInstanceId;
    std::string SyncBootNonce;
    std::string SyncEventGeneration;
    int64_t SyncSentAtUnixMs = 0;
};

using TLanPeerPresenceArray = std::vector<TLanPeerPresence>;

struct TPeerEntry {
    TLanPeerPresence Presence;
    uint64_t LastSeenTick = 0;
    uint64_t SyncLastSeenTick = 0;
};

using TPeerEntryArray = std::vector<TPeerEntry>;

struct TLanSyncPeerPresenceConfig {
    bool Enabled = false;
    std::string SyncSiteId;
    int32_t TillGroupNumber = 0;
    std::string InstanceId;
    std::string BootNonce;
    std::string EventGeneration;
    TLanSyncKeyRing KeyRing;
};

// What this till announces and listens for.
struct TLanPresenceSelf {
    std::string SiteId; // SHA-256 of the account e-mail, 64 hexadecimal characters
    int32_t GroupNumber = 0;
    std::string DeviceId;
    std::string DeviceName;
    std::string TillName;
    std::string LocationName;
};

// A datagram read into a row, with whether its sync fields verified.
struct TPeerUpdate {
    TPeerEntry Entry;
    bool SyncValid = false;
};

// Trimmed, CR and LF as blanks, cut to AMaxBytes at a whole UTF-8 character.
std::string CleanPeerText(const std::string &AText, size_t AMaxBytes);
// Lower-case hexadecimal SHA-256 of the trimmed, lower-cased e-mail; empty on failure.
std::string LanPresenceSiteId(const std::string &AEmail);
TLanSyncPeerPresenceConfig CopyPresenceConfig(const TLanSyncPeerPresenceConfig &AConfig);
void WipePresenceConfig(TLanSyncPeerPresenceConfig &AConfig);
// The first failing check's sentence, or empty when the configuration may be installed.
std::string CheckPresenceConfig(const TLanSyncPeerPresenceConfig &AConfig);

// The beacon's JSON text; signed sync fields only when the configuration allows.
std::string BuildPresenceBeacon(const TLanPresenceSelf &ASelf,
                                const TLanSyncPeerPresenceConfig &AConfig, int64_t ASentAtUnixMs);
// False when the datagram is dropped. AConfig is the caller's copy of the sync configuration.
bool ReadPresenceDatagram(const std::string &ABytes, const std::string &AAddress,
                          const TLanPresenceSelf &ASelf, const TLanSyncPeerPresenceConfig &AConfig,
                          uint64_t ATick, int64_t ANowUnixMs, const std::string &ALocalNowText,
                          TPeerUpdate &AUpdate);
// Finds or appends the row, keeps held sync fields and refuses a replayed signed beacon.
void MergePeerUpdate(TPeerEntryArray &ATable, const TPeerUpdate &AUpdate);
// Drops rows silent for longer than the time to live and sync fields not renewed as long.
void ExpirePeerEntries(TPeerEntryArray &ATable, uint64_t ATick);
void ClearPeerSyncFields(TPeerEntry &AEntry);
