// The sync request read from small stores, and the marks an answer makes against what its
// request carried.
#include "uBackOfficeRequest.h"
#include "uBackOfficeSettings.h"
#include "uPrinterSandbox.h"
#include "uStore.h"
#include "uTcpListener.h"
#include "uTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

// The golden copy is read as text and compared whole, so any change to key order, indentation or
// values in the request must be mirrored in that file; the path is two string literals joined at
// compile time.
const char GOLDEN_FILE[] = ZELKO_TEST_SOURCE_DIR "/backoffice/data/sync_request.json";

// Returns the keys in the object's own order, which for ordered_json is the order they were
// inserted, so tests can check the order in which the builder wrote them.
std::vector<std::string> KeysOf(const TJson &AObject)
{
    std::vector<std::string> Keys;
    for (const auto &Item : AObject.items())
        Keys.push_back(Item.key());
    return Keys;
}

// Build fills FFacts with what the request carried, and Answer applies an answer against those
// same facts, so each Answer judges the most recent Build; calling Answer again reuses them.
class TBackOfficeRequestTest : public TClockedStoreTest {
protected:
    void SetUp() override
    {
        TClockedStoreTest::SetUp();
        // Before the day's poll time: no archive poll unless a test moves the clock.
        FClock.Now = TDateTimeParts{2026, 3, 14, 2, 0, 0, 0, 0};
        // User 41 owns every sale, bill and row below; sales take their clerk name from here ("Sam
        // Clerk") rather than from the bill's user_name ("Sam").
        Exec(TDbKind::dbUsers, "INSERT INTO users (id, user_number, display_name) VALUES "
                               "(41, 41, 'Sam Clerk')");
    }

    void Exec(TDbKind AKind, const std::string &ASql, const TDbParams &AParams = {})
    {
        Store().Sql().ExecSQL(AKind, ASql, AParams);
    }

    TJson Build()
    {
        // The facts are cleared first so counts and carried ids describe this request alone, not
        // one built earlier in the same test.
        FFacts = TBackOfficeRequestFacts();
        return TBackOfficeRequestBuilder(Store()).BuildData(FFacts);
    }

    // sale_no always equals the id, and order_no is matched against bills.bill_no; subtotal and
    // total are both ATotal with no tax, and the time carries milliseconds that the request drops
    // (13:45:10.123 is sent as 13:45:10Z).
    void AddSale(int64_t AId, int64_t AOrderNo, const std::string &AStatus = "PAID",
                 double ATotal = 7.5)
    {
        Exec(SALES,
             "INSERT INTO sales (id, sale_no, order_no, sale_datetime, user_id, subtotal, tax, "
             "total, status) VALUES (:p1, :p1, :p2, '2024-05-01 13:45:10.123', 41, :p3, 0, :p3, "
             ":p4)",
             {AId, AOrderNo, ATotal, AStatus});
    }

    // display_bill_no is bill_no plus 100, and that is what a linked sale sends as its order_no:
    // bill 7 gives 107.
    void AddBill(int64_t ABillNo, const std::string &ANotes = "")
    {
        Exec(SALES,
             "INSERT INTO bills (bill_no, display_bill_no, user_id, user_name, status, opened_at, "
             "payment_method, notes, subtotal, total) VALUES (:p1, :p1 + 100, 41, 'Sam', 'OPEN', "
             "'2024-05-01 12:00:00', 'CASH', :p2, 7.5, 7.5)",
             {ABillNo, ANotes});
    }

    // A bill's id and its bill_no are separate columns, and tenders and accepted bill ids use the
    // id; the result is 0 when no bill has that number.
    int64_t BillIdOf(int64_t ABillNo)
    {
        return Store().Sql().QueryInteger(SALES, "SELECT id FROM bills WHERE bill_no=:p1",
                                          {ABillNo}, 0);
    }

