// The LAN attendance coordinator: publishes this till's clock-ins and clock-outs as events of
// the LAN sync store, applies the events other tills sent to the attendance database every
// 250 ms on the main thread, keeps the "lan_sync" provisioning, and runs the exchange workers
// (runtime with its HTTP server, exchange thread) as one group. A clock-in or clock-out whose
// event could not be stored (a locked file) is published again later.
#pragma once

#include "uLanAttendanceProvisioning.h"
#include "uLanAttendanceRuntime.h"
#include "uLanSyncStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class TStore;
class TPeerPresence;

constexpr int LAN_APPLY_INTERVAL_MS = 250;
constexpr int32_t LAN_APPLY_BATCH = 100;
// Entries whose publish failed are found again by comparing the attendance rows of the last
// week with the events of the LAN store, at start-up and after each failure; the first retry
// waits 5 s, each failure doubles the wait up to a minute, since a store that stays locked
// stops the main thread for its busy time-out on every try.
constexpr int32_t LAN_REPUBLISH_BATCH = 20;
constexpr int LAN_REPUBLISH_WINDOW_DAYS = 7;
constexpr int64_t LAN_REPUBLISH_RETRY_MS = 5000;
constexpr int64_t LAN_REPUBLISH_RETRY_MAX_MS = 60000;

class TLanAttendanceCoordinator {
public:
    // Opens the store, registers the attendance handler, starts the workers (their server on
    // AServerPort, their configuration handed to APresence) and publishes the open local
    // shifts; any failure leaves nothing behind and reaches the caller.
    TLanAttendanceCoordinator(TStore &AStore, TPeerPresence &APresence, int32_t AServerPort);
    ~TLanAttendanceCoordinator();
    TLanAttendanceCoordinator(const TLanAttendanceCoordinator &) = delete;
    TLanAttendanceCoordinator &operator=(const TLanAttendanceCoordinator &) = delete;

    void StartWorkers();
    void StopWorkers();
    void Restart() { StartWorkers(); }
    bool Active() const { return FRuntime != nullptr; }

    void TimerTick();
    void PublishAttendanceEntry(int32_t AEntryId);
    void PublishOpenLocalEntries();
    // Publishes up to LAN_REPUBLISH_BATCH entries whose current state no event of the LAN
    // store carries, once a look for them is due; a failure puts the next look off.
    void RepublishUnsharedEntries();
    bool ApplyRemoteEvent(const TLanSyncEvent &AEvent);
    void ApplyPendingEvents();
    bool ProvisioningMatches(const std::string &ASiteId, int32_t ATillGroupNumber,
                             const TLanSyncKeyRing &AKeyRing);
    bool ApplyProvisioning(const nlohmann::json &AData, int32_t AExpectedTillGroup,
                           std::string &AError);

    TLanSyncStore &Store() { return *FStore; }
    const std::string &DeviceId() const { return FDeviceId; }

private:
    // An entry found unshared, with the state it was found in.
    struct TUnsharedEntry {
        int32_t Id = 0;
        std::string StateKey;
    };

    void Build();
    void Teardown();
    std::vector<TUnsharedEntry> FindUnsharedEntries();
    void RetryPublishingLater();

    // The till's own store, where the attendance entries live.
    TStore &FTillStore;
    TPeerPresence &FPresence;
    const int32_t FServerPort;
    std::unique_ptr<TLanSyncStore> FStore;
    std::shared_ptr<TLanAttendanceRuntime> FRuntime;
    std::string FPreviousBootNonce; // of the last runtime stopped, which the next replaces
    std::unique_ptr<TLanAttendanceExchangeThread> FExchangeThread;
    std::unique_ptr<QTimer> FTimer;
    std::string FDeviceId;
    std::string FInstanceId;
    std::string FEventGeneration;
    // A shift held back by the apply loop, so its warning is written when it changes.
    std::string FHeldBackEventId;
    std::deque<TUnsharedEntry> FUnshared;
    bool FUnsharedLookDue = true;
    int64_t FUnsharedLookAtMs = 0;
    int32_t FPublishFailures = 0;
};

// The LAN attendance sync of the till: the one coordinator, from Start to Stop, and what it is
// built with.
class TLanAttendanceSync {
public:
    // AServerPort is the port the workers' server listens on (0 for any free port: tests).
    TLanAttendanceSync(TStore &AStore, TPeerPresence &APresence,
                       int32_t AServerPort = LAN_SYNC_PORT);
    // Frees the coordinator.
    ~TLanAttendanceSync();
    TLanAttendanceSync(const TLanAttendanceSync &) = delete;
    TLanAttendanceSync &operator=(const TLanAttendanceSync &) = delete;

    // Creates the coordinator when none exists; a second call does nothing. A failure leaves
    // none and reaches the caller.
    void Start();
    // Frees the coordinator when it exists; safe when it never started.
    void Stop();
    // Restarts the workers of an existing coordinator (a new boot nonce, the stored
    // provisioning read again); does nothing without one.
    void Restart();
    // Checks and stores the back office's "lan_sync" object for AExpectedTillGroup, creating
    // the coordinator when none exists. True when new provisioning was stored (or LAN sync
    // switched off); false with AError empty when nothing changed, else with the refusal's
    // sentence.
    bool ApplyProvisioning(const nlohmann::json &AData, int32_t AExpectedTillGroup,
                           std::string &AError);
    // The coordinator while one exists, else nullptr.
    TLanAttendanceCoordinator *Coordinator() const { return FCoordinator.get(); }

private:
    TStore &FStore;
    TPeerPresence &FPresence;
    const int32_t FServerPort;
    std::unique_ptr<TLanAttendanceCoordinator> FCoordinator;
};
