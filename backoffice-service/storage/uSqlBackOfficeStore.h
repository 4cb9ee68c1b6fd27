// The storing logic both engines share: each engine gives statements (":p1" placeholders),
// a transaction and the till's lock.
#pragma once

#include "uBackOfficeStore.h"

#include <atomic>
#include <mutex>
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

    int64_t AddBooking(const std::string &AEmailKey, const std::string &ABookingJson) override;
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
    // For tests only: how long a sync waits before it commits.
    void SetPauseBeforeCommitForTests(std::chrono::milliseconds APause) { FPause = APause; }

protected:
    virtual std::vector<TStoreRow> Run(const std::string &ASql,
                                       const std::vector<TStoreParam> &AParams = {}) = 0;
    virtual void Begin() = 0; // for a sync: also bounds its waits by the limit
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual void LockTill(int64_t ATillId) = 0;
    // The key column of a table: "INTEGER PRIMARY KEY" or "BIGSERIAL PRIMARY KEY".
    virtual std::string KeyColumn() const = 0;
    // Keeps a table from every database user but the service's own; the SQLite file is its
    // user's alone already.
    virtual void KeepPrivate(const std::string &) {}
    // Held by every public operation: by default one operation at a time on the connection.
    virtual std::unique_lock<std::mutex> Serialize() { return std::unique_lock<std::mutex>(FLock); }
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
    // The parts of a sync inside its transaction, each in as few statements as it can.
    void StoreRows(const TBackOfficeTill &ATill, const std::vector<TSyncRow> &ARows,
                   const std::string &ANow);
    // The steps of storing rows, each for any number of rows: by default a placeholder a
    // value, in statements of a bounded number of rows. An engine with arrays gives each
    // column as one parameter instead, so a statement's text, and its plan, does not change
    // with the count.
    // The till's current rows (id, kind, local id, content hash) among the local ids.
    virtual std::vector<TStoreRow> ReadCurrentRows(int64_t ATillId,
                                                   const std::vector<int64_t> &ALocalIds);
    // The stored rows, by id, become history.
    virtual void RetireRows(const std::vector<int64_t> &ARowIds);
    // The rows added in their order, each current or not as ACurrent says.
    virtual void AddRows(int64_t ATillId, const std::string &ANow,
                         const std::vector<const TSyncRow *> &ARows,
                         const std::vector<bool> &ACurrent);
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
    // A stored booking row (id, site, body, arrival) as a till reads it.
    static std::string BookingText(const TStoreRow &ARow);

    // Throws once commits are refused.
    void RefuseWhenStopped() const;

    std::mutex FLock;
    std::chrono::milliseconds FPause{0};
    std::atomic<std::chrono::steady_clock::rep> FCommitsUntil{
        std::chrono::steady_clock::time_point::max().time_since_epoch().count()};
};
