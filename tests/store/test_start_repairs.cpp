// The repairs and normalisations every start runs. Each one reads and rewrites only the rows
// it changes, yet a start leaves exactly what the plain statements, run over every row, leave;
// and a start on a store that needs no repair writes nothing at all.
#include "uStoreTestAccess.h"
#include "uTestSupport.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace {

// The three audit triggers of the sales database: their SQL is read by name, dropped and
// re-created in this order.
const char *const AUDIT_TRIGGERS[] = {"trg_bill_audit_insert", "trg_bill_audit_update",
                                      "trg_bill_audit_delete"};

// The repairs of one database as plain statements over every row, in the order a start runs
// them. "TRIGGERS" and "BACKFILL" stand for the audit triggers' re-creation and the audit pass.
const std::map<std::string, std::vector<std::string>> PLAIN_REPAIRS = {
    {"users.db",
     {"UPDATE users SET user_type = CASE   WHEN user_number = 1 THEN 'ADMIN'   WHEN is_manager "
      "<> 0 AND (TRIM(COALESCE(user_type, '')) = '' OR UPPER(user_type) = 'STANDARD') THEN "
      "'MANAGER'   WHEN TRIM(COALESCE(user_type, '')) = '' THEN 'STANDARD'   ELSE "
      "UPPER(user_type) END;",
      "UPDATE users SET is_manager = CASE WHEN UPPER(user_type) IN ('ADMIN','MANAGER') THEN 1 "
      "ELSE 0 END;",
      "UPDATE users SET login_code = CAST(user_number AS TEXT) WHERE TRIM(COALESCE(login_code, "
      "'')) = '';",
      "UPDATE users SET allow_refunds = 1, allow_x_read = 1, allow_y_read = 1, allow_no_sale = "
      "1 WHERE UPPER(user_type) = 'ADMIN';",
      "UPDATE users SET allow_refunds = 1, allow_x_read = 1 WHERE UPPER(user_type) = 'MANAGER' "
      "AND (allow_refunds = 0 OR allow_x_read = 0);"}},
    {"catalog.db",
     {"UPDATE products SET sales_department=UPPER(TRIM(sales_department));",
      "UPDATE products SET sales_department_id=COALESCE((SELECT id FROM sales_departments WHERE "
      "department_code=products.sales_department LIMIT 1),0) WHERE sales_department_id=0 AND "
      "sales_department<>'';"}},
    {"modifiers.db",
     {"UPDATE modifiers SET modifier_type='ADDON' WHERE TRIM(COALESCE(modifier_type, ''))='';"}},
    {"sales.db",
     {"UPDATE bills SET display_bill_no=bill_no WHERE display_bill_no<=0;",
      "UPDATE bills SET business_date=date(opened_at) WHERE business_date='';", "TRIGGERS",
      "BACKFILL",
      "UPDATE online_order_receipts SET print_state='FAILED_UNKNOWN',print_message='The previous "
      "automatic print outcome is unknown; it will not be printed again automatically.',"
      "message=CASE WHEN message='' THEN 'Automatic print outcome unknown.' ELSE message || ' "
      "Automatic print outcome unknown.' END,ack_pending=1,updated_at=datetime('now') WHERE "
      "print_state='ATTEMPTING';"}},
};

// Replaces every occurrence of AFrom and returns the copy, so Replaced("NEW.a,NEW.b", "NEW.",
// "b.") gives "b.a,b.b".
std::string Replaced(std::string AText, const std::string &AFrom, const std::string &ATo)
{
    // Each search resumes just past the inserted text, so a replacement that itself contains AFrom
    // is not scanned again.
    for (size_t At = AText.find(AFrom); At != std::string::npos;
         At = AText.find(AFrom, At + ATo.size()))
        AText.replace(At, AFrom.size(), ATo);
    return AText;
}

