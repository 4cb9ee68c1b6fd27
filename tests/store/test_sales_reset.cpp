// The sales reset: what it empties and what it keeps, the numbers that start again, the
// refusals that come before any delete, and a failing delete that takes nothing with it.
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs ResetLocalSalesData and SalesResetRefusal against a store holding paid sales, refunds, a
// closed till day and Z reads. The fixture helpers set the upload markers that the refusal checks:
// the back office queue, sync_pending on audits, till sessions and movements, and the last-success
// setting. One test checks what an allowed reset empties, resets and keeps. One runs the refusals
// case by case on the same store. One makes a late delete fail to show that every earlier delete
// comes back.
const char *const OPEN_ORDERS_TEXT = "Complete or cancel every open order before resetting sales.";
// These texts are compared whole, both as returned by SalesResetRefusal and as thrown by the
// reset.
const char *const OPEN_SESSION_TEXT = "Close the current till session before resetting sales.";
const char *const WAITING_TEXT = "Some sales records have not reached the Back Office yet. Let "
                                 "the till finish a Back Office sync before resetting sales.";

// Every table the reset empties.
const char *const EMPTIED_TABLES[] = {"backoffice_upload_queue",
                                      "sale_line_modifiers",
                                      "sale_lines",
                                      "bill_line_modifiers",
                                      "bill_kitchen_messages",
                                      "bill_tenders",
                                      "bill_lines",
                                      "cash_reconciliation_movements",
                                      "cash_reconciliation_sessions",
                                      "z_reads",
                                      "sales",
                                      "bills",
                                      "bill_audit"};

class TSalesResetTest : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        // A counted Latte with 1000 in stock means repeated sales in the refusal loop never run it
        // out.
        FProductId = AddProduct(Counted("Latte", 1000));
        FAddOnId = AddModifier(Item("Syrup"));
    }
    // A paid bill with an add-on, a tender and a kitchen message.
    int32_t PaidSale()
    {
        const int32_t BillId = NewBill();
        Store().Sales().AddModifierToBillLine(Add(BillId, FProductId, 2), FAddOnId, 1);
        Store().Sales().AddKitchenMessage(BillId, "No foam");
        Store().Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(10.00));
        // Finalizing as cash writes the sale, so each PaidSale adds one sales row and advances
        // sale_no.
        Store().FinalizeBillAsCash(BillId, 7, "Ann", "CASH", "Paid");
        return BillId;
    }
    void Refund()
    {
        const int32_t BillId = NewBill();
        Add(BillId, FProductId, 1);
        Store().FinalizeBillAsRefund(BillId, 7, "Ann", "CASH", "Damaged", "Refund");
    }
    // A closed till day with one movement, and a Z read.
    void ClosedDayAndZRead(int32_t ASyncPending = 1)
    {
        // An ASyncPending of 1 marks both the session and the movement as not yet uploaded, which
        // a synced till refuses to reset over.
        Store().Sql().ExecSQL(SALES,
                              "INSERT INTO cash_reconciliation_sessions (status, sync_pending) "
                              "VALUES ('CLOSED', :p1);",
                              {ASyncPending});
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO cash_reconciliation_movements (session_id, movement_type, "
            "sync_pending) VALUES (1, 'CASH_IN', :p1);",
            {ASyncPending});
        Store().Sql().ExecSQL(SALES, "INSERT INTO z_reads (to_sale_id) VALUES (2);");
    }
    // Everything the back office has taken, as a completed sync leaves it.
    void MarkAllUploaded()
    {
        // An empty queue with sync_pending cleared on all three tables is the state in which a
        // synced till may reset.
        Store().Sql().ExecSQL(SALES, "DELETE FROM backoffice_upload_queue;");
        for (const char *Table :
             {"bill_audit", "cash_reconciliation_sessions", "cash_reconciliation_movements"})
            Store().Sql().ExecSQL(SALES, std::string("UPDATE ") + Table + " SET sync_pending=0;");
    }
    void SetSynced(const std::string &ALastSuccess)
    {
        // An empty or blank value counts as never synced: the last refusal case passes two spaces
        // and the reset goes ahead with everything still waiting.
        Store().Sql().ExecSQL(CORE, "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);",
                              {"backoffice_last_success_at", ALastSuccess});
    }
    int32_t CountOf(const std::string &ATable)
    {
        return Count("SELECT COUNT(*) FROM " + ATable + ";");
    }
    int32_t Counter(const std::string &AName)
    {
        // Returns -1 when the counter row is missing, so a 0 after a reset means the row was kept
        // and set back.
        return Store().Sql().QueryInteger(CORE, "SELECT value FROM counters WHERE name=:p1;",
                                          {AName}, -1);
    }
    std::string Setting(const std::string &AKey)
    {
        return Store().Sql().QueryString(CORE, "SELECT v FROM app_settings WHERE k=:p1;", {AKey},
                                         "<none>");
    }

    int32_t FProductId = 0;
    int32_t FAddOnId = 0;
};

