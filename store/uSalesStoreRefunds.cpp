// The other ends of a bill: a cancellation that empties an open bill, a plain close, the
// discard of training bills and the refund bill's mark; the refund itself is settled like a
// sale (uStoreSettlement.cpp). A refund bill carries its mark from before its first line until
// it is settled or cancelled.
#include "uBillRecords.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <string>
#include <vector>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// The statements that strip a bill of everything attached to it, in this order.
void DeleteBillContents(TStore &AStore, int32_t ABillId)
{
    AStore.Sql().ExecSQLInTransaction(SALES, "DELETE FROM bill_tenders WHERE bill_id=:p1;",
                                      {ABillId});
    AStore.Sql().ExecSQLInTransaction(SALES, "DELETE FROM bill_kitchen_messages WHERE bill_id=:p1;",
                                      {ABillId});
    AStore.Sql().ExecSQLInTransaction(SALES,
                                      "DELETE FROM bill_line_modifiers WHERE bill_line_id IN "
                                      "(SELECT id FROM bill_lines WHERE bill_id=:p1);",
                                      {ABillId});
    AStore.Sql().ExecSQLInTransaction(SALES, "DELETE FROM bill_lines WHERE bill_id=:p1;",
                                      {ABillId});
}

} // namespace

void TSalesStore::CancelOpenBill(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                                 const std::string &AReason)
{
    if (BillHasBookingArrival(ABillId, false) || IsOnlineOrderBill(ABillId) ||
        BillHasLockedSumUpPayment(ABillId))
        return;
    TPosBillSummary Bill;
    if (!LoadBillSummary(ABillId, Bill) || !SameTextIgnoringCase(Bill.Status, "OPEN"))
        return;
    // All or nothing: a bill must not lose its tenders and stay open.
    {
        TDbWriteScope Write(FStore, SALES);
        DeleteBillContents(FStore, ABillId);
        Sql().ExecSQLInTransaction(SALES,
                                   "UPDATE bills SET subtotal=0, tax=0, total=0, status='CLOSED', "
                                   "closed_at=datetime('now'), payment_method='', notes=:p1, "
                                   "user_id=:p2, user_name=:p3, discount_amount=0, "
                                   "discount_caption='' WHERE id=:p4;",
                                   {AReason, AUserId, AUserName, ABillId});
        Write.Commit();
    }
}

void TSalesStore::CloseBillWithReason(int32_t ABillId, int32_t AUserId,
                                      const std::string &AUserName, const std::string &AReason)
{
    // A booking bill keeps its reservation and deposit: closing it would strand the arrival.
    if (ABillId == 0 || BillHasLockedSumUpPayment(ABillId) || BillHasBookingArrival(ABillId, false))
        return;
    Sql().ExecSQL(SALES,
                  "UPDATE bills SET status='CLOSED', closed_at=datetime('now'), payment_method='', "
                  "notes=:p1, user_id=:p2, user_name=:p3 WHERE id=:p4;",
                  {AReason, AUserId, AUserName, ABillId});
}

bool TSalesStore::MarkBillForRefund(int32_t ABillId)
{
    if (ABillId <= 0)
        return false;
    // Only an empty bill: one with lines was rung up as a sale.
    Sql().ExecSQL(SALES,
                  "UPDATE bills SET notes=:p1 WHERE id=:p2 AND status='OPEN' AND "
                  "COALESCE(notes,'') NOT IN (:p1,:p3) AND "
                  "NOT EXISTS (SELECT 1 FROM bill_lines WHERE bill_id=:p2);",
                  {REFUND_BILL_NOTES, ABillId, TRAINING_BILL_NOTES});
    return Sql().QueryInteger(
               SALES, "SELECT COUNT(*) FROM bills WHERE id=:p1 AND status='OPEN' AND notes=:p2;",
               {ABillId, REFUND_BILL_NOTES}, 0) > 0;
}

TPosBillSummaryArray TSalesStore::LoadUnsettledRefundBills()
{
    std::vector<int32_t> BillIds;
    {
        auto Query = Sql().OpenQuery(SALES,
                                     "SELECT id FROM bills WHERE status='OPEN' AND notes=:p1 "
                                     "ORDER BY id;",
                                     {REFUND_BILL_NOTES});
        for (; !Query->Eof(); Query->Next())
            BillIds.push_back(Query->AsInteger("id"));
    }
    TPosBillSummaryArray Result;
    for (int32_t BillId : BillIds) {
        TPosBillSummary Bill;
        if (LoadBillSummary(BillId, Bill))
            Result.push_back(std::move(Bill));
    }
    return Result;
}

void TSalesStore::DiscardTrainingBill(int32_t ABillId)
{
    if (ABillId <= 0)
        return;
    // Exact comparison: only the marker itself makes a training bill.
    const std::string Notes = Sql().QueryString(
        SALES, "SELECT COALESCE(notes,'') FROM bills WHERE id=:p1 AND status='OPEN' LIMIT 1;",
        {ABillId}, "");
    if (Notes != TRAINING_BILL_NOTES)
        return;
    {
        TDbWriteScope Write(FStore, SALES);
        DeleteBillContents(FStore, ABillId);
        Sql().ExecSQLInTransaction(SALES, "DELETE FROM bills WHERE id=:p1;", {ABillId});
        Write.Commit();
    }
}

void TSalesStore::DiscardStaleTrainingBills()
{
    // All ids are read first, before any discard writes.
    std::vector<int32_t> BillIds;
    {
        auto Query =
            Sql().OpenQuery(SALES, "SELECT id FROM bills WHERE status='OPEN' AND notes=:p1;",
                            {TRAINING_BILL_NOTES});
        for (; !Query->Eof(); Query->Next())
            BillIds.push_back(Query->AsInteger("id"));
    }
    for (int32_t BillId : BillIds)
        DiscardTrainingBill(BillId);
}
