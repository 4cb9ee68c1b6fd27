// Refunds, cancellation, the plain close and training bills: the negative sale and the stock
// that goes back, a failure at any write of a refund, and what each way of ending a bill
// leaves behind.
#include "uSaleTestSupport.h"
#include "uSalesStore.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

// Drives the sales store through refunds, cancellations, the plain close and training-bill
// removal, then checks the bill, sale, stock and audit rows each one leaves. TRefundTest wraps the
// shared store fixture with helpers that build bills, finalize refunds with a fixed user and
// reason, and catch thrown text. FullBill gives one line, one add-on, one tender and one kitchen
// message, so Contents reads 4 on it. Table-driven tests run each case on a fresh bill in the same
// store under SCOPED_TRACE. After the loop they check totals across all cases, such as no sale row
// or unchanged stock.
const char *const BOOKING_REFUND_ERROR =
    "Booking deposits cannot be refunded through the till refund action.";

class TRefundTest : public TSaleStoreTest {
protected:
    // Stock may go below zero here, as the schema allows unless told otherwise.
    int32_t AddProduct(const std::string &AName, double AStock, bool ADeductStock,
                       const std::string &AModifierIds = "")
    {
        // ADeductStock decides whether a sale or refund moves stock at all: the Water product made
        // with false keeps its 4 after a sale and a refund.
        return TSaleStoreTest::AddProduct(Item(AName, AStock, ADeductStock, true, AModifierIds));
    }
    int32_t AddModifier(const std::string &AName, double AStock, bool ADeductStock)
    {
        return TSaleStoreTest::AddModifier(Item(AName, AStock, ADeductStock, true));
    }
    void Refund(int32_t ABillId, const std::string &AMethod = "cash")
    {
        // Fixed user 9 "Bob", reason "Damaged" and notes "Refund notes". The tests show the notes
        // land on the sale row while the bill notes become "Reason: Damaged", and a method of
        // "cash" becomes the bill payment method "REFUND_CASH".
        Store().FinalizeBillAsRefund(ABillId, 9, "Bob", AMethod, "Damaged", "Refund notes");
    }
    std::string RefundError(int32_t ABillId)
    {
        // Empty when nothing is thrown, so a refund that is silently skipped and one that succeeds
        // both read as empty; callers tell them apart by bill status and sale counts.
        return ErrorOf([&] { Refund(ABillId); });
    }
    bool BillExists(int32_t ABillId)
    {
        TPosBillSummary Result;
        // True only while the bills row is still there, which is how the training tests tell a
        // deleted bill from a kept one.
        return Store().Sales().LoadBillSummary(ABillId, Result);
    }
    // Lines, their modifiers, tenders and kitchen messages still attached to the bill.
    int32_t Contents(int32_t ABillId)
    {
        // The four counts are summed, so FullBill reads 4 before anything ends it and 0 once it is
        // cancelled or discarded. Modifiers are reached through bill_lines, so they only count
        // while their line is still there.
        return Count("SELECT (SELECT COUNT(*) FROM bill_lines WHERE bill_id=:p1)"
                     "+(SELECT COUNT(*) FROM bill_line_modifiers m JOIN bill_lines l "
                     "ON l.id=m.bill_line_id WHERE l.bill_id=:p1)"
                     "+(SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1)"
                     "+(SELECT COUNT(*) FROM bill_kitchen_messages WHERE bill_id=:p1);",
                     {ABillId});
    }
    // A bill with a line carrying an add-on, a cash tender and a kitchen message.
    int32_t FullBill(bool ATraining = false)
    {
        const int32_t Product = AddProduct("Burger", 0, false, "1");
        const int32_t AddOn = AddModifier("Cheese", 0, false);
        const int32_t Bill = NewBill(ATraining);
        // The new line's id comes straight from Add, putting one Cheese on the one Burger.
        Store().Sales().AddModifierToBillLine(Add(Bill, Product, 1, 8.00), AddOn, 1);
        // This 5.00 cash tender is what the failed-cancellation test later finds still paid.
        Store().Sales().AddBillTender(Bill, "TENDER_CASH", "Cash", Amount(5.00));
        Store().Sales().AddKitchenMessage(Bill, "No onions");
        return Bill;
    }
    void MarkOnlineOrder(int32_t ABillId)
    {
        // A RECEIVED receipt row linked to the bill is enough to stop CancelOpenBill from touching
        // it.
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO online_order_receipts (order_key, local_bill_id, status) "
            "VALUES (:p1,:p2,'RECEIVED');",
            {"ORDER-" + std::to_string(ABillId), ABillId});
    }
};

