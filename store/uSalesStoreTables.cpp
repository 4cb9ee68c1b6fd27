// Tables, parked bills and kitchen messages: a bill parked at a table under a customer name
// with no clerk, the table plan, the open-bill list, taking a bill over, order locations and
// free texts for the kitchen ticket. Training bills never show here and cannot be taken over.
#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

constexpr size_t MAX_CUSTOMER_NAME_BYTES = 160;

// Counts training bills too: a table with one is not free for another bill.
bool TableHasOtherBill(TStore &AStore, int32_t ATableId, int32_t ABillId)
{
    auto Query = AStore.Sql().OpenQuery(SALES,
                                        "SELECT id FROM bills WHERE table_id=:p1 AND "
                                        "status IN ('OPEN','STORED') AND id<>:p2 LIMIT 1;",
                                        {ATableId, ABillId});
    return !Query->Eof();
}

} // namespace

TPosBillSummaryArray TSalesStore::LoadOpenBills()
{
    // Each record is read by LoadBillSummary itself, so the list and a single bill never
    // disagree on how a field is filled.
    std::vector<int32_t> BillIds;
    {
        // A refund bill is never offered: reopened without refund mode it would be a sale.
        auto Query = Sql().OpenQuery(SALES,
                                     "SELECT id FROM bills WHERE status IN ('OPEN','STORED') AND "
                                     "COALESCE(notes,'') NOT IN (:p1,:p2) ORDER BY id DESC;",
                                     {TRAINING_BILL_NOTES, REFUND_BILL_NOTES});
        for (; !Query->Eof(); Query->Next())
            BillIds.push_back(Query->AsInteger("id"));
    }
    TPosBillSummaryArray Result;
    Result.reserve(BillIds.size());
    for (int32_t BillId : BillIds) {
        TPosBillSummary Bill;
        if (LoadBillSummary(BillId, Bill))
            Result.push_back(std::move(Bill));
    }
    return Result;
}

TPosTableSummaryArray TSalesStore::LoadRestaurantTables()
{
    TPosTableSummaryArray Result;
    auto Query = Sql().OpenQuery(
        SALES,
        "SELECT t.id, t.table_name, t.area_name, t.seats, COALESCE(b.id, 0) AS active_bill_id, "
        "COALESCE(NULLIF(b.display_bill_no,0),b.bill_no,0) AS active_bill_no, "
        "COALESCE(b.customer_name, '') AS customer_name, "
        "COALESCE(b.location_name, '') AS location_name, "
        // Summed per active bill: grouping every tender ever taken grows with history.
        "(COALESCE(b.total, 0) - COALESCE((SELECT SUM(bt.amount) FROM bill_tenders bt "
        "WHERE bt.bill_id = b.id), 0)) AS balance "
        "FROM restaurant_tables t "
        "LEFT JOIN bills b ON b.table_id = t.id AND b.status IN ('OPEN','STORED') "
        "AND COALESCE(b.notes,'')<>:p1 "
        "WHERE t.is_active = 1 ORDER BY t.sort_order, t.table_name;",
        {TRAINING_BILL_NOTES});
    for (; !Query->Eof(); Query->Next()) {
        TPosTableSummary Table;
        Table.Id = Query->AsInteger("id");
        Table.TableName = Query->AsString("table_name");
        Table.AreaName = Query->AsString("area_name");
        Table.Seats = Query->AsInteger("seats");
        Table.ActiveBillId = Query->AsInteger("active_bill_id");
        Table.ActiveBillNo = Query->AsInteger("active_bill_no");
        Table.CustomerName = Query->AsString("customer_name");
        Table.LocationName = Query->AsString("location_name");
        Table.Balance = FieldCurrency(*Query, "balance");
        Result.push_back(std::move(Table));
    }
    return Result;
}

int32_t TSalesStore::LoadOpenBillByTable(int32_t ATableId)
{
    return Sql().QueryInteger(
        SALES,
        "SELECT id FROM bills WHERE table_id=:p1 AND status IN ('OPEN','STORED') "
        "AND COALESCE(notes,'')<>:p2 ORDER BY id DESC LIMIT 1;",
        {ATableId, TRAINING_BILL_NOTES}, 0);
}

