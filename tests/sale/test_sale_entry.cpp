// Sale entry on a store alone: what each function key does and what the price query and refund
// mode let through, the keypad, ringing up, add-ons, removing lines, discounts, the price
// query, the PLU lookup, a product's options and add-ons, kitchen messages and age checks, and
// each grid touch as one call through the scripted dialogs.
#include "uSaleEntryFixture.h"
#include "uSaleOutcomeExpect.h"
#include "uScriptedDialogs.h"
#include "uStaffStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

// --- function keys ---

TEST(SaleFunctionKeys, EachCodeNamesWhatItDoes)
{
    // Each row gives a key code, the kind it should parse to, the digits a keypad key types, and a
    // quick-cash amount in whole pounds.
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
    // Lower-case rows such as "key_7" and "sign_on" parse the same as upper case, so the code is
    // matched without regard to case.
    for (const auto &Case : Cases) {
        // The caption matters only to message keys, so a fixed "Caption" is enough for this table.
        const TFunctionKey Key = TSaleEntry::FunctionKeyOf(Case.Code, "Caption");
        EXPECT_EQ(Key.Kind, Case.Kind) << Case.Code;
        EXPECT_EQ(Key.Digits, Case.Digits) << Case.Code;
        // Pounds becomes currency through Currency::FromUnits. Every key other than the four
        // quick-cash keys carries zero.
        EXPECT_EQ(Key.Amount, Currency::FromUnits(Case.Pounds)) << Case.Code;
        // Only keys that parse to fkMessage carry a bar in Message. Every parsed kind must leave
        // HasBar false.
        EXPECT_EQ(Key.Message.HasBar, Case.Kind == fkMessage) << Case.Code;
    }
}

// Codes with no action become message keys. The five named here say "<CAPTION> NOT READY" in upper
// case. QUICK_100, which is not one of the 5/10/20/50 amounts, and an unknown code both say their
// caption exactly as given.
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
        // A message key counts as done, so the screen treats the press as handled even though it
        // only shows a bar.
        EXPECT_TRUE(Key.Message.Done) << Case.Code;
        ExpectBar(Key.Message, Case.Title, "");
    }
}

namespace {

// The script, keeping what each question offered, with something done elsewhere while the
// clerk keys a price, when a new bill is drawn or while the price query asks about add-ons.
class TWatchedDialogs : public TScriptedDialogs {
public:
    using TScriptedDialogs::QueryAddOns;
    // Runs inside KeyPrice before the scripted answer is given, so the store can change while the
    // price is being keyed.
    std::function<void()> WhileKeyed;
    // Runs only after a draw whose bar title is exactly "NEW BILL OPENED", so the bill can be
    // taken away the moment it exists.
    std::function<void()> WhenBillOpened;
    // Runs after the offered add-ons are recorded and before the scripted answer, so the price
    // query can end mid-question.
    std::function<void()> WhileQueried;
    // How many items each option menu offered, and the add-ons offered to pick or to ask about.
    std::vector<size_t> OptionItems;
    // PickAddOns and QueryAddOns both append here, so one list holds what either kind of question
    // offered.
    std::vector<int32_t> Offered;
    // The add-ons the picker is asked to find, and the names it found ("" for none).
    std::vector<int32_t> Probe;
    // Each PickAddOns call appends one entry per id in Probe, in Probe's order.
    std::vector<std::string> Probed;

    bool KeyPrice(const std::string &AProductName, Currency &APrice) override
    {
        if (WhileKeyed)
            WhileKeyed();
        // After the hook has run, the scripted answer is given unchanged.
        return TScriptedDialogs::KeyPrice(AProductName, APrice);
    }
    bool ChooseOption(const std::string &AItemName, const TPosOptionMenu &AMenu,
                      const TPosModifierArray &AItems, int32_t &AItemId) override
    {
        // Records how many items the menu offered, then answers from the script.
        OptionItems.push_back(AItems.size());
        return TScriptedDialogs::ChooseOption(AItemName, AMenu, AItems, AItemId);
    }
    bool PickAddOns(const TAddOnPick &APick) override
    {
        for (const TPosModifier &AddOn : APick.AddOns)
            Offered.push_back(AddOn.Id);
        for (const int32_t Id : Probe) {
            TPosModifier Found;
            // Find looks an id up among the offered add-ons. Its name is recorded when found, and
            // "" when not.
            Probed.push_back(APick.Find(Id, Found) ? Found.Name : "");
        }
        return TScriptedDialogs::PickAddOns(APick);
    }
    void QueryAddOns(const TAddOnPick &APick) override
    {
        for (const TPosModifier &AddOn : APick.AddOns)
            Offered.push_back(AddOn.Id);
        if (WhileQueried)
            WhileQueried();
        TScriptedDialogs::QueryAddOns(APick);
    }
    void Draw(const TSaleDraw &ADraw) override
    {
        // The draw is recorded by the base class before the hook runs. The bill-opened draw
        // therefore stays in Drawn even when the hook cancels the bill.
        TScriptedDialogs::Draw(ADraw);
        if (WhenBillOpened && ADraw.Outcome.BarTitle == "NEW BILL OPENED")
            WhenBillOpened();
    }
};

// The bar drawn last, with the one the touch ended on, as "TITLE|VALUE".
std::string LastBar(const TScriptedDialogs &ADialogs, const TSaleDraw &ALast)
{
    // The final draw's own bar wins. Without one, the last bar the dialogs recorded is used, and
    // "" when none was drawn.
    if (ALast.Outcome.HasBar)
        return ALast.Outcome.BarTitle + "|" + ALast.Outcome.BarValue;
    const std::vector<std::string> Bars = ADialogs.Bars();
    return Bars.empty() ? "" : Bars.back();
}

} // namespace

TEST_F(TSaleEntrySessionTest, ThePriceQueryAndRefundModeLetTheirKeysThrough)
{
    // Both means a price query is started and refund mode is then switched on as well.
    enum TMode { Trading, PriceQuery, Refund, Both };
    // A key let through runs: it goes back to the screen (Run), asks its question (Asked) or
    // says its own bar (Said). A key refused says the mode's bar (Said) and runs nothing.
    const struct {
        TMode Mode;
        const char *Code;
        bool Passes;
        std::vector<TFunctionKeyKind> Run;
        const char *Said;
        const char *Asked;
    } Cases[] = {
        // Keys every mode allows.
        {Both, "REFUND", true, {fkRefund}, "", ""},
        {Both, "PRICE_QUERY", true, {}, "REFUND MODE ACTIVE|PRESS CANCEL", ""},
        {PriceQuery, "PRICE_QUERY", true, {}, "PRICE QUERY ACTIVE|PRESS CANCEL", ""},
        {Both, "PRINT_PREVIOUS_RECEIPT", true, {fkPrintPreviousReceipt}, "", ""},
        {Both, "AGE_CHECK", true, {}, "", "age check"},
        {Refund, "CANCEL_TENDER", true, {fkCancelTender}, "", ""},
        {PriceQuery, "BOOKINGS", true, {fkBookings}, "", ""},
        // The price query keeps its cancel and home keys, before refund mode has a say.
        {PriceQuery, "CANCEL", true, {}, "PRICE QUERY CANCELLED|", ""},
        {Both, "KEY_CLEAR", true, {}, "PRICE QUERY CANCELLED|", ""},
        {PriceQuery, "HOME", true, {fkHome}, "", ""},
        {PriceQuery, "CASH_OFF", false, {}, "PRICE QUERY ACTIVE", ""},
        {Both, "KEY_UP", false, {}, "PRICE QUERY ACTIVE", ""},
        {PriceQuery, "ANYTHING", false, {}, "PRICE QUERY ACTIVE", ""},
        // Refund mode: its cancel keys, the tenders and the navigation keys.
        {Refund, "CANCEL", true, {fkCancelRefund}, "", ""},
        {Refund, "KEY_CLEAR", true, {fkCancelRefund}, "", ""},
        {Refund, "CASH_OFF", true, {fkCash}, "", ""},
        {Refund, "TENDER_CASH", true, {fkCash}, "", ""},
        {Refund, "CARD", true, {fkCard}, "", ""},
        {Refund, "CHEQUE", true, {fkCheque}, "", ""},
        {Refund, "PLU_LOOKUP", true, {}, "", "PLU Lookup"},
        {Refund, "KEY_UP", true, {fkUp}, "", ""},
        {Refund, "KEY_DOWN", true, {fkDown}, "", ""},
        // With nothing typed the backspace key corrects the selected line.
        {Refund, "KEY_BACKSPACE", true, {fkErrorCorrect}, "", ""},
        {Refund, "QUICK_20", true, {fkQuickCash}, "", ""},
        // A quick key of no amount is let through, to say its caption.
        {Refund, "QUICK_7", true, {}, "Caption|", ""},
        {Refund, "NEW_BILL", false, {}, "REFUND MODE ACTIVE", ""},
        {Refund, "DISCOUNT:10", false, {}, "REFUND MODE ACTIVE", ""},
        {Refund, "KEY_1", false, {}, "REFUND MODE ACTIVE", ""},
        {Refund, "SUBTOTAL", false, {}, "REFUND MODE ACTIVE", ""},
        {Refund, "KITCHEN_MESSAGE", false, {}, "REFUND MODE ACTIVE", ""},
        {Refund, "HOME", false, {}, "REFUND MODE ACTIVE", ""},
        {Refund, "NO_SALE", false, {}, "REFUND MODE ACTIVE", ""},
        // Outside both modes every key goes through as it is.
        {Trading, "CANCEL", true, {fkCancelBill}, "", ""},
        {Trading, "KEY_CLEAR", true, {}, "INPUT CLEARED|", ""},
        {Trading, "NEW_BILL", true, {fkNewBill}, "", ""},
        {Trading, "ANYTHING", true, {}, "Caption|", ""},
    };
    for (const auto &Case : Cases) {
        // The mode is printed as its enum number, so Both shows as 3 in a failure trace.
        SCOPED_TRACE(Case.Code + std::string(" in mode ") + std::to_string(Case.Mode));
        // Each case starts from trading: refund mode off, no price query, an empty keypad. Without
        // this, one case's state would leak into the next.
        Sale().Entry().SetRefundMode(false);
        Sale().Entry().CancelPriceQuery();
        Sale().Entry().ClearEntry();
        // The price query is started before refund mode is switched on. StartPriceQuery refuses
        // while refund mode is on, as ThePriceQueryPricesAProductAndItsAddOnsWithoutABill shows.
        if (Case.Mode == PriceQuery || Case.Mode == Both)
            Sale().Entry().StartPriceQuery();
        Sale().Entry().SetRefundMode(Case.Mode == Refund || Case.Mode == Both);
        TScriptedDialogs Dialogs;
        const std::string Asked = Case.Asked;
        // A key that asks a question gets a scripted cancel, so Asked records the question and
        // nothing is saved or rung up.
        if (Asked == "age check")
            Dialogs.AgeCheck(ApprovedCheck()).Cancelled();
        if (Asked == "PLU Lookup")
            Dialogs.Reason("").Cancelled();
        std::vector<TFunctionKeyKind> Run;
        // The callback stands in for the screen and records each key handed back to it to run.
        const TSaleDraw Last =
            Sale().Entry().Press(GridKey(Case.Code, "Caption"), TAppPreferences(), Dialogs,
                                 [&Run](const TFunctionKey &AKey) { Run.push_back(AKey.Kind); });
        EXPECT_EQ(Run, Case.Run);
        // A case expects at most one question, and none when Asked is empty.
        EXPECT_EQ(Dialogs.Asked,
                  Asked.empty() ? std::vector<std::string>() : std::vector<std::string>{Asked});
        // A key that passes is judged by the last bar drawn. A case with an empty Said expects no
        // bar at all.
        if (Case.Passes) {
            EXPECT_EQ(LastBar(Dialogs, Last), Case.Said);
        } else if (std::string(Case.Said) == "PRICE QUERY ACTIVE") {
            EXPECT_FALSE(Last.Outcome.Done);
            ExpectBar(Last.Outcome, Case.Said, "PRESS CANCEL");
        } else {
            EXPECT_FALSE(Last.Outcome.Done);
            // A key refused by refund mode names the keys that mode still accepts.
            ExpectBar(Last.Outcome, Case.Said, "USE CASH, CARD, CHEQUE OR CANCEL");
        }
    }
}

