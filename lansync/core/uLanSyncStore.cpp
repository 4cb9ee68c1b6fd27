// The LAN sync store: opening, schema, transactions, settings, installation id and the binding
// of this till's event stream to its site and group.
#include "uLanSyncStore.h"

#include "uMoneyText.h"
#include "uPosError.h"
#include "uSystem.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

// Each statement runs on every open and uses IF NOT EXISTS, so an existing database keeps its
// tables and rows; they run in array order, so each index comes after its table. The unique index
// on lan_keys(role) allows at most one CURRENT and one PREVIOUS key, and lan_events rejects a
// second row with the same event_id or the same origin, generation and sequence.
const char *const SchemaStatements[] = {
    "CREATE TABLE IF NOT EXISTS lan_meta(k TEXT PRIMARY KEY, v TEXT NOT NULL);",
    "CREATE TABLE IF NOT EXISTS lan_keys(key_id TEXT PRIMARY KEY, "
    "role TEXT NOT NULL CHECK(role IN ('CURRENT','PREVIOUS')), "
    "protected_key_base64 TEXT NOT NULL, activated_at_ms INTEGER NOT NULL DEFAULT 0, "
    "expires_at_ms INTEGER NOT NULL DEFAULT 0);",
    "CREATE UNIQUE INDEX IF NOT EXISTS uq_lan_key_role ON lan_keys(role);",
    "CREATE TABLE IF NOT EXISTS lan_origin_heads(origin_device_id TEXT NOT NULL, "
    "event_generation TEXT NOT NULL, last_seq INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY(origin_device_id,event_generation));",
    "CREATE TABLE IF NOT EXISTS lan_events(id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "event_id TEXT NOT NULL UNIQUE, origin_device_id TEXT NOT NULL, "
    "event_generation TEXT NOT NULL, event_seq INTEGER NOT NULL, event_type TEXT NOT NULL, "
    "entity_id TEXT NOT NULL, occurred_at TEXT NOT NULL, payload_json TEXT NOT NULL, "
    "event_digest TEXT NOT NULL, is_local INTEGER NOT NULL DEFAULT 0, "
    "apply_state TEXT NOT NULL DEFAULT 'PENDING' CHECK(apply_state IN ('PENDING','APPLIED')), "
    "backoffice_upload_pending INTEGER NOT NULL DEFAULT 1, created_at_ms INTEGER NOT NULL, "
    "applied_at_ms INTEGER NOT NULL DEFAULT 0, uploaded_at_ms INTEGER NOT NULL DEFAULT 0, "
    "UNIQUE(origin_device_id,event_generation,event_seq));",
    "CREATE INDEX IF NOT EXISTS idx_lan_events_local_seq "
    "ON lan_events(origin_device_id,event_generation,event_seq,is_local);",
    "CREATE INDEX IF NOT EXISTS idx_lan_events_apply "
    "ON lan_events(apply_state,is_local,event_seq);",
    "CREATE INDEX IF NOT EXISTS idx_lan_events_upload "
    "ON lan_events(backoffice_upload_pending,event_seq);",
    "CREATE TABLE IF NOT EXISTS lan_receive_cursors(origin_device_id TEXT NOT NULL, "
    "event_generation TEXT NOT NULL, through_seq INTEGER NOT NULL DEFAULT 0, "
    "updated_at_ms INTEGER NOT NULL, PRIMARY KEY(origin_device_id,event_generation));",
    "CREATE TABLE IF NOT EXISTS lan_apply_cursors(origin_device_id TEXT NOT NULL, "
    "event_generation TEXT NOT NULL, through_seq INTEGER NOT NULL DEFAULT 0, "
    "updated_at_ms INTEGER NOT NULL, PRIMARY KEY(origin_device_id,event_generation));",
    "CREATE TABLE IF NOT EXISTS lan_peer_cursors(peer_device_id TEXT PRIMARY KEY, "
    "event_generation TEXT NOT NULL, through_seq INTEGER NOT NULL DEFAULT 0, "
    "updated_at_ms INTEGER NOT NULL);",
    "CREATE TABLE IF NOT EXISTS lan_request_sequences(peer_device_id TEXT NOT NULL, "
    "receiver_boot_nonce TEXT NOT NULL, own_boot_nonce TEXT NOT NULL, "
    "last_seq INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY(peer_device_id,receiver_boot_nonce,own_boot_nonce));",
    "CREATE TABLE IF NOT EXISTS lan_replay_heads(sender_instance_id TEXT NOT NULL, "
    "sender_boot_nonce TEXT NOT NULL, last_seq INTEGER NOT NULL DEFAULT 0, "
    "updated_at_ms INTEGER NOT NULL, PRIMARY KEY(sender_instance_id,sender_boot_nonce));",
    "CREATE TABLE IF NOT EXISTS lan_replay_requests(sender_instance_id TEXT NOT NULL, "
    "sender_boot_nonce TEXT NOT NULL, request_seq INTEGER NOT NULL, "
    "request_digest TEXT NOT NULL, response_ready INTEGER NOT NULL DEFAULT 0, "
    "response_status INTEGER NOT NULL DEFAULT 0, response_body TEXT NOT NULL DEFAULT '', "
    "received_at_ms INTEGER NOT NULL, "
    "PRIMARY KEY(sender_instance_id,sender_boot_nonce,request_seq));",
};