// The audit pass over every bill, with the insert trigger's own column mapping.
std::string PlainBackfill(const std::string &AInsertTriggerSql)
{
    // Takes the trigger body after " BEGIN " (seven characters) up to the last ");". Turning
    // "VALUES (" into "SELECT " makes the kept closing parenthesis unnecessary, giving "INSERT OR
    // IGNORE INTO ... (cols) SELECT b.x, ... FROM bills b;". This holds only while the body is one
    // INSERT ... VALUES (...) statement. With IGNORE, rows the audit table's constraints already
    // hold stay as they are.
    const size_t Begin = AInsertTriggerSql.find(" BEGIN ") + 7;
    std::string Sql = AInsertTriggerSql.substr(Begin, AInsertTriggerSql.rfind(");") - Begin);
    Sql = Replaced(Sql, "INSERT OR REPLACE", "INSERT OR IGNORE");
    Sql = Replaced(Sql, ") VALUES (", ") SELECT ");
    return Replaced(Sql, "NEW.", "b.") + " FROM bills b;";
}

// Runs every statement of PLAIN_REPAIRS on a copy of the data directory, database by database,
// expanding the two markers in place.
void RunPlainRepairs(const std::string &ADataDir,
                     const std::map<std::string, std::string> &ATriggerSql)
{
    for (const auto &[File, Statements] : PLAIN_REPAIRS) {
        TSqlConnection Connection;
        Connection.SetDatabaseName(ADataDir + File);
        Connection.Open();
        for (const std::string &Statement : Statements) {
            if (Statement == "TRIGGERS") {
                // Drops and re-creates each trigger from the text read off the store before it
                // stopped, so the copy ends with the same trigger SQL as the start. A name missing
                // from ATriggerSql throws.
                for (const char *Name : AUDIT_TRIGGERS)
                    Connection.ExecuteDirect(std::string("DROP TRIGGER IF EXISTS ") + Name + ";" +
                                             ATriggerSql.at(Name) + ";");
            } else if (Statement == "BACKFILL") {
                // The backfill reuses the insert trigger's own column mapping, so it stays in step
                // with whatever that trigger writes.
                Connection.ExecuteDirect(PlainBackfill(ATriggerSql.at("trg_bill_audit_insert")));
            } else {
                Connection.ExecuteDirect(Statement);
            }
        }
    }
}

// Controls what DumpStore leaves out or masks, so two stores written at different moments can be
// compared.
struct TDumpOptions {
    // Times written at or after this moment read "NOW", so two runs seconds apart compare.
    std::string NowFrom;
    bool SchemaVersion = true;
    // The start's own bookkeeping, which the plain statements do not keep.
    bool Markers = true;
};

