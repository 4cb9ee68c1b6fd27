// Configuration deployments on both engines: queued per till, sent with every sync until the
// till acknowledges one, and the till's last word on each kept.
#include "uSqlBackOfficeStore.h"

#include "uPosError.h"

// Both statements use IF NOT EXISTS, so running this on a store that already has the table changes
// nothing. A new row starts as QUEUED, with an empty message and acknowledged_at until the till's
// answer is written over them.
void TSqlBackOfficeStore::CreateDeploymentSchema()
{
    Run("CREATE TABLE IF NOT EXISTS deployments (id " + KeyColumn() +
        ", till_id BIGINT NOT NULL REFERENCES tills(id), source TEXT NOT NULL, "
        "body TEXT NOT NULL, queued_at TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'QUEUED', "
        "message TEXT NOT NULL DEFAULT '', acknowledged_at TEXT NOT NULL DEFAULT '')");
    // Each sync reads the till's waiting deployment.
    Run("CREATE INDEX IF NOT EXISTS deployments_waiting ON deployments (till_id, status, id)");
}

// Within one serialized transaction it resolves the till inside the account, picks the body and
// source, inserts the row and returns the new id.
int64_t TSqlBackOfficeStore::QueueDeployment(const std::string &AEmailKey, const std::string &ATill,
                                             const std::string &AFromTill,
                                             const std::string &AValues)
{
    const auto Guard = Serialize();
    int64_t Id = 0;
    InTransaction([&] {
        const int64_t AccountId = AccountIdOf(AEmailKey);
        const int64_t TillId = TillIdOf(AccountId, ATill);
        std::string Source = "file";
        std::string Values = AValues;
        // When a source till is named, AValues is ignored. That till, looked up in the same
        // account, gives its newest snapshot (highest snapshot id) as the body, and the source
        // becomes "till " followed by its name.
        if (!AFromTill.empty()) {
            const int64_t FromId = TillIdOf(AccountId, AFromTill);
            const auto From = Run("SELECT t.name, s.body FROM tills t INNER JOIN till_snapshots "
                                  "s ON s.till_id=t.id WHERE t.id=:p1 ORDER BY s.id DESC LIMIT 1",
                                  {FromId});
            if (From.empty())
                throw EPosError("The source till has sent no configuration yet.");
            Source = "till " + From[0][0];
            Values = From[0][1];
        }
        // Locking before the insert keeps another queue for this till out until commit, so the
        // MAX(id) read below finds this row. On SQLite this does nothing, because BEGIN IMMEDIATE
        // already holds the file's write lock.
        LockTill(TillId);
        Run("INSERT INTO deployments (till_id, source, body, queued_at) "
            "VALUES (:p1, :p2, :p3, :p4)",
            {TillId, Source, Values, BackOfficeStoreUtcNow()});
        // The returned id is the till's largest: a till holding rows 4 and 9 that just got row 12
        // returns 12.
        Id = StoredInt64(Run("SELECT MAX(id) FROM deployments WHERE till_id=:p1", {TillId})[0][0]);
    });
    return Id;
}

// This method takes no guard and opens no transaction of its own. With no acknowledgement it
// returns at once and leaves AExchange unchanged.
void TSqlBackOfficeStore::StoreSettingsAcknowledgement(
    const TBackOfficeTill &ATill, const std::optional<TSettingsAcknowledgement> &AAcknowledgement,
    const std::string &ANow, TDeploymentExchange &AExchange)
{
    if (!AAcknowledgement)
        return;
    // An id that is not this till's (a deployment of another service) is still acknowledged,
    // so the till stops sending it, but nothing is stored.
    Run("UPDATE deployments SET status=:p1, message=:p2, acknowledged_at=:p3 "
        "WHERE id=:p4 AND till_id=:p5",
        {AAcknowledgement->Status, AAcknowledgement->Message, ANow, AAcknowledgement->DeploymentId,
         ATill.Id});
    AExchange.AcknowledgedId = AAcknowledgement->DeploymentId;
}

// Lists the deployments of every till of the account, oldest first. An email key with no account
// matches no rows and gives an empty list.
std::vector<TQueuedDeployment> TSqlBackOfficeStore::DeploymentsOf(const std::string &AEmailKey)
{
    const auto Guard = Serialize();
    std::vector<TQueuedDeployment> Result;
    for (const TStoreRow &Row :
         Run("SELECT d.id, t.name, d.source, d.queued_at, d.status, d.message, "
             "d.acknowledged_at FROM accounts a INNER JOIN tills t ON t.account_id=a.id "
             "INNER JOIN deployments d ON d.till_id=t.id WHERE a.email_key=:p1 ORDER BY d.id",
             {AEmailKey})) {
        TQueuedDeployment Deployment;
        Deployment.Id = StoredInt64(Row[0]);
        Deployment.TillName = Row[1];
        Deployment.Source = Row[2];
        Deployment.QueuedAt = Row[3];
        Deployment.Status = Row[4];
        Deployment.Message = Row[5];
        Deployment.AcknowledgedAt = Row[6];
        Result.push_back(std::move(Deployment));
    }
    return Result;
}
