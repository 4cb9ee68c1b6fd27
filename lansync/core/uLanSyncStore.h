// The LAN sync's own database, "lan-sync.db": the installation id, this till's event stream,
// the provisioned group keys (stored protected only), local and remote attendance events with
// gap-free cursors, request counters and the replay records of the answering side.
// The main thread, the LAN HTTP server thread and the exchange thread share one instance; every
// public operation holds the one lock for its whole transaction. Failures raise EPosError,
// except provisioning saves and loads, which report through a Boolean and an error text.
#pragma once

#include "uLanSyncProtocol.h"
#include "uSqlDatabase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

enum TLanSyncReplayResult {
    lsrrNew = 0,
    lsrrDuplicateReady = 1,
    lsrrDuplicatePending = 2,
    lsrrConflict = 3,
    lsrrStale = 4
};

enum TLanSyncStoreEventResult { lsserInserted = 0, lsserDuplicate = 1, lsserConflict = 2 };

// Where "lan-sync.db" lives: under LOCALAPPDATA when that is set, else in "data" beside the
// program. The folder is made when missing.
std::string LanSyncDefaultDatabasePath();

class TLanSyncStore {
public:
    // Empty for the default file, ":memory:" for a database in memory, else a file path. The
    // times it writes are read from AClock, which outlives the store; its connection is made
    // with AConnectionOptions.
    explicit TLanSyncStore(const std::string &ADatabasePath = std::string(),
                           const IClock &AClock = SystemClock(),
                           TSqlConnectionOptions AConnectionOptions = {});
    ~TLanSyncStore();
    TLanSyncStore(const TLanSyncStore &) = delete;
    TLanSyncStore &operator=(const TLanSyncStore &) = delete;

    const std::string &DatabasePath() const { return FDatabasePath; }
    const IClock &Clock() const { return FClock; }

    // Identity of this installation and of its current event stream.
    std::string GetOrCreateInstallationId();
    std::string GetOrCreateEventGeneration();
    // Keeps the stream while it belongs to the same site and group; otherwise empties the
    // event log, cursors, counters and replay records and starts a new generation.
    std::string BindEventGenerationToIdentity(const std::string &ASiteId, int32_t ATillGroupNumber,
                                              bool &ARotated);

    // Provisioned site, group and keys; the keys are kept only in protected form.
    bool SaveProvisioning(const std::string &ASiteId, int32_t ATillGroupNumber,
                          const TLanSyncKeyRing &AKeyRing, std::string &AError);
    void ClearProvisioning();
    bool LoadProvisioning(std::string &ASiteId, int32_t &ATillGroupNumber,
                          TLanSyncKeyRing &AKeyRing, std::string &AError);

    // The requesting side's counter for one peer and pair of runs.
    int64_t NextRequestSequence(const std::string &APeerDeviceId,
                                const std::string &AReceiverBootNonce,
                                const std::string &AOwnBootNonce);
    // The answering side's once-only check of an opened request.
    TLanSyncReplayResult BeginReplayRequest(const std::string &ASenderInstanceId,
                                            const std::string &ASenderBootNonce,
                                            int64_t ARequestSequence,
                                            const std::string &AAuthenticatedRequestBody,
                                            int32_t &ACachedStatus, std::string &ACachedResponse);
    void SaveReplayResponse(const std::string &ASenderInstanceId,
                            const std::string &ASenderBootNonce, int64_t ARequestSequence,
                            int32_t AStatusCode, const std::string &AResponseBody);
    // Envelopes open only for this run's boot nonce, so records of earlier runs can never match
    // again; the runtime forgets them once before its server listens. Gives the last sequence
    // each sender run had reached, by its instance id and boot nonce.
    std::map<std::pair<std::string, std::string>, int64_t> ForgetReplayRecords();

    TLanSyncEvent AppendLocalEvent(const std::string &AOriginDeviceId,
                                   const std::string &AEventGeneration,
                                   const std::string &AEventType, const std::string &AEntityId,
                                   const std::string &AOccurredAt, const std::string &APayloadJson);
    TLanSyncStoreEventResult StoreRemoteEvent(const TLanSyncEvent &AEvent,
                                              int64_t &AReceivedThrough);
    int64_t ReceivedThrough(const std::string &AOriginDeviceId,
                            const std::string &AEventGeneration);
    void MarkRemoteEventApplied(const std::string &AOriginDeviceId,
                                const std::string &AEventGeneration, int64_t AEventSequence);
    void MarkBackOfficeUploaded(const std::string &AEventId);
    TLanSyncEventArray LoadPendingApply(int32_t ALimit);
    TLanSyncEventArray LoadLocalEventsAfter(const std::string &AOriginDeviceId,
                                            const std::string &AEventGeneration,
                                            int64_t AAfterSequence, int32_t ALimit, bool &AHasMore);
    int64_t LatestLocalEventSequence(const std::string &AOriginDeviceId,
                                     const std::string &AEventGeneration);
    // Entity id and payload of every stored event, local or remote, that occurred at or after
    // AOccurredFrom (a wire time text): the shift states the log already holds.
    std::vector<std::pair<std::string, std::string>>
    LoadEventPayloadsSince(const std::string &AOccurredFrom);

    // How far a peer has acknowledged this till's own stream.
    void SavePeerCursor(const std::string &APeerDeviceId, const std::string &AEventGeneration,
                        int64_t AThroughSequence);
    bool LoadPeerCursor(const std::string &APeerDeviceId, std::string &AEventGeneration,
                        int64_t &AThroughSequence);

private:
    using TQueryParams = std::vector<std::pair<std::string, TSqlValue>>;

    // Runs AWork under the lock in one transaction; rolls back and re-raises on failure.
    template <typename TWork> auto InTransaction(TWork AWork) -> decltype(AWork());

    void Open(const std::string &ADatabasePath, TSqlConnectionOptions AConnectionOptions);
    void CreateSchema();
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    void ExecDirect(const std::string &ASql);
    void ExecSqlitePragma(const std::string &ASql);
    std::unique_ptr<TSqlQuery> NewQuery(const std::string &ASql);
    std::string ReadMeta(const std::string &AKey);
    void WriteMeta(const std::string &AKey, const std::string &AValue);
    std::string GetOrCreateMetaUuid(const std::string &AKey);

    static void ValidateEvent(const TLanSyncEvent &AEvent);
    static std::string EventDigest(const TLanSyncEvent &AEvent);
    void InsertEvent(const TLanSyncEvent &AEvent, const std::string &ADigest, bool ALocal);
    int64_t ReadCursor(const std::string &ATable, const std::string &AOriginDeviceId,
                       const std::string &AEventGeneration);
    int64_t AdvanceCursor(const std::string &ATable, const std::string &AOriginDeviceId,
                          const std::string &AEventGeneration);
    TLanSyncEventArray ReadEvents(const std::string &AWhere, const TQueryParams &AParams,
                                  int32_t ALimit, bool &AHasMore);

    std::mutex FLock;
    std::unique_ptr<TSqlConnection> FConnection;
    const IClock &FClock;
    std::string FDatabasePath;
};

template <typename TWork> auto TLanSyncStore::InTransaction(TWork AWork) -> decltype(AWork())
{
    std::lock_guard<std::mutex> Guard(FLock);
    BeginTransaction();
    try {
        if constexpr (std::is_void_v<decltype(AWork())>) {
            AWork();
            CommitTransaction();
        } else {
            auto Result = AWork();
            CommitTransaction();
            return Result;
        }
    } catch (...) {
        RollbackTransaction();
        throw;
    }
}