// Every table of every database, each value quoted by SQLite (so 1, 1.0 and '1' differ), and
// the schema as SQLite keeps it.
std::string DumpStore(const std::string &ADataDir, const TDumpOptions &AOptions)
{
    // One line per schema entry and per table row, each prefixed with its file name, so a single
    // string comparison covers every database.
    std::string Dump;
    for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind) {
        const std::string File = TStore::DbFileName(static_cast<TDbKind>(Kind));
        TSqlConnection Connection;
        Connection.SetDatabaseName(ADataDir + File);
        Connection.Open();
        // Returns the first column of every row of ASql as text.
        const auto Rows = [&Connection](const std::string &ASql) {
            std::vector<std::string> Result;
            TSqlQuery Query(Connection, ASql);
            Query.Open();
            for (; !Query.Eof(); Query.Next())
                Result.push_back(Query.AsStringAt(0));
            return Result;
        };
        if (AOptions.SchemaVersion)
            Dump += File + " schema version " + Rows("PRAGMA schema_version;").front() + "\n";
        // Ordering by type and name keeps the dump stable. COALESCE covers entries with no SQL
        // text, whose sql column is NULL.
        for (const std::string &Row :
             Rows("SELECT type||' '||name||' '||tbl_name||' '||COALESCE(sql,'') "
                  "FROM sqlite_master ORDER BY type,name;"))
            Dump += File + " " + Row + "\n";
        for (const std::string &Table :
             Rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;")) {
            // sales_meta holds the start's own markers, which the plain statements never write.
            if (!AOptions.Markers && Table == "sales_meta")
                continue;
            std::string Values;
            // Builds quote(a)||'|'||quote(b)... from the table's columns. quote renders text in
            // single quotes and NULL as NULL, so a changed storage class shows up.
            for (const std::string &Column :
                 Rows("SELECT name FROM pragma_table_info('" + Table + "');"))
                Values += std::string(Values.empty() ? "" : "||'|'||") + "quote(" + Column + ")";
            // Ordering by rowid keeps rows in insertion order, so a rewritten value appears at the
            // same place in both dumps.
            for (std::string Row :
                 Rows("SELECT " + Values + " FROM " + Table + " ORDER BY rowid;")) {
                std::string Masked;
                // Splits the row on '|'. The <= condition lets the last cell, and a row with no
                // '|', be handled; Begin then passes Row.size() and the loop ends.
                for (size_t Begin = 0; Begin <= Row.size();) {
                    const size_t End = std::min(Row.find('|', Begin), Row.size());
                    const std::string Cell = Row.substr(Begin, End - Begin);
                    // A quoted 'YYYY-MM-DD HH:MM:SS' is 21 characters with its space at index 11.
                    // Such text compares in time order, so any stamp at or after NowFrom becomes
                    // NOW.
                    const bool Now = !AOptions.NowFrom.empty() && Cell.size() == 21 &&
                                     Cell[0] == '\'' && Cell[11] == ' ' &&
                                     Cell.substr(1, 19) >= AOptions.NowFrom;
                    // Rejoins the cells with '|', masked or not.
                    Masked += (Begin ? "|" : "") + (Now ? std::string("NOW") : Cell);
                    Begin = End + 1;
                }
                Dump += File + " " + Table + ": " + Masked + "\n";
            }
        }
    }
    return Dump;
}

// What a store in trade needs repaired at its next start: clerks with odd types, rights and
// codes, products whose sales department is spelled loosely or not linked, an add-on without a
// type, bills without display numbers or business dates, and unfinished automatic prints. Rows
// that need nothing sit beside each; everything has been taken by the back office already.
const char *const USERS_NEEDING_REPAIR =
    "UPDATE users SET user_type='MANAGER', allow_no_sale=0 WHERE user_number=1;"
    "INSERT INTO users (user_number, display_name, is_manager, user_type, allow_refunds, "
    "allow_x_read, allow_y_read, allow_no_sale, login_code) VALUES "
    "(2, 'Blank manager', 1, '', 0, 0, 0, 0, '22'),"
    "(3, 'Flagged standard', 1, 'STANDARD', 0, 1, 1, 0, '33'),"
    "(4, 'Lower-case manager', 0, 'manager', 1, 0, 0, 1, '44'),"
    "(5, 'Blank clerk', 0, '  ', 1, 1, 1, 1, ''),"
    "(6, 'Supervisor', 1, 'supervisor', 0, 0, 0, 0, '  '),"
    "(7, 'Standard clerk', 0, 'STANDARD', 0, 0, 0, 0, '77'),"
    "(8, 'Manager', 1, 'MANAGER', 1, 1, 0, 0, '88'),"
    "(9, 'Owner', 0, 'admin', 0, 1, 1, 1, '99');";

// After the plain steps, ' drink ' becomes DRINK and 'Hot Drinks ' becomes HOT DRINKS, each linked
// to its department. ' misc' becomes MISC and stays at id 0 because no such department exists. R5
// keeps 999 because only id 0 is linked, and R6's empty department is skipped.
const char *const CATALOG_NEEDING_REPAIR =
    "INSERT OR IGNORE INTO sales_departments (department_code, department_name) VALUES "
    "('DRINK', 'Drink'), ('FOOD', 'Food'), ('HOT DRINKS', 'Hot drinks');"
    "INSERT INTO products (plu_code, name, price, sales_department, sales_department_id) VALUES "
    "('R1', 'Cola', 1.5, ' drink ', 0), ('R2', 'Soup', 3, 'food', 0),"
    "('R3', 'Tea', 2, 'Hot Drinks ', 0), ('R4', 'Mystery', 1, ' misc', 0),"
    "('R5', 'Linked', 1, 'FOOD', 999), ('R6', 'Plain', 1, '', 0), ('R7', 'Water', 1, 'DRINK', 0);";

