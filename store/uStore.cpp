// Store object lifecycle: data folder, fresh-install marker, opening and start-up order.
#include "uStore.h"
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uModifierStore.h"
#include "uPrinterStore.h"
#include "uSalesStore.h"
#include "uStaffStore.h"
#include "uStoreSql.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Indexed by the TDbKind value, so the order must match the enum.
constexpr std::array<const char *, DB_KIND_COUNT> DB_FILE_NAMES = {
    "core.db",    "users.db",     "sales.db",     "printers.db",
    "catalog.db", "modifiers.db", "attendance.db"};

// Where each file is attached on the joined connection; the core file is the main one.
constexpr std::array<const char *, DB_KIND_COUNT> DB_SCHEMA_NAMES = {
    "main", "users", "sales", "printers", "catalog", "modifiers", "attendance"};

// Opening and joining walk this order: core first, attendance last.
constexpr std::array<TDbKind, DB_KIND_COUNT> DB_KINDS_IN_ORDER = {
    TDbKind::dbCore,    TDbKind::dbUsers,     TDbKind::dbSales,     TDbKind::dbPrinters,
    TDbKind::dbCatalog, TDbKind::dbModifiers, TDbKind::dbAttendance};

// Seven files share one folder: a failure to open or upgrade one says which, so the owner
// knows the file to restore ("sales.db: file is not a database").
template <typename TAction> void NamingTheFile(TDbKind AKind, const TAction &AAction)
{
    // Only std::exception types get the file name prefix; anything else passes through unchanged.
    try {
        AAction();
    } catch (const std::exception &Error) {
        throw EPosError(std::string(TStore::DbFileName(AKind)) + ": " + Error.what());
    }
}

// Creates or truncates the file, writes the text and waits until it is on the disk.
bool WriteFileFlushed(const std::string &APath, const std::string &AText)
{
    // The 0600 mode applies only when the file is created; O_TRUNC empties an existing one.
    const int Handle = open(APath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (Handle < 0)
        return false;
    size_t Written = 0;
    while (Written < AText.size()) {
        const ssize_t Count = write(Handle, AText.data() + Written, AText.size() - Written);
        // An interrupted write is retried with the same remaining range.
        if (Count < 0 && errno == EINTR)
            continue;
        // A failed or zero-byte write stops the loop, and the short Written count then makes the
        // result false.
        if (Count <= 0)
            break;
        Written += static_cast<size_t>(Count);
    }
    // fsync is tried only when every byte was written. The handle is always closed, and a failed
    // close also makes the result false.
    const bool Flushed = Written == AText.size() && fsync(Handle) == 0;
    return close(Handle) == 0 && Flushed;
}

// Makes the folder's entries (a new or renamed file) durable.
bool FlushFolder(const std::string &APath)
{
    const int Handle = open(APath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Handle < 0)
        return false;
    const bool Flushed = fsync(Handle) == 0;
    // The close result is ignored; only the fsync decides.
    close(Handle);
    return Flushed;
}

int KindIndex(TDbKind AKind)
{
    const int Index = static_cast<int>(AKind);
    // Anything outside the seven selects the core database.
    return (Index >= 0 && Index < DB_KIND_COUNT) ? Index : 0;
}

} // namespace

TStore::TStore(const std::string &ABaseDir, const IClock &AClock)
    : TStore(ABaseDir, AClock, TSqlConnectionOptions())
{
}

TStore::TStore(const std::string &ABaseDir, const IClock &AClock,
               const TSqlConnectionOptions &AConnectionOptions)
    : FBaseDir(ABaseDir), FClock(AClock),
      FConnectionOptions(std::make_unique<const TSqlConnectionOptions>(AConnectionOptions))
{
    // Adds the trailing slash DataDir relies on; an empty base becomes "/", giving a data folder
    // of "/data/".
    if (FBaseDir.empty() || FBaseDir.back() != '/')
        FBaseDir += '/';
    // The SQL layer is built before the parts, which each keep a reference to this store.
    FSql = std::make_unique<TStoreSql>(*FConnectionOptions);
    FCore = std::make_unique<TCoreStore>(*this);
    FStaff = std::make_unique<TStaffStore>(*this);
    FSales = std::make_unique<TSalesStore>(*this);
    FPrinters = std::make_unique<TPrinterStore>(*this);
    FCatalog = std::make_unique<TCatalogStore>(*this);
    FModifiers = std::make_unique<TModifierStore>(*this);
    FAttendance = std::make_unique<TAttendanceStore>(*this);
}

