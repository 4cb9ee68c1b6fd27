/*
 * Stores what tills send on sync, and reads their answers, in SQL that an engine subclass runs
 * through Run and overridable steps such as ReadCurrentRows, LockSyncingTills and ReadSyncAnswers.
 * A sync enters by StoreSync, which queues a TSyncJob under FGroupLock. Any waiting thread that
 * finds a free transaction takes a group of jobs and stores it with StoreSyncGroup; if the group
 * fails, each job goes back to its own thread for StoreSyncAlone. Each transaction locks the
 * tills, writes their rows, state, snapshot and outcomes, and then reads each till's answer. The
 * account and reading calls hold Serialize's guard.
 */
#include "uSqlBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <thread>
#include <utility>

// Fixed-width UTC text of the form YYYY-MM-DDTHH:MM:SSZ with four-digit years, so two such texts
// compare in the same order as the times they hold.
std::string BackOfficeStoreUtcNow()
{
    const std::time_t Now = std::time(nullptr);
    std::tm Parts{};
    gmtime_r(&Now, &Parts);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Parts);
    return Text;
}

// Engines return column values as text, with NULL read as empty, which maps to 0 here; text that
// is not a number makes std::stoll throw.
int64_t StoredInt64(const std::string &AText)
{
    return AText.empty() ? 0 : std::stoll(AText);
}

// FCommitsUntil holds a steady_clock tick count; once the clock reaches it, every caller is
// refused.
void TSqlBackOfficeStore::RefuseWhenStopped() const
{
    if (std::chrono::steady_clock::now().time_since_epoch().count() >= FCommitsUntil)
        throw EPosError("The service is stopping; nothing was stored.");
}

// email_key is UNIQUE, so at most one row comes back.
int64_t TSqlBackOfficeStore::AccountIdOf(const std::string &AEmailKey)
{
    const auto Account = Run("SELECT id FROM accounts WHERE email_key=:p1", {AEmailKey});
    if (Account.empty())
        throw EPosError("There is no account with this e-mail address.");
    return StoredInt64(Account[0][0]);
}

// ATill is tried first as a machine hash, which is unique within the account, and then as a
// trimmed name, which is not. Two tills with the same name are therefore refused instead of one
// being picked.
int64_t TSqlBackOfficeStore::TillIdOf(int64_t AAccountId, const std::string &ATill)
{
    auto Tills = Run("SELECT id FROM tills WHERE account_id=:p1 AND machine_hash=:p2",
                     {AAccountId, BackOfficeMachineHashKey(ATill)});
    if (Tills.empty())
        Tills = Run("SELECT id FROM tills WHERE account_id=:p1 AND name=:p2",
                    {AAccountId, TrimText(ATill)});
    if (Tills.empty())
        throw EPosError("The account has no till with this machine hash or name.");
    if (Tills.size() > 1)
        throw EPosError("More than one till of the account has this name; give its machine "
                        "hash.");
    return StoredInt64(Tills[0][0]);
}

// Every CREATE uses IF NOT EXISTS, so running this against an existing store changes nothing.
// Found is read before any table is made.
void TSqlBackOfficeStore::CreateSchema()
{
    const bool Found = HasTable("accounts");
    const std::string Key = KeyColumn();
    Run("CREATE TABLE IF NOT EXISTS accounts (id " + Key +
        ", email_key TEXT NOT NULL UNIQUE, code_sha256 TEXT NOT NULL, created_at TEXT NOT NULL)");
    Run("CREATE TABLE IF NOT EXISTS tills (id " + Key +
        ", account_id BIGINT NOT NULL REFERENCES accounts(id), machine_hash TEXT NOT NULL, "
        "name TEXT NOT NULL, last_sync_at TEXT NOT NULL DEFAULT '', "
        "UNIQUE (account_id, machine_hash))");
    Run("CREATE TABLE IF NOT EXISTS till_rows (id " + Key +
        ", till_id BIGINT NOT NULL REFERENCES tills(id), kind TEXT NOT NULL, "
        "local_id BIGINT NOT NULL, content_sha256 TEXT NOT NULL, body TEXT NOT NULL, "
        "flagged INTEGER NOT NULL, is_current INTEGER NOT NULL, received_at TEXT NOT NULL)");
    // One current row per till-local id; history rows beside it.
    Run("CREATE UNIQUE INDEX IF NOT EXISTS till_rows_current ON till_rows "
        "(till_id, kind, local_id) WHERE is_current=1");
    // The partial index above covers only current rows; this one covers every row, history
    // included.
    Run("CREATE INDEX IF NOT EXISTS till_rows_key ON till_rows (till_id, kind, local_id)");
    Run("CREATE TABLE IF NOT EXISTS till_snapshots (id " + Key +
        ", till_id BIGINT NOT NULL REFERENCES tills(id), content_sha256 TEXT NOT NULL, "
        "body TEXT NOT NULL, received_at TEXT NOT NULL, UNIQUE (till_id, content_sha256))");
    // What each till said of itself at its last sync; a table of its own, so a store made
    // before it needs no change to its tills.
    Run("CREATE TABLE IF NOT EXISTS till_states (till_id BIGINT PRIMARY KEY REFERENCES "
        "tills(id), reconciliation_enabled INTEGER NOT NULL, reconciliation_open INTEGER NOT "
        "NULL, reported_at TEXT NOT NULL)");
    // The tables for orders, bookings, deployments and the LAN come from their own methods, after
    // the till tables they refer to.
    CreateOnlineOrderSchema();
    CreateBookingSchema();
    CreateDeploymentSchema();
    CreateLanSchema();
    // FMadeStore is set only when this call created the accounts table.
    if (!Found)
        FMadeStore = StoreName();
}