TEST_F(TSaleEntrySessionTest, OnlyTheCardAndChequeKeysLeaveNoEntryBehind)
{
    // Each key is pressed with "12" already typed, and the keypad is read afterwards.
    for (const char *Code : {"CARD", "CHEQUE", "CASH_OFF", "QUICK_10", "KEY_UP", "SUBTOTAL"}) {
        Sale().Entry().ClearEntry();
        Sale().Entry().KeyIn("12");
        TScriptedDialogs Dialogs;
        // The screen runs the tender and navigation keys; the entry is what it finds after.
        Sale().Entry().Press(GridKey(Code, ""), TAppPreferences(), Dialogs,
                             [](const TFunctionKey &) {});
        // Card and cheque clear the entry. Cash, the quick key, KEY_UP and SUBTOTAL leave "12" in
        // place.
        const bool Cleared = std::string(Code) == "CARD" || std::string(Code) == "CHEQUE";
        EXPECT_EQ(Sale().Keypad().Text(), Cleared ? "" : "12") << Code;
    }
}

// --- products, options and add-ons ---

TEST_F(TSaleEntrySessionTest, AProductInRefundModeGoesOnTheRefundBillOnly)
{
    // The fixture's latte product, on a key priced at 3.00.
    const TPosActionButton Latte = ProductKey(FLatteId, "Latte", 3.00);
    // Outside refund mode the bill is left as it is.
    const int32_t BillId = OpenBill();
    {
        TScriptedDialogs Dialogs;
        EXPECT_TRUE(Touch(Sale(), Latte, Dialogs, TAppPreferences()).Outcome.Done);
        EXPECT_EQ(Dialogs.Bars().back(), "Latte|" + Money(Amount(3.00), "GBP"));
        // A bill rung up outside refund mode is not marked as a refund in its notes.
        EXPECT_NE(Bill(BillId).Notes, "REFUND");
    }

    // An empty open bill becomes the refund bill.
    Sale().Entry().SetRefundMode(true);
    // A new empty bill is created and taken as current. ReloadBill then loads it into the session
    // before the touch.
    const int32_t Empty = Sale().CurrentBill().CreateBill();
    Sale().CurrentBill().TakeBill(Empty);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    {
        TScriptedDialogs Dialogs;
        EXPECT_TRUE(Touch(Sale(), Latte, Dialogs, TAppPreferences()).Outcome.Done);
        EXPECT_EQ(Dialogs.Bars().back(), "REFUND ITEM|Latte");
        // The stored bill's notes match the session's summary and are not empty, so the refund
        // marking is both stored and read back.
        EXPECT_EQ(Bill(Empty).Notes, Sale().Bill().Summary.Notes);
        EXPECT_FALSE(Sale().Bill().Summary.Notes.empty());
        EXPECT_EQ(Store().Sales().LoadBillLines(Empty).size(), 1u);
    }

    // A bill of sales already rung up cannot.
    Sale().CurrentBill().TakeBill(BillId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const TPosBillLineArray Before = Store().Sales().LoadBillLines(BillId);
    TScriptedDialogs Dialogs;
    const TSaleDraw Refused = Touch(Sale(), Latte, Dialogs, TAppPreferences());
    EXPECT_FALSE(Refused.Outcome.Done);
    ExpectBar(Refused.Outcome, "OPEN A REFUND FIRST", "");
    const TPosBillLineArray After = Store().Sales().LoadBillLines(BillId);
    ASSERT_EQ(After.size(), Before.size());
    // The refused touch must leave the latte line's quantity unchanged, not merge another unit
    // into it.
    EXPECT_DOUBLE_EQ(After[0].Qty, Before[0].Qty);
}

TEST_F(TSaleEntrySessionTest, OptionMenusAreAskedInTurnSkippingEmptyOnesUntilOneIsCancelled)
{
    // Ice costs nothing. The test is about which menus are asked, not about prices.
    const int32_t Ice = AddOption("Ice", 0.0);
    const int32_t Lemon = AddOption("Lemon", 0.20);
    const int32_t Mint = AddOption("Mint", 0.30);
    const int32_t IceMenu = AddOptionMenu("Ice?", std::to_string(Ice));
    // A menu whose item list string is empty. It offers nothing and is expected to be skipped
    // without a question.
    const int32_t EmptyMenu = AddOptionMenu("Nothing?", "");
    const int32_t LemonMenu = AddOptionMenu("Lemon?", std::to_string(Lemon));
    const int32_t MintMenu = AddOptionMenu("Mint?", std::to_string(Mint));
    const int32_t Soda = AddProduct(Item("Soda"));
    // The second argument lists the product's option menus in order. The third, empty here, lists
    // its add-ons.
    SetProductLinks(Soda,
                    std::to_string(IceMenu) + "," + std::to_string(EmptyMenu) + "," +
                        std::to_string(LemonMenu) + "," + std::to_string(MintMenu),
                    "");
    const TPosActionButton SodaKey = ProductKey(Soda, "Soda", 2.00);
    // Maps each menu's title to the item the scripted answer picks from it.
    const std::map<std::string, int32_t> ItemOf = {
        {"Ice?", Ice}, {"Lemon?", Lemon}, {"Mint?", Mint}};

    const struct {
        // The menu the clerk cancels; "" for none.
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
        const int32_t BillId = OpenCurrentBill(Sale());
        TWatchedDialogs Dialogs;
        std::vector<std::string> Asked;
        // Builds the expected questions and the script together. Each menu up to CancelAt gets its
        // item picked. The CancelAt menu gets a cancelled answer, and no menu after it is scripted
        // or expected.
        for (const std::string &Menu : Case.Asked) {
            Asked.push_back(Menu + " for Soda");
            if (Menu == Case.CancelAt)
                Dialogs.Option(0).Cancelled();
            else
                Dialogs.Option(ItemOf.at(Menu));
        }
        const TSaleDraw Last = Touch(Sale(), SodaKey, Dialogs, TAppPreferences());
        EXPECT_EQ(Dialogs.Asked, Asked);
        // Each menu asked offered exactly its one item. The empty menu never reaches ChooseOption.
        EXPECT_EQ(Dialogs.OptionItems, std::vector<size_t>(Case.Asked.size(), 1u));
        const std::vector<std::string> Bars = Dialogs.Bars();
        // One OPTIONS ADDED bar for the whole touch when any option was added. There is none when
        // the first menu was cancelled.
        EXPECT_EQ(std::count(Bars.begin(), Bars.end(), "OPTIONS ADDED|Soda"),
                  Case.Added.empty() ? 0 : 1);
        // The line is drawn before the first menu and again after each option added.
        int LineDraws = 0;
        for (const TSaleDraw &Draw : Dialogs.Drawn)
            LineDraws +=
                Draw.Bill && Draw.SelectLineId != 0 && Draw.SelectLineId == Last.SelectLineId;
        EXPECT_EQ(LineDraws, 1 + static_cast<int>(Case.Added.size()));
        const TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
        ASSERT_EQ(Lines.size(), 1u);
        std::vector<std::string> OnLine;
        for (const TPosBillLineModifier &Modifier : Lines[0].Modifiers) {
            OnLine.push_back(Modifier.ModifierName);
            // Each option goes on the line once, at quantity 1.
            EXPECT_DOUBLE_EQ(Modifier.Qty, 1.0);
        }
        EXPECT_EQ(OnLine, Case.Added);
    }

    // No line rung up, as the bill was closed elsewhere the moment it opened: nothing is asked.
    Sale().CurrentBill().ForgetBill();
    TWatchedDialogs Dialogs;
    Dialogs.WhenBillOpened = [this] {
        // Cancels, in the store, the bill the session has just opened, under the session's bill
        // id.
        Store().Sales().CancelOpenBill(Sale().Bill().Id, 7, "Ann", "Closed elsewhere");
    };
    const TSaleDraw Last = Touch(Sale(), SodaKey, Dialogs, TAppPreferences());
    // A SelectLineId of 0 is how the touch reports that no line was rung up.
    EXPECT_EQ(Last.SelectLineId, 0);
    EXPECT_TRUE(Dialogs.Asked.empty());
    EXPECT_EQ(Store().Sales().LoadBillLines(Sale().Bill().Id).size(), 0u);
}

TEST_F(TSaleEntrySessionTest, AddOnsAreOfferedForALineAddedWhileTheMenuIsOn)
{
    // Syrup is made with the ADDON kind and linked as the product's add-on through the third links
    // argument.
    const int32_t Syrup = AddOption("Syrup", 0.50, "ADDON");
    const int32_t Latte = AddProduct(Item("Syrup latte"));
    SetProductLinks(Latte, "", std::to_string(Syrup));
    const struct {
        const char *Name;
        int32_t ProductId;
        bool MenuEnabled;
        // The bill is closed elsewhere the moment it opens, so no line is added.
        bool BillGone;
        std::vector<int32_t> Offered;
    } Cases[] = {
        {"offered", Latte, true, false, {Syrup}},
        {"no line", Latte, true, true, {}},
        {"menu off", Latte, false, false, {}},
        {"no add-ons", FLatteId, true, false, {}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Each case starts without a bill. The cases that keep their bill open a fresh one first,
        // so every case sees an empty bill.
        Sale().CurrentBill().ForgetBill();
        if (!Case.BillGone)
            OpenCurrentBill(Sale());
        TAppPreferences Preferences;
        Preferences.ModifierMenuEnabled = Case.MenuEnabled;
        TWatchedDialogs Dialogs;
        if (Case.BillGone)
            Dialogs.WhenBillOpened = [this] {
                Store().Sales().CancelOpenBill(Sale().Bill().Id, 7, "Ann", "Closed elsewhere");
            };
        if (!Case.Offered.empty()) {
            // The picker's reads and writes: one more of the add-on on the line each time.
            Dialogs.AddOns({Syrup, Syrup});
            // Probes the linked add-on and an id it does not offer, so both branches of Find are
            // exercised.
            Dialogs.Probe = {Syrup, Syrup + 100};
        }
        Touch(Sale(), ProductKey(Case.ProductId, "Key", 3.00), Dialogs, Preferences);
        EXPECT_EQ(Dialogs.Offered, Case.Offered);
        // With nothing offered, no question of any kind is asked.
        if (Case.Offered.empty()) {
            EXPECT_TRUE(Dialogs.Asked.empty());
            continue;
        }
        // Find returned the name for the linked id and nothing for Syrup + 100.
        EXPECT_EQ(Dialogs.Probed, (std::vector<std::string>{"Syrup", ""}));
        const TPosBillLineArray Lines = Store().Sales().LoadBillLines(Sale().Bill().Id);
        ASSERT_EQ(Lines.size(), 1u);
        double Qty = 0;
        for (const TPosBillLineModifier &Modifier : Lines[0].Modifiers)
            Qty += Modifier.Qty;
        // The quantities are summed across the line's modifiers. Two rows of 1 or one row of 2
        // both meet the expectation.
        EXPECT_DOUBLE_EQ(Qty, 2.0);
    }
}

TEST_F(TSaleEntrySessionTest, AProductPressAsksItsPriceOptionsAndAddOnsInOneCall)
{
    const int32_t Ice = AddOption("Ice", 0.10);
    const int32_t Lemon = AddOption("Lemon", 0.20);
    const int32_t Syrup = AddOption("Syrup", 0.50, "ADDON");
    const int32_t IceMenu = AddOptionMenu("Ice?", std::to_string(Ice));
    const int32_t LemonMenu = AddOptionMenu("Lemon?", std::to_string(Lemon));
    const int32_t SodaId = AddProduct(Item("Soda"));
    // OpenPrice makes the touch ask for a price before ringing the product up.
    ChangeProduct(Store(), SodaId, [](TPosProduct &AProduct) { AProduct.OpenPrice = true; });
    SetProductLinks(SodaId, std::to_string(IceMenu) + "," + std::to_string(LemonMenu),
                    std::to_string(Syrup));
    TAppPreferences Preferences;
    Preferences.ModifierMenuEnabled = true;
    const TPosActionButton Key = ProductKey(SodaId, "Soda", 1.00);
    // Before anything else the touch draws the clerk it checked, with no bar.
    const auto ExpectGuard = [](const TSaleDraw &ADraw) {
        EXPECT_TRUE(ADraw.Clerk);
        EXPECT_FALSE(ADraw.Bill);
        EXPECT_FALSE(ADraw.Outcome.HasBar);
    };

    {
        SCOPED_TRACE("price keyed, one option cancelled, two add-ons picked");
        TScriptedDialogs Dialogs;
        // Script: price 2.40, Ice picked, Lemon cancelled, then Syrup picked twice. Cancelling an
        // option menu still lets the add-on question follow.
        Dialogs.Price(Amount(2.40)).Option(Ice).Option(Lemon).Cancelled().AddOns({Syrup, Syrup});
        const TSaleDraw Last = Touch(Sale(), Key, Dialogs, Preferences);

        // Questions come in order: price, each option menu, then add-ons.
        EXPECT_EQ(Dialogs.Asked, (std::vector<std::string>{"price of Soda", "Ice? for Soda",
                                                           "Lemon? for Soda", "add-ons for Soda"}));
        ASSERT_TRUE(Sale().CurrentBill().HasBill());
        const TPosBillLineArray Lines = Store().Sales().LoadBillLines(Sale().Bill().Id);
        ASSERT_EQ(Lines.size(), 1u);
        // The keyed 2.40 replaces the key's 1.00 as the unit price.
        EXPECT_EQ(Lines[0].UnitPrice, Amount(2.40));
        std::vector<std::string> OnLine;
        for (const TPosBillLineModifier &Modifier : Lines[0].Modifiers)
            OnLine.push_back(Modifier.ModifierName + " x" + QuantityText(Modifier.Qty, "."));
        // Lemon is missing because its menu was cancelled. Syrup shows once with quantity 2.
        EXPECT_EQ(OnLine, (std::vector<std::string>{"Ice x1", "Syrup x2"}));
        // The bill as drawn last is the one stored, with the new line selected.
        EXPECT_TRUE(Last.Bill);
        EXPECT_EQ(Last.SelectLineId, Lines[0].Id);
        ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
        EXPECT_EQ(Sale().Bill().Lines[0].Modifiers.size(), 2u);
        // Every bar the touch drew, in order, starting with the new bill it had to open.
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
        // The existing bill still holds only the line from the block above, so the cancelled price
        // added nothing.
        ExpectBar(Touch(Sale(), Key, Dialogs, Preferences).Outcome, "PRICE ENTRY CANCELLED", "");
        EXPECT_EQ(Store().Sales().LoadBillLines(BillId).size(), 1u);
        // Nothing is drawn but the clerk checked.
        ASSERT_EQ(Dialogs.Drawn.size(), 1u);
        ExpectGuard(Dialogs.Drawn[0]);
    }
    {
        SCOPED_TRACE("price query");
        ASSERT_TRUE(Sale().Entry().StartPriceQuery().Done);
        TScriptedDialogs Dialogs;
        // The price query has no bill, so its add-ons are answered through QueryAddOns instead of
        // PickAddOns.
        Dialogs.QueryAddOns({Syrup, Syrup});
        const TSaleDraw Last =
            Touch(Sale(), ProductKey(SodaId, "Soda", 2.00), Dialogs, Preferences);
        // The query prices from the key, not by asking: 2.00 + 0.50 + 0.50 = 3.00. The open-price
        // question is not asked here.
        ExpectBar(Last.Outcome, "PRICE QUERY", Money(Amount(3.00), "GBP"));
        // The bill from the first block still has its single line, so the query stored nothing.
        EXPECT_EQ(Store().Sales().LoadBillLines(Sale().Bill().Id).size(), 1u);
        // One guard draw, then three draws that all show the price query's rows.
        ASSERT_EQ(Dialogs.Drawn.size(), 4u);
        ExpectGuard(Dialogs.Drawn[0]);
        for (size_t Index = 1; Index < Dialogs.Drawn.size(); ++Index)
            EXPECT_TRUE(Dialogs.Drawn[Index].PriceQueryRows);
    }
}

TEST_F(TSaleEntrySessionTest, ThePriceQueryOffersItsProductsAddOnsAndShowsItsTotal)
{
    const int32_t Syrup = AddOption("Syrup", 0.50, "ADDON");
    const int32_t Latte = AddProduct(Item("Syrup latte"));
    SetProductLinks(Latte, "", std::to_string(Syrup));
    ASSERT_TRUE(Sale().Entry().StartPriceQuery().Done);
    TWatchedDialogs Dialogs;
    // One Syrup is reported to the query.
    Dialogs.QueryAddOns({Syrup});
    const TSaleDraw Last =
        Touch(Sale(), ProductKey(Latte, "Syrup latte", 3.00), Dialogs, TAppPreferences());
    EXPECT_EQ(Dialogs.Offered, std::vector<int32_t>{Syrup});
    // First the product's name, then the total, 3.00 + 0.50 = 3.50.
    EXPECT_EQ(Dialogs.Bars(),
              (std::vector<std::string>{"PRICE QUERY|Syrup latte",
                                        "PRICE QUERY|" + Money(Amount(3.50), "GBP")}));
    ExpectBar(Last.Outcome, "PRICE QUERY", Money(Amount(3.50), "GBP"));
}

TEST_F(TSaleEntrySessionTest, ThePluLookupFindsTheExactActiveCode)
{
    // The fixture's latte product is turned into an active Cola with PLU code COLA.
    ChangeProduct(Store(), FLatteId, [](TPosProduct &AProduct) {
        AProduct.PluCode = "COLA";
        AProduct.Name = "Cola";
        AProduct.Price = Amount(2.50);
        AProduct.IsActive = true;
    });
    // A second product whose code OLD exists but is inactive, so the lookup must skip it.
    const int32_t Old = AddProduct(Item("Old"));
    ChangeProduct(Store(), Old, [](TPosProduct &AProduct) {
        AProduct.PluCode = "OLD";
        AProduct.IsActive = false;
    });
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
        // Each case opens a fresh bill, so the lines read back are only this case's.
        const int32_t BillId = OpenCurrentBill(Sale());
        TScriptedDialogs Dialogs;
        // Reason scripts the text typed into the lookup prompt.
        Dialogs.Reason(Case.Typed);
        const TSaleDraw Last = Touch(Sale(), GridKey("PLU_LOOKUP"), Dialogs, TAppPreferences());
        const TPosBillLineArray Lines = Store().Sales().LoadBillLines(BillId);
        if (!Case.Found) {
            EXPECT_FALSE(Last.Outcome.Done);
            EXPECT_EQ(Last.Outcome.Box, Case.Box);
            ExpectBar(Last.Outcome, Case.Title, Case.Value);
            // When there is a box, it is informational and BoxFirst is false.
            if (!Last.Outcome.Box.empty()) {
                EXPECT_EQ(Last.Outcome.BoxKind, sbInformation);
                EXPECT_FALSE(Last.Outcome.BoxFirst);
            }
            EXPECT_TRUE(Lines.empty());
            continue;
        }
        // The product's own key: one plain unit of it at its price, under its name.
        EXPECT_FALSE(Last.Outcome.HasBar);
        EXPECT_TRUE(Last.Outcome.Box.empty());
        EXPECT_EQ(Dialogs.Bars().back(), "Cola|" + Money(Amount(2.50), "GBP"));
        ASSERT_EQ(Lines.size(), 1u);
        EXPECT_EQ(Lines[0].ProductId, FLatteId);
        EXPECT_EQ(Lines[0].ProductName, "Cola");
        EXPECT_EQ(Lines[0].UnitPrice, Amount(2.50));
        EXPECT_DOUBLE_EQ(Lines[0].Qty, 1.0);
        // The line gets multiplier 1, not the multiplier of any key in the grid.
        EXPECT_DOUBLE_EQ(Lines[0].StockMultiplier, 1.0);
    }
}

// --- kitchen messages and age checks ---

TEST_F(TSaleEntrySessionTest, KitchenMessagesGoOnTheBillAndTheJournal)
{
    const TPosActionButton Key = GridKey("KITCHEN_MESSAGE");
    {
        SCOPED_TRACE("nobody signed on");
        // Reset leaves nobody signed on. The cancelled sign-on then ends the touch with the silent
        // refusal.
        Sale().Staff().Reset();
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer()).Cancelled();
        ExpectSilentRefusal(Touch(Sale(), Key, Dialogs, TAppPreferences()).Outcome);
        EXPECT_EQ(Dialogs.Asked, std::vector<std::string>{"sign on"});
    }
    // A fresh session from AnnsSession puts a clerk back on for the rest of the test.
    FSale = AnnsSession(Store());
    {
        SCOPED_TRACE("refund mode");
        Sale().Entry().SetRefundMode(true);
        TScriptedDialogs Dialogs;
        const TSaleOutcome Refused = Touch(Sale(), Key, Dialogs, TAppPreferences()).Outcome;
        EXPECT_FALSE(Refused.Done);
        ExpectBar(Refused, "REFUND MODE ACTIVE", "USE CASH, CARD, CHEQUE OR CANCEL");
        EXPECT_TRUE(Dialogs.Asked.empty());
        // Refund mode is turned off again before the message is added, or this key would be
        // refused once more.
        Sale().Entry().SetRefundMode(false);
    }

    const int32_t BillId = OpenBill();
    TScriptedDialogs Dialogs;
    Dialogs.KitchenMessage("No onions");
    const TSaleDraw Last = Touch(Sale(), Key, Dialogs, TAppPreferences());
    ExpectBar(Last.Outcome, "KITCHEN MESSAGE ADDED", "");
    // The session writes the journal line itself and hands no event back for the screen to write.
    EXPECT_TRUE(Last.Outcome.JournalEvent.empty());
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_EQ(Sale().Bill().KitchenMessages.size(), 1u);
    EXPECT_EQ(Sale().Bill().KitchenMessages[0].MessageText, "No onions");
    // The journal line names the bill by its display number, not its id.
    EXPECT_TRUE(JournalHas("KITCHEN MESSAGE | Bill " + std::to_string(Bill(BillId).DisplayBillNo) +
                           " | No onions"));
}

