// Till sessions and the X and Z reads on a real store: the expected drawer and the cash part
// of each sale, movements, cancelling an opening, the close with its Z read and a failure in
// the middle of it, the count JSON, the takings by kind of payment, the currency checks and
// the local times of a summer-time zone.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uStaffStore.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// GBP slots, largest first.
constexpr size_t POUND_50 = 0;
// The slot constants index TCashCount::AmountsPence. CashCountToJson names GBP slot 1 "2000", the
// note's value in pence, and slot 11 "1", so pounds use twelve slots.
constexpr size_t POUND_20 = 1;
constexpr size_t POUND_10 = 2;
constexpr size_t POUND_5 = 3;

// This error text is shared by a cash movement and a close that is attempted while no till session
// is open.
const char *const CLOSED_TEXT = "The till is closed.";
// CancelOpenTillSession gives this text once the open session has a sale, a refund, a cash
// movement or an open bill behind it.
const char *const ACTIVITY_TEXT =
    "This till has trading activity. Close it through the Z read instead.";

// One tender line, put on a bill before it is finalised. Amount is in major units and goes through
// Amount() into Currency, so 20.00 on a 12.30 bill records the cash handed over, change included.
struct TTender {
    const char *Code;
    const char *Caption;
    double Amount;
};

// Each slot holds pence, not a number of notes: CountOf({{POUND_10, 1000}}) means £10 in the £10
// slot. Slots that are not named keep the TCashCount default, and a repeated slot keeps its last
// value.
TCashCount CountOf(std::initializer_list<std::pair<size_t, int64_t>> ASlots)
{
    TCashCount Count;
    for (const auto &[Slot, Pence] : ASlots)
        Count.AmountsPence[Slot] = Pence;
    return Count;
}

// Every test starts with one product, and the helpers fix the people. User 7 "Ann" finalises sales
// and refunds, while user 3 "Mia" opens and closes sessions and records movements.
class TTillDayStoreTest : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        FProductId = AddProduct(Item("Latte"));
    }
    // A bill of one item at the price, tendered as given and settled with the method.
    int32_t Sell(double APrice, const std::vector<TTender> &ATenders, const std::string &AMethod)
    {
        const int32_t BillId = NewBill();
        Add(BillId, FProductId, 1, APrice);
        // Tenders go on before FinalizeBillAsCash, so the finalising step sees them. With no
        // tenders the method alone decides the kind of payment, as OnlyTheCashPartOfASaleCounts
        // shows.
        for (const TTender &Tender : ATenders)
            Store().Sales().AddBillTender(BillId, Tender.Code, Tender.Caption,
                                          Amount(Tender.Amount));
        Store().FinalizeBillAsCash(BillId, 7, "Ann", AMethod, "");
        return BillId;
    }
    void Refund(double APrice, const std::string &AMethod)
    {
        const int32_t BillId = NewBill();
        Add(BillId, FProductId, 1, APrice);
        // This is a refund bill of one item at the price. The read tests show its amount taken off
        // the takings of the method's kind.
        Store().FinalizeBillAsRefund(BillId, 7, "Ann", AMethod, "Spilt", "");
    }
    // Returns the highest sale id, or 0 when there are none. Taken before a sale, it marks where
    // NetCashSalesPence(Before) starts counting.
    int32_t LastSaleId() { return Count("SELECT COALESCE(MAX(id),0) FROM sales;"); }
    TPosTillSession Open(const TCashCount &AFloat)
    {
        TPosTillSession Session;
        // The name is passed with spaces round it, and the first test expects OpenedByUserName
        // back as "Mia", trimmed.
        EXPECT_TRUE(Store().Sales().OpenTillSession(3, " Mia ", AFloat, Session));
        return Session;
    }
    TPosReconciliationSummary Close(int64_t AClosingPence, int64_t AKeptPence)
    {
        TPosReconciliationSummary Summary;
        // Both counts are put wholly in the £10 slot, so the arguments are pence totals:
        // Close(14000, 10000) counts £140 and keeps £100 as the next float.
        EXPECT_TRUE(Store().Sales().CloseTillSession(3, "Mia", CountOf({{POUND_10, AClosingPence}}),
                                                     CountOf({{POUND_10, AKeptPence}}), Summary));
        return Summary;
    }
    std::string SessionStatus()
    {
        return Store().Sql().QueryString(
            SALES, "SELECT status FROM cash_reconciliation_sessions ORDER BY id DESC LIMIT 1;", {},
            "<none>");
    }
    std::string CoreValue(const std::string &ASql)
    {
        return Store().Sql().QueryString(CORE, ASql, {}, "<none>");
    }
    TPosReadSummary ReadSummary()
    {
        TPosReadSummary Summary;
        EXPECT_TRUE(Store().Sales().LoadCurrentReadSummary(Summary));
        return Summary;
    }
    void SetSaleCurrency(int32_t ASaleId, const std::string &ACode)
    {
        // Writes the currency straight onto a sale, so a test can mix currencies without changing
        // the till's preferences.
        Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code=:p1 WHERE id=:p2;",
                              {ACode, ASaleId});
    }

    int32_t FProductId = 0;
};