// The lookup and the insert run in one transaction; the UNIQUE email_key also rejects the insert
// if another writer adds the same address first.
void TSqlBackOfficeStore::AddAccount(const std::string &AEmailKey, const std::string &ACodeSha256)
{
    const auto Guard = Serialize();
    InTransaction([&] {
        if (!Run("SELECT id FROM accounts WHERE email_key=:p1", {AEmailKey}).empty())
            throw EPosError("An account with this e-mail address exists already.");
        Run("INSERT INTO accounts (email_key, code_sha256, created_at) VALUES (:p1, :p2, :p3)",
            {AEmailKey, ACodeSha256, BackOfficeStoreUtcNow()});
    });
}

// Throws the same EPosError as AccountIdOf when the account is missing.
void TSqlBackOfficeStore::RequireAccount(const std::string &AEmailKey)
{
    const auto Guard = Serialize();
    AccountIdOf(AEmailKey);
}

// Only the machine hash must be new within the account; names may repeat, and last_sync_at starts
// at its empty default.
void TSqlBackOfficeStore::AddTill(const std::string &AEmailKey, const std::string &AMachineHashKey,
                                  const std::string &AName)
{
    const auto Guard = Serialize();
    InTransaction([&] {
        const int64_t AccountId = AccountIdOf(AEmailKey);
        if (!Run("SELECT id FROM tills WHERE account_id=:p1 AND machine_hash=:p2",
                 {AccountId, AMachineHashKey})
                 .empty())
            throw EPosError("This till is known to the account already.");
        Run("INSERT INTO tills (account_id, machine_hash, name) VALUES (:p1, :p2, :p3)",
            {AccountId, AMachineHashKey, AName});
    });
}

std::vector<TListedTill> TSqlBackOfficeStore::TillsOf(const std::string &AEmailKey)
{
    const auto Guard = Serialize();
    std::vector<TListedTill> Result;
    const int64_t AccountId = AccountIdOf(AEmailKey);
    for (const TStoreRow &Row :
         Run("SELECT name, machine_hash, last_sync_at FROM tills WHERE account_id=:p1 ORDER BY id",
             {AccountId}))
        Result.push_back(TListedTill{Row[0], Row[1], Row[2]});
    return Result;
}

// The unique email_key and UNIQUE (account_id, machine_hash) allow at most one row. On false,
// ATill is left unchanged.
bool TSqlBackOfficeStore::FindTill(const std::string &AEmailKey, const std::string &AMachineHashKey,
                                   TBackOfficeTill &ATill)
{
    const auto Guard = Serialize();
    const auto Rows = Run("SELECT t.id, t.name, a.code_sha256, a.id FROM accounts a "
                          "INNER JOIN tills t ON t.account_id=a.id "
                          "WHERE a.email_key=:p1 AND t.machine_hash=:p2",
                          {AEmailKey, AMachineHashKey});
    if (Rows.empty())
        return false;
    ATill.Id = StoredInt64(Rows[0][0]);
    ATill.Name = Rows[0][1];
    ATill.CodeSha256 = Rows[0][2];
    ATill.AccountId = StoredInt64(Rows[0][3]);
    return true;
}

namespace {

// Rows a statement names at most: well inside both engines' limits on parameters.
constexpr size_t ROWS_PER_STATEMENT = 200;

// Runs AStatement(First, Count) for each statement's share of ACount rows, in order.
template <typename TStatement> void InBoundedStatements(size_t ACount, TStatement AStatement)
{
    // For example, ACount 450 gives the calls (0, 200), (200, 200) and (400, 50); ACount 0 gives
    // no call.
    for (size_t First = 0; First < ACount; First += ROWS_PER_STATEMENT)
        AStatement(First, std::min(ROWS_PER_STATEMENT, ACount - First));
}

// ":pFIRST, :pFIRST+1, ..." for ACount parameters.
std::string Placeholders(size_t AFirst, size_t ACount)
{
    // Placeholders(2, 3) gives ":p2, :p3, :p4".
    std::string Text;
    for (size_t Index = 0; Index < ACount; ++Index)
        Text += (Index ? ", :p" : ":p") + std::to_string(AFirst + Index);
    return Text;
}

} // namespace

