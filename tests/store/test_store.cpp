// The store object's start-up, fresh-install marker and generic SQL transaction rules.
#include "uSalesStore.h"
#include "uStoreReader.h"
#include "uStoreTestAccess.h"
#include "uTestSupport.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>

namespace {

const std::vector<std::string> DATABASE_FILES = {"core.db",      "users.db",   "sales.db",
                                                 "printers.db",  "catalog.db", "modifiers.db",
                                                 "attendance.db"};

// Fixture that starts a store and adds a scratch table to the core file. Rows() reads through the
// store's own connection, so it sees uncommitted rows, while CommittedRows() opens a separate
// connection, so it sees only what is on disk; comparing the two tells an open write from a
// committed one.
class TGenericSqlTest : public TStoreTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so the hook is already in place when that call starts the
        // store. Tests that count commits reset FCommits to 0 first.
        FStoreConnections.CommitHook = [this] { ++FCommits; };
        TStoreTest::SetUp();
        // Plain ExecDirect outside any write scope. The id column numbers rows by itself, so
        // inserts need only give v.
        Store().Sql().ExecDirect(TDbKind::dbCore,
                                 "CREATE TABLE scratch(id INTEGER PRIMARY KEY, v TEXT, n REAL);");
    }
    int Rows()
    {
        // COUNT(*) always yields exactly one row, so the -1 default is never returned here.
        return Store().Sql().QueryInteger(TDbKind::dbCore, "SELECT COUNT(*) FROM scratch;", {}, -1);
    }
    // Rows as another connection sees them: only what is committed.
    int CommittedRows()
    {
        // A new connection on each call, with no transaction of the store's, so SQLite shows it
        // committed data only.
        TSqlConnection Other;
        Other.SetDatabaseName(Store().DbPath("core.db"));
        Other.Open();
        TSqlQuery Query(Other, "SELECT COUNT(*) FROM scratch;");
        Query.Open();
        return Query.AsIntegerAt(0);
    }
    void Insert(const std::string &AValue)
    {
        // Binds the single value to :p1. Outside a write scope this commits by itself; inside one
        // it joins the open transaction, as ExecSqlInsideAnAtomicWriteJoinsIt shows.
        Store().Sql().ExecSQL(TDbKind::dbCore, "INSERT INTO scratch(v) VALUES(:p1);", {AValue});
    }
    // True only while a write transaction is open on the core file. The read tests show a query
    // never sets it.
    bool Active() { return Store().Sql().GetTx(TDbKind::dbCore).Active(); }

    // The store's commits, counted from where a test sets it to 0.
    int FCommits = 0;
};

// After stepping past the last row, the store's cursor must no longer lock the file. Another
// connection's BEGIN EXCLUSIVE succeeds only when no other connection holds a read lock.
TEST_F(TGenericSqlTest, AReadHoldsNoTransactionAndLetsGoOfTheFileAfterItsLastRow)
{
    Insert("a");
    auto Query = Store().Sql().OpenQuery(TDbKind::dbCore, "SELECT v FROM scratch;");
    EXPECT_FALSE(Active());
    EXPECT_EQ(Query->AsString("v"), "a");
    Query->Next();
    EXPECT_TRUE(Query->Eof());
    // The result set is still held, yet another program may write the file at once.
    TSqlConnection Other;
    Other.SetDatabaseName(Store().DbPath("core.db"));
    Other.Open();
    // If the store still held its statement's shared lock, this exclusive transaction would fail
    // as busy and the call would throw.
    EXPECT_NO_THROW(Other.ExecuteDirect("BEGIN EXCLUSIVE; INSERT INTO scratch(v) VALUES('b'); "
                                        "COMMIT;"));
    // 2 rows: 'a' written by the store and 'b' written by the other connection.
    EXPECT_EQ(Rows(), 2);
}

// An autocommitted write (Insert("c")) leaves the open result set readable, but a rollback ends
// it. Reading it after the rollback raises instead of returning old rows.
TEST_F(TGenericSqlTest, AResultSetOutlivesACommitButNotARollback)
{
    Insert("a");
    Insert("b");
    auto Query = Store().Sql().OpenQuery(TDbKind::dbCore, "SELECT v FROM scratch ORDER BY id;");
    Insert("c");
    EXPECT_EQ(Query->AsString("v"), "a");
    {
        // A write scope left without its commit rolls back.
        TDbWriteScope Write(Store());
    }
    // The query was positioned on 'a' before the scope rolled back, so any read of it now must
    // raise.
    try {
        Query->AsString("v");
        FAIL() << "a result set ended by a rollback must not be read";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(),
                     "The result set was closed by a commit or rollback on its database.");
    }
}

