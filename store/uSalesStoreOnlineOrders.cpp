// Online orders from the back office: each becomes a stored bill in one sales write, or a
// rejection the back office is told about. A receipt per order key keeps the import
// idempotent.
#include "uBillRecords.h"
#include "uCoreStore.h"
#include "uOnlineOrderContent.h"
#include "uOnlineOrderJson.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

constexpr TDbKind SALES = TDbKind::dbSales;
// The cap counts every element of the delivery, including ones that are not objects: with 600
// elements, only the first 500 are looked at.
constexpr size_t MAX_ORDERS_PER_DELIVERY = 500;

// Marks an existing receipt's outcome to be sent again. Used when an order is delivered a second
// time and after a rejection is saved.
const char SQL_REQUEST_ACKNOWLEDGEMENT[] =
    "UPDATE online_order_receipts SET ack_pending=1,updated_at=datetime('now') "
    "WHERE order_key=:p1;";

// ImportOnlineOrders catches this exception and records the order as REJECTED with its message.
[[noreturn]] void Refuse(const std::string &AMessage)
{
    throw EOnlineOrderRefused(AMessage);
}

std::string CutText(const std::string &AText, size_t ABytes)
{
    // The text is trimmed before it is cut, so surrounding spaces do not use up the byte budget.
    return Utf8Truncate(TrimText(AText), ABytes);
}

} // namespace

bool TSalesStore::OnlineOrderReceiptExists(const std::string &AOrderKey, std::string &AStatus,
                                           int64_t &ALocalBillId, std::string &AMessage)
{
    // The outputs are cleared first, so a false return leaves empty texts and bill id 0.
    AStatus.clear();
    ALocalBillId = 0;
    AMessage.clear();
    auto Query = Sql().OpenQuery(SALES,
                                 "SELECT status, local_bill_id, message FROM online_order_receipts "
                                 "WHERE order_key=:p1 LIMIT 1;",
                                 {AOrderKey});
    if (Query->Eof())
        return false;
    AStatus = Query->AsString("status");
    ALocalBillId = Query->AsInt64("local_bill_id");
    AMessage = Query->AsString("message");
    return true;
}

void TSalesStore::SaveOnlineOrderOutcome(const std::string &AOrderKey, const std::string &AOrderId,
                                         const std::string &AConfirmationCode,
                                         const std::string &AStatus, int64_t ALocalBillId,
                                         const std::string &AMessage)
{
    {
        TDbWriteScope Write(FStore, SALES);
        // INSERT OR IGNORE keeps any receipt already stored for the key, so the first outcome
        // wins.
        Sql().ExecSQLInTransaction(
            SALES,
            "INSERT OR IGNORE INTO online_order_receipts (order_key,order_id,confirmation_code,"
            "status,local_bill_id,message,ack_pending,received_at,updated_at) VALUES "
            "(:p1,:p2,:p3,:p4,:p5,:p6,1,datetime('now'),datetime('now'));",
            {AOrderKey, AOrderId, AConfirmationCode, AStatus, ALocalBillId,
             OnlineOrderMessage(AMessage)});
        // Runs even when the insert was ignored, so the existing outcome is queued to go up again.
        // Both statements are in one commit.
        Sql().ExecSQLInTransaction(SALES, SQL_REQUEST_ACKNOWLEDGEMENT, {AOrderKey});
        Write.Commit();
    }
}

int32_t TSalesStore::ImportOnlineOrders(const nlohmann::ordered_json &AData)
{
    int32_t Count = 0;
    // An empty array or any value that is not an array imports nothing and returns 0.
    if (!AData.is_array() || AData.empty())
        return 0;
    // Read once for the whole delivery: nothing here changes them.
    TPosTillSession Session;
    const bool TillOpen = LoadOpenTillSession(Session);
    const TAppPreferences Preferences = FStore.Core().LoadPreferences();
    // When the till is not ready, orders with no receipt are neither stored nor rejected, so they
    // arrive again later. Orders already holding a receipt are still acknowledged.
    const bool Ready = TillOpen && Preferences.DailyReconciliationEnabled;
    size_t Seen = 0;
    for (const TJson &Element : AData) {
        if (Seen++ >= MAX_ORDERS_PER_DELIVERY)
            break;
        if (!Element.is_object())
            continue;
        try {
            // The count covers orders stored, duplicates re-acknowledged and rejections recorded.
            // Orders left for a ready till are not counted.
            if (ImportOnlineOrderFor(Element, Ready, Preferences.CurrencyCode))
                ++Count;
        } catch (const EOnlineOrderRefused &Refusal) {
            try {
                // The key is read again from the raw element. Without a key nothing can be
                // recorded, and the order is skipped uncounted.
                const std::string Key = OnlineOrderKey(Element);
                if (Key.empty())
                    continue;
                SaveOnlineOrderOutcome(
                    Key, CutText(OnlineReadableText(Element, "order_id"), 128),
                    CutText(OnlineReadableText(Element, "confirmation_code"), 128), "REJECTED", 0,
                    Refusal.what());
                ++Count;
            } catch (...) {
                // Not recorded: the next delivery of the order tries again.
            }
        } catch (...) {
            // The database failed, not the order: nothing is recorded, so the next delivery
            // imports it.
        }
    }
    return Count;
}