// Reads the current rows for every till's local ids at once, keyed by kind and local id. It then
// walks each till's rows in request order and collects which rows to retire and which to add.
// Example: the stored current row (order, 5) has content A and id 10, and the request sends
// (order, 5) as B, B, then C. The first B retires row 10, the second B is skipped, and C turns the
// added B into history. Result: row 10 is retired, B is inserted as history and C is inserted as
// current.
void TSqlBackOfficeStore::StoreRows(const std::vector<TTillRows> &ATills, const std::string &ANow)
{
    using TKey = std::pair<std::string, int64_t>;
    // A few statements whatever the number of rows and tills.
    std::vector<std::pair<int64_t, std::vector<int64_t>>> Ids;
    for (const TTillRows &Till : ATills) {
        std::vector<int64_t> Local;
        for (const TSyncRow &Row : *Till.Rows)
            Local.push_back(Row.LocalId);
        std::sort(Local.begin(), Local.end());
        Local.erase(std::unique(Local.begin(), Local.end()), Local.end());
        // Tills that sent no rows are left out; Stored[] below then yields an empty map for them.
        if (!Local.empty())
            Ids.emplace_back(Till.TillId, std::move(Local));
    }
    // Each till's current row and content by its key.
    std::map<int64_t, std::map<TKey, std::pair<int64_t, std::string>>> Stored;
    for (const TStoreRow &Row : ReadCurrentRows(Ids))
        Stored[StoredInt64(Row[0])][{Row[2], StoredInt64(Row[3])}] = {StoredInt64(Row[1]), Row[4]};
    // As if stored one after another: an equal re-send adds nothing, a changed row
    // becomes current and what it replaces history, also within one request.
    std::vector<int64_t> Replaced;
    // Each TAddedRow points into ATills' rows, so ATills must outlive AddRows.
    std::vector<TAddedRow> Added;
    for (const TTillRows &Till : ATills) {
        const auto &Before = Stored[Till.TillId];
        std::map<TKey, size_t> AddedNow; // the added row that is current
        for (const TSyncRow &Row : *Till.Rows) {
            const TKey Key{Row.Kind, Row.LocalId};
            if (const auto Pending = AddedNow.find(Key); Pending != AddedNow.end()) {
                if (Added[Pending->second].Row->ContentSha256 == Row.ContentSha256)
                    continue;
                Added[Pending->second].Current = false;
            } else if (const auto Current = Before.find(Key); Current != Before.end()) {
                if (Current->second.second == Row.ContentSha256)
                    continue;
                Replaced.push_back(Current->second.first);
            }
            AddedNow[Key] = Added.size();
            Added.push_back({Till.TillId, &Row, true});
        }
    }
    // Retiring comes before adding: the partial unique index allows only one current row per
    // (till_id, kind, local_id).
    if (!Replaced.empty())
        RetireRows(Replaced);
    if (!Added.empty())
        AddRows(ANow, Added);
}

// The till id takes :p1, so each chunk's local ids take :p2 onward. Columns come back in the order
// StoreRows reads them: till_id, id, kind, local_id, content_sha256.
std::vector<TStoreRow> TSqlBackOfficeStore::ReadCurrentRows(
    const std::vector<std::pair<int64_t, std::vector<int64_t>>> &ALocalIds)
{
    std::vector<TStoreRow> Rows;
    for (const auto &[TillId, LocalIds] : ALocalIds)
        InBoundedStatements(LocalIds.size(), [&](size_t First, size_t Count) {
            std::vector<TStoreParam> Params = {TillId};
            Params.insert(Params.end(), LocalIds.begin() + static_cast<ptrdiff_t>(First),
                          LocalIds.begin() + static_cast<ptrdiff_t>(First + Count));
            for (TStoreRow &Row :
                 Run("SELECT till_id, id, kind, local_id, content_sha256 FROM till_rows WHERE "
                     "till_id=:p1 AND is_current=1 AND local_id IN (" +
                         Placeholders(2, Count) + ")",
                     Params))
                Rows.push_back(std::move(Row));
        });
    return Rows;
}

void TSqlBackOfficeStore::RetireRows(const std::vector<int64_t> &ARowIds)
{
    InBoundedStatements(ARowIds.size(), [&](size_t First, size_t Count) {
        Run("UPDATE till_rows SET is_current=0 WHERE id IN (" + Placeholders(1, Count) + ")",
            std::vector<TStoreParam>(ARowIds.begin() + static_cast<ptrdiff_t>(First),
                                     ARowIds.begin() + static_cast<ptrdiff_t>(First + Count)));
    });
}