// Two InTransaction writes in one scope are undone together when the scope ends without Commit. A
// second scope then commits one row.
TEST_F(TGenericSqlTest, AtomicWriteCommitsOnceAndRollsBackWhole)
{
    {
        // Opens the write transaction that both InTransaction calls below need. Without it they
        // raise, as InTransactionCallsNeedAnActiveTransaction shows.
        TDbWriteScope Write(Store());
        Store().Sql().ExecSQLInTransaction(TDbKind::dbCore, "INSERT INTO scratch(v) VALUES(:p1);",
                                           {"a"});
        Store().Sql().ExecDirectInTransaction(TDbKind::dbCore,
                                              "INSERT INTO scratch(v) VALUES('b');");
        // Reads on the same database see the uncommitted rows; others do not.
        EXPECT_EQ(Rows(), 2);
        // 0 shows neither row has reached the file while the scope is open.
        EXPECT_EQ(CommittedRows(), 0);
    }
    // The scope ended without Commit, so both 'a' and 'b' are gone, even from the store's own
    // view.
    EXPECT_EQ(Rows(), 0);

    TDbWriteScope Write(Store());
    Store().Sql().ExecSQLInTransaction(TDbKind::dbCore, "INSERT INTO scratch(v) VALUES(:p1);",
                                       {"c"});
    // 1 row: only 'c', since 'a' and 'b' were rolled back above.
    Write.Commit();
    EXPECT_EQ(CommittedRows(), 1);
}

// A failing plain ExecSQL inside a scope ends the whole transaction at once. That undoes the
// earlier 'a' too, and leaves nothing active while Write is still in scope.
TEST_F(TGenericSqlTest, FailingExecSqlInsideAtomicWriteRollsItBack)
{
    TDbWriteScope Write(Store());
    Store().Sql().ExecSQLInTransaction(TDbKind::dbCore, "INSERT INTO scratch(v) VALUES(:p1);",
                                       {"a"});
    // The statement fails because the table does not exist. That failure rolls back the scope's
    // transaction, not just this statement.
    EXPECT_THROW(Store().Sql().ExecSQL(TDbKind::dbCore, "INSERT INTO missing_table VALUES(1);"),
                 EPosError);
    EXPECT_FALSE(Active());
    // 0 rather than 1: the earlier successful insert was undone with the failed one.
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(CommittedRows(), 0);
}

// Plain ExecSQL inside a scope joins it instead of committing alone. Both rows stay invisible to
// other connections (0) until Commit, then appear together (2).
TEST_F(TGenericSqlTest, ExecSqlInsideAnAtomicWriteJoinsIt)
{
    TDbWriteScope Write(Store());
    Store().Sql().ExecSQLInTransaction(TDbKind::dbCore, "INSERT INTO scratch(v) VALUES(:p1);",
                                       {"a"});
    Insert("b");
    EXPECT_EQ(CommittedRows(), 0);
    Write.Commit();
    EXPECT_EQ(CommittedRows(), 2);
}

// Inner scopes join the outermost one. An inner Commit publishes nothing, and an inner scope left
// without Commit undoes the outer work and makes the outer Commit raise.
TEST_F(TGenericSqlTest, NestedWritesCommitWithTheOutermostAndFailAsOne)
{
    {
        TDbWriteScope Outer(Store());
        Insert("a");
        {
            // This inner scope names the sales kind, yet Insert writes core. The 0 below shows its
            // Commit still waits for the outer scope.
            TDbWriteScope Inner(Store(), TDbKind::dbSales);
            Insert("b");
            Inner.Commit();
        }
        EXPECT_EQ(CommittedRows(), 0);
        Outer.Commit();
    }
    // 2 rows, 'a' and 'b', both committed by the one outer Commit.
    EXPECT_EQ(CommittedRows(), 2);

    // An inner write left without its commit undoes the outer one too.
    TDbWriteScope Outer(Store());
    Insert("c");
    {
        // Left without Commit: this rolls back the outer transaction, including 'c'.
        TDbWriteScope Inner(Store());
    }
    EXPECT_FALSE(Active());
    try {
        // The outer transaction was already undone, so its Commit raises instead of writing.
        Outer.Commit();
        FAIL() << "the operation was undone";
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), "There is no active database write transaction.");
    }
    // 2 rows: the earlier committed pair survives and 'c' is gone.
    EXPECT_EQ(Rows(), 2);
}