TStoreSql::TStoreSql(const TSqlConnectionOptions &AConnectionOptions)
{
    // One start-up connection per file, all made with the same options and none opened yet.
    for (auto &Connection : FConnections)
        Connection = std::make_unique<TSqlConnection>(AConnectionOptions);
}

TStoreSql::~TStoreSql()
{
    // The united connection closes first; a destructor cannot let an exception out, so errors are
    // swallowed.
    try {
        if (FUnit)
            FUnit->Close();
    } catch (...) {
    }
    FUnit.reset();
    // Close in opening order; a failure while closing must not stop the others.
    for (auto &Connection : FConnections) {
        try {
            if (Connection && Connection->Connected())
                Connection->Close();
        } catch (...) {
        }
    }
    // Released only after every close has been tried.
    for (auto &Connection : FConnections)
        Connection.reset();
}

TStore::~TStore()
{
    // Closes every connection before the folder lock is released below, so another till cannot
    // take the folder while files are still open.
    FSql.reset();
    if (FDataDirLock >= 0)
        close(FDataDirLock);
}

const char *TStore::DbFileName(TDbKind AKind)
{
    return DB_FILE_NAMES[static_cast<size_t>(KindIndex(AKind))];
}

std::string TStore::DataDir() const
{
    return FBaseDir + "data/";
}

std::string TStore::DbPath(const std::string &AFileName) const
{
    return DataDir() + AFileName;
}

void TStore::EnsureDataDir()
{
    // An existing folder is accepted as it is.
    if (DirectoryExists(DataDir()))
        return;
    if (!ForcePrivateDirectories(DataDir()))
        throw EPosError("Unable to create the till data directory.");
}