using TTillSessionTest = TTillDayStoreTest;
using TReadSummaryTest = TTillDayStoreTest;

// --- till sessions ---

TEST_F(TTillSessionTest, TheDrawerIsExpectedToHoldFloatCashTakenAndMovements)
{
    // Worked numbers: a float of 10000, plus the 4550 cash sale less the 550 cash refund, gives
    // net cash of 4000. Cash in of 2000 and cash out of 1500 then make the expected drawer
    // 10000+4000+2000-1500 = 14500.
    const TPosTillSession Opened = Open(CountOf({{POUND_50, 10000}}));
    EXPECT_EQ(Opened.Status, "OPEN");
    EXPECT_EQ(Opened.OpeningFloatPence, 10000);
    EXPECT_EQ(Opened.OpenedByUserName, "Mia");
    EXPECT_EQ(Opened.OpeningCount.AmountsPence[POUND_50], 10000);

    Sell(45.50, {{"TENDER_CASH", "Cash", 45.50}}, "CASH");
    Refund(5.50, "CASH");
    EXPECT_EQ(
        Store().Sales().RecordCashMovement("CASH_IN", 3, "Mia", CountOf({{POUND_20, 2000}}), ""),
        2000);
    Store().Sales().RecordCashMovement("CASH_OUT", 3, "Mia", CountOf({{POUND_5, 1500}}), "Bank");

    TPosReconciliationSummary Running;
    ASSERT_TRUE(Store().Sales().LoadCurrentReconciliationSummary(Running));
    EXPECT_EQ(Running.Session.NetCashSalesPence, 4000);
    EXPECT_EQ(Running.Session.CashInPence, 2000);
    EXPECT_EQ(Running.Session.CashOutPence, 1500);
    EXPECT_EQ(Running.Session.ExpectedCashPence, 14500);
    // The sale and the refund each count as a transaction; the movements do not.
    EXPECT_EQ(Running.ReadSummary.TransactionCount, 2);

    // Counting 14000 against 14500 gives a variance of -500, and keeping 10000 of the 14000
    // counted removes 4000 and adds nothing. The Z read stores cash_total in major units, 40.0 for
    // the net 4000.
    const TPosReconciliationSummary Closed = Close(14000, 10000);
    EXPECT_EQ(Closed.Session.Status, "CLOSED");
    EXPECT_EQ(Closed.Session.VariancePence, -500);
    EXPECT_EQ(Closed.Session.RemovedCashPence, 4000);
    EXPECT_EQ(Closed.Session.AddedFloatPence, 0);
    EXPECT_EQ(Closed.Session.ClosedByUserName, "Mia");
    EXPECT_EQ(QueryRows(Store(), SALES,
                        "SELECT s.status, s.expected_cash_pence, s.closing_count_pence, "
                        "s.variance_pence, s.retained_float_pence, s.removed_cash_pence, "
                        "s.added_float_pence, z.transaction_count, z.cash_total "
                        "FROM cash_reconciliation_sessions s JOIN z_reads z ON z.id=s.z_read_id;"),
              std::vector<std::string>{"CLOSED|14500|14000|-500|10000|4000|0|2|40.0"});

    // The next day opens with the float kept; keeping more than was counted adds to it.
    EXPECT_EQ(CashCountTotalPence(Store().Sales().LoadLastRetainedCashCount()), 10000);
    Open(Store().Sales().LoadLastRetainedCashCount());
    // The second session has no trade, so it expects only its 10000 float. Keeping 15000 when
    // 14000 was counted removes nothing and adds 15000-14000 = 1000.
    const TPosReconciliationSummary Topped = Close(14000, 15000);
    EXPECT_EQ(Topped.Session.RemovedCashPence, 0);
    EXPECT_EQ(Topped.Session.AddedFloatPence, 1000);
    EXPECT_EQ(Topped.Session.ExpectedCashPence, 10000);
}

