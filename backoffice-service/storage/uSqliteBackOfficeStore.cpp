// The default engine: one SQLite file, locked to one service process.
#include "uSqlBackOfficeStore.h"

#include "uPosError.h"
#include "uSqlDatabase.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class TSqliteBackOfficeStore : public TSqlBackOfficeStore {
public:
    TSqliteBackOfficeStore(const std::string &APath, TBackOfficeStoreUse AUse)
    {
        if (AUse == TBackOfficeStoreUse::bsuCommand) {
            // A command beside the serving process: SQLite's own locking orders its short
            // writes with the service's transactions.
            if (access(APath.c_str(), R_OK | W_OK) != 0)
                throw EPosError("The store " + APath + " does not exist or cannot be written.");
        } else if (AUse == TBackOfficeStoreUse::bsuService) {
            // One service per file: a second one would only queue behind the first for the
            // file's write lock, with every till it serves.
            FLockFile = open((APath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (FLockFile < 0 || flock(FLockFile, LOCK_EX | LOCK_NB) != 0) {
                if (FLockFile >= 0)
                    close(FLockFile);
                throw EPosError("The store " + APath +
                                " is in use by another service or cannot be opened.");
            }
        }
        KeepToOwner(APath);
        OpenConnection(APath);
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

private:
    // The store holds the LAN group keys: the file, and the journal files SQLite makes with
    // the file's mode, are for the service's user alone.
    static void KeepToOwner(const std::string &APath)
    {
        const int File = open(APath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (File >= 0) {
            fchmod(File, 0600);
            close(File);
        }
        for (const char *Suffix : {"-wal", "-shm"})
            chmod((APath + Suffix).c_str(), 0600);
    }

    void OpenConnection(const std::string &APath)
    {
        FConnection.SetDatabaseName(APath);
        FConnection.Open();
        // Commands beside the service wait for its transactions, as it waits for theirs.
        sqlite3_busy_timeout(FConnection.Handle(),
                             static_cast<int>(BACKOFFICE_TRANSACTION_LIMIT.count()));
        FConnection.ExecuteDirect("PRAGMA journal_mode=WAL");
        FConnection.ExecuteDirect("PRAGMA foreign_keys=ON");
        // A dropped key leaves no bytes behind in the file's free pages.
        FConnection.ExecuteDirect("PRAGMA secure_delete=ON");
        CreateSchema();
    }

    TSqlConnection FConnection;
    int FLockFile = -1;
};

} // namespace

std::unique_ptr<IBackOfficeStore> OpenSqliteBackOfficeStore(const std::string &APath,
                                                            TBackOfficeStoreUse AUse)
{
    return std::make_unique<TSqliteBackOfficeStore>(APath, AUse);
}
