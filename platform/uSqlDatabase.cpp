/*
 * Wraps an SQLite connection for single-thread use, with typed parameter binding and row access by
 * name or index. TSqlConnection owns the handle and a cache of idle prepared statements keyed by
 * their exact SQL text. It also keeps the set of live TSqlQuery objects, so that closing or
 * rolling back can end their result sets and finalize their statements. Transactions are judged
 * from the engine's autocommit state. Read batches gather consecutive SELECTs into one shared read
 * transaction, which is committed whenever a write, a direct statement or the end of the outermost
 * batch comes along.
 */
#include "uSqlDatabase.h"

#include "uPosError.h"

#include <sqlite3.h>

#include <cctype>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Compares ASCII letters without regard to case and needs both strings to end together. For
// example, "Name" matches "NAME", but "Nam" against "Name" stops at index 3, which is not equal to
// 4, so it gives false.
bool SameTextAscii(const char *ALeft, const std::string &ARight)
{
    size_t Index = 0;
    for (; ALeft[Index] != '\0'; ++Index) {
        if (Index >= ARight.size())
            return false;
        if (std::tolower(static_cast<unsigned char>(ALeft[Index])) !=
            std::tolower(static_cast<unsigned char>(ARight[Index])))
            return false;
    }
    return Index == ARight.size();
}

// Only blanks, semicolons and comments may follow the one statement of a call.
// A SELECT, or one behind a WITH: what a read batch may take into its transaction.
bool StartsAsQuery(const std::string &ASql)
{
    // Only whitespace is skipped, so SQL that begins with a comment is not taken as a query. The
    // keyword is compared as a prefix in upper case, so "select" and "With" both count.
    size_t At = 0;
    while (At < ASql.size() && std::isspace(static_cast<unsigned char>(ASql[At])))
        ++At;
    const auto Starts = [&ASql, At](std::string_view AWord) {
        if (ASql.size() - At < AWord.size())
            return false;
        for (size_t Index = 0; Index < AWord.size(); ++Index)
            if (std::toupper(static_cast<unsigned char>(ASql[At + Index])) != AWord[Index])
                return false;
        return true;
    };
    return Starts("SELECT") || Starts("WITH");
}

bool TailIsEmpty(const char *ATail)
{
    const char *P = ATail;
    while (P && *P) {
        if (std::isspace(static_cast<unsigned char>(*P)) || *P == ';') {
            ++P;
        } else if (P[0] == '-' && P[1] == '-') {
            while (*P && *P != '\n')
                ++P;
        } else if (P[0] == '/' && P[1] == '*') {
            P += 2;
            while (*P && !(P[0] == '*' && P[1] == '/'))
                ++P;
            if (*P)
                P += 2;
        } else {
            return false;
        }
    }
    return true;
}

// SQLite makes a new database file 0644 and gives its journal the file's own mode, so a
// database made empty here first keeps the sales and staff from other users of the machine.
// A file already there keeps its mode.
void CreateMissingFileForUser(const std::string &APath)
{
    // In-memory databases and "file:" URI names are left to SQLite, because they are not plain
    // paths that open() can create.
    if (APath.empty() || APath == ":memory:" || APath.rfind("file:", 0) == 0)
        return;
    // O_EXCL makes this a no-op when the file already exists. A failed open is ignored, and
    // sqlite3_open_v2 reports any real problem afterwards.
    const int Handle = open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (Handle >= 0)
        close(Handle);
}

} // namespace

TSqlThreadGuard::TSqlThreadGuard() : FOwnerThread(std::this_thread::get_id())
{
}

void TSqlThreadGuard::Check()
{
    if (std::this_thread::get_id() == FOwnerThread)
        return;
    // The off-thread count is raised before the throw, so it is recorded even when a caller
    // catches the error.
    FOffThreadCalls.fetch_add(1);
    throw EPosError("A database was used off the main thread.");
}

TSqlValue TSqlValue::Integer(int64_t AValue)
{
    TSqlValue Value;
    Value.Kind = TKind::skInteger;
    Value.IntegerValue = AValue;
    return Value;
}

TSqlValue TSqlValue::Real(double AValue)
{
    TSqlValue Value;
    Value.Kind = TKind::skReal;
    Value.RealValue = AValue;
    return Value;
}

TSqlValue TSqlValue::Text(std::string AValue)
{
    TSqlValue Value;
    Value.Kind = TKind::skText;
    Value.TextValue = std::move(AValue);
    return Value;
}