// One write scope spans the core and sales files. Left uncommitted, neither file changes;
// committed, each file gets its row, with the commit hook firing once for both.
TEST_F(TGenericSqlTest, AWriteOverSeveralFilesCommitsOnceOrNotAtAll)
{
    // Counts through a caller-given connection opened straight on sales.db, so the result reflects
    // that file alone.
    const auto SalesRows = [](TSqlConnection &AConnection) {
        TSqlQuery Query(AConnection, "SELECT COUNT(*) FROM scratch_sales;");
        Query.Open();
        return Query.AsIntegerAt(0);
    };
    // The dbSales kind sends the statement to sales.db. The direct connection below finds the
    // table there.
    Store().Sql().ExecDirect(TDbKind::dbSales, "CREATE TABLE scratch_sales(v TEXT);");
    TSqlConnection SalesFile;
    SalesFile.SetDatabaseName(Store().DbPath("sales.db"));
    SalesFile.Open();
    // The table went to the sales file, not the core one.
    EXPECT_EQ(SalesRows(SalesFile), 0);

    {
        TDbWriteScope Write(Store());
        Insert("a");
        // A second kind inside the same scope joins the same transaction rather than committing on
        // its own.
        Store().Sql().ExecSQL(TDbKind::dbSales, "INSERT INTO scratch_sales(v) VALUES('a');");
    }
    // Both 0: leaving the scope without Commit undid the write in both files.
    EXPECT_EQ(CommittedRows(), 0);
    EXPECT_EQ(SalesRows(SalesFile), 0);

    // Reset so that only the commit of the next scope is counted.
    FCommits = 0;
    {
        TDbWriteScope Write(Store());
        Insert("b");
        Store().Sql().ExecSQL(TDbKind::dbSales, "INSERT INTO scratch_sales(v) VALUES('b');");
        Write.Commit();
    }
    // The hook fired once, so the two files commit together and not once per file.
    EXPECT_EQ(FCommits, 1);
    EXPECT_EQ(CommittedRows(), 1);
    EXPECT_EQ(SalesRows(SalesFile), 1);
}