TEST_F(TSaleEntrySessionTest, AgeChecksAreSavedThenJournalledAndATraineesAreNotRecorded)
{
    // Counts every "AGE CHECK |" occurrence in the journal by searching on from one character past
    // each hit.
    const auto JournalLines = [this] {
        const std::string Text = Journal();
        size_t Lines = 0;
        for (size_t At = Text.find("AGE CHECK |"); At != std::string::npos;
             At = Text.find("AGE CHECK |", At + 1))
            ++Lines;
        return Lines;
    };
    const int32_t BillId = OpenBill();
    {
        TScriptedDialogs Dialogs;
        Dialogs.AgeCheck(ApprovedCheck());
        const TSaleDraw Last = Touch(Sale(), GridKey("AGE_CHECK"), Dialogs, TAppPreferences());
        const TSaleOutcome &Saved = Last.Outcome;
        EXPECT_TRUE(Saved.Done);
        ExpectBar(Saved, "AGE CHECK SAVED", "APPROVED");
        EXPECT_TRUE(Saved.RequestSync);
        EXPECT_TRUE(Saved.Box.empty());
        // The check is stored against the open bill and the signed-on clerk's name.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM age_checks WHERE local_bill_id=:p1 AND "
                        "user_name='Ann';",
                        {BillId}),
                  1);
        // The journal line of the record saved, once, with nothing left for the screen to
        // write.
        EXPECT_TRUE(JournalHas("AGE CHECK | Record 1 | APPROVED"));
        EXPECT_EQ(JournalLines(), 1u);
        EXPECT_TRUE(Saved.JournalEvent.empty());
    }

    // A trainee's check is neither saved nor journalled.
    FSale = std::make_unique<TSaleSession>(Store());
    SignOnClerk(Sale(), Store(), TClerkSpec{"Tia", "TRAINEE"});
    ASSERT_TRUE(Sale().Staff().ClerkIsTrainee());
    TScriptedDialogs Dialogs;
    Dialogs.AgeCheck(ApprovedCheck());
    const TSaleOutcome Training =
        Touch(Sale(), GridKey("AGE_CHECK"), Dialogs, TAppPreferences()).Outcome;
    EXPECT_FALSE(Training.Done);
    ExpectBar(Training, "TRAINING AGE CHECK", "NOT RECORDED");
    EXPECT_FALSE(Training.RequestSync);
    // Still the one row and the one journal line from the approved check above.
    EXPECT_EQ(AgeChecks(), 1);
    EXPECT_EQ(JournalLines(), 1u);
}