    // An empty clock-out is sent as ""; APending 0 makes a row that counts as already sent, and
    // shift_id is "S" followed by the id.
    void AddAttendance(int64_t AId, const std::string &AClockOut = "", int APending = 1)
    {
        Exec(ATTENDANCE,
             "INSERT INTO attendance_entries (id, user_id, user_number, user_name, clock_in_at, "
             "clock_out_at, shift_id, sync_pending) VALUES (:p1, 41, 41, 'Sam', "
             "'2024-05-01 09:00:00', :p2, 'S' || :p1, :p3)",
             {AId, AClockOut, APending});
    }

    // The closing count defaults to an empty JSON object; a test passes malformed text to see it
    // sent as an empty object.
    void AddSession(int64_t AId, const std::string &AClosingCount = "{}")
    {
        Exec(SALES,
             "INSERT INTO cash_reconciliation_sessions (id, status, opened_at, opened_by_user_id, "
             "opened_by_user_name, opening_float_pence, opening_count_json, closing_count_json) "
             "VALUES (:p1, 'OPEN', '2024-05-01 08:00:00', 41, 'Sam', 10000, '{\"2000\":5}', :p2)",
             {AId, AClosingCount});
    }

    // count_json is deliberately not JSON, and the request sends it as an empty object.
    void AddMovement(int64_t AId, int64_t ASessionId)
    {
        Exec(SALES,
             "INSERT INTO cash_reconciliation_movements (id, session_id, movement_type, "
             "movement_at, user_id, user_name, amount_pence, count_json, reason) VALUES (:p1, "
             ":p2, 'CASH_IN', '2024-05-01 10:00:00', 41, 'Sam', 2500, 'not json', 'Float top-up')",
             {AId, ASessionId});
    }

    void AddAgeCheck()
    {
        Exec(SALES, "INSERT INTO age_checks (id, checked_at, date_of_birth, age_years, id_seen, "
                    "outcome, user_id, user_name) VALUES (1, '2024-05-01 13:40:00', "
                    "'2000-01-02', 24, 0, 'APPROVED', 41, 'Sam')");
    }

    // Counts rows still waiting to be sent; -1 is returned only if the query yields no value.
    int Pending(TDbKind AKind, const std::string &ATable)
    {
        return Store().Sql().QueryInteger(
            AKind, "SELECT COUNT(*) FROM " + ATable + " WHERE sync_pending=1", {}, -1);
    }

    // Applies the answer as the manager would, against what the last Build carried.
    void Answer(const std::string &AAnswer)
    {
        // Accepted can be true while Error is set: a bad field stops the marks after it but the
        // answer still counts as taken.
        const TBackOfficeAnswerResult Result =
            TBackOfficeAnswerApplier(Store(), SandboxPrinters(), {}).Apply(AAnswer, FFacts);
        FAccepted = Result.Accepted;
        FError = Result.Error;
        FChanged = Result.Changed;
    }

    // A key that was never written reads as "".
    std::string Setting(const char *AKey) { return TBackOfficeSettings(Store()).Text(AKey, ""); }

    TBackOfficeRequestFacts FFacts;
    bool FAccepted = false;
    bool FChanged = false;
    std::string FError;
};

// 0.125 and 0.375 are exact in binary, so these are true halves: 12.5 goes down to 12 and 37.5 up
// to 38, the even neighbour. 1e16 gives 1e18 pence, which fits an int64 (about 9.2e18); 1e17 would
// give 1e19, which does not, so it throws like NaN and the infinities.
TEST(BackOfficeRequestValues, PenceRoundHalfToEvenAndRefuseWhatCannotBeSent)
{
    const struct {
        double Value;
        int64_t Pence;
    } Cases[] = {{0.125, 12},
                 {0.375, 38},
                 {7.5, 750},
                 {-0.125, -12},
                 {-2.0, -200},
                 {0.0, 0},
                 {1e16, 1000000000000000000}};
    for (const auto &Case : Cases)
        EXPECT_EQ(MoneyToPence(Case.Value), Case.Pence) << Case.Value;
    for (const double Bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e17, -1e17})
        EXPECT_THROW(MoneyToPence(Bad), EPosError) << Bad;
}