void TStore::LockDataDir()
{
    // A second call keeps the lock already held.
    if (FDataDirLock >= 0)
        return;
    EnsureDataDir();
    const std::string Path = DataDir() + ".zelko-epos.lock";
    // Read-only is enough for flock(), so a lock file already there works on a read-only disk.
    const int Handle = open(Path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (Handle < 0)
        throw EPosError(
            "The till data directory could not be locked: " + SystemErrorMessage(errno) + ".");
    // LOCK_NB makes a second till fail at once instead of waiting; EWOULDBLOCK means another
    // process holds the lock.
    if (flock(Handle, LOCK_EX | LOCK_NB) != 0) {
        const int Error = errno;
        close(Handle);
        if (Error == EWOULDBLOCK)
            throw EPosError(DATA_DIR_IN_USE_MESSAGE);
        throw EPosError(
            "The till data directory could not be locked: " + SystemErrorMessage(Error) + ".");
    }
    // Kept open for the store's life; the destructor's close releases the lock.
    FDataDirLock = Handle;
}

bool TStore::ManagedDatabasesAllMissing() const
{
    // Any one file present means this is not a first run.
    for (const char *FileName : DB_FILE_NAMES)
        if (PathExists(DbPath(FileName)))
            return false;
    return true;
}

std::string TStore::FreshInstallMarkerPath() const
{
    return DataDir() + FRESH_INSTALL_PENDING_FILE;
}

bool TStore::FreshInstallMarkerIsValid() const
{
    const std::string Path = FreshInstallMarkerPath();
    // A missing marker reads as invalid without opening it; a read failure raises rather than
    // guessing.
    if (!PathExists(Path))
        return false;
    std::ifstream Stream(Path, std::ios::binary);
    if (!Stream)
        throw EPosError("Unable to read the fresh-install marker.");
    const std::string Content((std::istreambuf_iterator<char>(Stream)),
                              std::istreambuf_iterator<char>());
    if (Stream.bad())
        throw EPosError("Unable to read the fresh-install marker.");
    // The bytes must match the signature exactly, so even a trailing newline makes the marker
    // invalid.
    return Content == FRESH_INSTALL_PENDING_SIGNATURE;
}

void TStore::WriteFreshInstallMarker()
{
    const std::string Path = FreshInstallMarkerPath();
    const std::string TempPath = Path + ".tmp";
    // The bytes and the folder entry reach the disk before the rename, and the rename before
    // any database is written: after a power cut the marker is whole or absent.
    if (!WriteFileFlushed(TempPath, FRESH_INSTALL_PENDING_SIGNATURE) || !FlushFolder(DataDir()))
        throw EPosError("Unable to create the fresh-install marker.");
    std::error_code Error;
    // With an error code, remove returns false both when it failed and when there was nothing to
    // remove, so the error is checked separately below.
    if (PathExists(Path) && !std::filesystem::remove(Path, Error))
        throw EPosError("Unable to replace an invalid fresh-install marker.");
    if (Error)
        throw EPosError("Unable to replace an invalid fresh-install marker.");
    std::filesystem::rename(TempPath, Path, Error);
    // The folder is flushed again so the rename itself survives a power cut.
    if (Error || !FlushFolder(DataDir()))
        throw EPosError("Unable to create the fresh-install marker.");
}

void TStore::ClearFreshInstallMarker()
{
    // Checked again so a marker changed during start-up raises instead of being removed.
    if (!FreshInstallMarkerIsValid())
        throw EPosError("The fresh-install marker changed before initialization completed.");
    std::error_code Error;
    // False means nothing was removed, which also counts as a failure.
    if (!std::filesystem::remove(FreshInstallMarkerPath(), Error) || Error)
        throw EPosError("Unable to clear the completed fresh-install marker.");
}

void TStore::OpenDb(TDbKind AKind)
{
    // Uses the per-file start-up connection, never the united one.
    TSqlConnection &Connection = FSql->StartUpConnection(AKind);
    Connection.SetDatabaseName(DbPath(DbFileName(AKind)));
    // Workers never touch the store; a test's thread guard holds us to that.
    Connection.SetMainThreadOnly(true);
    // An already open connection returns at once, so calling OpenDb again is harmless.
    if (Connection.Connected())
        return;
    Connection.Open();
    // Whether or not Open began a transaction, one is started if needed and committed, so OpenDb
    // leaves no transaction active.
    TSqlTransaction &Transaction = Connection.Transaction();
    if (!Transaction.Active())
        Transaction.StartTransaction();
    Transaction.Commit();
}

void TStore::InitAll()
{
    // Checked before the folder is made; a missing folder counts as every file missing.
    const bool AllManagedDatabasesMissing = ManagedDatabasesAllMissing();
    EnsureDataDir();
    if (AllManagedDatabasesMissing) {
        // The marker is written before any database file exists, so a crash during the first run
        // leaves it for the next start.
        if (!FreshInstallMarkerIsValid())
            WriteFreshInstallMarker();
        FFreshInstallation = true;
    } else {
        // A valid marker left by an interrupted first run makes this a first run again.
        FFreshInstallation = FreshInstallMarkerIsValid();
    }
    // All seven are opened before any schema step.
    for (TDbKind Kind : DB_KINDS_IN_ORDER)
        NamingTheFile(Kind, [this, Kind] { OpenDb(Kind); });
    NamingTheFile(TDbKind::dbCore, [this] { EnsureSchemaCore(); });
    NamingTheFile(TDbKind::dbUsers, [this] { EnsureSchemaUsers(); });
    NamingTheFile(TDbKind::dbSales, [this] { EnsureSchemaSales(); });
    NamingTheFile(TDbKind::dbPrinters, [this] { EnsureSchemaPrinters(); });
    NamingTheFile(TDbKind::dbCatalog, [this] { EnsureSchemaCatalog(); });
    NamingTheFile(TDbKind::dbModifiers, [this] { EnsureSchemaModifiers(); });
    NamingTheFile(TDbKind::dbAttendance, [this] { EnsureSchemaAttendance(); });
    // The marker is cleared only after seeding succeeded; a failure there leaves it so the next
    // start seeds again.
    if (FFreshInstallation) {
        SeedFreshInstallTemplate();
        ClearFreshInstallMarker();
    }
    // The schema steps run on the separate connections; from here on, GetConn returns the unit for
    // every kind.
    UniteConnections();
    // "GBP" is used when no currency_code row exists, and UseCurrencyCode then normalizes it.
    UseCurrencyCode(FSql->QueryString(TDbKind::dbCore,
                                      "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                                      {"currency_code"}, "GBP"));
}

void TStore::UseCurrencyCode(const std::string &ACurrencyCode)
{
    FCurrencyCode = NormalizeCurrencyCode(ACurrencyCode);
}

const TSqlConnectionOptions &TStore::ConnectionOptions() const
{
    return *FConnectionOptions;
}

void TStore::EndReads()
{
    // Before joining, each index selects its own connection; after joining, all seven select the
    // unit.
    for (int Index = 0; Index < DB_KIND_COUNT; ++Index) {
        TSqlConnection &Connection = Sql().GetConn(static_cast<TDbKind>(Index));
        // A read-only connection has nothing to lose by a rollback.
        if (Connection.ReadOnly() && Connection.Transaction().Active())
            Connection.Transaction().Rollback();
    }
}

TSqlConnection &TStoreSql::GetConn(TDbKind AKind)
{
    // Once joined, every kind maps to the one united connection.
    if (FUnited)
        return *FUnit;
    return StartUpConnection(AKind);
}

TSqlConnection &TStoreSql::StartUpConnection(TDbKind AKind)
{
    return *FConnections[static_cast<size_t>(KindIndex(AKind))];
}

int64_t TStoreSql::ChangesSinceOpening(TDbKind AKind)
{
    // Adds the count saved when the start-up connection closed. For example, 5 changes on the
    // sales start-up connection plus 3 on the unit gives 8. After joining, the unit's count covers
    // writes to every attached file.
    return FStartUpChanges[static_cast<size_t>(KindIndex(AKind))] +
           sqlite3_total_changes64(GetConn(AKind).Handle());
}

std::string TStoreSql::SchemaName(TDbKind AKind) const
{
    // Before joining, each file is the main schema of its own connection.
    if (!FUnited)
        return "main";
    return DB_SCHEMA_NAMES[static_cast<size_t>(KindIndex(AKind))];
}

void TStoreSql::CloseStartUpConnections()
{
    for (size_t Index = 0; Index < FConnections.size(); ++Index) {
        // Saved before closing because a connection's change count ends with it; a connection that
        // never opened counts 0.
        FStartUpChanges[Index] = FConnections[Index]->Connected()
                                     ? sqlite3_total_changes64(FConnections[Index]->Handle())
                                     : 0;
        FConnections[Index]->Close();
    }
}

void TStoreSql::Unite(std::unique_ptr<TSqlConnection> AUnit)
{
    FUnit = std::move(AUnit);
    // From here GetConn and SchemaName switch to the united connection.
    FUnited = true;
}

void TStore::UniteConnections()
{
    // The start-up connections close first; the unit then opens the same files again.
    FSql->CloseStartUpConnections();
    auto Unit = std::make_unique<TSqlConnection>(*FConnectionOptions);
    Unit->SetDatabaseName(DbPath(DbFileName(TDbKind::dbCore)));
    Unit->SetMainThreadOnly(true);
    // The core file becomes the unit's main schema.
    NamingTheFile(TDbKind::dbCore, [&] { Unit->Open(); });
    for (TDbKind Kind : DB_KINDS_IN_ORDER) {
        if (Kind == TDbKind::dbCore)
            continue;
        NamingTheFile(Kind, [&] {
            // The attach names are indexed by the enum value, matching what SchemaName returns.
            Unit->Attach(DbPath(DbFileName(Kind)), DB_SCHEMA_NAMES[static_cast<size_t>(Kind)]);
        });
    }
    FSql->Unite(std::move(Unit));
}

TDbWriteScope::TDbWriteScope(TStore &AStore, TDbKind AKind) : FStore(AStore), FKind(AKind)
{
    // A write begun inside another joins it: the outermost commits the whole operation.
    TSqlTransaction &Transaction = FStore.Sql().GetTx(FKind);
    // A scope begun inside an active transaction neither starts nor commits it.
    if (!Transaction.Active()) {
        Transaction.StartTransaction();
        FOutermost = true;
    }
}

TDbWriteScope::~TDbWriteScope()
{
    // After Commit the destructor does nothing. Otherwise it rolls back, even in a nested scope,
    // which also undoes the outer operation's statements.
    if (FDone)
        return;
    try {
        TSqlTransaction &Transaction = FStore.Sql().GetTx(FKind);
        if (Transaction.Active())
            Transaction.Rollback();
    } catch (...) {
    }
}

void TDbWriteScope::Commit()
{
    // A commit that fails (a reader still holding a file after the wait) leaves the scope to
    // roll back, so no half-ended transaction is left for the next write to join.
    TSqlTransaction &Transaction = FStore.Sql().GetTx(FKind);
    if (!Transaction.Active())
        throw EPosError("There is no active database write transaction.");
    // A nested scope only marks itself done; the outermost one commits. A throwing Commit leaves
    // FDone false, so the destructor rolls back.
    if (FOutermost)
        Transaction.Commit();
    FDone = true;
}

TDbReadScope::TDbReadScope(TStore &AStore) : FConnection(AStore.Sql().UnitedConnection())
{
    // A null connection, before the files are joined, makes every call of this scope do nothing.
    if (FConnection)
        FConnection->BeginReadBatch();
}

TDbReadScope::~TDbReadScope()
{
    if (FConnection)
        FConnection->EndReadBatch();
}

void TDbReadScope::Pause()
{
    if (FConnection)
        FConnection->PauseReadBatch();
}

TSqlTransaction &TStoreSql::GetTx(TDbKind AKind)
{
    return GetConn(AKind).Transaction();
}
