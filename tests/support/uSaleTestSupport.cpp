/*
 * Helpers behind the sale fixture: items, clerks, products and modifiers added through the store's
 * own calls, readers of bills, stock and counts, and a write-failure harness. WatchWrites installs
 * temporary triggers that count each watched write in a per-database row of write_failure and
 * abort the write whose count equals fail_at. FailWriteNumber arms or disarms that row.
 * EndBillFailingEachWrite drives the harness. On each database it ends a fresh bill once per write
 * number until an attempt gets through, and checks what a failed and a successful attempt leave
 * behind.
 */
#include "uSaleTestSupport.h"
#include "uCatalogStore.h"
#include "uCatalogueRecords.h"
#include "uCoreStore.h"
#include "uModifierStore.h"
#include "uSalesStore.h"
#include "uSettingsRecords.h"
#include "uStaffStore.h"

#include <exception>

// Only these fields are set; every other field keeps the TTestItem default.
TTestItem Item(const std::string &AName, double AStock, bool ADeductStock, bool AAllowNegative,
               const std::string &AModifierIds)
{
    TTestItem Result;
    Result.Name = AName;
    Result.Stock = AStock;
    Result.DeductStock = ADeductStock;
    Result.AllowNegative = AAllowNegative;
    Result.ModifierIds = AModifierIds;
    return Result;
}

TTestItem Counted(const std::string &AName, double AStock)
{
    // Stock is deducted on sale, and by Item's default it may not go negative.
    return Item(AName, AStock, true);
}

void WatchWrites(TStore &AStore, TDbKind AKind, const std::vector<std::string> &ATriggers)
{
    // One counter per database: the files share one connection, and so its temporary tables.
    const std::string Kind = std::to_string(static_cast<int>(AKind));
    // IF NOT EXISTS and INSERT OR REPLACE reset the database's row to zero writes with fail_at 0
    // without failing when the table already exists.
    AStore.Sql().ExecDirect(AKind,
                            "CREATE TEMP TABLE IF NOT EXISTS write_failure (kind INTEGER "
                            "PRIMARY KEY, writes INTEGER NOT NULL, fail_at INTEGER NOT NULL);");
    AStore.Sql().ExecDirect(AKind, "INSERT OR REPLACE INTO write_failure (kind, writes, fail_at) "
                                   "VALUES (" +
                                       Kind + ", 0, 0);");
    // Trigger names come from the kind and a running number from 1, so one call per database is
    // expected; a second call on the same kind would make the same names again.
    int Number = 0;
    // Each trigger counts the write, then aborts it when the new count equals fail_at; with
    // fail_at 0 the count starts at 1 and never matches. Example: fail_at 2 lets the first watched
    // write through and aborts the second.
    for (const std::string &Event : ATriggers)
        AStore.Sql().ExecDirect(
            AKind, "CREATE TEMP TRIGGER write_failure_" + Kind + "_" + std::to_string(++Number) +
                       " BEFORE " + Event +
                       " BEGIN UPDATE write_failure SET writes=writes+1 WHERE kind=" + Kind +
                       "; SELECT RAISE(ABORT, 'Injected write failure.') "
                       "FROM write_failure WHERE kind=" +
                       Kind + " AND writes=fail_at; END;");
}

void FailWriteNumber(TStore &AStore, TDbKind AKind, int ANumber)
{
    // The count goes back to 0 along with the target, so write ANumber is counted from the next
    // watched write; 0 disarms the row.
    AStore.Sql().ExecSQL(AKind, "UPDATE write_failure SET writes=0, fail_at=:p1 WHERE kind=:p2;",
                         {ANumber, static_cast<int>(AKind)});
}

// AChange runs after the defaults, so it may override any of them, the number and login code
// included; the result is CreateUser's id.
int32_t AddActiveClerk(TStore &AStore, int32_t ANumber, const std::string &AName,
                       const std::string &AType, const std::function<void(TPosUser &)> &AChange)
{
    TPosUser User;
    User.UserNumber = ANumber;
    User.LoginCode = std::to_string(ANumber);
    User.DisplayName = AName;
    User.UserType = AType;
    User.IsActive = true;
    if (AChange)
        AChange(User);
    return AStore.Staff().CreateUser(User);
}