// --- refunds ---

TEST_F(TRefundTest, ARefundIsANegativeSaleAndPutsTheStockBack)
{
    const int32_t Cup = AddProduct("Cup", 10, true, "1");
    const int32_t Lid = AddModifier("Lid", 10, true);
    const int32_t Bill = NewBill();
    Add(Bill, Cup, 2, 3.00);
    Store().Sales().AddModifierToBillLine(Add(Bill, Cup, 1, 3.00), Lid, 2);
    // front() is the two-cup line added first; 10 takes 0.60 off its 6.00, giving -5.40 once
    // negated.
    Store().Sales().ApplyLineDiscount(Store().Sales().LoadBillLines(Bill).front().Id, 10, "Dented");

    Refund(Bill, "cash");

    auto Sale = Store().Sql().OpenQuery(SALES, "SELECT * FROM sales;");
    ASSERT_FALSE(Sale->Eof());
    const int64_t SaleId = Sale->AsInt64("id");
    EXPECT_EQ(Sale->AsString("status"), "REFUND");
    // Worked: -(6.00 - 0.60) for the discounted line plus -(3.00 + 2 x 0.50) for the cup with lids
    // gives -5.40 - 4.00 = -9.40.
    EXPECT_EQ(FieldCurrency(*Sale, "total"), Amount(-9.40));
    EXPECT_EQ(FieldCurrency(*Sale, "subtotal") + FieldCurrency(*Sale, "tax"), Amount(-9.40));
    EXPECT_EQ(Sale->AsString("notes"), "Refund notes");
    EXPECT_EQ(Sale->AsInteger("user_id"), 9);

    auto Lines = Store().Sql().OpenQuery(
        SALES, "SELECT * FROM sale_lines WHERE sale_id=:p1 ORDER BY id;", {SaleId});
    ASSERT_FALSE(Lines->Eof());
    // Quantities are negated while unit prices stay positive, so the sign of a refund is carried
    // by qty and the totals.
    EXPECT_EQ(Lines->AsFloat("qty"), -2.0);
    EXPECT_EQ(FieldCurrency(*Lines, "unit_price"), Amount(3.00));
    EXPECT_EQ(FieldCurrency(*Lines, "discount_amount"), Amount(-0.60));
    EXPECT_EQ(Lines->AsString("discount_caption"), "Dented");
    EXPECT_EQ(FieldCurrency(*Lines, "line_total"), Amount(-5.40));
    Lines->Next();
    ASSERT_FALSE(Lines->Eof());
    EXPECT_EQ(FieldCurrency(*Lines, "line_total"), Amount(-4.00));
    auto Modifier = Store().Sql().OpenQuery(
        SALES, "SELECT * FROM sale_line_modifiers WHERE sale_line_id=:p1;", {Lines->AsInt64("id")});
    ASSERT_FALSE(Modifier->Eof());
    // The add-on carries the line's sign too: 2 lids on 1 cup become qty -2 at 0.50, a -1.00
    // total.
    EXPECT_EQ(Modifier->AsFloat("qty"), -2.0);
    EXPECT_EQ(FieldCurrency(*Modifier, "price_delta"), Amount(0.50));
    EXPECT_EQ(FieldCurrency(*Modifier, "line_total"), Amount(-1.00));

    const TPosBillSummary After = this->Bill(Bill);
    EXPECT_EQ(After.Status, "REFUND");
    EXPECT_EQ(After.PaymentMethod, "REFUND_CASH");
    EXPECT_EQ(After.Notes, "Reason: Damaged");
    EXPECT_EQ(After.UserName, "Bob");
    EXPECT_FALSE(After.ClosedAt.empty());
    // Stock goes back by what was on the bill: 10 + 2 + 1 cups = 13, and 10 + 2 lids = 12.
    EXPECT_DOUBLE_EQ(ProductStock(Cup), 13);
    EXPECT_DOUBLE_EQ(ModifierStock(Lid), 12);
}