TEST_F(TGenericSqlTest, StatementsOfAKindLandInItsFile)
{
    struct TCase {
        const char *Sql;
        const char *Expected;
    };
    // For example, "CREATE TABLE IF NOT EXISTS t (a)" becomes "... s.t (a)". An index gets the
    // prefix on its own name ("s.i on t(a)"), not on its table. A name inside a quoted literal
    // ('sqlite_master_x') is never touched.
    const TCase Cases[] = {
        {"CREATE TABLE IF NOT EXISTS t (a)", "CREATE TABLE IF NOT EXISTS s.t (a)"},
        {"create unique index if not exists i on t(a);",
         "create unique index if not exists s.i on t(a);"},
        {"DROP TRIGGER IF EXISTS trg;", "DROP TRIGGER IF EXISTS trg;"},
        {"ALTER TABLE t ADD COLUMN b", "ALTER TABLE s.t ADD COLUMN b"},
        {"PRAGMA table_info(t);", "PRAGMA s.table_info(t);"},
        {"CREATE TEMP TABLE t (a)", "CREATE TEMP TABLE t (a)"},
        {"CREATE TABLE main.t (a)", "CREATE TABLE main.t (a)"},
        {"SELECT name FROM sqlite_master WHERE name='sqlite_master_x'",
         "SELECT name FROM s.sqlite_master WHERE name='sqlite_master_x'"},
        {"SELECT 1 FROM temp.sqlite_master", "SELECT 1 FROM temp.sqlite_master"},
        {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (1)"},
    };
    // Prints the input SQL on failure, so the failing case can be named.
    for (const TCase &Case : Cases)
        EXPECT_EQ(QualifySqlForSchema(Case.Sql, "s"), Case.Expected) << Case.Sql;
}

// Another connection holds a read lock for 300 ms. The store's write must wait for it instead of
// failing as busy, and then commit, giving 2 rows.
TEST_F(TGenericSqlTest, AWriteWaitsForAnotherProgramsReadToEnd)
{
    Insert("a");
    TSqlConnection Reader;
    Reader.SetDatabaseName(Store().DbPath("core.db"));
    Reader.Open();
    // BEGIN is deferred, so the SELECT takes a shared lock that lasts until the COMMIT the thread
    // sends.
    Reader.ExecuteDirect("BEGIN; SELECT COUNT(*) FROM scratch;");
    std::thread Release([&Reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Reader.ExecuteDirect("COMMIT;");
    });
    // Blocks until the reader commits, about 300 ms later. A throw here would mean the store gave
    // up waiting for the lock.
    EXPECT_NO_THROW(Insert("b"));
    Release.join();
    EXPECT_EQ(CommittedRows(), 2);
}

// A reader that outlasts the wait makes the commit fail: the operation is undone, and the next
// write is a transaction of its own, not part of the failed one.
TEST_F(TGenericSqlTest, ACommitThatCannotGetTheFileUndoesItsOperation)
{
    // This reader keeps its lock until after the commit attempt, so the store can never get the
    // file to write it.
    TSqlConnection Reader;
    Reader.SetDatabaseName(Store().DbPath("core.db"));
    Reader.Open();
    Reader.ExecuteDirect("BEGIN; SELECT COUNT(*) FROM scratch;");
    {
        TDbWriteScope Write(Store());
        Insert("a");
        // Commit raises once its wait for the lock runs out, so this test lasts at least that
        // long.
        EXPECT_THROW(Write.Commit(), EPosError);
    }
    // The failed commit also ended the transaction; nothing is left open for later writes to join.
    EXPECT_FALSE(Active());
    Reader.ExecuteDirect("COMMIT;");
    Insert("b");
    EXPECT_FALSE(Active());
    // 1 row: only 'b'. The failed operation's 'a' was undone, and 'b' committed on its own.
    EXPECT_EQ(CommittedRows(), 1);
}

// Each call needs a transaction that is not there. Scope calls raise "required" or "no active"
// messages, and the sales transaction calls raise "not active".
TEST_F(TGenericSqlTest, InTransactionCallsNeedAnActiveTransaction)
{
    struct TCase {
        const char *Name;
        std::function<void()> Call;
        const char *Message;
    };
    const std::vector<TCase> Cases = {
        {"ExecSQLInTransaction",
         [&] { Store().Sql().ExecSQLInTransaction(TDbKind::dbCore, "DELETE FROM scratch;"); },
         "A database write transaction is required."},
        {"ExecDirectInTransaction",
         [&] { Store().Sql().ExecDirectInTransaction(TDbKind::dbCore, "DELETE FROM scratch;"); },
         "A database write transaction is required."},
        {"a scope's commit after its write was undone",
         [&] {
             TDbWriteScope Outer(Store());
             {
                 TDbWriteScope Inner(Store());
             }
             Outer.Commit();
         },
         "There is no active database write transaction."},
        {"ExecSalesTransactionSQL", [&] { Store().Sql().ExecSalesTransactionSQL("SELECT 1;"); },
         "The sales transaction is not active."},
        {"QuerySalesTransactionInt64",
         [&] { Store().Sql().QuerySalesTransactionInt64("SELECT 1;", {}, 0); },
         "The sales transaction is not active."},
    };
    // ADD_FAILURE rather than FAIL, so one case that does not raise still lets the remaining cases
    // run.
    for (const TCase &Case : Cases) {
        // Make sure every database is idle first.
        for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind)
            EndOpenTransaction(Store(), static_cast<TDbKind>(Kind));
        try {
            Case.Call();
            ADD_FAILURE() << Case.Name << " did not raise";
        } catch (const EPosError &Error) {
            // The case name labels a mismatched message.
            EXPECT_STREQ(Error.what(), Case.Message) << Case.Name;
        }
    }
    // A scope left when its write is already undone does nothing.
    EXPECT_NO_THROW({
        TDbWriteScope Outer(Store());
        {
            TDbWriteScope Inner(Store());
        }
    });
}

// A read opens no transaction that InTransaction calls could join. Only a write scope on sales
// lets the sales transaction query run, and it then returns the query's value.
TEST_F(TGenericSqlTest, AReadIsNoWriteForInTransactionCalls)
{
    // A read on core. If it left a transaction behind, the ExecSQLInTransaction below would
    // succeed instead of raising.
    Rows();
    EXPECT_THROW(Store().Sql().ExecSQLInTransaction(TDbKind::dbCore,
                                                    "INSERT INTO scratch(v) VALUES(:p1);", {"a"}),
                 EPosError);
    // The same for sales: this read must not make the sales transaction active.
    Store().Sql().QueryInteger(TDbKind::dbSales, "SELECT 1;", {}, 0);
    EXPECT_THROW(Store().Sql().QuerySalesTransactionInt64("SELECT 7;", {}, 0), EPosError);
    TDbWriteScope Write(Store(), TDbKind::dbSales);
    // 7 comes from the query, not from the 0 default, because the scope opened the sales
    // transaction.
    EXPECT_EQ(Store().Sql().QuerySalesTransactionInt64("SELECT 7;", {}, 0), 7);
}

