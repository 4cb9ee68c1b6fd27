// Bills: opening them, product lines, modifiers, the change guards and reading a bill back;
// the numbers they take are the store's (uStoreBillNumbers.cpp).
// Every write here is a statement of its own and commits by itself.
#include "uBillRecords.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uModifierStore.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStockUnits.h"
#include "uStore.h"

#include "uClock.h"
#include "uStoreShared.h"
#include "uStoreSql.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// A quantity as stored, rounded to four decimals like an amount.
double QuantityToFourDecimals(double AQuantity)
{
    // Example: a quantity that drifted in floating point, such as 0.30000000000000004, is brought
    // back to four decimals before more is added to it.
    return Currency::FromDouble(AQuantity).ToDouble();
}

} // namespace

// --- numbers ---

void TCoreStore::ResetBillNumberAfterZRead()
{
    // INSERT OR REPLACE sets the daily counter to 0 whether or not its row already exists.
    Sql().ExecSQL(TDbKind::dbCore, "INSERT OR REPLACE INTO counters (name, value) VALUES (:p1,0);",
                  {COUNTER_DAILY_BILL_NO});
    // Records the business date of the reset, replacing any earlier value.
    Sql().ExecSQL(TDbKind::dbCore, "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1,:p2);",
                  {SETTING_BILL_SEQUENCE_DATE, FStore.CurrentBusinessDate()});
}

// Opens a new OPEN bill with no table and zero totals, and returns its id. If the row cannot be
// found again by its bill number, it returns 0.
int32_t TSalesStore::CreateBill(int32_t AUserId, const std::string &AUserName, bool ATrainingMode)
{
    // A training bill is marked only by its notes; LatestCompletedBillId skips bills with these
    // notes.
    const std::string Notes = ATrainingMode ? TRAINING_BILL_NOTES : "";
    // The numbers and the bill are one commit: a crash takes no number without its bill.
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    const int32_t BillNo = FStore.NextCounter(COUNTER_BILL_NO);
    const int32_t DisplayBillNo = FStore.NextDisplayBillNumber();
    // The currency code is copied into the bill, so a later preference change leaves existing
    // bills as they are.
    const std::string CurrencyCode = FStore.Core().LoadPreferences().CurrencyCode;
    const std::string BusinessDate = FStore.CurrentBusinessDate();
    Sql().ExecSQL(TDbKind::dbSales,
                  "INSERT INTO bills (bill_no, display_bill_no, business_date, table_id, user_id, "
                  "user_name, status, notes, subtotal, tax, total, currency_code) "
                  "VALUES (:p1,:p2,:p3,NULL,:p4,:p5,'OPEN',:p6,0,0,0,:p7);",
                  {BillNo, DisplayBillNo, BusinessDate, AUserId, AUserName, Notes, CurrencyCode});
    // Read back by the bill number just taken inside this write scope.
    const int32_t BillId = Sql().QueryInteger(
        TDbKind::dbSales, "SELECT id FROM bills WHERE bill_no=:p1 LIMIT 1;", {BillNo}, 0);
    Write.Commit();
    return BillId;
}

// --- change guards ---

bool TSalesStore::IsOnlineOrderBill(int32_t ABillId)
{
    // No query is run for an id of 0 or below.
    if (ABillId <= 0)
        return false;
    // Only receipts in status RECEIVED mark a bill as an online order.
    return Sql().QueryInteger(TDbKind::dbSales,
                              "SELECT COUNT(*) FROM online_order_receipts "
                              "WHERE local_bill_id=:p1 AND status='RECEIVED';",
                              {ABillId}, 0) > 0;
}

bool TSalesStore::BillHasLockedSumUpPayment(int32_t ABillId)
{
    if (ABillId <= 0)
        return false;
    // The card-payment journal is created by its own unit; without it nothing is locked.
    if (!Sql().TableExists(TDbKind::dbSales, "sumup_cloud_transactions"))
        return false;
    // Locks the bill while a card payment is pending or of unknown outcome, or once it succeeded
    // and was verified. Failed payments and successes not yet verified do not lock it. Status is
    // compared without case.
    return Sql().QueryInteger(TDbKind::dbSales,
                              "SELECT COUNT(*) FROM sumup_cloud_transactions WHERE bill_id=:p1 AND "
                              "(UPPER(status) IN ('PENDING','UNKNOWN') OR "
                              "(UPPER(status)='SUCCESSFUL' AND verified_successful<>0));",
                              {ABillId}, 0) > 0;
}

