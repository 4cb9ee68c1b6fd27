// Sale entry on a store alone: what each function key does and what the price query and refund
// mode let through, the keypad, ringing up, add-ons, removing lines, discounts, the price
// query, the PLU lookup, a product's options and add-ons, kitchen messages and age checks, and
// each grid touch as one call through the scripted dialogs.
#include "uSaleEntryFixture.h"
#include "uSaleOutcomeExpect.h"
#include "uScriptedDialogs.h"
#include "uStaffStore.h"

#include <sqlite3.h>

// --- function keys ---

TEST(SaleFunctionKeys, EachCodeNamesWhatItDoes)
{
    const struct {
        const char *Code;
        TFunctionKeyKind Kind;
        const char *Digits;
        int64_t Pounds;
    } Cases[] = {
        {"clock_in_out", fkClockInOut, "", 0},
        {"  CLOCK_IN_OUT ", fkClockInOut, "", 0},
        {"sign_on", fkSignOn, "", 0},
        {"CONFIG_MENU", fkConfigMenu, "", 0},
        {"MANAGER_MENU", fkManagerMenu, "", 0},
        {"REFUND", fkRefund, "", 0},
        {"PRICE_QUERY", fkPriceQuery, "", 0},
        {"PRINT_PREVIOUS_RECEIPT", fkPrintPreviousReceipt, "", 0},
        {"AGE_CHECK", fkAgeCheck, "", 0},
        {"CANCEL_TENDER", fkCancelTender, "", 0},
        {"BOOKINGS", fkBookings, "", 0},
        {"NEW_BILL", fkNewBill, "", 0},
        {"OPEN_BILLS", fkOpenBills, "", 0},
        {"RESUME", fkOpenBills, "", 0},
        {"TABLE_PLAN", fkTablePlan, "", 0},
        {"STORE_TABLE", fkStoreTable, "", 0},
        {"SUSPEND", fkStoreTable, "", 0},
        {"KITCHEN_MESSAGE", fkKitchenMessage, "", 0},
        {"NOTES", fkKitchenMessage, "", 0},
        {"discount:10", fkDiscount, "", 0},
        {"ERROR_CORR", fkErrorCorrect, "", 0},
        {"CANCEL", fkCancelBill, "", 0},
        {"CASH_OFF", fkCash, "", 0},
        {"TENDER_CASH", fkCash, "", 0},
        {"CARD", fkCard, "", 0},
        {"CHEQUE", fkCheque, "", 0},
        {"SUBTOTAL", fkSubtotal, "", 0},
        {"KEY_CLEAR", fkClearEntry, "", 0},
        {"KEY_BACKSPACE", fkBackspace, "", 0},
        {"KEY_UP", fkUp, "", 0},
        {"KEY_DOWN", fkDown, "", 0},
        {"KEY_DOT", fkDot, "", 0},
        {"KEY_00", fkKeyIn, "00", 0},
        {"key_7", fkKeyIn, "7", 0},
        {"KEY_0", fkKeyIn, "0", 0},
        {"QUICK_5", fkQuickCash, "", 5},
        {"QUICK_10", fkQuickCash, "", 10},
        {"QUICK_20", fkQuickCash, "", 20},
        {"QUICK_50", fkQuickCash, "", 50},
        {"HOME", fkHome, "", 0},
        {"PLU_LOOKUP", fkPluLookup, "", 0},
        {"PROGRAM_PLU", fkProgramPlu, "", 0},
        {"NO_SALE", fkNoSale, "", 0},
        // Only the clock key is read trimmed.
        {" SIGN_ON", fkMessage, "", 0},
        {"KEY_77", fkMessage, "", 0},
        {"KEY_A", fkMessage, "", 0},
        {"QUICK_100", fkMessage, "", 0},
    };
    for (const auto &Case : Cases) {
        const TFunctionKey Key = TSaleEntry::FunctionKeyOf(Case.Code, "Caption");
        EXPECT_EQ(Key.Kind, Case.Kind) << Case.Code;
        EXPECT_EQ(Key.Digits, Case.Digits) << Case.Code;
        EXPECT_EQ(Key.Amount, Currency::FromUnits(Case.Pounds)) << Case.Code;
        EXPECT_EQ(Key.Message.HasBar, Case.Kind == fkMessage) << Case.Code;
    }
}

TEST(SaleFunctionKeys, KeysWithNothingBehindThemSayTheirCaption)
{
    const struct {
        const char *Code;
        const char *Caption;
        const char *Title;
    } Cases[] = {
        {"CUSTOMER", "Customer", "CUSTOMER NOT READY"}, {"LOYALTY", "Loyalty", "LOYALTY NOT READY"},
        {"ACCOUNT", "Account", "ACCOUNT NOT READY"},    {"DEFER", "Defer", "DEFER NOT READY"},
        {"view_plu", "View plu", "VIEW PLU NOT READY"}, {"QUICK_100", "£100", "£100"},
        {"SOMETHING_ELSE", "Hello", "Hello"},
    };
    for (const auto &Case : Cases) {
        const TFunctionKey Key = TSaleEntry::FunctionKeyOf(Case.Code, Case.Caption);
        EXPECT_EQ(Key.Kind, fkMessage) << Case.Code;
        EXPECT_TRUE(Key.Message.Done) << Case.Code;
        ExpectBar(Key.Message, Case.Title, "");
    }
}

