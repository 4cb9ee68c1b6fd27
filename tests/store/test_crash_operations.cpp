// Each operation that changes several files, killed at each of its disk syncs in
// turn and started again on the same folder: every file passes its integrity check and holds
// the whole operation or none of it, stock included.
#include "uCrashAtSync.h"
#include "uMenuGrid.h"
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <functional>
#include <memory>
#include <string>

namespace {

// The PLU and the name are both set to AName. The price is 2, the stock is deducted on sale, and
// negative stock is not allowed. Returns the new id, or 0.
int32_t AddProduct(TStore &AStore, const std::string &AName, double AStock,
                   const std::string &AModifierIds = "", bool AOpenPrice = false)
{
    AStore.Sql().ExecSQL(
        CATALOG,
        "INSERT INTO products (plu_code, name, price, modifier_ids, current_stock, "
        "deduct_stock_when_sold, allow_negative_stock, open_price) "
        "VALUES (:p1,:p1,2,:p2,:p3,1,0,:p4);",
        {AName, AModifierIds, AStock, AOpenPrice});
    return AStore.Sql().QueryInteger(CATALOG, "SELECT id FROM products WHERE plu_code=:p1;",
                                     {AName}, 0);
}

// Creates an active add-on with price delta 0.5 that deducts stock on sale and cannot go negative.
int32_t AddAddOn(TStore &AStore, const std::string &ACode, double AStock)
{
    AStore.Sql().ExecSQL(MODIFIERS,
                         "INSERT INTO modifiers (modifier_type, modifier_code, name, price_delta, "
                         "current_stock, deduct_stock_when_sold, allow_negative_stock, is_active) "
                         "VALUES ('ADDON',:p1,:p1,0.5,:p2,1,0,1);",
                         {ACode, AStock});
    return AStore.Sql().QueryInteger(MODIFIERS, "SELECT id FROM modifiers WHERE modifier_code=:p1;",
                                     {ACode}, 0);
}

double Number(TStore &AStore, TDbKind AKind, const std::string &ASql)
{
    auto Query = AStore.Sql().OpenQuery(AKind, ASql);
    // Reads the first column of the first row. It gives -1 when there is no row, a value no count
    // or stock checked here takes.
    return Query->Eof() ? -1.0 : Query->AsFloatAt(0);
}

// A bill of two coffees with an add-on each; stock 10 coffees and 5 add-ons.
int32_t RingUpCoffees(TStore &AStore)
{
    const int32_t AddOnId = AddAddOn(AStore, "SYRUP", 5);
    const int32_t ProductId = AddProduct(AStore, "Coffee", 10, std::to_string(AddOnId));
    const int32_t BillId = AStore.Sales().CreateBill(7, "Ann", false);
    const int32_t LineId = AStore.Sales().AddProductVariantToBill(BillId, ProductId, "",
                                                                  Currency::FromDouble(2), 1, 2);
    // One add-on per coffee on a two-coffee line, so a sale moves the add-on stock by 2 (5 → 3).
    AStore.Sales().AddModifierToBillLine(LineId, AddOnId, 1);
    return BillId;
}

TSeen SaleSeen(TStore &AStore, const char *AStatus, double AStockAfter, double AAddOnAfter)
{
    const double Sales = Number(AStore, SALES, "SELECT COUNT(*) FROM sales;");
    const std::string Status = AStore.Sql().QueryString(
        SALES, "SELECT status FROM bills ORDER BY id DESC LIMIT 1;", {}, "");
    const double Stock = Number(AStore, CATALOG, "SELECT current_stock FROM products;");
    const double AddOns = Number(AStore, MODIFIERS, "SELECT current_stock FROM modifiers;");
    // Each pair holds one fact as it stands before the operation and as the whole operation leaves
    // it: sales rows, the newest bill's status, coffee stock and add-on stock.
    return SeenOf({{Sales == 0, Sales == 1},
                   {Status == "OPEN", Status == AStatus},
                   {Stock == 10, Stock == AStockAfter},
                   {AddOns == 5, AddOns == AAddOnAfter}});
}

} // namespace

TEST_F(TCrashTest, ASaleIsStoredWithItsStockOrNotAtAll)
{
    int32_t BillId = 0;
    KillAtEverySync(
        [&](TStore &AStore) { BillId = RingUpCoffees(AStore); },
        [&](TStore &AStore) { AStore.FinalizeBillAsCash(BillId, 7, "Ann", "CASH", "Paid"); },
        [](TStore &AStore) { return SaleSeen(AStore, "PAID", 8, 3); });
}