// Status is compared without case, so 'open' also counts. An id of 0 or below, or a missing bill,
// is never open.
bool TSalesStore::BillIsOpen(int32_t ABillId)
{
    return ABillId > 0 &&
           Sql().QueryInteger(TDbKind::dbSales,
                              "SELECT COUNT(*) FROM bills WHERE id=:p1 AND UPPER(status)='OPEN';",
                              {ABillId}, 0) > 0;
}

// --- lines and modifiers ---

int32_t TSalesStore::AddProductVariantToBill(int32_t ABillId, int32_t AProductId,
                                             const std::string &ACaption, Currency AUnitPrice,
                                             double AStockMultiplier, double AQty)
{
    // Looks the product up and loads the preferences on each call; the other overload takes both
    // from the caller. Returns 0 on any refusal, including an unknown product.
    if (ABillId == 0 || !(AQty > 0.0) || !BillTakesLines(ABillId))
        return 0;
    TPosProduct Product;
    if (!FStore.Catalog().FindProduct(AProductId, Product))
        return 0;
    return AddProductLine(ABillId, Product, ACaption, AUnitPrice, AStockMultiplier, AQty,
                          FStore.Core().LoadPreferences());
}

int32_t TSalesStore::AddProductVariantToBill(int32_t ABillId, const TPosProduct &AProduct,
                                             const std::string &ACaption, Currency AUnitPrice,
                                             double AStockMultiplier, double AQty,
                                             const TAppPreferences &APreferences)
{
    // The same guards as the id overload, and a product with id 0 is refused.
    if (ABillId == 0 || AProduct.Id == 0 || !(AQty > 0.0) || !BillTakesLines(ABillId))
        return 0;
    return AddProductLine(ABillId, AProduct, ACaption, AUnitPrice, AStockMultiplier, AQty,
                          APreferences);
}

// True only for an open bill that is neither an online order nor locked by a card payment.
bool TSalesStore::BillTakesLines(int32_t ABillId)
{
    // A line must never be left without its bill, nor added to a finished one.
    return !IsOnlineOrderBill(ABillId) && !BillHasLockedSumUpPayment(ABillId) &&
           BillIsOpen(ABillId);
}

