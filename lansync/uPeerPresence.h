// Presence of the other tills of the site and till group: a thread that sends this till's
// beacon every two seconds and keeps the table of tills heard in the last ten seconds, and the
// sync configuration that the beacons advertise and verify against (set by the LAN attendance
// coordinator only).
#pragma once

#include "uLanSyncWarning.h"
#include "uPeerPresenceBeacon.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

enum TLanPeerPresenceState { lppsIdle = 0, lppsRunning = 1, lppsInactive = 2 };

class TStore;
class TTillIdentity;
class TLanPeerPresenceThread;

// This till's presence on the LAN: the thread, the table of peers heard and the sync
// configuration the beacons carry, each behind its own lock. One per program, built before
// the LAN coordinator that configures it.
class TPeerPresence {
public:
    // AIdentity is this computer's, which outlives the presence.
    TPeerPresence(TStore &AStore, const TTillIdentity &AIdentity);
    // Stops the thread and wipes the sync configuration's keys.
    ~TPeerPresence();
    TPeerPresence(const TPeerPresence &) = delete;
    TPeerPresence &operator=(const TPeerPresence &) = delete;

    // Does nothing when the thread already runs; without an identity, a valid till group or
    // usable hashes it only records the idle state.
    void Start();
    // Stops the thread when one runs and empties the peer table; safe when nothing runs. The
    // sync configuration stays: only the coordinator sets and clears it.
    void Stop();
    // Stops the thread and starts it again, so a changed till name, site or till group
    // reaches the beacons.
    void Restart();
    TLanPeerPresenceState State() const;
    // The store's clock, which the thread's ticks and beacon times are read from.
    const IClock &Clock() const;

    // Validates and installs the sync configuration; false with the first failing sentence,
    // the configuration in force left unchanged.
    bool ConfigureSync(const std::string &ASyncSiteId, int32_t ATillGroupNumber,
                       const std::string &AInstanceId, const std::string &ABootNonce,
                       const std::string &AEventGeneration, const TLanSyncKeyRing &AKeyRing,
                       std::string &AError);
    // Disables the sync configuration, wipes its keys and clears every peer's sync fields.
    void ClearSyncConfiguration();
    // A copy of every peer, in table order.
    TLanPeerPresenceArray Snapshot() const;
    // A copy of the sync configuration, keys included; the caller wipes it.
    TLanSyncPeerPresenceConfig SyncConfigCopy() const;

    // A datagram handled against the table and the sync configuration, as the thread does
    // with each one it receives; and the table's expiry at a tick.
    void ProcessDatagram(const std::string &ABytes, const std::string &AAddress,
                         const TLanPresenceSelf &ASelf, uint64_t ATick, int64_t ANowUnixMs);
    void ExpirePeers(uint64_t ATick);

    // The identity this till announces; the LAN sync shares it.
    const TTillIdentity &Identity() const { return FIdentity; }
    // Where presence and the LAN sync write their warnings, so a repeated one is left out
    // whichever of them repeats it.
    TLanSyncWarnings &Warnings() { return FWarnings; }

private:
    void EmptyPeerTable();

    // Where the till's name, group and location are read at each start.
    TStore &FStore;
    const TTillIdentity &FIdentity;
    TLanSyncWarnings FWarnings;
    std::unique_ptr<TLanPeerPresenceThread> FThread;
    std::atomic<int> FState{lppsIdle};
    TPeerEntryArray FPeers;
    TLanSyncPeerPresenceConfig FSyncConfig;
    mutable std::mutex FPeerLock;
    mutable std::mutex FSyncConfigLock;
};

class TUdpSocket;

// Sends the beacon every two seconds and hands each datagram received to its presence.
class TLanPeerPresenceThread {
public:
    TLanPeerPresenceThread(TPeerPresence &APresence, const TLanPresenceSelf &ASelf);
    ~TLanPeerPresenceThread();
    TLanPeerPresenceThread(const TLanPeerPresenceThread &) = delete;
    TLanPeerPresenceThread &operator=(const TLanPeerPresenceThread &) = delete;

    void Start();
    void Terminate() { FTerminated.store(true); }
    void WaitFor();

private:
    void Execute();
    void SendBeacon(TUdpSocket &ASocket);
    void ReceiveOne(TUdpSocket &ASocket);

    TPeerPresence &FPresence;
    TLanPresenceSelf FSelf;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};