TEST_F(TSalesResetTest, EmptiesTheTradingTablesAndStartsTheNumbersAgain)
{
    PaidSale();
    Refund();
    ClosedDayAndZRead();
    Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES ('T1');");
    Store().Sql().ExecSQL(CORE, "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);",
                          {"backoffice_archive_pending", "1"});
    Store().Sql().ExecSQL(CORE, "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);",
                          {"backoffice_archive_scheduled_date", "2024-03-04"});
    const double StockBefore = ProductStock(FProductId);
    const int32_t ReasonsBefore =
        Store().Sql().QueryInteger(CORE, "SELECT COUNT(*) FROM refund_reasons;", {}, 0);
    ASSERT_GT(Counter("sale_no"), 0);

    // The call returns 2 here, after one sale and one refund were rung up above.
    EXPECT_EQ(Store().ResetLocalSalesData(), 2);

    for (const char *Table : EMPTIED_TABLES)
        EXPECT_EQ(CountOf(Table), 0) << Table;
    // The queue's meta row survives with initialised 1 even though the queue itself is emptied.
    EXPECT_EQ(Count("SELECT initialised FROM backoffice_upload_queue_meta WHERE id=1;"), 1);
    for (const char *Name : {"sale_no", "bill_no", "daily_bill_no"})
        EXPECT_EQ(Counter(Name), 0) << Name;
    // The counters go to 0 and the sequence date to the current business date, so the next bill is
    // number 1.
    EXPECT_EQ(Setting("bill_sequence_date"), Store().CurrentBusinessDate());
    EXPECT_EQ(Setting("backoffice_archive_pending"), "0");
    EXPECT_EQ(Setting("backoffice_archive_target_sale_id"), "0");
    EXPECT_EQ(Setting("backoffice_archive_scheduled_date"), "");

    // Everything else stays: tables, reasons, stock.
    EXPECT_EQ(CountOf("restaurant_tables"), 1);
    EXPECT_EQ(Store().Sql().QueryInteger(CORE, "SELECT COUNT(*) FROM refund_reasons;", {}, 0),
              ReasonsBefore);
    // Stock is not rolled back: the sale and the refund stay reflected in it.
    EXPECT_DOUBLE_EQ(ProductStock(FProductId), StockBefore);

    // The next bill and sale are number 1, also after a restart.
    Restart();
    // Numbering from 1 after Restart shows that the reset counters are stored, not only held by
    // the running store.
    const int32_t BillId = PaidSale();
    EXPECT_EQ(Bill(BillId).BillNo, 1);
    EXPECT_EQ(Bill(BillId).DisplayBillNo, 1);
    EXPECT_EQ(Count("SELECT sale_no FROM sales;"), 1);
}