// Adds a quantity of a product to a bill and returns the line id. It merges into a matching line
// where allowed, then recomputes the bill, all in one write scope. It expects the caller to have
// checked the bill with BillTakesLines.
int32_t TSalesStore::AddProductLine(int32_t ABillId, const TPosProduct &AProduct,
                                    const std::string &ACaption, Currency AUnitPrice,
                                    double AStockMultiplier, double AQty,
                                    const TAppPreferences &APreferences)
{
    const int32_t ProductId = AProduct.Id;
    // The line and the bill's totals are one commit: the stored total never disagrees with
    // the lines, and a press waits on one disk sync.
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    // A blank caption falls back to the product name. The result is both the line's name and part
    // of the merge match.
    std::string Caption = TrimText(ACaption);
    if (Caption.empty())
        Caption = AProduct.Name;
    // A multiplier of zero or below is stored as 1, the same rule LoadBillLines applies when
    // reading.
    const double StockMultiplier = AStockMultiplier > 0.0 ? AStockMultiplier : 1.0;
    // VatRate is a percentage and is stored as a fraction, so 20 becomes 0.2. With VAT off, lines
    // carry rate 0, and RecalcBillTotals finds no VAT in them.
    const double TaxRate = APreferences.ChargeVat ? APreferences.VatRate / 100.0 : 0.0;

    int32_t LineId = 0;
    // A product with add-ons always gets a line of its own, ready for its add-ons.
    if (TrimText(AProduct.ModifierIds).empty()) {
        int32_t MergeLineId = 0;
        double StoredQty = 0.0;
        {
            // A line merges only when product, unit price, caption and multiplier all match and it
            // has no modifiers. Price and multiplier match within 0.000001, and the tax rate is
            // not compared. Of several matches, the newest line is used.
            auto Query =
                Sql().OpenQuery(TDbKind::dbSales,
                                "SELECT bl.id, bl.qty FROM bill_lines bl WHERE bl.bill_id=:p1 "
                                "AND bl.product_id=:p2 AND ABS(bl.unit_price-:p3)<0.000001 "
                                "AND bl.product_name=:p4 AND ABS(bl.stock_multiplier-:p5)<0.000001 "
                                "AND NOT EXISTS (SELECT 1 FROM "
                                "bill_line_modifiers blm WHERE blm.bill_line_id = bl.id) "
                                "ORDER BY bl.id DESC LIMIT 1;",
                                {ABillId, ProductId, AUnitPrice, Caption, StockMultiplier});
            if (!Query->Eof()) {
                MergeLineId = Query->AsInteger("id");
                StoredQty = Query->AsFloat("qty");
            }
        }
        if (MergeLineId > 0) {
            // Example: a stored 2 plus 1 gives 3. The total written here is 3 times the unit
            // price, before RecalcBillLineTotal clamps any discount against it.
            const double NewQty = QuantityToFourDecimals(StoredQty) + AQty;
            Sql().ExecSQL(TDbKind::dbSales,
                          "UPDATE bill_lines SET qty=:p1, line_total=:p2 WHERE id=:p3;",
                          {NewQty, AUnitPrice.MultipliedByQuantity(NewQty), MergeLineId});
            // Keeps a discount already on the line.
            RecalcBillLineTotal(MergeLineId);
            LineId = MergeLineId;
        }
    }
    if (LineId == 0) {
        // A new line starts with no discount and a total of price times quantity.
        Sql().ExecSQL(TDbKind::dbSales,
                      "INSERT INTO bill_lines (bill_id, product_id, product_name, qty, unit_price, "
                      "stock_multiplier, tax_rate, line_total) "
                      "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8);",
                      {ABillId, ProductId, Caption, AQty, AUnitPrice, StockMultiplier, TaxRate,
                       AUnitPrice.MultipliedByQuantity(AQty)});
        // The newest id on the bill is read back as the inserted line's id.
        LineId = Sql().QueryInteger(TDbKind::dbSales,
                                    "SELECT id FROM bill_lines WHERE bill_id=:p1 "
                                    "ORDER BY id DESC LIMIT 1;",
                                    {ABillId}, 0);
    }
    // Runs whether the line was merged or new, inside the same scope.
    RecalcBillTotals(ABillId);
    Write.Commit();
    return LineId;
}

// Adds a quantity of an active modifier to a line, adding to its existing entry or inserting one.
// It then recomputes the line and the bill. Any refusal returns without a write.
void TSalesStore::AddModifierToBillLine(int32_t ABillLineId, int32_t AModifierId, double AQty)
{
    if (ABillLineId == 0 || AModifierId == 0 || !(AQty > 0.0))
        return;
    TPosModifier Modifier;
    // Unknown and inactive modifiers are ignored.
    if (!FStore.Modifiers().FindModifier(AModifierId, Modifier) || !Modifier.IsActive)
        return;
    const int32_t BillId = Sql().QueryInteger(
        TDbKind::dbSales, "SELECT bill_id FROM bill_lines WHERE id=:p1 LIMIT 1;", {ABillLineId}, 0);
    // The line's bill must pass the same guards as BillTakesLines.
    if (BillId == 0 || IsOnlineOrderBill(BillId) || BillHasLockedSumUpPayment(BillId) ||
        !BillIsOpen(BillId))
        return;

    TDbWriteScope Write(FStore, TDbKind::dbSales);
    int32_t ExistingId = 0;
    double ExistingQty = 0.0;
    {
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT id, qty FROM bill_line_modifiers "
                                     "WHERE bill_line_id=:p1 AND modifier_id=:p2 LIMIT 1;",
                                     {ABillLineId, AModifierId});
        if (!Query->Eof()) {
            ExistingId = Query->AsInteger("id");
            ExistingQty = Query->AsFloat("qty");
        }
    }
    // A modifier has at most one entry per line as written here, and further quantity is added to
    // it.
    if (ExistingId > 0)
        // The code, name and price follow the modifier as it is now.
        Sql().ExecSQL(
            TDbKind::dbSales,
            "UPDATE bill_line_modifiers SET qty=:p1, modifier_code=:p2, modifier_name=:p3, "
            "price_delta=:p4 WHERE id=:p5;",
            {ExistingQty + AQty, Modifier.ModifierCode, Modifier.Name, Modifier.PriceDelta,
             ExistingId});
    else
        Sql().ExecSQL(TDbKind::dbSales,
                      "INSERT INTO bill_line_modifiers (bill_line_id, modifier_id, modifier_code, "
                      "modifier_name, qty, price_delta, line_total) "
                      "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,0);",
                      {ABillLineId, AModifierId, Modifier.ModifierCode, Modifier.Name, AQty,
                       Modifier.PriceDelta});
    // Fills in the modifier's line_total, which is inserted as 0, and the line's gross before the
    // bill is summed.
    RecalcBillLineTotal(ABillLineId);
    RecalcBillTotals(BillId);
    Write.Commit();
}