int32_t TSaleStoreTest::AddProduct(const TTestItem &AItem)
{
    // Through the catalogue, with the table's own defaults for what the item does not say.
    TPosProduct Product;
    // FNextCode is shared with AddModifier, so each code is unique in the fixture and finds the
    // saved row again; price and tax rate are fixed here, and a bill line gets its price from Add.
    Product.PluCode = "PLU" + std::to_string(++FNextCode);
    Product.Name = AItem.Name;
    Product.Price = Amount(1.0);
    Product.TaxRate = 0.20;
    Product.ModifierIds = AItem.ModifierIds;
    Product.CurrentStock = AItem.Stock;
    Product.DeductStockWhenSold = AItem.DeductStock;
    Product.AllowNegativeStock = AItem.AllowNegative;
    Product.AllowDiscount = true;
    Product.IsActive = true;
    Store().Catalog().SaveProducts({Product});
    // The saved id is not handed back, so the row is found by its PLU code; 0 and a failure when
    // it is absent.
    for (const TPosProduct &Saved : Store().Catalog().LoadAllProducts())
        if (Saved.PluCode == Product.PluCode)
            return Saved.Id;
    ADD_FAILURE() << "product " << Product.PluCode << " was not saved";
    return 0;
}

int32_t TSaleStoreTest::AddModifier(const TTestItem &AItem, double APriceDelta)
{
    TPosModifier Modifier;
    Modifier.ModifierCode = "MOD" + std::to_string(++FNextCode);
    Modifier.Name = AItem.Name;
    Modifier.PriceDelta = Amount(APriceDelta);
    Modifier.TaxRate = 0.20;
    Modifier.CurrentStock = AItem.Stock;
    Modifier.DeductStockWhenSold = AItem.DeductStock;
    Modifier.AllowNegativeStock = AItem.AllowNegative;
    Modifier.AllowDiscount = true;
    Modifier.IsActive = true;
    Store().Modifiers().SaveModifiers({Modifier});
    // Found again by the unique modifier code, as for products.
    for (const TPosModifier &Saved : Store().Modifiers().LoadAllModifiers())
        if (Saved.ModifierCode == Modifier.ModifierCode)
            return Saved.Id;
    ADD_FAILURE() << "add-on " << Modifier.ModifierCode << " was not saved";
    return 0;
}

TAppPreferences TSaleStoreTest::Preferences()
{
    return Store().Core().LoadPreferences();
}

int32_t TSaleStoreTest::Add(int32_t ABillId, int32_t AProductId, double AQty, double APrice,
                            double AMultiplier)
{
    // The variant name is empty, and APrice, not the catalogue's price, is handed to the call.
    return Store().Sales().AddProductVariantToBill(ABillId, AProductId, "", Amount(APrice),
                                                   AMultiplier, AQty);
}

TPosBillSummary TSaleStoreTest::Bill(int32_t ABillId)
{
    TPosBillSummary Result;
    Store().Sales().LoadBillSummary(ABillId, Result);
    return Result;
}

double TSaleStoreTest::ProductStock(int32_t AProductId)
{
    auto Query = Store().Sql().OpenQuery(
        CATALOG, "SELECT current_stock FROM products WHERE id=:p1;", {AProductId});
    return Query->AsFloat("current_stock");
}

double TSaleStoreTest::ModifierStock(int32_t AModifierId)
{
    auto Query = Store().Sql().OpenQuery(
        MODIFIERS, "SELECT current_stock FROM modifiers WHERE id=:p1;", {AModifierId});
    return Query->AsFloat("current_stock");
}

int32_t TSaleStoreTest::Count(const std::string &ASql, const TDbParams &AParams)
{
    return Store().Sql().QueryInteger(SALES, ASql, AParams, -1);
}

int32_t TSaleStoreTest::SalesOfBill(int32_t ABillId)
{
    // Sales are linked to a bill through its bill number in order_no, not through the bill id.
    return Count("SELECT COUNT(*) FROM sales WHERE order_no=:p1;", {Bill(ABillId).BillNo});
}

void TSaleStoreTest::CreateBookingArrivals()
{
    // Made on demand, since a fresh store need not have it; bill_id is UNIQUE, so a second arrival
    // for one bill fails.
    Store().Sql().ExecDirect(SALES, "CREATE TABLE IF NOT EXISTS booking_arrivals ("
                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "bill_id INTEGER NOT NULL UNIQUE, state TEXT NOT NULL);");
}

void TSaleStoreTest::AddArrival(int32_t ABillId, const std::string &AState)
{
    CreateBookingArrivals();
    Store().Sql().ExecSQL(SALES, "INSERT INTO booking_arrivals (bill_id, state) VALUES (:p1,:p2);",
                          {ABillId, AState});
}