// :p1 is ANow and is shared by every row; each row takes the next seven parameters. For example,
// the first row uses :p2 to :p8 and the second :p9 to :p15, so 200 rows use 1401 parameters. Rows
// go in as ordered, chunk after chunk.
void TSqlBackOfficeStore::AddRows(const std::string &ANow, const std::vector<TAddedRow> &ARows)
{
    InBoundedStatements(ARows.size(), [&](size_t First, size_t Count) {
        std::string Sql = "INSERT INTO till_rows (till_id, kind, local_id, content_sha256, "
                          "body, flagged, is_current, received_at) VALUES ";
        std::vector<TStoreParam> Params = {ANow};
        for (size_t Index = First; Index < First + Count; ++Index) {
            const TAddedRow &Added = ARows[Index];
            const size_t At = Params.size() + 1;
            Sql += (Index > First ? ", (" : "(") + Placeholders(At, 7) + ", :p1)";
            Params.insert(Params.end(),
                          {Added.TillId, Added.Row->Kind, Added.Row->LocalId,
                           Added.Row->ContentSha256, Added.Row->Body,
                           int64_t{Added.Row->Flagged ? 1 : 0}, int64_t{Added.Current ? 1 : 0}});
        }
        Run(Sql, Params);
    });
}

namespace {

// Not a till the request may speak for: nothing of it is stored.
struct TRefusedTill {};

// Overwrites the LAN key texts of an exchange that will not be answered, so they do not stay in
// freed memory.
void ForgetLanKeys(TSyncExchange &AExchange)
{
    for (TLanGroupKey &Key : AExchange.LanExchange.Keys)
        OPENSSL_cleanse(Key.KeyBase64.data(), Key.KeyBase64.size());
}

// A till's fields from what locking it gave.
void TakeTill(const TStoreRow &AFound, TBackOfficeTill &ATill)
{
    // The row's first four columns, in the order SyncingTillColumns lists them.
    ATill.Id = StoredInt64(AFound[0]);
    ATill.Name = AFound[1];
    ATill.AccountId = StoredInt64(AFound[2]);
    ATill.CodeSha256 = AFound[3];
}

} // namespace

// Six columns: id, name, account_id, the account's code_sha256, the newest snapshot's
// content_sha256 (highest id), and the till's state as "enabled,open", for example "1,0". The last
// two are NULL when the till has no snapshot or no state.
std::string TSqlBackOfficeStore::SyncingTillColumns()
{
    return "tills.id, tills.name, tills.account_id, (SELECT code_sha256 FROM accounts WHERE "
           "accounts.id=tills.account_id), (SELECT content_sha256 FROM till_snapshots WHERE "
           "till_snapshots.till_id=tills.id ORDER BY till_snapshots.id DESC LIMIT 1), "
           "(SELECT CAST(reconciliation_enabled AS TEXT) || ',' || CAST(reconciliation_open AS "
           "TEXT) FROM till_states WHERE till_states.till_id=tills.id)";
}

// The UPDATE takes the till's row lock until the transaction ends. UNIQUE (account_id,
// machine_hash) limits RETURNING to one row, and an unknown account or till returns none.
std::vector<TStoreRow> TSqlBackOfficeStore::LockSyncingTill(const TBackOfficeRequest &ARequest,
                                                            const std::string &ANow)
{
    // Who the till is, its lock, its last sync time and its last snapshot: one
    // statement. Every statement is a round trip to the database, and on a busy
    // machine each round trip waits its turn for a processor.
    return Run(
        "UPDATE tills SET last_sync_at=:p3 WHERE machine_hash=:p2 AND "
        "account_id=(SELECT id FROM accounts WHERE email_key=:p1) RETURNING " +
            SyncingTillColumns(),
        {BackOfficeEmailKey(ARequest.Email), BackOfficeMachineHashKey(ARequest.MachineHash), ANow});
}

// One statement per request, in request order. Each row is led by the request's 1-based number, as
// the grouped path expects.
std::vector<TStoreRow>
TSqlBackOfficeStore::LockSyncingTills(const std::vector<const TBackOfficeRequest *> &ARequests,
                                      const std::string &ANow)
{
    std::vector<TStoreRow> Found;
    for (size_t Index = 0; Index < ARequests.size(); ++Index)
        for (TStoreRow &Row : LockSyncingTill(*ARequests[Index], ANow)) {
            Row.insert(Row.begin(), std::to_string(Index + 1));
            Found.push_back(std::move(Row));
        }
    return Found;
}