TEST_F(TSaleEntrySessionTest, AnAgeCheckTheStoreRefusesIsNotSavedAndSaysWhy)
{
    // The trigger aborts every insert into age_checks with the message "disk refused", so the
    // store's save fails.
    Store().Sql().ExecSQL(SALES,
                          "CREATE TRIGGER test_age_check_refused BEFORE INSERT ON age_checks "
                          "BEGIN SELECT RAISE(ABORT, 'disk refused'); END;");
    TScriptedDialogs Dialogs;
    Dialogs.AgeCheck(ApprovedCheck());
    const TSaleOutcome Outcome =
        Touch(Sale(), GridKey("AGE_CHECK"), Dialogs, TAppPreferences()).Outcome;
    EXPECT_FALSE(Outcome.Done);
    EXPECT_FALSE(Outcome.HasBar);
    EXPECT_EQ(Outcome.BoxKind, sbError);
    // The box starts with the fixed sentence and carries the store's own error text after it.
    EXPECT_TRUE(Outcome.Box.rfind("The age check was not saved. ", 0) == 0 &&
                Outcome.Box.find("disk refused") != std::string::npos)
        << Outcome.Box;
    EXPECT_EQ(AgeChecks(), 0);
    // Nothing is journalled for a check that was not saved.
    EXPECT_FALSE(JournalHas("AGE CHECK"));
}