void TSaleStoreTest::AddCardPayment(int32_t ABillId, const std::string &AStatus)
{
    // Only bill_id and status are given, so verified_successful stays 0.
    Store().Sql().ExecDirect(SALES, "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions ("
                                    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                    "bill_id INTEGER NOT NULL DEFAULT 0, "
                                    "status TEXT NOT NULL DEFAULT 'UNKNOWN', "
                                    "verified_successful INTEGER NOT NULL DEFAULT 0);");
    Store().Sql().ExecSQL(
        SALES, "INSERT INTO sumup_cloud_transactions (bill_id, status) VALUES (:p1,:p2);",
        {ABillId, AStatus});
}

void TSaleStoreTest::WatchSaleWrites()
{
    // Ending a bill writes to three databases, so each gets its own watched tables.
    WatchWrites(Store(), SALES,
                {"INSERT ON sales", "INSERT ON sale_lines", "INSERT ON sale_line_modifiers",
                 "UPDATE ON bills"});
    WatchWrites(Store(), CATALOG, {"UPDATE ON products"});
    WatchWrites(Store(), MODIFIERS, {"UPDATE ON modifiers"});
}

std::string TSaleStoreTest::ErrorOf(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const std::exception &Error) {
        return Error.what();
    }
    // An exception not derived from std::exception is not caught and leaves through the caller.
    return "";
}

int TSaleStoreTest::EndBillFailingEachWrite(const std::function<int32_t()> &ANewBill,
                                            const std::function<std::string(int32_t)> &AEnd,
                                            const std::string &AEndedStatus, int32_t ASaleLines,
                                            const std::vector<TStockWatch> &AStock)
{
    // Reads the figures in AStock's order, so Before and After line up by index.
    const auto ReadStock = [&AStock] {
        std::vector<double> Result;
        for (const TStockWatch &Stock : AStock)
            Result.push_back(Stock.Read());
        return Result;
    };
    int Failures = 0;
    // Within each database, write numbers climb from 1 until ending the bill gets through, which
    // means the number has passed that database's last watched write.
    for (TDbKind Kind : {SALES, CATALOG, MODIFIERS}) {
        for (int WriteNumber = 1;; ++WriteNumber) {
            SCOPED_TRACE("database " + std::to_string(static_cast<int>(Kind)) + ", write " +
                         std::to_string(WriteNumber));
            // A fresh bill each attempt, since the previous one was ended by the retry or by the
            // success.
            const int32_t BillId = ANewBill();
            const std::vector<double> Before = ReadStock();

            // Armed only around AEnd and disarmed right after, so the reads and the retry below
            // are not failed.
            FailWriteNumber(Store(), Kind, WriteNumber);
            const std::string Error = AEnd(BillId);
            FailWriteNumber(Store(), Kind, 0);

            const std::string Status = Bill(BillId).Status;
            const int32_t SaleLines =
                Count("SELECT COUNT(*) FROM sale_lines WHERE order_no=:p1;", {Bill(BillId).BillNo});
            const std::vector<double> After = ReadStock();
            // No error: the end got through, so its effects are checked and the next database
            // starts.
            if (Error.empty()) {
                EXPECT_EQ(Status, AEndedStatus);
                EXPECT_EQ(SalesOfBill(BillId), 1);
                EXPECT_EQ(SaleLines, ASaleLines);
                for (size_t Index = 0; Index < AStock.size(); ++Index)
                    EXPECT_DOUBLE_EQ(After[Index], Before[Index] + AStock[Index].ChangeWhenEnded);
                break;
            }
            ++Failures;
            EXPECT_EQ(Error, "Injected write failure.");
            EXPECT_EQ(Status, "OPEN");
            EXPECT_EQ(SalesOfBill(BillId), 0);
            EXPECT_EQ(SaleLines, 0);
            for (size_t Index = 0; Index < AStock.size(); ++Index)
                EXPECT_DOUBLE_EQ(After[Index], Before[Index]);
            // The retry writes exactly one sale.
            EXPECT_EQ(AEnd(BillId), "");
            EXPECT_EQ(SalesOfBill(BillId), 1);
            // A cap of 20 per database, so a bill that never ends cannot loop forever; the
            // failures so far are returned.
            if (WriteNumber >= 20) {
                ADD_FAILURE() << "The bill was still refused after 20 writes.";
                return Failures;
            }
        }
    }
    return Failures;
}