// Takes one unit off a line, or deletes the line with its modifiers at a quantity of 1 or less.
// Unknown lines and guarded bills are ignored.
void TSalesStore::RemoveBillLine(int32_t ABillLineId)
{
    int32_t BillId = 0;
    double Qty = 0.0;
    {
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT bill_id, qty FROM bill_lines WHERE id=:p1 LIMIT 1;",
                                     {ABillLineId});
        if (Query->Eof())
            return;
        BillId = Query->AsInteger("bill_id");
        Qty = Query->AsFloat("qty");
    }
    if (IsOnlineOrderBill(BillId) || BillHasLockedSumUpPayment(BillId) || !BillIsOpen(BillId))
        return;
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    // Example: qty 2.5 becomes 1.5, while qty 1 or 0.5 deletes the line.
    if (Qty > 1.0) {
        Sql().ExecSQL(TDbKind::dbSales, "UPDATE bill_lines SET qty=:p1 WHERE id=:p2;",
                      {Qty - 1.0, ABillLineId});
        // Modifier totals scale with the line quantity, so they are recomputed along with the
        // discount clamp.
        RecalcBillLineTotal(ABillLineId);
    } else {
        // Modifiers are deleted first, so none is left on a removed line.
        Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM bill_line_modifiers WHERE bill_line_id=:p1;",
                      {ABillLineId});
        Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM bill_lines WHERE id=:p1;", {ABillLineId});
    }
    RecalcBillTotals(BillId);
    Write.Commit();
}

// Takes one unit off a modifier entry, or deletes it at a quantity of 1 or less, then recomputes
// its line and bill.
void TSalesStore::RemoveBillLineModifier(int32_t ABillLineModifierId)
{
    int32_t LineId = 0;
    int32_t BillId = 0;
    double Qty = 0.0;
    {
        // The join supplies the bill id, so a modifier whose line is gone is treated as unknown.
        auto Query = Sql().OpenQuery(TDbKind::dbSales,
                                     "SELECT blm.bill_line_id, bl.bill_id, blm.qty "
                                     "FROM bill_line_modifiers blm "
                                     "JOIN bill_lines bl ON bl.id = blm.bill_line_id "
                                     "WHERE blm.id=:p1 LIMIT 1;",
                                     {ABillLineModifierId});
        if (Query->Eof())
            return;
        LineId = Query->AsInteger("bill_line_id");
        BillId = Query->AsInteger("bill_id");
        Qty = Query->AsFloat("qty");
    }
    if (IsOnlineOrderBill(BillId) || BillHasLockedSumUpPayment(BillId) || !BillIsOpen(BillId))
        return;
    TDbWriteScope Write(FStore, TDbKind::dbSales);
    if (Qty > 1.0)
        Sql().ExecSQL(TDbKind::dbSales, "UPDATE bill_line_modifiers SET qty=:p1 WHERE id=:p2;",
                      {Qty - 1.0, ABillLineModifierId});
    else
        Sql().ExecSQL(TDbKind::dbSales, "DELETE FROM bill_line_modifiers WHERE id=:p1;",
                      {ABillLineModifierId});
    RecalcBillLineTotal(LineId);
    RecalcBillTotals(BillId);
    Write.Commit();
}

// --- reading bills ---

