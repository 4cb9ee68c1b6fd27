/*
 * Builds TStore objects whose connections are opened here rather than by the store's own setup:
 * OpenStoreReader opens every database kind read-only, and OpenCoreWriter opens only the core
 * database, for writing. Both name each connection with DbPath of the kind's DbFileName, and
 * rethrow an open failure as EPosError prefixed with that file name.
 */
#include "uStoreReader.h"
#include "uStoreSql.h"

std::unique_ptr<TStore> OpenStoreReader(const std::string &ABaseDir, const IClock &AClock)
{
    auto Store = std::make_unique<TStore>(ABaseDir, AClock);
    // The first file that fails to open ends the loop by throwing, so no partly opened store is
    // returned.
    for (int Index = 0; Index < DB_KIND_COUNT; ++Index) {
        const auto Kind = static_cast<TDbKind>(Index);
        TSqlConnection &Connection = Store->Sql().GetConn(Kind);
        Connection.SetDatabaseName(Store->DbPath(TStore::DbFileName(Kind)));
        try {
            Connection.OpenReadOnly();
        } catch (const std::exception &Error) {
            throw EPosError(std::string(TStore::DbFileName(Kind)) + ": " + Error.what());
        }
    }
    return Store;
}

std::unique_ptr<TStore> OpenCoreWriter(const std::string &ABaseDir, const IClock &AClock)
{
    auto Store = std::make_unique<TStore>(ABaseDir, AClock);
    TSqlConnection &Connection = Store->Sql().GetConn(TDbKind::dbCore);
    Connection.SetDatabaseName(Store->DbPath(TStore::DbFileName(TDbKind::dbCore)));
    try {
        Connection.Open();
    } catch (const std::exception &Error) {
        throw EPosError(std::string(TStore::DbFileName(TDbKind::dbCore)) + ": " + Error.what());
    }
    return Store;
}