TEST_F(TSaleEntrySessionTest, AJournalThatCannotBeWrittenLeavesTheAgeCheckSaved)
{
    // A plain file at the path where the sales journal folder would be created, so creating the
    // folder fails.
    WriteFileText(FDir->Path() + "sales", "a file where the journal folder belongs");
    TScriptedDialogs Dialogs;
    Dialogs.AgeCheck(ApprovedCheck());
    const TSaleOutcome Outcome =
        Touch(Sale(), GridKey("AGE_CHECK"), Dialogs, TAppPreferences()).Outcome;
    // Saved, so the bar says so: calling it unsaved would have the clerk record it twice.
    EXPECT_TRUE(Outcome.Done);
    ExpectBar(Outcome, "JOURNAL NOT WRITTEN", "AGE CHECK SAVED");
    EXPECT_EQ(Outcome.BoxKind, sbWarning);
    // The box names the record number that was saved and quotes the folder error.
    EXPECT_EQ(Outcome.Box, "The sales journal could not be written, so the age check saved as "
                           "record 1 was not journalled: The sales journal folder could not be "
                           "created.");
    EXPECT_TRUE(Outcome.JournalEvent.empty());
    // The saved check still requests a sync, even though the journal write failed.
    EXPECT_TRUE(Outcome.RequestSync);
    EXPECT_EQ(AgeChecks(), 1);
}

// --- the keypad, ringing up, add-ons, removing lines, discounts and the price query ---

TEST_F(TSaleEntryKeysTest, KeypadKeysBuildTheEntryAndSayWhatItHolds)
{
    // Each key touch gets fresh dialogs, and only its final outcome is returned.
    const auto Key = [this](const char *ACode) {
        TScriptedDialogs Dialogs;
        return Touch(Sale(), GridKey(ACode), Dialogs, Preferences()).Outcome;
    };
    ExpectBar(Sale().Entry().KeyIn("1"), "INPUT", "1");
    // KeyIn "00" appends both digits at once, so "1" becomes "100".
    ExpectBar(Sale().Entry().KeyIn("00"), "INPUT", "100");
    ExpectBar(Key("KEY_DOT"), "INPUT", "100.");
    // One decimal point per entry.
    ExpectBar(Key("KEY_DOT"), "INPUT", "100.");
    ExpectBar(Sale().Entry().KeyIn("5"), "INPUT", "100.5");
    // Backspace drops the last character, here the 5.
    ExpectBar(Key("KEY_BACKSPACE"), "INPUT", "100.");
    EXPECT_EQ(Sale().Keypad().Text(), "100.");
    ExpectBar(Sale().Entry().ClearEntry(), "INPUT CLEARED", "");
    EXPECT_TRUE(Sale().Keypad().Empty());

    Sale().Entry().KeyIn("7");
    // Backspacing the only character empties the entry, which reports INPUT CLEARED rather than
    // INPUT with an empty value.
    ExpectBar(Key("KEY_BACKSPACE"), "INPUT CLEARED", "");
    // With nothing typed the key removes the selected line instead: the screen's to run.
    TScriptedDialogs Dialogs;
    std::vector<TFunctionKeyKind> Run;
    const TSaleDraw Nothing =
        Sale().Entry().Press(GridKey("KEY_BACKSPACE"), Preferences(), Dialogs,
                             [&Run](const TFunctionKey &AKey) { Run.push_back(AKey.Kind); });
    EXPECT_EQ(Run, std::vector<TFunctionKeyKind>{fkErrorCorrect});
    // The backspace with nothing typed draws no bar of its own, leaving the removal to the screen.
    EXPECT_FALSE(Nothing.Outcome.HasBar);
    EXPECT_TRUE(Dialogs.Bars().empty());
}

TEST_F(TSaleEntryKeysTest, ATraineeRingsUpOnATrainingBill)
{
    // A bare session, so the trainee signs on with nobody else on first.
    FSale = std::make_unique<TSaleSession>(Store());
    // The role is given in lower case and still counts as trainee.
    SignOnClerk(Sale(), Store(), TClerkSpec{"Tia", "trainee"});
    EXPECT_TRUE(Sale().Staff().ClerkIsTrainee());
    const int32_t TrainingBillId = Sale().CurrentBill().CreateBill();
    // Reset drops the trainee, so the next bill is made under a standard clerk.
    Sale().Staff().Reset();
    EXPECT_FALSE(Sale().Staff().ClerkIsTrainee());
    SignOnClerk(Sale(), Store(), TClerkSpec{"Sam", "STANDARD"});
    EXPECT_FALSE(Sale().Staff().ClerkIsTrainee());
    const int32_t LiveBillId = Sale().CurrentBill().CreateBill();
    // A training bill is the one a discard takes away; a live bill stays.
    Store().Sales().DiscardTrainingBill(TrainingBillId);
    Store().Sales().DiscardTrainingBill(LiveBillId);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {TrainingBillId}), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills WHERE id=:p1;", {LiveBillId}), 1);
}

TEST_F(TSaleEntryKeysTest, AProductKeyRingsUpOneUnitAndNamesIt)
{
    struct TCase {
        double Multiplier;
        bool PriceOverride;
        const char *SoldName;
    };
    const int32_t ProductId = AddProduct(Item("Latte"));
    // The outcome of ringing the line up, drawn before the bill is.
    const auto Rung = [](const TScriptedDialogs &ADialogs) {
        for (auto Draw = ADialogs.Drawn.rbegin(); Draw != ADialogs.Drawn.rend(); ++Draw)
            if (Draw->Outcome.HasBar)
                return Draw->Outcome;
        return TSaleOutcome();
    };
    // One plain unit sells under the product's own name; anything else under the key's.
    for (const TCase &Case : {TCase{1.0, false, "Latte"}, TCase{2.0, false, "Large Latte"},
                              TCase{1.0, true, "Large Latte"}}) {
        SCOPED_TRACE(Case.SoldName);
        OpenBill();
        // Subtotal arms the subtotal discount. Ringing a product up is expected to disarm it.
        Sale().Entry().Subtotal();
        const TPosActionButton Key =
            ProductKey(ProductId, "Large Latte", 4.50, Case.Multiplier, Case.PriceOverride);
        TScriptedDialogs Dialogs;
        const TSaleDraw Last = Touch(Sale(), Key, Dialogs, Preferences());
        const TSaleOutcome Outcome = Rung(Dialogs);
        EXPECT_TRUE(Outcome.Done);
        EXPECT_TRUE(Outcome.RedrawPage);
        // The ring-up bar always shows the key's caption and price, even when the line sells under
        // the product's name.
        ExpectBar(Outcome, "Large Latte", "£4.50");
        EXPECT_NE(Outcome.SelectLineId, 0);
        EXPECT_EQ(Last.SelectLineId, Outcome.SelectLineId);
        EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
        ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
        EXPECT_EQ(Sale().Bill().Lines[0].Id, Outcome.SelectLineId);
        EXPECT_EQ(Sale().Bill().Lines[0].UnitPrice, Amount(4.50));
        // The key's multiplier is stored on the line as it stands.
        EXPECT_DOUBLE_EQ(Sale().Bill().Lines[0].StockMultiplier, Case.Multiplier);

        // A refund rings up on a bill of its own.
        OpenBill();
        Sale().Entry().SetRefundMode(true);
        TScriptedDialogs Refund;
        EXPECT_TRUE(Touch(Sale(), Key, Refund, Preferences()).Outcome.Done);
        // The refund bar's value is the name the line sold under, so it shows where the caption
        // and the product name differ.
        ExpectBar(Rung(Refund), "REFUND ITEM", Case.SoldName);
        Sale().Entry().SetRefundMode(false);
    }

    const int32_t BillId = OpenBill();
    TScriptedDialogs Dialogs;
    const TSaleOutcome NotFound =
        Touch(Sale(), ProductKey(ProductId + 50, "Gone", 1.00), Dialogs, Preferences()).Outcome;
    EXPECT_FALSE(NotFound.Done);
    ExpectBar(NotFound, "PLU NOT FOUND", "Gone");

    TPosActionButton Unreadable = ProductKey(ProductId, "Latte", 0);
    // A key whose price failed to read carries the reason in PriceError, and the touch refuses
    // with it.
    Unreadable.PriceError = "It is not money.";
    const TSaleOutcome Refused = Touch(Sale(), Unreadable, Dialogs, Preferences()).Outcome;
    EXPECT_FALSE(Refused.Done);
    ExpectBar(Refused, "PRICE NOT VALID", "Latte");
    EXPECT_EQ(Refused.Box, "The price of Latte cannot be used. It is not money.");
    // Neither refused key stored a line on the bill.
    EXPECT_TRUE(Store().Sales().LoadBillLines(BillId).empty());
}