TEST_F(TRefundTest, RefundsWithoutCountedStockAndTheSharedSaleNumbers)
{
    const int32_t Free = AddProduct("Water", 4, false);
    const int32_t Sold = NewBill();
    Add(Sold, Free, 1);
    Store().FinalizeBillAsCash(Sold, 9, "Bob", "CASH", "Paid");
    const int32_t Returned = NewBill();
    Add(Returned, Free, 3);
    Refund(Returned);
    // Water does not deduct stock, so neither the sale of 1 nor the refund of 3 moves its 4.
    EXPECT_DOUBLE_EQ(ProductStock(Free), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"), 2);
    // A sale and a refund draw from one sale_no sequence, so their two numbers are consecutive.
    EXPECT_EQ(Count("SELECT MAX(sale_no)-MIN(sale_no) FROM sales;"), 1);
}

TEST_F(TRefundTest, RefundsThatCannotHappen)
{
    const int32_t Cup = AddProduct("Cup", 10, true);
    struct TCase {
        const char *Name;
        const char *Status;
        bool WithLine;
        const char *ArrivalState; // nullptr for none
        const char *Error;
    };
    // An empty Error means no exception: these refunds are skipped quietly. The checks after the
    // loop show that no case made a sale or changed stock.
    const TCase Cases[] = {
        {"no lines", "OPEN", false, nullptr, ""},
        {"stored", "STORED", true, nullptr, ""},
        {"paid", "PAID", true, nullptr, ""},
        {"booking arrival", "OPEN", true, "IMPORTED", BOOKING_REFUND_ERROR},
        // The booking test comes before everything else.
        {"booking arrival on a paid bill", "PAID", true, "PENDING", BOOKING_REFUND_ERROR},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Bill = NewBill();
        if (Case.WithLine)
            Add(Bill, Cup, 1);
        // Status is forced in SQL so that each case reaches the refund in exactly the state it
        // names.
        Store().Sql().ExecSQL(SALES, "UPDATE bills SET status=:p1 WHERE id=:p2;",
                              {Case.Status, Bill});
        if (Case.ArrivalState)
            AddArrival(Bill, Case.ArrivalState);
        EXPECT_EQ(RefundError(Bill), Case.Error);
        EXPECT_EQ(this->Bill(Bill).Status, Case.Status);
    }
    // An id with no bill is also skipped without an error.
    EXPECT_EQ(RefundError(987654), "");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"), 0);
    EXPECT_DOUBLE_EQ(ProductStock(Cup), 10);
}

TEST_F(TRefundTest, AFailureAtAnyWriteNeverLeavesARefundBesideAnOpenBill)
{
    const int32_t Cup = AddProduct("Cup", 100, true, "1");
    const int32_t Lid = AddModifier("Lid", 100, true);
    WatchSaleWrites();

    // The stock pairs match what a full refund here returns: two cups plus one cup make 3, and one
    // lid on the two-cup line makes 2.
    const int Failures = EndBillFailingEachWrite(
        [&] {
            const int32_t Bill = NewBill();
            Store().Sales().AddModifierToBillLine(Add(Bill, Cup, 2), Lid, 1);
            Add(Bill, Cup, 1);
            return Bill;
        },
        [&](int32_t ABillId) { return RefundError(ABillId); }, "REFUND", 2,
        {{[&] { return ProductStock(Cup); }, 3}, {[&] { return ModifierStock(Lid); }, 2}});
    // Sales: the totals, the refund, two lines, one modifier and the bill; catalog: one
    // statement per line; modifiers: one add-on.
    EXPECT_EQ(Failures, 6 + 2 + 1);
}

TEST_F(TRefundTest, OnlyAnEmptyOpenBillBecomesARefundBill)
{
    const int32_t Cup = AddProduct("Cup", 10, true);
    struct TCase {
        const char *Name;
        std::function<int32_t()> Arrange;
        bool Marked;
    };
    // Only the first two cases mark the bill. Marking can be repeated on a bill already marked.
    // Any line, the training flag, a non-OPEN status or a missing bill makes the call return false
    // and leaves the notes unchanged.
    const TCase Cases[] = {
        {"empty open bill", [&] { return NewBill(); }, true},
        {"marked already",
         [&] {
             const int32_t Bill = NewBill();
             Store().Sales().MarkBillForRefund(Bill);
             return Bill;
         },
         true},
        {"a line rung up as a sale",
         [&] {
             const int32_t Bill = NewBill();
             Add(Bill, Cup, 1);
             return Bill;
         },
         false},
        {"training bill", [&] { return NewBill(true); }, false},
        {"stored bill",
         [&] {
             const int32_t Bill = NewBill();
             Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;", {Bill});
             return Bill;
         },
         false},
        {"no bill", [] { return 987654; }, false},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Bill = Case.Arrange();
        const std::string NotesBefore = this->Bill(Bill).Notes;
        EXPECT_EQ(Store().Sales().MarkBillForRefund(Bill), Case.Marked);
        // A marked bill is recognised by its notes being REFUND_BILL_NOTES.
        EXPECT_EQ(this->Bill(Bill).Notes, Case.Marked ? REFUND_BILL_NOTES : NotesBefore);
    }
}

TEST_F(TRefundTest, AnUnsettledRefundBillIsNeverPaidAsASale)
{
    const int32_t Cup = AddProduct("Cup", 10, true);
    const int32_t Sale = NewBill();
    Add(Sale, Cup, 1);
    const int32_t RefundBill = NewBill();
    ASSERT_TRUE(Store().Sales().MarkBillForRefund(RefundBill));
    Add(RefundBill, Cup, 2);
    // Lines added after marking still show a positive 6.00 total on the open bill.
    ASSERT_EQ(this->Bill(RefundBill).Total, Amount(6.00));

    std::vector<int32_t> Listed;
    for (const TPosBillSummary &Open : Store().Sales().LoadOpenBills())
        Listed.push_back(Open.Id);
    // The marked bill is left out of the open-bill list even though its status is OPEN.
    EXPECT_EQ(Listed, std::vector<int32_t>{Sale});
    Restart();
    // After the restart the refund bill is still found as unsettled, so the marking outlives a
    // restart.
    const TPosBillSummaryArray Unsettled = Store().Sales().LoadUnsettledRefundBills();
    ASSERT_EQ(Unsettled.size(), 1u);
    EXPECT_EQ(Unsettled[0].Id, RefundBill);
    // The cash path refuses by throwing, and leaves status, sales and stock as they were.
    EXPECT_EQ(ErrorOf([&] { Store().FinalizeBillAsCash(RefundBill, 7, "Ann", "CASH", "Paid"); }),
              "This bill was opened for a refund and cannot be paid as a sale.");
    EXPECT_EQ(this->Bill(RefundBill).Status, "OPEN");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"), 0);
    EXPECT_DOUBLE_EQ(ProductStock(Cup), 10);

    // Settled as a refund it is an ordinary refund; cancelled, it is gone from the list.
    Refund(RefundBill);
    EXPECT_EQ(this->Bill(RefundBill).Status, "REFUND");
    EXPECT_EQ(this->Bill(RefundBill).Notes, "Reason: Damaged");
    // Refunding the marked bill returns its 2 cups (10 + 2 = 12) and replaces the marker notes
    // with the reason.
    EXPECT_DOUBLE_EQ(ProductStock(Cup), 12);
    const int32_t Cancelled = NewBill();
    ASSERT_TRUE(Store().Sales().MarkBillForRefund(Cancelled));
    Store().Sales().CancelOpenBill(Cancelled, 7, "Ann", "REFUND CANCELLED");
    // The list is empty: the settled bill dropped out as REFUND and the cancelled one as CLOSED.
    EXPECT_TRUE(Store().Sales().LoadUnsettledRefundBills().empty());
}

// --- cancellation and the plain close ---

TEST_F(TRefundTest, CancellingEmptiesAndClosesTheBill)
{
    const int32_t Bill = FullBill();
    Store().Sales().CancelOpenBill(Bill, 9, "Bob", "CANCEL ORDER");

    const TPosBillSummary After = this->Bill(Bill);
    EXPECT_EQ(After.Status, "CLOSED");
    // Cancelling zeroes every money field as well as deleting the contents, whereas
    // CloseBillWithReason keeps both.
    EXPECT_EQ(After.Total, Currency());
    EXPECT_EQ(After.Subtotal, Currency());
    EXPECT_EQ(After.Tax, Currency());
    EXPECT_EQ(After.DiscountAmount, Currency());
    EXPECT_EQ(After.Notes, "CANCEL ORDER");
    EXPECT_EQ(After.UserName, "Bob");
    EXPECT_EQ(After.PaymentMethod, "");
    EXPECT_FALSE(After.ClosedAt.empty());
    EXPECT_EQ(Contents(Bill), 0);
    // Tenders removed by a cancel are not written to tender_cancellation_audit; the bill itself is
    // audited as CANCELLED.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM tender_cancellation_audit;"), 0);
    EXPECT_EQ(Store().Sql().QueryString(
                  SALES, "SELECT status FROM bill_audit WHERE local_bill_id=:p1;", {Bill}, ""),
              "CANCELLED");
}

TEST_F(TRefundTest, FrozenOrUnopenedBillsAreNotCancelled)
{
    struct TCase {
        const char *Name;
        std::function<void(int32_t)> Prepare;
    };
    // Each case freezes a FullBill in one way. CancelOpenBill must then return without throwing
    // and leave the status, total, user and all 4 contents alone.
    const TCase Cases[] = {
        {"online order", [this](int32_t ABill) { MarkOnlineOrder(ABill); }},
        {"pending card payment", [this](int32_t ABill) { AddCardPayment(ABill, "PENDING"); }},
        {"booking arrival", [this](int32_t ABill) { AddArrival(ABill, "IMPORTED"); }},
        {"stored",
         [this](int32_t ABill) {
             Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;",
                                   {ABill});
         }},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Bill = FullBill();
        Case.Prepare(Bill);
        const TPosBillSummary Before = this->Bill(Bill);
        Store().Sales().CancelOpenBill(Bill, 9, "Bob", "CANCEL ORDER");
        const TPosBillSummary After = this->Bill(Bill);
        EXPECT_EQ(After.Status, Before.Status);
        EXPECT_EQ(After.Total, Before.Total);
        EXPECT_EQ(After.UserName, Before.UserName);
        EXPECT_EQ(Contents(Bill), 4);
    }
    // An unknown id is ignored, and the count shows that none of the frozen bills was closed
    // either.
    Store().Sales().CancelOpenBill(987654, 9, "Bob", "CANCEL ORDER");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE status='CLOSED';"), 0);
}