TEST_F(TTillSessionTest, OnlyTheCashPartOfASaleCounts)
{
    Open({});
    // Cash tendered beyond the price is change and does not count, so 20.00 against 12.30 gives
    // 1230. A split counts only its cash tender, 730 of 12.30. With no tenders the method decides,
    // and a cheque tender adds nothing to drawer cash.
    const struct {
        const char *Name;
        double Price;
        std::vector<TTender> Tenders;
        const char *Method;
        int64_t Pence;
    } Cases[] = {
        {"change is not takings", 12.30, {{"TENDER_CASH", "Cash", 20.00}}, "CASH", 1230},
        {"card and cash",
         12.30,
         {{"TENDER_CARD", "Card", 5.00}, {"TENDER_CASH", "Cash", 7.30}},
         "CARD",
         730},
        {"no tenders, cash method", 10.00, {}, "CASH", 1000},
        {"no tenders, card method", 10.00, {}, "CARD", 0},
        {"a cheque is not drawer cash", 10.00, {{"TENDER_CHEQUE", "Cheque", 10.00}}, "CHEQUE", 0},
    };
    for (const auto &Case : Cases) {
        // Before limits NetCashSalesPence to sales made after it, so each expected value is that
        // one case's drawer cash.
        const int32_t Before = LastSaleId();
        Sell(Case.Price, Case.Tenders, Case.Method);
        EXPECT_EQ(Store().Sales().NetCashSalesPence(Before), Case.Pence) << Case.Name;
    }
    // A sale whose bill is gone has no payment method.
    const int32_t Before = LastSaleId();
    // This sale row is inserted with no bill behind it, so NetCashSalesPence finds no payment
    // method and counts it as 0.
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO sales (sale_no, order_no, sale_datetime, user_id, total, "
                          "status) VALUES (900, 999999, datetime('now'), 7, 10.0, 'PAID');");
    EXPECT_EQ(Store().Sales().NetCashSalesPence(Before), 0);
}

TEST_F(TTillSessionTest, OpeningAndMovementsRefuseBeforeWriting)
{
    // Before any session exists, a movement is refused with the closed text.
    std::string Error = ErrorOf([&] {
        Store().Sales().RecordCashMovement("CASH_IN", 3, "Mia", CountOf({{POUND_10, 1000}}), "");
    });
    EXPECT_EQ(Error, CLOSED_TEXT);

    // A bill left open keeps the till shut.
    const int32_t OpenBillId = NewBill();
    TPosTillSession Session;
    // The refused opening writes no session, and LoadOpenTillSession still finds none.
    Error = ErrorOf([&] { Store().Sales().OpenTillSession(3, "Mia", {}, Session); });
    EXPECT_EQ(Error, "Close all open or stored orders before opening the till.");
    EXPECT_FALSE(Store().Sales().LoadOpenTillSession(Session));
    Store().Sales().CancelOpenBill(OpenBillId, 3, "Mia", "Not wanted");

    Sell(4.00, {}, "CASH");
    const TPosTillSession Opened = Open({});
    EXPECT_EQ(Opened.OpeningFloatPence, 0);
    // OpeningSaleId is the highest sale id at the moment of opening, here the 4.00 sale made while
    // the till was closed.
    EXPECT_EQ(Opened.OpeningSaleId, LastSaleId());
    EXPECT_EQ(ErrorOf([&] { Open({}); }), "The till is already open.");

    // Each refusal comes before any write. An unknown type, an empty count and a count of -200 all
    // leave the movements table empty.
    const struct {
        const char *Type;
        TCashCount Count;
        const char *Error;
    } Refusals[] = {
        {"CASH_MOVE", CountOf({{POUND_10, 1000}}), "Unsupported cash movement."},
        {"CASH_IN", {}, "Enter a cash amount greater than zero."},
        {"CASH_OUT", CountOf({{POUND_10, -200}}), "Enter a cash amount greater than zero."},
    };
    for (const auto &Refusal : Refusals)
        EXPECT_EQ(ErrorOf([&] {
                      Store().Sales().RecordCashMovement(Refusal.Type, 3, "Mia", Refusal.Count, "");
                  }),
                  Refusal.Error)
            << Refusal.Type;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM cash_reconciliation_movements;"), 0);

    // Type, user name and reason are given with spaces, and the type in lower case. The stored row
    // has them trimmed and the type upper-cased, is tied to the open session and is marked
    // sync_pending 1.
    Store().Sales().RecordCashMovement(" cash_in ", 3, " Mia ", CountOf({{POUND_5, 500}}),
                                       " Float top-up ");
    EXPECT_EQ(
        QueryRows(Store(), SALES,
                  "SELECT session_id, movement_type, user_name, amount_pence, reason, "
                  "sync_pending FROM cash_reconciliation_movements;"),
        std::vector<std::string>{std::to_string(Opened.Id) + "|CASH_IN|Mia|500|Float top-up|1"});
}