TEST_F(TSaleEntrySessionTest, ThePriceQueryAndRefundModeLetTheirKeysThrough)
{
    enum TMode { Trading, PriceQuery, Refund, Both };
    const struct {
        TMode Mode;
        const char *Code;
        bool Passes;
        TFunctionKeyKind Kind;
        const char *Bar;
    } Cases[] = {
        // Keys every mode allows.
        {Both, "REFUND", true, fkRefund, ""},
        {Both, "PRICE_QUERY", true, fkPriceQuery, ""},
        {Both, "PRINT_PREVIOUS_RECEIPT", true, fkPrintPreviousReceipt, ""},
        {Both, "AGE_CHECK", true, fkAgeCheck, ""},
        {Refund, "CANCEL_TENDER", true, fkCancelTender, ""},
        {PriceQuery, "BOOKINGS", true, fkBookings, ""},
        // The price query keeps its cancel and home keys, before refund mode has a say.
        {PriceQuery, "CANCEL", true, fkCancelPriceQuery, ""},
        {Both, "KEY_CLEAR", true, fkCancelPriceQuery, ""},
        {PriceQuery, "HOME", true, fkHome, ""},
        {PriceQuery, "CASH_OFF", false, fkCash, "PRICE QUERY ACTIVE"},
        {Both, "KEY_UP", false, fkUp, "PRICE QUERY ACTIVE"},
        {PriceQuery, "ANYTHING", false, fkMessage, "PRICE QUERY ACTIVE"},
        // Refund mode: its cancel keys, the tenders and the navigation keys.
        {Refund, "CANCEL", true, fkCancelRefund, ""},
        {Refund, "KEY_CLEAR", true, fkCancelRefund, ""},
        {Refund, "CASH_OFF", true, fkCash, ""},
        {Refund, "TENDER_CASH", true, fkCash, ""},
        {Refund, "CARD", true, fkCard, ""},
        {Refund, "CHEQUE", true, fkCheque, ""},
        {Refund, "PLU_LOOKUP", true, fkPluLookup, ""},
        {Refund, "KEY_UP", true, fkUp, ""},
        {Refund, "KEY_DOWN", true, fkDown, ""},
        {Refund, "KEY_BACKSPACE", true, fkBackspace, ""},
        {Refund, "QUICK_20", true, fkQuickCash, ""},
        {Refund, "QUICK_7", true, fkMessage, ""},
        {Refund, "NEW_BILL", false, fkNewBill, "REFUND MODE ACTIVE"},
        {Refund, "DISCOUNT:10", false, fkDiscount, "REFUND MODE ACTIVE"},
        {Refund, "KEY_1", false, fkKeyIn, "REFUND MODE ACTIVE"},
        {Refund, "SUBTOTAL", false, fkSubtotal, "REFUND MODE ACTIVE"},
        {Refund, "KITCHEN_MESSAGE", false, fkKitchenMessage, "REFUND MODE ACTIVE"},
        {Refund, "HOME", false, fkHome, "REFUND MODE ACTIVE"},
        {Refund, "NO_SALE", false, fkNoSale, "REFUND MODE ACTIVE"},
        // Outside both modes every key goes through as it is.
        {Trading, "CANCEL", true, fkCancelBill, ""},
        {Trading, "KEY_CLEAR", true, fkClearEntry, ""},
        {Trading, "NEW_BILL", true, fkNewBill, ""},
        {Trading, "ANYTHING", true, fkMessage, ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Code + std::string(" in mode ") + std::to_string(Case.Mode));
        Sale().Entry().SetRefundMode(false);
        Sale().Entry().CancelPriceQuery();
        if (Case.Mode == PriceQuery || Case.Mode == Both)
            Sale().Entry().StartPriceQuery();
        Sale().Entry().SetRefundMode(Case.Mode == Refund || Case.Mode == Both);
        TFunctionKey Key = TSaleEntry::FunctionKeyOf(Case.Code, "Caption");
        const TSaleOutcome Outcome = Sale().Entry().FunctionKeyInMode(Key);
        EXPECT_EQ(Outcome.Done, Case.Passes);
        EXPECT_EQ(Key.Kind, Case.Kind);
        if (Case.Passes) {
            EXPECT_FALSE(Outcome.HasBar);
        } else if (std::string(Case.Bar) == "PRICE QUERY ACTIVE") {
            ExpectBar(Outcome, Case.Bar, "PRESS CANCEL");
        } else {
            ExpectBar(Outcome, Case.Bar, "USE CASH, CARD, CHEQUE OR CANCEL");
        }
    }
}

TEST_F(TSaleEntrySessionTest, OnlyTheCardAndChequeKeysLeaveNoEntryBehind)
{
    for (const char *Code : {"CARD", "CHEQUE", "CASH_OFF", "QUICK_10", "KEY_UP", "SUBTOTAL"}) {
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn("12");
        Sale().Entry().FinishFunctionKey(TSaleEntry::FunctionKeyOf(Code, ""));
        const bool Cleared = std::string(Code) == "CARD" || std::string(Code) == "CHEQUE";
        EXPECT_EQ(Sale().Keypad().Text(), Cleared ? "" : "12") << Code;
    }
}

// --- products, options and add-ons ---

TEST_F(TSaleEntrySessionTest, AProductInRefundModeGoesOnTheRefundBillOnly)
{
    // Outside refund mode the bill is left as it is.
    const int32_t BillId = OpenBill();
    EXPECT_TRUE(Sale().Entry().MarkRefundBillForSale().Done);
    EXPECT_NE(Bill(BillId).Notes, "REFUND");

    // An empty open bill becomes the refund bill.
    Sale().Entry().SetRefundMode(true);
    const int32_t Empty = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(Empty);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_TRUE(Sale().Entry().MarkRefundBillForSale().Done);
    EXPECT_EQ(Bill(Empty).Notes, Sale().Bill().Summary.Notes);
    EXPECT_FALSE(Sale().Bill().Summary.Notes.empty());

    // A bill of sales already rung up cannot.
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const TSaleOutcome Outcome = Sale().Entry().MarkRefundBillForSale();
    EXPECT_FALSE(Outcome.Done);
    ExpectBar(Outcome, "OPEN A REFUND FIRST", "");
}

TEST_F(TSaleEntrySessionTest, OptionMenusAreAskedInTurnSkippingEmptyOnesUntilOneIsCancelled)
{
    const int32_t Ice = AddOption("Ice", 0.0);
    const int32_t Lemon = AddOption("Lemon", 0.20);
    const int32_t Mint = AddOption("Mint", 0.30);
    const int32_t IceMenu = AddOptionMenu("Ice?", std::to_string(Ice));
    const int32_t EmptyMenu = AddOptionMenu("Nothing?", "");
    const int32_t LemonMenu = AddOptionMenu("Lemon?", std::to_string(Lemon));
    const int32_t MintMenu = AddOptionMenu("Mint?", std::to_string(Mint));
    const int32_t Soda = AddProduct(Item("Soda"));
    SetProductLinks(Soda,
                    std::to_string(IceMenu) + "," + std::to_string(EmptyMenu) + "," +
                        std::to_string(LemonMenu) + "," + std::to_string(MintMenu),
                    "");

    const struct {
        // The menu the chooser cancels; "" for none.
        const char *CancelAt;
        std::vector<std::string> Asked;
        std::vector<std::string> Added;
    } Cases[] = {
        {"", {"Ice?", "Lemon?", "Mint?"}, {"Ice", "Lemon", "Mint"}},
        {"Lemon?", {"Ice?", "Lemon?"}, {"Ice"}},
        {"Ice?", {"Ice?"}, {}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.CancelAt);
        const int32_t BillId = Sale().CurrentBill().CreateBill();
        const int32_t LineId = Add(BillId, Soda, 1, 2.00);
        std::vector<std::string> Asked;
        int Added = 0;
        const bool Any = Sale().Entry().AddProductOptions(
            LineId, Soda,
            [&](const TPosOptionMenu &AMenu, const TPosModifierArray &AItems, int32_t &AItemId) {
                Asked.push_back(AMenu.Name);
                EXPECT_EQ(AItems.size(), 1u);
                if (AMenu.Name == Case.CancelAt || AItems.empty())
                    return false;
                AItemId = AItems[0].Id;
                return true;
            },
            [&Added] { ++Added; });
        EXPECT_EQ(Asked, Case.Asked);
        EXPECT_EQ(Any, !Case.Added.empty());
        EXPECT_EQ(Added, static_cast<int>(Case.Added.size()));
        const TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
        ASSERT_EQ(Lines.size(), 1u);
        std::vector<std::string> OnLine;
        for (const TPosBillLineModifier &Modifier : Lines[0].Modifiers) {
            OnLine.push_back(Modifier.ModifierName);
            EXPECT_DOUBLE_EQ(Modifier.Qty, 1.0);
        }
        EXPECT_EQ(OnLine, Case.Added);
    }

    // No line rung up: nothing is asked.
    EXPECT_FALSE(Sale().Entry().AddProductOptions(
        0, Soda,
        [](const TPosOptionMenu &AMenu, const TPosModifierArray &, int32_t &) {
            ADD_FAILURE() << AMenu.Name;
            return false;
        },
        [] {}));
}