// M1's blank type trims to empty and becomes ADDON; M2 and M3 stay as they are.
const char *const MODIFIERS_NEEDING_REPAIR =
    "INSERT INTO modifiers (modifier_type, modifier_code, name) VALUES "
    "('  ', 'M1', 'Extra shot'), ('OPTION_ITEM', 'M2', 'Large'), ('ADDON', 'M3', 'Cream');";

// Bill 1001 gets display number 1001 and the date part of its opened_at; 1002 gets 1002; 1003 gets
// its opened_at date. Receipts A and B become FAILED_UNKNOWN: A's empty message is replaced and
// B's is extended. C is untouched. The last two updates put old times on the setup's own rows, so
// any rewrite by a start shows in the dump.
const char *const SALES_NEEDING_REPAIR =
    "INSERT INTO sales (sale_no, order_no, sale_datetime, user_id, total) VALUES "
    "(41, 1001, '2024-05-06 22:30:00', 1, 4.5);"
    "INSERT INTO bills (bill_no, display_bill_no, business_date, user_id, status, opened_at, "
    "closed_at) VALUES "
    "(1001, 0, '', 1, 'PAID', '2024-05-06 22:00:00', '2024-05-06 22:30:00'),"
    "(1002, -1, '2024-05-06', 1, 'OPEN', '2024-05-07 08:00:00', NULL),"
    "(1003, 4, '', 1, 'OPEN', '2024-05-07 09:00:00', NULL),"
    "(1004, 5, '2024-05-07', 1, 'OPEN', '2024-05-07 09:30:00', NULL);"
    "INSERT INTO online_order_receipts (order_key, message, print_state) VALUES "
    "('A', '', 'ATTEMPTING'), ('B', 'Imported.', 'ATTEMPTING'), ('C', 'Imported.', 'PRINTED');"
    "UPDATE bill_audit SET sync_pending=0, updated_at='2000-01-01 00:00:00';"
    "UPDATE online_order_receipts SET ack_pending=0, updated_at='2000-01-01 00:00:00';";

// Bills a store writes while the audit triggers are missing get no audit row.
const char *const BILLS_WITHOUT_AUDIT =
    "INSERT INTO bills (bill_no, display_bill_no, business_date, user_id, status, opened_at, "
    "closed_at, customer_name) VALUES "
    "(1005, 0, '', 2, 'paid', '2024-05-08 10:00:00', '2024-05-08 10:10:00', 'Ms Lee'),"
    "(1006, 6, '2024-05-08', 2, 'CLOSED', '2024-05-08 11:00:00', '2024-05-08 11:05:00', '');";

// The virtual-machine steps of every statement a start runs, per database file: the rows
// it reads show up here one for one, whatever the machine.
std::map<std::string, int64_t> GStepsByFile;

// Profile callback: AStatement is the finished statement. Its virtual-machine step count is added
// under its database's file name and reset, so a reused statement is not counted twice.
int CountSteps(unsigned, void *, void *AStatement, void *)
{
    auto *Statement = static_cast<sqlite3_stmt *>(AStatement);
    // Only the file name is kept, so stores in different temporary directories use the same keys.
    const std::string Path = sqlite3_db_filename(sqlite3_db_handle(Statement), "main");
    GStepsByFile[std::filesystem::path(Path).filename().string()] +=
        sqlite3_stmt_status(Statement, SQLITE_STMTSTATUS_VM_STEP, 1);
    return 0;
}

// Runs on each connection opened while registered as an auto-extension, and installs the step
// counter on it.
int WatchConnection(sqlite3 *ADatabase, const char **, const struct sqlite3_api_routines *)
{
    sqlite3_trace_v2(ADatabase, SQLITE_TRACE_PROFILE, &CountSteps, nullptr);
    return SQLITE_OK;
}

