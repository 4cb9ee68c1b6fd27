// The sale session's side of sale entry on a store alone: what each function key does and what
// the price query and refund mode let through, the PLU lookup, a product's options and add-ons,
// the managers' keys, kitchen messages, age checks, a clocked-out manager's detached view and
// the till's start.
#include "uModifierStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uSalesStore.h"
#include "uScriptedDialogs.h"
#include "uStaffStore.h"

#include <memory>

namespace {

void ExpectSilentRefusal(const TSaleOutcome &AOutcome)
{
    EXPECT_FALSE(AOutcome.Done);
    EXPECT_FALSE(AOutcome.HasBar);
    EXPECT_TRUE(AOutcome.Box.empty());
}

TAgeCheckDetails ApprovedCheck()
{
    TAgeCheckDetails Details;
    EXPECT_TRUE(TryAgeCheckDate("01/01/1990", Details.DateOfBirth));
    Details.IdSeen = true;
    Details.IdType = AGE_CHECK_ID_DRIVING_LICENCE;
    Details.IdNumber = "D-77";
    Details.Outcome = AGE_CHECK_APPROVED;
    return Details;
}

class TSaleEntrySessionTest : public TAnnsSessionTest {
protected:
    // A bill of one latte, current and read.
    int32_t OpenBill() { return TAnnsSessionTest::OpenBill(3.00); }
    bool JournalHas(const std::string &APart) const
    {
        return Journal().find(APart) != std::string::npos;
    }
    int32_t AgeChecks() { return Count("SELECT COUNT(*) FROM age_checks;"); }
    int32_t AddOption(const std::string &AName, double APrice,
                      const std::string &AType = "OPTION_ITEM")
    {
        TPosModifier Modifier;
        Modifier.ModifierType = AType;
        Modifier.ModifierCode = UpperText("OPT_" + AName);
        Modifier.Name = AName;
        Modifier.PriceDelta = Amount(APrice);
        Modifier.IsActive = true;
        Store().Modifiers().SaveModifiers({Modifier});
        return Store().Sql().QueryInteger(MODIFIERS,
                                          "SELECT id FROM modifiers WHERE modifier_code=:p1;",
                                          {Modifier.ModifierCode}, 0);
    }
    // An option menu of the items AItemIds ("1,2"), empty for a menu with none.
    int32_t AddOptionMenu(const std::string &AName, const std::string &AItemIds)
    {
        TPosOptionMenu Menu;
        Menu.MenuCode = UpperText("MENU_" + AName);
        Menu.Name = AName;
        Menu.OptionItemIds = AItemIds;
        Menu.IsActive = true;
        Store().Modifiers().SaveOptionMenus({Menu});
        return Store().Sql().QueryInteger(
            MODIFIERS, "SELECT id FROM option_menus WHERE menu_code=:p1;", {Menu.MenuCode}, 0);
    }
    void SetProductLinks(int32_t AProductId, const std::string &AOptionMenuIds,
                         const std::string &AModifierIds)
    {
        Store().Sql().ExecSQL(
            CATALOG,
            "UPDATE products SET option_menu_ids=:p1, modifier_ids=:p2, is_active=1 "
            "WHERE id=:p3;",
            {AOptionMenuIds, AModifierIds, AProductId});
    }
};

} // namespace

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
        TSaleArrange(Sale()).PriceQuery().Reset();
        TSaleArrange(Sale()).PriceQuery().Active = Case.Mode == PriceQuery || Case.Mode == Both;
        TSaleArrange(Sale()).Modes().Refund = Case.Mode == Refund || Case.Mode == Both;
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
        TSaleArrange(Sale()).Keypad().Clear();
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
    TSaleArrange(Sale()).Modes().Refund = true;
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

// --- the managers' keys ---