TEST_F(TTillSessionTest, AnOpeningMayBeCancelledOnlyBeforeAnyTrade)
{
    // With no session at all, the cancel is refused as already closed.
    EXPECT_EQ(ErrorOf([&] { Store().Sales().CancelOpenTillSession(3, "Mia"); }),
              "The till is already closed.");
    Open({});
    // A session with no trade is not deleted. It is marked CANCELLED with the closer's id, the
    // trimmed name and a non-empty closed_at.
    Store().Sales().CancelOpenTillSession(3, " Mia ");
    EXPECT_EQ(QueryRows(Store(), SALES,
                        "SELECT status, closed_by_user_id, closed_by_user_name, closed_at<>'' "
                        "FROM cash_reconciliation_sessions;"),
              std::vector<std::string>{"CANCELLED|3|Mia|1"});

    // Each trade alone blocks the cancel, even a sale whose refund brings the takings back to
    // nothing.
    const std::vector<std::pair<const char *, std::function<void()>>> Trades = {
        {"a sale refunded since",
         [&] {
             Sell(4.00, {}, "CASH");
             Refund(4.00, "CASH");
         }},
        {"a cash movement",
         [&] {
             Store().Sales().RecordCashMovement("CASH_OUT", 3, "Mia", CountOf({{POUND_5, 500}}),
                                                "");
         }},
        {"an open bill", [&] { NewBill(); }},
    };
    for (const auto &[Name, Trade] : Trades) {
        Open({});
        Trade();
        EXPECT_EQ(ErrorOf([&] { Store().Sales().CancelOpenTillSession(3, "Mia"); }), ACTIVITY_TEXT)
            << Name;
        EXPECT_EQ(SessionStatus(), "OPEN") << Name;
        // Forcing the session to CLOSED in SQL lets the next case open a fresh one without a Z
        // read.
        Store().Sql().ExecSQL(SALES, "UPDATE cash_reconciliation_sessions SET status='CLOSED';");
    }
}

TEST_F(TTillSessionTest, AClosingIsRefusedBeforeAnythingIsWritten)
{
    // Closing with no session is refused with the closed text.
    EXPECT_EQ(ErrorOf([&] { Close(0, 0); }), CLOSED_TEXT);
    Open({});
    TPosUser Clerk;
    Clerk.DisplayName = "Sam";
    Clerk.UserType = "STANDARD";
    Clerk.UserNumber = 5;
    Clerk.IsActive = true;
    Store().Staff().CreateUser(Clerk);
    std::string Name;
    bool ClockedIn = false;
    // An administrator clocked in never holds the close up; a clerk does unless allowed.
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(1, Name, ClockedIn));
    ASSERT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(5, Name, ClockedIn));
    const int32_t BillId = NewBill();
    // The open bill is reported although a clerk is clocked in, so open orders are checked before
    // attendance.
    EXPECT_EQ(ErrorOf([&] { Close(0, 0); }), "Close all open or stored orders before the Z read.");
    Store().Sales().CancelOpenBill(BillId, 3, "Mia", "Not wanted");
    // Once the bill is cancelled, the clocked-in clerk is what refuses the close.
    EXPECT_EQ(ErrorOf([&] { Close(0, 0); }),
              "Clock out every user in this till group before completing the Z read.");
    Sell(2.00, {}, "CASH");
    Sell(2.00, {}, "CASH");
    const int32_t EuroSaleId = LastSaleId();
    SetSaleCurrency(EuroSaleId, "EUR");
    // The clerk is still clocked in, yet the currency error is the one given, so currency is
    // checked before attendance. Nothing is written: there is no Z read and the session stays
    // OPEN.
    EXPECT_EQ(ErrorOf([&] { Close(0, 0); }),
              "The current sales period contains more than one currency (EUR and GBP). Amounts "
              "cannot be combined in one X or Z read.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM z_reads;"), 0);
    EXPECT_EQ(SessionStatus(), "OPEN");

    // An empty currency code counts as the till's own, and AllowZReadWhileClockedIn stops the
    // clerk from blocking. The two cash sales of 2.00 make the drawer expect 400, which Close(400,
    // 0) counts.
    SetSaleCurrency(EuroSaleId, "");
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.AllowZReadWhileClockedIn = true;
    Store().SavePreferences(Preferences);
    Close(400, 0);
    EXPECT_EQ(SessionStatus(), "CLOSED");
}

