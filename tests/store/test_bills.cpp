// Bills: internal and daily numbers, the line merge rule, modifiers, line removal, the change
// guards, reading a bill back and the stock check before a card payment.
#include "uCoreStore.h"
#include "uSalesStore.h"
#include "uTestSupport.h"

#include <string>
#include <vector>

namespace {

// Catalogue defaults for AddProduct. A default-built value is a plain product: no add-ons, no
// stock deduction and negative stock allowed. Each test sets only the fields it is checking.
struct TTestProduct {
    std::string Name = "Latte";
    double Price = 2.50;
    // Holds modifier ids as text. The tests store one id here with std::to_string to mark the
    // product as having add-ons configured, and that alone keeps a second press from merging.
    std::string ModifierIds;
    double Stock = 0.0;
    bool DeductStock = false;
    bool AllowNegative = true;
    bool AllowDiscount = true;
};

// Modifier defaults for AddModifier: an active add-on costing 0.50 that does not touch stock.
// Tests flip single fields, such as IsActive, to check the refusals.
struct TTestModifier {
    std::string Name = "Extra shot";
    double PriceDelta = 0.50;
    bool IsActive = true;
    double Stock = 0.0;
    bool DeductStock = false;
    bool AllowNegative = true;
    bool AllowDiscount = true;
};

// Runs the store under a settable clock (FClock) and writes catalogue, modifier, settings and
// sales rows straight through SQL. Tests can then set up states the sales calls would not produce
// themselves, and check how those calls react.
class TBillTest : public TClockedStoreTest {
protected:
    // Noon on one local day; tests move it to the next day.
    TBillTest() { FClock.Now = {2024, 3, 4, 12, 0, 0, 0, 0}; }

    // Inserts one product at tax rate 0.05 with a PLU built from FNextCode, so repeated inserts in
    // one test never clash on code. It returns the new row id.
    int32_t AddProduct(const TTestProduct &AProduct)
    {
        Store().Sql().ExecSQL(
            TDbKind::dbCatalog,
            "INSERT INTO products (plu_code, name, price, tax_rate, modifier_ids, "
            "current_stock, deduct_stock_when_sold, allow_negative_stock, "
            "allow_discount) VALUES (:p1,:p2,:p3,0.05,:p4,:p5,:p6,:p7,:p8);",
            {"PLU" + std::to_string(++FNextCode), AProduct.Name, AProduct.Price,
             AProduct.ModifierIds, AProduct.Stock, AProduct.DeductStock, AProduct.AllowNegative,
             AProduct.AllowDiscount});
        // The id is read on the catalogue database, the same kind the insert ran on, because
        // last_insert_rowid reports the most recent insert made through that connection.
        return LastId(TDbKind::dbCatalog);
    }
    // Inserts one modifier with a code from the shared FNextCode counter and returns its id from
    // the modifiers database.
    int32_t AddModifier(const TTestModifier &AModifier)
    {
        Store().Sql().ExecSQL(
            TDbKind::dbModifiers,
            "INSERT INTO modifiers (modifier_code, name, price_delta, current_stock, "
            "deduct_stock_when_sold, allow_negative_stock, allow_discount, is_active) "
            "VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8);",
            {"MOD" + std::to_string(++FNextCode), AModifier.Name, AModifier.PriceDelta,
             AModifier.Stock, AModifier.DeductStock, AModifier.AllowNegative,
             AModifier.AllowDiscount, AModifier.IsActive});
        return LastId(TDbKind::dbModifiers);
    }
    // Gives 0, the default passed to QueryInteger, if the query returns no value.
    int32_t LastId(TDbKind AKind)
    {
        return Store().Sql().QueryInteger(AKind, "SELECT last_insert_rowid();", {}, 0);
    }
    // INSERT OR REPLACE overwrites an existing key. That lets a test change charge_vat or vat_rate
    // between presses on the same bill.
    void SetSetting(const std::string &AKey, const std::string &AValue)
    {
        Store().Sql().ExecSQL(TDbKind::dbCore,
                              "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);",
                              {AKey, AValue});
    }
    // Opens an ordinary bill, not a training one, for user 7, Ann. The fixed user makes the
    // summary fields predictable.
    int32_t NewBill() { return Store().Sales().CreateBill(7, "Ann", false); }
    // The defaults are one unit at 2.50, no caption and multiplier 1.0, which match TTestProduct.
    // Two default presses are therefore identical and eligible to merge.
    int32_t Add(int32_t ABillId, int32_t AProductId, double AQty = 1.0, double APrice = 2.50,
                const std::string &ACaption = "", double AMultiplier = 1.0)
    {
        return Store().Sales().AddProductVariantToBill(
            ABillId, AProductId, ACaption, Currency::FromDouble(APrice), AMultiplier, AQty);
    }
    // Marks the test failed through EXPECT_TRUE when the bill cannot be read, but still returns
    // whatever LoadBillSummary left in Result.
    TPosBillSummary Bill(int32_t ABillId)
    {
        TPosBillSummary Result;
        EXPECT_TRUE(Store().Sales().LoadBillSummary(ABillId, Result));
        return Result;
    }
    // Returns -1 only if the count gives no value, so 0 means the bill exists in the query's eyes
    // but holds no lines.
    int32_t LineCount(int32_t ABillId)
    {
        return Store().Sql().QueryInteger(
            SALES, "SELECT COUNT(*) FROM bill_lines WHERE bill_id=:p1;", {ABillId}, -1);
    }
    // Creates the card-payment journal only when a test asks for it, so the lock check can also be
    // run with no table at all. foreign_transaction_id is NOT NULL UNIQUE, which is why
    // AddCardPayment generates a fresh value for each row.
    void CreateCardJournal()
    {
        Store().Sql().ExecDirect(SALES,
                                 "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions ("
                                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "bill_id INTEGER NOT NULL DEFAULT 0, "
                                 "bill_no INTEGER NOT NULL DEFAULT 0, "
                                 "provider TEXT NOT NULL DEFAULT 'SUMUP_CLOUD', "
                                 "amount_minor INTEGER NOT NULL DEFAULT 0, "
                                 "currency TEXT NOT NULL DEFAULT 'GBP', "
                                 "minor_unit INTEGER NOT NULL DEFAULT 2, "
                                 "foreign_transaction_id TEXT NOT NULL UNIQUE, "
                                 "checkout_id TEXT UNIQUE, client_transaction_id TEXT UNIQUE, "
                                 "status TEXT NOT NULL DEFAULT 'UNKNOWN', "
                                 "provider_status TEXT NOT NULL DEFAULT '', "
                                 "message TEXT NOT NULL DEFAULT '', "
                                 "verified_successful INTEGER NOT NULL DEFAULT 0, "
                                 "tender_recorded INTEGER NOT NULL DEFAULT 0, "
                                 "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
                                 "updated_at TEXT NOT NULL DEFAULT (datetime('now')), "
                                 "verified_at TEXT NOT NULL DEFAULT '');");
    }
    // Records one card payment for the bill. Only the status and verified flag vary, and the guard
    // tests show that these two decide whether the bill is locked.
    void AddCardPayment(int32_t ABillId, const std::string &AStatus, bool AVerified)
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO sumup_cloud_transactions (bill_id, foreign_transaction_id, "
            "status, verified_successful) VALUES (:p1,:p2,:p3,:p4);",
            {ABillId, "FT" + std::to_string(++FNextCode), AStatus, AVerified});
    }
    // Links the bill to an online order receipt. The default status RECEIVED freezes the bill,
    // while REJECTED does not.
    void MarkOnlineOrder(int32_t ABillId, const std::string &AStatus = "RECEIVED")
    {
        Store().Sql().ExecSQL(
            SALES,
            "INSERT INTO online_order_receipts (order_key, status, local_bill_id) "
            "VALUES (:p1,:p2,:p3);",
            {"K" + std::to_string(++FNextCode), AStatus, ABillId});
    }