bool TSalesStore::BillHasLines(int32_t ABillId)
{
    // A bill id that does not exist simply gives false.
    return Sql().QueryInteger(TDbKind::dbSales,
                              "SELECT COUNT(*) FROM bill_lines WHERE bill_id=:p1;", {ABillId},
                              0) > 0;
}

// Fills ABill from one row. When the bill is missing, it returns false with ABill reset to
// defaults.
bool TSalesStore::LoadBillSummary(int32_t ABillId, TPosBillSummary &ABill)
{
    ABill = TPosBillSummary();
    // The paid amount is summed from tenders in the same read, and the table name is empty when
    // the bill has no table.
    auto Query = Sql().OpenQuery(
        TDbKind::dbSales,
        "SELECT b.id, b.bill_no, b.display_bill_no, b.external_order_number, b.table_id, "
        "COALESCE(t.table_name,'') AS table_name, b.user_id, b.user_name, b.status, "
        "b.opened_at, b.closed_at, b.payment_method, b.notes, b.customer_name, b.location_id, "
        "b.location_name, b.discount_amount, b.discount_caption, b.subtotal, b.tax, b.total, "
        "COALESCE((SELECT SUM(bt.amount) FROM bill_tenders bt WHERE bt.bill_id=b.id),0) "
        "AS paid_amount, b.currency_code "
        "FROM bills b LEFT JOIN restaurant_tables t ON t.id = b.table_id "
        "WHERE b.id=:p1 LIMIT 1;",
        {ABillId});
    if (Query->Eof())
        return false;
    // Fields are read by position below, so the select list must keep this order.
    ExpectColumns(*Query, {"id",
                           "bill_no",
                           "display_bill_no",
                           "external_order_number",
                           "table_id",
                           "table_name",
                           "user_id",
                           "user_name",
                           "status",
                           "opened_at",
                           "closed_at",
                           "payment_method",
                           "notes",
                           "customer_name",
                           "location_id",
                           "location_name",
                           "discount_amount",
                           "discount_caption",
                           "subtotal",
                           "tax",
                           "total",
                           "paid_amount",
                           "currency_code"});
    ABill.Id = Query->AsIntegerAt(0);
    ABill.BillNo = Query->AsIntegerAt(1);
    ABill.DisplayBillNo = Query->AsIntegerAt(2);
    // A display number of 0 falls back to the bill number.
    if (ABill.DisplayBillNo == 0)
        ABill.DisplayBillNo = ABill.BillNo;
    ABill.ExternalOrderNumber = Query->AsStringAt(3);
    ABill.TableId = Query->AsIntegerAt(4);
    ABill.TableName = Query->AsStringAt(5);
    ABill.UserId = Query->AsIntegerAt(6);
    ABill.UserName = Query->AsStringAt(7);
    ABill.Status = Query->AsStringAt(8);
    ABill.OpenedAt = Query->AsStringAt(9);
    ABill.ClosedAt = Query->AsStringAt(10);
    ABill.PaymentMethod = Query->AsStringAt(11);
    ABill.Notes = Query->AsStringAt(12);
    ABill.CustomerName = Query->AsStringAt(13);
    ABill.LocationId = Query->AsIntegerAt(14);
    ABill.LocationName = Query->AsStringAt(15);
    ABill.DiscountAmount = FieldCurrencyAt(*Query, 16);
    ABill.DiscountCaption = Query->AsStringAt(17);
    ABill.Subtotal = FieldCurrencyAt(*Query, 18);
    ABill.Tax = FieldCurrencyAt(*Query, 19);
    ABill.Total = FieldCurrencyAt(*Query, 20);
    ABill.PaidAmount = FieldCurrencyAt(*Query, 21);
    // Owed against the total as the customer reads it, so change and balance never disagree
    // with the total shown by a fraction of a penny.
    ABill.BalanceDue = RoundToPence(ABill.Total) - ABill.PaidAmount;
    // Trimmed and upper-cased, and a blank code falls back to the default.
    ABill.CurrencyCode = UpperText(TrimText(Query->AsStringAt(22)));
    if (ABill.CurrencyCode.empty())
        ABill.CurrencyCode = DEFAULT_CURRENCY_CODE;
    return true;
}