TEST_F(TTillSessionTest, AFailedCloseLeavesNoZReadAndTheTillOpen)
{
    // The expected drawer is the 1000 float plus the 1230 sale, change excluded, so 2230, which
    // Close(2230, 1000) counts exactly.
    Open(CountOf({{POUND_10, 1000}}));
    Sell(12.30, {{"TENDER_CASH", "Cash", 20.00}}, "CASH");
    const std::string DailyNumber = "SELECT value FROM counters WHERE name='daily_bill_no';";
    const std::string SequenceDate = "SELECT v FROM app_settings WHERE k='bill_sequence_date';";
    // An old sequence date with a non-zero daily bill number shows whether the close resets them
    // in the core database.
    Store().Sql().ExecSQL(CORE,
                          "UPDATE app_settings SET v='2000-01-01' WHERE k='bill_sequence_date';");
    const std::string NumberBefore = CoreValue(DailyNumber);
    ASSERT_NE(NumberBefore, "0");

    // An UPDATE of the session table during the close is made to fail. The close then leaves no Z
    // read, the session OPEN and both core values as they were, though those values live in
    // another database.
    WatchWrites(Store(), SALES, {"UPDATE ON cash_reconciliation_sessions"});
    FailWriteNumber(Store(), SALES, 1);
    EXPECT_NE(ErrorOf([&] { Close(2230, 1000); }).find("Injected write failure."),
              std::string::npos);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM z_reads;"), 0);
    EXPECT_EQ(SessionStatus(), "OPEN");
    EXPECT_EQ(CoreValue(DailyNumber), NumberBefore);
    EXPECT_EQ(CoreValue(SequenceDate), "2000-01-01");

    // With 0 the next close goes through and the Z read counts the one sale. The core counter goes
    // to 0, and the sequence date becomes the current business date.
    FailWriteNumber(Store(), SALES, 0);
    const TPosReconciliationSummary Closed = Close(2230, 1000);
    EXPECT_EQ(Closed.Session.ExpectedCashPence, 2230);
    EXPECT_EQ(Closed.Session.VariancePence, 0);
    EXPECT_EQ(QueryRows(Store(), SALES,
                        "SELECT z.transaction_count, z.cash_total, z.total_sales, s.status "
                        "FROM z_reads z JOIN cash_reconciliation_sessions s ON s.z_read_id=z.id;"),
              std::vector<std::string>{"1|12.3|12.3|CLOSED"});
    EXPECT_EQ(CoreValue(DailyNumber), "0");
    EXPECT_EQ(CoreValue(SequenceDate), Store().CurrentBusinessDate());
}

TEST_F(TTillSessionTest, AFloatKeptInAnotherCurrencyIsNotOffered)
{
    // Before any close nothing is retained, so the offered float totals 0.
    EXPECT_EQ(CashCountTotalPence(Store().Sales().LoadLastRetainedCashCount()), 0);
    Open({});
    Close(15000, 15000);
    // The kept 15000 comes back in the £10 slot it was counted in.
    EXPECT_EQ(Store().Sales().LoadLastRetainedCashCount().AmountsPence[POUND_10], 15000);

    // Once the till's currency is EUR, the float kept in GBP is not offered and the load totals 0.
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    Preferences.CurrencyCode = "EUR";
    Store().SavePreferences(Preferences);
    Store().Core().LoadPreferences();
    EXPECT_EQ(CashCountTotalPence(Store().Sales().LoadLastRetainedCashCount()), 0);
}

