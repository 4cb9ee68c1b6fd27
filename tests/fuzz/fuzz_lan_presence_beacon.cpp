// A received beacon read against a fixed till and sync configuration, merged twice into a
// table and expired: what enters the table is always cleaned and never this till.
#include "uFuzzCheck.h"
#include "uPeerPresenceBeacon.h"

#include <cstdint>
#include <string>

namespace {

// Sync is enabled for site-0001, till group 7, with one key named key-2024-a over the bytes 0 to
// 31.
TLanSyncPeerPresenceConfig Config()
{
    TLanSyncBytes Bytes;
    for (uint8_t Byte = 0; Byte < 32; ++Byte)
        Bytes.push_back(Byte);
    TLanSyncPeerPresenceConfig Result;
    Result.Enabled = true;
    Result.SyncSiteId = "site-0001";
    Result.TillGroupNumber = 7;
    Result.InstanceId = "inst-a-0001";
    Result.BootNonce = "boot-a-0001";
    Result.EventGeneration = "gen-a-0001";
    Result.KeyRing.resize(1);
    Result.KeyRing[0].KeyId = "key-2024-a";
    Result.KeyRing[0].KeyBytes = TLanSyncSecret(std::move(Bytes));
    return Result;
}

// A field is clean if it fits its byte limit and holds no carriage return or line feed.
bool Clean(const std::string &AText, size_t AMaxBytes)
{
    return AText.size() <= AMaxBytes && AText.find_first_of("\r\n") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static const TLanSyncPeerPresenceConfig Sync = Config();
    // This till's own identity, in the same group 7 as the sync configuration.
    static const TLanPresenceSelf Self = {
        "4c6b4d2f1e0a5b3c8d7e6f5a4b3c2d1e0f9a8b7c6d5e4f3a2b1c0d9e8f7a6b5c",
        7,
        "till-a-0001",
        "PC-A",
        "Till A",
        "Bar"};
    const std::string Input(reinterpret_cast<const char *>(Data), Size);
    TPeerUpdate Update;
    // The beacon is read at tick 5000 from a fixed sender address; a refused datagram ends the
    // run.
    if (!ReadPresenceDatagram(Input, "192.0.2.7", Self, Sync, 5000, 1714555800000,
                              "2024-05-01 09:30:00", Update))
        return 0;
    const TLanPeerPresence &Peer = Update.Entry.Presence;
    // A beacon carrying this till's own device id must never be read.
    FUZZ_CHECK(!Peer.DeviceId.empty() && Peer.DeviceId != Self.DeviceId);
    FUZZ_CHECK(LanSyncValidIdentifier(Peer.DeviceId, 6, 200));
    FUZZ_CHECK(Clean(Peer.DeviceName, 160) && Clean(Peer.TillName, 160) &&
               Clean(Peer.LocationName, 160) && Clean(Peer.Platform, 32) &&
               Clean(Peer.AppVersion, 32));
    // A peer counts as sync capable only with a valid sync part, which names the LAN sync port and
    // a boot nonce.
    FUZZ_CHECK(Update.SyncValid == Peer.SyncCapable);
    FUZZ_CHECK(!Peer.SyncCapable ||
               (Peer.SyncPort == LAN_SYNC_PORT && !Peer.SyncBootNonce.empty()));
    TPeerEntryArray Table;
    MergePeerUpdate(Table, Update);
    MergePeerUpdate(Table, Update);
    // The same update merged twice stays one entry.
    FUZZ_CHECK(Table.size() == 1);
    // The same signed beacon twice is a replay: the sync fields keep their first tick.
    FUZZ_CHECK(Table[0].SyncLastSeenTick == (Peer.SyncCapable ? 5000u : 0u));
    // An entry seen at tick 5000 survives expiry at 15000 and is gone at 15001, so it lasts 10000
    // ticks, bound included.
    ExpirePeerEntries(Table, 15000);
    FUZZ_CHECK(Table.size() == 1);
    ExpirePeerEntries(Table, 15001);
    FUZZ_CHECK(Table.empty());
    return 0;
}