// The tables a new event stream starts without, in the order they are emptied.
const char *const EventStreamTables[] = {
    "lan_replay_requests", "lan_replay_heads",  "lan_request_sequences",
    "lan_peer_cursors",    "lan_apply_cursors", "lan_receive_cursors",
    "lan_events",          "lan_origin_heads",
};

// Accepts an optional leading minus followed by digits only, as used to read the stored till group
// number back from lan_meta.
bool IsWholeNumber(const std::string &AText, int64_t &AValue)
{
    // The 18-character cap keeps std::stoll within int64_t range: at most 18 digits, or a minus
    // and 17 digits, so no overflow is possible.
    if (AText.empty() || AText.size() > 18)
        return false;
    size_t Start = AText[0] == '-' ? 1 : 0;
    // A lone "-" has no digits and is rejected here, before std::stoll could see it.
    if (Start == AText.size())
        return false;
    for (size_t Index = Start; Index < AText.size(); ++Index)
        if (AText[Index] < '0' || AText[Index] > '9')
            return false;
    AValue = std::stoll(AText);
    return true;
}

} // namespace

// Resolves the default database file.
std::string LanSyncDefaultDatabasePath()
{
    const std::string LocalAppData = TrimText(EnvironmentVariable("LOCALAPPDATA"));
    // An empty or all-blank LOCALAPPDATA falls back to a "data" folder beside the executable.
    std::filesystem::path Folder =
        LocalAppData.empty()
            ? std::filesystem::path(ExecutableDir()) / "data"
            : std::filesystem::path(LocalAppData) / "Zelko Software" / "Zelko EPOS";
    // A folder that cannot be made shows up when the database is opened.
    ForcePrivateDirectories(Folder.string());
    return (Folder / "lan-sync.db").string();
}

// Open may throw, in which case the store is never constructed and the destructor does not run.
TLanSyncStore::TLanSyncStore(const std::string &ADatabasePath, const IClock &AClock,
                             TSqlConnectionOptions AConnectionOptions)
    : FClock(AClock)
{
    Open(ADatabasePath, std::move(AConnectionOptions));
}

// Taking FLock makes the destructor wait for any operation still running on another thread.
TLanSyncStore::~TLanSyncStore()
{
    std::lock_guard<std::mutex> Guard(FLock);
    try {
        // Commits a transaction still active at destruction before closing; any failure is
        // swallowed.
        CommitTransaction();
        FConnection->Close();
    } catch (...) {
        // Closing must not throw; an unfinished transaction is rolled back by the close.
    }
}

void TLanSyncStore::Open(const std::string &ADatabasePath, TSqlConnectionOptions AConnectionOptions)
{
    // Only surrounding blanks are trimmed, so the in-memory name must otherwise match ":memory:"
    // exactly.
    const std::string Requested = TrimText(ADatabasePath);
    const bool InMemory = Requested == ":memory:";
    if (Requested.empty())
        FDatabasePath = LanSyncDefaultDatabasePath();
    else if (InMemory)
        FDatabasePath = Requested;
    else {
        // A relative path is made absolute against the current working directory before its folder
        // is created.
        const std::filesystem::path Full = std::filesystem::absolute(Requested);
        if (Full.has_parent_path())
            ForcePrivateDirectories(Full.parent_path().string());
        FDatabasePath = Full.string();
    }
    FConnection = std::make_unique<TSqlConnection>(std::move(AConnectionOptions));
    FConnection->SetDatabaseName(FDatabasePath);
    FConnection->Open();
    try {
        // These settings are applied to this connection before the schema is created.
        ExecSqlitePragma("PRAGMA foreign_keys=ON;");
        // Another connection holding the file locked is waited for up to 3000 ms before a
        // statement fails.
        ExecSqlitePragma("PRAGMA busy_timeout=3000;");
        // WAL is requested only for a file database.
        if (!InMemory)
            ExecSqlitePragma("PRAGMA journal_mode=WAL;");
        CreateSchema();
    } catch (...) {
        FConnection->Close();
        throw;
    }
}

// schema_version is rewritten to "1" on every open, in the same transaction as the tables.
void TLanSyncStore::CreateSchema()
{
    InTransaction([this] {
        for (const char *Statement : SchemaStatements)
            ExecDirect(Statement);
        WriteMeta("schema_version", "1");
    });
}

// Any transaction already active is committed first, so a second begin never nests.
void TLanSyncStore::BeginTransaction()
{
    CommitTransaction();
    FConnection->Transaction().StartTransaction();
}

void TLanSyncStore::CommitTransaction()
{
    if (FConnection->Transaction().Active())
        FConnection->Transaction().Commit();
}

// Used from InTransaction's failure path; a rollback error is swallowed so the original exception
// reaches the caller.
void TLanSyncStore::RollbackTransaction()
{
    try {
        if (FConnection->Transaction().Active())
            FConnection->Transaction().Rollback();
    } catch (...) {
        // The first error is the one the caller hears about.
    }
}

