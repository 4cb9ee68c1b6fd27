// Settlement: the sale written from an open bill, the refusals before any write, the stock
// deducted, and a failure at any write leaving either an open bill and no sale or a paid bill
// with its whole sale.
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The exact refusal messages of a booking bill; the booking test compares each one verbatim with
// what settling raised.
const char *const PENDING_ARRIVAL_ERROR =
    "Confirm the pending booking arrival before settling its bill.";
const char *const BOOKING_BALANCE_ERROR =
    "The booking bill must be paid in full before it is completed.";
const char *const DEPOSIT_EXCEEDS_ERROR =
    "The booking deposit exceeds this bill. Add the remaining items or resolve the deposit "
    "refund before settling.";

// Makes the N-th write commit on one connection fail, as a disk that fails at the commit
// would; SQLite then rolls that transaction back.
class TCommitFailure {
public:
    // ANumber counts only the write commits made on the connection for AKind, from 1, after
    // construction; earlier commits are not counted.
    TCommitFailure(TStore &AStore, TDbKind AKind, int ANumber)
        : FDatabase(AStore.Sql().GetConn(AKind).Handle()), FRemaining(ANumber)
    {
        // A connection holds one commit hook, so this replaces any hook already set on it; passing
        // this lets the static callback reach the countdown.
        sqlite3_commit_hook(FDatabase, &TCommitFailure::OnCommit, this);
    }
    // Removing the hook restores normal commits for the rest of the test, so the object must be
    // scoped to the call meant to fail; copies are deleted because a copy's destructor would clear
    // the one shared hook.
    ~TCommitFailure() { sqlite3_commit_hook(FDatabase, nullptr, nullptr); }
    TCommitFailure(const TCommitFailure &) = delete;
    TCommitFailure &operator=(const TCommitFailure &) = delete;

private:
    static int OnCommit(void *AFailure)
    {
        auto *Failure = static_cast<TCommitFailure *>(AFailure);
        // With a null schema name SQLite reports the highest transaction state over all attached
        // databases, so a commit that wrote nothing is let through and not counted.
        if (sqlite3_txn_state(Failure->FDatabase, nullptr) != SQLITE_TXN_WRITE)
            return 0;
        // A nonzero return turns the commit into a rollback. With ANumber 2, the first write
        // commit brings the count to 1 and passes, and the second brings it to 0 and fails; later
        // ones go below zero and pass.
        return --Failure->FRemaining == 0 ? 1 : 0;
    }

    sqlite3 *FDatabase;
    int FRemaining;
};

class TSettlementTest : public TSaleStoreTest {
protected:
    // User 9 "Bob" is the settling user throughout; tests check these values back on the sale and
    // the bill.
    void Settle(int32_t ABillId, const std::string &AMethod = "CASH",
                const std::string &ANotes = "Paid bill #1 by Bob (cash)")
    {
        Store().FinalizeBillAsCash(ABillId, 9, "Bob", AMethod, ANotes);
    }
    // The refusal's message, or "" when settling raised nothing.
    std::string SettleError(int32_t ABillId)
    {
        return ErrorOf([&] { Settle(ABillId); });
    }
    // The deposit row is inserted straight into bill_tenders under the booking-deposit tender
    // code, without any store call, so only the settlement sees it as a deposit.
    void AddDeposit(int32_t ABillId, double AAmount)
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount, "
            "provider) VALUES (:p1,'TENDER_BOOKING_DEPOSIT','Booking deposit',:p2,"
            "'BOOKING_DEPOSIT');",
            {ABillId, Amount(AAmount)});
    }
};