    // Shared by every helper that invents a code or key, so PLUs, modifier codes, foreign ids and
    // order keys stay distinct within a test.
    int FNextCode = 0;
    // Receives ValidateBillStock's message. The stock tests expect it to be emptied when the check
    // passes.
    std::string FError;
};

// --- numbers ---

TEST_F(TBillTest, NewBillIsOpenWithTheClerkAndTheConfiguredCurrency)
{
    // The currency setting is written before the bill is created because the bill takes its
    // currency code when it is opened.
    SetSetting("currency_code", "EUR");
    const int32_t BillId = Store().Sales().CreateBill(7, "Ann", false);
    // The training flag is stored as the notes marker __TRAINING__. The bill still draws from the
    // same internal number sequence, one above the bill opened just before it.
    const int32_t TrainingId = Store().Sales().CreateBill(8, "Bob", true);

    const TPosBillSummary Summary = Bill(BillId);
    EXPECT_EQ(Summary.Status, "OPEN");
    EXPECT_EQ(Summary.UserId, 7);
    EXPECT_EQ(Summary.UserName, "Ann");
    EXPECT_EQ(Summary.TableId, 0);
    EXPECT_EQ(Summary.Notes, "");
    EXPECT_EQ(Summary.CurrencyCode, "EUR");
    EXPECT_EQ(Summary.Total, Currency());
    EXPECT_FALSE(Summary.OpenedAt.empty());
    // business_date is the clock's local day at the moment the bill is created.
    EXPECT_EQ(Store().Sql().QueryString(SALES, "SELECT business_date FROM bills WHERE id=:p1;",
                                        {BillId}, ""),
              "2024-03-04");
    EXPECT_EQ(Bill(TrainingId).Notes, "__TRAINING__");
    EXPECT_EQ(Bill(TrainingId).BillNo, Summary.BillNo + 1);
}

// Display numbers follow the local day, while BillNo keeps rising across days and Z reads.
TEST_F(TBillTest, DisplayNumberRestartsEachDayAndAfterZReadWhileTheInternalNumberRises)
{
    const TPosBillSummary First = Bill(NewBill());
    const TPosBillSummary Second = Bill(NewBill());
    EXPECT_EQ(First.DisplayBillNo, 1);
    EXPECT_EQ(Second.DisplayBillNo, 2);

    // Moving to the next day restarts the display number at 1, while BillNo goes on from
    // Second.BillNo + 1.
    FClock.Now.Day = 5;
    const TPosBillSummary NextDay = Bill(NewBill());
    EXPECT_EQ(NextDay.DisplayBillNo, 1);
    EXPECT_EQ(NextDay.BillNo, Second.BillNo + 1);
    EXPECT_EQ(Bill(NewBill()).DisplayBillNo, 2);

    // The reset affects only the display sequence. One bill was opened after NextDay, so
    // AfterZRead.BillNo is NextDay.BillNo + 2.
    Store().Core().ResetBillNumberAfterZRead();
    const TPosBillSummary AfterZRead = Bill(NewBill());
    EXPECT_EQ(AfterZRead.DisplayBillNo, 1);
    EXPECT_EQ(AfterZRead.BillNo, NextDay.BillNo + 2);
}

