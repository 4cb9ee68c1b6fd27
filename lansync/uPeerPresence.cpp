/*
 * Announces this till on the LAN and keeps a table of the peers it hears. Start builds the till's
 * own description from its identity and preferences and runs a thread that sends a beacon to
 * multicast and broadcast every beacon interval, receives one datagram at a time and expires stale
 * peers. Received datagrams are read against a copy of the sync configuration and merged into the
 * peer table; the configuration and the table each have their own mutex. The coordinator sets and
 * clears the sync configuration and reads the table through Snapshot.
 */
#include "uPeerPresence.h"

#include "uClock.h"
#include "uCoreStore.h"
#include "uMoneyText.h"
#include "uSettingsRecords.h"
#include "uStore.h"
#include "uTillIdentity.h"
#include "uUdpSocket.h"

namespace {

constexpr size_t MAX_NAME_BYTES = 160;

uint64_t TickNow(const IClock &AClock)
{
    return static_cast<uint64_t>(AClock.TickMs());
}

} // namespace

TLanPeerPresenceThread::TLanPeerPresenceThread(TPeerPresence &APresence,
                                               const TLanPresenceSelf &ASelf)
    : FPresence(APresence), FSelf(ASelf)
{
}

// Terminates and joins, so the thread never outlives the presence reference it holds.
TLanPeerPresenceThread::~TLanPeerPresenceThread()
{
    Terminate();
    WaitFor();
}

void TLanPeerPresenceThread::Start()
{
    // A second Start while the thread runs does nothing.
    if (!FThread.joinable())
        FThread = std::thread(&TLanPeerPresenceThread::Execute, this);
}

void TLanPeerPresenceThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void TLanPeerPresenceThread::Execute()
{
    // A port that cannot be opened ends the thread after one warning; the state stays running
    // until Stop or Restart.
    TUdpSocket Socket;
    if (!Socket.Open(LAN_PRESENCE_PORT, LAN_RECEIVE_TIMEOUT_MS, LAN_MULTICAST_ADDRESS)) {
        FPresence.Warnings().Write("presence could not open UDP port " +
                                   std::to_string(LAN_PRESENCE_PORT) +
                                   "; no beacons until presence restarts.");
        return;
    }
    bool Sent = false;
    int64_t LastSent = 0;
    while (!FTerminated.load()) {
        const int64_t Now = SystemTickMs();
        // The first pass always sends; after that a beacon goes out once LAN_BEACON_INTERVAL_MS
        // has passed.
        if (!Sent || Now - LastSent >= LAN_BEACON_INTERVAL_MS) {
            SendBeacon(Socket);
            Sent = true;
            LastSent = Now;
        }
        // Waits up to LAN_RECEIVE_TIMEOUT_MS, which sets how often termination, the next beacon
        // and peer expiry are checked.
        ReceiveOne(Socket);
        FPresence.ExpirePeers(TickNow(FPresence.Clock()));
    }
}

void TLanPeerPresenceThread::SendBeacon(TUdpSocket &ASocket)
{
    // The copy holds key material and is wiped as soon as the beacon is built.
    TLanSyncPeerPresenceConfig Config = FPresence.SyncConfigCopy();
    const std::string Beacon =
        BuildPresenceBeacon(FSelf, Config, LanSyncUnixMsNow(FPresence.Clock()));
    WipePresenceConfig(Config);
    if (Beacon.empty())
        return;
    // Sent both to the multicast group and as broadcast.
    ASocket.SendTo(LAN_MULTICAST_ADDRESS, LAN_PRESENCE_PORT, Beacon);
    ASocket.SendTo(LAN_BROADCAST_ADDRESS, LAN_PRESENCE_PORT, Beacon);
}

void TLanPeerPresenceThread::ReceiveOne(TUdpSocket &ASocket)
{
    std::string Bytes;
    std::string Address;
    if (!ASocket.Receive(LAN_MAX_DATAGRAM_BYTES, Bytes, Address))
        return;
    try {
        FPresence.ProcessDatagram(Bytes, Address, FSelf, TickNow(FPresence.Clock()),
                                  LanSyncUnixMsNow(FPresence.Clock()));
    } catch (...) {
        // A datagram that cannot be handled is dropped like any other unreadable one.
    }
}

TPeerPresence::TPeerPresence(TStore &AStore, const TTillIdentity &AIdentity)
    : FStore(AStore), FIdentity(AIdentity)
{
}

const IClock &TPeerPresence::Clock() const
{
    return FStore.Clock();
}

TPeerPresence::~TPeerPresence()
{
    // The thread is stopped before the configuration is wiped, so it reads no configuration being
    // wiped.
    Stop();
    std::lock_guard<std::mutex> Guard(FSyncConfigLock);
    WipePresenceConfig(FSyncConfig);
}

void TPeerPresence::EmptyPeerTable()
{
    std::lock_guard<std::mutex> Guard(FPeerLock);
    FPeers.clear();
}

