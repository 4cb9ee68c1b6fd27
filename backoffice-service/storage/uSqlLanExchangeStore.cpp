// The LAN exchanges of the shared SQL store: one row per account and till group, and the
// group keys in a table of their own that only the service's user may read.
#include "uSqlBackOfficeStore.h"

#include "uPosError.h"

namespace {

// These are the two values of lan_keys.role. Start and Rotate leave at most one key of each role
// per exchange.
const char CURRENT[] = "CURRENT";
const char PREVIOUS[] = "PREVIOUS";

// Used in error texts only; for example, 3 gives "till group 3".
std::string GroupText(int64_t ATillGroupNumber)
{
    return "till group " + std::to_string(ATillGroupNumber);
}

} // namespace

// The UNIQUE pair gives each account and group exactly one exchange row, which is switched off and
// on through available (1 or 0) rather than deleted. A key's expires_at stays empty until a
// rotation demotes it.
void TSqlBackOfficeStore::CreateLanSchema()
{
    Run("CREATE TABLE IF NOT EXISTS lan_exchanges (id " + KeyColumn() +
        ", account_id BIGINT NOT NULL REFERENCES accounts(id), till_group_number BIGINT NOT "
        "NULL, site_id TEXT NOT NULL, available INTEGER NOT NULL, changed_at TEXT NOT NULL, "
        "UNIQUE (account_id, till_group_number))");
    Run("CREATE TABLE IF NOT EXISTS lan_keys (id " + KeyColumn() +
        ", exchange_id BIGINT NOT NULL REFERENCES lan_exchanges(id), key_id TEXT NOT NULL, "
        "role TEXT NOT NULL, key_base64 TEXT NOT NULL, activated_at TEXT NOT NULL, "
        "expires_at TEXT NOT NULL DEFAULT '')");
    KeepPrivate("lan_keys");
}

// Only an exchange that is on counts. A group that was never started, or was stopped, throws here,
// so Rotate and Stop refuse it. The UNIQUE pair means at most one row matches.
int64_t TSqlBackOfficeStore::LanExchangeIdOf(int64_t AAccountId, int64_t ATillGroupNumber)
{
    const auto Found = Run("SELECT id FROM lan_exchanges WHERE account_id=:p1 AND "
                           "till_group_number=:p2 AND available=1",
                           {AAccountId, ATillGroupNumber});
    if (Found.empty())
        throw EPosError("The LAN exchange of " + GroupText(ATillGroupNumber) + " is not on.");
    return StoredInt64(Found[0][0]);
}

// Refuses an exchange that is already on. Otherwise it inserts the row or re-enables the stopped
// one with the new site id, then leaves exactly one key, ACurrent as CURRENT.
void TSqlBackOfficeStore::StartLanExchange(const std::string &AEmailKey, int64_t ATillGroupNumber,
                                           const std::string &ASiteId, const TLanGroupKey &ACurrent)
{
    const auto Guard = Serialize();
    InTransaction([&] {
        const int64_t AccountId = AccountIdOf(AEmailKey);
        const std::string Now = BackOfficeStoreUtcNow();
        const auto Found = Run("SELECT id, available FROM lan_exchanges WHERE account_id=:p1 AND "
                               "till_group_number=:p2",
                               {AccountId, ATillGroupNumber});
        // Columns come back as text, so "1" is the stored available=1.
        if (!Found.empty() && Found[0][1] == "1")
            throw EPosError("The LAN exchange of " + GroupText(ATillGroupNumber) +
                            " is on already; lan rotate gives it a new key.");
        // Turned on again after it was off: a new site, so no till takes the old one's events
        // for its own.
        if (Found.empty())
            Run("INSERT INTO lan_exchanges (account_id, till_group_number, site_id, available, "
                "changed_at) VALUES (:p1, :p2, :p3, 1, :p4)",
                {AccountId, ATillGroupNumber, ASiteId, Now});
        else
            Run("UPDATE lan_exchanges SET site_id=:p1, available=1, changed_at=:p2 WHERE id=:p3",
                {ASiteId, Now, StoredInt64(Found[0][0])});
        // Reading the id through LanExchangeIdOf works on both paths, because the row now has
        // available=1.
        const int64_t ExchangeId = LanExchangeIdOf(AccountId, ATillGroupNumber);
        // Clearing every key of the row first means the exchange starts with ACurrent alone, its
        // expires_at left at the default empty text.
        Run("DELETE FROM lan_keys WHERE exchange_id=:p1", {ExchangeId});
        Run("INSERT INTO lan_keys (exchange_id, key_id, role, key_base64, activated_at) "
            "VALUES (:p1, :p2, :p3, :p4, :p5)",
            {ExchangeId, ACurrent.KeyId, std::string(CURRENT), ACurrent.KeyBase64,
             ACurrent.ActivatedAt});
    });
}