TEST_F(TBillTest, CountersNeverFallBehindTheNumbersAlreadyStored)
{
    const int32_t LastBillNo = Bill(NewBill()).BillNo;
    // A sale numbered 41 is stored directly and then all counters are deleted. The store must
    // rebuild from stored rows: the next sale_no is 42, and the rebuilt counter then gives 43.
    Store().Sql().ExecSQL(SALES, "INSERT INTO sales (sale_no, sale_datetime, user_id) "
                                 "VALUES (41, '2024-03-04 10:00:00', 1);");
    Store().Sql().ExecDirect(TDbKind::dbCore, "DELETE FROM counters;");

    // The bill counter is likewise rebuilt from the highest stored bill_no, so it does not restart
    // at 1.
    EXPECT_EQ(Bill(NewBill()).BillNo, LastBillNo + 1);
    EXPECT_EQ(Store().NextCounter("sale_no"), 42);
    EXPECT_EQ(Store().NextCounter("sale_no"), 43);
    // Other counters compare with nothing stored.
    EXPECT_EQ(Store().NextCounter("other"), 1);
}

// Two bills exist: display number 14 on the current day and 30 on the previous day. Deleting
// bill_sequence_date makes this the first use. Display numbering goes on from the current day's
// highest number (14 to 15) and ignores the previous day's 30, while BillNo follows the highest
// bill_no stored (91 to 92).
TEST_F(TBillTest, FirstUseContinuesAfterTodaysHighestDisplayNumber)
{
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO bills (bill_no, display_bill_no, business_date, user_id) "
                          "VALUES (90, 14, '2024-03-04', 1), (91, 30, '2024-03-03', 1);");
    Store().Sql().ExecSQL(TDbKind::dbCore,
                          "DELETE FROM app_settings WHERE k='bill_sequence_date';");

    const TPosBillSummary Next = Bill(NewBill());
    EXPECT_EQ(Next.DisplayBillNo, 15);
    EXPECT_EQ(Next.BillNo, 92);
}

// --- lines ---

struct TMergeCase {
    // Each row describes the second press on a bill whose first press was a default single unit at
    // 2.50. ExpectedLines is 1 when that second press merges into the first line.
    const char *Name;
    double SecondPrice;
    const char *SecondCaption;
    double SecondMultiplier;
    // AddOnBeforeSecondPress attaches the modifier to the first line between the presses.
    // ProductHasAddOns lists the modifier on the product instead.
    bool AddOnBeforeSecondPress;
    bool ProductHasAddOns;
    int ExpectedLines;
};

TEST_F(TBillTest, SecondPressMergesOnlyIntoAnIdenticalLine)
{
    // A merge needs the same price, a caption that is empty or equal to the product name, the same
    // multiplier, and no add-on either on the line or configured on the product.
    const TMergeCase Cases[] = {
        {"identical press", 2.50, "", 1.0, false, false, 1},
        {"caption equal to the product name", 2.50, "Latte", 1.0, false, false, 1},
        {"other price", 3.00, "", 1.0, false, false, 2},
        {"other caption", 2.50, "Large latte", 1.0, false, false, 2},
        {"other stock multiplier", 2.50, "", 2.0, false, false, 2},
        {"add-on attached to the line", 2.50, "", 1.0, true, false, 2},
        {"product with add-ons configured", 2.50, "", 1.0, false, true, 2},
    };
    // One modifier is shared by every case, but each case builds its own product and bill, so
    // lines from earlier cases never take part.
    const int32_t AddOnId = AddModifier({});
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTestProduct Product;
        if (Case.ProductHasAddOns)
            Product.ModifierIds = std::to_string(AddOnId);
        const int32_t ProductId = AddProduct(Product);
        const int32_t BillId = NewBill();
        const int32_t FirstLine = Add(BillId, ProductId);
        ASSERT_GT(FirstLine, 0);
        if (Case.AddOnBeforeSecondPress)
            Store().Sales().AddModifierToBillLine(FirstLine, AddOnId, 1.0);
        const int32_t SecondLine = Add(BillId, ProductId, 1.0, Case.SecondPrice, Case.SecondCaption,
                                       Case.SecondMultiplier);

        EXPECT_EQ(LineCount(BillId), Case.ExpectedLines);
        // On a merge the first line's id comes back with quantity 2 and total 2 x 2.50 = 5.00.
        // Otherwise the press returns a new, higher id.
        if (Case.ExpectedLines == 1) {
            EXPECT_EQ(SecondLine, FirstLine);
            const TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
            EXPECT_DOUBLE_EQ(Lines[0].Qty, 2.0);
            EXPECT_EQ(Lines[0].LineTotal, Currency::FromDouble(5.00));
        } else {
            EXPECT_GT(SecondLine, FirstLine);
        }
    }
}