// --- transaction ---

TSqlTransaction::TSqlTransaction(TSqlConnection &AConnection) : FConnection(AConnection)
{
}

bool TSqlTransaction::Active() const
{
    // The engine's own autocommit state is the truth: an error that made it roll back by
    // itself must not leave us believing a transaction is still open.
    // A read batch's transaction is no writer's.
    return FConnection.FHandle != nullptr && sqlite3_get_autocommit(FConnection.FHandle) == 0 &&
           !FConnection.FBatchReadOpen;
}

void TSqlTransaction::StartTransaction()
{
    FConnection.CheckThread();
    if (!FConnection.Connected())
        throw EPosError("The database is not open.");
    if (Active())
        throw EPosError("A database transaction is already active.");
    // ExecuteDirect first commits any open read batch, so BEGIN never meets the batch's own
    // transaction.
    FConnection.ExecuteDirect("BEGIN");
}

void TSqlTransaction::Commit()
{
    if (!Active())
        throw EPosError("There is no active database transaction to commit.");
    // Result sets still being read go on after a commit; the engine keeps their rows.
    FConnection.ExecuteDirect("COMMIT");
    // The hook runs only after COMMIT succeeds. A failing COMMIT throws before reaching it.
    if (FConnection.FOptions.CommitHook)
        FConnection.FOptions.CommitHook();
}

void TSqlTransaction::Rollback()
{
    if (!Active())
        throw EPosError("There is no active database transaction to roll back.");
    // Unlike Commit, a rollback first ends every open result set, so their Eof throws instead of
    // returning rows from undone work.
    FConnection.EndOpenResultSets();
    FConnection.ExecuteDirect("ROLLBACK");
}

// --- connection ---

TSqlConnection::TSqlConnection(TSqlConnectionOptions AOptions)
    : FOptions(std::move(AOptions)), FTransaction(*this)
{
}

TSqlConnection::~TSqlConnection()
{
    // Errors from Close are swallowed, because a destructor must not throw. The Detach loop below
    // still runs for any queries that Close did not reach because it returned early.
    try {
        Close();
    } catch (...) {
    }
    for (TSqlQuery *Query : FQueries)
        Query->Detach();
    FQueries.clear();
}

void TSqlConnection::SetDatabaseName(const std::string &APath)
{
    FDatabaseName = APath;
}