TEST_F(TSaleEntrySessionTest, AddOnsAreOfferedForALineAddedWhileTheMenuIsOn)
{
    const int32_t Syrup = AddOption("Syrup", 0.50, "ADDON");
    const int32_t Latte = AddProduct(Item("Syrup latte"));
    SetProductLinks(Latte, "", std::to_string(Syrup));
    const struct {
        int32_t LineId;
        int32_t ProductId;
        bool MenuEnabled;
        size_t Offered;
    } Cases[] = {
        {5, Latte, true, 1}, {0, Latte, true, 0}, {5, Latte, false, 0}, {5, FLatteId, true, 0}};
    for (const auto &Case : Cases) {
        const TPosModifierArray AddOns =
            Sale().Entry().AddOnsToOffer(Case.LineId, Case.ProductId, Case.MenuEnabled);
        ASSERT_EQ(AddOns.size(), Case.Offered) << Case.LineId << " " << Case.MenuEnabled;
        if (Case.Offered) {
            EXPECT_EQ(AddOns[0].Id, Syrup);
        }
    }

    // The picker's reads and writes: one more of the add-on on the line each time.
    TPosModifier Found;
    ASSERT_TRUE(Sale().Entry().FindAddOn(Syrup, Found));
    EXPECT_EQ(Found.Name, "Syrup");
    EXPECT_FALSE(Sale().Entry().FindAddOn(Syrup + 100, Found));
    const int32_t BillId = Sale().CurrentBill().CreateBill();
    const int32_t LineId = Add(BillId, Latte, 1);
    Sale().Entry().AddOneAddOn(LineId, Syrup);
    Sale().Entry().AddOneAddOn(LineId, Syrup);
    const TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
    ASSERT_EQ(Lines.size(), 1u);
    double Qty = 0;
    for (const TPosBillLineModifier &Modifier : Lines[0].Modifiers)
        Qty += Modifier.Qty;
    EXPECT_DOUBLE_EQ(Qty, 2.0);
}

TEST_F(TSaleEntrySessionTest, AProductPressAsksItsPriceOptionsAndAddOnsInOneCall)
{
    const int32_t Ice = AddOption("Ice", 0.10);
    const int32_t Lemon = AddOption("Lemon", 0.20);
    const int32_t Syrup = AddOption("Syrup", 0.50, "ADDON");
    const int32_t IceMenu = AddOptionMenu("Ice?", std::to_string(Ice));
    const int32_t LemonMenu = AddOptionMenu("Lemon?", std::to_string(Lemon));
    const int32_t SodaId = AddProduct(Item("Soda"));
    Store().Sql().ExecSQL(CATALOG, "UPDATE products SET open_price=1 WHERE id=:p1;", {SodaId});
    SetProductLinks(SodaId, std::to_string(IceMenu) + "," + std::to_string(LemonMenu),
                    std::to_string(Syrup));
    TAppPreferences Preferences;
    Preferences.ModifierMenuEnabled = true;
    const TPosActionButton Key = ProductKey(SodaId, "Soda", 1.00);

    {
        SCOPED_TRACE("price keyed, one option cancelled, two add-ons picked");
        TScriptedDialogs Dialogs;
        Dialogs.Price(Amount(2.40)).Option(Ice).Option(Lemon).Cancelled().AddOns({Syrup, Syrup});
        const TSaleDraw Last = Sale().Entry().PressProduct(Key, Preferences, Dialogs);

        EXPECT_EQ(Dialogs.Asked, (std::vector<std::string>{"price of Soda", "Ice? for Soda",
                                                           "Lemon? for Soda", "add-ons for Soda"}));
        ASSERT_TRUE(Sale().CurrentBill().HasBill());
        const TPosBillLineArray Lines = Store().Sales().LoadBillLines(Sale().Bill().Id);
        ASSERT_EQ(Lines.size(), 1u);
        EXPECT_EQ(Lines[0].UnitPrice, Amount(2.40));
        std::vector<std::string> OnLine;
        for (const TPosBillLineModifier &Modifier : Lines[0].Modifiers)
            OnLine.push_back(Modifier.ModifierName + " x" + QuantityText(Modifier.Qty, "."));
        EXPECT_EQ(OnLine, (std::vector<std::string>{"Ice x1", "Syrup x2"}));
        // The bill as drawn last is the one stored, with the new line selected.
        EXPECT_TRUE(Last.Bill);
        EXPECT_EQ(Last.SelectLineId, Lines[0].Id);
        ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
        EXPECT_EQ(Sale().Bill().Lines[0].Modifiers.size(), 2u);
        EXPECT_EQ(Dialogs.Bars(),
                  (std::vector<std::string>{"NEW BILL OPENED|BILL 1",
                                            "Soda|" + Money(Amount(2.40), "GBP"),
                                            "OPTIONS ADDED|Soda", "ADDONS ADDED|Soda"}));
        // The line is drawn selected before the first question and after each choice.
        int LineDraws = 0;
        for (const TSaleDraw &Draw : Dialogs.Drawn)
            LineDraws += Draw.Bill && Draw.SelectLineId == Lines[0].Id;
        EXPECT_EQ(LineDraws, 4);
    }
    {
        SCOPED_TRACE("price entry cancelled");
        TScriptedDialogs Dialogs;
        Dialogs.Price(Amount(0)).Cancelled();
        const int32_t BillId = Sale().Bill().Id;
        ExpectBar(Sale().Entry().PressProduct(Key, Preferences, Dialogs).Outcome,
                  "PRICE ENTRY CANCELLED", "");
        EXPECT_EQ(Store().Sales().LoadBillLines(BillId).size(), 1u);
        EXPECT_TRUE(Dialogs.Drawn.empty());
    }
    {
        SCOPED_TRACE("price query");
        ASSERT_TRUE(Sale().Entry().StartPriceQuery().Done);
        TScriptedDialogs Dialogs;
        Dialogs.QueryAddOns({Syrup, Syrup});
        const TSaleDraw Last =
            Sale().Entry().PressProduct(ProductKey(SodaId, "Soda", 2.00), Preferences, Dialogs);
        ExpectBar(Last.Outcome, "PRICE QUERY", Money(Amount(3.00), "GBP"));
        EXPECT_EQ(Store().Sales().LoadBillLines(Sale().Bill().Id).size(), 1u);
        ASSERT_EQ(Dialogs.Drawn.size(), 3u);
        for (const TSaleDraw &Draw : Dialogs.Drawn)
            EXPECT_TRUE(Draw.PriceQueryRows);
    }
}

TEST_F(TSaleEntrySessionTest, ThePriceQueryOffersItsProductsAddOnsAndShowsItsTotal)
{
    const int32_t Syrup = AddOption("Syrup", 0.50, "ADDON");
    const int32_t Latte = AddProduct(Item("Syrup latte"));
    SetProductLinks(Latte, "", std::to_string(Syrup));
    ASSERT_TRUE(Sale().Entry().StartPriceQuery().Done);
    TPosActionButton Key;
    Key.ActionKind = pakProduct;
    Key.ProductId = Latte;
    Key.Caption = "Syrup latte";
    Key.ProductPrice = Amount(3.00);
    Key.StockMultiplier = 1.0;
    ASSERT_TRUE(Sale().Entry().PriceQueryProduct(Key).Done);
    const TPosModifierArray AddOns = Sale().Entry().PriceQueryAddOns();
    ASSERT_EQ(AddOns.size(), 1u);
    ASSERT_TRUE(Sale().Entry().PriceQueryModifier(AddOns[0]).Done);
    ExpectBar(Sale().Entry().PriceQueryTotal(), "PRICE QUERY", Money(Amount(3.50), "GBP"));
}