TEST_F(TBillTest, MergeJoinsTheNewestMatchingLine)
{
    const int32_t ProductId = AddProduct({});
    const int32_t BillId = NewBill();
    const int32_t Older = Add(BillId, ProductId);
    // The 3.00 press creates a separate line, so the first line is no longer the newest line on
    // the bill.
    Add(BillId, ProductId, 1.0, 3.00);
    // A third line identical to the first one can only come from a change made elsewhere.
    Store().Sql().ExecSQL(
        SALES,
        "INSERT INTO bill_lines (bill_id, product_id, product_name, qty, unit_price) "
        "VALUES (:p1,:p2,'Latte',1,2.5);",
        {BillId, ProductId});
    // Read right after the direct insert, so this is the id of the inserted duplicate.
    const int32_t Newest = LastId(SALES);

    // The fourth press matches both the first line and the inserted one. It joins the newest,
    // which leaves the oldest line at quantity 1.
    EXPECT_EQ(Add(BillId, ProductId), Newest);
    EXPECT_DOUBLE_EQ(Store().Sales().LoadBillLines(BillId)[0].Qty, 1.0);
    EXPECT_NE(Newest, Older);
}

TEST_F(TBillTest, MergedLineKeepsItsDiscount)
{
    const int32_t ProductId = AddProduct({});
    const int32_t BillId = NewBill();
    const int32_t LineId = Add(BillId, ProductId, 2.0);
    // 10% of 2 x 2.50 gives a discount of 0.50.
    ASSERT_TRUE(Store().Sales().ApplyLineDiscount(LineId, 10.0, "Staff"));
    // After the merge the quantity is 3, but the discount stays at the stored 0.50 rather than
    // becoming 10% of 7.50. The total is 3 x 2.50 - 0.50 = 7.00, and the bill total agrees.
    Add(BillId, ProductId);

    const TPosBillLine Line = Store().Sales().LoadBillLines(BillId)[0];
    EXPECT_DOUBLE_EQ(Line.Qty, 3.0);
    EXPECT_EQ(Line.DiscountAmount, Currency::FromDouble(0.50));
    EXPECT_EQ(Line.DiscountCaption, "Staff");
    EXPECT_EQ(Line.LineTotal, Currency::FromDouble(7.00));
    EXPECT_EQ(Bill(BillId).Total, Currency::FromDouble(7.00));
}

TEST_F(TBillTest, LineTakesTheCaptionMultiplierAndTheTillsVatRate)
{
    const int32_t ProductId = AddProduct({});
    const int32_t BillId = NewBill();
    // The caption is trimmed to "Iced latte" and replaces the product name, and a multiplier of
    // 0.0 is stored as 1.0. With the default settings the line gets the till rate 0.20.
    Add(BillId, ProductId, 1.0, 2.50, "  Iced latte ", 0.0);
    SetSetting("charge_vat", "0");
    // With charge_vat set to 0 the line's rate is 0, and the empty caption falls back to the
    // product name.
    Add(BillId, ProductId, 1.0, 2.50, "", -3.0);
    SetSetting("charge_vat", "1");
    SetSetting("vat_rate", "12.5");
    // vat_rate is read as a percentage, so 12.5 is stored as 0.125. The 9.00 price keeps this
    // press from merging with an earlier line.
    Add(BillId, ProductId, 1.0, 9.00);

    const TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
    ASSERT_EQ(Lines.size(), 3u);
    EXPECT_EQ(Lines[0].ProductName, "Iced latte");
    EXPECT_DOUBLE_EQ(Lines[0].StockMultiplier, 1.0);
    // The product's own tax rate (0.05) is never used.
    EXPECT_DOUBLE_EQ(Lines[0].TaxRate, 0.20);
    EXPECT_EQ(Lines[1].ProductName, "Latte");
    EXPECT_DOUBLE_EQ(Lines[1].TaxRate, 0.0);
    EXPECT_DOUBLE_EQ(Lines[2].TaxRate, 0.125);
    EXPECT_EQ(Lines[0].BaseLineTotal, Currency::FromDouble(2.50));
}

TEST_F(TBillTest, NothingIsAddedToAMissingOrFrozenBillOrForABadPress)
{
    CreateCardJournal();
    const int32_t ProductId = AddProduct({});
    const int32_t OnlineBill = NewBill();
    MarkOnlineOrder(OnlineBill);
    const int32_t LockedBill = NewBill();
    // A PENDING, unverified card payment locks this bill against further presses.
    AddCardPayment(LockedBill, "PENDING", false);
    const int32_t OpenBill = NewBill();

    struct TCase {
        const char *Name;
        int32_t BillId;
        int32_t ProductId;
        double Qty;
    };
    // Every case must return 0: no bill id, an unknown bill or product, a quantity of zero or
    // less, and the two frozen bills.
    const TCase Cases[] = {
        {"no bill", 0, ProductId, 1.0},
        {"missing bill", LockedBill + 100, ProductId, 1.0},
        {"zero quantity", OpenBill, ProductId, 0.0},
        {"negative quantity", OpenBill, ProductId, -1.0},
        {"unknown product", OpenBill, ProductId + 100, 1.0},
        {"online-order bill", OnlineBill, ProductId, 1.0},
        {"locked card payment", LockedBill, ProductId, 1.0},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Add(Case.BillId, Case.ProductId, Case.Qty), 0);
    }
    // Counts lines across all bills to confirm that no refused press wrote anything.
    EXPECT_EQ(Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_lines;", {}, -1), 0);
}