void TLanSyncStore::ExecDirect(const std::string &ASql)
{
    FConnection->ExecuteDirect(ASql);
}

// Sends the statement straight to the sqlite3 handle; on failure SQLite's own message is raised,
// or a fixed one when it gives none, and the message buffer is released with sqlite3_free before
// throwing.
void TLanSyncStore::ExecSqlitePragma(const std::string &ASql)
{
    char *Error = nullptr;
    if (sqlite3_exec(FConnection->Handle(), ASql.c_str(), nullptr, nullptr, &Error) == SQLITE_OK)
        return;
    const std::string Message = Error && *Error
                                    ? std::string(Error)
                                    : std::string("SQLite rejected a LAN sync database setting.");
    sqlite3_free(Error);
    throw EPosError(Message);
}

std::unique_ptr<TSqlQuery> TLanSyncStore::NewQuery(const std::string &ASql)
{
    return std::make_unique<TSqlQuery>(*FConnection, ASql);
}

// Returns an empty string both for a missing key and for a stored empty value; callers treat
// either as absent.
std::string TLanSyncStore::ReadMeta(const std::string &AKey)
{
    auto Query = NewQuery("SELECT v FROM lan_meta WHERE k=:k;");
    Query->BindValue("k", TSqlValue::Text(AKey));
    Query->Open();
    return Query->Eof() ? std::string() : Query->AsString("v");
}

void TLanSyncStore::WriteMeta(const std::string &AKey, const std::string &AValue)
{
    // INSERT OR REPLACE makes this an upsert on the primary key k.
    auto Query = NewQuery("INSERT OR REPLACE INTO lan_meta(k,v) VALUES(:k,:v);");
    Query->BindValue("k", TSqlValue::Text(AKey));
    Query->BindValue("v", TSqlValue::Text(AValue));
    Query->ExecSQL();
}

// A stored value that fails the 36-to-36 length identifier check, including a missing one, is
// replaced with a new UUID in the same transaction, so concurrent callers all see one value.
std::string TLanSyncStore::GetOrCreateMetaUuid(const std::string &AKey)
{
    return InTransaction([&] {
        std::string Value = ReadMeta(AKey);
        if (!LanSyncValidIdentifier(Value, 36, 36)) {
            Value = LanSyncNewUuid();
            WriteMeta(AKey, Value);
        }
        return Value;
    });
}

std::string TLanSyncStore::GetOrCreateInstallationId()
{
    return GetOrCreateMetaUuid("installation_id");
}

std::string TLanSyncStore::GetOrCreateEventGeneration()
{
    return GetOrCreateMetaUuid("event_generation");
}

// InTransaction holds a std::mutex, so this work reads meta directly rather than through
// GetOrCreateMetaUuid; re-entering InTransaction on the same thread would lock the mutex twice.
std::string TLanSyncStore::BindEventGenerationToIdentity(const std::string &ASiteId,
                                                         int32_t ATillGroupNumber, bool &ARotated)
{
    ARotated = false;
    // Rejected input throws before any lock or transaction, with ARotated left false.
    if (!LanSyncValidIdentifier(ASiteId, 6, 200) || ATillGroupNumber < 1 || ATillGroupNumber > 9999)
        throw EPosError("LAN event-stream identity is invalid.");
    bool Rotated = false;
    const std::string Result = InTransaction([&] {
        const std::string Generation = ReadMeta("event_generation");
        const std::string SiteId = ReadMeta("event_site_id");
        int64_t StoredGroup = 0;
        const bool SameGroup = IsWholeNumber(ReadMeta("event_till_group_number"), StoredGroup) &&
                               StoredGroup == ATillGroupNumber;
        // Site ids compare without regard to ASCII letter case: a stored "site-ab" matches
        // "SITE-AB", and no rotation happens.
        const bool SameSite =
            SiteId.size() == ASiteId.size() &&
            std::equal(SiteId.begin(), SiteId.end(), ASiteId.begin(), [](char ALeft, char ARight) {
                return std::tolower(static_cast<unsigned char>(ALeft)) ==
                       std::tolower(static_cast<unsigned char>(ARight));
            });
        // The stream is kept only when all three hold; a missing or malformed generation forces a
        // rotation even for the same site and group.
        if (LanSyncValidIdentifier(Generation, 36, 36) && SameSite && SameGroup)
            return Generation;
        // Empties every event-stream table in EventStreamTables order; lan_meta and lan_keys are
        // untouched, so the installation id and provisioned keys survive a rotation.
        for (const char *Table : EventStreamTables)
            ExecDirect(std::string("DELETE FROM ") + Table + ";");
        const std::string NewGeneration = LanSyncNewUuid();
        WriteMeta("event_generation", NewGeneration);
        WriteMeta("event_site_id", ASiteId);
        WriteMeta("event_till_group_number", std::to_string(ATillGroupNumber));
        // Rotated is copied to ARotated only after InTransaction returns, so a rolled-back
        // rotation leaves ARotated false.
        Rotated = true;
        return NewGeneration;
    });
    ARotated = Rotated;
    return Result;
}