TEST(TCashCountJsonTest, OneMemberPerDenominationNamedByItsMinorUnits)
{
    // Slot 1 is the pound's 2000 and the euro's 20000, and slot 11 is the pound's 1. The member
    // name is the denomination in minor units, and the currency code is matched without regard to
    // case.
    TCashCount Count;
    Count.AmountsPence[1] = 4000;
    Count.AmountsPence[11] = 3;
    EXPECT_EQ(TSalesStore::CashCountToJson(Count, "gbp"),
              R"({"5000":0,"2000":4000,"1000":0,"500":0,"200":0,"100":0,"50":0,"20":0,)"
              R"("10":0,"5":0,"2":0,"1":3})");
    const std::string Euros = TSalesStore::CashCountToJson(Count, "EUR");
    // Euros have fifteen members against the pound's twelve, starting at 50000, and the count
    // reads back unchanged in EUR.
    EXPECT_EQ(Euros.rfind(R"({"50000":0,"20000":4000,"10000":0,)", 0), 0u) << Euros;
    EXPECT_EQ(nlohmann::json::parse(Euros).size(), 15u);

    const TCashCount Back = TSalesStore::CashCountFromJson(Euros, "EUR");
    EXPECT_EQ(Back.AmountsPence, Count.AmountsPence);
    // Read as pounds, only the names pounds share are taken, into the pound slots.
    const TCashCount AsPounds =
        TSalesStore::CashCountFromJson(R"({"50000":100,"5000":5000,"1":7})", "GBP");
    // "50000" has no pound slot and is dropped. "5000" lands in slot 0 and "1" in slot 11, a total
    // of 5007.
    EXPECT_EQ(AsPounds.AmountsPence[0], 5000);
    EXPECT_EQ(AsPounds.AmountsPence[11], 7);
    EXPECT_EQ(CashCountTotalPence(AsPounds), 5007);
}

TEST(TCashCountJsonTest, AnythingButACountReadsAsZeros)
{
    // Empty, blank and cut-off text, an array, a bare string and non-number values all read as a
    // count totalling 0. One bad member spoils the whole object, as the "1":5 beside "ten" shows.
    for (const char *Json : {"{}", "", "   ", "{\"5000\":", "[5000, 2000]", "\"5000\"",
                             R"({"2000":"ten","1":5})", R"({"2000":true})"})
        EXPECT_EQ(CashCountTotalPence(TSalesStore::CashCountFromJson(Json, "GBP")), 0) << Json;
    // A negative member is dropped on its own while the rest is kept: slot 3 ("500") stays 0 and
    // slot 4 ("200") takes 400.
    const TCashCount Count = TSalesStore::CashCountFromJson(R"({"500":-200,"200":400})", "GBP");
    EXPECT_EQ(Count.AmountsPence[3], 0);
    EXPECT_EQ(Count.AmountsPence[4], 400);
}

// --- X and Z read summaries ---

TEST_F(TReadSummaryTest, NothingSoldYetStartsAtTheBeginning)
{
    // With no sales and no Z read, the period starts at "Beginning" and runs from sale 1 to sale
    // 0, an empty range.
    const TPosReadSummary Summary = ReadSummary();
    EXPECT_EQ(Summary.CurrencyCode, "GBP");
    EXPECT_EQ(Summary.PeriodStartAt, "Beginning");
    EXPECT_EQ(Summary.LastZReadAt, "");
    EXPECT_EQ(Summary.FromSaleId, 1);
    EXPECT_EQ(Summary.ToSaleId, 0);
    EXPECT_EQ(Summary.TransactionCount, 0);
    EXPECT_EQ(Summary.TotalSales, Currency());
    EXPECT_EQ(Summary.CashTotal, Currency());
}

TEST_F(TReadSummaryTest, ARefundComesOffTheTakingsOfItsKind)
{
    // Cash takings are net of cash refunds: 12.30 less 3.00 gives a CashTotal of 9.30, with the
    // refund also shown on its own. Change from the 20.00 tendered is not takings.
    Sell(12.30, {{"TENDER_CASH", "Cash", 20.00}}, "CASH");
    Refund(3.00, "CASH");
    const TPosReadSummary Summary = ReadSummary();
    EXPECT_EQ(Summary.TransactionCount, 2);
    EXPECT_EQ(Summary.CashTotal, Amount(9.30));
    EXPECT_EQ(Summary.CashRefundTotal, Amount(3.00));
    EXPECT_EQ(Summary.TotalSales, Amount(9.30));
    EXPECT_EQ(Summary.CardTotal, Currency());
}