TEST_F(TBillTest, ModifierPressesGrowOneRowThatFollowsTheCurrentModifier)
{
    const int32_t ProductId = AddProduct({});
    const int32_t ShotId = AddModifier({});
    const int32_t BillId = NewBill();
    const int32_t LineId = Add(BillId, ProductId, 2.0);
    Store().Sales().AddModifierToBillLine(LineId, ShotId, 1.0);
    // The modifier is renamed and repriced between presses. The bill's modifier row then takes the
    // current name and price instead of keeping its first values.
    Store().Sql().ExecSQL(TDbKind::dbModifiers,
                          "UPDATE modifiers SET name='Double shot', price_delta=0.60 WHERE id=:p1;",
                          {ShotId});
    // The second press grows the same row to 2 units per line unit: 2 x 2 x 0.60 = 2.40, and the
    // line total is 2 x 2.50 + 2.40 = 7.40.
    Store().Sales().AddModifierToBillLine(LineId, ShotId, 1.0);

    const TPosBillLine Line = Store().Sales().LoadBillLines(BillId)[0];
    ASSERT_EQ(Line.Modifiers.size(), 1u);
    EXPECT_DOUBLE_EQ(Line.Modifiers[0].Qty, 2.0);
    EXPECT_EQ(Line.Modifiers[0].ModifierName, "Double shot");
    EXPECT_EQ(Line.Modifiers[0].LineTotal, Currency::FromDouble(2.40));
    EXPECT_EQ(Line.ModifierTotal, Currency::FromDouble(2.40));
    EXPECT_EQ(Line.LineTotal, Currency::FromDouble(7.40));
    EXPECT_EQ(Bill(BillId).Total, Currency::FromDouble(7.40));
}