TEST_F(TSaleEntrySessionTest, ThePluLookupFindsTheExactActiveCode)
{
    Store().Sql().ExecSQL(
        CATALOG,
        "UPDATE products SET plu_code='COLA', name='Cola', price=2.5, is_active=1 "
        "WHERE id=:p1;",
        {FLatteId});
    const int32_t Old = AddProduct(Item("Old"));
    Store().Sql().ExecSQL(CATALOG, "UPDATE products SET plu_code='OLD', is_active=0 WHERE id=:p1;",
                          {Old});
    const struct {
        const char *Typed;
        bool Found;
        const char *Title;
        const char *Value;
        const char *Box;
    } Cases[] = {
        {"COLA", true, "", "", ""},
        {" cola ", true, "", "", ""},
        {"COL", false, "PLU NOT FOUND", "COL", "No active product has PLU code \"COL\"."},
        {" OLD", false, "PLU NOT FOUND", "OLD", "No active product has PLU code \"OLD\"."},
        {"   ", false, "ENTER A PLU CODE", "", ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        TPosActionButton Key;
        Key.Caption = "before";
        const TSaleOutcome Outcome = Sale().Entry().FindPluKey(Case.Typed, Key);
        EXPECT_EQ(Outcome.Done, Case.Found);
        EXPECT_EQ(Outcome.Box, Case.Box);
        if (!Case.Found) {
            ExpectBar(Outcome, Case.Title, Case.Value);
            if (!Outcome.Box.empty()) {
                EXPECT_EQ(Outcome.BoxKind, sbInformation);
                EXPECT_FALSE(Outcome.BoxFirst);
            }
            EXPECT_EQ(Key.Caption, "before");
            continue;
        }
        EXPECT_FALSE(Outcome.HasBar);
        EXPECT_EQ(Key.ActionKind, pakProduct);
        EXPECT_EQ(Key.ProductId, FLatteId);
        EXPECT_EQ(Key.Caption, "Cola");
        EXPECT_EQ(Key.ProductPrice, Amount(2.50));
        EXPECT_DOUBLE_EQ(Key.StockMultiplier, 1.0);
        EXPECT_FALSE(Key.HasPriceOverride);
    }
}

// --- kitchen messages and age checks ---

TEST_F(TSaleEntrySessionTest, KitchenMessagesGoOnTheBillAndTheJournal)
{
    Sale().Staff().Reset();
    ExpectSilentRefusal(Sale().Entry().CheckKitchenMessage());
    FSale = AnnsSession(Store());
    Sale().Entry().SetRefundMode(true);
    const TSaleOutcome Refused = Sale().Entry().CheckKitchenMessage();
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "REFUND MODE ACTIVE", "USE CASH, CARD, CHEQUE OR CANCEL");
    Sale().Entry().SetRefundMode(false);
    EXPECT_TRUE(Sale().Entry().CheckKitchenMessage().Done);

    const int32_t BillId = OpenBill();
    const TSaleOutcome Outcome = Sale().Entry().AddKitchenMessage("No onions");
    ExpectBar(Outcome, "KITCHEN MESSAGE ADDED", "");
    EXPECT_TRUE(Outcome.JournalEvent.empty());
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_EQ(Sale().Bill().KitchenMessages.size(), 1u);
    EXPECT_EQ(Sale().Bill().KitchenMessages[0].MessageText, "No onions");
    EXPECT_TRUE(JournalHas("KITCHEN MESSAGE | Bill " + std::to_string(Bill(BillId).DisplayBillNo) +
                           " | No onions"));
}

TEST_F(TSaleEntrySessionTest, AgeChecksAreSavedThenJournalledAndATraineesAreNotRecorded)
{
    const int32_t BillId = OpenBill();
    int64_t RecordId = -1;
    const TSaleOutcome Saved = Sale().Entry().SaveAgeCheck(ApprovedCheck(), RecordId);
    EXPECT_TRUE(Saved.Done);
    ExpectBar(Saved, "AGE CHECK SAVED", "APPROVED");
    EXPECT_TRUE(Saved.RequestSync);
    EXPECT_TRUE(Saved.Box.empty());
    EXPECT_EQ(RecordId, 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM age_checks WHERE local_bill_id=:p1 AND "
                    "user_name='Ann';",
                    {BillId}),
              1);
    // Saving writes no journal line: that is the next step's.
    EXPECT_FALSE(JournalHas("AGE CHECK"));
    const TSaleOutcome Journalled = Sale().Entry().JournalAgeCheck(RecordId, ApprovedCheck());
    EXPECT_TRUE(Journalled.Done);
    EXPECT_FALSE(Journalled.HasBar);
    EXPECT_TRUE(Journalled.Box.empty());
    EXPECT_TRUE(JournalHas("AGE CHECK | Record 1 | APPROVED"));

    TSaleArrange(Sale()).Clerk().UserType = "TRAINEE";
    const TSaleOutcome Training = Sale().Entry().SaveAgeCheck(ApprovedCheck(), RecordId);
    EXPECT_FALSE(Training.Done);
    ExpectBar(Training, "TRAINING AGE CHECK", "NOT RECORDED");
    EXPECT_FALSE(Training.RequestSync);
    EXPECT_EQ(RecordId, 0);
    EXPECT_EQ(AgeChecks(), 1);
}

TEST_F(TSaleEntrySessionTest, AnAgeCheckTheStoreRefusesIsNotSavedAndSaysWhy)
{
    Store().Sql().ExecSQL(SALES,
                          "CREATE TRIGGER test_age_check_refused BEFORE INSERT ON age_checks "
                          "BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
    int64_t RecordId = -1;
    const TSaleOutcome Outcome = Sale().Entry().SaveAgeCheck(ApprovedCheck(), RecordId);
    EXPECT_FALSE(Outcome.Done);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_EQ(Outcome.BoxKind, sbError);
    EXPECT_TRUE(Outcome.Box.rfind("The age check was not saved. ", 0) == 0 &&
                Outcome.Box.find("disk refused") != std::string::npos)
        << Outcome.Box;
    EXPECT_EQ(AgeChecks(), 0);
}

TEST_F(TSaleEntrySessionTest, AJournalThatCannotBeWrittenLeavesTheAgeCheckSaved)
{
    WriteFileText(FDir->Path() + "sales", "a file where the journal folder belongs");
    int64_t RecordId = 0;
    ASSERT_TRUE(Sale().Entry().SaveAgeCheck(ApprovedCheck(), RecordId).Done);
    const TSaleOutcome Outcome = Sale().Entry().JournalAgeCheck(RecordId, ApprovedCheck());
    EXPECT_TRUE(Outcome.Done);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_EQ(Outcome.BoxKind, sbError);
    EXPECT_EQ(Outcome.Box, "The age check was saved, but the sales journal was not written. "
                           "The sales journal folder could not be created.");
    EXPECT_EQ(AgeChecks(), 1);
}

// --- the keypad, ringing up, add-ons, removing lines, discounts and the price query ---

TEST_F(TSaleEntryKeysTest, KeypadKeysBuildTheEntryAndSayWhatItHolds)
{
    ExpectBar(Sale().Entry().KeyIn("1"), "INPUT", "1");
    ExpectBar(Sale().Entry().KeyIn("00"), "INPUT", "100");
    ExpectBar(Sale().Entry().KeyDot(), "INPUT", "100.");
    // One decimal point per entry.
    ExpectBar(Sale().Entry().KeyDot(), "INPUT", "100.");
    ExpectBar(Sale().Entry().KeyIn("5"), "INPUT", "100.5");
    ExpectBar(Sale().Entry().Backspace(), "INPUT", "100.");
    EXPECT_EQ(Sale().Keypad().Text(), "100.");
    ExpectBar(Sale().Entry().ClearEntry(), "INPUT CLEARED", "");
    EXPECT_TRUE(Sale().Keypad().Empty());

    Sale().Entry().KeyIn("7");
    ExpectBar(Sale().Entry().Backspace(), "INPUT CLEARED", "");
    // With nothing typed the key removes the selected line instead.
    const TSaleOutcome Nothing = Sale().Entry().Backspace();
    EXPECT_FALSE(Nothing.Done);
    EXPECT_FALSE(Nothing.HasBar);
}

TEST_F(TSaleEntryKeysTest, ATraineeRingsUpOnATrainingBill)
{
    TSaleArrange(Sale()).Clerk().UserType = "trainee";
    EXPECT_TRUE(Sale().Staff().ClerkIsTrainee());
    const int32_t TrainingBillId = Sale().CurrentBill().CreateBill();
    TSaleArrange(Sale()).Clerk().UserType = "STANDARD";
    const int32_t LiveBillId = Sale().CurrentBill().CreateBill();
    // A training bill is the one a discard takes away; a live bill stays.
    Store().Sales().DiscardTrainingBill(TrainingBillId);
    Store().Sales().DiscardTrainingBill(LiveBillId);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {TrainingBillId}), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {LiveBillId}), 1);
    TSaleArrange(Sale()).Clerk().UserType = "trainee";
    Sale().Staff().Reset();
    EXPECT_FALSE(Sale().Staff().ClerkIsTrainee());
}

