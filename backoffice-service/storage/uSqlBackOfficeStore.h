// The storing logic both engines share: each engine gives statements (":p1" placeholders),
// a transaction and the till's lock.
#pragma once

#include "uBackOfficeStore.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <variant>

using TStoreParam = std::variant<int64_t, std::string>;
using TStoreRow = std::vector<std::string>; // NULL reads as empty

// The UTC time now as "yyyy-mm-ddThh:nn:ssZ", as the store keeps its times.
std::string BackOfficeStoreUtcNow();
// A stored whole number; an empty text (NULL) reads as 0.
int64_t StoredInt64(const std::string &AText);

class TSqlBackOfficeStore : public IBackOfficeStore {
public:
    void AddAccount(const std::string &AEmailKey, const std::string &ACodeSha256) override;
    void RequireAccount(const std::string &AEmailKey) override;
    void AddTill(const std::string &AEmailKey, const std::string &AMachineHashKey,
                 const std::string &AName) override;
    std::vector<TListedTill> TillsOf(const std::string &AEmailKey) override;
    bool FindTill(const std::string &AEmailKey, const std::string &AMachineHashKey,
                  TBackOfficeTill &ATill) override;
    bool StoreSync(const TBackOfficeRequest &ARequest,
                   const std::function<bool(const TBackOfficeTill &)> &AAccepts,
                   TBackOfficeTill &ATill, TSyncExchange &AExchange) override;
    void QueueOnlineOrder(const std::string &AEmailKey, const std::string &ATill,
                          const std::string &AOrderKey, const std::string &AOrder) override;
    std::vector<TQueuedOnlineOrder> OnlineOrdersOf(const std::string &AEmailKey) override;
    // Every outcome heard for the till's order key, in the order heard: "status|bill|message".
    std::vector<std::string> OnlineOrderOutcomes(int64_t ATillId, const std::string &AOrderKey);
    std::vector<TExportedRow> CurrentRows(const std::string &AEmailKey,
                                          const std::string &AKind) override;
    int64_t QueueDeployment(const std::string &AEmailKey, const std::string &ATill,
                            const std::string &AFromTill, const std::string &AValues) override;
    std::vector<TQueuedDeployment> DeploymentsOf(const std::string &AEmailKey) override;

    TAddedBooking AddBooking(const std::string &AEmailKey,
                             const std::string &ABookingJson) override;
    int64_t BookingsOfTill(int64_t ATillId, std::vector<std::string> &ABookings) override;
    TBookingCheckInResult CheckInBooking(int64_t ATillId, const TBookingCheckIn &ACheckIn) override;

    void StartLanExchange(const std::string &AEmailKey, int64_t ATillGroupNumber,
                          const std::string &ASiteId, const TLanGroupKey &ACurrent) override;
    void RotateLanKey(const std::string &AEmailKey, int64_t ATillGroupNumber,
                      const TLanGroupKey &AKey, const std::string &APreviousExpiresAt) override;
    void StopLanExchange(const std::string &AEmailKey, int64_t ATillGroupNumber) override;
    std::vector<TLanExchange> LanExchangesOf(const std::string &AEmailKey) override;