// Compared as dumped text, so the order, spelling and count of all thirteen entries matter,
// including the last one in lower case.
TEST(BackOfficeRequestValues, ThirteenCapabilitiesAndTheClientVersion)
{
    EXPECT_EQ(BuildBackOfficeClientCapabilities().dump(),
              R"(["MENU_LAYOUT_16X10_V1","LEGACY_MENU_IMPORT_V1","MENU_BUTTON_VARIANTS_V1",)"
              R"("DECIMAL_STOCK_V1","POS_CURRENCY_V1","COMPULSORY_CLOCK_IN_V1","MISC_ITEM_V1",)"
              R"("PRINT_PREVIOUS_RECEIPT_V1","AGE_CHECK_V1","CANCEL_TENDER_V1",)"
              R"("BOOKING_ARRIVALS_V1","ALLOW_Z_READ_CLOCKED_IN_V1","attendance_sync_v1"])");
    EXPECT_EQ(WindowsBackOfficeClientVersion(), "1.23");
}

// A till with no rows still sends all thirteen keys in a fixed order, with empty arrays and a sale
// cursor of 0; at hour 2 the archive poll is not yet due.
TEST_F(TBackOfficeRequestTest, AFreshTillSendsEveryArrayEmptyThenThePollOnceItIsDue)
{
    const TJson Request = Build();
    EXPECT_EQ(KeysOf(Request),
              (std::vector<std::string>{"last_sale_id", "settings_version", "age_checks",
                                        "settings_snapshot", "online_order_acknowledgements",
                                        "sales", "bills", "last_attendance_id", "attendance",
                                        "stock_cursors", "stock_movements",
                                        "reconciliation_sessions", "reconciliation_movements"}));
    EXPECT_EQ(Request["last_sale_id"], 0);
    for (const char *Key :
         {"age_checks", "online_order_acknowledgements", "sales", "bills", "attendance",
          "stock_movements", "reconciliation_sessions", "reconciliation_movements"})
        EXPECT_EQ(Request[Key], TJson::array()) << Key;
    EXPECT_EQ(FFacts.SaleCount + FFacts.BillCount + FFacts.AttendanceCount, 0);
    EXPECT_FALSE(FFacts.ArchiveRequested);

    // Past the poll time the day's poll rides along, after every other data key.
    FClock.Now.Hour = 23;
    const TJson Later = Build();
    EXPECT_TRUE(FFacts.ArchiveRequested);
    EXPECT_EQ(KeysOf(Later).back(), "archive_poll");
}

// Sale 1 links to bill 7 and sends 107. Being a refund, both tenders go out negative: 5.00 becomes
// -500 and -2.00 stays -200. The line's 0.125 and 0.375 round half to even to 12 and 38. Sale 2
// names bill 9, which does not exist, so it keeps order_no 9 and has no tenders.
TEST_F(TBackOfficeRequestTest, SalesCarryTheirLinesTendersAndTheBillsDisplayNumber)
{
    AddBill(7);
    AddSale(1, 7, "Refund");
    Exec(SALES,
         "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount) VALUES "
         "(:p1, 'CASH', 'Cash', 5.00), (:p1, 'CARD', 'Card', -2.00)",
         {BillIdOf(7)});
    Exec(SALES, "INSERT INTO sale_lines (sale_id, product_id, product_name, qty, unit_price, "
                "line_total, discount_amount) VALUES (1, '12', 'Cola', 1.5, 0.125, 0.375, 0)");
    AddSale(2, 9); // its bill is not found
    const TJson Sales = Build()["sales"];
    ASSERT_EQ(Sales.size(), 2u);
    EXPECT_EQ(Sales[0]["order_no"], 107);
    EXPECT_EQ(Sales[0]["sale_datetime"], "2024-05-01T13:45:10Z");
    EXPECT_EQ(Sales[0]["clerk_name"], "Sam Clerk");
    EXPECT_EQ(Sales[0]["payment_method"], "CASH");
    EXPECT_EQ(Sales[0]["tenders"][0]["amount_pence"], -500);
    EXPECT_EQ(Sales[0]["tenders"][1]["amount_pence"], -200);
    EXPECT_EQ(Sales[0]["lines"][0].dump(),
              R"({"local_line_id":1,"product_id":"12","product_name":"Cola","quantity":1.5,)"
              R"("stock_multiplier":1.0,"unit_price_pence":12,"tax_rate":0,"discount_pence":0,)"
              R"("discount_caption":"","line_total_pence":38})");
    EXPECT_EQ(Sales[1]["order_no"], 9);
    EXPECT_EQ(Sales[1]["tenders"], TJson::array());
    EXPECT_EQ(FFacts.Carried.HighestSaleId, 2);
}