void TSqlConnection::Open()
{
    OpenWithFlags(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

void TSqlConnection::CheckThread() const
{
    if (FMainThreadOnly && FOptions.ThreadGuard)
        FOptions.ThreadGuard->Check();
}

void TSqlConnection::OpenWithFlags(int AFlags)
{
    CheckThread();
    // An already open connection is left as it is, even if the flags or database name have changed
    // since it was opened.
    if (FHandle)
        return;
    if ((AFlags & SQLITE_OPEN_CREATE) != 0)
        CreateMissingFileForUser(FDatabaseName);
    sqlite3 *Handle = nullptr;
    const int Result = sqlite3_open_v2(FDatabaseName.c_str(), &Handle, AFlags, nullptr);
    if (Result != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails. Its message is taken first, and
        // the handle is closed before the throw.
        std::string Message = Handle ? sqlite3_errmsg(Handle) : sqlite3_errstr(Result);
        sqlite3_close_v2(Handle);
        throw EPosError("The database \"" + FDatabaseName + "\" could not be opened: " + Message +
                        ".");
    }
    sqlite3_extended_result_codes(Handle, 1);
    // A backup or a second reader holding a lock for a moment is waited for, not failed on.
    sqlite3_busy_timeout(Handle, SQL_BUSY_TIMEOUT_MS);
    FHandle = Handle;
    // FReadOnly is true only for a read-only open. Attach uses it to decide whether a missing file
    // may be created.
    FReadOnly = (AFlags & SQLITE_OPEN_READONLY) != 0;
}

void TSqlConnection::Attach(const std::string &APath, const std::string &ASchemaName)
{
    CheckThread();
    if (!FHandle)
        throw EPosError("The database is not open.");
    // A read-only connection does not create a missing attached file, so SQLite's own open error
    // is what reports it.
    if (!FReadOnly)
        CreateMissingFileForUser(APath);
    // The schema name is our own constant; the path goes in as a value.
    TSqlQuery Query(*this, "ATTACH DATABASE :path AS " + ASchemaName + ";");
    Query.BindValue("path", TSqlValue::Text(APath));
    try {
        Query.ExecSQL();
    } catch (const EPosError &Error) {
        // The engine's message is wrapped so that it names the path that failed.
        throw EPosError("The database \"" + APath + "\" could not be opened: " + Error.what() +
                        ".");
    }
}

void TSqlConnection::OpenReadOnly()
{
    OpenWithFlags(SQLITE_OPEN_READONLY);
}

void TSqlConnection::Close()
{
    if (!FHandle)
        return;
    // The order matters here. Result sets are ended first, then an open transaction is rolled
    // back. Each statement owned by a query or kept idle is finalized before sqlite3_close_v2
    // releases the handle.
    EndOpenResultSets();
    if (sqlite3_get_autocommit(FHandle) == 0)
        sqlite3_exec(FHandle, "ROLLBACK", nullptr, nullptr, nullptr);
    FBatchReadOpen = false;
    // Statements still held by live query objects, and idle ones, must go before the handle
    // can close.
    for (TSqlQuery *Query : FQueries)
        Query->Detach();
    FQueries.clear();
    FinalizeIdleStatements();
    sqlite3_close_v2(FHandle);
    FHandle = nullptr;
    FReadOnly = false;
}

void TSqlConnection::ExecuteDirect(const std::string &ASql)
{
    CheckThread();
    if (!FHandle)
        throw EPosError("The database is not open.");
    PauseReadBatch();
    char *Error = nullptr;
    // sqlite3_exec runs every statement in ASql, unlike a TSqlQuery, which takes exactly one.
    if (sqlite3_exec(FHandle, ASql.c_str(), nullptr, nullptr, &Error) != SQLITE_OK) {
        std::string Message = Error ? Error : sqlite3_errmsg(FHandle);
        sqlite3_free(Error);
        throw EPosError(Message);
    }
}

void TSqlConnection::BeginReadBatch()
{
    CheckThread();
    // Only a depth is counted here. The read transaction itself starts later, in PrepareToRun,
    // when the first SELECT runs inside the batch.
    ++FReadBatchDepth;
}

void TSqlConnection::EndReadBatch()
{
    // Only the outermost EndReadBatch commits the batch. An EndReadBatch at depth 0 is ignored, so
    // the count never goes below zero.
    if (FReadBatchDepth > 0 && --FReadBatchDepth == 0)
        PauseReadBatch();
}

void TSqlConnection::PauseReadBatch()
{
    if (!FBatchReadOpen)
        return;
    // The flag is cleared before the COMMIT, and the COMMIT's result is ignored, so a failure here
    // never leaves the batch marked open.
    FBatchReadOpen = false;
    // An error may have ended it already; a read transaction's end writes nothing and does not
    // count as a commit. Result sets still being read go on, as after any commit.
    if (FHandle && sqlite3_get_autocommit(FHandle) == 0)
        sqlite3_exec(FHandle, "COMMIT", nullptr, nullptr, nullptr);
}

void TSqlConnection::BeginBatchRead()
{
    char *Error = nullptr;
    if (sqlite3_exec(FHandle, "BEGIN", nullptr, nullptr, &Error) != SQLITE_OK) {
        std::string Message = Error ? Error : sqlite3_errmsg(FHandle);
        sqlite3_free(Error);
        throw EPosError(Message);
    }
    FBatchReadOpen = true;
    // FReadTransactions counts each batch transaction once, however many SELECTs then run inside
    // it.
    ++FReadTransactions;
}

std::optional<bool> TSqlConnection::KnownTable(const std::string &ASchema,
                                               const std::string &ATable) const
{
    CheckThread();
    // There is no answer (nullopt) without a handle or while the schema has no transaction open.
    // Only then is the table looked up.
    if (!FHandle || sqlite3_txn_state(FHandle, ASchema.c_str()) == SQLITE_TXN_NONE)
        return std::nullopt;
    // With no column named, this only looks the table up; a view is no table.
    return sqlite3_table_column_metadata(FHandle, ASchema.c_str(), ATable.c_str(), nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int64_t TSqlConnection::LastInsertRowId() const
{
    return FHandle ? sqlite3_last_insert_rowid(FHandle) : 0;
}

int TSqlConnection::Changes() const
{
    return FHandle ? sqlite3_changes(FHandle) : 0;
}

void TSqlConnection::Register(TSqlQuery *AQuery)
{
    FQueries.insert(AQuery);
}

void TSqlConnection::Unregister(TSqlQuery *AQuery)
{
    FQueries.erase(AQuery);
}

void TSqlConnection::EndOpenResultSets()
{
    // Ended queries keep their statements, but any later Eof, Next or field read on them throws.
    for (TSqlQuery *Query : FQueries)
        if (Query->FOpen)
            Query->EndByTransaction();
}

void TSqlConnection::RaiseError(const std::string &AContext) const
{
    std::string Message = FHandle ? sqlite3_errmsg(FHandle) : "the database is not open";
    throw EPosError(AContext.empty() ? Message : AContext + Message);
}

// --- query ---

sqlite3_stmt *TSqlConnection::TakeStatement(const std::string &ASql)
{
    // Reuse needs the exact same SQL text. Statements are taken from the back, so the one most
    // recently returned comes out first.
    const auto Idle = FIdleStatements.find(ASql);
    if (Idle != FIdleStatements.end() && !Idle->second.empty()) {
        sqlite3_stmt *Statement = Idle->second.back();
        Idle->second.pop_back();
        --FIdleCount;
        return Statement;
    }
    sqlite3_stmt *Statement = nullptr;
    const char *Tail = nullptr;
    if (sqlite3_prepare_v2(FHandle, ASql.c_str(), static_cast<int>(ASql.size()), &Statement,
                           &Tail) != SQLITE_OK) {
        std::string Message = sqlite3_errmsg(FHandle);
        sqlite3_finalize(Statement);
        throw EPosError(Message);
    }
    // A null statement means the text held only blanks or comments. A non-empty tail means a
    // second statement, so "SELECT 1; SELECT 2" is refused while "SELECT 1;" is accepted.
    if (!Statement || !TailIsEmpty(Tail)) {
        sqlite3_finalize(Statement);
        throw EPosError("Exactly one SQL statement must be given.");
    }
    // Counts only fresh preparations. A statement taken from the idle cache is not counted.
    ++FPreparedStatements;
    return Statement;
}

void TSqlConnection::ReturnStatement(const std::string &ASql, sqlite3_stmt *AStatement)
{
    // Enough for every text an operation runs; a text built from values (a list of ids)
    // beyond that is prepared each time rather than kept.
    constexpr size_t MAX_IDLE_STATEMENTS = 512;
    // Reset and cleared bindings mean the next taker starts with no leftover row state and every
    // parameter set to NULL.
    sqlite3_reset(AStatement);
    sqlite3_clear_bindings(AStatement);
    // The cap covers every SQL text together. Statements returned after the handle closes, or
    // beyond 512 idle ones, are finalized rather than kept.
    if (!FHandle || FIdleCount >= MAX_IDLE_STATEMENTS) {
        sqlite3_finalize(AStatement);
        return;
    }
    FIdleStatements[ASql].push_back(AStatement);
    ++FIdleCount;
}

void TSqlConnection::FinalizeIdleStatements()
{
    for (auto &[Sql, Statements] : FIdleStatements)
        for (sqlite3_stmt *Statement : Statements)
            sqlite3_finalize(Statement);
    FIdleStatements.clear();
    FIdleCount = 0;
}

// The statement is taken before Register, so a prepare that throws leaves nothing registered with
// the connection.
TSqlQuery::TSqlQuery(TSqlConnection &AConnection, const std::string &ASql)
    : FConnection(&AConnection), FSql(ASql)
{
    AConnection.CheckThread();
    if (!AConnection.Connected())
        throw EPosError("The database is not open.");
    FStatement = AConnection.TakeStatement(ASql);
    AConnection.Register(this);
}

TSqlQuery::~TSqlQuery()
{
    // A query still attached hands its statement back to the idle cache. A detached one only
    // unregisters when it still has a connection, then finalizes; finalizing a null statement does
    // nothing.
    if (FConnection && FStatement) {
        FConnection->Unregister(this);
        FConnection->ReturnStatement(FSql, FStatement);
        return;
    }
    if (FConnection)
        FConnection->Unregister(this);
    sqlite3_finalize(FStatement);
}

// Detach is called when the connection closes or is destroyed. If the query had an open result
// set, it is marked ended, so later reads throw instead of touching a freed statement.
void TSqlQuery::Detach()
{
    sqlite3_finalize(FStatement);
    FStatement = nullptr;
    FConnection = nullptr;
    if (FOpen)
        FEnded = true;
}

// The statement is reset but kept, so the same query can be opened again after the transaction
// ends.
void TSqlQuery::EndByTransaction()
{
    if (FStatement)
        sqlite3_reset(FStatement);
    FEnded = true;
}

void TSqlQuery::BindValue(const std::string &AName, const TSqlValue &AValue)
{
    if (!FStatement)
        throw EPosError("The statement is no longer prepared.");
    // Names are passed without the colon, so "path" binds ":path". An index of 0 means the
    // statement has no such parameter.
    const std::string Placeholder = ":" + AName;
    const int Index = sqlite3_bind_parameter_index(FStatement, Placeholder.c_str());
    if (Index == 0)
        throw EPosError("Parameter \"" + AName + "\" not found.");
    int Result = SQLITE_OK;
    switch (AValue.Kind) {
    case TSqlValue::TKind::skNull:
        Result = sqlite3_bind_null(FStatement, Index);
        break;
    case TSqlValue::TKind::skInteger:
        Result = sqlite3_bind_int64(FStatement, Index, AValue.IntegerValue);
        break;
    case TSqlValue::TKind::skReal:
        Result = sqlite3_bind_double(FStatement, Index, AValue.RealValue);
        break;
    case TSqlValue::TKind::skText:
        // SQLITE_TRANSIENT makes SQLite copy the text, so AValue may be a temporary that dies
        // after this call.
        Result = sqlite3_bind_text(FStatement, Index, AValue.TextValue.data(),
                                   static_cast<int>(AValue.TextValue.size()), SQLITE_TRANSIENT);
        break;
    }
    if (Result != SQLITE_OK)
        FConnection->RaiseError("");
}

void TSqlQuery::ExecSQL()
{
    if (!FStatement || !FConnection)
        throw EPosError("The statement is no longer prepared.");
    FConnection->CheckThread();
    PrepareToRun();
    // Any rows are stepped through and discarded. The statement is reset on both success and
    // error, so it never keeps holding a lock.
    int Result = sqlite3_step(FStatement);
    while (Result == SQLITE_ROW)
        Result = sqlite3_step(FStatement);
    if (Result != SQLITE_DONE) {
        std::string Message = sqlite3_errmsg(FConnection->Handle());
        sqlite3_reset(FStatement);
        throw EPosError(Message);
    }
    sqlite3_reset(FStatement);
}

void TSqlQuery::Open()
{
    if (!FStatement || !FConnection)
        throw EPosError("The statement is no longer prepared.");
    FConnection->CheckThread();
    PrepareToRun();
    FOpen = true;
    FEnded = false;
    FEof = false;
    // The first step runs at once, so after Open the current row is the first row, or Eof is
    // already true.
    Step();
}

void TSqlQuery::PrepareToRun()
{
    TSqlConnection &Connection = *FConnection;
    // ATTACH, BEGIN and their kind count as read-only too, but cannot run inside a transaction.
    const bool ReadOnly = sqlite3_stmt_readonly(FStatement) != 0;
    // For example, inside a batch the first "SELECT a" issues BEGIN and "SELECT b" joins that
    // transaction. An UPDATE, or a read-only ATTACH, goes below and commits the batch first.
    if (ReadOnly && Connection.FReadBatchDepth > 0 && StartsAsQuery(FSql)) {
        if (sqlite3_get_autocommit(Connection.FHandle) != 0)
            Connection.BeginBatchRead();
        return;
    }
    Connection.PauseReadBatch();
    // Outside a batch, a read-only statement run in autocommit mode takes its own implicit read
    // transaction, and that is counted here.
    if (ReadOnly && sqlite3_get_autocommit(Connection.FHandle) != 0)
        ++Connection.FReadTransactions;
}

void TSqlQuery::Step()
{
    const int Result = sqlite3_step(FStatement);
    if (Result == SQLITE_ROW)
        return;
    // Eof is set before the error check, so a failed step also leaves the result set at its end.
    FEof = true;
    if (Result != SQLITE_DONE) {
        std::string Message = sqlite3_errmsg(FConnection->Handle());
        sqlite3_reset(FStatement);
        throw EPosError(Message);
    }
    // The last row is read: the statement lets go of its read lock at once, so a result set
    // kept for later never holds the file against another writer.
    sqlite3_reset(FStatement);
}

bool TSqlQuery::Eof() const
{
    // The ended state is checked before the open state, so a result set closed by a transaction
    // always reports that cause.
    if (FEnded)
        throw EPosError("The result set was closed by a commit or rollback on its database.");
    if (!FOpen)
        throw EPosError("The result set is not open.");
    return FEof;
}

void TSqlQuery::Next()
{
    if (Eof())
        return;
    Step();
}

int TSqlQuery::FieldCount() const
{
    return FStatement ? sqlite3_column_count(FStatement) : 0;
}

std::string TSqlQuery::FieldName(int AIndex) const
{
    const char *Name = FStatement ? sqlite3_column_name(FStatement, AIndex) : nullptr;
    return Name ? std::string(Name) : std::string();
}

std::string TSqlQuery::FieldDeclaredType(int AIndex) const
{
    const char *Type = FStatement ? sqlite3_column_decltype(FStatement, AIndex) : nullptr;
    return Type ? std::string(Type) : std::string();
}

bool TSqlQuery::HasField(const std::string &AName) const
{
    const int Count = FieldCount();
    for (int Index = 0; Index < Count; ++Index)
        if (SameTextAscii(sqlite3_column_name(FStatement, Index), AName))
            return true;
    return false;
}

int TSqlQuery::FieldIndex(const std::string &AName) const
{
    const int Count = FieldCount();
    // The next column and then the same column are tried first. Reading fields in select order
    // therefore matches at once. For example, after index 2, the name "x" is checked against
    // column 3, then column 2, before a full scan.
    for (const int Guess : {FLastField + 1, FLastField})
        if (Guess >= 0 && Guess < Count &&
            SameTextAscii(sqlite3_column_name(FStatement, Guess), AName))
            return FLastField = Guess;
    for (int Index = 0; Index < Count; ++Index)
        if (SameTextAscii(sqlite3_column_name(FStatement, Index), AName))
            return FLastField = Index;
    throw EPosError("Field \"" + AName + "\" not found.");
}

void TSqlQuery::CheckRow(int AIndex) const
{
    if (Eof())
        throw EPosError("The result set has no current row.");
    // Eof runs first, so a read on an ended or unopened result set throws its own message before
    // the row and column checks.
    if (AIndex < 0 || AIndex >= FieldCount())
        throw EPosError("The result set has no column " + std::to_string(AIndex) + ".");
}

bool TSqlQuery::IsNullAt(int AIndex) const
{
    CheckRow(AIndex);
    return sqlite3_column_type(FStatement, AIndex) == SQLITE_NULL;
}

bool TSqlQuery::IsTextAt(int AIndex) const
{
    CheckRow(AIndex);
    const int Type = sqlite3_column_type(FStatement, AIndex);
    // A BLOB counts as text here, since AsString can read it.
    return Type == SQLITE_TEXT || Type == SQLITE_BLOB;
}

int32_t TSqlQuery::AsIntegerAt(int AIndex) const
{
    // The 64-bit value is simply cast to 32 bits, so values beyond the int32_t range wrap rather
    // than raising an error.
    return static_cast<int32_t>(AsInt64At(AIndex));
}

int64_t TSqlQuery::AsInt64At(int AIndex) const
{
    CheckRow(AIndex);
    return sqlite3_column_int64(FStatement, AIndex);
}

double TSqlQuery::AsFloatAt(int AIndex) const
{
    CheckRow(AIndex);
    return sqlite3_column_double(FStatement, AIndex);
}

std::string TSqlQuery::AsStringAt(int AIndex) const
{
    return std::string(AsStringViewAt(AIndex));
}

std::string_view TSqlQuery::AsStringViewAt(int AIndex) const
{
    CheckRow(AIndex);
    const unsigned char *Text = sqlite3_column_text(FStatement, AIndex);
    // SQL NULL gives an empty view. The view points into SQLite's row buffer and is only valid
    // until the next Step, reset or column conversion.
    if (!Text)
        return std::string_view();
    return std::string_view(reinterpret_cast<const char *>(Text),
                            static_cast<size_t>(sqlite3_column_bytes(FStatement, AIndex)));
}

bool TSqlQuery::IsNull(const std::string &AName) const
{
    return IsNullAt(FieldIndex(AName));
}

bool TSqlQuery::IsText(const std::string &AName) const
{
    return IsTextAt(FieldIndex(AName));
}

int32_t TSqlQuery::AsInteger(const std::string &AName) const
{
    return AsIntegerAt(FieldIndex(AName));
}

int64_t TSqlQuery::AsInt64(const std::string &AName) const
{
    return AsInt64At(FieldIndex(AName));
}

double TSqlQuery::AsFloat(const std::string &AName) const
{
    return AsFloatAt(FieldIndex(AName));
}

std::string TSqlQuery::AsString(const std::string &AName) const
{
    return AsStringAt(FieldIndex(AName));
}