TEST_F(TSaleEntryKeysTest, AProductKeyRingsUpOneUnitAndNamesIt)
{
    struct TCase {
        double Multiplier;
        bool PriceOverride;
        const char *SoldName;
    };
    const int32_t ProductId = AddProduct(Item("Latte"));
    // One plain unit sells under the product's own name; anything else under the key's.
    for (const TCase &Case : {TCase{1.0, false, "Latte"}, TCase{2.0, false, "Large Latte"},
                              TCase{1.0, true, "Large Latte"}}) {
        OpenBill();
        Sale().Entry().Subtotal();
        const TPosActionButton Key =
            ProductKey(ProductId, "Large Latte", 4.10, Case.Multiplier, Case.PriceOverride);
        TPosProduct Product;
        ASSERT_TRUE(Sale().Entry().FindKeyProduct(Key, Product).Done);
        EXPECT_EQ(TSaleEntry::SoldName(Key, Product), Case.SoldName);
        const TSaleOutcome Outcome =
            Sale().Entry().RingUpProduct(Key, Product, Amount(4.50), Preferences());
        EXPECT_TRUE(Outcome.Done);
        EXPECT_TRUE(Outcome.RedrawPage);
        ExpectBar(Outcome, "Large Latte", "£4.50");
        EXPECT_NE(Outcome.SelectLineId, 0);
        EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
        EXPECT_EQ(Sale().Bill().Lines[0].Id, Outcome.SelectLineId);
        EXPECT_EQ(Sale().Bill().Lines[0].UnitPrice, Amount(4.50));
        EXPECT_DOUBLE_EQ(Sale().Bill().Lines[0].StockMultiplier, Case.Multiplier);

        Sale().Entry().SetRefundMode(true);
        ExpectBar(Sale().Entry().RingUpProduct(Key, Product, Amount(4.50), Preferences()),
                  "REFUND ITEM", Case.SoldName);
        Sale().Entry().SetRefundMode(false);
    }

    TPosProduct Missing;
    const TSaleOutcome NotFound =
        Sale().Entry().FindKeyProduct(ProductKey(ProductId + 50, "Gone", 1.00), Missing);
    EXPECT_FALSE(NotFound.Done);
    ExpectBar(NotFound, "PLU NOT FOUND", "Gone");

    TPosActionButton Unreadable = ProductKey(ProductId, "Latte", 0);
    Unreadable.PriceError = "It is not money.";
    const TSaleOutcome Refused = TSaleEntry::UnreadablePrice(Unreadable);
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "PRICE NOT VALID", "Latte");
    EXPECT_EQ(Refused.Box, "The price of Latte cannot be used. It is not money.");
}

TEST_F(TSaleEntryKeysTest, CountedStockStopsASaleButNotARefund)
{
    const int32_t ProductId = AddProduct(Counted("Muffin", 2));
    const int32_t Unlimited = AddProduct(Item("Scone", 0, true, true));
    OpenBill();
    const TPosActionButton Single = ProductKey(ProductId, "Muffin", 2.00);
    const TPosActionButton Pair = ProductKey(ProductId, "Muffin x2", 4.00, 2.0);
    TPosProduct Product;
    EXPECT_FALSE(Sale().Entry().OutOfStock(ProductId, 2.0, Product));
    EXPECT_EQ(Product.Name, "Muffin");
    RingUp(Single);
    EXPECT_DOUBLE_EQ(Sale().Entry().BillProductUnits(ProductId), 1.0);
    // One left: a pair is short, a single is not.
    EXPECT_TRUE(Sale().Entry().OutOfStock(ProductId, 2.0, Product));
    EXPECT_FALSE(Sale().Entry().OutOfStock(ProductId, 0.0, Product));
    const TSaleOutcome Short =
        Sale().Entry().RingUpProduct(Pair, Product, Amount(4.00), Preferences());
    EXPECT_FALSE(Short.Done);
    EXPECT_TRUE(Short.RedrawPage);
    ExpectBar(Short, "OUT OF STOCK", "Muffin");
    EXPECT_EQ(Short.Box, "Muffin is out of stock.");
    EXPECT_EQ(Store().Sales().LoadBillLines(Sale().Bill().Id).size(), 1u);

    // The check counts the lines the store holds, not the ones last read.
    Add(Sale().Bill().Id, ProductId, 1);
    EXPECT_FALSE(Sale().Entry().RingUpProduct(Single, Product, Amount(2.00), Preferences()).Done);
    Sale().Entry().SetRefundMode(true);
    EXPECT_TRUE(Sale().Entry().RingUpProduct(Pair, Product, Amount(4.00), Preferences()).Done);
    Sale().Entry().SetRefundMode(false);

    EXPECT_FALSE(Sale().Entry().OutOfStock(Unlimited, 5.0, Product));
    EXPECT_FALSE(Sale().Entry().OutOfStock(ProductId + 50, 1.0, Product));
}

TEST_F(TSaleEntryKeysTest, AddOnsGoOnTheSelectedLineOfTheOpenBillOnly)
{
    const int32_t ModifierId = AddModifier(Item("Oat milk"), 0.40);
    const TPosActionButton AddOn = AddOnButton(ModifierId, "Oat milk");

    OpenBill();
    const TSaleOutcome NoLine = Sale().Entry().AddModifierToSelectedLine(AddOn);
    EXPECT_FALSE(NoLine.Done);
    ExpectBar(NoLine, "SELECT AN ITEM", "BEFORE ADDING A MODIFIER");

    const int32_t LineId = RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 3.00));
    TPosActionButton Unreadable = AddOn;
    Unreadable.PriceError = "No.";
    EXPECT_EQ(Sale().Entry().AddModifierToSelectedLine(Unreadable).Box,
              "The price of Oat milk cannot be used. No.");

    const TSaleOutcome Added = Sale().Entry().AddModifierToSelectedLine(AddOn);
    EXPECT_TRUE(Added.Done);
    ExpectBar(Added, "MODIFIER ADDED", "Oat milk");
    EXPECT_EQ(Added.SelectLineId, LineId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_EQ(Sale().Bill().Lines[0].Modifiers.size(), 1u);
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(3.40));

    EXPECT_TRUE(Sale().CurrentBill().RefuseInRefundMode("ANY").Done);
    Sale().Entry().SetRefundMode(true);
    const TSaleOutcome InRefund =
        Sale().CurrentBill().RefuseInRefundMode("MODIFIERS MUST MATCH ORIGINAL SALE");
    EXPECT_FALSE(InRefund.Done);
    ExpectBar(InRefund, "REFUND MODE ACTIVE", "MODIFIERS MUST MATCH ORIGINAL SALE");
}

