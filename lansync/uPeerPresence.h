// Presence of the other tills of the site and till group: a thread that sends this till's
// beacon every two seconds and keeps the table of tills heard in the last ten seconds, and the
// sync configuration that the beacons advertise and verify against (set by the LAN attendance
// coordinator only).
#pragma once

#include "uPeerPresenceBeacon.h"

#include <atomic>
#include <string>
#include <thread>

enum TLanPeerPresenceState { lppsIdle = 0, lppsRunning = 1, lppsInactive = 2 };

class TDbManager;
class TUdpSocket;

class TLanPeerPresenceThread {
public:
    explicit TLanPeerPresenceThread(const TLanPresenceSelf &ASelf);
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

    TLanPresenceSelf FSelf;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

// Does nothing when the presence thread already runs; without an identity, a valid till
// group or usable hashes it only records the idle state.
void StartLanPeerPresence(TDbManager &AStore);
// Stops the presence thread when one runs and empties the peer table; safe when nothing runs.
// The sync configuration stays: only the coordinator sets and clears it.
void StopLanPeerPresence();
// Stops the presence thread and starts it again, so a changed till name, site or till group
// reaches the beacons.
void RestartLanPeerPresence(TDbManager &AStore);
TLanPeerPresenceState LanPeerPresenceState();

// Validates and installs the sync configuration; false with the first failing sentence, the
// configuration in force left unchanged.
bool ConfigureLanSyncPeerPresence(const std::string &ASyncSiteId, int32_t ATillGroupNumber,
                                  const std::string &AInstanceId, const std::string &ABootNonce,
                                  const std::string &AEventGeneration,
                                  const TLanSyncKeyRing &AKeyRing, std::string &AError);
// Disables the sync configuration, wipes its keys and clears every peer's sync fields.
void ClearLanSyncPeerPresenceConfiguration();
// A copy of every peer, in table order.
TLanPeerPresenceArray LanPeerSnapshot();

// The presence part's process-wide locks and sync configuration, set up before the window
// and torn down after the store.
void InitializePeerPresence();
void FinalizePeerPresence();

// For tests: a datagram handled as the presence thread would, against this process's table
// and sync configuration; and the table's expiry at a tick.
void ProcessLanPresenceDatagram(const std::string &ABytes, const std::string &AAddress,
                                const TLanPresenceSelf &ASelf, uint64_t ATick, int64_t ANowUnixMs);
void ExpireLanPeers(uint64_t ATick);
// A copy of the sync configuration, keys included; the caller wipes it.
TLanSyncPeerPresenceConfig LanSyncPresenceConfigCopy();