class TStartRepairsTest : public TStoreTest {
protected:
    // Runs SQL through the store's own SQL layer, on the connection of the given database.
    void Exec(TDbKind AKind, const std::string &ASql) { Store().Sql().ExecDirect(AKind, ASql); }

    // Reads each audit trigger's CREATE TRIGGER text from the sales database; a missing trigger
    // gives an empty string.
    std::map<std::string, std::string> AuditTriggerSql()
    {
        std::map<std::string, std::string> Result;
        for (const char *Name : AUDIT_TRIGGERS)
            Result[Name] = Store().Sql().QueryString(
                SALES, "SELECT sql FROM sqlite_master WHERE type='trigger' AND name=:p1;", {Name},
                "");
        return Result;
    }
    void DropAuditTriggers()
    {
        for (const char *Name : AUDIT_TRIGGERS)
            Exec(SALES, std::string("DROP TRIGGER ") + Name + ";");
    }
    // Releases the store, so its files can be dumped or copied and the next Restart starts on them
    // afresh.
    void Stop() { FStore.reset(); }
    std::string DataDir() const { return FDir->Path() + "data/"; }
    // SQLite's current time, in the same text form the dump masks.
    std::string Now()
    {
        return Store().Sql().QueryString(SALES, "SELECT datetime('now');", {}, "");
    }
};

struct TRepairAuditCase {
    const char *Description;
    // Drops the triggers and then writes bills 1005 and 1006, which therefore get no audit row.
    bool BillsWithoutAudit;
    // After the bills were written, a start of an earlier version put the triggers back.
    bool TriggersRestored;
    // When false, sales_meta is emptied, so the start cannot tell that its audit pass has already
    // run.
    bool MarkerSet;
};

const TRepairAuditCase REPAIR_AUDIT_CASES[] = {
    {"every bill audited", false, true, true},
    {"bills written while the triggers were missing", true, false, true},
    {"a start that stopped before its first audit pass", true, true, false},
    {"an older file without the marker", false, true, false},
};

TEST_F(TStartRepairsTest, StartLeavesWhatThePlainStatementsLeaveAndASecondStartWritesNothing)
{
    // Each case builds its own store, so the fixture's store is released first.
    Stop();
    for (const TRepairAuditCase &Case : REPAIR_AUDIT_CASES) {
        SCOPED_TRACE(Case.Description);
        FDir = std::make_unique<TTempDir>();
        // A first start on an empty directory creates the schema that the fixture data then fills.
        Restart();
        // Captured from a fresh store, this is the trigger text both for restoring triggers here
        // and for the plain run.
        const auto TriggerSql = AuditTriggerSql();
        // User 1 becomes ADMIN with all four rights. Users 2 and 3 become MANAGER and gain refunds
        // and X reads. User 4 becomes MANAGER with is_manager 1. User 5 becomes STANDARD with
        // login code 5, and user 6 becomes SUPERVISOR with is_manager 0 and login code 6.
        Exec(TDbKind::dbUsers, USERS_NEEDING_REPAIR);
        Exec(TDbKind::dbCatalog, CATALOG_NEEDING_REPAIR);
        Exec(TDbKind::dbModifiers, MODIFIERS_NEEDING_REPAIR);
        Exec(SALES, SALES_NEEDING_REPAIR);
        if (Case.BillsWithoutAudit) {
            DropAuditTriggers();
            Exec(SALES, BILLS_WITHOUT_AUDIT);
            if (Case.TriggersRestored)
                for (const auto &[Name, Sql] : TriggerSql)
                    Exec(SALES, Sql + ";");
        }
        if (!Case.MarkerSet)
            Exec(SALES, "DELETE FROM sales_meta;");
        // Taken before the repairs, so anything a start or the plain run stamps with
        // datetime('now') reads NOW in both dumps.
        const std::string NowFrom = Now();
        Stop();

        const std::string Before = DumpStore(DataDir(), {});
        TTempDir Plain;
        // The plain statements run on a copy of the same unrepaired files.
        std::filesystem::copy(DataDir(), Plain.Path() + "data");
        RunPlainRepairs(Plain.Path() + "data/", TriggerSql);

        Restart();
        Stop();
        // Times masked, with the schema version and markers left out.
        const TDumpOptions Compared{NowFrom, false, false};
        EXPECT_EQ(DumpStore(DataDir(), Compared), DumpStore(Plain.Path() + "data/", Compared));
        // The fixture did need every repair.
        const std::string After = DumpStore(DataDir(), {});
        // Each repaired table must differ between the dumps before and after the start, or the
        // fixture missed a repair. The trailing ": " keeps schema lines out of the match.
        for (const char *Changed : {" users: ", " products: ", " modifiers: ", " bills: ",
                                    " online_order_receipts: ", " bill_audit: "}) {
            std::vector<std::string> Lines[2];
            for (int Index = 0; Index < 2; ++Index) {
                const std::string &Dump = Index ? After : Before;
                for (size_t At = Dump.find(Changed); At != std::string::npos;
                     At = Dump.find(Changed, At + 1))
                    Lines[Index].push_back(Dump.substr(At, Dump.find('\n', At) - At));
            }
            EXPECT_NE(Lines[0], Lines[1]) << Changed;
        }

        // A third start on repaired files must report zero changes for every database.
        Restart();
        for (int Kind = 0; Kind < DB_KIND_COUNT; ++Kind)
            EXPECT_EQ(TStoreTestAccess::ChangesSinceOpening(Store(), static_cast<TDbKind>(Kind)), 0)
                << TStore::DbFileName(static_cast<TDbKind>(Kind));
        EXPECT_EQ(Store().Sql().QueryString(SALES, "SELECT v FROM sales_meta WHERE k=:p1;",
                                            {"bill_audit_backfilled"}, ""),
                  "1");
        Stop();
        // The full dump, schema version and markers included, must match what the second start
        // left.
        EXPECT_EQ(DumpStore(DataDir(), {}), After);
    }
}