bool TSalesStore::ImportOnlineOrder(const nlohmann::ordered_json &AOrder)
{
    if (!AOrder.is_object())
        return false;
    // Unlike ImportOnlineOrders, nothing here catches exceptions, so a refusal reaches the caller
    // and no REJECTED receipt is saved.
    TPosTillSession Session;
    const bool TillOpen = LoadOpenTillSession(Session);
    const TAppPreferences Preferences = FStore.Core().LoadPreferences();
    return ImportOnlineOrderFor(AOrder, TillOpen && Preferences.DailyReconciliationEnabled,
                                Preferences.CurrencyCode);
}

bool TSalesStore::ImportOnlineOrderFor(const nlohmann::ordered_json &AOrder, bool ATillReady,
                                       const std::string &ATillCurrency)
{
    if (!AOrder.is_object())
        return false;
    TOnlineOrderContent Keys;
    // Only the keys are read at first, so a repeat delivery is answered without reading the
    // order's full content.
    ReadOnlineOrderKeys(AOrder, Keys);
    const std::string &OrderKey = Keys.OrderKey;

    std::string Status;
    int64_t ExistingBillId = 0;
    std::string ExistingMessage;
    // A receipt of any status (received or rejected) ends the import. The order is not read again,
    // so a changed redelivery does not alter the stored bill; its outcome is only queued again and
    // the call returns true.
    if (OnlineOrderReceiptExists(OrderKey, Status, ExistingBillId, ExistingMessage)) {
        Sql().ExecSQL(SALES, SQL_REQUEST_ACKNOWLEDGEMENT, {OrderKey});
        return true;
    }
    // Checked after the receipt lookup, so duplicates are acknowledged even while the till is
    // closed.
    if (!ATillReady)
        return false;

    // The content is read before the write starts. A refusal thrown here therefore happens before
    // any number is taken.
    const TOnlineOrderContent Content = ReadOnlineOrderContent(AOrder, &ATillCurrency);
    const std::string &OrderId = Content.OrderId;
    const std::string &ConfirmationCode = Content.ConfirmationCode;
    const std::string &ExternalNumber = Content.ExternalNumber;
    const TOnlinePayment &Payment = Content.Payment;
    const std::vector<TOnlineLine> &OrderLines = Content.Lines;
    const TJson *Tenders = Content.Tenders;
    const TJson *KitchenMessages = Content.KitchenMessages;
    const Currency Discount = Content.Discount;
    const Currency ExactSubtotal = Content.ExactSubtotal;
    const Currency ExactTax = Content.ExactTax;
    const Currency ExactTotal = Content.ExactTotal;
    const int64_t SubtotalPence = Content.SubtotalPence;
    const int64_t TaxPence = Content.TaxPence;
    const int64_t TotalPence = Content.TotalPence;
    const std::string &CustomerName = Content.CustomerName;
    const std::string &LocationName = Content.LocationName;
    const int64_t LocationId = Content.LocationId;
    const std::string &DiscountCaption = Content.DiscountCaption;
    const std::string &PaymentMethod = Content.PaymentMethod;
    const std::string &Notes = Content.Notes;

    {
        // The numbers are taken inside the order's own write: a refusal or a crash before its
        // commit spends none of them.
        TDbWriteScope Write(FStore, SALES);
        const int32_t BillNo = FStore.NextCounter("bill_no");
        const int32_t DisplayBillNo = FStore.NextDisplayBillNumber();
        const std::string BusinessDate = FStore.CurrentBusinessDate();
        // Online bills have no table and user id 0 under the name 'ONLINE', and start as STORED.
        // Both the currency amounts and the pence amounts are stored.
        Sql().ExecSalesTransactionSQL(
            "INSERT INTO bills (bill_no,display_bill_no,external_order_number,business_date,"
            "table_id,user_id,user_name,status,payment_method,notes,customer_name,location_id,"
            "location_name,discount_amount,discount_caption,subtotal,tax,total,"
            "online_subtotal_pence,online_tax_pence,online_total_pence,currency_code) VALUES "
            "(:p1,:p2,:p3,:p4,NULL,0,'ONLINE','STORED',:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13,"
            ":p14,:p15,:p16,:p17,:p18);",
            {BillNo, DisplayBillNo, ExternalNumber, BusinessDate, PaymentMethod, Notes,
             CustomerName, LocationId, LocationName, Discount, DiscountCaption, ExactSubtotal,
             ExactTax, ExactTotal, SubtotalPence, TaxPence, TotalPence, ATillCurrency});
        // last_insert_rowid is read inside the same transaction, straight after the bill insert,
        // before any other insert changes it.
        const int64_t BillId =
            Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
        if (BillId < 1)
            Refuse("The till could not allocate a bill for the online order.");

        for (const TOnlineLine &Line : OrderLines) {
            Sql().ExecSalesTransactionSQL(
                "INSERT INTO bill_lines (bill_id,product_id,product_name,qty,unit_price,tax_rate,"
                "discount_amount,discount_caption,line_total) VALUES "
                "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9);",
                {BillId, Line.ProductId, Line.ProductName, Line.Qty, Line.UnitPrice, Line.TaxRate,
                 Line.Discount, Line.DiscountCaption, Line.LineTotal});
            if (!Line.Modifiers)
                continue;
            // Read straight after the line insert, before the modifier inserts change
            // last_insert_rowid. Lines without modifiers skip this read.
            const int64_t LineId =
                Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
            for (const TJson &Modifier : *Line.Modifiers) {
                // The line quantity is passed in, so each modifier's row reflects the quantity of
                // its line.
                const TOnlineModifier Read = ReadOnlineModifier(Modifier, Line.Qty);
                Sql().ExecSalesTransactionSQL(
                    "INSERT INTO bill_line_modifiers (bill_line_id,modifier_id,modifier_code,"
                    "modifier_name,qty,price_delta,line_total) VALUES "
                    "(:p1,:p2,:p3,:p4,:p5,:p6,:p7);",
                    {LineId, Read.Id, Read.Code, Read.Name, Read.Qty, Read.PriceDelta, Read.Total});
            }
        }

        const char *SQL_INSERT_TENDER =
            "INSERT INTO bill_tenders (bill_id,tender_code,tender_caption,amount) VALUES "
            "(:p1,:p2,:p3,:p4);";
        // A payment block, when present, takes precedence and the tender list is ignored. A
        // payment that is present but not paid adds no tender at all. A paid one with provider "X"
        // gets the caption "Online payment - X", cut to 255 bytes.
        if (Payment.Present) {
            if (Payment.Paid()) {
                std::string Caption = "Online payment";
                if (!Payment.Provider.empty())
                    Caption += " - " + Payment.Provider;
                Sql().ExecSalesTransactionSQL(SQL_INSERT_TENDER,
                                              {BillId, "ONLINE", Utf8Truncate(Caption, 255),
                                               Currency::FromMinorUnits(Payment.AmountPence)});
            }
        } else if (Tenders) {
            for (const TJson &Tender : *Tenders) {
                const TOnlineTender Read = ReadOnlineTender(Tender);
                Sql().ExecSalesTransactionSQL(SQL_INSERT_TENDER,
                                              {BillId, Read.Code, Read.Caption, Read.Amount});
            }
        }

        if (KitchenMessages)
            for (const TJson &Element : *KitchenMessages) {
                const std::string Text = OnlineKitchenMessageText(Element);
                // Messages whose text comes back empty are not stored.
                if (!Text.empty())
                    Sql().ExecSalesTransactionSQL("INSERT INTO bill_kitchen_messages (bill_id,"
                                                  "message_text) VALUES (:p1,:p2);",
                                                  {BillId, Text});
            }

        // The receipt is written in the same commit as the bill. RECEIVED with PENDING puts the
        // ticket in the queue for ClaimPendingOnlineOrderPrint, and a display number of 42 gives
        // the message "Stored as bill 42.".
        Sql().ExecSalesTransactionSQL(
            "INSERT INTO online_order_receipts (order_key,order_id,confirmation_code,status,"
            "local_bill_id,message,print_state,print_message,ack_pending,received_at,updated_at) "
            "VALUES (:p1,:p2,:p3,'RECEIVED',:p4,:p5,'PENDING','',1,datetime('now'),"
            "datetime('now'));",
            {OrderKey, OrderId, ConfirmationCode, BillId,
             "Stored as bill " + std::to_string(DisplayBillNo) + "."});
        Write.Commit();
    }
    return true;
}
