// The default engine: one SQLite file, locked to one service process.
#include "uSqlBackOfficeStore.h"

#include "uFileFaults.h"
#include "uPosError.h"
#include "uSqlDatabase.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

class TSqliteBackOfficeStore : public TSqlBackOfficeStore {
public:
    TSqliteBackOfficeStore(const std::string &APath, TBackOfficeStoreUse AUse)
        : FPath(std::filesystem::absolute(APath).lexically_normal().string())
    {
        struct stat Status {};
        FExisted = stat(FPath.c_str(), &Status) == 0;
        const int Missing = FExisted ? 0 : errno;
        if (Missing == ENOENT && AUse == TBackOfficeStoreUse::bsuCommand)
            throw EPosError("The store " + FPath + " does not exist.");
        if (Missing != 0 && Missing != ENOENT)
            throw EPosError(PlaceFault(Missing));
        if (FExisted && S_ISDIR(Status.st_mode))
            throw EPosError("The store " + FPath + " is a folder, not a file.");
        if (AUse == TBackOfficeStoreUse::bsuService) {
            // One service per file: a second one would only queue behind the first for the
            // file's write lock, with every till it serves.
            const std::string Lock = FPath + ".lock";
            FLockFile = open(Lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (FLockFile < 0)
                throw EPosError(PlaceFault(errno, Lock));
            if (flock(FLockFile, LOCK_EX | LOCK_NB) != 0) {
                close(FLockFile);
                throw EPosError("The store " + FPath + " is in use by another service.");
            }
        }
        try {
            // A command beside the serving process opens what is there: SQLite's own locking
            // orders its short writes with the service's transactions.
            KeepToOwner(AUse == TBackOfficeStoreUse::bsuCommand ? 0 : O_CREAT);
            OpenConnection();
        } catch (...) {
            if (FLockFile >= 0)
                close(FLockFile);
            throw;
        }
    }
    ~TSqliteBackOfficeStore() override
    {
        FConnection.Close();
        if (FLockFile >= 0)
            close(FLockFile);
    }

protected:
    std::vector<TStoreRow> Run(const std::string &ASql,
                               const std::vector<TStoreParam> &AParams) override
    {
        TSqlQuery Query(FConnection, ASql);
        for (size_t Index = 0; Index < AParams.size(); ++Index) {
            const std::string Name = "p" + std::to_string(Index + 1);
            if (const auto *Number = std::get_if<int64_t>(&AParams[Index]))
                Query.BindValue(Name, TSqlValue::Integer(*Number));
            else
                Query.BindValue(Name, TSqlValue::Text(std::get<std::string>(AParams[Index])));
        }
        std::vector<TStoreRow> Rows;
        // A query, or a change that gives rows back.
        if (Query.FieldCount() == 0) {
            Query.ExecSQL();
            return Rows;
        }
        for (Query.Open(); !Query.Eof(); Query.Next()) {
            TStoreRow Row;
            for (int Column = 0; Column < Query.FieldCount(); ++Column)
                Row.push_back(Query.AsStringAt(Column));
            Rows.push_back(std::move(Row));
        }
        return Rows;
    }
    void Begin() override { FConnection.ExecuteDirect("BEGIN IMMEDIATE"); }
    void Commit() override { FConnection.ExecuteDirect("COMMIT"); }
    void Rollback() override { FConnection.ExecuteDirect("ROLLBACK"); }
    // BEGIN IMMEDIATE holds the file's write lock, every till's with it.
    void LockTill(int64_t) override {}
    void LockAccount(int64_t) override {}
    std::string KeyColumn() const override { return "INTEGER PRIMARY KEY"; }
    bool HasTable(const std::string &AName) override
    {
        return !Run("SELECT 1 FROM sqlite_master WHERE type='table' AND name=:p1", {AName}).empty();
    }
    std::string StoreName() override { return FPath; }

private:
    std::string Folder() const { return std::filesystem::path(FPath).parent_path().string(); }

    // Why the store cannot be opened or made, AError having come of the file AOn (the store
    // when not given): a permission is named with the user who lacks it.
    std::string PlaceFault(int AError, const std::string &AOn = "") const
    {
        const std::string On = AOn.empty() ? FPath : AOn;
        const std::string Store =
            "The store " + FPath + (FExisted ? " cannot be opened: " : " cannot be made: ");
        struct stat Status {};
        const bool FolderThere = stat(Folder().c_str(), &Status) == 0 && S_ISDIR(Status.st_mode);
        if (AError == ENOENT && !FolderThere)
            return Store + "the folder " + Folder() + " does not exist.";
        if (AError == EROFS)
            return Store + On + " is on a read-only file system.";
        if (AError != EACCES && AError != EPERM)
            return Store + On + ": " + std::strerror(AError) + ".";
        const std::string User = EffectiveUserText();
        if (On != Folder() && access(On.c_str(), F_OK) == 0)
            return Store + User + " may not write " + (On == FPath ? "it." : On + ".");
        if (FolderThere)
            return Store + User + " may not write in its folder " + Folder() + ".";
        return Store + User + " may not reach its folder " + Folder() + ".";
    }

    // The store holds the LAN group keys: the file, and the journal files SQLite makes with
    // the file's mode, are for the service's user alone.
    void KeepToOwner(int ACreate) const
    {
        const int File = open(FPath.c_str(), O_RDWR | ACreate | O_CLOEXEC, 0600);
        if (File < 0)
            throw EPosError(PlaceFault(errno));
        fchmod(File, 0600);
        close(File);
        for (const char *Suffix : {"-wal", "-shm"})
            chmod((FPath + Suffix).c_str(), 0600);
    }

    void OpenConnection()
    {
        try {
            FConnection.SetDatabaseName(FPath);
            FConnection.Open();
            // Commands beside the service wait for its transactions, as it waits for theirs.
            sqlite3_busy_timeout(FConnection.Handle(),
                                 static_cast<int>(BACKOFFICE_TRANSACTION_LIMIT.count()));
            FConnection.ExecuteDirect("PRAGMA journal_mode=WAL");
            FConnection.ExecuteDirect("PRAGMA foreign_keys=ON");
            // A dropped key leaves no bytes behind in the file's free pages.
            FConnection.ExecuteDirect("PRAGMA secure_delete=ON");
            CreateSchema();
        } catch (const EPosError &) {
            // SQLite's journal files go beside the store, and its own text names no cause.
            if (faccessat(AT_FDCWD, Folder().c_str(), W_OK | X_OK, AT_EACCESS) != 0)
                throw EPosError(PlaceFault(errno, Folder()));
            throw;
        }
    }

    const std::string FPath;
    bool FExisted = false;
    TSqlConnection FConnection;
    int FLockFile = -1;
};

} // namespace

std::unique_ptr<IBackOfficeStore> OpenSqliteBackOfficeStore(const std::string &APath,
                                                            TBackOfficeStoreUse AUse)
{
    return std::make_unique<TSqliteBackOfficeStore>(APath, AUse);
}