    // Every stored row of the till, oldest first.
    std::vector<TStoredRow> RowsOf(int64_t ATillId);
    int64_t SnapshotCount(int64_t ATillId);
    void RefuseCommitsFrom(std::chrono::steady_clock::time_point AFrom) override
    {
        FCommitsUntil = AFrom.time_since_epoch().count();
    }
    std::string MadeStore() const override { return FMadeStore; }
    // For tests only: how long a sync waits before it commits.
    void SetPauseBeforeCommitForTests(std::chrono::milliseconds APause) { FPause = APause; }

protected:
    virtual std::vector<TStoreRow> Run(const std::string &ASql,
                                       const std::vector<TStoreParam> &AParams = {}) = 0;
    virtual void Begin() = 0; // for a sync: also bounds its waits by the limit
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual void LockTill(int64_t ATillId) = 0;
    // Holds the account's row to the end of the transaction, where the engine lets two run.
    virtual void LockAccount(int64_t AAccountId) = 0;
    // The key column of a table: "INTEGER PRIMARY KEY" or "BIGSERIAL PRIMARY KEY".
    virtual std::string KeyColumn() const = 0;
    // Whether the store has the table already.
    virtual bool HasTable(const std::string &AName) = 0;
    // The store as the person who ran the command would look for it.
    virtual std::string StoreName() = 0;
    // Keeps a table from every database user but the service's own; the SQLite file is its
    // user's alone already.
    virtual void KeepPrivate(const std::string &) {}
    // Held by every public operation: by default one operation at a time on the connection.
    virtual std::unique_lock<std::mutex> Serialize() { return std::unique_lock<std::mutex>(FLock); }
    // The tables; a store that had none is the one MadeStore names.
    void CreateSchema();
    void CreateOnlineOrderSchema();
    void CreateBookingSchema();
    void CreateDeploymentSchema();
    void CreateLanSchema();
    // Run inside Begin/Commit, rolled back on any exception.
    template <typename TWork> void InTransaction(TWork AWork)
    {
        RefuseWhenStopped();
        Begin();
        try {
            AWork();
            RefuseWhenStopped();
            Commit();
        } catch (...) {
            try {
                Rollback();
            } catch (...) {
            }
            throw;
        }
    }
    // The account's id; throws EPosError when there is none.
    int64_t AccountIdOf(const std::string &AEmailKey);
    // The account's till named by machine hash or, failing that, by name; throws EPosError
    // when there is none or two share the name.
    int64_t TillIdOf(int64_t AAccountId, const std::string &ATill);
    // The id of the account's exchange for the till group while it is on; throws EPosError
    // when it is not.
    int64_t LanExchangeIdOf(int64_t AAccountId, int64_t ATillGroupNumber);
    // How many transactions may store syncs side by side; the syncs that arrive while they
    // all run wait, and the next free one stores all of them at once. 0: every sync in a
    // transaction of its own, as on an engine that takes one transaction at a time anyway.
    virtual size_t SyncGroupTransactions() const { return 0; }
    // One till's rows of a sync.
    struct TTillRows {
        int64_t TillId = 0;
        const std::vector<TSyncRow> *Rows = nullptr;
    };
    // A row a sync adds: its till's, current or not.
    struct TAddedRow {
        int64_t TillId = 0;
        const TSyncRow *Row = nullptr;
        bool Current = true;
    };
    // The parts of a sync inside its transaction, each in as few statements as it can; the
    // rows of all the tills a transaction stores go together.
    void StoreRows(const std::vector<TTillRows> &ATills, const std::string &ANow);
    // The steps of storing rows, each for any number of rows and tills: by default a
    // placeholder a value, in statements of a bounded number of rows, a till at a time. An
    // engine with arrays gives each column as one parameter instead, so a statement's text,
    // and its plan, does not change with the count.
    // Each till's current rows (till id, id, kind, local id, content hash) among its local ids.
    virtual std::vector<TStoreRow>
    ReadCurrentRows(const std::vector<std::pair<int64_t, std::vector<int64_t>>> &ALocalIds);
    // The stored rows, by id, become history.
    virtual void RetireRows(const std::vector<int64_t> &ARowIds);
    // The rows added in their order.
    virtual void AddRows(const std::string &ANow, const std::vector<TAddedRow> &ARows);
    void StoreOnlineOrderOutcomes(const TBackOfficeTill &ATill,
                                  const std::vector<TOnlineOrderAcknowledgement> &AOutcomes,
                                  const std::string &ANow, TOnlineOrderExchange &AExchange);
    void
    StoreSettingsAcknowledgement(const TBackOfficeTill &ATill,
                                 const std::optional<TSettingsAcknowledgement> &AAcknowledgement,
                                 const std::string &ANow, TDeploymentExchange &AExchange);
    // What the answer carries, read in one statement: the till's waiting orders and
    // deployment, its site's bookings and the LAN exchange of the till group.
    void ReadSyncAnswer(const TBackOfficeTill &ATill, int64_t ATillGroupNumber,
                        TSyncExchange &AExchange);
    // A till whose answer a transaction reads.
    struct TSyncAnswer {
        const TBackOfficeTill *Till = nullptr;
        int64_t TillGroupNumber = 0;
        TSyncExchange *Exchange = nullptr;
    };
    // Each till's answer: by default a statement each; an engine with arrays reads all in one.
    virtual void ReadSyncAnswers(const std::vector<TSyncAnswer> &AAnswers);
    // The statement of one till's answer, its till, account, till group and most orders given
    // as parameters or columns: each part's rows (part, place, then its fields), unordered.
    static std::string SyncAnswerQuery(const std::string &ATill, const std::string &AAccount,
                                       const std::string &ATillGroup, const std::string &AOrders);
    // What locking a syncing till returns of it (id, name, account, code hash, last snapshot
    // hash, reconciliation state), from the row "tills".
    static std::string SyncingTillColumns();
    // One row of an answer's statement, its columns from AFirst on, into the exchange.
    static void TakeSyncAnswerRow(TStoreRow &ARow, size_t AFirst, const TBackOfficeTill &ATill,
                                  int64_t ATillGroupNumber, TSyncExchange &AExchange);
    // The tills the requests name, locked, each row as LockSyncingTill gives it led by its
    // request's number from 1; none for a till unknown. By default a statement each; an
    // engine with arrays locks all in one.
    virtual std::vector<TStoreRow>
    LockSyncingTills(const std::vector<const TBackOfficeRequest *> &ARequests,
                     const std::string &ANow);
    // A stored booking row (id, site, body, arrival) as a till reads it.
    static std::string BookingText(const TStoreRow &ARow);

