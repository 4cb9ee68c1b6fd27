// The sales reset: empties the trading tables of the sales database and starts the sale and
// bill numbers again, behind refusals that keep it from losing open orders, an open till
// session or records the back office has not received yet; and whether there is trading data
// that keeps the base currency from changing.
#include "uBillRecords.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;
constexpr TDbKind CORE = TDbKind::dbCore;

const char *const SQL_READ_SETTING = "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;";
const char *const SQL_WRITE_SETTING =
    "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);";

// In this order: children before their parents. Deleting the bills writes their audit rows,
// which the last delete removes.
const char *const RESET_STATEMENTS[] = {
    "DELETE FROM backoffice_upload_queue;",
    "DELETE FROM sale_line_modifiers;",
    "DELETE FROM sale_lines;",
    "DELETE FROM bill_line_modifiers;",
    "DELETE FROM bill_kitchen_messages;",
    "DELETE FROM bill_tenders;",
    "DELETE FROM bill_lines;",
    "DELETE FROM cash_reconciliation_movements;",
    "DELETE FROM cash_reconciliation_sessions;",
    "DELETE FROM z_reads;",
    "DELETE FROM sales;",
    "DELETE FROM bills;",
    "DELETE FROM bill_audit;",
    "INSERT OR REPLACE INTO backoffice_upload_queue_meta (id, initialised) VALUES (1, 1);",
};

const char *const RESET_COUNTERS[] = {"sale_no", "bill_no", "daily_bill_no"};

} // namespace

std::string TStore::SalesResetRefusal()
{
    if (Sales().HasOpenBills())
        return "Complete or cancel every open order before resetting sales.";
    if (Sql().QueryInteger(SALES,
                           "SELECT COUNT(*) FROM cash_reconciliation_sessions WHERE status='OPEN';",
                           {}, 0) > 0)
        return "Close the current till session before resetting sales.";
    // A till that has never synced has nothing the back office is waiting for; on one that has,
    // the reset must not delete rows that have not gone up yet.
    if (TrimText(Sql().QueryString(CORE, SQL_READ_SETTING, {"backoffice_last_success_at"}, ""))
            .empty())
        return "";
    const int32_t Waiting = Sql().QueryInteger(
        SALES,
        "SELECT EXISTS(SELECT 1 FROM backoffice_upload_queue) "
        "OR EXISTS(SELECT 1 FROM bill_audit WHERE sync_pending=1) "
        "OR EXISTS(SELECT 1 FROM cash_reconciliation_sessions WHERE sync_pending=1) "
        "OR EXISTS(SELECT 1 FROM cash_reconciliation_movements WHERE sync_pending=1);",
        {}, 0);
    if (Waiting != 0)
        return "Some sales records have not reached the Back Office yet. Let the till "
               "finish a Back Office sync before resetting sales.";
    return "";
}

int32_t TStore::ResetLocalSalesData()
{
    const std::string Refusal = SalesResetRefusal();
    if (!Refusal.empty())
        throw EPosError(Refusal);
    const int32_t SaleCount = Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM sales;", {}, 0);

    {
        TDbWriteScope Write(*this, SALES);
        for (const char *Statement : RESET_STATEMENTS)
            Sql().ExecDirectInTransaction(SALES, Statement);
        Write.Commit();
    }

    for (const char *Counter : RESET_COUNTERS)
        Sql().ExecSQL(CORE, "INSERT OR REPLACE INTO counters (name, value) VALUES (:p1, 0);",
                      {Counter});
    const std::pair<const char *, std::string> Settings[] = {
        {"bill_sequence_date", CurrentBusinessDate()},
        {"backoffice_archive_pending", "0"},
        {"backoffice_archive_target_sale_id", "0"},
        {"backoffice_archive_scheduled_date", ""},
    };
    for (const auto &[Key, Value] : Settings)
        Sql().ExecSQL(CORE, SQL_WRITE_SETTING, {Key, Value});
    return SaleCount;
}

bool TSalesStore::CanChangeBaseCurrency()
{
    const char *const Counts[] = {
        "SELECT COUNT(*) FROM sales;",
        "SELECT COUNT(*) FROM bills WHERE UPPER(status) IN ('OPEN','STORED');",
        "SELECT COUNT(*) FROM cash_reconciliation_sessions WHERE status='OPEN';",
    };
    for (const char *Count : Counts) {
        if (Sql().QueryInteger(TDbKind::dbSales, Count, {}, 0) != 0)
            return false;
    }
    return true;
}