TEST_F(TSaleEntryKeysTest, RemovingTakesTheSelectedAddOnOrTheSelectedLine)
{
    const int32_t ModifierId = AddModifier(Item("Oat milk"), 0.40);
    OpenBill();
    const int32_t LineId = RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 3.00));
    RingUp(ProductKey(AddProduct(Item("Tea")), "Tea", 2.00));
    Store().Sales().AddModifierToBillLine(LineId, ModifierId, 1.0);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const int32_t ModifierLineId = Sale().Bill().Lines[0].Modifiers.at(0).Id;

    ExpectBar(Sale().CurrentBill().RemoveSelectedLine(), "SELECT AN ITEM FIRST", "");
    Sale().CurrentBill().SelectLine(LineId, ModifierLineId);
    ExpectBar(Sale().CurrentBill().RemoveSelectedLine(), "MODIFIER REMOVED", "");
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_TRUE(Sale().Bill().Lines[0].Modifiers.empty());
    EXPECT_EQ(Sale().Bill().Lines.size(), 2u);
    Sale().CurrentBill().SelectLine(LineId, 0);
    ExpectBar(Sale().CurrentBill().RemoveSelectedLine(), "ITEM REMOVED", "");
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Sale().Bill().Lines[0].ProductName, "Tea");
}

TEST_F(TSaleEntryKeysTest, DiscountKeysReadTheirPercentAndNameTheDiscount)
{
    struct TCase {
        const char *Code;
        const char *Caption;
        const char *BarTitle;
        const char *BarValue;
    };
    const int32_t ProductId = AddProduct(Item("Latte"));
    const TCase Cases[] = {
        {"DISCOUNT:10", "Staff", "ITEM DISCOUNT", "Staff"},
        {"DISCOUNT: 12.5 ", " ", "ITEM DISCOUNT", "12.5% Discount"},
        {"DISCOUNT:12,5", "", "ITEM DISCOUNT", "12.5% Discount"},
        {"DISCOUNT:+150", "", "ITEM DISCOUNT", "100% Discount"},
        {"DISCOUNT:", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT:0", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT:-5", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT:ten", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT:1e999", "", "INVALID DISCOUNT", ""},
        {"DISCOUNT", "", "INVALID DISCOUNT", ""},
    };
    for (const TCase &Case : Cases) {
        OpenBill();
        const int32_t LineId = RingUp(ProductKey(ProductId, "Latte", 4.00));
        const TSaleOutcome Outcome = Sale().Entry().ApplyDiscount(Case.Code, Case.Caption);
        ExpectBar(Outcome, Case.BarTitle, Case.BarValue);
        const bool Applied = std::string(Case.BarTitle) == "ITEM DISCOUNT";
        EXPECT_EQ(Outcome.Done, Applied) << Case.Code;
        if (Applied) {
            EXPECT_EQ(Outcome.SelectLineId, LineId);
            EXPECT_EQ(Outcome.JournalEvent,
                      "ITEM DISCOUNT | Bill " +
                          std::to_string(Sale().Bill().Summary.DisplayBillNo) + " | Line " +
                          std::to_string(LineId) + " | " + Case.BarValue);
        } else {
            EXPECT_TRUE(Outcome.JournalEvent.empty()) << Case.Code;
        }
    }
}

TEST_F(TSaleEntryKeysTest, DiscountsNeedABillWithLinesAndASelectedLineOrTheSubtotalKey)
{
    ExpectBar(Sale().Entry().ApplyDiscount("DISCOUNT:10", ""), "OPEN A BILL FIRST", "");
    OpenBill();
    ExpectBar(Sale().Entry().ApplyDiscount("DISCOUNT:10", ""), "OPEN A BILL FIRST", "");
    const int32_t NoDiscount = AddProduct(Item("Stamp"));
    Store().Sql().ExecSQL(TDbKind::dbCatalog, "UPDATE products SET allow_discount=0 WHERE id=:p1;",
                          {NoDiscount});
    const int32_t StampLine = RingUp(ProductKey(NoDiscount, "Stamp", 1.00));
    Sale().CurrentBill().ClearSelection();
    ExpectBar(Sale().Entry().ApplyDiscount("DISCOUNT:10", ""), "SELECT ITEM FIRST", "");
    Sale().CurrentBill().SelectLine(StampLine, 0);
    const TSaleOutcome Refused = Sale().Entry().ApplyDiscount("DISCOUNT:10", "");
    EXPECT_TRUE(Refused.Done);
    ExpectBar(Refused, "ITEM DOES NOT ALLOW DISCOUNT", "");
    EXPECT_TRUE(Refused.JournalEvent.empty());

    // SUBTOTAL shows the balance; the next discount key then takes the whole bill, once.
    ExpectBar(Sale().Entry().Subtotal(), "SUBTOTAL", "£1.00");
    EXPECT_TRUE(Sale().Modes().SubtotalDiscount);
    ExpectBar(Sale().Entry().ApplyDiscount("DISCOUNT:10", "Happy hour"),
              "NO DISCOUNT-ELIGIBLE ITEMS", "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 4.00));
    Sale().Entry().Subtotal();
    const TSaleOutcome Whole = Sale().Entry().ApplyDiscount("DISCOUNT:10", "Happy hour");
    ExpectBar(Whole, "BILL DISCOUNT", "Happy hour");
    EXPECT_EQ(Whole.JournalEvent, "BILL DISCOUNT | Bill " +
                                      std::to_string(Sale().Bill().Summary.DisplayBillNo) +
                                      " | Happy hour");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(4.60));
}

