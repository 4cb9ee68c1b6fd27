// The LAN attendance coordinator: publishes this till's clock-ins and clock-outs as events of
// the LAN sync store, applies the events other tills sent to the attendance database every
// 250 ms on the main thread, keeps the "lan_sync" provisioning, and runs the exchange workers
// (runtime with its HTTP server, exchange thread) as one group.
#pragma once

#include "uLanAttendanceProvisioning.h"
#include "uLanAttendanceRuntime.h"
#include "uLanSyncStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

class QTimer;

constexpr int LAN_APPLY_INTERVAL_MS = 250;
constexpr int32_t LAN_APPLY_BATCH = 100;

class TLanAttendanceCoordinator {
public:
    // Opens the store, registers the attendance handler, starts the workers and publishes the
    // open local shifts; any failure leaves nothing behind and reaches the caller.
    TLanAttendanceCoordinator();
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
    bool ApplyRemoteEvent(const TLanSyncEvent &AEvent);
    void ApplyPendingEvents();
    bool ProvisioningMatches(const std::string &ASiteId, int32_t ATillGroupNumber,
                             const TLanSyncKeyRing &AKeyRing);
    bool ApplyProvisioning(const nlohmann::json &AData, int32_t AExpectedTillGroup,
                           std::string &AError);

    TLanSyncStore &Store() { return *FStore; }
    const std::string &DeviceId() const { return FDeviceId; }

private:
    void Build();
    void Teardown();

    std::unique_ptr<TLanSyncStore> FStore;
    std::shared_ptr<TLanAttendanceRuntime> FRuntime;
    std::unique_ptr<TLanAttendanceExchangeThread> FExchangeThread;
    std::unique_ptr<QTimer> FTimer;
    std::string FDeviceId;
    std::string FInstanceId;
    std::string FEventGeneration;
    // A shift held back by the apply loop, so its warning is written when it changes.
    std::string FHeldBackEventId;
};

// Creates the one coordinator when none exists; a second call does nothing.
void StartLanAttendanceSync();
// Frees the coordinator when it exists; safe when it never started.
void StopLanAttendanceSync();
// Restarts the workers of an existing coordinator (a new boot nonce, the stored provisioning
// read again); does nothing without one.
void RestartLanAttendanceSync();
// Checks and stores the back office's "lan_sync" object for AExpectedTillGroup, creating the
// coordinator when none exists. True when new provisioning was stored (or LAN sync switched
// off); false with AError empty when nothing changed, else with the refusal's sentence.
bool ApplyLanAttendanceProvisioning(const nlohmann::json &AData, int32_t AExpectedTillGroup,
                                    std::string &AError);
// The coordinator while one exists, else nullptr.
TLanAttendanceCoordinator *LanAttendanceCoordinator();

// For tests: the port the workers' server listens on (47778 unless changed; 0 for any free
// port).
void SetLanSyncServerPortForTests(int32_t APort);