TEST_F(TRefundTest, AFailedCancellationKeepsTheTenders)
{
    const int32_t Bill = FullBill();
    // With UPDATEs on bills watched and write number 1 set to fail, the cancel throws. The checks
    // show the 5.00 tender and all four contents survive, so nothing it deleted stays deleted.
    WatchWrites(Store(), SALES, {"UPDATE ON bills"});
    FailWriteNumber(Store(), SALES, 1);
    EXPECT_THROW(Store().Sales().CancelOpenBill(Bill, 9, "Bob", "CANCEL ORDER"), std::exception);
    EXPECT_EQ(this->Bill(Bill).Status, "OPEN");
    EXPECT_EQ(this->Bill(Bill).PaidAmount, Amount(5.00));
    EXPECT_EQ(Contents(Bill), 4);
}

TEST_F(TRefundTest, ClosingKeepsTheContentsWhateverTheStatus)
{
    const int32_t Bill = FullBill();
    const Currency Total = this->Bill(Bill).Total;
    // Forcing PAID shows that CloseBillWithReason closes whatever the status, clearing only the
    // payment method.
    Store().Sql().ExecSQL(
        SALES, "UPDATE bills SET status='PAID', payment_method='CASH' WHERE id=:p1;", {Bill});
    Store().Sales().CloseBillWithReason(Bill, 9, "Bob",
                                        "Empty order closed before training sign on");
    const TPosBillSummary After = this->Bill(Bill);
    EXPECT_EQ(After.Status, "CLOSED");
    EXPECT_EQ(After.Notes, "Empty order closed before training sign on");
    EXPECT_EQ(After.PaymentMethod, "");
    EXPECT_EQ(After.UserId, 9);
    EXPECT_EQ(After.Total, Total);
    EXPECT_EQ(Contents(Bill), 4);

    const int32_t Locked = FullBill();
    // A pending card payment blocks the plain close, just as it blocks cancelling.
    AddCardPayment(Locked, "PENDING");
    Store().Sales().CloseBillWithReason(Locked, 9, "Bob", "Closed");
    EXPECT_EQ(this->Bill(Locked).Status, "OPEN");
}