// The order matters. The old PREVIOUS key is deleted before CURRENT is demoted; demoting first
// would let the delete remove the key just demoted. For example, with A CURRENT and B PREVIOUS,
// the result is A PREVIOUS expiring at APreviousExpiresAt, the new key CURRENT, and B gone.
void TSqlBackOfficeStore::RotateLanKey(const std::string &AEmailKey, int64_t ATillGroupNumber,
                                       const TLanGroupKey &AKey,
                                       const std::string &APreviousExpiresAt)
{
    const auto Guard = Serialize();
    InTransaction([&] {
        const int64_t ExchangeId = LanExchangeIdOf(AccountIdOf(AEmailKey), ATillGroupNumber);
        Run("DELETE FROM lan_keys WHERE exchange_id=:p1 AND role=:p2",
            {ExchangeId, std::string(PREVIOUS)});
        Run("UPDATE lan_keys SET role=:p1, expires_at=:p2 WHERE exchange_id=:p3 AND role=:p4",
            {std::string(PREVIOUS), APreviousExpiresAt, ExchangeId, std::string(CURRENT)});
        Run("INSERT INTO lan_keys (exchange_id, key_id, role, key_base64, activated_at) "
            "VALUES (:p1, :p2, :p3, :p4, :p5)",
            {ExchangeId, AKey.KeyId, std::string(CURRENT), AKey.KeyBase64, AKey.ActivatedAt});
        // Only changed_at moves here; the site id stays, so tills keep the same site across a
        // rotation.
        Run("UPDATE lan_exchanges SET changed_at=:p1 WHERE id=:p2",
            {BackOfficeStoreUtcNow(), ExchangeId});
    });
}

// Deletes every key but keeps the row with available=0, so a later Start reuses it under a new
// site id. Stopping a group that is already off throws in LanExchangeIdOf.
void TSqlBackOfficeStore::StopLanExchange(const std::string &AEmailKey, int64_t ATillGroupNumber)
{
    const auto Guard = Serialize();
    InTransaction([&] {
        const int64_t ExchangeId = LanExchangeIdOf(AccountIdOf(AEmailKey), ATillGroupNumber);
        Run("DELETE FROM lan_keys WHERE exchange_id=:p1", {ExchangeId});
        Run("UPDATE lan_exchanges SET available=0, changed_at=:p1 WHERE id=:p2",
            {BackOfficeStoreUtcNow(), ExchangeId});
    });
}

// The LEFT JOIN yields one row per key, or a single row for an exchange with no keys. Sorting by
// group keeps each group's rows together so they fold into one entry, with keys newest first by
// id: after a rotation, CURRENT comes before PREVIOUS.
std::vector<TLanExchange> TSqlBackOfficeStore::LanExchangesOf(const std::string &AEmailKey)
{
    const auto Guard = Serialize();
    std::vector<TLanExchange> Result;
    for (const TStoreRow &Row :
         Run("SELECT e.till_group_number, e.site_id, e.available, e.changed_at, k.key_id, "
             "k.role, k.activated_at, k.expires_at FROM accounts a INNER JOIN lan_exchanges e "
             "ON e.account_id=a.id LEFT JOIN lan_keys k ON k.exchange_id=e.id "
             "WHERE a.email_key=:p1 ORDER BY e.till_group_number, k.id DESC",
             {AEmailKey})) {
        const int64_t Group = StoredInt64(Row[0]);
        if (Result.empty() || Result.back().TillGroupNumber != Group) {
            TLanExchange Exchange;
            Exchange.TillGroupNumber = Group;
            Exchange.SiteId = Row[1];
            Exchange.Available = Row[2] == "1";
            Exchange.ChangedAt = Row[3];
            Result.push_back(std::move(Exchange));
        }
        // A stopped exchange has no keys: its key columns are empty and its Keys list stays empty.
        // key_base64 is not selected by the query.
        if (!Row[4].empty())
            Result.back().Keys.push_back(TLanGroupKey{Row[4], Row[5], "", Row[6], Row[7]});
    }
    return Result;
}