void TSqlBackOfficeStore::StoreSyncWrites(const TBackOfficeRequest &ARequest,
                                          const TBackOfficeTill &ATill, const TStoreRow &AFound,
                                          const std::string &ANow, TSyncExchange &AExchange)
{
    // Written only when it changed: most syncs say what the last one said.
    if (ARequest.ReconciliationEnabled && ARequest.ReconciliationOpen) {
        // Built in the same "1,0" form as SyncingTillColumns' last column. A till without a state
        // row returns empty, so its first report is always written, and the upsert keeps one row
        // per till.
        const std::string State = std::string(*ARequest.ReconciliationEnabled ? "1" : "0") + "," +
                                  (*ARequest.ReconciliationOpen ? "1" : "0");
        if (AFound[5] != State)
            Run("INSERT INTO till_states (till_id, reconciliation_enabled, "
                "reconciliation_open, reported_at) VALUES (:p1, :p2, :p3, :p4) "
                "ON CONFLICT (till_id) DO UPDATE SET reconciliation_enabled=:p2, "
                "reconciliation_open=:p3, reported_at=:p4",
                {ATill.Id, int64_t{*ARequest.ReconciliationEnabled ? 1 : 0},
                 int64_t{*ARequest.ReconciliationOpen ? 1 : 0}, ANow});
    }
    // The newest row is the configuration the till runs now (a deployment copies it):
    // a content seen before that comes back moves to the end.
    if (ARequest.Snapshot && AFound[4] != ARequest.SnapshotSha256) {
        // Deleting the earlier copy keeps UNIQUE (till_id, content_sha256) intact and lets the
        // re-inserted content get the highest id. Example: with A(1) and B(2) stored, A sent again
        // is stored as A(3) and becomes the newest.
        Run("DELETE FROM till_snapshots WHERE till_id=:p1 AND content_sha256=:p2",
            {ATill.Id, ARequest.SnapshotSha256});
        Run("INSERT INTO till_snapshots (till_id, content_sha256, body, received_at) "
            "VALUES (:p1, :p2, :p3, :p4)",
            {ATill.Id, ARequest.SnapshotSha256, *ARequest.Snapshot, ANow});
    }
    // These fill the exchange's order and deployment parts, which the answer read afterwards
    // extends.
    StoreOnlineOrderOutcomes(ATill, ARequest.OnlineOrderAcknowledgements, ANow,
                             AExchange.OnlineOrders);
    StoreSettingsAcknowledgement(ATill, ARequest.SettingsAcknowledgement, ANow,
                                 AExchange.Deployment);
}

// With FPause set, sleeps until the earlier of now plus FPause and FCommitsUntil, treated as a
// time point. Then, being the last step inside the transaction, it throws before the commit if the
// transaction has run for BACKOFFICE_TRANSACTION_LIMIT or longer.
void TSqlBackOfficeStore::EndSyncTransaction(std::chrono::steady_clock::time_point AStarted)
{
    // The test's slow commit is cut short by a stop, as the limit cuts a slow statement.
    if (FPause.count() > 0)
        std::this_thread::sleep_until(
            std::min(std::chrono::steady_clock::now() + FPause,
                     std::chrono::steady_clock::time_point(
                         std::chrono::steady_clock::duration(FCommitsUntil.load()))));
    if (std::chrono::steady_clock::now() - AStarted >= BACKOFFICE_TRANSACTION_LIMIT)
        throw EPosError("The sync took too long and was not stored.");
}

bool TSqlBackOfficeStore::StoreSyncAlone(
    const TBackOfficeRequest &ARequest,
    const std::function<bool(const TBackOfficeTill &)> &AAccepts, TBackOfficeTill &ATill,
    TSyncExchange &AExchange)
{
    const auto Guard = Serialize();
    const auto Started = std::chrono::steady_clock::now();
    const std::string Now = BackOfficeStoreUtcNow();
    try {
        InTransaction([&] {
            // Cleared at the start of every attempt, so nothing from an earlier run of the lambda
            // is carried into this one.
            AExchange = TSyncExchange();
            const auto Found = LockSyncingTill(ARequest, Now);
            if (Found.empty())
                throw TRefusedTill();
            TakeTill(Found[0], ATill);
            if (!AAccepts(ATill))
                throw TRefusedTill();
            StoreRows({{ATill.Id, &ARequest.Rows}}, Now);
            StoreSyncWrites(ARequest, ATill, Found[0], Now, AExchange);
            ReadSyncAnswer(ATill, ARequest.TillGroupNumber, AExchange);
            EndSyncTransaction(Started);
        });
    } catch (const TRefusedTill &) {
        // A refusal answers with an empty exchange and false; every other exception first
        // overwrites any LAN keys already read, then propagates.
        AExchange = TSyncExchange();
        return false;
    } catch (...) {
        ForgetLanKeys(AExchange);
        throw;
    }
    return true;
}

