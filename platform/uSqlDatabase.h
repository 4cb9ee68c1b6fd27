// Thin access layer over the sqlite3 C API: one connection with one shared transaction,
// prepared statements bound by placeholder name, result sets read by column name. Each
// connection prepares a statement text once and reuses it.
// A rollback ends every result set still open on the connection; a commit leaves them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class TSqlQuery;
class TSqlConnection;

// How long a statement waits for another process's lock on a file before it fails.
constexpr int SQL_BUSY_TIMEOUT_MS = 5000;

// Holds connections marked main-thread-only to the thread that made the guard: a statement,
// transaction step or open on one from any other thread raises and is counted, so a test
// proves that workers never reach the store. The till runs without one.
class TSqlThreadGuard {
public:
    TSqlThreadGuard();
    TSqlThreadGuard(const TSqlThreadGuard &) = delete;
    TSqlThreadGuard &operator=(const TSqlThreadGuard &) = delete;

    // Raises when called off the guard's thread.
    void Check();
    // The calls refused so far.
    int OffThreadCalls() const { return FOffThreadCalls.load(); }

private:
    const std::thread::id FOwnerThread;
    std::atomic<int> FOffThreadCalls{0};
};

// What a connection is made with. Both are for tests; the till leaves them empty.
struct TSqlConnectionOptions {
    // Called after every commit on the connection, so a test can stop a start-up at each of
    // its commits or count them.
    std::function<void()> CommitHook;
    // Checks every call on a main-thread-only connection; none means no check. Outlives the
    // connection.
    TSqlThreadGuard *ThreadGuard = nullptr;
};

struct TSqlValue {
    enum class TKind { skNull, skInteger, skReal, skText };
    TKind Kind = TKind::skNull;
    int64_t IntegerValue = 0;
    double RealValue = 0.0;
    std::string TextValue;

    static TSqlValue Null() { return TSqlValue(); }
    static TSqlValue Integer(int64_t AValue);
    static TSqlValue Real(double AValue);
    static TSqlValue Text(std::string AValue);
};

// The connection's one transaction: idle or active, plain BEGIN / COMMIT / ROLLBACK.
class TSqlTransaction {
public:
    explicit TSqlTransaction(TSqlConnection &AConnection);
    TSqlTransaction(const TSqlTransaction &) = delete;
    TSqlTransaction &operator=(const TSqlTransaction &) = delete;

    bool Active() const;
    void StartTransaction();
    void Commit();
    void Rollback();

private:
    TSqlConnection &FConnection;
};

class TSqlConnection {
public:
    explicit TSqlConnection(TSqlConnectionOptions AOptions = {});
    ~TSqlConnection();
    TSqlConnection(const TSqlConnection &) = delete;
    TSqlConnection &operator=(const TSqlConnection &) = delete;

    void SetDatabaseName(const std::string &APath);
    const std::string &DatabaseName() const { return FDatabaseName; }
    bool Connected() const { return FHandle != nullptr; }
    // Marks a connection that only the main thread may use (see TSqlThreadGuard).
    void SetMainThreadOnly(bool AValue) { FMainThreadOnly = AValue; }
    bool MainThreadOnly() const { return FMainThreadOnly; }
    // Opening a file that does not exist creates an empty database.
    void Open();
    // Opens an existing file for reading only, for a worker with a connection of its own; any
    // write on it fails.
    void OpenReadOnly();
    bool ReadOnly() const { return FReadOnly; }
    // Rolls back a transaction that is still active, then closes.
    void Close();
    // Opens a second file on this connection under a schema name of our own, so one
    // transaction spans both and commits atomically across them.
    void Attach(const std::string &APath, const std::string &ASchemaName);

    TSqlTransaction &Transaction() { return FTransaction; }
    // Runs the text directly on the connection (no parameters).
    void ExecuteDirect(const std::string &ASql);
    // Whether the file under ASchema holds the table, from the schema the connection has
    // read, when a transaction of this connection still holds that file (no other writer can
    // have changed it since); empty when none does, and only a read of the file can tell.
    std::optional<bool> KnownTable(const std::string &ASchema, const std::string &ATable) const;
    int64_t LastInsertRowId() const;
    int Changes() const;
    sqlite3 *Handle() const { return FHandle; }
    // How many statements this connection has prepared since it was made; a text run again
    // takes its idle statement instead.
    int64_t PreparedStatements() const { return FPreparedStatements; }
    // How many read transactions ran: a read outside any transaction is one of its own, with
    // its locks and its journal check; the reads of a read batch share one.
    int64_t ReadTransactions() const { return FReadTransactions; }
    // Between these, reads share one read transaction, begun at the first read. A write, a
    // transaction or any other statement ends it first, so writes run and commit as they
    // would alone; the next read begins another. Nests; the outermost end ends it.
    void BeginReadBatch();
    void EndReadBatch();
    // Ends the batch's read transaction now, before a wait that must not hold the files'
    // locks (a question to the clerk); the batch goes on with the next read.
    void PauseReadBatch();

private:
    friend class TSqlQuery;
    friend class TSqlTransaction;