// The default is returned only when the query yields no row. A row holding NULL yields the type's
// empty value. MAX over an empty table is one NULL row, so the result is 0, not 5.
TEST_F(TGenericSqlTest, ScalarQueriesUseTheDefaultOnlyWithoutARow)
{
    EXPECT_EQ(Store().Sql().QueryInteger(TDbKind::dbCore, "SELECT MAX(id) FROM scratch;", {}, 5),
              0);
    EXPECT_EQ(Store().Sql().QueryInteger(TDbKind::dbCore, "SELECT id FROM scratch;", {}, 5), 5);
    EXPECT_EQ(Store().Sql().QueryString(TDbKind::dbCore, "SELECT v FROM scratch;", {}, "none"),
              "none");
    EXPECT_EQ(Store().Sql().QueryString(TDbKind::dbCore, "SELECT NULL;", {}, "none"), "");
    // 1.23456 × 10000 = 12345.6, which rounds to the raw value 12346. Currency keeps four decimal
    // places.
    EXPECT_EQ(Store().Sql().QueryCurrency(TDbKind::dbCore, "SELECT 1.23456;", {}, Currency()),
              Currency::FromRaw(12346));
    EXPECT_EQ(Store().Sql().QueryCurrency(TDbKind::dbCore, "SELECT n FROM scratch;", {},
                                          Currency::FromRaw(7)),
              Currency::FromRaw(7));
}

// Each bound C++ type maps to a SQLite storage class. Currency raw 12345 is stored as the real
// 1.2345 (raw / 10000), and 5000000000, beyond 32 bits, stays an integer.
TEST_F(TGenericSqlTest, ValuesBindByKind)
{
    Store().Sql().ExecDirect(TDbKind::dbCore, "CREATE TABLE kinds(a, b, c, d, e, f, g, h);");
    Store().Sql().ExecSQL(TDbKind::dbCore,
                          "INSERT INTO kinds VALUES(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8);",
                          {int32_t(-3), true, 'x', 1.5, std::string("text"),
                           Currency::FromRaw(12345), int64_t(5000000000), nullptr});
    auto Query = Store().Sql().OpenQuery(
        TDbKind::dbCore, "SELECT typeof(a),typeof(b),b,typeof(c),c,typeof(d),typeof(e),"
                         "typeof(f),f,typeof(g),g,typeof(h) FROM kinds;");
    // Lines up with the twelve selected columns. bool is stored as integer 1, char as one-letter
    // text, and nullptr as null.
    const std::vector<std::string> Expected = {"integer", "integer", "1",          "text",
                                               "x",       "real",    "text",       "real",
                                               "1.2345",  "integer", "5000000000", "null"};
    for (int Index = 0; Index < static_cast<int>(Expected.size()); ++Index)
        EXPECT_EQ(Query->AsStringAt(Index), Expected[static_cast<size_t>(Index)]) << Index;
}

// Two values but only :p1 in the SQL. The call raises and inserts nothing, so Rows() stays 0.
TEST_F(TGenericSqlTest, MissingPlaceholderRaises)
{
    EXPECT_THROW(
        Store().Sql().ExecSQL(TDbKind::dbCore, "INSERT INTO scratch(v) VALUES(:p1);", {"a", "b"}),
        EPosError);
    EXPECT_EQ(Rows(), 0);
}

// Column names match regardless of case ("V" finds v). An unknown table gives false rather than
// raising.
TEST_F(TGenericSqlTest, ColumnExistsIgnoresCaseAndMissingTables)
{
    EXPECT_TRUE(Store().Sql().ColumnExists(TDbKind::dbCore, "scratch", "V"));
    EXPECT_FALSE(Store().Sql().ColumnExists(TDbKind::dbCore, "scratch", "w"));
    EXPECT_FALSE(Store().Sql().ColumnExists(TDbKind::dbCore, "no_such_table", "v"));
}

// Inside an operation's reads the schema the connection holds answers without a statement;
// outside them a read does, so a table another program made is never missed either way.
TEST_F(TGenericSqlTest, ATableAnotherProgramMakesIsSeenInsideAndOutsideAnOperationsReads)
{
    // Checked outside any read scope, before another connection makes the table.
    EXPECT_FALSE(Store().Sql().TableExists(TDbKind::dbSales, "probe"));
    TSqlConnection Other;
    Other.SetDatabaseName(Store().DbPath("sales.db"));
    Other.Open();
    // Made by a separate connection, so the store can learn of it only from the file.
    Other.ExecuteDirect("CREATE TABLE probe (v INTEGER)");
    EXPECT_TRUE(Store().Sql().TableExists(TDbKind::dbSales, "probe"));

    const TDbReadScope Reads(Store());
    // bills exists and is empty in a started store's sales file. A missing table would raise, not
    // return the -1 default.
    EXPECT_EQ(Store().Sql().QueryInteger(TDbKind::dbSales, "SELECT COUNT(*) FROM bills;", {}, -1),
              0);
    EXPECT_TRUE(Store().Sql().TableExists(TDbKind::dbSales, "probe"));
    EXPECT_FALSE(Store().Sql().TableExists(TDbKind::dbSales, "no_such_table"));
    // Looks only in the named kind's file: probe is in sales, not catalog, while catalog's own
    // products table is found.
    EXPECT_FALSE(Store().Sql().TableExists(TDbKind::dbCatalog, "probe"));
    EXPECT_TRUE(Store().Sql().TableExists(TDbKind::dbCatalog, "products"));
}