TEST_F(TSaleEntryKeysTest, ThePriceQueryPricesAProductAndItsAddOnsWithoutABill)
{
    Sale().Entry().SetRefundMode(true);
    ExpectBar(Sale().Entry().StartPriceQuery(), "REFUND MODE ACTIVE", "PRESS CANCEL");
    Sale().Entry().SetRefundMode(false);
    EXPECT_FALSE(Sale().Entry().CancelPriceQuery().Done);

    const TSaleOutcome Started = Sale().Entry().StartPriceQuery();
    EXPECT_TRUE(Started.Done);
    ExpectBar(Started, "PRICE QUERY", "SELECT ITEM");
    EXPECT_TRUE(Sale().Register().Held);
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);
    EXPECT_EQ(Sale().Register().Rows[0].Col1, "Price Query");
    EXPECT_EQ(Sale().Register().Rows[0].Col2, "Select item");
    ExpectBar(Sale().Entry().StartPriceQuery(), "PRICE QUERY ACTIVE", "PRESS CANCEL");

    const int32_t ProductId = AddProduct(Item("Latte"));
    ExpectBar(Sale().Entry().PriceQueryProduct(ProductKey(ProductId + 50, "Gone", 1.00)),
              "PRICE QUERY", "ITEM NOT FOUND");
    ExpectBar(Sale().Entry().PriceQueryProduct(ProductKey(ProductId, "Latte key", 3.10)),
              "PRICE QUERY", "Latte");
    ExpectBar(Sale().Entry().PriceQueryProduct(ProductKey(ProductId, "Latte key", 3.10)),
              "PRICE QUERY ACTIVE", "CANCEL FIRST");
    TPosModifier Oat;
    Oat.Name = "Oat milk";
    Oat.PriceDelta = Amount(0.40);
    ExpectBar(Sale().Entry().PriceQueryModifier(Oat), "PRICE QUERY", "£3.50");
    EXPECT_EQ(Sale().PriceQuery().Total(), Amount(3.50));
    const TRegisterRowArray &Rows = Sale().Register().Rows;
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].Col0, "1");
    EXPECT_EQ(Rows[0].Col1, "Latte");
    EXPECT_EQ(Rows[0].Col2, "£3.10");
    EXPECT_EQ(Rows[1].Col1, "  + Oat milk");
    EXPECT_EQ(Rows[1].Col2, "£0.40");
    EXPECT_EQ(Rows[2].Col1, "Price Query Total");
    EXPECT_EQ(Rows[2].Col2, "£3.50");
    for (const TRegisterRow &Row : Rows)
        EXPECT_EQ(Row.Kind, rrInformation);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 0);

    ExpectBar(Sale().Entry().CancelPriceQuery(), "PRICE QUERY CANCELLED", "");
    EXPECT_FALSE(Sale().PriceQuery().Active);
    EXPECT_EQ(Sale().PriceQuery().ProductId, 0);
    EXPECT_FALSE(Sale().Register().Held);
    EXPECT_FALSE(Sale().Entry().PriceQueryModifier(Oat).Done);
}

// --- one call per touch on the action grid ---

TEST_F(TSaleEntrySessionTest, AKeyOfAnotherConceptGoesBackToTheScreenOnceTheGuardsLetItThrough)
{
    enum TSetUp { Trading, NobodyOn, PriceQuery, Refund, TillClosed };
    const struct {
        const char *Code;
        TSetUp SetUp;
        const char *Typed;
        std::vector<TFunctionKeyKind> Run;
        const char *Bar;
        const char *TypedAfter;
    } Cases[] = {
        {"CASH_OFF", Trading, "5", {fkCash}, "", "5"},
        {"CHEQUE", Trading, "5", {fkCheque}, "", ""},
        {"CARD", Trading, "5", {fkCard}, "", ""},
        {"KEY_BACKSPACE", Trading, "", {fkErrorCorrect}, "", ""},
        {"KEY_BACKSPACE", Trading, "12", {}, "INPUT|1", "1"},
        {"KEY_7", Trading, "1", {}, "INPUT|17", "17"},
        {"CUSTOMER", Trading, "", {}, "CUSTOMER NOT READY|", ""},
        {"CONFIG_MENU", NobodyOn, "", {fkConfigMenu}, "", ""},
        {"CASH_OFF", PriceQuery, "", {}, "PRICE QUERY ACTIVE|PRESS CANCEL", ""},
        {"HOME", PriceQuery, "", {fkHome}, "", ""},
        {"CANCEL", Refund, "", {fkCancelRefund}, "", ""},
        {"CASH_OFF", TillClosed, "", {}, "TILL CLOSED|MANAGER MENU > OPEN TILL", ""},
        {"KEY_7", TillClosed, "", {}, "TILL CLOSED|MANAGER MENU > OPEN TILL", ""},
        {"HOME", TillClosed, "", {fkHome}, "", ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Code) + " in set-up " + std::to_string(Case.SetUp));
        FSale = AnnsSession(Store());
        TAppPreferences Preferences;
        if (Case.SetUp == NobodyOn)
            Sale().Staff().Reset();
        if (Case.SetUp == PriceQuery) {
            ASSERT_TRUE(Sale().Entry().StartPriceQuery().Done);
        }
        Sale().Entry().SetRefundMode(Case.SetUp == Refund);
        Preferences.DailyReconciliationEnabled = Case.SetUp == TillClosed;
        Sale().Entry().KeyIn(Case.Typed);

        TScriptedDialogs Dialogs;
        std::vector<TFunctionKeyKind> Run;
        const TSaleDraw Last =
            Sale().Entry().Press(GridKey(Case.Code, "Customer"), Preferences, Dialogs,
                                 [&Run](const TFunctionKey &AKey) { Run.push_back(AKey.Kind); });
        EXPECT_EQ(Run, Case.Run);
        std::vector<std::string> Bars = Dialogs.Bars();
        if (Last.Outcome.HasBar)
            Bars.push_back(Last.Outcome.BarTitle + "|" + Last.Outcome.BarValue);
        EXPECT_EQ(Bars, std::string(Case.Bar).empty() ? std::vector<std::string>()
                                                      : std::vector<std::string>{Case.Bar});
        EXPECT_EQ(Sale().Keypad().Text(), Case.TypedAfter);
        EXPECT_TRUE(Dialogs.Asked.empty());
    }
}

TEST_F(TSaleEntrySessionTest, AProductTouchedWithNobodySignedOnAsksForTheClerkFirst)
{
    const int32_t BenId = AddActiveClerk(Store(), 21, "Ben", "STANDARD");
    Sale().Staff().Reset();
    const TPosActionButton Latte = ProductKey(FLatteId, "Latte", 3.00);
    const auto NoOther = [](const TFunctionKey &AKey) { ADD_FAILURE() << AKey.Code; };
    {
        SCOPED_TRACE("keypad closed without a clerk");
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer()).Cancelled();
        const TSaleDraw Last = Sale().Entry().Press(Latte, TAppPreferences(), Dialogs, NoOther);
        ExpectSilentRefusal(Last.Outcome);
        EXPECT_EQ(Dialogs.Bars(), (std::vector<std::string>{"Please sign on to use the till.|",
                                                            "CLERK NOT SIGNED ON|"}));
        EXPECT_FALSE(Sale().CurrentBill().HasBill());
    }
    {
        SCOPED_TRACE("Ben signs on and the latte is rung up");
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer{BenId, 21, "Ben", false});
        const TSaleDraw Last = Sale().Entry().Press(Latte, TAppPreferences(), Dialogs, NoOther);
        EXPECT_EQ(Sale().Clerk().UserId, BenId);
        ASSERT_TRUE(Sale().CurrentBill().HasBill());
        ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
        EXPECT_EQ(Last.SelectLineId, Sale().Bill().Lines[0].Id);
        const std::vector<std::string> Bars = Dialogs.Bars();
        ASSERT_GE(Bars.size(), 2u);
        EXPECT_EQ(Bars[0], "Please sign on to use the till.|");
        EXPECT_EQ(Bars[1], "WELCOME Ben|");
        EXPECT_EQ(Bars.back(), "Latte|" + Money(Amount(3.00), "GBP"));
    }
}

