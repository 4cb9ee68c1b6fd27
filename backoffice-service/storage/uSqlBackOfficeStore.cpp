#include "uSqlBackOfficeStore.h"

#include "uPosError.h"
#include "uposmodel.h"

#include <ctime>
#include <thread>

std::string BackOfficeStoreUtcNow()
{
    const std::time_t Now = std::time(nullptr);
    std::tm Parts{};
    gmtime_r(&Now, &Parts);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Parts);
    return Text;
}

int64_t StoredInt64(const std::string &AText)
{
    return AText.empty() ? 0 : std::stoll(AText);
}

int64_t TSqlBackOfficeStore::AccountIdOf(const std::string &AEmailKey)
{
    const auto Account = Run("SELECT id FROM accounts WHERE email_key=:p1", {AEmailKey});
    if (Account.empty())
        throw EPosError("There is no account with this e-mail address.");
    return StoredInt64(Account[0][0]);
}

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

void TSqlBackOfficeStore::CreateSchema()
{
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
    Run("CREATE INDEX IF NOT EXISTS till_rows_key ON till_rows (till_id, kind, local_id)");
    Run("CREATE TABLE IF NOT EXISTS till_snapshots (id " + Key +
        ", till_id BIGINT NOT NULL REFERENCES tills(id), content_sha256 TEXT NOT NULL, "
        "body TEXT NOT NULL, received_at TEXT NOT NULL, UNIQUE (till_id, content_sha256))");
    CreateOnlineOrderSchema();
    CreateBookingSchema();
    CreateDeploymentSchema();
    CreateLanSchema();
}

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

bool TSqlBackOfficeStore::FindTill(const std::string &AEmailKey, const std::string &AMachineHashKey,
                                   TBackOfficeTill &ATill)
{
    const auto Guard = Serialize();
    const auto Rows = Run("SELECT t.id, t.name, a.code_sha256 FROM accounts a "
                          "INNER JOIN tills t ON t.account_id=a.id "
                          "WHERE a.email_key=:p1 AND t.machine_hash=:p2",
                          {AEmailKey, AMachineHashKey});
    if (Rows.empty())
        return false;
    ATill.Id = StoredInt64(Rows[0][0]);
    ATill.Name = Rows[0][1];
    ATill.CodeSha256 = Rows[0][2];
    return true;
}

void TSqlBackOfficeStore::StoreSync(const TBackOfficeTill &ATill,
                                    const TBackOfficeRequest &ARequest)
{
    const auto Guard = Serialize();
    const auto Started = std::chrono::steady_clock::now();
    const std::string Now = BackOfficeStoreUtcNow();
    InTransaction([&] {
        LockTill(ATill.Id);
        for (const TSyncRow &Row : ARequest.Rows) {
            const auto Current = Run("SELECT content_sha256 FROM till_rows WHERE till_id=:p1 AND "
                                     "kind=:p2 AND local_id=:p3 AND is_current=1",
                                     {ATill.Id, Row.Kind, Row.LocalId});
            if (!Current.empty() && Current[0][0] == Row.ContentSha256)
                continue;
            if (!Current.empty())
                Run("UPDATE till_rows SET is_current=0 WHERE till_id=:p1 AND kind=:p2 AND "
                    "local_id=:p3 AND is_current=1",
                    {ATill.Id, Row.Kind, Row.LocalId});
            Run("INSERT INTO till_rows (till_id, kind, local_id, content_sha256, body, flagged, "
                "is_current, received_at) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, 1, :p7)",
                {ATill.Id, Row.Kind, Row.LocalId, Row.ContentSha256, Row.Body,
                 int64_t{Row.Flagged ? 1 : 0}, Now});
        }
        // The newest row is the configuration the till runs now (a deployment copies it): a
        // content seen before that comes back moves to the end.
        if (ARequest.Snapshot) {
            const auto Latest = Run("SELECT content_sha256 FROM till_snapshots WHERE till_id=:p1 "
                                    "ORDER BY id DESC LIMIT 1",
                                    {ATill.Id});
            if (Latest.empty() || Latest[0][0] != ARequest.SnapshotSha256) {
                Run("DELETE FROM till_snapshots WHERE till_id=:p1 AND content_sha256=:p2",
                    {ATill.Id, ARequest.SnapshotSha256});
                Run("INSERT INTO till_snapshots (till_id, content_sha256, body, received_at) "
                    "VALUES (:p1, :p2, :p3, :p4)",
                    {ATill.Id, ARequest.SnapshotSha256, *ARequest.Snapshot, Now});
            }
        }
        Run("UPDATE tills SET last_sync_at=:p1 WHERE id=:p2", {Now, ATill.Id});
        if (FPause.count() > 0)
            std::this_thread::sleep_for(FPause);
        if (std::chrono::steady_clock::now() - Started >= BACKOFFICE_TRANSACTION_LIMIT)
            throw EPosError("The sync took too long and was not stored.");
    });
}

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
    return StoredInt64(
        Run("SELECT COUNT(*) FROM till_snapshots WHERE till_id=:p1", {ATillId})[0][0]);
}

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