// Any kind value outside the known ones falls back to core. 42 returns the very same connection
// object, and -1 runs on core, where scratch has 0 rows, not the -1 default.
TEST_F(TGenericSqlTest, KindOutsideTheSevenSelectsCore)
{
    EXPECT_EQ(&Store().Sql().GetConn(static_cast<TDbKind>(42)),
              &Store().Sql().GetConn(TDbKind::dbCore));
    EXPECT_EQ(Store().Sql().QueryInteger(static_cast<TDbKind>(-1), "SELECT COUNT(*) FROM scratch;",
                                         {}, -1),
              0);
}

// A worker's reader: the committed rows of the same files, no write, and only its own reads
// ended.
TEST_F(TGenericSqlTest, AReaderReadsTheSameFilesWritesNothingAndEndsOnlyItsOwnReads)
{
    Insert("a");
    // A separate read-only store object on the same folder and clock. It sees only what the main
    // store has committed.
    const std::unique_ptr<TStore> Reader = OpenStoreReader(Store().BaseDir(), Store().Clock());
    EXPECT_EQ(Reader->Sql().QueryInteger(TDbKind::dbCore, "SELECT COUNT(*) FROM scratch;", {}, -1),
              1);
    // The reader refuses writes, and CommittedRows below confirms nothing reached the file.
    EXPECT_THROW(Reader->Sql().ExecSQL(TDbKind::dbCore, "INSERT INTO scratch(v) VALUES('b');"),
                 EPosError);
    EXPECT_EQ(CommittedRows(), 1);

    // A read holds no transaction, on the reader as on the store.
    Reader->Sql().QueryInteger(TDbKind::dbCore, "SELECT COUNT(*) FROM scratch;", {}, -1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(Reader->Sql().GetTx(TDbKind::dbCore).Active());
    // Ends the reader's reads only. The transaction state stays inactive, and the main store's
    // write below is not affected.
    Reader->EndReads();
    EXPECT_FALSE(Reader->Sql().GetTx(TDbKind::dbCore).Active());
    {
        TDbWriteScope Write(Store());
        Insert("b");
        // EndReads inside an open write scope ends only reads; the write transaction stays active
        // until Commit.
        Store().EndReads();
        EXPECT_TRUE(Active());
        Write.Commit();
    }
    // The reader holds no lock, so the main thread's write commits.
    Insert("c");
    // 3 rows, a, b and c, including rows committed after the reader was opened.
    EXPECT_EQ(Reader->Sql().QueryInteger(TDbKind::dbCore, "SELECT COUNT(*) FROM scratch;", {}, -1),
              3);

    try {
        // A folder without the data files must fail to open.
        OpenStoreReader(FDir->Path() + "elsewhere/", SystemClock());
        ADD_FAILURE() << "A folder without the files opened.";
    } catch (const EPosError &Error) {
        // rfind(..., 0) == 0 is a starts-with test: the error names the file it failed on,
        // core.db.
        EXPECT_EQ(std::string(Error.what()).rfind("core.db: ", 0), 0u) << Error.what();
    }
}

// --- start-up and the fresh-install marker ---

class TStartUpTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder; the store keeps its files in its data/ subfolder.
    TTempDir FDir;
    std::string DataDir() { return FDir.Path() + "data/"; }
    std::string Marker() { return DataDir() + TStore::FRESH_INSTALL_PENDING_FILE; }
};

// Constructing a store touches no file. InitAll creates the folder and all seven files, reports a
// fresh install, and leaves neither the marker nor a .tmp file beside it.
TEST_F(TStartUpTest, FirstStartCreatesFolderFilesAndClearsMarker)
{
    TStore Store(FDir.Path());
    EXPECT_FALSE(Store.FreshInstallation());
    EXPECT_FALSE(PathExists(DataDir())) << "creating the store touches no file";
    Store.InitAll();
    EXPECT_TRUE(Store.FreshInstallation());
    for (const std::string &File : DATABASE_FILES)
        EXPECT_TRUE(FileExists(DataDir() + File)) << File;
    EXPECT_FALSE(PathExists(Marker()));
    EXPECT_FALSE(PathExists(Marker() + ".tmp"));
}

