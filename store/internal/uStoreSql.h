// The SQL layer under the store's parts: the connections of the seven files, the generic
// statements and the nesting of writes. Only the store's own sources include it (it is in no
// other library's include path); every other folder reaches the data through the parts.
#pragma once

#include "uDbParam.h"
#include "uReadRow.h"
#include "uSqlDatabase.h"
#include "uStore.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

// The SQL value of one of the store's values, bound as its kind says.
TSqlValue SqlValue(const TDbParam &AParam);
// "p" followed by the 1-based position: the placeholder name of a zero-based value.
std::string ParamName(int AIndex0);
// Binds every value of the list to its placeholder by name; a missing placeholder raises.
void BindParamsByName(TSqlQuery &AQuery, const TDbParams &AParams);
// ASql with ASchema before the object a CREATE, ALTER or PRAGMA names (unless it has
// one) and before every "sqlite_master" or "sqlite_schema".
std::string QualifySqlForSchema(const std::string &ASql, const std::string &ASchema);
// An amount column: the stored real rounded to four decimals.
Currency FieldCurrency(const TSqlQuery &AQuery, const std::string &AName);
// An amount column by position, read as FieldCurrency reads one by name.
Currency FieldCurrencyAt(const TSqlQuery &AQuery, int AIndex);
// The hot reads take their columns by position. In a Debug build (every test run) the
// columns' names are checked against the names in their places, so a changed SELECT cannot
// shift them unseen; a Release build checks nothing.
void ExpectColumns(const TSqlQuery &AQuery, std::initializer_list<const char *> ANames);

class TStoreSql {
public:
    explicit TStoreSql(const TSqlConnectionOptions &AConnectionOptions);
    // Closes the joined connection, then the start-up ones in opening order.
    ~TStoreSql();
    TStoreSql(const TStoreSql &) = delete;
    TStoreSql &operator=(const TStoreSql &) = delete;

    // Until the start-up is done each file has a connection of its own; from then on one
    // connection holds all seven, so one transaction commits across files atomically.
    TSqlConnection &GetConn(TDbKind AKind);
    TSqlTransaction &GetTx(TDbKind AKind);
    // The one connection of all seven files; none until the start-up has joined them.
    TSqlConnection *UnitedConnection() { return FUnited ? FUnit.get() : nullptr; }
    // The file's own connection during the start-up.
    TSqlConnection &StartUpConnection(TDbKind AKind);
    // Closes the start-up connections, keeping what each changed.
    void CloseStartUpConnections();
    // From now on every statement runs on AUnit, which holds all seven files.
    void Unite(std::unique_ptr<TSqlConnection> AUnit);
    // Rows a file's start-up changed, and what its connection has changed since.
    int64_t ChangesSinceOpening(TDbKind AKind);
    // The schema a kind's tables live in on its connection ("main" before the files are
    // joined). Every call below that takes a kind puts it before the object a CREATE, ALTER
    // or PRAGMA names and before the schema catalogue, so such a statement lands in the
    // kind's own file; table names are unique across the seven, so the rest needs nothing.
    std::string SchemaName(TDbKind AKind) const;
    std::string SqlFor(TDbKind AKind, const std::string &ASql) const;

    // A read outside a write holds no transaction: its lock ends with its last row.
    std::unique_ptr<TSqlQuery> OpenQuery(TDbKind AKind, const std::string &ASql,
                                         const TDbParams &AParams = {});
    // Commits on its own when no write is active; inside one it joins it. On failure the
    // active write is rolled back and the error re-raised.
    void ExecSQL(TDbKind AKind, const std::string &ASql, const TDbParams &AParams = {});
    void ExecDirect(TDbKind AKind, const std::string &ASql);
    // Every row of a read, kept whole; the read has ended when this returns.
    TReadRows ReadAll(TDbKind AKind, const std::string &ASql, const TDbParams &AParams = {});
    // Only inside a write already begun (a TDbWriteScope, which is how writes nest).
    void ExecSQLInTransaction(TDbKind AKind, const std::string &ASql,
                              const TDbParams &AParams = {});
    void ExecDirectInTransaction(TDbKind AKind, const std::string &ASql);
    int32_t QueryInteger(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                         int32_t ADefault);
    Currency QueryCurrency(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                           Currency ADefault);
    std::string QueryString(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                            const std::string &ADefault);
    // The table name is our own constant, never outside input.
    bool ColumnExists(TDbKind AKind, const std::string &ATableName, const std::string &AColumnName);
    void ExecSalesTransactionSQL(const std::string &ASql, const TDbParams &AParams = {});
    int64_t QuerySalesTransactionInt64(const std::string &ASql, const TDbParams &AParams,
                                       int64_t ADefault);

    // Schema helpers; table, column and definition texts are our own constants.
    bool TableExists(TDbKind AKind, const std::string &ATableName);
    // Adds the column with "ALTER TABLE ... ADD COLUMN" when the table lacks it.
    void EnsureColumn(TDbKind AKind, const std::string &ATableName, const std::string &AColumnName,
                      const std::string &AColumnDefinition);

private:
    template <typename TAction> void RunWrite(TDbKind AKind, const TAction &AAction);
    void RequireActive(TDbKind AKind, const char *AMessage);

    std::array<std::unique_ptr<TSqlConnection>, DB_KIND_COUNT> FConnections;
    std::unique_ptr<TSqlConnection> FUnit;
    bool FUnited = false;
    // Rows each file's start-up connection changed, kept when the files are joined.
    std::array<int64_t, DB_KIND_COUNT> FStartUpChanges{};
};