bool TSqlBackOfficeStore::StoreSync(const TBackOfficeRequest &ARequest,
                                    const std::function<bool(const TBackOfficeTill &)> &AAccepts,
                                    TBackOfficeTill &ATill, TSyncExchange &AExchange)
{
    // With 0 group transactions every sync is stored alone, in its own transaction.
    const size_t Transactions = SyncGroupTransactions();
    if (Transactions == 0)
        return StoreSyncAlone(ARequest, AAccepts, ATill, AExchange);
    // TillKey joins the email key and the machine-hash key, which identifies one till of one
    // account; the job starts as Waiting.
    TSyncJob Job{ARequest,
                 AAccepts,
                 ATill,
                 AExchange,
                 BackOfficeEmailKey(ARequest.Email) + '\n' +
                     BackOfficeMachineHashKey(ARequest.MachineHash),
                 TSyncJob::TState::Waiting,
                 false,
                 nullptr};
    {
        std::unique_lock<std::mutex> Lock(FGroupLock);
        // Job lives on this thread's stack. This thread leaves the loop only once Job is Done or
        // Alone, so the pointer stays valid even while another thread stores it.
        FWaitingSyncs.push_back(&Job);
        // While a transaction is free, a thread whose sync waits stores the waiting ones in
        // it: its own, and those that came before it or with it.
        while (Job.State == TSyncJob::TState::Waiting || Job.State == TSyncJob::TState::Taken) {
            std::vector<TSyncJob *> Group;
            // The group may not include this thread's own job, for example when its till is
            // already in a transaction or the group filled up first; the loop then runs again.
            if (Job.State == TSyncJob::TState::Waiting && FGroupsRunning < Transactions)
                Group = TakeSyncGroup();
            if (Group.empty()) {
                // Woken by notify_all each time a group ends, since a finished group can free both
                // a transaction and tills.
                FGroupDone.wait(Lock);
                continue;
            }
            ++FGroupsRunning;
            // The lock is released while the group is stored, so other threads can queue jobs and
            // start groups.
            Lock.unlock();
            const bool Alone = !StoreSyncGroup(Group);
            Lock.lock();
            --FGroupsRunning;
            for (TSyncJob *Stored : Group) {
                // Freeing the till keys lets later syncs of these tills be taken.
                FTillsInTransaction.erase(Stored->TillKey);
                Stored->State = Alone ? TSyncJob::TState::Alone : TSyncJob::TState::Done;
            }
            FGroupDone.notify_all();
        }
    }
    // A failed group is retried here, on the job's own thread, so each sync gets its own outcome.
    if (Job.State == TSyncJob::TState::Alone)
        return StoreSyncAlone(ARequest, AAccepts, ATill, AExchange);
    if (Job.Error)
        std::rethrow_exception(Job.Error);
    return Job.Stored;
}

// Runs with FGroupLock held. Jobs are taken in arrival order, skipping any whose till is in a
// transaction (including one already in this group) and any that would exceed a limit. The first
// job is always taken, even one whose rows alone exceed MOST_ROWS. Example: jobs of 15000, 8000
// and 3000 rows give a group of the first and the third, and the second keeps waiting.
std::vector<TSqlBackOfficeStore::TSyncJob *> TSqlBackOfficeStore::TakeSyncGroup()
{
    // Bounded, so one transaction stays well inside its time limit.
    constexpr size_t MOST_SYNCS = 64;
    constexpr size_t MOST_ROWS = 20000;
    std::vector<TSyncJob *> Group;
    size_t Rows = 0;
    for (auto Waiting = FWaitingSyncs.begin(); Waiting != FWaitingSyncs.end();) {
        TSyncJob *Job = *Waiting;
        const bool Full = !Group.empty() && (Group.size() >= MOST_SYNCS ||
                                             Rows + Job->Request.Rows.size() > MOST_ROWS);
        if (Full || FTillsInTransaction.count(Job->TillKey) > 0) {
            ++Waiting;
            continue;
        }
        FTillsInTransaction.insert(Job->TillKey);
        Job->State = TSyncJob::TState::Taken;
        Rows += Job->Request.Rows.size();
        Group.push_back(Job);
        Waiting = FWaitingSyncs.erase(Waiting);
    }
    return Group;
}