    // Throws once commits are refused.
    void RefuseWhenStopped() const;

    std::mutex FLock;
    std::chrono::milliseconds FPause{0};
    std::atomic<std::chrono::steady_clock::rep> FCommitsUntil{
        std::chrono::steady_clock::time_point::max().time_since_epoch().count()};

private:
    // A sync waiting for a transaction, or stored in one with others.
    struct TSyncJob {
        const TBackOfficeRequest &Request;
        const std::function<bool(const TBackOfficeTill &)> &Accepts;
        TBackOfficeTill &Till;
        TSyncExchange &Exchange;
        std::string TillKey; // the till as the request names it
        enum class TState { Waiting, Taken, Done, Alone } State = TState::Waiting;
        bool Stored = false;
        std::exception_ptr Error;
    };
    bool StoreSyncAlone(const TBackOfficeRequest &ARequest,
                        const std::function<bool(const TBackOfficeTill &)> &AAccepts,
                        TBackOfficeTill &ATill, TSyncExchange &AExchange);
    // The till the request names, with its lock and what the sync compares against (id, name,
    // account, code hash, last snapshot hash, reconciliation state); none when unknown.
    std::vector<TStoreRow> LockSyncingTill(const TBackOfficeRequest &ARequest,
                                           const std::string &ANow);
    // What a sync stores besides its rows; AFound is what LockSyncingTill gave.
    void StoreSyncWrites(const TBackOfficeRequest &ARequest, const TBackOfficeTill &ATill,
                         const TStoreRow &AFound, const std::string &ANow,
                         TSyncExchange &AExchange);
    // The waiting syncs the next transaction stores: the oldest first, one per till, none of
    // a till another transaction stores now.
    std::vector<TSyncJob *> TakeSyncGroup();
    // Stores the group in one transaction, a group of one as it came; false when that
    // failed and each sync is to go alone.
    bool StoreSyncGroup(const std::vector<TSyncJob *> &AGroup);
    // Waits for the pause the tests set, cut short by a stop, then refuses a transaction that
    // took too long.
    void EndSyncTransaction(std::chrono::steady_clock::time_point AStarted);

    std::string FMadeStore;
    std::mutex FGroupLock;
    std::condition_variable FGroupDone;
    std::deque<TSyncJob *> FWaitingSyncs;
    std::set<std::string> FTillsInTransaction;
    size_t FGroupsRunning = 0;
};