TEST_F(TBillTest, ModifierIsIgnoredWhenItOrItsLineCannotTakeIt)
{
    CreateCardJournal();
    const int32_t ProductId = AddProduct({});
    const int32_t ActiveId = AddModifier({});
    TTestModifier Inactive;
    Inactive.IsActive = false;
    const int32_t InactiveId = AddModifier(Inactive);
    const int32_t BillId = NewBill();
    const int32_t LineId = Add(BillId, ProductId);
    const int32_t LockedBill = NewBill();
    const int32_t LockedLine = Add(LockedBill, ProductId);
    // A verified SUCCESSFUL payment locks the bill. It is recorded after the line is added so that
    // the line already exists.
    AddCardPayment(LockedBill, "SUCCESSFUL", true);

    // Each of the five presses is refused: an inactive modifier, an unknown modifier id, zero
    // quantity, an unknown line, and a line on a locked bill.
    Store().Sales().AddModifierToBillLine(LineId, InactiveId, 1.0);
    Store().Sales().AddModifierToBillLine(LineId, ActiveId + 100, 1.0);
    Store().Sales().AddModifierToBillLine(LineId, ActiveId, 0.0);
    Store().Sales().AddModifierToBillLine(LineId + 100, ActiveId, 1.0);
    Store().Sales().AddModifierToBillLine(LockedLine, ActiveId, 1.0);

    EXPECT_EQ(
        Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_line_modifiers;", {}, -1), 0);
}

TEST_F(TBillTest, RemovingTakesOneUnitAtATime)
{
    const int32_t ProductId = AddProduct({});
    const int32_t ShotId = AddModifier({});
    const int32_t BillId = NewBill();
    const int32_t LineId = Add(BillId, ProductId, 1.5);
    // Two shot units for each unit of the line.
    Store().Sales().AddModifierToBillLine(LineId, ShotId, 2.0);

    // Removing takes one unit off quantity 1.5, leaving 0.5, rather than deleting the line. The
    // modifier stays at 2 per unit.
    Store().Sales().RemoveBillLine(LineId);
    TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_DOUBLE_EQ(Lines[0].Qty, 0.5);
    // 0.5 x 2.50 + 0.5 x 2 x 0.50
    EXPECT_EQ(Lines[0].LineTotal, Currency::FromDouble(1.75));
    EXPECT_EQ(Bill(BillId).Total, Currency::FromDouble(1.75));

    const int32_t ModifierRowId = Lines[0].Modifiers[0].Id;
    // Removing a modifier also takes one unit off: 2 drops to 1, and the total becomes 0.5 x 2.50
    // + 0.5 x 1 x 0.50 = 1.50.
    Store().Sales().RemoveBillLineModifier(ModifierRowId);
    Lines = Store().Sales().LoadBillLines(BillId);
    EXPECT_DOUBLE_EQ(Lines[0].Modifiers[0].Qty, 1.0);
    EXPECT_EQ(Bill(BillId).Total, Currency::FromDouble(1.50));
    // The second removal reaches zero and deletes the modifier row, leaving only 0.5 x 2.50 =
    // 1.25.
    Store().Sales().RemoveBillLineModifier(ModifierRowId);
    EXPECT_TRUE(Store().Sales().LoadBillLines(BillId)[0].Modifiers.empty());
    EXPECT_EQ(Bill(BillId).Total, Currency::FromDouble(1.25));

    Store().Sales().AddModifierToBillLine(LineId, ShotId, 1.0);
    // At quantity 0.5 a one-unit removal deletes the line along with its modifier rows, and the
    // bill total falls to zero.
    Store().Sales().RemoveBillLine(LineId);
    EXPECT_FALSE(Store().Sales().BillHasLines(BillId));
    EXPECT_EQ(
        Store().Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM bill_line_modifiers;", {}, -1), 0);
    EXPECT_EQ(Bill(BillId).Total, Currency());
}

TEST_F(TBillTest, FrozenBillKeepsItsLinesAndModifiers)
{
    const int32_t ProductId = AddProduct({});
    const int32_t ShotId = AddModifier({});
    const int32_t BillId = NewBill();
    const int32_t LineId = Add(BillId, ProductId, 2.0);
    Store().Sales().AddModifierToBillLine(LineId, ShotId, 1.0);
    // A RECEIVED online order freezes the bill, so both removals below leave the line and modifier
    // untouched.
    MarkOnlineOrder(BillId);

    Store().Sales().RemoveBillLine(LineId);
    Store().Sales().RemoveBillLineModifier(
        Store().Sales().LoadBillLines(BillId)[0].Modifiers[0].Id);

    const TPosBillLine Line = Store().Sales().LoadBillLines(BillId)[0];
    EXPECT_DOUBLE_EQ(Line.Qty, 2.0);
    EXPECT_EQ(Line.Modifiers.size(), 1u);
}

TEST_F(TBillTest, FinishedBillTakesNoLineModifierOrDiscountChange)
{
    const int32_t ProductId = AddProduct({});
    TTestProduct Tea;
    Tea.Name = "Tea";
    const int32_t OtherProductId = AddProduct(Tea);
    const int32_t ShotId = AddModifier({});
    // Each finished status is checked on its own fresh bill.
    for (const char *Status : {"PAID", "CLOSED", "REFUND", "STORED"}) {
        SCOPED_TRACE(Status);
        const int32_t BillId = NewBill();
        const int32_t LineId = Add(BillId, ProductId, 2.0);
        Store().Sales().AddModifierToBillLine(LineId, ShotId, 2.0);
        const int32_t ShotLineId = Store().Sales().LoadBillLines(BillId)[0].Modifiers[0].Id;
        // The status is set directly after the line and modifier exist, so every refusal below
        // comes from the status guard alone.
        Store().Sql().ExecSQL(SALES, "UPDATE bills SET status=:p1 WHERE id=:p2;", {Status, BillId});
        const Currency TotalBefore = Bill(BillId).Total;

        // Both a press that would merge and a press for a different product return 0.
        EXPECT_EQ(Add(BillId, ProductId), 0);
        EXPECT_EQ(Add(BillId, OtherProductId), 0);
        Store().Sales().AddModifierToBillLine(LineId, ShotId, 1.0);
        Store().Sales().RemoveBillLine(LineId);
        Store().Sales().RemoveBillLineModifier(ShotLineId);
        EXPECT_FALSE(Store().Sales().ApplyLineDiscount(LineId, 10, "Staff"));
        EXPECT_FALSE(Store().Sales().ApplyBillDiscount(BillId, 10, "Staff"));

        const TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
        ASSERT_EQ(Lines.size(), 1u);
        EXPECT_DOUBLE_EQ(Lines[0].Qty, 2.0);
        ASSERT_EQ(Lines[0].Modifiers.size(), 1u);
        EXPECT_DOUBLE_EQ(Lines[0].Modifiers[0].Qty, 2.0);
        EXPECT_EQ(Lines[0].DiscountAmount, Currency());
        EXPECT_EQ(Bill(BillId).DiscountAmount, Currency());
        EXPECT_EQ(Bill(BillId).Total, TotalBefore);
    }

    // The status is compared ignoring letter case; an open bill still takes every change.
    const int32_t OpenBill = NewBill();
    // A lowercase open status must still count as open.
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='open' WHERE id=:p1;", {OpenBill});
    const int32_t LineId = Add(OpenBill, ProductId);
    ASSERT_NE(LineId, 0);
    Store().Sales().AddModifierToBillLine(LineId, ShotId, 1.0);
    EXPECT_TRUE(Store().Sales().ApplyLineDiscount(LineId, 10, "Staff"));
    EXPECT_TRUE(Store().Sales().ApplyBillDiscount(OpenBill, 10, "Staff"));
    EXPECT_EQ(Store().Sales().LoadBillLines(OpenBill)[0].Modifiers.size(), 1u);
}

// --- guards ---

TEST_F(TBillTest, CardJournalLocksOnlyUnfinishedOrVerifiedPayments)
{
    const int32_t BillId = NewBill();
    // Before the journal table exists, the check answers false instead of failing.
    EXPECT_FALSE(Store().Sales().BillHasLockedSumUpPayment(BillId));
    CreateCardJournal();

    struct TCase {
        const char *Status;
        bool Verified;
        bool Locked;
    };
    // A bill is locked by PENDING, by an unverified status outside the listed ones such as
    // "unknown", or by a verified SUCCESSFUL payment. An unverified SUCCESSFUL, a FAILED, or a
    // CANCELLED payment, even a verified one, does not lock it.
    const TCase Cases[] = {
        {"PENDING", false, true},     {"unknown", false, true}, {"SUCCESSFUL", true, true},
        {"SUCCESSFUL", false, false}, {"FAILED", false, false}, {"CANCELLED", true, false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Status);
        const int32_t CaseBill = NewBill();
        AddCardPayment(CaseBill, Case.Status, Case.Verified);
        EXPECT_EQ(Store().Sales().BillHasLockedSumUpPayment(CaseBill), Case.Locked);
    }
    // Payments on other bills do not lock this bill, and bill id 0 is never reported as locked.
    EXPECT_FALSE(Store().Sales().BillHasLockedSumUpPayment(BillId));
    EXPECT_FALSE(Store().Sales().BillHasLockedSumUpPayment(0));
}

TEST_F(TBillTest, OnlyAReceivedOnlineOrderFreezesItsBill)
{
    const int32_t Received = NewBill();
    const int32_t Rejected = NewBill();
    MarkOnlineOrder(Received);
    // A receipt with a status other than RECEIVED does not make the bill an online-order bill.
    MarkOnlineOrder(Rejected, "REJECTED");
    EXPECT_TRUE(Store().Sales().IsOnlineOrderBill(Received));
    EXPECT_FALSE(Store().Sales().IsOnlineOrderBill(Rejected));
    EXPECT_FALSE(Store().Sales().IsOnlineOrderBill(0));
}

// --- reading back ---

TEST_F(TBillTest, SummaryJoinsTableAndTendersAndFallsBackForOldRows)
{
    Store().Sql().ExecSQL(SALES, "INSERT INTO restaurant_tables (table_name) VALUES ('T4');");
    const int32_t TableId = LastId(SALES);
    // The bill is written directly with display number 0, a currency padded with spaces and in
    // lower case, a total of 12.5 and a discount of 1.25.
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO bills (bill_no, display_bill_no, table_id, user_id, total, "
                          "currency_code, discount_amount, discount_caption) "
                          "VALUES (500, 0, :p1, 3, 12.5, ' usd ', 1.25, 'Happy hour');",
                          {TableId});
    const int32_t BillId = LastId(SALES);
    // Two cash tenders sum to 5 + 2.25 = 7.25 paid, so the balance is 12.5 - 7.25 = 5.25.
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO bill_tenders (bill_id, tender_code, amount) "
                          "VALUES (:p1,'CASH',5), (:p1,'CASH',2.25);",
                          {BillId});
    // A second bill with a blank currency and no table checks the fallbacks.
    Store().Sql().ExecSQL(SALES, "INSERT INTO bills (bill_no, user_id, currency_code) "
                                 "VALUES (501, 3, '  ');");

    const TPosBillSummary Summary = Bill(BillId);
    // A display number of 0 falls back to the internal bill_no, 500.
    EXPECT_EQ(Summary.DisplayBillNo, 500);
    EXPECT_EQ(Summary.TableId, TableId);
    EXPECT_EQ(Summary.TableName, "T4");
    EXPECT_EQ(Summary.PaidAmount, Currency::FromDouble(7.25));
    EXPECT_EQ(Summary.BalanceDue, Currency::FromDouble(5.25));
    // The stored ' usd ' is trimmed and upper-cased.
    EXPECT_EQ(Summary.CurrencyCode, "USD");
    EXPECT_EQ(Summary.DiscountAmount, Currency::FromDouble(1.25));
    EXPECT_EQ(Summary.DiscountCaption, "Happy hour");
    EXPECT_EQ(Summary.ClosedAt, "");
    // A blank currency reads back as GBP, and a bill with no table gets an empty table name.
    EXPECT_EQ(Bill(LastId(SALES)).CurrencyCode, "GBP");
    EXPECT_EQ(Bill(LastId(SALES)).TableName, "");

    TPosBillSummary Missing;
    Missing.Id = 99;
    // A failed load returns false and resets the passed summary, so Id goes from 99 to 0.
    EXPECT_FALSE(Store().Sales().LoadBillSummary(BillId + 100, Missing));
    EXPECT_EQ(Missing.Id, 0);
}

TEST_F(TBillTest, LinesComeBackInOrderWithTheirOwnModifiers)
{
    const int32_t ProductId = AddProduct({});
    const int32_t ShotId = AddModifier({});
    TTestModifier Syrup;
    Syrup.Name = "Syrup";
    Syrup.PriceDelta = 0.30;
    const int32_t SyrupId = AddModifier(Syrup);
    const int32_t BillId = NewBill();
    // The odd price 0.3333 checks how the line total is rounded.
    const int32_t First = Add(BillId, ProductId, 1.5, 0.3333);
    const int32_t Second = Add(BillId, ProductId, 1.0, 3.00);
    // Syrup is added to Second before the shot, and the modifiers read back in that order.
    Store().Sales().AddModifierToBillLine(Second, SyrupId, 1.0);
    Store().Sales().AddModifierToBillLine(First, ShotId, 1.0);
    Store().Sales().AddModifierToBillLine(Second, ShotId, 2.0);
    // A stored stock_multiplier of 0 reads back as 1.0.
    Store().Sql().ExecSQL(SALES, "UPDATE bill_lines SET stock_multiplier=0 WHERE id=:p1;",
                          {Second});

    const TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
    ASSERT_EQ(Lines.size(), 2u);
    EXPECT_EQ(Lines[0].Id, First);
    // 1.5 x 0.3333 truncates to 0.4999.
    EXPECT_EQ(Lines[0].BaseLineTotal, Currency::FromRaw(4999));
    ASSERT_EQ(Lines[0].Modifiers.size(), 1u);
    // 1.5 line units x 1 shot x 0.50 = 0.75.
    EXPECT_EQ(Lines[0].ModifierTotal, Currency::FromDouble(0.75));
    ASSERT_EQ(Lines[1].Modifiers.size(), 2u);
    EXPECT_EQ(Lines[1].Modifiers[0].ModifierName, "Syrup");
    EXPECT_EQ(Lines[1].Modifiers[1].ModifierId, ShotId);
    // 1 x 0.30 syrup + 2 x 0.50 shots = 1.30.
    EXPECT_EQ(Lines[1].ModifierTotal, Currency::FromDouble(1.30));
    EXPECT_DOUBLE_EQ(Lines[1].StockMultiplier, 1.0);
    // An unknown bill yields an empty array.
    EXPECT_TRUE(Store().Sales().LoadBillLines(BillId + 100).empty());
}

TEST_F(TBillTest, LatestCompletedBillSkipsTrainingAndUnsettledBills)
{
    // Returns 0 when no bill qualifies.
    EXPECT_EQ(Store().Sales().LatestCompletedBillId(), 0);
    Store().Sql().ExecSQL(SALES,
                          "INSERT INTO bills (bill_no, user_id, status, closed_at, notes) VALUES "
                          "(1, 1, 'PAID', '2024-03-04 10:00:00', ''), "
                          "(2, 1, 'refund', '2024-03-04 11:00:00', ''), "
                          "(3, 1, 'PAID', '2024-03-04 12:00:00', '__TRAINING__'), "
                          "(4, 1, 'CLOSED', '2024-03-04 13:00:00', ''), "
                          "(5, 1, 'PAID', '2024-03-04 09:00:00', '');");
    // Bill 2, with status 'refund' in lower case, wins. The training bill at 12:00 is skipped, and
    // so is the CLOSED bill at 13:00 despite being later; bills 1 and 5 are PAID but earlier.
    EXPECT_EQ(Store().Sales().LatestCompletedBillId(),
              Store().Sql().QueryInteger(SALES, "SELECT id FROM bills WHERE bill_no=2;", {}, 0));
}

// --- stock check ---

TEST_F(TBillTest, StockCheckRefusesWhatCannotBeSettled)
{
    // Bill id 0 is reported as not open.
    EXPECT_FALSE(Store().ValidateBillStock(0, FError));
    EXPECT_EQ(FError, "The bill is not open.");
    const int32_t BillId = NewBill();
    // An open bill with no lines fails with its own message.
    EXPECT_FALSE(Store().ValidateBillStock(BillId, FError));
    EXPECT_EQ(FError, "This bill has no items.");
    const int32_t ProductId = AddProduct({});
    Add(BillId, ProductId);
    // STORED is treated as not open, even though the bill has a line.
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='STORED' WHERE id=:p1;", {BillId});
    EXPECT_FALSE(Store().ValidateBillStock(BillId, FError));
    EXPECT_EQ(FError, "The bill is not open.");
    Store().Sql().ExecSQL(SALES, "UPDATE bills SET status='open' WHERE id=:p1;", {BillId});
    // A lowercase open status passes, and success empties FError.
    EXPECT_TRUE(Store().ValidateBillStock(BillId, FError));
    EXPECT_EQ(FError, "");
}

TEST_F(TBillTest, StockCheckSumsEachItemOverTheBill)
{
    struct TCase {
        const char *Name;
        double ProductStock;
        bool ProductAllowsNegative;
        double AddOnStock;
        const char *Expected;
    };
    // Two lines of Tea (2 x 0.5 units, then 1 unit) each with 2 add-ons: 2 tea units and
    // 2 x 2 + 1 x 2 = 6 lemon units.
    const TCase Cases[] = {
        {"both enough", 2.0, false, 6.0, ""},
        {"within rounding", 1.99999999, false, 6.0, ""},
        {"product short", 1.9, false, 6.0, "Out of stock: Tea"},
        {"add-on short", 2.0, false, 5.5, "Out of stock: Lemon"},
        {"both short names the product", 1.0, false, 1.0, "Out of stock: Tea"},
        {"product may go negative", 0.0, true, 6.0, ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTestProduct Tea;
        Tea.Name = "Tea";
        Tea.Stock = Case.ProductStock;
        Tea.DeductStock = true;
        Tea.AllowNegative = Case.ProductAllowsNegative;
        TTestModifier Lemon;
        Lemon.Name = "Lemon";
        Lemon.Stock = Case.AddOnStock;
        Lemon.DeductStock = true;
        Lemon.AllowNegative = false;
        // The modifier and product are created fresh in each case so stock never carries over.
        // Lemon comes first so that its id can be listed on Tea.
        const int32_t LemonId = AddModifier(Lemon);
        Tea.ModifierIds = std::to_string(LemonId);
        const int32_t TeaId = AddProduct(Tea);
        const int32_t BillId = NewBill();
        // The first line is 2 units at multiplier 0.5 with 2 lemons per unit. Its price of 1.0
        // differs from the second press's default 2.50.
        Store().Sales().AddModifierToBillLine(Add(BillId, TeaId, 2.0, 1.0, "", 0.5), LemonId, 2.0);
        Store().Sales().AddModifierToBillLine(Add(BillId, TeaId, 1.0), LemonId, 2.0);

        // Ok must be true exactly when the expected message is empty. A 1.99999999 stock passes, a
        // shortage on both items names the product, and a product allowed to go negative is not
        // checked.
        const bool Ok = Store().ValidateBillStock(BillId, FError);
        EXPECT_EQ(Ok, std::string(Case.Expected).empty());
        EXPECT_EQ(FError, Case.Expected);
    }
}

} // namespace
