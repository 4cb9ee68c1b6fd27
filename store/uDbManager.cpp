// Store object lifecycle: data folder, fresh-install marker, opening and start-up order.
#include "uDbManager.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

// Null until CreateDbManager runs and again after FreeDbManager.
TDbManager *DbManager = nullptr;

void CreateDbManager()
{
    // A second call keeps the existing object and its open connections.
    if (!DbManager)
        DbManager = new TDbManager();
}

void FreeDbManager()
{
    delete DbManager;
    // Resetting the pointer makes a second FreeDbManager a harmless delete of null.
    DbManager = nullptr;
}

namespace {

// Indexed by KindIndex, so this must follow the order of TDbKind.
constexpr std::array<const char *, DB_KIND_COUNT> DB_FILE_NAMES = {
    "core.db", "users.db", "sales.db", "printers.db", "catalog.db", "modifiers.db",
    "attendance.db"};

constexpr std::array<TDbKind, DB_KIND_COUNT> DB_KINDS_IN_ORDER = {
    TDbKind::dbCore,    TDbKind::dbUsers,   TDbKind::dbSales,     TDbKind::dbPrinters,
    TDbKind::dbCatalog, TDbKind::dbModifiers, TDbKind::dbAttendance};

int KindIndex(TDbKind AKind)
{
    // For example, a kind cast from 9 gives index 0 and so "core.db".
    const int Index = static_cast<int>(AKind);
    // Anything outside the seven selects the core database.
    return (Index >= 0 && Index < DB_KIND_COUNT) ? Index : 0;
}

} // namespace

TDbManager::TDbManager(const std::string &ABaseDir) : FBaseDir(ABaseDir)
{
    // Paths are built by plain concatenation, so the folder must end in '/': "/opt/till" becomes
    // "/opt/till/".
    if (FBaseDir.empty() || FBaseDir.back() != '/')
        FBaseDir += '/';
    // Every slot is filled here, so GetConn never dereferences an empty pointer.
    for (auto &Connection : FConnections)
        Connection = std::make_unique<TSqlConnection>();
}

TDbManager::~TDbManager()
{
    // Close in opening order; a failure while closing must not stop the others.
    for (auto &Connection : FConnections) {
        try {
            if (Connection && Connection->Connected())
                Connection->Close();
        } catch (...) {
        }
    }
    // The objects are freed only after every connection has had its chance to close.
    for (auto &Connection : FConnections)
        Connection.reset();
}

const char *TDbManager::DbFileName(TDbKind AKind)
{
    return DB_FILE_NAMES[static_cast<size_t>(KindIndex(AKind))];
}

std::string TDbManager::DataDir() const
{
    return FBaseDir + "data/";
}

std::string TDbManager::DbPath(const std::string &AFileName) const
{
    return DataDir() + AFileName;
}

void TDbManager::EnsureDataDir()
{
    if (DirectoryExists(DataDir()))
        return;
    if (!ForceDirectories(DataDir()))
        throw EPosError("Unable to create the till data directory.");
}

bool TDbManager::ManagedDatabasesAllMissing() const
{
    // A single managed file already present means this is not an empty install.
    for (const char *FileName : DB_FILE_NAMES)
        if (PathExists(DbPath(FileName)))
            return false;
    return true;
}

std::string TDbManager::FreshInstallMarkerPath() const
{
    return DataDir() + FRESH_INSTALL_PENDING_FILE;
}

bool TDbManager::FreshInstallMarkerIsValid() const
{
    const std::string Path = FreshInstallMarkerPath();
    if (!PathExists(Path))
        return false;
    std::ifstream Stream(Path, std::ios::binary);
    if (!Stream)
        throw EPosError("Unable to read the fresh-install marker.");
    // The whole file must equal the signature exactly; a trailing newline makes the marker
    // invalid.
    const std::string Content((std::istreambuf_iterator<char>(Stream)),
                              std::istreambuf_iterator<char>());
    // Reading to the end sets eof and fail as a matter of course, so only bad counts as a read
    // error.
    if (Stream.bad())
        throw EPosError("Unable to read the fresh-install marker.");
    return Content == FRESH_INSTALL_PENDING_SIGNATURE;
}