TEST_F(TReadSummaryTest, EachZReadStartsANewPeriodAndTendersCountByKind)
{
    // Here a cheque lands in CashTotal, though it adds nothing to drawer cash. A tender captioned
    // "Online deposit" counts as online despite the CASH method.
    const struct {
        const char *Name;
        std::vector<TTender> Tenders;
        const char *Method;
        // Each case holds a pointer to the total its 8.00 should land in; the sum check shows the
        // other totals add nothing.
        Currency TPosReadSummary::*Total;
    } Cases[] = {
        {"card reader", {{"TENDER_SUMUP_CARD", "Card", 8.00}}, "CARD", &TPosReadSummary::CardTotal},
        {"cheque", {{"TENDER_CHEQUE", "Cheque", 8.00}}, "CHEQUE", &TPosReadSummary::CashTotal},
        {"online", {{"TENDER_ONLINE", "Paid", 8.00}}, "ONLINE", &TPosReadSummary::OnlineTotal},
        {"no tenders, card method", {}, "CARD", &TPosReadSummary::CardTotal},
        {"caption says online",
         {{"TENDER_X", "Online deposit", 8.00}},
         "CASH",
         &TPosReadSummary::OnlineTotal},
    };
    int32_t LastToSaleId = 0;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Sell(8.00, Case.Tenders, Case.Method);
        const TPosReadSummary Summary = ReadSummary();
        // Each period starts at the sale after the previous Z read's ToSaleId.
        EXPECT_EQ(Summary.FromSaleId, LastToSaleId + 1);
        EXPECT_EQ(Summary.TransactionCount, 1);
        EXPECT_EQ(Summary.*Case.Total, Amount(8.00));
        EXPECT_EQ(Summary.CashTotal + Summary.CardTotal + Summary.OnlineTotal, Amount(8.00));
        // Saving the Z read ends the period and resets the daily bill number in the core database
        // to 0.
        Store().Sales().SaveZRead(3, "Mia", Summary);
        LastToSaleId = Summary.ToSaleId;
        EXPECT_EQ(CoreValue("SELECT value FROM counters WHERE name='daily_bill_no';"), "0");
    }
    // After a Z read the period starts at that read, shown in local time.
    const std::string ReadAt = Store().Sql().QueryString(
        SALES, "SELECT read_at FROM z_reads ORDER BY id DESC LIMIT 1;", {}, "");
    const TPosReadSummary Next = ReadSummary();
    // LastZReadAt is read_at turned from UTC into local text, and the new period starts there with
    // no sales yet.
    EXPECT_EQ(Next.LastZReadAt, LocalTextFromUtcText(ReadAt));
    EXPECT_EQ(Next.PeriodStartAt, Next.LastZReadAt);
    EXPECT_EQ(Next.TransactionCount, 0);
    EXPECT_EQ(Next.ToSaleId, LastToSaleId);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM z_reads;"), 5);
}

TEST_F(TReadSummaryTest, SalesInTwoCurrenciesRefuseEveryRead)
{
    Sell(2.00, {}, "CASH");
    // A blank code is taken as the till's currency, so one sale marked " " passes as GBP.
    SetSaleCurrency(LastSaleId(), " ");
    std::string Code;
    std::string Error;
    EXPECT_TRUE(Store().Sales().ValidateCurrentReadCurrency(Code, Error)) << Error;
    EXPECT_EQ(Code, "GBP");

    Sell(3.00, {}, "CASH");
    // A lower-case code is reported upper-case. Mixing it with GBP fails and clears Code, and the
    // same message stops both loading an X read and saving a Z read.
    SetSaleCurrency(LastSaleId(), "eur");
    const std::string Mixed = "The current sales period contains more than one currency (EUR and "
                              "GBP). Amounts cannot be combined in one X or Z read.";
    EXPECT_FALSE(Store().Sales().ValidateCurrentReadCurrency(Code, Error));
    EXPECT_EQ(Code, "");
    EXPECT_EQ(Error, Mixed);
    TPosReadSummary Summary;
    EXPECT_EQ(ErrorOf([&] { Store().Sales().LoadCurrentReadSummary(Summary); }), Mixed);
    EXPECT_EQ(ErrorOf([&] { Store().Sales().SaveZRead(3, "Mia", Summary); }), Mixed);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM z_reads;"), 0);

    // Sales all in one foreign currency give a different message from a mix, and a code the store
    // does not support gives a third.
    Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='EUR';");
    EXPECT_FALSE(Store().Sales().ValidateCurrentReadCurrency(Code, Error));
    EXPECT_EQ(Error, "The current sales period is in EUR but this till is configured for GBP. "
                     "The X or Z read was not created.");
    Store().Sql().ExecSQL(SALES, "UPDATE sales SET currency_code='JPY';");
    EXPECT_FALSE(Store().Sales().ValidateCurrentReadCurrency(Code, Error));
    EXPECT_EQ(Error, "The current sales period contains unsupported currency JPY. The Z read was "
                     "not created.");
}