// Sixty queued sales: the first request takes 50; accepting 50 moves the cursor, and the next
// request starts at 51 with the remaining 10.
TEST_F(TBackOfficeRequestTest, SixtySalesGoFiftyAtATimeAfterTheAcceptedOne)
{
    for (int64_t Id = 1; Id <= 60; ++Id)
        AddSale(Id, 0);
    const TJson First = Build();
    EXPECT_EQ(First["sales"].size(), 50u);
    EXPECT_EQ(FFacts.SaleCount, 50);
    Answer(R"({"ok":true,"accepted_last_sale_id":50})");
    const TJson Second = Build();
    EXPECT_EQ(Second["last_sale_id"], 50);
    ASSERT_EQ(Second["sales"].size(), 10u);
    EXPECT_EQ(Second["sales"][0]["local_sale_id"], 51);

    // Only the unsent part of the queue is read.
    auto Plan = Store().Sql().OpenQuery(SALES,
                                        "EXPLAIN QUERY PLAN SELECT s.id FROM "
                                        "backoffice_upload_queue uq INNER JOIN sales s ON "
                                        "s.id=uq.sale_id LEFT JOIN bills b ON "
                                        "b.bill_no=s.order_no WHERE uq.sale_id>:p1 AND "
                                        "s.id>:p1 ORDER BY uq.sale_id LIMIT 50;",
                                        {int64_t{50}});
    // Gathers each plan step's detail text; the check wants the queue searched by a rowid range
    // rather than scanned from the start.
    std::string Steps;
    for (; !Plan->Eof(); Plan->Next())
        Steps += Plan->AsString("detail") + "\n";
    EXPECT_NE(Steps.find("SEARCH uq USING INTEGER PRIMARY KEY (rowid>?)"), std::string::npos)
        << Steps;
}

// A training note is sent as "", an empty closed_at stays "", and the malformed session and
// movement counts become empty objects rather than failing the request.
TEST_F(TBackOfficeRequestTest, RowsAreSentAsTheBackOfficeReadsThem)
{
    AddBill(3, "__training__");
    Exec(SALES, "UPDATE bill_audit SET closed_at='' WHERE bill_no=3");
    AddAttendance(4);
    AddSession(2, "{not json");
    AddMovement(6, 2);
    const TJson Request = Build();
    ASSERT_EQ(Request["bills"].size(), 1u);
    EXPECT_EQ(Request["bills"][0]["notes"], "");
    EXPECT_EQ(Request["bills"][0]["closed_at"], "");
    EXPECT_EQ(Request["bills"][0]["opened_at"], "2024-05-01T12:00:00Z");
    EXPECT_EQ(Request["attendance"][0]["clock_out_at"], "");
    EXPECT_EQ(Request["reconciliation_sessions"][0]["closing_count"], TJson::object());
    EXPECT_EQ(Request["reconciliation_sessions"][0]["opening_count"],
              TJson::parse(R"({"2000":5})"));
    EXPECT_EQ(Request["reconciliation_movements"][0]["count"], TJson::object());
    EXPECT_EQ(FFacts.BillCount, 1);
    EXPECT_EQ(FFacts.AttendanceCount, 1);
}