// Loads a bill's lines in id order with their modifiers attached, using two queries. A bill with
// no lines gives an empty array.
TPosBillLineArray TSalesStore::LoadBillLines(int32_t ABillId)
{
    TPosBillLineArray Lines;
    {
        auto Query =
            Sql().OpenQuery(TDbKind::dbSales,
                            "SELECT id, product_id, product_name, qty, unit_price, "
                            "stock_multiplier, tax_rate, discount_amount, discount_caption, "
                            "line_total FROM bill_lines WHERE bill_id=:p1 ORDER BY id;",
                            {ABillId});
        ExpectColumns(*Query,
                      {"id", "product_id", "product_name", "qty", "unit_price", "stock_multiplier",
                       "tax_rate", "discount_amount", "discount_caption", "line_total"});
        for (; !Query->Eof(); Query->Next()) {
            TPosBillLine Line;
            Line.Id = Query->AsIntegerAt(0);
            Line.ProductId = Query->AsIntegerAt(1);
            Line.ProductName = Query->AsStringAt(2);
            Line.Qty = Query->AsFloatAt(3);
            Line.UnitPrice = FieldCurrencyAt(*Query, 4);
            const double Multiplier = Query->AsFloatAt(5);
            Line.StockMultiplier = Multiplier > 0.0 ? Multiplier : 1.0;
            Line.TaxRate = Query->AsFloatAt(6);
            Line.DiscountAmount = FieldCurrencyAt(*Query, 7);
            Line.DiscountCaption = Query->AsStringAt(8);
            Line.LineTotal = FieldCurrencyAt(*Query, 9);
            // BaseLineTotal is price times quantity only, without modifiers or discount, while
            // LineTotal is the stored figure.
            Line.BaseLineTotal = Line.UnitPrice.MultipliedByQuantity(Line.Qty);
            Lines.push_back(std::move(Line));
        }
    }
    // Without lines, the modifier query is skipped.
    if (Lines.empty())
        return Lines;

    // One read for all modifiers of the bill, handed to their lines in id order.
    auto Query =
        Sql().OpenQuery(TDbKind::dbSales,
                        "SELECT blm.id, blm.bill_line_id, blm.modifier_id, blm.modifier_code, "
                        "blm.modifier_name, blm.qty, blm.price_delta, blm.line_total "
                        "FROM bill_line_modifiers blm "
                        "JOIN bill_lines bl ON bl.id = blm.bill_line_id "
                        "WHERE bl.bill_id=:p1 ORDER BY blm.id;",
                        {ABillId});
    ExpectColumns(*Query, {"id", "bill_line_id", "modifier_id", "modifier_code", "modifier_name",
                           "qty", "price_delta", "line_total"});
    for (; !Query->Eof(); Query->Next()) {
        TPosBillLineModifier Modifier;
        Modifier.Id = Query->AsIntegerAt(0);
        Modifier.BillLineId = Query->AsIntegerAt(1);
        Modifier.ModifierId = Query->AsIntegerAt(2);
        Modifier.ModifierCode = Query->AsStringAt(3);
        Modifier.ModifierName = Query->AsStringAt(4);
        Modifier.Qty = Query->AsFloatAt(5);
        Modifier.PriceDelta = FieldCurrencyAt(*Query, 6);
        Modifier.LineTotal = FieldCurrencyAt(*Query, 7);
        // A linear search over the lines; each modifier adds to its line's ModifierTotal and is
        // moved into it.
        for (auto &Line : Lines)
            if (Line.Id == Modifier.BillLineId) {
                Line.ModifierTotal += Modifier.LineTotal;
                Line.Modifiers.push_back(std::move(Modifier));
                break;
            }
    }
    return Lines;
}

// Returns the newest paid or refunded bill that is not a training bill, or 0 when there is none.
// Bills are ordered by close time, falling back to open time when closed_at is empty, then by id.
int32_t TSalesStore::LatestCompletedBillId()
{
    return Sql().QueryInteger(
        TDbKind::dbSales,
        "SELECT id FROM bills WHERE UPPER(status) IN ('PAID','REFUND') "
        "AND COALESCE(notes,'')<>:p1 "
        "ORDER BY COALESCE(NULLIF(closed_at,''),opened_at) DESC,id DESC LIMIT 1;",
        {TRAINING_BILL_NOTES}, 0);
}