void TDbManager::WriteFreshInstallMarker()
{
    const std::string Path = FreshInstallMarkerPath();
    // The signature goes to a temporary file first, so the marker path only ever receives a fully
    // written file.
    const std::string TempPath = Path + ".tmp";
    {
        std::ofstream Stream(TempPath, std::ios::binary | std::ios::trunc);
        Stream << FRESH_INSTALL_PENDING_SIGNATURE;
        Stream.close();
        if (!Stream)
            throw EPosError("Unable to create the fresh-install marker.");
    }
    std::error_code Error;
    // An existing marker is removed before the rename.
    if (PathExists(Path) && !std::filesystem::remove(Path, Error))
        throw EPosError("Unable to replace an invalid fresh-install marker.");
    if (Error)
        throw EPosError("Unable to replace an invalid fresh-install marker.");
    std::filesystem::rename(TempPath, Path, Error);
    if (Error)
        throw EPosError("Unable to create the fresh-install marker.");
}

void TDbManager::ClearFreshInstallMarker()
{
    // The marker is checked again so that an altered marker is reported instead of deleted.
    if (!FreshInstallMarkerIsValid())
        throw EPosError("The fresh-install marker changed before initialization completed.");
    std::error_code Error;
    if (!std::filesystem::remove(FreshInstallMarkerPath(), Error) || Error)
        throw EPosError("Unable to clear the completed fresh-install marker.");
}

void TDbManager::OpenDb(TDbKind AKind)
{
    TSqlConnection &Connection = GetConn(AKind);
    // The path is set before the connected test, so an already open connection returns unchanged.
    Connection.SetDatabaseName(DbPath(DbFileName(AKind)));
    if (Connection.Connected())
        return;
    Connection.Open();
    // Opening ends with no transaction active, whether or not the open started one.
    TSqlTransaction &Transaction = Connection.Transaction();
    if (!Transaction.Active())
        Transaction.StartTransaction();
    Transaction.Commit();
}

void TDbManager::InitAll()
{
    // Measured before anything is created, so the answer reflects what was on disk at start.
    const bool AllManagedDatabasesMissing = ManagedDatabasesAllMissing();
    EnsureDataDir();
    if (AllManagedDatabasesMissing) {
        // A valid marker is kept; an absent or invalid one is written afresh.
        if (!FreshInstallMarkerIsValid())
            WriteFreshInstallMarker();
        FFreshInstallation = true;
    } else {
        // A valid marker left by an interrupted first run makes this a first run again.
        FFreshInstallation = FreshInstallMarkerIsValid();
    }
    // All seven databases are opened before any schema runs, in the order of TDbKind.
    for (TDbKind Kind : DB_KINDS_IN_ORDER)
        OpenDb(Kind);
    EnsureSchemaCore();
    EnsureSchemaUsers();
    EnsureSchemaSales();
    EnsureSchemaPrinters();
    EnsureSchemaCatalog();
    EnsureSchemaModifiers();
    EnsureSchemaAttendance();
    // The marker is cleared only after seeding returns; if seeding throws, the marker stays and
    // the next start is treated as a first run again.
    if (FFreshInstallation) {
        SeedFreshInstallTemplate();
        ClearFreshInstallMarker();
    }
    // "GBP" is used when no currency_code row exists.
    SetCurrentCurrencyCode(QueryString(TDbKind::dbCore,
                                       "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                                       {"currency_code"}, "GBP"));
}

TSqlConnection &TDbManager::GetConn(TDbKind AKind)
{
    // An out-of-range kind selects the core connection, matching DbFileName.
    return *FConnections[static_cast<size_t>(KindIndex(AKind))];
}

TSqlTransaction &TDbManager::GetTx(TDbKind AKind)
{
    return GetConn(AKind).Transaction();
}