// A busy site's history must not make a later start read more: the start does the same work
// on a store with a few bills as on one with thousands.
TEST_F(TStartRepairsTest, LaterStartDoesTheSameWorkWhateverTheHistory)
{
    // Builds a store with ABillCount bills that need no repair, lets one start do its one-time
    // work, and then counts the steps of the next start.
    const auto StartSteps = [this](int32_t ABillCount) {
        FDir = std::make_unique<TTempDir>();
        Restart();
        // A recursive CTE yields 1 to ABillCount; each bill gets a display number and a business
        // date, so no repair applies.
        Exec(SALES, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<" +
                        std::to_string(ABillCount) +
                        ") INSERT INTO bills (bill_no, display_bill_no, business_date, user_id, "
                        "status, opened_at, closed_at) SELECT i, i, '2024-05-06', 1, 'PAID', "
                        "'2024-05-06 10:00:00', '2024-05-06 10:05:00' FROM n;");
        Exec(SALES, "INSERT INTO sales (sale_no, order_no, sale_datetime, user_id, total) "
                    "SELECT bill_no, bill_no, closed_at, 1, 4.5 FROM bills;");
        // Every fifth bill gets a receipt that is already printed, so the unfinished-print repair
        // finds nothing.
        Exec(SALES, "INSERT INTO online_order_receipts (order_key, local_bill_id, print_state) "
                    "SELECT 'order-' || id, id, 'PRINTED' FROM bills WHERE id % 5 = 0;");
        Restart();
        GStepsByFile.clear();
        // The counter is registered only around the measured start and cancelled afterwards, so
        // later connections are not traced. The cast matches the auto-extension signature.
        sqlite3_auto_extension(reinterpret_cast<void (*)(void)>(&WatchConnection));
        Restart();
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)(void)>(&WatchConnection));
        return GStepsByFile;
    };
    const auto Few = StartSteps(10);
    const auto Many = StartSteps(5000);
    // With 10 or 5000 bills, each file must show the same step count.
    EXPECT_EQ(Many, Few);
    // Guards against two empty maps passing: the counter must have seen sales.db.
    EXPECT_GT(Few.at("sales.db"), 0);
}

} // namespace