TEST_F(TSalesResetTest, RefusesBeforeDeletingAnything)
{
    // A null Refusal means the reset must succeed and empty the sales.
    const struct {
        const char *Name;
        const char *LastSuccess;
        std::function<void()> Arrange;
        const char *Refusal; // nullptr: the reset goes ahead
    } Cases[] = {
        {"an open bill", "", [this] { NewBill(); }, OPEN_ORDERS_TEXT},
        {"a stored bill", "",
         [this] {
             Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;",
                                   {NewBill()});
         },
         OPEN_ORDERS_TEXT},
        {"an open training bill only", "", [this] { NewBill(true); }, nullptr},
        {"an open till session", "",
         [this] {
             Store().Sql().ExecSQL(SALES, "INSERT INTO cash_reconciliation_sessions (status) "
                                          "VALUES ('OPEN');");
         },
         OPEN_SESSION_TEXT},
        {"a synced till with a sale waiting", "2024-03-05 09:00:00",
         [this] {
             MarkAllUploaded();
             Store().Sql().ExecSQL(SALES, "INSERT INTO backoffice_upload_queue (sale_id) "
                                          "SELECT MIN(id) FROM sales;");
         },
         WAITING_TEXT},
        {"a synced till with a bill waiting", "2024-03-05 09:00:00",
         [this] {
             MarkAllUploaded();
             Store().Sql().ExecSQL(SALES,
                                   "UPDATE bill_audit SET sync_pending=1 WHERE "
                                   "local_bill_id=(SELECT MIN(local_bill_id) FROM bill_audit);");
         },
         WAITING_TEXT},
        {"a synced till with a till session waiting", "2024-03-05 09:00:00",
         [this] {
             MarkAllUploaded();
             Store().Sql().ExecSQL(SALES,
                                   "UPDATE cash_reconciliation_sessions SET sync_pending=1;");
         },
         WAITING_TEXT},
        {"a synced till with a cash movement waiting", "2024-03-05 09:00:00",
         [this] {
             MarkAllUploaded();
             Store().Sql().ExecSQL(SALES,
                                   "UPDATE cash_reconciliation_movements SET sync_pending=1;");
         },
         WAITING_TEXT},
        {"a synced till with everything uploaded", "2024-03-05 09:00:00",
         [this] { MarkAllUploaded(); }, nullptr},
        {"a till that never synced, everything waiting", "  ", [] {}, nullptr},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A fresh day of trading for each case.
        Store().Sql().ExecSQL(SALES,
                              "DELETE FROM cash_reconciliation_sessions WHERE status='OPEN';");
        // All cases share one store, so open sessions are deleted and every bill other than PAID
        // and REFUND is closed first; otherwise a bill left open by the previous case would refuse
        // this one.
        Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='CLOSED' WHERE status<>'PAID' AND "
                                     "status<>'REFUND';");
        PaidSale();
        ClosedDayAndZRead();
        SetSynced(Case.LastSuccess);
        Case.Arrange();
        // These are taken after Arrange, so a refused reset must leave them exactly as they are.
        const int32_t Sales = CountOf("sales");
        const int32_t SaleNo = Counter("sale_no");

        // The refusal text is checked twice, once from the query and once from the thrown error,
        // and the two must match.
        EXPECT_EQ(Store().SalesResetRefusal(), Case.Refusal ? Case.Refusal : "");
        const std::string Error = ErrorOf([this] { Store().ResetLocalSalesData(); });
        EXPECT_EQ(Error, Case.Refusal ? Case.Refusal : "");
        // A refusal comes before any delete, so the sale count, Z reads and sale_no stay. When the
        // reset is allowed, the sales from all earlier cases go.
        if (Case.Refusal) {
            EXPECT_EQ(CountOf("sales"), Sales);
            EXPECT_GT(CountOf("z_reads"), 0);
            EXPECT_EQ(Counter("sale_no"), SaleNo);
        } else {
            EXPECT_EQ(CountOf("sales"), 0);
            EXPECT_EQ(Counter("sale_no"), 0);
        }
    }
}

TEST_F(TSalesResetTest, AFailingDeleteTakesBackEveryDeleteAndKeepsTheNumbers)
{
    PaidSale();
    ClosedDayAndZRead();
    // The disk gives up half way, after the sales lines went.
    Store().Sql().ExecDirect(SALES, "CREATE TEMP TRIGGER refuse_reset BEFORE DELETE ON z_reads "
                                    "BEGIN SELECT RAISE(ABORT, 'Disk full.'); END;");
    // The temporary trigger makes every DELETE on z_reads abort with "Disk full.".
    const int32_t SaleNo = Counter("sale_no");
    const int32_t Lines = CountOf("sale_lines");
    ASSERT_GT(Lines, 0);

    // The trigger's message reaches the caller inside the thrown text.
    EXPECT_NE(ErrorOf([this] { Store().ResetLocalSalesData(); }).find("Disk full."),
              std::string::npos);

    // Every count and the counter read as before, so the deletes that ran before the failing one
    // were rolled back with it.
    EXPECT_EQ(CountOf("sales"), 1);
    EXPECT_EQ(CountOf("sale_lines"), Lines);
    EXPECT_EQ(CountOf("bills"), 1);
    EXPECT_EQ(CountOf("cash_reconciliation_sessions"), 1);
    EXPECT_EQ(CountOf("z_reads"), 1);
    EXPECT_EQ(Counter("sale_no"), SaleNo);
}

} // namespace