// Europe/London's rules without the zone files: UTC in winter, UTC+1 in summer.
class TSummerTimeTest : public TTillDayStoreTest {
protected:
    void SetUp() override
    {
        TTillDayStoreTest::SetUp();
        FZone = std::make_unique<TTimeZoneScope>("GMT0BST,M3.5.0/1,M10.5.0");
        // The store's clock is fixed, and the read below shows it as PeriodEndAt 2024-07-02
        // 09:15:00.
        FClock.Now = {2024, 7, 2, 9, 15, 0, 0, 2};
        FStoreClock.Use(FClock);
    }
    void TearDown() override
    {
        FZone.reset();
        TTillDayStoreTest::TearDown();
    }
    std::unique_ptr<TTimeZoneScope> FZone;
    TTestClock FClock;
};

TEST_F(TSummerTimeTest, ReadsShowLocalTimesAndReportDaysAreLocalDays)
{
    // A sale at 00:30 local on 1 July is stored at 23:30 UTC on 30 June.
    Sell(6.00, {}, "CASH");
    Store().Sql().ExecSQL(SALES, "UPDATE sales SET sale_datetime='2024-06-30 23:30:00';");
    TPosReadSummary Summary = ReadSummary();
    // With no Z read, the period starts at the first sale in local time and ends at the fixed
    // clock.
    EXPECT_EQ(Summary.PeriodStartAt, "2024-07-01 00:30:00");
    EXPECT_EQ(Summary.PeriodEndAt, "2024-07-02 09:15:00");

    // The winter read shows its UTC time unchanged and the summer one an hour later. The July read
    // is the latest, so it becomes LastZReadAt and the period start.
    Store().Sql().ExecSQL(SALES, "INSERT INTO z_reads (read_at, to_sale_id) VALUES "
                                 "('2024-01-10 21:30:00', 0), ('2024-07-01 21:30:00', 0);");
    Summary = ReadSummary();
    EXPECT_EQ(Summary.LastZReadAt, "2024-07-01 22:30:00");
    EXPECT_EQ(Summary.PeriodStartAt, "2024-07-01 22:30:00");
    // Without the July read, the January one is the last and shows 21:30, since GMT is UTC.
    Store().Sql().ExecSQL(SALES, "DELETE FROM z_reads WHERE read_at>'2024-02-01';");
    EXPECT_EQ(ReadSummary().LastZReadAt, "2024-01-10 21:30:00");

    // The sale is in 1 July's report and not in 30 June's.
    SetSaleCurrency(LastSaleId(), "EUR");
    std::string Code;
    std::string Error;
    // Marking the sale EUR makes any report day that contains it fail, which shows which day it
    // belongs to. Local 30 June holds no sale and passes, while 1 July holds the 23:30 UTC sale
    // and is refused.
    const TDateTimeParts June30 = {2024, 6, 30};
    const TDateTimeParts July1 = {2024, 7, 1};
    EXPECT_TRUE(Store().Sales().ValidateSalesCurrencyPeriod(June30, June30, Code, Error)) << Error;
    EXPECT_FALSE(Store().Sales().ValidateSalesCurrencyPeriod(July1, July1, Code, Error));
    EXPECT_EQ(Error, "The selected report period is in EUR but this till is configured for GBP. "
                     "Change the date range or use the Back Office historical report.");
}

} // namespace
