// The exchange of attendance events between two tills of one group: the answering side that
// the HTTP server calls, the calling side that the exchange thread runs for each peer, and
// that thread. The runtime lives while the coordinator's workers run; a shared pointer counts
// the coordinator's, the server's and the thread's hold on it.
#pragma once

#include "uLanSyncStore.h"
#include "uLanSyncWarning.h"
#include "uPeerPresenceBeacon.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

constexpr int64_t LAN_EXCHANGE_INTERVAL_MS = 2000;
constexpr int LAN_SERVER_READY_MS = 1500;

class ILanAttendanceRuntime : public ILanSyncHttpHandler {
public:
    virtual bool StartServer(int32_t APort) = 0;
    virtual void StopServer() = 0;
    virtual bool ExchangeWithPeer(const TLanPeerPresence &APeer) = 0;
};

class TLanAttendanceRuntime : public ILanAttendanceRuntime,
                              public std::enable_shared_from_this<TLanAttendanceRuntime> {
public:
    // Throws EPosError "A LAN attendance store is required." without a store. Forgets the
    // store's replay records of earlier runs: their boot nonces can never open again.
    // AWarnings, like the store, outlives the runtime. APreviousBootNonce names the run this
    // one replaces in the same program (new keys restart the workers): a peer that has not yet
    // heard the new beacon still addresses that run, and is told to come again (503) without
    // a warning, once per request it never sent before.
    static std::shared_ptr<TLanAttendanceRuntime>
    Create(TLanSyncStore *AStore, const TLanSyncNodeIdentity &AIdentity,
           const TLanSyncKeyRing &AKeyRing, TLanSyncWarnings &AWarnings,
           const std::string &APreviousBootNonce = std::string());
    ~TLanAttendanceRuntime() override;

    bool HandleLanSyncExchange(const std::string &ARequestBody, int32_t &AStatusCode,
                               std::string &AResponseBody) override;
    bool StartServer(int32_t APort) override;
    void StopServer() override;
    bool ExchangeWithPeer(const TLanPeerPresence &APeer) override;

    // The port the server listens on, 0 when none (a test asks for port 0).
    int32_t BoundPort() const;
    const TLanSyncNodeIdentity &Identity() const { return FIdentity; }

private:
    TLanAttendanceRuntime(TLanSyncStore *AStore, const TLanSyncNodeIdentity &AIdentity,
                          const TLanSyncKeyRing &AKeyRing, TLanSyncWarnings &AWarnings);
    bool ValidPeerEvent(const TLanSyncEvent &AEvent, const std::string &ADeviceId,
                        const std::string &AGeneration) const;
    // An authentic request for the previous run that its sender had not sent before.
    bool ForThePreviousRun(const std::string &ARequestBody, const TLanSyncEnvelope &AEnvelope);
    // The answering steps after the request is registered against replays.
    void AnswerRegistered(const TLanSyncEnvelope &AEnvelope,
                          const TLanSyncExchangeRequest &ARequest, int32_t &AStatusCode,
                          std::string &AResponseBody);

    TLanSyncStore *FStore;
    TLanSyncNodeIdentity FIdentity;
    TLanSyncKeyRing FKeyRing;
    TLanSyncWarnings &FWarnings;
    std::string FPreviousBootNonce;
    std::mutex FPreviousLock;
    // The last request sequence of each sender run (instance id, boot nonce) addressed to
    // the previous run, as it was left and as heard since.
    std::map<std::pair<std::string, std::string>, int64_t> FPreviousHeads;
    mutable std::mutex FServerLock;
    std::unique_ptr<TLanSyncHttpServer> FServer;
};

// Calls every sync-capable peer in turn, then pauses two seconds, until terminated.
class TLanAttendanceExchangeThread {
public:
    using TPeerSource = std::function<TLanPeerPresenceArray()>;

    // APeers gives each sweep's peers.
    TLanAttendanceExchangeThread(std::shared_ptr<ILanAttendanceRuntime> ARuntime,
                                 TPeerSource APeers);
    ~TLanAttendanceExchangeThread();
    TLanAttendanceExchangeThread(const TLanAttendanceExchangeThread &) = delete;
    TLanAttendanceExchangeThread &operator=(const TLanAttendanceExchangeThread &) = delete;

    void Start();
    void Terminate() { FTerminated.store(true); }
    void WaitFor();

private:
    void Execute();

    std::shared_ptr<ILanAttendanceRuntime> FRuntime;
    TPeerSource FPeers;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};