bool TSqlBackOfficeStore::StoreSyncGroup(const std::vector<TSyncJob *> &AGroup)
{
    // A single job is recorded as stored even when it threw: the exception goes to Job.Error for
    // its own thread to rethrow.
    if (AGroup.size() == 1) {
        // Alone, as it came: what it throws is its own.
        TSyncJob &Job = *AGroup[0];
        try {
            Job.Stored = StoreSyncAlone(Job.Request, Job.Accepts, Job.Till, Job.Exchange);
        } catch (...) {
            Job.Error = std::current_exception();
        }
        return true;
    }
    // Two groups of this service never share a till, so they never wait on each other; one
    // locked in a deadlock with another instance's is ended by the database, and its syncs
    // go alone. Statement by statement, the tills are locked in one order.
    std::vector<TSyncJob *> Group = AGroup;
    std::sort(Group.begin(), Group.end(), [](const TSyncJob *ALeft, const TSyncJob *ARight) {
        return ALeft->TillKey < ARight->TillKey;
    });
    const auto Guard = Serialize();
    const auto Started = std::chrono::steady_clock::now();
    const std::string Now = BackOfficeStoreUtcNow();
    try {
        InTransaction([&] {
            std::vector<const TBackOfficeRequest *> Requests;
            for (TSyncJob *Job : Group) {
                Job->Exchange = TSyncExchange();
                Requests.push_back(&Job->Request);
            }
            // Each till's row, the request's number first.
            std::vector<TStoreRow> Found(Group.size());
            // Row[0] is the 1-based request number. Tills that were not found leave their entry in
            // Found empty.
            for (TStoreRow &Row : LockSyncingTills(Requests, Now)) {
                const size_t Index = static_cast<size_t>(StoredInt64(Row[0])) - 1;
                Row.erase(Row.begin());
                Found.at(Index) = std::move(Row);
            }
            std::vector<TTillRows> Rows;
            std::vector<TSyncAnswer> Answers;
            for (size_t Index = 0; Index < Group.size(); ++Index) {
                TSyncJob &Job = *Group[Index];
                // A till refused, or anything amiss, and each sync goes alone to be answered
                // for itself.
                if (Found[Index].empty())
                    throw TRefusedTill();
                TakeTill(Found[Index], Job.Till);
                if (!Job.Accepts(Job.Till))
                    throw TRefusedTill();
                Rows.push_back({Job.Till.Id, &Job.Request.Rows});
                Answers.push_back({&Job.Till, Job.Request.TillGroupNumber, &Job.Exchange});
            }
            // Every till's rows in one call, so the reads and inserts take a few statements for
            // the whole group.
            StoreRows(Rows, Now);
            for (size_t Index = 0; Index < Group.size(); ++Index)
                StoreSyncWrites(Group[Index]->Request, Group[Index]->Till, Found[Index], Now,
                                Group[Index]->Exchange);
            // Each answer read once every sync's writes are in, none of which another till's
            // answer reads.
            ReadSyncAnswers(Answers);
            EndSyncTransaction(Started);
        });
    } catch (...) {
        // Any refusal or failure in any sync fails the whole transaction. Keys already read are
        // overwritten, and false sends every job to StoreSyncAlone.
        for (TSyncJob *Job : Group)
            ForgetLanKeys(Job->Exchange);
        return false;
    }
    // Marked stored only after the transaction has returned without an exception.
    for (TSyncJob *Job : Group)
        Job->Stored = true;
    return true;
}

// The caller's expressions are pasted into the text, either placeholders or a LATERAL's columns,
// so one query serves a single till or each of many. Every part has ten columns: part, place, then
// its fields. Part 1 is up to AOrders queued orders, oldest first; part 2 is the oldest queued
// deployment; part 3 is every booking of the account; part 4 is the account's LAN exchange for the
// till group, with its keys. Negating the key id puts higher ids first, and an exchange with no
// keys still gives one row, with NULL key fields.
std::string TSqlBackOfficeStore::SyncAnswerQuery(const std::string &ATill,
                                                 const std::string &AAccount,
                                                 const std::string &ATillGroup,
                                                 const std::string &AOrders)
{
    return "SELECT 1 AS part, id AS place, body, '' AS c3, '' AS c4, '' AS c5, '' AS c6, '' AS "
           "c7, '' AS c8, '' AS c9 FROM (SELECT id, body FROM online_orders WHERE till_id=" +
           ATill + " AND status='QUEUED' ORDER BY id LIMIT " + AOrders +
           ") AS o UNION ALL SELECT 2, id, body, '', '', '', '', '', '', '' FROM (SELECT id, "
           "body FROM deployments WHERE till_id=" +
           ATill +
           " AND status='QUEUED' ORDER BY id LIMIT 1) AS d UNION ALL SELECT 3, id, body, "
           "arrival, '', '', '', '', '', '' FROM bookings WHERE account_id=" +
           AAccount +
           " UNION ALL SELECT 4, -l.id, e.site_id, CAST(e.available AS TEXT), e.changed_at, "
           "l.key_id, l.role, l.key_base64, l.activated_at, l.expires_at FROM lan_exchanges e "
           "LEFT JOIN lan_keys l ON l.exchange_id=e.id WHERE e.account_id=" +
           AAccount + " AND e.till_group_number=" + ATillGroup;
}