TEST_F(TSettlementTest, WritesTheSaleItsLinesAndModifiersAndMarksTheBillPaid)
{
    const int32_t Coffee = AddProduct(Item("Coffee", 0, false, false, "1"));
    const int32_t Shot = AddModifier(Item("Extra shot"), 0.50);
    const int32_t Bill = NewBill();
    Add(Bill, Coffee, 2, 4.50);
    const int32_t Line = Add(Bill, Coffee, 1, 4.50);
    Store().Sales().AddModifierToBillLine(Line, Shot, 1);
    Store().Sales().ApplyBillDiscount(Bill, 10, "Staff");
    Store().Sales().SetBillLocation(Bill, 3, "Terrace");
    // Read before settling, so that the bill number can be compared with the sale's order_no.
    const TPosBillSummary Before = this->Bill(Bill);

    Settle(Bill, "CARD", "Paid bill #1 by Bob (card)");

    auto Sale = Store().Sql().OpenQuery(SALES, "SELECT * FROM sales;");
    ASSERT_FALSE(Sale->Eof());
    const int64_t SaleId = Sale->AsInt64("id");
    EXPECT_EQ(Sale->AsInteger("order_no"), Before.BillNo);
    EXPECT_EQ(Sale->AsInteger("user_id"), 9);
    EXPECT_EQ(FieldCurrency(*Sale, "total"), Amount(12.60));
    EXPECT_EQ(FieldCurrency(*Sale, "subtotal") + FieldCurrency(*Sale, "tax"), Amount(12.60));
    EXPECT_EQ(FieldCurrency(*Sale, "discount_amount"), Amount(1.40));
    EXPECT_EQ(Sale->AsInteger("location_id"), 3);
    EXPECT_EQ(Sale->AsString("location_name"), "Terrace");
    EXPECT_EQ(Sale->AsString("status"), "PAID");
    EXPECT_EQ(Sale->AsString("notes"), "Paid bill #1 by Bob (card)");
    EXPECT_EQ(Sale->AsString("currency_code"), "GBP");
    EXPECT_FALSE(Sale->AsString("sale_datetime").empty());
    Sale->Next();
    EXPECT_TRUE(Sale->Eof());

    // typeof exposes the stored type: product_id is expected as text holding the product id, not
    // as an integer.
    auto Lines = Store().Sql().OpenQuery(SALES,
                                         "SELECT typeof(product_id) AS kind, * FROM sale_lines "
                                         "WHERE sale_id=:p1 ORDER BY id;",
                                         {SaleId});
    ASSERT_FALSE(Lines->Eof());
    EXPECT_EQ(Lines->AsString("kind"), "text");
    EXPECT_EQ(Lines->AsString("product_id"), std::to_string(Coffee));
    EXPECT_EQ(Lines->AsFloat("qty"), 2.0);
    EXPECT_EQ(FieldCurrency(*Lines, "line_total"), Amount(9.00));
    Lines->Next();
    ASSERT_FALSE(Lines->Eof());
    EXPECT_EQ(FieldCurrency(*Lines, "line_total"), Amount(5.00));
    Lines->Next();
    EXPECT_TRUE(Lines->Eof());
    // The shot is stored once, as a modifier row of 0.50 on the sale's second line.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sale_line_modifiers m JOIN sale_lines l "
                    "ON l.id=m.sale_line_id WHERE l.sale_id=:p1 AND m.modifier_id=:p2 "
                    "AND m.line_total=0.5;",
                    {SaleId, Shot}),
              1);

    const TPosBillSummary After = this->Bill(Bill);
    EXPECT_EQ(After.Status, "PAID");
    EXPECT_EQ(After.PaymentMethod, "CARD");
    EXPECT_EQ(After.Notes, "Paid bill #1 by Bob (card)");
    EXPECT_EQ(After.UserId, 9);
    EXPECT_EQ(After.UserName, "Bob");
    EXPECT_FALSE(After.ClosedAt.empty());
    // The sale is queued for the back office and its number reaches the bill's audit row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM backoffice_upload_queue WHERE sale_id=:p1;", {SaleId}),
              1);
    // Each query yields a single sale_no, so this compares the audit row's number with the sale's.
    EXPECT_EQ(Count("SELECT sale_no FROM bill_audit WHERE local_bill_id=:p1;", {Bill}),
              Count("SELECT sale_no FROM sales WHERE id=:p1;", {SaleId}));
}

