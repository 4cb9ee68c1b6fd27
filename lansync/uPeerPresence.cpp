#include "uPeerPresence.h"

#include "uClock.h"
#include "uDbManager.h"
#include "uLanSyncWarning.h"
#include "uTillIdentity.h"
#include "uUdpSocket.h"
#include "uposmodel.h"

#include <memory>
#include <mutex>

namespace {

constexpr size_t MAX_NAME_BYTES = 160;

std::unique_ptr<TLanPeerPresenceThread> GPresenceThread;
std::atomic<int> GPresenceState{lppsIdle};
TPeerEntryArray GPeerEntries;
TLanSyncPeerPresenceConfig GSyncConfig;
// Constant-initialised: they exist before any thread can ask for them, so no caller ever
// races another to make them.
std::mutex GPeerLock;
std::mutex GSyncConfigLock;

std::mutex &PeerLock()
{
    return GPeerLock;
}

std::mutex &SyncConfigLock()
{
    return GSyncConfigLock;
}

void EmptyPeerTable()
{
    std::lock_guard<std::mutex> Guard(PeerLock());
    GPeerEntries.clear();
}

uint64_t TickNow()
{
    return static_cast<uint64_t>(Clock().TickMs());
}

} // namespace

TLanPeerPresenceThread::TLanPeerPresenceThread(const TLanPresenceSelf &ASelf) : FSelf(ASelf)
{
}

TLanPeerPresenceThread::~TLanPeerPresenceThread()
{
    Terminate();
    WaitFor();
}

void TLanPeerPresenceThread::Start()
{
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
    TUdpSocket Socket;
    if (!Socket.Open(LAN_PRESENCE_PORT, LAN_RECEIVE_TIMEOUT_MS, LAN_MULTICAST_ADDRESS)) {
        LogLanSyncWarning("presence could not open UDP port " + std::to_string(LAN_PRESENCE_PORT) +
                          "; no beacons until presence restarts.");
        return;
    }
    bool Sent = false;
    int64_t LastSent = 0;
    while (!FTerminated.load()) {
        const int64_t Now = SystemTickMs();
        if (!Sent || Now - LastSent >= LAN_BEACON_INTERVAL_MS) {
            SendBeacon(Socket);
            Sent = true;
            LastSent = Now;
        }
        ReceiveOne(Socket);
        ExpireLanPeers(TickNow());
    }
}

void TLanPeerPresenceThread::SendBeacon(TUdpSocket &ASocket)
{
    TLanSyncPeerPresenceConfig Config = LanSyncPresenceConfigCopy();
    const std::string Beacon = BuildPresenceBeacon(FSelf, Config, LanSyncUnixMsNow());
    WipePresenceConfig(Config);
    if (Beacon.empty())
        return;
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
        ProcessLanPresenceDatagram(Bytes, Address, FSelf, TickNow(), LanSyncUnixMsNow());
    } catch (...) {
        // A datagram that cannot be handled is dropped like any other unreadable one.
    }
}

void ProcessLanPresenceDatagram(const std::string &ABytes, const std::string &AAddress,
                                const TLanPresenceSelf &ASelf, uint64_t ATick, int64_t ANowUnixMs)
{
    // The configuration copy is taken before, and released apart from, the table's lock.
    TLanSyncPeerPresenceConfig Config = LanSyncPresenceConfigCopy();
    TPeerUpdate Update;
    const bool Accepted = ReadPresenceDatagram(ABytes, AAddress, ASelf, Config, ATick, ANowUnixMs,
                                               NowLocalText(), Update);
    WipePresenceConfig(Config);
    if (!Accepted)
        return;
    std::lock_guard<std::mutex> Guard(PeerLock());
    MergePeerUpdate(GPeerEntries, Update);
}

void ExpireLanPeers(uint64_t ATick)
{
    std::lock_guard<std::mutex> Guard(PeerLock());
    ExpirePeerEntries(GPeerEntries, ATick);
}

TLanSyncPeerPresenceConfig LanSyncPresenceConfigCopy()
{
    std::lock_guard<std::mutex> Guard(SyncConfigLock());
    return CopyPresenceConfig(GSyncConfig);
}

void StartLanPeerPresence(TDbManager &AStore)
{
    if (GPresenceThread)
        return;
    GPresenceState.store(lppsIdle);
    TTillSyncIdentity Identity;
    if (!GetTillSyncIdentity(Identity))
        return;
    const TAppPreferences Preferences = AStore.LoadPreferences();
    if (!IsValidTillGroupNumber(Preferences.TillGroupNumber))
        return;
    TLanPresenceSelf Self;
    Self.SiteId = LanPresenceSiteId(Identity.Email);
    Self.DeviceId = CleanPeerText(Identity.MachineHash, MAX_NAME_BYTES);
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
    EmptyPeerTable();
    GPresenceState.store(lppsRunning);
    GPresenceThread = std::make_unique<TLanPeerPresenceThread>(Self);
    GPresenceThread->Start();
}

void StopLanPeerPresence()
{
    std::unique_ptr<TLanPeerPresenceThread> Thread = std::move(GPresenceThread);
    if (Thread) {
        Thread->Terminate();
        Thread->WaitFor();
        Thread.reset();
    }
    EmptyPeerTable();
    GPresenceState.store(lppsInactive);
}

void RestartLanPeerPresence(TDbManager &AStore)
{
    StopLanPeerPresence();
    StartLanPeerPresence(AStore);
}

TLanPeerPresenceState LanPeerPresenceState()
{
    return static_cast<TLanPeerPresenceState>(GPresenceState.load());
}

bool ConfigureLanSyncPeerPresence(const std::string &ASyncSiteId, int32_t ATillGroupNumber,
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
    std::lock_guard<std::mutex> Guard(SyncConfigLock());
    WipePresenceConfig(GSyncConfig);
    GSyncConfig = std::move(Config);
    return true;
}

void ClearLanSyncPeerPresenceConfiguration()
{
    {
        std::lock_guard<std::mutex> Guard(SyncConfigLock());
        WipePresenceConfig(GSyncConfig);
    }
    std::lock_guard<std::mutex> Guard(PeerLock());
    for (TPeerEntry &Entry : GPeerEntries)
        ClearPeerSyncFields(Entry);
}

TLanPeerPresenceArray LanPeerSnapshot()
{
    std::lock_guard<std::mutex> Guard(PeerLock());
    TLanPeerPresenceArray Snapshot;
    Snapshot.reserve(GPeerEntries.size());
    for (const TPeerEntry &Entry : GPeerEntries)
        Snapshot.push_back(Entry.Presence);
    return Snapshot;
}

void InitializePeerPresence()
{
    // The locks are static; nothing is left to make.
}

void FinalizePeerPresence()
{
    StopLanPeerPresence();
    std::lock_guard<std::mutex> Guard(GSyncConfigLock);
    WipePresenceConfig(GSyncConfig);
}
