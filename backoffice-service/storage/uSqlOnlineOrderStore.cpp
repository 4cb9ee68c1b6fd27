// Online orders on both engines: queued per till, sent with every sync until the till reports
// on them, and each distinct outcome it reports kept in the order heard.
#include "uSqlBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <algorithm>

// online_orders holds one row per till and key, carrying the latest outcome. online_order_outcomes
// is the history, appended to for each distinct report. Its index serves both the newest-outcome
// lookup and the ordered read of one key's outcomes.
void TSqlBackOfficeStore::CreateOnlineOrderSchema()
{
    const std::string Key = KeyColumn();
    Run("CREATE TABLE IF NOT EXISTS online_orders (id " + Key +
        ", till_id BIGINT NOT NULL REFERENCES tills(id), order_key TEXT NOT NULL, "
        "body TEXT NOT NULL, queued_at TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'QUEUED', "
        "local_bill_id BIGINT NOT NULL DEFAULT 0, message TEXT NOT NULL DEFAULT '', "
        "outcome_at TEXT NOT NULL DEFAULT '', UNIQUE (till_id, order_key))");
    // Each sync reads the till's waiting orders.
    Run("CREATE INDEX IF NOT EXISTS online_orders_waiting ON online_orders (till_id, status, id)");
    Run("CREATE TABLE IF NOT EXISTS online_order_outcomes (id " + Key +
        ", till_id BIGINT NOT NULL REFERENCES tills(id), order_key TEXT NOT NULL, "
        "status TEXT NOT NULL, local_bill_id BIGINT NOT NULL, message TEXT NOT NULL, "
        "received_at TEXT NOT NULL)");
    Run("CREATE INDEX IF NOT EXISTS online_order_outcomes_key ON online_order_outcomes "
        "(till_id, order_key, id)");
}

// The lookup and the insert run in one transaction after LockTill, so two queues of the same key
// for one till cannot both pass the check; the UNIQUE pair backs this up.
void TSqlBackOfficeStore::QueueOnlineOrder(const std::string &AEmailKey, const std::string &ATill,
                                           const std::string &AOrderKey, const std::string &AOrder)
{
    const auto Guard = Serialize();
    InTransaction([&] {
        const int64_t AccountId = AccountIdOf(AEmailKey);
        const int64_t TillId = TillIdOf(AccountId, ATill);
        LockTill(TillId);
        // The key is refused whatever the earlier order's status, so a key is never queued twice
        // for one till.
        if (!Run("SELECT id FROM online_orders WHERE till_id=:p1 AND order_key=:p2",
                 {TillId, AOrderKey})
                 .empty())
            throw EPosError("An order with this key is queued for the till already.");
        Run("INSERT INTO online_orders (till_id, order_key, body, queued_at) "
            "VALUES (:p1, :p2, :p3, :p4)",
            {TillId, AOrderKey, AOrder, BackOfficeStoreUtcNow()});
    });
}

// Takes no guard and opens no transaction itself. Each outcome is compared with the newest one
// stored for the trimmed key, and only a differing outcome is appended and copied onto the order
// row. An outcome for a key not queued for this till is still appended, while the order update
// matches nothing.
void TSqlBackOfficeStore::StoreOnlineOrderOutcomes(
    const TBackOfficeTill &ATill, const std::vector<TOnlineOrderAcknowledgement> &AOutcomes,
    const std::string &ANow, TOnlineOrderExchange &AExchange)
{
    for (const TOnlineOrderAcknowledgement &Outcome : AOutcomes) {
        // The till keeps its keys trimmed and reads the accepted ones trimmed.
        const std::string Key = TrimText(Outcome.OrderKey);
        const auto Last = Run("SELECT status, local_bill_id, message FROM "
                              "online_order_outcomes WHERE till_id=:p1 AND order_key=:p2 "
                              "ORDER BY id DESC LIMIT 1",
                              {ATill.Id, Key});
        // An outcome sent again (its answer was lost) is kept once.
        if (Last.empty() || Last[0][0] != Outcome.Status ||
            StoredInt64(Last[0][1]) != Outcome.LocalBillId || Last[0][2] != Outcome.Message) {
            Run("INSERT INTO online_order_outcomes (till_id, order_key, status, "
                "local_bill_id, message, received_at) VALUES (:p1, :p2, :p3, :p4, :p5, :p6)",
                {ATill.Id, Key, Outcome.Status, Outcome.LocalBillId, Outcome.Message, ANow});
            Run("UPDATE online_orders SET status=:p1, local_bill_id=:p2, message=:p3, "
                "outcome_at=:p4 WHERE till_id=:p5 AND order_key=:p6",
                {Outcome.Status, Outcome.LocalBillId, Outcome.Message, ANow, ATill.Id, Key});
        }
        // Each key goes into AcceptedKeys once, as the till sent it, even when the batch repeats
        // it or nothing was stored for it.
        if (std::find(AExchange.AcceptedKeys.begin(), AExchange.AcceptedKeys.end(),
                      Outcome.OrderKey) == AExchange.AcceptedKeys.end())
            AExchange.AcceptedKeys.push_back(Outcome.OrderKey);
    }
}

// Lists orders of every till of the account in queue order. The LEFT JOIN keeps tills that have no
// till_states row, and the reconciliation fields are passed on as text.
std::vector<TQueuedOnlineOrder> TSqlBackOfficeStore::OnlineOrdersOf(const std::string &AEmailKey)
{
    const auto Guard = Serialize();
    std::vector<TQueuedOnlineOrder> Result;
    for (const TStoreRow &Row :
         Run("SELECT t.name, o.order_key, o.queued_at, o.status, o.local_bill_id, o.message, "
             "o.outcome_at, t.last_sync_at, s.reconciliation_enabled, s.reconciliation_open "
             "FROM tills t INNER JOIN online_orders o ON o.till_id=t.id "
             "LEFT JOIN till_states s ON s.till_id=t.id WHERE t.account_id=:p1 ORDER BY o.id",
             {AccountIdOf(AEmailKey)})) {
        TQueuedOnlineOrder Order;
        Order.TillName = Row[0];
        Order.OrderKey = Row[1];
        Order.QueuedAt = Row[2];
        Order.Status = Row[3];
        Order.LocalBillId = StoredInt64(Row[4]);
        Order.Message = Row[5];
        Order.OutcomeAt = Row[6];
        Order.TillLastSyncAt = Row[7];
        Order.TillReconciliationEnabled = Row[8];
        Order.TillReconciliationOpen = Row[9];
        Result.push_back(std::move(Order));
    }
    return Result;
}

// Returns every stored outcome of one key in arrival order, each as "status|bill|message"; for
// example, bill 57 with an empty message ends "|57|". The key is matched exactly, so a caller must
// pass it trimmed, as StoreOnlineOrderOutcomes stores it.
std::vector<std::string> TSqlBackOfficeStore::OnlineOrderOutcomes(int64_t ATillId,
                                                                  const std::string &AOrderKey)
{
    const auto Guard = Serialize();
    std::vector<std::string> Result;
    for (const TStoreRow &Row : Run("SELECT status, local_bill_id, message FROM "
                                    "online_order_outcomes WHERE till_id=:p1 AND order_key=:p2 "
                                    "ORDER BY id",
                                    {ATillId, AOrderKey}))
        Result.push_back(Row[0] + "|" + Row[1] + "|" + Row[2]);
    return Result;
}