TEST_F(TSaleEntryKeysTest, CountedStockStopsASaleButNotARefund)
{
    // A counted product with a stock of 2, as the one-left check after a single sale shows.
    const int32_t ProductId = AddProduct(Counted("Muffin", 2));
    const int32_t Unlimited = AddProduct(Item("Scone", 0, true, true));
    OpenBill();
    const TPosActionButton Single = ProductKey(ProductId, "Muffin", 2.00);
    const TPosActionButton Pair = ProductKey(ProductId, "Muffin x2", 4.00, 2.0);
    // With 2 in stock and nothing sold, a pair still fits.
    EXPECT_FALSE(Sale().Entry().KeyOutOfStock(Pair));
    RingUp(Single);
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    // Stock used by a line is qty times multiplier, here 1 × 1.
    EXPECT_DOUBLE_EQ(Sale().Bill().Lines[0].Qty * Sale().Bill().Lines[0].StockMultiplier, 1.0);
    // One left: a pair is short, a single is not.
    EXPECT_TRUE(Sale().Entry().KeyOutOfStock(Pair));
    // A key with multiplier 0.0 is not reported short, even with only one left.
    EXPECT_FALSE(Sale().Entry().KeyOutOfStock(ProductKey(ProductId, "Muffin", 2.00, 0.0)));
    TScriptedDialogs Dialogs;
    const TSaleDraw Short = Touch(Sale(), Pair, Dialogs, Preferences());
    EXPECT_FALSE(Short.Outcome.Done);
    // A short press redraws the action page and refuses, leaving the bill's single line as it was.
    EXPECT_TRUE(Short.Outcome.RedrawPage);
    EXPECT_TRUE(Short.ActionPage);
    ExpectBar(Short.Outcome, "OUT OF STOCK", "Muffin");
    EXPECT_EQ(Short.Outcome.Box, "Muffin is out of stock.");
    EXPECT_EQ(Store().Sales().LoadBillLines(Sale().Bill().Id).size(), 1u);

    // The check counts the lines the store holds, not the ones last read.
    Add(Sale().Bill().Id, ProductId, 1);
    ExpectBar(Touch(Sale(), Single, Dialogs, Preferences()).Outcome, "OUT OF STOCK", "Muffin");

    // A refund takes back more than the stock holds.
    OpenBill();
    Sale().Entry().SetRefundMode(true);
    // Both refund presses of the pair go through, although the pair is short both times.
    EXPECT_TRUE(Touch(Sale(), Pair, Dialogs, Preferences()).Outcome.Done);
    EXPECT_TRUE(Sale().Entry().KeyOutOfStock(Pair));
    EXPECT_TRUE(Touch(Sale(), Pair, Dialogs, Preferences()).Outcome.Done);
    Sale().Entry().SetRefundMode(false);

    // This key of five of the second product is not reported short.
    EXPECT_FALSE(Sale().Entry().KeyOutOfStock(ProductKey(Unlimited, "Scone x5", 1.00, 5.0)));
    // An unknown product is not reported short. The ring-up reports it as not found instead.
    EXPECT_FALSE(Sale().Entry().KeyOutOfStock(ProductKey(ProductId + 50, "Gone", 1.00)));
}

TEST_F(TSaleEntryKeysTest, AddOnsGoOnTheSelectedLineOfTheOpenBillOnly)
{
    const int32_t ModifierId = AddModifier(Item("Oat milk"), 0.40);
    const TPosActionButton AddOn = AddOnButton(ModifierId, "Oat milk");
    TScriptedDialogs Dialogs;

    OpenBill();
    // With no line on the bill there is nothing to add the modifier to.
    const TSaleOutcome NoLine = Touch(Sale(), AddOn, Dialogs, Preferences()).Outcome;
    EXPECT_FALSE(NoLine.Done);
    ExpectBar(NoLine, "SELECT AN ITEM", "BEFORE ADDING A MODIFIER");

    const int32_t LineId = RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 3.00));
    TPosActionButton Unreadable = AddOn;
    Unreadable.PriceError = "No.";
    // A price that failed to read refuses the add-on with the reason in the box.
    EXPECT_EQ(Touch(Sale(), Unreadable, Dialogs, Preferences()).Outcome.Box,
              "The price of Oat milk cannot be used. No.");

    // Selecting with modifier id 0 selects the line itself.
    Sale().CurrentBill().SelectLine(LineId, 0);
    const TSaleDraw Added = Touch(Sale(), AddOn, Dialogs, Preferences());
    EXPECT_TRUE(Added.Outcome.Done);
    ExpectBar(Added.Outcome, "MODIFIER ADDED", "Oat milk");
    EXPECT_EQ(Added.Outcome.SelectLineId, LineId);
    EXPECT_EQ(Added.SelectLineId, LineId);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_EQ(Sale().Bill().Lines[0].Modifiers.size(), 1u);
    // The add-on's price counts toward the balance: 3.00 + 0.40 = 3.40.
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(3.40));

    // Outside refund mode the refusal lets the action through as done. In refund mode it says the
    // given value under REFUND MODE ACTIVE.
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
    // The modifier is put on the latte line straight through the store. The reload then brings in
    // its modifier row id.
    Store().Sales().AddModifierToBillLine(LineId, ModifierId, 1.0);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    const int32_t ModifierLineId = Sale().Bill().Lines[0].Modifiers.at(0).Id;

    // Nothing is selected at this point, so the removal refuses and removes nothing.
    ExpectBar(Sale().CurrentBill().RemoveSelectedLine(), "SELECT AN ITEM FIRST", "");
    // Selecting the modifier row takes off just the modifier. The latte line stays, as the line
    // count of 2 after it shows.
    Sale().CurrentBill().SelectLine(LineId, ModifierLineId);
    ExpectBar(Sale().CurrentBill().RemoveSelectedLine(), "MODIFIER REMOVED", "");
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    EXPECT_TRUE(Sale().Bill().Lines[0].Modifiers.empty());
    EXPECT_EQ(Sale().Bill().Lines.size(), 2u);
    // Selecting the line with modifier id 0 takes off the whole line, leaving Tea.
    Sale().CurrentBill().SelectLine(LineId, 0);
    ExpectBar(Sale().CurrentBill().RemoveSelectedLine(), "ITEM REMOVED", "");
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Sale().Bill().Lines[0].ProductName, "Tea");
}

namespace {

// A discount key touched on the grid: its outcome, drawn before the bill when it applies.
TSaleOutcome TouchDiscount(TSaleSession &ASale, const std::string &ACode,
                           const std::string &ACaption, const TAppPreferences &APreferences,
                           int32_t *ASelectLineId = nullptr)
{
    TScriptedDialogs Dialogs;
    const TSaleDraw Last = Touch(ASale, GridKey(ACode, ACaption), Dialogs, APreferences);
    // Lets a caller see which line the final draw selected.
    if (ASelectLineId)
        *ASelectLineId = Last.SelectLineId;
    // A refusal, or an outcome that carries its own bar, is returned as it stands.
    if (!Last.Outcome.Done || Last.Outcome.HasBar || Dialogs.Drawn.empty())
        return Last.Outcome;
    EXPECT_TRUE(Last.Bill);
    // When the discount applies, the last draw is the bill with no bar. The discount's outcome is
    // the draw the dialogs recorded last before it.
    return Dialogs.Drawn.back().Outcome;
}

} // namespace

TEST_F(TSaleEntryKeysTest, DiscountKeysReadTheirPercentAndNameTheDiscount)
{
    struct TCase {
        const char *Code;
        const char *Caption;
        const char *BarTitle;
        const char *BarValue;
    };
    const int32_t ProductId = AddProduct(Item("Latte"));
    // A blank or space-only caption names the discount by its percent. A comma is read as a
    // decimal point. +150 is capped at 100. Empty, zero, negative, non-numeric and overflowing
    // percents are all invalid.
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
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Code);
        const int32_t BillId = OpenBill();
        // Each case rings one latte at 4.00 onto a fresh bill, and that latte line is the one the
        // discount targets.
        const int32_t LineId = RingUp(ProductKey(ProductId, "Latte", 4.00));
        int32_t Selected = 0;
        const TSaleOutcome Outcome =
            TouchDiscount(Sale(), Case.Code, Case.Caption, Preferences(), &Selected);
        ExpectBar(Outcome, Case.BarTitle, Case.BarValue);
        const bool Applied = std::string(Case.BarTitle) == "ITEM DISCOUNT";
        EXPECT_EQ(Outcome.Done, Applied);
        // The stored line's discount caption is the bar value when the discount applies, and empty
        // when it does not.
        EXPECT_EQ(Store().Sales().LoadBillLines(BillId).at(0).DiscountCaption,
                  Applied ? Case.BarValue : "");
        if (Applied) {
            EXPECT_EQ(Outcome.SelectLineId, LineId);
            EXPECT_EQ(Selected, LineId);
            // The discount hands its journal event back for the screen to write, naming the bill's
            // display number and the line id.
            EXPECT_EQ(Outcome.JournalEvent,
                      "ITEM DISCOUNT | Bill " +
                          std::to_string(Sale().Bill().Summary.DisplayBillNo) + " | Line " +
                          std::to_string(LineId) + " | " + Case.BarValue);
        } else {
            EXPECT_TRUE(Outcome.JournalEvent.empty());
        }
    }

    // A key coded without a percent is no discount key: it says its caption and discounts
    // nothing.
    const int32_t BillId = OpenBill();
    RingUp(ProductKey(ProductId, "Latte", 4.00));
    // "DISCOUNT" without a colon parses as a message key. It says its caption and discounts
    // nothing.
    const TSaleOutcome NoPercent = TouchDiscount(Sale(), "DISCOUNT", "Discount", Preferences());
    ExpectBar(NoPercent, "Discount", "");
    EXPECT_TRUE(NoPercent.JournalEvent.empty());
    EXPECT_EQ(Store().Sales().LoadBillLines(BillId).at(0).DiscountCaption, "");
}