// A total of 1e300 cannot become pence, so the build fails, and its message names the table and
// row id so the bad row can be found.
TEST_F(TBackOfficeRequestTest, AnAmountThatCannotBeSentNamesItsTableAndRow)
{
    AddSale(5, 0, "PAID", 1e300);
    try {
        Build();
        FAIL() << "built";
    } catch (const EPosError &Error) {
        EXPECT_NE(std::string(Error.what()).find("(sales row 5, \""), std::string::npos)
            << Error.what();
    }
}

// The printer lines and menu buttons are cut back so the document stays small, and the two ack
// settings make the acknowledgement entry appear.
TEST_F(TBackOfficeRequestTest, TheDocumentOfASmallTillMatchesItsGoldenCopyKeyForKey)
{
    // The snapshot has a golden copy of its own; here a seeded till trimmed to a few rows.
    Exec(TDbKind::dbPrinters, "DELETE FROM receipt_printer_lines WHERE line_order>1");
    Exec(TDbKind::dbCatalog, "DELETE FROM menu_layout_buttons WHERE id>2");
    TBackOfficeSettings(Store()).Put("backoffice_ack_deployment_id", "4");
    TBackOfficeSettings(Store()).Put("backoffice_ack_message",
                                     "Configuration applied by Windows till.");
    AddBill(7);
    AddSale(1, 7);
    Exec(SALES,
         "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount) VALUES "
         "(:p1, 'CASH', 'Cash', 7.50)",
         {BillIdOf(7)});
    Exec(SALES, "INSERT INTO sale_lines (sale_id, product_id, product_name, qty, unit_price, "
                "line_total) VALUES (1, '12', 'Cola', 3, 2.5, 7.5)");
    AddAgeCheck();
    AddAttendance(1, "2024-05-01 17:00:00");
    AddSession(1);
    AddMovement(1, 1);
    // Dumped with an indent of one and a trailing newline to match the stored file byte for byte.
    const std::string Document = Build().dump(1) + "\n";
    // Compared as text, so the order of every key counts.
    EXPECT_EQ(Document, ReadFileText(GOLDEN_FILE));
}

// The health check only opens a connection: the listener records one job with no bytes, and a
// closed port gives ERROR with a message.
TEST_F(TBackOfficeRequestTest, PrinterHealthProbesWithoutSendingAByte)
{
    TTcpListener Printer;
    UseNetworkReceiptPrinter(Store(), Printer.Port(), true);
    const TJson Health = TBackOfficeRequestBuilder(Store()).PrinterHealth(SandboxPrinters());
    EXPECT_EQ(KeysOf(Health), (std::vector<std::string>{"status", "message", "printer_name",
                                                        "connection_type", "endpoint"}));
    EXPECT_EQ(Health["status"], "CONNECTED");
    EXPECT_EQ(Health["message"], "Connection confirmed without printing.");
    EXPECT_EQ(Health["connection_type"], "IP");
    EXPECT_EQ(Health["endpoint"], Printer.Location());
    // The connection came and went without a byte.
    EXPECT_EQ(Printer.WaitForJobs(1), std::vector<std::string>{""});

    UseNetworkReceiptPrinter(Store(), ClosedLocalPort(), true);
    const TJson Failed = TBackOfficeRequestBuilder(Store()).PrinterHealth(SandboxPrinters());
    EXPECT_EQ(Failed["status"], "ERROR");
    EXPECT_FALSE(Failed["message"].get<std::string>().empty());
}

// --- the marks ---