// A press commits once and reads the bill once after it: lines another route stored since the
// last touch show beside the merged one, and a bill someone else holds is claimed again.
TEST_F(TSaleEntrySessionTest, APressCommitsOnceAndDrawsTheBillAsStored)
{
    int Commits = 0;
    sqlite3_commit_hook(
        Store().Sql().GetConn(SALES).Handle(),
        [](void *ACount) {
            ++*static_cast<int *>(ACount);
            return 0;
        },
        &Commits);
    const auto NoOther = [](const TFunctionKey &AKey) { ADD_FAILURE() << AKey.Code; };
    const TPosActionButton Latte = ProductKey(FLatteId, "Latte", 3.00);
    TScriptedDialogs First;
    Sale().Entry().Press(Latte, Preferences(), First, NoOther);
    const int32_t BillId = Sale().Bill().Id;
    ASSERT_NE(BillId, 0);

    const int32_t TeaId = AddProduct(Item("Tea"));
    Add(BillId, TeaId, 2, 1.50);
    Store().Sales().AddKitchenMessage(BillId, "No sugar");
    const struct {
        const char *Holder;
        int ExpectedCommits;
    } Cases[] = {{"", 1}, {"Zed", 2}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Holder);
        if (*Case.Holder)
            Store().Sql().ExecSQL(SALES, "UPDATE bills SET user_id=99, user_name=:p1 WHERE id=:p2;",
                                  {Case.Holder, BillId});
        Commits = 0;
        TScriptedDialogs Dialogs;
        const TSaleDraw Last = Sale().Entry().Press(Latte, Preferences(), Dialogs, NoOther);
        EXPECT_EQ(Commits, Case.ExpectedCommits);
        ASSERT_EQ(Sale().Bill().Id, BillId);
        ASSERT_EQ(Sale().Bill().Lines.size(), 2u);
        EXPECT_EQ(Sale().Bill().Lines[1].ProductName, "Tea");
        EXPECT_EQ(Sale().Bill().KitchenMessages.size(), 1u);
        EXPECT_TRUE(Last.Bill);
        EXPECT_EQ(Last.SelectLineId, Sale().Bill().Lines[0].Id);
        TPosBillSummary Stored;
        ASSERT_TRUE(Store().Sales().LoadBillSummary(BillId, Stored));
        EXPECT_EQ(Sale().Bill().Summary.Total, Stored.Total);
        EXPECT_EQ(Stored.UserId, Sale().Clerk().UserId);
        EXPECT_EQ(Stored.UserName, Sale().Clerk().UserName);
    }
    EXPECT_DOUBLE_EQ(Sale().Bill().Lines[0].Qty, 3.0);
    EXPECT_EQ(Sale().Bill().Summary.Total, Amount(12.00));
    sqlite3_commit_hook(Store().Sql().GetConn(SALES).Handle(), nullptr, nullptr);
}

// The script, with something done elsewhere while the clerk keys a price.
class TKeyedWhileChanged : public TScriptedDialogs {
public:
    std::function<void()> WhileKeyed;
    bool KeyPrice(const std::string &AProductName, Currency &APrice) override
    {
        WhileKeyed();
        return TScriptedDialogs::KeyPrice(AProductName, APrice);
    }
};

// The product is read again after its price is keyed: one taken off the catalogue meanwhile is
// refused rather than shown as sold with nothing stored.
TEST_F(TSaleEntrySessionTest, AProductGoneWhileItsPriceIsKeyedIsNotRungUp)
{
    const int32_t SodaId = AddProduct(Item("Soda"));
    Store().Sql().ExecSQL(CATALOG, "UPDATE products SET open_price=1 WHERE id=:p1;", {SodaId});
    TKeyedWhileChanged Dialogs;
    Dialogs.Price(Amount(2.40));
    Dialogs.WhileKeyed = [this, SodaId] {
        Store().Sql().ExecSQL(CATALOG, "DELETE FROM products WHERE id=:p1;", {SodaId});
    };
    const TSaleDraw Last =
        Sale().Entry().PressProduct(ProductKey(SodaId, "Soda", 1.00), Preferences(), Dialogs);
    ExpectBar(Last.Outcome, "PLU NOT FOUND", "Soda");
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_lines;"), 0);
}

TEST_F(TSaleEntrySessionTest, TheEntryKeysAskTheirQuestionsAndRunInOneCall)
{
    const auto NoOther = [](const TFunctionKey &AKey) { ADD_FAILURE() << AKey.Code; };
    const TAppPreferences Preferences;
    Store().Sql().ExecSQL(CATALOG, "UPDATE products SET plu_code='LAT' WHERE id=:p1;", {FLatteId});
    {
        SCOPED_TRACE("the PLU lookup rings up the product found");
        TScriptedDialogs Dialogs;
        Dialogs.Reason(" lat ");
        Sale().Entry().Press(GridKey("PLU_LOOKUP"), Preferences, Dialogs, NoOther);
        EXPECT_EQ(Dialogs.Asked, std::vector<std::string>{"PLU Lookup"});
        ASSERT_TRUE(Sale().CurrentBill().HasBill());
        EXPECT_EQ(Sale().Bill().Lines.size(), 1u);
    }
    const int32_t BillId = Sale().Bill().Id;
    {
        SCOPED_TRACE("a PLU lookup cancelled or of no product rings nothing up");
        TScriptedDialogs Dialogs;
        Dialogs.Reason("").Cancelled().Reason("NONE");
        Sale().Entry().Press(GridKey("PLU_LOOKUP"), Preferences, Dialogs, NoOther);
        const TSaleDraw Last =
            Sale().Entry().Press(GridKey("PLU_LOOKUP"), Preferences, Dialogs, NoOther);
        ExpectBar(Last.Outcome, "PLU NOT FOUND", "NONE");
        EXPECT_EQ(Store().Sales().LoadBillLines(BillId).size(), 1u);
    }
    {
        SCOPED_TRACE("a kitchen message goes on the bill drawn afresh");
        TScriptedDialogs Dialogs;
        Dialogs.KitchenMessage("No onions");
        const TSaleDraw Last =
            Sale().Entry().Press(GridKey("KITCHEN_MESSAGE"), Preferences, Dialogs, NoOther);
        ExpectBar(Last.Outcome, "KITCHEN MESSAGE ADDED", "");
        EXPECT_TRUE(Last.Bill);
        ASSERT_EQ(Sale().Bill().KitchenMessages.size(), 1u);
        EXPECT_TRUE(JournalHas("| No onions"));
    }
    {
        SCOPED_TRACE("an age check is saved, journalled and synced");
        TScriptedDialogs Dialogs;
        Dialogs.AgeCheck(ApprovedCheck());
        const TSaleDraw Last =
            Sale().Entry().Press(GridKey("AGE_CHECK"), Preferences, Dialogs, NoOther);
        ExpectBar(Last.Outcome, "AGE CHECK SAVED", "APPROVED");
        EXPECT_TRUE(Last.Outcome.RequestSync);
        EXPECT_EQ(AgeChecks(), 1);
        EXPECT_TRUE(JournalHas("AGE CHECK | Record 1 | APPROVED"));
    }
    {
        SCOPED_TRACE("the price query starts and is cancelled with the register drawn");
        TScriptedDialogs Dialogs;
        const TSaleDraw Started =
            Sale().Entry().Press(GridKey("PRICE_QUERY"), Preferences, Dialogs, NoOther);
        ExpectBar(Started.Outcome, "PRICE QUERY", "SELECT ITEM");
        EXPECT_TRUE(Started.PriceQueryRows);
        const TSaleDraw Cancelled =
            Sale().Entry().Press(GridKey("CANCEL"), Preferences, Dialogs, NoOther);
        ExpectBar(Cancelled.Outcome, "PRICE QUERY CANCELLED", "");
        EXPECT_TRUE(Cancelled.Rows && Cancelled.Totals);
        EXPECT_FALSE(Sale().PriceQuery().Active);
    }
}