TEST_F(TSaleEntryKeysTest, DiscountsNeedABillWithLinesAndASelectedLineOrTheSubtotalKey)
{
    const auto Discount = [this](const std::string &ACaption) {
        return TouchDiscount(Sale(), "DISCOUNT:10", ACaption, Preferences());
    };
    const auto Subtotal = [this] {
        TScriptedDialogs Dialogs;
        return Touch(Sale(), GridKey("SUBTOTAL"), Dialogs, Preferences()).Outcome;
    };
    // With no bill, and again with an open bill that has no lines, the discount asks for a bill
    // first.
    ExpectBar(Discount(""), "OPEN A BILL FIRST", "");
    OpenBill();
    ExpectBar(Discount(""), "OPEN A BILL FIRST", "");
    const int32_t NoDiscount = AddProduct(Item("Stamp"));
    // A product that refuses discounts, so the line-level refusal can be reached.
    ChangeProduct(Store(), NoDiscount,
                  [](TPosProduct &AProduct) { AProduct.AllowDiscount = false; });
    const int32_t StampLine = RingUp(ProductKey(NoDiscount, "Stamp", 1.00));
    Sale().CurrentBill().ClearSelection();
    ExpectBar(Discount(""), "SELECT ITEM FIRST", "");
    Sale().CurrentBill().SelectLine(StampLine, 0);
    const TSaleOutcome Refused = Discount("");
    // The refusal still counts as done and shows its bar, but writes no journal event.
    EXPECT_TRUE(Refused.Done);
    ExpectBar(Refused, "ITEM DOES NOT ALLOW DISCOUNT", "");
    EXPECT_TRUE(Refused.JournalEvent.empty());

    // SUBTOTAL shows the balance; the next discount key then takes the whole bill, once.
    ExpectBar(Subtotal(), "SUBTOTAL", "£1.00");
    EXPECT_TRUE(Sale().Modes().SubtotalDiscount);
    // Only the stamp is on the bill and it refuses discounts, so nothing qualifies. The armed mode
    // is cleared anyway.
    ExpectBar(Discount("Happy hour"), "NO DISCOUNT-ELIGIBLE ITEMS", "");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    RingUp(ProductKey(AddProduct(Item("Latte")), "Latte", 4.00));
    // The subtotal arms the mode again before the bill discount.
    Subtotal();
    const TSaleOutcome Whole = Discount("Happy hour");
    ExpectBar(Whole, "BILL DISCOUNT", "Happy hour");
    EXPECT_EQ(Whole.JournalEvent, "BILL DISCOUNT | Bill " +
                                      std::to_string(Sale().Bill().Summary.DisplayBillNo) +
                                      " | Happy hour");
    EXPECT_FALSE(Sale().Modes().SubtotalDiscount);
    ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
    // Only the eligible line is discounted: 1.00 + (4.00 − 10%) = 1.00 + 3.60 = 4.60.
    EXPECT_EQ(Sale().CurrentBill().BalanceDue(), Amount(4.60));
}

TEST_F(TSaleEntryKeysTest, ThePriceQueryPricesAProductAndItsAddOnsWithoutABill)
{
    Sale().Entry().SetRefundMode(true);
    // Refund mode refuses to start the price query.
    ExpectBar(Sale().Entry().StartPriceQuery(), "REFUND MODE ACTIVE", "PRESS CANCEL");
    Sale().Entry().SetRefundMode(false);
    // Cancelling when no query is running is not done.
    EXPECT_FALSE(Sale().Entry().CancelPriceQuery().Done);

    const TSaleOutcome Started = Sale().Entry().StartPriceQuery();
    EXPECT_TRUE(Started.Done);
    ExpectBar(Started, "PRICE QUERY", "SELECT ITEM");
    // Starting the query holds the register with a single prompt row.
    EXPECT_TRUE(Sale().Register().Held);
    ASSERT_EQ(Sale().Register().Rows.size(), 1u);
    EXPECT_EQ(Sale().Register().Rows[0].Col1, "Price Query");
    EXPECT_EQ(Sale().Register().Rows[0].Col2, "Select item");
    // A second start while the query is active is refused.
    ExpectBar(Sale().Entry().StartPriceQuery(), "PRICE QUERY ACTIVE", "PRESS CANCEL");

    const int32_t Oat = AddModifier(Item("Oat milk"), 0.40);
    // Oat milk is linked to the latte as its add-on, so the query offers it.
    const int32_t ProductId = AddProduct(Item("Latte", 0, false, false, std::to_string(Oat)));
    {
        TScriptedDialogs Dialogs;
        // A product that does not exist is answered within the query, and the query carries on.
        ExpectBar(
            Touch(Sale(), ProductKey(ProductId + 50, "Gone", 1.00), Dialogs, Preferences()).Outcome,
            "PRICE QUERY", "ITEM NOT FOUND");
    }
    {
        // The product asked about, then the add-on asked about with it.
        TScriptedDialogs Dialogs;
        Dialogs.QueryAddOns({Oat});
        const TSaleDraw Last =
            Touch(Sale(), ProductKey(ProductId, "Latte key", 3.10), Dialogs, Preferences());
        // The query bar names the catalogue product, not the key caption, then shows the total
        // 3.10 + 0.40 = 3.50.
        EXPECT_EQ(Dialogs.Bars(),
                  (std::vector<std::string>{"PRICE QUERY|Latte", "PRICE QUERY|£3.50"}));
        ExpectBar(Last.Outcome, "PRICE QUERY", "£3.50");
    }
    {
        TScriptedDialogs Dialogs;
        // Once a product has been priced, another product touch is refused until the query is
        // cancelled.
        ExpectBar(
            Touch(Sale(), ProductKey(ProductId, "Latte key", 3.10), Dialogs, Preferences()).Outcome,
            "PRICE QUERY ACTIVE", "CANCEL FIRST");
    }
    EXPECT_EQ(Sale().PriceQuery().Total(), Amount(3.50));
    const TRegisterRowArray &Rows = Sale().Register().Rows;
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].Col0, "1");
    EXPECT_EQ(Rows[0].Col1, "Latte");
    // The product row shows the key's price of 3.10, not a catalogue price.
    EXPECT_EQ(Rows[0].Col2, "£3.10");
    // An add-on row is indented under its product with "  + ".
    EXPECT_EQ(Rows[1].Col1, "  + Oat milk");
    EXPECT_EQ(Rows[1].Col2, "£0.40");
    EXPECT_EQ(Rows[2].Col1, "Price Query Total");
    EXPECT_EQ(Rows[2].Col2, "£3.50");
    for (const TRegisterRow &Row : Rows)
        EXPECT_EQ(Row.Kind, rrInformation);
    // The whole query left no bill in the store.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bills;"), 0);

    ExpectBar(Sale().Entry().CancelPriceQuery(), "PRICE QUERY CANCELLED", "");
    EXPECT_FALSE(Sale().PriceQuery().Active);
    // Cancelling clears the product, ends the active flag and releases the register.
    EXPECT_EQ(Sale().PriceQuery().ProductId, 0);
    EXPECT_FALSE(Sale().Register().Held);

    // An add-on reported once the query has ended adds nothing.
    ASSERT_TRUE(Sale().Entry().StartPriceQuery().Done);
    TWatchedDialogs Dialogs;
    Dialogs.QueryAddOns({Oat});
    // Cancels the query while the add-on question is open. The answer that follows must add
    // nothing: there is only the product bar, no modifier names and a zero total.
    Dialogs.WhileQueried = [this] { Sale().Entry().CancelPriceQuery(); };
    Touch(Sale(), ProductKey(ProductId, "Latte key", 3.10), Dialogs, Preferences());
    EXPECT_EQ(Dialogs.Bars(), std::vector<std::string>{"PRICE QUERY|Latte"});
    EXPECT_FALSE(Sale().PriceQuery().Active);
    EXPECT_TRUE(Sale().PriceQuery().ModifierNames.empty());
    EXPECT_EQ(Sale().PriceQuery().Total(), Currency());
}

// --- one call per touch on the action grid ---

TEST_F(TSaleEntrySessionTest, AKeyOfAnotherConceptGoesBackToTheScreenOnceTheGuardsLetItThrough)
{
    enum TSetUp { Trading, NobodyOn, PriceQuery, Refund, TillClosed };
    // Typed is keyed in before the press, and TypedAfter is what the keypad must hold afterwards.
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
        // A fresh session for every case, so modes and keypad text start clean.
        FSale = AnnsSession(Store());
        TAppPreferences Preferences;
        if (Case.SetUp == NobodyOn)
            Sale().Staff().Reset();
        if (Case.SetUp == PriceQuery) {
            ASSERT_TRUE(Sale().Entry().StartPriceQuery().Done);
        }
        Sale().Entry().SetRefundMode(Case.SetUp == Refund);
        // With daily reconciliation on, the fresh session's till counts as closed. Only HOME gets
        // through.
        Preferences.DailyReconciliationEnabled = Case.SetUp == TillClosed;
        // KeyIn with "" leaves the keypad empty for the cases that type nothing.
        Sale().Entry().KeyIn(Case.Typed);

        TScriptedDialogs Dialogs;
        std::vector<TFunctionKeyKind> Run;
        const TSaleDraw Last =
            Sale().Entry().Press(GridKey(Case.Code, "Customer"), Preferences, Dialogs,
                                 [&Run](const TFunctionKey &AKey) { Run.push_back(AKey.Kind); });
        EXPECT_EQ(Run, Case.Run);
        // Bars drawn during the press and the final draw's bar are put together. A case expects
        // one bar or none.
        std::vector<std::string> Bars = Dialogs.Bars();
        if (Last.Outcome.HasBar)
            Bars.push_back(Last.Outcome.BarTitle + "|" + Last.Outcome.BarValue);
        EXPECT_EQ(Bars, std::string(Case.Bar).empty() ? std::vector<std::string>()
                                                      : std::vector<std::string>{Case.Bar});
        EXPECT_EQ(Sale().Keypad().Text(), Case.TypedAfter);
        // None of these keys asks a question.
        EXPECT_TRUE(Dialogs.Asked.empty());
    }
}