// --- training bills ---

TEST_F(TRefundTest, OnlyAnOpenTrainingBillIsDiscarded)
{
    struct TCase {
        const char *Name;
        const char *Notes;
        const char *Status;
        bool Discarded;
    };
    // Only the first case is discarded: the marker must match TRAINING_BILL_NOTES exactly, case
    // included, and the status must be OPEN.
    const TCase Cases[] = {
        {"open training bill", TRAINING_BILL_NOTES, "OPEN", true},
        {"normal bill", "", "OPEN", false},
        {"stored training bill", TRAINING_BILL_NOTES, "STORED", false},
        {"marker in lower case", "__training__", "OPEN", false},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int32_t Bill = FullBill();
        Store().Sql().ExecSQL(SALES, "UPDATE bills SET notes=:p1, status=:p2 WHERE id=:p3;",
                              {Case.Notes, Case.Status, Bill});
        Store().Sales().DiscardTrainingBill(Bill);
        EXPECT_EQ(BillExists(Bill), !Case.Discarded);
        EXPECT_EQ(Contents(Bill), Case.Discarded ? 0 : 4);
    }
    // Id 0 is a no-op, and discarding never makes a sale row.
    Store().Sales().DiscardTrainingBill(0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM sales;"), 0);
    // The discarded bill is audited as a training bill.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_audit a WHERE status='TRAINING' AND NOT EXISTS "
                    "(SELECT 1 FROM bills b WHERE b.id=a.local_bill_id);"),
              1);
}

TEST_F(TRefundTest, TrainingBillsLeftOpenAreGoneAfterARestart)
{
    const int32_t Normal = FullBill();
    std::vector<int32_t> Training;
    for (int Index = 0; Index < 3; ++Index)
        Training.push_back(FullBill(true));

    // After the restart, DiscardStaleTrainingBills removes the three training bills with their
    // contents and leaves the normal bill with its 4.
    Restart();
    Store().Sales().DiscardStaleTrainingBills();

    EXPECT_TRUE(BillExists(Normal));
    EXPECT_EQ(Contents(Normal), 4);
    for (int32_t Bill : Training) {
        EXPECT_FALSE(BillExists(Bill));
        EXPECT_EQ(Contents(Bill), 0);
    }
    // One bill is left: the three training bills were deleted outright, not closed.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 1);
}

} // namespace