// The marker holds exactly the signature, with no line end. Clearing an absent marker raises,
// because the clear expects the marker it wrote.
TEST_F(TStartUpTest, MarkerIsExactlyTheSignature)
{
    TStore Store(FDir.Path());
    TStoreTestAccess::EnsureDataDir(Store);
    TStoreTestAccess::WriteFreshInstallMarker(Store);
    EXPECT_EQ(ReadFileText(Marker()), "ZELKO_EPOS_FRESH_INSTALL_V1");
    EXPECT_TRUE(TStoreTestAccess::FreshInstallMarkerIsValid(Store));
    TStoreTestAccess::ClearFreshInstallMarker(Store);
    EXPECT_FALSE(PathExists(Marker()));
    try {
        // The marker is already gone, so this second clear reports that it changed.
        TStoreTestAccess::ClearFreshInstallMarker(Store);
        FAIL();
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(),
                     "The fresh-install marker changed before initialization completed.");
    }
}

// Fresh means no data files existed, or files exist beside an exactly valid marker (an interrupted
// first run). A marker that differs at all, even at the same length or by a trailing line end,
// counts as invalid; beside existing files it is left as found, and the start is not fresh.
TEST_F(TStartUpTest, MarkerCases)
{
    struct TCase {
        const char *Name;
        bool FilesExist;
        const char *MarkerContent; // nullptr: no marker
        bool ExpectFresh;
        const char *ExpectMarkerAfter; // nullptr: gone
    };
    const std::vector<TCase> Cases = {
        {"new install", false, nullptr, true, nullptr},
        {"new install over a stale valid marker", false, "ZELKO_EPOS_FRESH_INSTALL_V1", true,
         nullptr},
        {"new install over an invalid marker", false, "ZELKO_EPOS_FRESH_INSTALL_V2", true, nullptr},
        {"interrupted first run", true, "ZELKO_EPOS_FRESH_INSTALL_V1", true, nullptr},
        {"ordinary start", true, nullptr, false, nullptr},
        {"invalid marker of the right size is left alone", true, "ZELKO_EPOS_FRESH_INSTALL_XX",
         false, "ZELKO_EPOS_FRESH_INSTALL_XX"},
        {"marker with a line end is invalid", true, "ZELKO_EPOS_FRESH_INSTALL_V1\n", false,
         "ZELKO_EPOS_FRESH_INSTALL_V1\n"},
    };
    for (const TCase &Case : Cases) {
        TTempDir Dir;
        const std::string Data = Dir.Path() + "data/";
        // A full first start creates the files and removes its own marker before the case writes
        // its marker.
        if (Case.FilesExist) {
            TStore First(Dir.Path());
            First.InitAll();
        }
        // Made even when no files exist, so a marker can be written into the folder.
        ForceDirectories(Data);
        if (Case.MarkerContent)
            WriteFileText(Data + TStore::FRESH_INSTALL_PENDING_FILE, Case.MarkerContent);
        TStore Store(Dir.Path());
        Store.InitAll();
        EXPECT_EQ(Store.FreshInstallation(), Case.ExpectFresh) << Case.Name;
        const std::string MarkerPath = Data + TStore::FRESH_INSTALL_PENDING_FILE;
        if (Case.ExpectMarkerAfter)
            EXPECT_EQ(ReadFileText(MarkerPath), Case.ExpectMarkerAfter) << Case.Name;
        else
            EXPECT_FALSE(PathExists(MarkerPath)) << Case.Name;
    }
}

// A backup job reading the data folder as the till starts: each file held by another
// program's read for two seconds in turn, and the start waits for it instead of failing.
TEST_F(TStartUpTest, AStartWaitsForAnotherProgramReadingAFile)
{
    {
        // First start creates all files, so each loop pass below is an ordinary start.
        TStore First(FDir.Path());
        First.InitAll();
    }
    // For each file in turn, another connection holds a read on that file for two seconds. Both
    // InitAll and a bill write must wait rather than throw.
    for (const std::string &File : DATABASE_FILES) {
        TSqlConnection Reader;
        Reader.SetDatabaseName(DataDir() + File);
        Reader.Open();
        // sqlite_master is in every SQLite file, so this read works on any of the seven.
        Reader.ExecuteDirect("BEGIN; SELECT COUNT(*) FROM sqlite_master;");
        std::thread Release([&Reader] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            Reader.ExecuteDirect("COMMIT;");
        });
        TStore Store(FDir.Path());
        EXPECT_NO_THROW(Store.InitAll()) << File;
        EXPECT_NO_THROW(Store.Sales().CreateBill(1, "Admin", false)) << File;
        Release.join();
    }
}