TEST_F(TSaleEntrySessionTest, AProductTouchedWithNobodySignedOnAsksForTheClerkFirst)
{
    // Ben is added as clerk number 21, and Reset then leaves nobody on.
    const int32_t BenId = AddActiveClerk(Store(), 21, "Ben", "STANDARD");
    Sale().Staff().Reset();
    const TPosActionButton Latte = ProductKey(FLatteId, "Latte", 3.00);
    {
        SCOPED_TRACE("keypad closed without a clerk");
        TScriptedDialogs Dialogs;
        Dialogs.SignOn(TSignOnAnswer()).Cancelled();
        const TSaleDraw Last = Touch(Sale(), Latte, Dialogs, TAppPreferences());
        ExpectSilentRefusal(Last.Outcome);
        // The sign-on prompt's bar, then the refusal's bar once the keypad closes without a clerk.
        EXPECT_EQ(Dialogs.Bars(), (std::vector<std::string>{"Please sign on to use the till.|",
                                                            "CLERK NOT SIGNED ON|"}));
        // The refused touch opened no bill.
        EXPECT_FALSE(Sale().CurrentBill().HasBill());
    }
    {
        SCOPED_TRACE("Ben signs on and the latte is rung up");
        TScriptedDialogs Dialogs;
        // The scripted sign-on answers with Ben's id, number and name.
        Dialogs.SignOn(TSignOnAnswer{BenId, 21, "Ben", false});
        const TSaleDraw Last = Touch(Sale(), Latte, Dialogs, TAppPreferences());
        EXPECT_EQ(Sale().Clerk().UserId, BenId);
        ASSERT_TRUE(Sale().CurrentBill().HasBill());
        ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
        EXPECT_EQ(Last.SelectLineId, Sale().Bill().Lines[0].Id);
        const std::vector<std::string> Bars = Dialogs.Bars();
        ASSERT_GE(Bars.size(), 2u);
        EXPECT_EQ(Bars[0], "Please sign on to use the till.|");
        // The welcome bar comes between the prompt and the ring-up.
        EXPECT_EQ(Bars[1], "WELCOME Ben|");
        EXPECT_EQ(Bars.back(), "Latte|" + Money(Amount(3.00), "GBP"));
    }
}

// A press commits once and reads the bill once after it: lines another route stored since the
// last touch show beside the merged one, and a bill someone else holds is claimed again.
TEST_F(TSaleEntrySessionTest, APressCommitsOnceAndDrawsTheBillAsStored)
{
    int Commits = 0;
    // Counts every commit on the sales connection. Returning 0 lets each commit go ahead, since a
    // non-zero return would turn it into a rollback.
    sqlite3_commit_hook(
        Store().Sql().GetConn(SALES).Handle(),
        [](void *ACount) {
            ++*static_cast<int *>(ACount);
            return 0;
        },
        &Commits);
    const TPosActionButton Latte = ProductKey(FLatteId, "Latte", 3.00);
    TScriptedDialogs First;
    // The first touch opens the bill and rings up one latte.
    Touch(Sale(), Latte, First, Preferences());
    const int32_t BillId = Sale().Bill().Id;
    ASSERT_NE(BillId, 0);

    const int32_t TeaId = AddProduct(Item("Tea"));
    // Two teas at 1.50 and a kitchen message are stored straight through the store, so the session
    // has not read them.
    Add(BillId, TeaId, 2, 1.50);
    Store().Sales().AddKitchenMessage(BillId, "No sugar");
    const struct {
        const char *Holder;
        int ExpectedCommits;
    } Cases[] = {{"", 1}, {"Zed", 2}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Holder);
        // An empty Holder string means the bill is left unheld.
        if (*Case.Holder)
            Store().Sales().ClaimBillForClerk(BillId, 99, Case.Holder);
        // The counter is reset after the set-up writes, so only the press's commits are counted.
        Commits = 0;
        TScriptedDialogs Dialogs;
        const TSaleDraw Last = Touch(Sale(), Latte, Dialogs, Preferences());
        EXPECT_EQ(Commits, Case.ExpectedCommits);
        ASSERT_EQ(Sale().Bill().Id, BillId);
        // The latte merges into its existing line rather than adding a new one, so the bill has
        // two lines: latte first, tea second.
        ASSERT_EQ(Sale().Bill().Lines.size(), 2u);
        EXPECT_EQ(Sale().Bill().Lines[1].ProductName, "Tea");
        EXPECT_EQ(Sale().Bill().KitchenMessages.size(), 1u);
        EXPECT_TRUE(Last.Bill);
        EXPECT_EQ(Last.SelectLineId, Sale().Bill().Lines[0].Id);
        TPosBillSummary Stored;
        ASSERT_TRUE(Store().Sales().LoadBillSummary(BillId, Stored));
        EXPECT_EQ(Sale().Bill().Summary.Total, Stored.Total);
        // After the press the stored bill is held by the session's clerk again.
        EXPECT_EQ(Stored.UserId, Sale().Clerk().UserId);
        EXPECT_EQ(Stored.UserName, Sale().Clerk().UserName);
    }
    // One latte from the first touch plus one from each of the two presses gives 3.
    EXPECT_DOUBLE_EQ(Sale().Bill().Lines[0].Qty, 3.0);
    // 3 × 3.00 + 2 × 1.50 = 12.00.
    EXPECT_EQ(Sale().Bill().Summary.Total, Amount(12.00));
    // Removes the hook before the test returns, since it points at the local Commits counter.
    sqlite3_commit_hook(Store().Sql().GetConn(SALES).Handle(), nullptr, nullptr);
}

// The product is read again after its price is keyed: one taken off the catalogue meanwhile is
// refused rather than shown as sold with nothing stored.
TEST_F(TSaleEntrySessionTest, AProductGoneWhileItsPriceIsKeyedIsNotRungUp)
{
    const int32_t SodaId = AddProduct(Item("Soda"));
    // OpenPrice makes the touch call KeyPrice, which is where the hook deletes the product.
    ChangeProduct(Store(), SodaId, [](TPosProduct &AProduct) { AProduct.OpenPrice = true; });
    TWatchedDialogs Dialogs;
    Dialogs.Price(Amount(2.40));
    Dialogs.WhileKeyed = [this, SodaId] { Store().DeleteProduct(SodaId); };
    const TSaleDraw Last = Touch(Sale(), ProductKey(SodaId, "Soda", 1.00), Dialogs, Preferences());
    ExpectBar(Last.Outcome, "PLU NOT FOUND", "Soda");
    EXPECT_FALSE(Sale().CurrentBill().HasBill());
    // The product is read again after its price is keyed and found gone, so no bill was opened and
    // no line stored.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM bill_lines;"), 0);
}

TEST_F(TSaleEntrySessionTest, TheEntryKeysAskTheirQuestionsAndRunInOneCall)
{
    const TAppPreferences Preferences;
    // The latte gets PLU code LAT for the lookup.
    ChangeProduct(Store(), FLatteId, [](TPosProduct &AProduct) { AProduct.PluCode = "LAT"; });
    {
        SCOPED_TRACE("the PLU lookup rings up the product found");
        TScriptedDialogs Dialogs;
        // Padded and lower case, yet it finds LAT.
        Dialogs.Reason(" lat ");
        Touch(Sale(), GridKey("PLU_LOOKUP"), Dialogs, Preferences);
        EXPECT_EQ(Dialogs.Asked, std::vector<std::string>{"PLU Lookup"});
        ASSERT_TRUE(Sale().CurrentBill().HasBill());
        EXPECT_EQ(Sale().Bill().Lines.size(), 1u);
    }
    const int32_t BillId = Sale().Bill().Id;
    {
        SCOPED_TRACE("a PLU lookup cancelled or of no product rings nothing up");
        TScriptedDialogs Dialogs;
        // Two scripted lookups: the first is cancelled, the second types NONE.
        Dialogs.Reason("").Cancelled().Reason("NONE");
        // The cancelled lookup; only the second touch's outcome is checked.
        Touch(Sale(), GridKey("PLU_LOOKUP"), Dialogs, Preferences);
        const TSaleDraw Last = Touch(Sale(), GridKey("PLU_LOOKUP"), Dialogs, Preferences);
        ExpectBar(Last.Outcome, "PLU NOT FOUND", "NONE");
        // The bill still holds just the one line rung up by the first lookup.
        EXPECT_EQ(Store().Sales().LoadBillLines(BillId).size(), 1u);
    }
    {
        SCOPED_TRACE("a kitchen message goes on the bill drawn afresh");
        TScriptedDialogs Dialogs;
        Dialogs.KitchenMessage("No onions");
        const TSaleDraw Last = Touch(Sale(), GridKey("KITCHEN_MESSAGE"), Dialogs, Preferences);
        ExpectBar(Last.Outcome, "KITCHEN MESSAGE ADDED", "");
        EXPECT_TRUE(Last.Bill);
        ASSERT_EQ(Sale().Bill().KitchenMessages.size(), 1u);
        // The kitchen message reached the journal as well as the bill.
        EXPECT_TRUE(JournalHas("| No onions"));
    }
    {
        SCOPED_TRACE("an age check is saved, journalled and synced");
        TScriptedDialogs Dialogs;
        Dialogs.AgeCheck(ApprovedCheck());
        const TSaleDraw Last = Touch(Sale(), GridKey("AGE_CHECK"), Dialogs, Preferences);
        ExpectBar(Last.Outcome, "AGE CHECK SAVED", "APPROVED");
        EXPECT_TRUE(Last.Outcome.RequestSync);
        EXPECT_EQ(AgeChecks(), 1);
        EXPECT_TRUE(JournalHas("AGE CHECK | Record 1 | APPROVED"));
    }
    {
        SCOPED_TRACE("the price query starts and is cancelled with the register drawn");
        TScriptedDialogs Dialogs;
        const TSaleDraw Started = Touch(Sale(), GridKey("PRICE_QUERY"), Dialogs, Preferences);
        ExpectBar(Started.Outcome, "PRICE QUERY", "SELECT ITEM");
        // Starting the query draws its rows.
        EXPECT_TRUE(Started.PriceQueryRows);
        const TSaleDraw Cancelled = Touch(Sale(), GridKey("CANCEL"), Dialogs, Preferences);
        ExpectBar(Cancelled.Outcome, "PRICE QUERY CANCELLED", "");
        // Cancelling draws the bill rows and totals back in place of the query.
        EXPECT_TRUE(Cancelled.Rows && Cancelled.Totals);
        EXPECT_FALSE(Sale().PriceQuery().Active);
    }
}