TEST_F(TSaleEntrySessionTest, ManagersKeysFollowTheClerksRights)
{
    enum TClerk { Nobody, Standard, Manager, ClockedOutManager };
    const struct {
        TClerk Clerk;
        // PROGRAM_PLU, the config menu, the layout editor.
        const char *Plu;
        const char *Config;
        const char *Layout;
    } Cases[] = {
        {Nobody, "MANAGER ACCESS REQUIRED", "ADMIN ACCESS REQUIRED", "MANAGER SIGN ON REQUIRED"},
        {Standard, "MANAGER ACCESS REQUIRED", "ADMIN ACCESS REQUIRED", "MANAGER SIGN ON REQUIRED"},
        {Manager, "", "", ""},
        {ClockedOutManager, "", "", ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Clerk);
        TSaleArrange(Sale()).Clerk().Clear();
        if (Case.Clerk != Nobody) {
            TSaleArrange(Sale()).Clerk().UserId = 7;
            TSaleArrange(Sale()).Clerk().UserName = "Ann";
            TSaleArrange(Sale()).Clerk().IsManager = Case.Clerk != Standard;
            TSaleArrange(Sale()).Clerk().RestrictedEndOfDayManager =
                Case.Clerk == ClockedOutManager;
        }
        const std::pair<TSaleOutcome, const char *> Checks[] = {
            {Sale().Staff().CheckProgramPlu(), Case.Plu},
            {Sale().Staff().CheckConfigMenu(), Case.Config},
            {Sale().Staff().CheckLayoutEditor(), Case.Layout},
        };
        for (const auto &[Outcome, Title] : Checks) {
            EXPECT_EQ(Outcome.Done, *Title == '\0') << Title;
            if (*Title != '\0')
                ExpectBar(Outcome, Title, "");
        }
    }
}

TEST_F(TSaleEntrySessionTest, AClockedOutManagerReachesTheManagerMenuWithoutTheSignOnGuard)
{
    enum TClerk { Standard, Manager, ClockedOutManager };
    const struct {
        TClerk Clerk;
        bool GuardPassed;
        bool Opens;
        const char *Bar;
    } Cases[] = {
        {Manager, true, true, ""},
        {Manager, false, false, ""},
        {ClockedOutManager, false, true, ""},
        {ClockedOutManager, true, true, ""},
        {Standard, true, false, "MANAGER ACCESS REQUIRED"},
        {Standard, false, false, ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Clerk) + (Case.GuardPassed ? " passed" : " stopped"));
        TSaleArrange(Sale()).Clerk().IsManager = Case.Clerk != Standard;
        TSaleArrange(Sale()).Clerk().RestrictedEndOfDayManager = Case.Clerk == ClockedOutManager;
        const TSaleOutcome Outcome = Sale().Staff().CheckManagerMenu(Case.GuardPassed);
        EXPECT_EQ(Outcome.Done, Case.Opens);
        if (*Case.Bar != '\0')
            ExpectBar(Outcome, Case.Bar, "");
        else
            EXPECT_FALSE(Outcome.HasBar);
    }
}

TEST_F(TSaleEntrySessionTest, AClerkNoLongerActiveAfterTheEditIsSignedOff)
{
    const int32_t UserId = AddActiveClerk(Store(), 41, "Bea", "STANDARD");
    TSaleArrange(Sale()).Clerk().UserId = UserId;
    TSaleArrange(Sale()).Clerk().UserNumber = 41;
    TSaleArrange(Sale()).Clerk().UserName = "Old name";
    TSaleOutcome Outcome = Sale().Staff().ReloadEditedClerk();
    EXPECT_TRUE(Outcome.Done);
    EXPECT_TRUE(Outcome.ClerkChanged);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_EQ(Sale().Clerk().UserName, "Bea");

    TPosUser User;
    User.Id = UserId;
    User.UserNumber = 41;
    User.LoginCode = "41";
    User.DisplayName = "Bea";
    User.UserType = "STANDARD";
    User.IsActive = false;
    Store().Staff().SaveUser(User);
    Outcome = Sale().Staff().ReloadEditedClerk();
    EXPECT_FALSE(Outcome.Done);
    EXPECT_TRUE(Outcome.ClerkChanged);
    ExpectBar(Outcome, "CLERK NOT SIGNED ON", "");
    EXPECT_FALSE(Sale().SignedOn());
}

// --- kitchen messages and age checks ---

TEST_F(TSaleEntrySessionTest, KitchenMessagesGoOnTheBillAndTheJournal)
{
    TSaleArrange(Sale()).Clerk().Clear();
    ExpectSilentRefusal(Sale().Entry().CheckKitchenMessage());
    FSale = AnnsSession(Store());
    TSaleArrange(Sale()).Modes().Refund = true;
    const TSaleOutcome Refused = Sale().Entry().CheckKitchenMessage();
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "REFUND MODE ACTIVE", "USE CASH, CARD, CHEQUE OR CANCEL");
    TSaleArrange(Sale()).Modes().Refund = false;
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

// --- the clerk taking up the till, and the till's start ---

