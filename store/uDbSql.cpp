// The generic SQL calls and their transaction rules: one shared transaction per database.
#include "uDbManager.h"

// Placeholder name for a zero-based parameter index: index 0 gives 'p1' and index 2 gives 'p3',
// matching ':p1' and ':p3' in the SQL.
std::string ParamName(int AIndex0)
{
    // Built by appending: GCC 12 warns falsely about a literal plus a temporary here.
    std::string Name("p");
    Name += std::to_string(AIndex0 + 1);
    return Name;
}

// Binding goes by name in list order, so the n-th entry fills :pn; an empty list binds nothing.
void BindParamsByName(TSqlQuery &AQuery, const TDbParams &AParams)
{
    for (size_t Index = 0; Index < AParams.size(); ++Index)
        AQuery.BindValue(ParamName(static_cast<int>(Index)), AParams[Index].Value());
}

namespace {

// A statement joins whatever transaction is already running on its database instead of opening a
// second one.
void StartWhenIdle(TSqlTransaction &ATransaction)
{
    if (!ATransaction.Active())
        ATransaction.StartTransaction();
}

// A failed write undoes whatever is active on its database, whoever started it.
void RollbackQuietly(TSqlTransaction &ATransaction)
{
    try {
        if (ATransaction.Active())
            ATransaction.Rollback();
    } catch (...) {
    }
}

} // namespace

Currency FieldCurrency(const TSqlQuery &AQuery, const std::string &AName)
{
    // A number kept as text ('NaN', 'abc') is read as text, so it is refused rather than
    // silently taken as 0.
    return AQuery.IsText(AName) ? Currency::FromText(AQuery.AsString(AName))
                                : Currency::FromDouble(AQuery.AsFloat(AName));
}

// Nothing here commits a transaction this starts, so it stays active until the next commit or
// rollback on that database.
std::unique_ptr<TSqlQuery> TDbManager::OpenQuery(TDbKind AKind, const std::string &ASql,
                                                 const TDbParams &AParams)
{
    StartWhenIdle(GetTx(AKind));
    auto Query = std::make_unique<TSqlQuery>(GetConn(AKind), ASql);
    BindParamsByName(*Query, AParams);
    Query->Open();
    return Query;
}

// Runs one statement and commits at once. If a transaction is already active on the database, an
// atomic write included, the statement joins it and the commit covers everything pending. A
// failing statement or commit rolls all of it back.
void TDbManager::ExecSQL(TDbKind AKind, const std::string &ASql, const TDbParams &AParams)
{
    TSqlTransaction &Transaction = GetTx(AKind);
    StartWhenIdle(Transaction);
    try {
        TSqlQuery Query(GetConn(AKind), ASql);
        BindParamsByName(Query, AParams);
        Query.ExecSQL();
    } catch (...) {
        RollbackQuietly(Transaction);
        throw;
    }
    try {
        Transaction.Commit();
    } catch (...) {
        RollbackQuietly(Transaction);
        throw;
    }
}

void TDbManager::ExecDirect(TDbKind AKind, const std::string &ASql)
{
    TSqlTransaction &Transaction = GetTx(AKind);
    StartWhenIdle(Transaction);
    try {
        GetConn(AKind).ExecuteDirect(ASql);
        Transaction.Commit();
    } catch (...) {
        RollbackQuietly(Transaction);
        throw;
    }
}

void TDbManager::BeginAtomicWrite(TDbKind AKind)
{
    TSqlTransaction &Transaction = GetTx(AKind);
    // Atomic writes do not nest: whatever is pending is committed first.
    if (Transaction.Active())
        Transaction.Commit();
    Transaction.StartTransaction();
}

void TDbManager::RequireActive(TDbKind AKind, const char *AMessage)
{
    if (!GetTx(AKind).Active())
        throw EPosError(AMessage);
}

// Neither commits nor rolls back; a failure propagates, and the caller's catch must undo the
// write.
void TDbManager::ExecSQLInTransaction(TDbKind AKind, const std::string &ASql,
                                      const TDbParams &AParams)
{
    RequireActive(AKind, "A database write transaction is required.");
    TSqlQuery Query(GetConn(AKind), ASql);
    BindParamsByName(Query, AParams);
    Query.ExecSQL();
}

void TDbManager::ExecDirectInTransaction(TDbKind AKind, const std::string &ASql)
{
    RequireActive(AKind, "A database write transaction is required.");
    GetConn(AKind).ExecuteDirect(ASql);
}

// Throws when nothing is active, so a commit without BeginAtomicWrite is reported rather than
// passing silently.
void TDbManager::CommitAtomicWrite(TDbKind AKind)
{
    RequireActive(AKind, "There is no active database write transaction.");
    GetTx(AKind).Commit();
}

// Does nothing when no transaction is active, so a catch block may call it however far the write
// got.
void TDbManager::RollbackAtomicWrite(TDbKind AKind)
{
    TSqlTransaction &Transaction = GetTx(AKind);
    if (Transaction.Active())
        Transaction.Rollback();
}

// First column of the first row, or ADefault when there are no rows.
int32_t TDbManager::QueryInteger(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                                 int32_t ADefault)
{
    auto Query = OpenQuery(AKind, ASql, AParams);
    return Query->Eof() ? ADefault : Query->AsIntegerAt(0);
}

Currency TDbManager::QueryCurrency(TDbKind AKind, const std::string &ASql,
                                   const TDbParams &AParams, Currency ADefault)
{
    auto Query = OpenQuery(AKind, ASql, AParams);
    // The first column is passed by name, so FieldCurrency can check whether it holds text.
    return Query->Eof() ? ADefault : FieldCurrency(*Query, Query->FieldName(0));
}

std::string TDbManager::QueryString(TDbKind AKind, const std::string &ASql,
                                    const TDbParams &AParams, const std::string &ADefault)
{
    auto Query = OpenQuery(AKind, ASql, AParams);
    return Query->Eof() ? ADefault : Query->AsStringAt(0);
}

bool TDbManager::ColumnExists(TDbKind AKind, const std::string &ATableName,
                              const std::string &AColumnName)
{
    // table_info yields one row per column and none for an unknown table, which gives false; names
    // are compared without regard to case.
    auto Query = OpenQuery(AKind, "PRAGMA table_info(" + ATableName + ");");
    for (; !Query->Eof(); Query->Next())
        if (SameTextIgnoringCase(Query->AsString("name"), AColumnName))
            return true;
    return false;
}

void TDbManager::ExecSalesTransactionSQL(const std::string &ASql, const TDbParams &AParams)
{
    RequireActive(TDbKind::dbSales, "The sales transaction is not active.");
    TSqlQuery Query(GetConn(TDbKind::dbSales), ASql);
    BindParamsByName(Query, AParams);
    Query.ExecSQL();
}

// Reads through the running sales write on the same connection, so last_insert_rowid sees rows
// just inserted by it; ADefault when no row comes back.
int64_t TDbManager::QuerySalesTransactionInt64(const std::string &ASql, const TDbParams &AParams,
                                               int64_t ADefault)
{
    RequireActive(TDbKind::dbSales, "The sales transaction is not active.");
    TSqlQuery Query(GetConn(TDbKind::dbSales), ASql);
    BindParamsByName(Query, AParams);
    Query.Open();
    return Query.Eof() ? ADefault : Query.AsInt64At(0);
}