TEST_F(TSettlementTest, SaleNumbersFollowOneAnother)
{
    const int32_t Tea = AddProduct(Item("Tea"));
    const int32_t First = NewBill();
    Add(First, Tea, 1);
    const int32_t Second = NewBill();
    Add(Second, Tea, 1);
    Settle(First);
    Settle(Second);
    // A difference of one shows that the two settled bills took consecutive sale numbers.
    EXPECT_EQ(Count("SELECT MAX(sale_no)-MIN(sale_no) FROM sales;"), 1);
    // Settling again does nothing: the bill is no longer open.
    Settle(Second);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"), 2);
}

// Each status is forced by a direct UPDATE; settling must raise nothing and leave that status, and
// the unknown id 987654 behaves the same.
TEST_F(TSettlementTest, BillsThatCannotBeSettledAreLeftAloneSilently)
{
    const int32_t Tea = AddProduct(Item("Tea"));
    struct TCase {
        const char *Name;
        const char *Status;
        bool WithLine;
    };
    const TCase Cases[] = {
        {"no lines", "OPEN", false},
        {"stored", "STORED", true},
        {"paid", "PAID", true},
        {"closed", "CLOSED", true},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Bill = NewBill();
        if (Case.WithLine)
            Add(Bill, Tea, 1);
        Store().Sql().ExecSQL(SALES, "UPDATE bills SET status=:p1 WHERE id=:p2;",
                              {Case.Status, Bill});
        EXPECT_EQ(SettleError(Bill), "");
        EXPECT_EQ(this->Bill(Bill).Status, Case.Status);
    }
    EXPECT_EQ(SettleError(987654), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"), 0);
}

// What the settlement returns is what the bill read back says: the sale layer decides on it.
TEST_F(TSettlementTest, TheSettlementSaysWhetherAndHowTheBillSettled)
{
    const int32_t Tea = AddProduct(Item("Tea"));
    struct TCase {
        const char *Name;
        const char *Status; // before; nullptr for a bill that does not exist
        bool WithLine;
        bool Refund;
        bool Settled;
        const char *After;
    };
    const TCase Cases[] = {
        {"sale", "OPEN", true, false, true, "PAID"},
        {"refund", "OPEN", true, true, true, "REFUND"},
        {"sale without lines", "OPEN", false, false, false, "OPEN"},
        {"refund without lines", "OPEN", false, true, false, "OPEN"},
        {"sale of a stored bill", "STORED", true, false, false, "STORED"},
        {"sale of a paid bill", "PAID", true, false, false, "PAID"},
        {"refund of a paid bill", "PAID", true, true, false, "PAID"},
        {"sale of no bill", nullptr, false, false, false, ""},
        {"refund of no bill", nullptr, false, true, false, ""},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // 987654 is taken as an id no bill holds, for the two cases whose status is nullptr.
        int32_t Id = 987654;
        if (Case.Status) {
            Id = NewBill();
            if (Case.WithLine)
                Add(Id, Tea, 1);
            Store().Sql().ExecSQL(SALES, "UPDATE bills SET status=:p1 WHERE id=:p2;",
                                  {Case.Status, Id});
        }
        const int32_t SalesBefore = Count("SELECT COUNT(*) FROM sales;");
        // A refund passes method "cash" and reason "Damaged"; a sale settles as CASH.
        const TBillSettlement Result =
            Case.Refund ? Store().FinalizeBillAsRefund(Id, 9, "Bob", "cash", "Damaged", "")
                        : Store().FinalizeBillAsCash(Id, 9, "Bob", "CASH", "Paid");
        EXPECT_EQ(Result.Settled, Case.Settled);
        EXPECT_EQ(Result.Status, Case.After);
        TPosBillSummary ReadBack;
        Store().Sales().LoadBillSummary(Id, ReadBack);
        // For a missing bill the read-back summary keeps its default status, so the expected
        // status there is "".
        EXPECT_EQ(Result.Status, ReadBack.Status);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;") - SalesBefore, Case.Settled ? 1 : 0);
    }
}

// Worked case: "multiplier and add-on" sells 2 pints at multiplier 0.5, taking 1 from 5 to 4, and
// 2 syrups on that line of quantity 2, taking 4 from 10 to 6. On a refusal both stocks stay at
// their starting values.
TEST_F(TSettlementTest, StockIsCheckedThenDeductedPerItem)
{
    struct TCase {
        const char *Name;
        TTestItem Product;
        std::vector<double> LineQuantities;
        double Multiplier;
        double AddOnQuantity; // on the first line; 0 for none
        TTestItem AddOn;
        std::string Error;
        double ProductStockAfter;
        double AddOnStockAfter;
    };
    const TTestItem CountedAddOn = Counted("Syrup", 10);
    // "lines summed" needs 2 + 2 = 4 buns against 3; "add-on short" needs 3 x 1 = 3 syrups against
    // 2; when both are short, the product is named.
    const TCase Cases[] = {
        {"exact stock passes", Counted("Bun", 2), {2}, 1, 0, CountedAddOn, "", 0, 10},
        {"half a unit short",
         Counted("Bun", 2),
         {2.5},
         1,
         0,
         CountedAddOn,
         "Out of stock: Bun",
         2,
         10},
        // Two lines of one product are checked together.
        {"lines summed", Counted("Bun", 3), {2, 2}, 1, 0, CountedAddOn, "Out of stock: Bun", 3, 10},
        {"negative allowed", Item("Bun", 0, true, true), {1}, 1, 0, CountedAddOn, "", -1, 10},
        {"not counted", Item("Bun"), {3}, 1, 0, CountedAddOn, "", 0, 10},
        {"multiplier and add-on", Counted("Pint", 5), {2}, 0.5, 2, CountedAddOn, "", 4, 6},
        {"both short names the product",
         Counted("Pint", 0),
         {1},
         1,
         2,
         Counted("Syrup", 0),
         "Out of stock: Pint",
         0,
         0},
        {"add-on short",
         Counted("Pint", 9),
         {3},
         1,
         1,
         Counted("Syrup", 2),
         "Out of stock: Syrup",
         9,
         2},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Product = AddProduct(Case.Product);
        const int32_t AddOn = AddModifier(Case.AddOn);
        const int32_t Bill = NewBill();
        int32_t FirstLine = 0;
        double Price = 1.00;
        for (double Qty : Case.LineQuantities) {
            // A different price keeps the lines apart.
            const int32_t Line = Add(Bill, Product, Qty, Price, Case.Multiplier);
            Price += 0.10;
            if (FirstLine == 0)
                FirstLine = Line;
        }
        // The add-on goes only on the first line, so its deduction scales with that line's
        // quantity.
        if (Case.AddOnQuantity > 0)
            Store().Sales().AddModifierToBillLine(FirstLine, AddOn, Case.AddOnQuantity);

        EXPECT_EQ(SettleError(Bill), Case.Error);
        EXPECT_EQ(this->Bill(Bill).Status, Case.Error.empty() ? "PAID" : "OPEN");
        EXPECT_EQ(SalesOfBill(Bill), Case.Error.empty() ? 1 : 0);
        EXPECT_DOUBLE_EQ(ProductStock(Product), Case.ProductStockAfter);
        EXPECT_DOUBLE_EQ(ModifierStock(AddOn), Case.AddOnStockAfter);
    }
}

// The largest double is about 1.8e308: a stock of -1e307 less 1e307 gives -2e307 and fits, while
// -1e308 less 1e308 would be -2e308 and cannot be stored, so settling is refused. A refund moves
// the stock upward instead.
TEST_F(TSettlementTest, NeitherASaleNorARefundLeavesAStockBeyondTheLargestNumber)
{
    const struct {
        const char *Name;
        bool Refund;
        bool OnAddOn;
        double Stock;
        double Units;
        bool Refused;
    } Cases[] = {
        {"a sale within the range", false, false, -1e307, 1e307, false},
        {"a sale below it", false, false, -1e308, 1e308, true},
        {"an add-on sold below it", false, true, -1e308, 1e308, true},
        {"a refund within the range", true, false, 1e307, 1e307, false},
        {"a refund past it", true, false, 1e308, 1e308, true},
        {"an add-on refunded past it", true, true, 1e308, 1e308, true},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Product =
            AddProduct(Item("Bun", Case.OnAddOn ? 0 : Case.Stock, !Case.OnAddOn, true));
        const int32_t AddOn =
            AddModifier(Item("Syrup", Case.OnAddOn ? Case.Stock : 0, Case.OnAddOn, true), 0.0);
        const int32_t Bill = NewBill();
        // For a product the units ride on the line's multiplier with quantity 1; for an add-on the
        // multiplier is 1 and the units are the add-on's quantity.
        const int32_t Line = Add(Bill, Product, 1, 3.00, Case.OnAddOn ? 1 : Case.Units);
        if (Case.OnAddOn)
            Store().Sales().AddModifierToBillLine(Line, AddOn, Case.Units);
        const auto Stock = [&] {
            return Case.OnAddOn ? ModifierStock(AddOn) : ProductStock(Product);
        };

        const std::string Error = ErrorOf([&] {
            if (Case.Refund)
                Store().FinalizeBillAsRefund(Bill, 9, "Bob", "cash", "Damaged", "");
            else
                Settle(Bill);
        });
        const std::string Name = Case.OnAddOn ? "Syrup" : "Bun";
        EXPECT_EQ(Error,
                  Case.Refused ? "The stock of " + Name + " would become too large to store." : "");
        EXPECT_EQ(this->Bill(Bill).Status,
                  Case.Refused ? "OPEN" : (Case.Refund ? "REFUND" : "PAID"));
        EXPECT_EQ(SalesOfBill(Bill), Case.Refused ? 0 : 1);
        EXPECT_TRUE(std::isfinite(Stock()));
        // The stock must stay exactly at its start when refused and must move when settled.
        EXPECT_EQ(Stock() == Case.Stock, Case.Refused);
    }
}

// The "pending arrival" case is refused for its arrival although its deposit equals the items, so
// the arrival is checked first. A deposit above the items is refused even without an arrival.
TEST_F(TSettlementTest, BookingBillsSettleOnlyWhenConfirmedAndPaidInFull)
{
    const int32_t Meal = AddProduct(Item("Meal"));
    struct TCase {
        const char *Name;
        const char *ArrivalState; // nullptr for no arrival
        double ItemsTotal;
        double Deposit;
        double FurtherPaid;
        const char *Error;
    };
    const TCase Cases[] = {
        {"pending arrival", "PENDING", 30, 30, 0, PENDING_ARRIVAL_ERROR},
        {"balance still due", "IMPORTED", 40, 30, 0, BOOKING_BALANCE_ERROR},
        {"deposit above the items", "IMPORTED", 25, 30, 0, DEPOSIT_EXCEEDS_ERROR},
        {"deposit without an arrival", nullptr, 25, 30, 0, DEPOSIT_EXCEEDS_ERROR},
        {"deposit covers the items", "IMPORTED", 30, 30, 0, ""},
        {"rest paid in cash", "IMPORTED", 40, 30, 10, ""},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Bill = NewBill();
        Add(Bill, Meal, 1, Case.ItemsTotal);
        if (Case.ArrivalState)
            AddArrival(Bill, Case.ArrivalState);
        AddDeposit(Bill, Case.Deposit);
        if (Case.FurtherPaid > 0)
            Store().Sales().AddBillTender(Bill, "TENDER_CASH", "Cash", Amount(Case.FurtherPaid));
        EXPECT_EQ(SettleError(Bill), Case.Error);
        // Error is never null here, so *Case.Error tells an expected refusal from an expected
        // success.
        EXPECT_EQ(SalesOfBill(Bill), *Case.Error ? 0 : 1);
    }
}

// Every write of a settlement, in each database, is made to fail once; what is left must be
// an open bill with no sale and untouched stock, or a paid bill with its whole sale and stock.
TEST_F(TSettlementTest, AFailureAtAnyWriteNeverLeavesASaleBesideAnOpenBill)
{
    // Coffee is created with its stock flags set and 1000 units, so every product and add-on in
    // the bill has a stock write to fail.
    const int32_t Coffee = AddProduct(Item("Coffee", 1000, true, false, "1"));
    const int32_t Cake = AddProduct(Counted("Cake", 1000));
    const int32_t Shot = AddModifier(Counted("Shot", 1000));
    WatchSaleWrites();

    // The expected deltas follow from the bill: coffee 2 + 1 = 3, cake 1, and one shot on a line
    // of two coffees = 2.
    const int Failures = EndBillFailingEachWrite(
        [&] {
            const int32_t Bill = NewBill();
            const int32_t Line = Add(Bill, Coffee, 2, 2.50);
            Store().Sales().AddModifierToBillLine(Line, Shot, 1);
            Add(Bill, Cake, 1, 3.00);
            Add(Bill, Coffee, 1, 2.50);
            return Bill;
        },
        [&](int32_t ABillId) { return SettleError(ABillId); }, "PAID", 3,
        {{[&] { return ProductStock(Coffee); }, -3},
         {[&] { return ProductStock(Cake); }, -1},
         {[&] { return ModifierStock(Shot); }, -2}});
    // Sales: the totals, the sale, three lines, one modifier and the bill; catalog: two
    // products; modifiers: one add-on.
    EXPECT_EQ(Failures, 7 + 2 + 1);
    // Whatever each failed write left behind, every sale still has its upload queue row and its
    // single modifier row.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"),
              Count("SELECT COUNT(*) FROM backoffice_upload_queue;"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sale_line_modifiers;"),
              Count("SELECT COUNT(*) FROM sales;"));
}

TEST_F(TSettlementTest, AFailedCommitOfTheSaleLeavesTheBillOpen)
{
    const int32_t Bun = AddProduct(Counted("Bun", 100));
    // Each round starts with a new bill and fails one more write commit of the sales connection
    // than the last. The round that settles shows how many write commits a settlement makes there.
    for (int CommitNumber = 1;; ++CommitNumber) {
        SCOPED_TRACE("commit " + std::to_string(CommitNumber));
        const int32_t Bill = NewBill();
        Add(Bill, Bun, 2);
        std::string Error;
        {
            TCommitFailure Failure(Store(), SALES, CommitNumber);
            Error = SettleError(Bill);
        }
        // Reaching success with CommitNumber 2 means that the settlement made exactly one write
        // commit on this connection and that the failure never fired.
        if (Error.empty()) {
            EXPECT_EQ(this->Bill(Bill).Status, "PAID");
            EXPECT_EQ(SalesOfBill(Bill), 1);
            // The totals, the sale number, the sale and its stock: one commit over the files.
            EXPECT_EQ(CommitNumber, 2);
            break;
        }
        EXPECT_EQ(this->Bill(Bill).Status, "OPEN");
        EXPECT_EQ(SalesOfBill(Bill), 0);
        // Stock at 100 in every round shows that each failed attempt deducted nothing.
        EXPECT_DOUBLE_EQ(ProductStock(Bun), 100);
        // This bounds the loop if a settlement never succeeds.
        ASSERT_LT(CommitNumber, 10);
    }
}

// The stock goes in the sale's own commit: when that commit fails nothing is kept, the stock
// included, and the retry deducts it once.
TEST_F(TSettlementTest, TheStockCommitsWithTheSaleOrNotAtAll)
{
    const int32_t Bun = AddProduct(Counted("Bun", 100));
    const int32_t Bill = NewBill();
    Add(Bill, Bun, 2);
    // Standard error is captured for the whole test; the final check requires the failed commit
    // and the retry to write nothing there.
    TStandardErrorCapture Log;
    {
        // Only the first write commit on the catalog connection fails, and that is where the
        // settlement's stock is written.
        TCommitFailure Failure(Store(), CATALOG, 1);
        EXPECT_NE(SettleError(Bill), "");
    }
    EXPECT_EQ(this->Bill(Bill).Status, "OPEN");
    EXPECT_EQ(SalesOfBill(Bill), 0);
    EXPECT_DOUBLE_EQ(ProductStock(Bun), 100);
    // The retry runs with no hook and deducts the two buns once: 100 becomes 98.
    EXPECT_EQ(SettleError(Bill), "");
    EXPECT_EQ(this->Bill(Bill).Status, "PAID");
    EXPECT_EQ(SalesOfBill(Bill), 1);
    EXPECT_DOUBLE_EQ(ProductStock(Bun), 98);
    EXPECT_EQ(Log.Text(), "");
}

} // namespace