void TPeerPresence::ProcessDatagram(const std::string &ABytes, const std::string &AAddress,
                                    const TLanPresenceSelf &ASelf, uint64_t ATick,
                                    int64_t ANowUnixMs)
{
    // The configuration copy is taken before, and released apart from, the table's lock.
    TLanSyncPeerPresenceConfig Config = SyncConfigCopy();
    TPeerUpdate Update;
    const bool Accepted = ReadPresenceDatagram(ABytes, AAddress, ASelf, Config, ATick, ANowUnixMs,
                                               NowLocalText(FStore.Clock()), Update);
    // The copy is wiped before the peer lock is taken, so the two locks are never held together
    // here.
    WipePresenceConfig(Config);
    if (!Accepted)
        return;
    std::lock_guard<std::mutex> Guard(FPeerLock);
    MergePeerUpdate(FPeers, Update);
}

void TPeerPresence::ExpirePeers(uint64_t ATick)
{
    std::lock_guard<std::mutex> Guard(FPeerLock);
    ExpirePeerEntries(FPeers, ATick);
}

TLanSyncPeerPresenceConfig TPeerPresence::SyncConfigCopy() const
{
    std::lock_guard<std::mutex> Guard(FSyncConfigLock);
    return CopyPresenceConfig(FSyncConfig);
}

// Each early return leaves the state idle with no thread, the peer table left as it was.
void TPeerPresence::Start()
{
    if (FThread)
        return;
    FState.store(lppsIdle);
    TTillSyncIdentity Identity;
    if (!FIdentity.GetTillSyncIdentity(Identity))
        return;
    const TAppPreferences Preferences = FStore.Core().LoadPreferences();
    if (!IsValidTillGroupNumber(Preferences.TillGroupNumber))
        return;
    TLanPresenceSelf Self;
    Self.SiteId = LanPresenceSiteId(Identity.Email);
    Self.DeviceId = CleanPeerText(Identity.MachineHash, MAX_NAME_BYTES);
    // Presence runs only with a 64-character site id and a non-empty machine hash.
    if (Self.SiteId.size() != 64 || TrimText(Identity.MachineHash).empty())
        return;
    Self.GroupNumber = Preferences.TillGroupNumber;
    Self.DeviceName = CleanPeerText(Identity.MachineName, MAX_NAME_BYTES);
    const std::string TillName = TrimText(Preferences.TillName);
    Self.TillName =
        CleanPeerText(TillName.empty() ? Identity.MachineName : TillName, MAX_NAME_BYTES);
    const std::string Location = TrimText(Preferences.TillLocation);
    Self.LocationName =
        CleanPeerText(Location.empty() ? Identity.LocationName : Location, MAX_NAME_BYTES);
    // The table is emptied before the new thread starts, so no peer from an earlier run remains.
    EmptyPeerTable();
    FState.store(lppsRunning);
    FThread = std::make_unique<TLanPeerPresenceThread>(*this, Self);
    FThread->Start();
}

void TPeerPresence::Stop()
{
    // Moved out first, so a second Stop, as from the destructor, finds no thread.
    std::unique_ptr<TLanPeerPresenceThread> Thread = std::move(FThread);
    if (Thread) {
        Thread->Terminate();
        Thread->WaitFor();
        Thread.reset();
    }
    EmptyPeerTable();
    FState.store(lppsInactive);
}

void TPeerPresence::Restart()
{
    Stop();
    Start();
}

TLanPeerPresenceState TPeerPresence::State() const
{
    return static_cast<TLanPeerPresenceState>(FState.load());
}

// The new configuration is checked on its own copy; a refused one is wiped and the stored one
// stays; an accepted one replaces the stored one under the lock after that is wiped.
bool TPeerPresence::ConfigureSync(const std::string &ASyncSiteId, int32_t ATillGroupNumber,
                                  const std::string &AInstanceId, const std::string &ABootNonce,
                                  const std::string &AEventGeneration,
                                  const TLanSyncKeyRing &AKeyRing, std::string &AError)
{
    TLanSyncPeerPresenceConfig Config;
    Config.Enabled = true;
    Config.SyncSiteId = ASyncSiteId;
    Config.TillGroupNumber = ATillGroupNumber;
    Config.InstanceId = AInstanceId;
    Config.BootNonce = ABootNonce;
    Config.EventGeneration = AEventGeneration;
    Config.KeyRing = AKeyRing;
    AError = CheckPresenceConfig(Config);
    if (!AError.empty()) {
        WipePresenceConfig(Config);
        return false;
    }
    std::lock_guard<std::mutex> Guard(FSyncConfigLock);
    WipePresenceConfig(FSyncConfig);
    FSyncConfig = std::move(Config);
    return true;
}

// The configuration lock is released before the peer lock is taken; each peer entry then loses its
// sync fields.
void TPeerPresence::ClearSyncConfiguration()
{
    {
        std::lock_guard<std::mutex> Guard(FSyncConfigLock);
        WipePresenceConfig(FSyncConfig);
    }
    std::lock_guard<std::mutex> Guard(FPeerLock);
    for (TPeerEntry &Entry : FPeers)
        ClearPeerSyncFields(Entry);
}

// Returns copies of the peers' presence, taken under the peer lock, so the caller reads them
// without holding it.
TLanPeerPresenceArray TPeerPresence::Snapshot() const
{
    std::lock_guard<std::mutex> Guard(FPeerLock);
    TLanPeerPresenceArray Snapshot;
    Snapshot.reserve(FPeers.size());
    for (const TPeerEntry &Entry : FPeers)
        Snapshot.push_back(Entry.Presence);
    return Snapshot;
}