TEST_F(TBackOfficeRequestTest, AnAnswerMarksOnlyWhatItsRequestCarried)
{
    // The cursor starts at 3, so sales 4 to 6 are carried and the highest sale sent is 6.
    TBackOfficeSettings(Store()).Put("backoffice_last_sale_id", "3");
    for (int64_t Id = 4; Id <= 6; ++Id)
        AddSale(Id, 0);
    AddBill(1);
    AddAttendance(1);
    AddSession(1);
    AddMovement(1, 1);
    Build();

    // The cases run in order against one Build, so each row's expectations include the effect of
    // the rows above it. A cursor below 3 is ignored; bill ids given as an object, as values of 0
    // or below, or as ids that were not carried mark nothing; 90 is cut back to 6.
    const struct {
        const char *Answer;
        const char *LastSale;
        int Bills;
    } Cases[] = {
        {R"({"ok":true})", "3", 1},
        {R"({"ok":true,"accepted_last_sale_id":2})", "3", 1},
        {R"({"ok":true,"accepted_bill_ids":{"1":1}})", "3", 1},
        {R"({"ok":true,"accepted_bill_ids":[0,-3]})", "3", 1},
        {R"({"ok":true,"accepted_bill_ids":[2,99]})", "3", 1},
        // Past what was carried the cursor stops at the highest sale sent.
        {R"({"ok":true,"accepted_last_sale_id":90})", "6", 1},
        {R"({"ok":true,"accepted_bill_ids":[1]})", "6", 0},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Answer);
        Answer(Case.Answer);
        EXPECT_TRUE(FAccepted);
        EXPECT_EQ(FError, "");
        EXPECT_EQ(Setting("backoffice_last_sale_id"), Case.LastSale);
        EXPECT_EQ(Pending(SALES, "bill_audit"), Case.Bills);
    }
    // An attendance cursor of 7 is cut back to 1, the highest attendance id this request carried.
    Answer(
        R"({"ok":true,"accepted_last_attendance_id":7,)"
        R"("accepted_reconciliation_session_ids":[1],"accepted_reconciliation_movement_ids":["1"]})");
    EXPECT_EQ(Setting("backoffice_last_attendance_id"), "1");
    EXPECT_EQ(Pending(ATTENDANCE, "attendance_entries"), 0);
    EXPECT_EQ(Pending(SALES, "cash_reconciliation_sessions"), 0);
    EXPECT_EQ(Pending(SALES, "cash_reconciliation_movements"), 0);
}

// A row changed after Build, whose id the answer accepts, stays pending because what was sent is
// no longer what is stored; the untouched age check is cleared. Attendance row 1 had been sent
// before, so it was not in this request; once force-clocked-out it is pending again beside row 2.
TEST_F(TBackOfficeRequestTest, RowsChangedWhileThePostWasOutStayPendingForTheNextRequest)
{
    AddBill(1);
    AddAttendance(1, "2024-05-01 10:00:00", 0); // sent long ago
    AddAttendance(2);
    AddSession(1);
    AddAgeCheck();
    Build();
    // While the POST is out: the bill is settled, the clerk clocks out, an earlier shift is
    // force-clocked-out, and the session closes.
    Exec(SALES, "UPDATE bills SET status='PAID', closed_at='2024-05-01 12:30:00' WHERE bill_no=1");
    Exec(ATTENDANCE, "UPDATE attendance_entries SET clock_out_at='2024-05-01 12:31:00', "
                     "sync_pending=1 WHERE id=2");
    Exec(ATTENDANCE, "UPDATE attendance_entries SET forced_clock_out_by_user_id=41, "
                     "sync_pending=1 WHERE id=1");
    Exec(SALES, "UPDATE cash_reconciliation_sessions SET status='CLOSED', sync_pending=1, "
                "closed_at='2024-05-01 12:32:00' WHERE id=1");
    Answer(R"({"ok":true,"accepted_bill_ids":[1],"accepted_last_attendance_id":2,)"
           R"("accepted_age_check_ids":[1],"accepted_reconciliation_session_ids":[1]})");
    EXPECT_TRUE(FAccepted);
    EXPECT_EQ(Pending(SALES, "bill_audit"), 1);
    EXPECT_EQ(Pending(ATTENDANCE, "attendance_entries"), 2);
    EXPECT_EQ(Pending(SALES, "cash_reconciliation_sessions"), 1);
    EXPECT_EQ(Pending(SALES, "age_checks"), 0); // unchanged, so accepted
    EXPECT_EQ(Setting("backoffice_last_attendance_id"), "2");

    // The next request carries the new state, and its answer clears it.
    const TJson Next = Build();
    EXPECT_EQ(Next["bills"][0]["status"], "PAID");
    EXPECT_EQ(Next["attendance"].size(), 2u);
    EXPECT_EQ(Next["attendance"][1]["clock_out_at"], "2024-05-01T12:31:00Z");
    EXPECT_EQ(Next["reconciliation_sessions"][0]["status"], "CLOSED");
    Answer(R"({"ok":true,"accepted_bill_ids":[1],"accepted_last_attendance_id":2,)"
           R"("accepted_reconciliation_session_ids":[1]})");
    EXPECT_EQ(Pending(SALES, "bill_audit"), 0);
    EXPECT_EQ(Pending(ATTENDANCE, "attendance_entries"), 0);
    EXPECT_EQ(Pending(SALES, "cash_reconciliation_sessions"), 0);
}