bool TSalesStore::AssignBillToTable(int32_t ABillId, int32_t ATableId)
{
    if (TableHasOtherBill(FStore, ATableId, ABillId))
        return false;
    Sql().ExecSQL(SALES, "UPDATE bills SET table_id=:p1 WHERE id=:p2;", {ATableId, ABillId});
    return true;
}

bool TSalesStore::StoreBillAtTable(int32_t ABillId, int32_t ATableId,
                                   const std::string &ACustomerName)
{
    const std::string CustomerName = Utf8Truncate(TrimText(ACustomerName), MAX_CUSTOMER_NAME_BYTES);
    // A parked bill always carries a name, since it has no clerk to find it by.
    if (ABillId <= 0 || ATableId <= 0 || CustomerName.empty())
        return false;
    if (TableHasOtherBill(FStore, ATableId, ABillId))
        return false;
    Sql().ExecSQL(SALES,
                  "UPDATE bills SET table_id=:p1, customer_name=:p2, status='STORED', user_id=0, "
                  "user_name='' WHERE id=:p3 AND status='OPEN';",
                  {ATableId, CustomerName, ABillId});
    return Sql().QueryInteger(SALES,
                              "SELECT COUNT(*) FROM bills WHERE id=:p1 AND table_id=:p2 AND "
                              "status='STORED';",
                              {ABillId, ATableId}, 0) > 0;
}

void TSalesStore::ClaimBillForClerk(int32_t ABillId, int32_t AUserId, const std::string &AUserName)
{
    if (ABillId <= 0 || AUserId <= 0)
        return;
    // A bill already open for this clerk is left untouched: no commit for a plain press.
    Sql().ExecSQL(SALES,
                  "UPDATE bills SET status='OPEN', user_id=:p1, user_name=:p2 WHERE id=:p3 AND "
                  "status IN ('OPEN','STORED') AND COALESCE(notes,'')<>:p4 AND (status<>'OPEN' OR "
                  "user_id IS NOT :p1 OR user_name IS NOT :p2);",
                  {AUserId, TrimText(AUserName), ABillId, TRAINING_BILL_NOTES});
}

void TSalesStore::SetBillLocation(int32_t ABillId, int32_t ALocationId,
                                  const std::string &ALocationName)
{
    if (ABillId <= 0)
        return;
    Sql().ExecSQL(SALES, "UPDATE bills SET location_id=:p1, location_name=:p2 WHERE id=:p3;",
                  {ALocationId, TrimText(ALocationName), ABillId});
}

void TSalesStore::AddKitchenMessage(int32_t ABillId, const std::string &AMessageText)
{
    const std::string MessageText = TrimText(AMessageText);
    if (ABillId <= 0 || MessageText.empty())
        return;
    Sql().ExecSQL(SALES,
                  "INSERT INTO bill_kitchen_messages (bill_id, message_text) VALUES (:p1,:p2);",
                  {ABillId, MessageText});
}

TBillKitchenMessageArray TSalesStore::LoadBillKitchenMessages(int32_t ABillId)
{
    TBillKitchenMessageArray Result;
    auto Query = Sql().OpenQuery(SALES,
                                 "SELECT id, bill_id, message_text, created_at FROM "
                                 "bill_kitchen_messages WHERE bill_id=:p1 ORDER BY id;",
                                 {ABillId});
    for (; !Query->Eof(); Query->Next()) {
        TBillKitchenMessage Message;
        Message.Id = Query->AsInteger("id");
        Message.BillId = Query->AsInteger("bill_id");
        Message.MessageText = Query->AsString("message_text");
        Message.CreatedAt = Query->AsString("created_at");
        Result.push_back(std::move(Message));
    }
    return Result;
}

bool TSalesStore::HasOpenBills()
{
    return Sql().QueryInteger(SALES,
                              "SELECT COUNT(*) FROM bills WHERE status IN ('OPEN','STORED') AND "
                              "COALESCE(notes,'')<>:p1;",
                              {TRAINING_BILL_NOTES}, 0) > 0;
}