// One missing file with the others present is not fresh. The start recreates the file but keeps
// FreshInstallation false.
TEST_F(TStartUpTest, SomeFilesMissingIsNotAFreshInstall)
{
    {
        TStore First(FDir.Path());
        First.InitAll();
    }
    std::filesystem::remove(DataDir() + "catalog.db");
    TStore Store(FDir.Path());
    Store.InitAll();
    EXPECT_FALSE(Store.FreshInstallation());
    EXPECT_TRUE(FileExists(DataDir() + "catalog.db"));
}

// A plain file named data occupies the folder's path, so the folder cannot be made and InitAll
// raises with this message.
TEST_F(TStartUpTest, DataFolderThatCannotBeMadeStopsTheStart)
{
    WriteFileText(FDir.Path() + "data", "a file where the folder should be");
    TStore Store(FDir.Path());
    try {
        Store.InitAll();
        FAIL();
    } catch (const EPosError &Error) {
        EXPECT_STREQ(Error.what(), "Unable to create the till data directory.");
    }
}

// The permission bits of a file or folder.
mode_t ModeOf(const std::string &APath)
{
    struct stat Status {};
    // 07777 keeps the permission, setuid, setgid and sticky bits. A failed stat gives 0, so a
    // missing path never matches an expected mode.
    return stat(APath.c_str(), &Status) == 0 ? (Status.st_mode & 07777) : 0;
}

// Sales and staff stay with the till's user whatever the umask lets through; files already
// there keep the mode someone gave them.
TEST_F(TStartUpTest, AFreshDataFolderIsForTheTillsUserAlone)
{
    // Umask 022 would still let group and others read new files (0644) and folders (0755). The
    // store must narrow them to 0600 and 0700 itself.
    const mode_t OldMask = umask(022);
    const std::string Base = FDir.Path() + "till/";
    {
        TStore Store(Base);
        Store.InitAll();
        Store.Sales().CreateBill(1, "Admin", false);
    }
    // The base folder the store made is 0700 as well, not only data/.
    EXPECT_EQ(ModeOf(Base), 0700u);
    EXPECT_EQ(ModeOf(Base + "data/"), 0700u);
    for (const std::string &File : DATABASE_FILES)
        EXPECT_EQ(ModeOf(Base + "data/" + File), 0600u) << File;

    // A write in progress: SQLite's journal beside the file.
    TSqlConnection Writer;
    Writer.SetDatabaseName(Base + "data/sales.db");
    Writer.Open();
    // The write makes SQLite create sales.db-journal, which SQLite gives the database file's
    // permissions, so it is 0600 too.
    Writer.ExecuteDirect("BEGIN IMMEDIATE; CREATE TABLE scratch(id INTEGER);");
    EXPECT_EQ(ModeOf(Base + "data/sales.db-journal"), 0600u);
    Writer.ExecuteDirect("ROLLBACK;");
    Writer.Close();

    // core.db is widened to 0644 and catalog.db deleted. The restart must keep core.db's mode and
    // create catalog.db at 0600.
    chmod((Base + "data/core.db").c_str(), 0644);
    std::filesystem::remove(Base + "data/catalog.db");
    {
        TStore Store(Base);
        Store.InitAll();
    }
    EXPECT_EQ(ModeOf(Base + "data/core.db"), 0644u);
    EXPECT_EQ(ModeOf(Base + "data/catalog.db"), 0600u);
    // Restores the umask the process had before the test.
    umask(OldMask);
}

// NewStableGuid returns 36 characters: dashes at 8, 13, 18 and 23, giving groups of 8-4-4-4-12,
// with lower-case hex digits elsewhere. A second call returns a different value.
TEST(StableGuidTest, IsLowerCaseHexInFiveGroups)
{
    const std::string First = NewStableGuid();
    ASSERT_EQ(First.size(), 36u);
    for (size_t Index = 0; Index < First.size(); ++Index) {
        if (Index == 8 || Index == 13 || Index == 18 || Index == 23)
            EXPECT_EQ(First[Index], '-');
        else
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(First[Index])) &&
                        !std::isupper(static_cast<unsigned char>(First[Index])));
    }
    // Two calls in a row return different values.
    EXPECT_NE(First, NewStableGuid());
}

} // namespace