TEST_F(TSaleEntrySessionTest, ADetachedViewKeepsNoBillModeOrHold)
{
    for (const bool Refund : {false, true}) {
        SCOPED_TRACE(Refund);
        const int32_t BillId = Refund ? Sale().CurrentBill().CreateBill() : OpenBill();
        Sale().CurrentBill().TakeBill(BillId);
        ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
        if (Refund) {
            ASSERT_TRUE(Sale().Refunds().StartRefund().Done);
        }
        TSaleArrange(Sale()).Modes().SubtotalDiscount = true;
        TSaleArrange(Sale()).PriceQuery().Active = true;
        TSaleArrange(Sale()).Register().Held = true;
        Sale().Entry().KeyIn("5");
        Sale().Staff().DetachTradingView();
        EXPECT_EQ(Sale().Bill().Id, 0);
        EXPECT_FALSE(Sale().Modes().Refund);
        EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
        EXPECT_FALSE(Sale().PriceQuery().Active);
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Keypad().Text(), "");
        // A refund bill cannot be taken up again: it is cancelled; a sale stays open.
        EXPECT_EQ(Bill(BillId).Status, Refund ? "CLOSED" : "OPEN");
    }
}

TEST_F(TSaleEntrySessionTest, TheClerkSignedOnTakesUpTheTillOrOnlyItsEndOfDay)
{
    for (const bool Detach : {false, true}) {
        SCOPED_TRACE(Detach);
        const int32_t BillId = OpenBill();
        TSaleArrange(Sale()).Register().Held = true;
        TSaleOutcome SignOn;
        SignOn.DetachTradingView = Detach;
        EXPECT_EQ(Sale().Staff().TakeUpTill(SignOn), Detach);
        EXPECT_FALSE(Sale().Register().Held);
        EXPECT_EQ(Sale().Bill().Id, Detach ? 0 : BillId);
    }
}

TEST_F(TSaleEntrySessionTest, TheStartClearsWhatAnEarlierRunLeft)
{
    const int32_t Training = NewBill(true);
    Add(Training, FLatteId, 1);
    const int32_t Refund = NewBill();
    ASSERT_TRUE(Store().Sales().MarkBillForRefund(Refund));
    Add(Refund, FLatteId, 1);
    const int32_t Open = NewBill();
    Add(Open, FLatteId, 1);
    OpenBill();
    Sale().Start();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {Training}), 0);
    EXPECT_EQ(Bill(Refund).Status, "CLOSED");
    EXPECT_EQ(Bill(Open).Status, "OPEN");
    EXPECT_TRUE(JournalHas("REFUND CANCELLED AT START"));
    // The session starts as Reset leaves it.
    EXPECT_FALSE(Sale().SignedOn());
    EXPECT_EQ(Sale().Bill().Id, 0);
}

TEST(SaleVatLines, ShowWhileVatIsChargedAtARate)
{
    const struct {
        bool Charge;
        double Rate;
        bool Shown;
    } Cases[] = {{true, 20.0, true},
                 {true, 0.001, true},
                 {true, 0.0001, false},
                 {true, 0.0, false},
                 {false, 20.0, false}};
    for (const auto &Case : Cases) {
        TAppPreferences Preferences;
        Preferences.ChargeVat = Case.Charge;
        Preferences.VatRate = Case.Rate;
        EXPECT_EQ(TSaleCurrentBill::ShowsVat(Preferences), Case.Shown)
            << Case.Charge << " " << Case.Rate;
    }
}

// --- one call per touch on the action grid ---

namespace {

TPosActionButton GridKey(const std::string &ACode, const std::string &ACaption = "Key")
{
    TPosActionButton Button;
    Button.ActionKind = pakFunction;
    Button.FunctionCode = ACode;
    Button.Caption = ACaption;
    return Button;
}

} // namespace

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
        {"CLOCK_IN_OUT", NobodyOn, "", {fkClockInOut}, "", ""},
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
            TSaleArrange(Sale()).Clerk().Clear();
        if (Case.SetUp == PriceQuery) {
            ASSERT_TRUE(Sale().Entry().StartPriceQuery().Done);
        }
        TSaleArrange(Sale()).Modes().Refund = Case.SetUp == Refund;
        Preferences.DailyReconciliationEnabled = Case.SetUp == TillClosed;
        TSaleArrange(Sale()).Keypad().Append(Case.Typed);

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
    TSaleArrange(Sale()).Clerk().Clear();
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