TEST_F(TCrashTest, ARefundIsStoredWithItsReturnedStockOrNotAtAll)
{
    int32_t BillId = 0;
    KillAtEverySync([&](TStore &AStore) { BillId = RingUpCoffees(AStore); },
                    [&](TStore &AStore) {
                        AStore.FinalizeBillAsRefund(BillId, 7, "Ann", "CASH", "Spilt", "Refunded");
                    },
                    [](TStore &AStore) { return SaleSeen(AStore, "REFUND", 12, 7); });
}

TEST_F(TCrashTest, AZReadClosesTheDayAndRestartsTheBillNumbersTogether)
{
    KillAtEverySync(
        [](TStore &AStore) {
            TPosTillSession Session;
            AStore.Sales().OpenTillSession(3, "Mia", {}, Session);
            // Two display numbers bring the daily counter to 2, so its reset to 0 by the close can
            // be seen.
            AStore.NextDisplayBillNumber();
            AStore.NextDisplayBillNumber();
        },
        [](TStore &AStore) {
            TPosReconciliationSummary Summary;
            AStore.Sales().CloseTillSession(3, "Mia", {}, {}, Summary);
        },
        [](TStore &AStore) {
            const double Reads = Number(AStore, SALES, "SELECT COUNT(*) FROM z_reads;");
            const std::string Status = AStore.Sql().QueryString(
                SALES, "SELECT status FROM cash_reconciliation_sessions;", {}, "");
            const double Counter = Number(AStore, TDbKind::dbCore,
                                          "SELECT value FROM counters WHERE name='daily_bill_no';");
            // The close touches two databases: it must add one Z read and close the session in
            // sales, and zero the counter in core, all together.
            return SeenOf({{Reads == 0, Reads == 1},
                           {Status == "OPEN", Status == "CLOSED"},
                           {Counter == 2, Counter == 0}});
        });
}

TEST_F(TCrashTest, AnAddOnGoesWithItsPlaceInEveryProductList)
{
    int32_t AddOnId = 0;
    KillAtEverySync(
        [&](TStore &AStore) {
            AddOnId = AddAddOn(AStore, "SYRUP", 5);
            const int32_t Other = AddAddOn(AStore, "CREAM", 5);
            AddProduct(AStore, "Coffee", 10, std::to_string(AddOnId) + "," + std::to_string(Other));
        },
        [&](TStore &AStore) { AStore.DeleteModifier(AddOnId); },
        [&](TStore &AStore) {
            const double AddOns = Number(AStore, MODIFIERS, "SELECT COUNT(*) FROM modifiers;");
            const std::string List =
                AStore.Sql().QueryString(CATALOG, "SELECT modifier_ids FROM products;", {}, "");
            // Assumes CREAM took the id after SYRUP, as consecutive ids in a fresh database give.
            // Deleting SYRUP must remove the modifier and its place in the product's list
            // together.
            const std::string Both = std::to_string(AddOnId) + "," + std::to_string(AddOnId + 1);
            return SeenOf(
                {{AddOns == 2, AddOns == 1}, {List == Both, List == std::to_string(AddOnId + 1)}});
        });
}

TEST_F(TCrashTest, AnOpenPriceRenameIsStoredWithItsPageOrNotAtAll)
{
    int32_t ProductId = 0;
    const auto PageButtons = [](TStore &AStore) {
        return Number(AStore, CATALOG,
                      "SELECT COUNT(*) FROM menu_layout_buttons WHERE page_code='CRASH';");
    };
    KillAtEverySync(
        [&](TStore &AStore) { ProductId = AddProduct(AStore, "Misc", 0, "", true); },
        [&](TStore &AStore) {
            TPosActionButton Button;
            Button.LayoutOrientation = MENU_LAYOUT_ORIENTATION;
            Button.ZoneCode = "LEFT";
            Button.RowIndex = 1;
            Button.ColIndex = 1;
            Button.RowSpan = 1;
            Button.ColSpan = 1;
            Button.ActionKind = pakProduct;
            Button.ProductId = ProductId;
            Button.Caption = "Misc Food";
            // One call both writes page CRASH with a single product button and renames the product
            // to the button's caption.
            AStore.SaveButtonsLayoutWithRenames("CRASH", {Button}, {{ProductId, "Misc Food"}});
        },
        [&](TStore &AStore) {
            const std::string Name = AStore.Sql().QueryString(
                CATALOG, "SELECT name FROM products WHERE id=:p1;", {ProductId}, "");
            const double Buttons = PageButtons(AStore);
            return SeenOf({{Name == "Misc", Name == "Misc Food"}, {Buttons == 0, Buttons == 1}});
        });
}