    void CheckThread() const;
    void OpenWithFlags(int AFlags);
    void Register(TSqlQuery *AQuery);
    void Unregister(TSqlQuery *AQuery);
    void EndOpenResultSets();
    [[noreturn]] void RaiseError(const std::string &AContext) const;
    // The batch's read transaction, begun before a read that joins it.
    void BeginBatchRead();
    // An idle statement of the text, or one prepared now; raises when it does not prepare.
    sqlite3_stmt *TakeStatement(const std::string &ASql);
    // Reset, without its bindings, for the next query of its text; finalized past the limit.
    void ReturnStatement(const std::string &ASql, sqlite3_stmt *AStatement);
    void FinalizeIdleStatements();

    TSqlConnectionOptions FOptions;
    std::string FDatabaseName;
    sqlite3 *FHandle = nullptr;
    bool FMainThreadOnly = false;
    bool FReadOnly = false;
    TSqlTransaction FTransaction;
    std::set<TSqlQuery *> FQueries;
    std::unordered_map<std::string, std::vector<sqlite3_stmt *>> FIdleStatements;
    size_t FIdleCount = 0;
    int64_t FPreparedStatements = 0;
    int64_t FReadTransactions = 0;
    int FReadBatchDepth = 0;
    bool FBatchReadOpen = false; // the batch's own read transaction, not a writer's
};

// One prepared statement. Prepared on construction; values bound by placeholder name ("p1"
// for ":p1"); either executed or opened as a result set positioned on its first row.
class TSqlQuery {
public:
    TSqlQuery(TSqlConnection &AConnection, const std::string &ASql);
    ~TSqlQuery();
    TSqlQuery(const TSqlQuery &) = delete;
    TSqlQuery &operator=(const TSqlQuery &) = delete;

    // Throws when the statement has no placeholder of that name.
    void BindValue(const std::string &AName, const TSqlValue &AValue);
    void ExecSQL();
    void Open();

    bool Eof() const;
    void Next();
    bool Active() const { return FOpen && !FEnded; }

    int FieldCount() const;
    std::string FieldName(int AIndex) const;
    // The type the column was declared with in its table; empty for an expression.
    std::string FieldDeclaredType(int AIndex) const;
    bool HasField(const std::string &AName) const;
    // Fields by name, ignoring ASCII letter case; NULL reads as 0, 0.0 or empty text.
    bool IsNull(const std::string &AName) const;
    // Stored as text or bytes rather than as a number or NULL.
    bool IsText(const std::string &AName) const;
    int32_t AsInteger(const std::string &AName) const;
    int64_t AsInt64(const std::string &AName) const;
    double AsFloat(const std::string &AName) const;
    std::string AsString(const std::string &AName) const;
    // The same by zero-based column position.
    bool IsNullAt(int AIndex) const;
    bool IsTextAt(int AIndex) const;
    int32_t AsIntegerAt(int AIndex) const;
    int64_t AsInt64At(int AIndex) const;
    double AsFloatAt(int AIndex) const;
    std::string AsStringAt(int AIndex) const;
    // The text without a copy, valid until the query moves on; for long passes.
    std::string_view AsStringViewAt(int AIndex) const;

private:
    friend class TSqlConnection;

    void EndByTransaction();
    void Detach();
    int FieldIndex(const std::string &AName) const;
    void CheckRow(int AIndex) const;
    void Step();
    // Joins a read to the connection's read batch, or ends the batch's read transaction before
    // anything else; counts a read that runs on its own.
    void PrepareToRun();

    TSqlConnection *FConnection = nullptr;
    sqlite3_stmt *FStatement = nullptr;
    std::string FSql;
    bool FOpen = false;
    bool FEof = true;
    bool FEnded = false;
    // The column a name was last found at: columns are mostly read in the order the text
    // names them, each once or twice, so the next lookup tries its neighbour first.
    mutable int FLastField = -1;
};