// :p1 is the till id, :p2 the order limit, :p3 the account id and :p4 the till group number; rows
// are sorted by part, then by place.
void TSqlBackOfficeStore::ReadSyncAnswer(const TBackOfficeTill &ATill, int64_t ATillGroupNumber,
                                         TSyncExchange &AExchange)
{
    // Each part's rows in the columns (part, order, then its fields); the LAN keys newest
    // first. One statement: the answer waits on each one.
    auto Rows =
        Run(SyncAnswerQuery(":p1", ":p3", ":p4", ":p2") + " ORDER BY 1, 2",
            {ATill.Id, int64_t{BACKOFFICE_ORDERS_PER_ANSWER}, ATill.AccountId, ATillGroupNumber});
    for (TStoreRow &Row : Rows)
        TakeSyncAnswerRow(Row, 0, ATill, ATillGroupNumber, AExchange);
}

// One statement per till, in the order of AAnswers.
void TSqlBackOfficeStore::ReadSyncAnswers(const std::vector<TSyncAnswer> &AAnswers)
{
    for (const TSyncAnswer &Answer : AAnswers)
        ReadSyncAnswer(*Answer.Till, Answer.TillGroupNumber, *Answer.Exchange);
}

// AFirst skips leading columns, for example 1 when the request number comes first. Fields are
// moved out, which leaves ARow emptied.
void TSqlBackOfficeStore::TakeSyncAnswerRow(TStoreRow &ARow, size_t AFirst,
                                            const TBackOfficeTill &ATill, int64_t ATillGroupNumber,
                                            TSyncExchange &AExchange)
{
    const auto Field = [&ARow, AFirst](size_t AIndex) -> std::string & {
        return ARow[AFirst + AIndex];
    };
    // Part 1 is an online order text.
    if (Field(0) == "1") {
        AExchange.OnlineOrders.Orders.push_back(std::move(Field(2)));
    } else if (Field(0) == "2") {
        AExchange.Deployment.PendingId = StoredInt64(Field(1));
        AExchange.Deployment.PendingValues = std::move(Field(2));
    } else if (Field(0) == "3") {
        // Every booking row sets the booking site to the till's account and adds one booking text,
        // built from id, account, body and arrival.
        AExchange.BookingSite = ATill.AccountId;
        AExchange.Bookings.push_back(
            BookingText({Field(1), std::to_string(ATill.AccountId), Field(2), Field(3)}));
    } else {
        // Every part-4 row rewrites the exchange fields with the same values and adds its key, if
        // it has one; a row with an empty key id adds none.
        TLanExchange &Exchange = AExchange.LanExchange;
        AExchange.HasLanExchange = true;
        Exchange.TillGroupNumber = ATillGroupNumber;
        Exchange.SiteId = Field(2);
        Exchange.Available = Field(3) == "1";
        Exchange.ChangedAt = Field(4);
        if (!Field(5).empty())
            Exchange.Keys.push_back(TLanGroupKey{Field(5), Field(6), Field(7), Field(8), Field(9)});
        // The key text has been copied into Keys, and its copy in the row is overwritten.
        OPENSSL_cleanse(Field(7).data(), Field(7).size());
    }
}

// Every row the till sent, history included, in id order.
std::vector<TStoredRow> TSqlBackOfficeStore::RowsOf(int64_t ATillId)
{
    const auto Guard = Serialize();
    std::vector<TStoredRow> Result;
    for (const TStoreRow &Row :
         Run("SELECT kind, local_id, body, flagged, is_current FROM till_rows WHERE till_id=:p1 "
             "ORDER BY id",
             {ATillId})) {
        TStoredRow Stored;
        Stored.Kind = Row[0];
        Stored.LocalId = StoredInt64(Row[1]);
        Stored.Body = Row[2];
        Stored.Flagged = Row[3] == "1";
        Stored.Current = Row[4] == "1";
        Result.push_back(std::move(Stored));
    }
    return Result;
}

int64_t TSqlBackOfficeStore::SnapshotCount(int64_t ATillId)
{
    const auto Guard = Serialize();
    // COUNT(*) always returns exactly one row, so [0][0] is always present.
    return StoredInt64(
        Run("SELECT COUNT(*) FROM till_snapshots WHERE till_id=:p1", {ATillId})[0][0]);
}

// Only the current rows of one kind, across all of the account's tills. An unknown address gives
// an empty result instead of an error.
std::vector<TExportedRow> TSqlBackOfficeStore::CurrentRows(const std::string &AEmailKey,
                                                           const std::string &AKind)
{
    const auto Guard = Serialize();
    std::vector<TExportedRow> Result;
    for (const TStoreRow &Row :
         Run("SELECT t.name, r.received_at, r.body FROM accounts a "
             "INNER JOIN tills t ON t.account_id=a.id "
             "INNER JOIN till_rows r ON r.till_id=t.id AND r.kind=:p2 AND r.is_current=1 "
             "WHERE a.email_key=:p1 ORDER BY r.id",
             {AEmailKey, AKind}))
        Result.push_back(TExportedRow{Row[0], Row[1], Row[2]});
    return Result;
}