// The marks are applied in this order: sale cursor, bills, attendance, sessions. The string "1"
// stops at attendance, so the sale and bill marks stand while attendance and the session stay
// pending.
TEST_F(TBackOfficeRequestTest, AWrongTypeStopsTheMarksAfterItButKeepsThoseBefore)
{
    AddSale(1, 0);
    AddBill(1);
    AddAttendance(1);
    AddSession(1);
    Build();
    Answer(R"({"ok":true,"accepted_last_sale_id":1,"accepted_bill_ids":[1],)"
           R"("accepted_last_attendance_id":"1","accepted_reconciliation_session_ids":[1]})");
    EXPECT_TRUE(FAccepted);
    EXPECT_EQ(FError, "The Back Office response could not be processed: The value of "
                      "\"accepted_last_attendance_id\" is not a whole number.");
    EXPECT_EQ(Setting("backoffice_last_sale_id"), "1");
    EXPECT_EQ(Pending(SALES, "bill_audit"), 0);
    EXPECT_EQ(Pending(ATTENDANCE, "attendance_entries"), 1);
    EXPECT_EQ(Pending(SALES, "cash_reconciliation_sessions"), 1);
}

TEST_F(TBackOfficeRequestTest, AListThatFailsPartWayStaysWhollyPendingAndTheMarksBeforeItStand)
{
    AddSale(1, 0);
    AddBill(1);
    AddBill(2);
    AddAgeCheck();
    Build();
    // The trigger makes marking bill 2 fail, so the bill list fails part way through.
    Exec(SALES, "CREATE TRIGGER refuse_second_bill BEFORE UPDATE OF sync_pending ON bill_audit "
                "WHEN OLD.local_bill_id=" +
                    std::to_string(BillIdOf(2)) + " BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const std::string Accepting =
        R"({"ok":true,"accepted_last_sale_id":1,"accepted_age_check_ids":[1],)"
        R"("accepted_bill_ids":[)" +
        std::to_string(BillIdOf(1)) + "," + std::to_string(BillIdOf(2)) + "]}";
    Answer(Accepting);
    EXPECT_TRUE(FAccepted);
    EXPECT_EQ(FError.rfind("The Back Office response could not be processed: ", 0), 0u) << FError;
    EXPECT_EQ(Setting("backoffice_last_sale_id"), "1");
    // Both bills stay pending, so the list is marked as one unit, while the sale cursor set before
    // it stands.
    EXPECT_EQ(Pending(SALES, "bill_audit"), 2);
    EXPECT_EQ(Pending(SALES, "age_checks"), 1); // after the bills, not reached

    Exec(SALES, "DROP TRIGGER refuse_second_bill");
    // The same answer applied again, against the same facts, now clears both bills and the age
    // check.
    Answer(Accepting);
    EXPECT_EQ(FError, "");
    EXPECT_EQ(Pending(SALES, "bill_audit"), 0);
    EXPECT_EQ(Pending(SALES, "age_checks"), 0);
}

} // namespace
