// Sale entry: the dispatch of every grid touch. Menu buttons change the page, product buttons
// ring up (or price) a product with its options and add-ons, modifier buttons add an add-on
// to the selected line, and function buttons run the till's function codes in stage order:
// the keys that need no clerk, the guards, the keys every mode allows, the price-query and
// refund modes, then the bill, keypad, tender and page keys.
#include "uMainPOS.h"

#include "uAgeCheckDialog.h"
#include "uCatalogStore.h"
#include "uEditorDialogs.h"
#include "uModifierStore.h"
#include "uPosDialogs.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QTableWidget>

#include <algorithm>

namespace {

const char SIGN_ON_TEXT[] = "Please sign on to use the till.";
bool StartsWith(const std::string &AText, const char *APrefix)
{
    return AText.rfind(APrefix, 0) == 0;
}

// Codes refund mode lets through to the tender and navigation keys.
bool RefundModeAllows(const std::string &ACode)
{
    static const char *const ALLOWED[] = {"CASH_OFF",   "TENDER_CASH", "CARD",     "CHEQUE",
                                          "PLU_LOOKUP", "KEY_UP",      "KEY_DOWN", "KEY_BACKSPACE"};
    for (const char *Code : ALLOWED)
        if (ACode == Code)
            return true;
    return StartsWith(ACode, "QUICK_");
}

// "KEY_0" to "KEY_9".
bool IsDigitKey(const std::string &ACode)
{
    return ACode.size() == 5 && StartsWith(ACode, "KEY_") && ACode[4] >= '0' && ACode[4] <= '9';
}

} // namespace

// --- dispatch ---

void TfrmMainPOS::HandleActionButton(const TPosActionButton &AButton)
{
    switch (AButton.ActionKind) {
    case pakMenu: {
        const TPreferencesHold Hold(*this);
        HandleMenuButton(AButton);
        break;
    }
    case pakProduct: {
        const TPreferencesHold Hold(*this);
        HandleProductButton(AButton);
        break;
    }
    case pakModifier: {
        const TPreferencesHold Hold(*this);
        HandleModifierButton(AButton);
        break;
    }
    case pakFunction:
        if (RunFunctionCode(AButton)) {
            UpdateKeypadDisplay();
            UpdateContext();
        }
        break;
    }
}

void TfrmMainPOS::HandleMenuButton(const TPosActionButton &AButton)
{
    if (!EnsureSignedOn(SIGN_ON_TEXT))
        return;
    SetCurrentPage(AButton.TargetPage);
}

void TfrmMainPOS::HandleProductButton(const TPosActionButton &AButton)
{
    if (!EnsureSignedOn(SIGN_ON_TEXT))
        return;
    if (!AButton.PriceError.empty()) {
        ShowOutcome(TSaleSession::UnreadablePrice(AButton));
        return;
    }
    if (FSale.PriceQuery().Active) {
        HandlePriceQueryProduct(AButton);
        return;
    }
    if (!EnsureTillOpenForTrading())
        return;
    TPosProduct Product;
    if (!ShowRefusal(FSale.FindKeyProduct(AButton, Product)))
        return;
    Currency UnitPrice = AButton.ProductPrice;
    if (Product.OpenPrice) {
        Currency KeyedPrice;
        if (!InputOpenPrice(AButton.Caption, FStore.CurrencyCode(), KeyedPrice)) {
            ShowMessageBar("PRICE ENTRY CANCELLED", "");
            return;
        }
        UnitPrice = KeyedPrice;
    }

    EnsureCurrentBill();
    // The refund bill may have been replaced under refund mode; the new one is marked too.
    if (FSale.Modes().Refund && !MarkCurrentBillForRefund()) {
        ShowMessageBar("OPEN A REFUND FIRST", "");
        return;
    }
    if (OnlineBillMutationBlocked() || SumUpBillMutationBlocked())
        return;
    const TSaleOutcome Outcome = FSale.RingUpProduct(AButton, Product, UnitPrice);
    ShowOutcome(Outcome);
    if (!Outcome.Done) {
        RenderActionPage();
        return;
    }
    const int32_t AddedLineId = Outcome.SelectLineId;
    const std::string ItemName = TSaleSession::SoldName(AButton, Product);
    OpenBillById(FSale.Bill().Id);
    RenderActionPage();
    SelectRegisterRowForBillLine(AddedLineId);

    const TAppPreferences Preferences = CurrentPreferences();
    if (AddedLineId != 0 && AddProductOptions(AddedLineId, AButton.ProductId, ItemName))
        ShowMessageBar("OPTIONS ADDED", ItemName);

    const TPosModifierArray AddOns =
        FStore.Modifiers().LoadActiveModifiersForProduct(AButton.ProductId);
    if (AddedLineId != 0 && !AddOns.empty() && Preferences.ModifierMenuEnabled) {
        // The picker's event runs inside its own loop: a failure there is shown, not thrown.
        const TModifierAddedEvent Changed = [this](int32_t ABillLineId) {
            RunGuarded([this, ABillLineId] { ModifierPickerChanged(ABillLineId); });
        };
        if (ShowModifierMenu(ModifierPickerLinks(), ItemName, AddOns, AddedLineId, Changed,
                             Preferences.ModifierWindowPersists))
            ShowMessageBar("ADDONS ADDED", ItemName);
    }
    RefreshCurrentBill();
    SelectRegisterRowForBillLine(AddedLineId);
}

bool TfrmMainPOS::AddProductOptions(int32_t ABillLineId, int32_t AProductId,
                                    const std::string &AItemName)
{
    bool Added = false;
    for (const TPosOptionMenu &Menu :
         FStore.Modifiers().LoadActiveOptionMenusForProduct(AProductId)) {
        const TPosModifierArray Items = FStore.Modifiers().LoadActiveOptionItemsForMenu(Menu.Id);
        if (Items.empty())
            continue;
        int32_t ItemId = 0;
        // Cancelling one menu skips the ones after it.
        if (!SelectOptionItem(AItemName, Menu.Name, Items, FStore.CurrencyCode(), ItemId))
            break;
        FStore.Sales().AddModifierToBillLine(ABillLineId, ItemId, 1.0);
        ModifierPickerChanged(ABillLineId);
        Added = true;
    }
    return Added;
}

void TfrmMainPOS::HandleModifierButton(const TPosActionButton &AButton)
{
    if (!EnsureSignedOn(SIGN_ON_TEXT) || !EnsureTillOpenForTrading())
        return;
    if (!ShowRefusal(FSale.RefuseInRefundMode("MODIFIERS MUST MATCH ORIGINAL SALE")))
        return;
    if (OnlineBillMutationBlocked() || SumUpBillMutationBlocked())
        return;
    const TSaleOutcome Outcome = FSale.AddModifierToSelectedLine(AButton);
    if (Outcome.Done) {
        RefreshCurrentBill();
        SelectRegisterRowForBillLine(Outcome.SelectLineId);
    }
    ShowOutcome(Outcome);
}

// --- function codes ---

bool TfrmMainPOS::RunFunctionCode(const TPosActionButton &AButton)
{
    const std::string Code = UpperText(AButton.FunctionCode);

    // Keys that work with nobody signed on.
    if (UpperText(TrimText(AButton.FunctionCode)) == "CLOCK_IN_OUT") {
        ClockInOutClick();
        return true;
    }
    if (Code == "SIGN_ON") {
        SignOnAgain();
        return true;
    }
    if (Code == "CONFIG_MENU") {
        ShowConfigMenu();
        return true;
    }
    if (Code == "MANAGER_MENU") {
        ShowManagerMenu();
        return true;
    }

    // The menus above may save the preferences; no key below does.
    const TPreferencesHold Hold(*this);
    if (!EnsureSignedOn(SIGN_ON_TEXT))
        return false;
    if (FSale.FunctionNeedsOpenTill(AButton.FunctionCode) && !EnsureTillOpenForTrading())
        return false;

    // Keys every mode allows.
    if (Code == "REFUND")
        StartRefundMode();
    else if (Code == "PRICE_QUERY")
        StartPriceQuery();
    else if (Code == "PRINT_PREVIOUS_RECEIPT")
        PrintPreviousReceipt();
    else if (Code == "AGE_CHECK")
        AgeCheckClick();
    else if (Code == "CANCEL_TENDER")
        CancelTenderClick();
    else if (Code == "BOOKINGS")
        BookingsClick();
    else if (FSale.PriceQuery().Active) {
        if (Code == "CANCEL" || Code == "KEY_CLEAR")
            ClearPriceQuery(true);
        else if (Code == "HOME")
            ShowDefaultPage();
        else
            ShowMessageBar("PRICE QUERY ACTIVE", "PRESS CANCEL");
    } else if (FSale.Modes().Refund && (Code == "CANCEL" || Code == "KEY_CLEAR")) {
        CancelRefundMode(true);
    } else if (FSale.Modes().Refund && !RefundModeAllows(Code)) {
        ShowMessageBar("REFUND MODE ACTIVE", "USE CASH, CARD, CHEQUE OR CANCEL");
    } else {
        RunTradingFunctionCode(AButton);
    }
    return true;
}

void TfrmMainPOS::RunTradingFunctionCode(const TPosActionButton &AButton)
{
    const std::string Code = UpperText(AButton.FunctionCode);
    if (Code == "NEW_BILL") {
        OpenNewBill();
    } else if (Code == "OPEN_BILLS" || Code == "RESUME") {
        ShowOpenBills();
    } else if (Code == "TABLE_PLAN") {
        ShowTablePlan();
    } else if (Code == "STORE_TABLE" || Code == "SUSPEND") {
        StoreCurrentBillAtTable();
    } else if (Code == "KITCHEN_MESSAGE" || Code == "NOTES") {
        AddKitchenMessageToBill();
    } else if (StartsWith(Code, "DISCOUNT:")) {
        ApplyDiscountFunction(AButton.FunctionCode, AButton.Caption);
    } else if (Code == "ERROR_CORR") {
        RemoveSelectedLine();
    } else if (Code == "CANCEL") {
        CancelCurrentBill();
    } else if (Code == "CASH_OFF" || Code == "TENDER_CASH") {
        CashOffCurrentBill();
    } else if (Code == "CARD") {
        CardOffCurrentBill();
        FSale.Keypad().Clear();
    } else if (Code == "CHEQUE") {
        ChequeOffCurrentBill();
        FSale.Keypad().Clear();
    } else if (Code == "SUBTOTAL") {
        if (OnlineBillMutationBlocked())
            return;
        ShowOutcome(FSale.Subtotal());
    } else if (Code == "KEY_CLEAR") {
        ShowOutcome(FSale.ClearEntry());
    } else if (Code == "KEY_BACKSPACE") {
        KeypadBackspace();
    } else if (Code == "KEY_UP") {
        MoveRegisterSelection(-1);
    } else if (Code == "KEY_DOWN") {
        MoveRegisterSelection(1);
    } else if (Code == "KEY_DOT") {
        ShowOutcome(FSale.KeyDot());
    } else if (Code == "KEY_00") {
        ShowOutcome(FSale.KeyIn("00"));
    } else if (IsDigitKey(Code)) {
        ShowOutcome(FSale.KeyIn(Code.substr(4)));
    } else if (Code == "QUICK_5" || Code == "QUICK_10" || Code == "QUICK_20" ||
               Code == "QUICK_50") {
        QuickCashTender(Currency::FromUnits(std::stoi(Code.substr(6))));
    } else if (Code == "HOME") {
        ShowDefaultPage();
    } else if (Code == "PLU_LOOKUP") {
        LookupPlu();
    } else if (Code == "PROGRAM_PLU") {
        ProgramPlu();
    } else if (Code == "CUSTOMER" || Code == "LOYALTY" || Code == "ACCOUNT" || Code == "DEFER" ||
               Code == "VIEW_PLU") {
        ShowMessageBar(UpperText(AButton.Caption + " NOT READY"), "");
    } else if (Code == "NO_SALE") {
        DoNoSale();
    } else {
        ShowMessageBar(AButton.Caption, "");
    }
}

// --- keypad entry and register navigation ---

void TfrmMainPOS::KeypadBackspace()
{
    const TSaleOutcome Outcome = FSale.Backspace();
    if (!Outcome.Done) {
        RemoveSelectedLine();
        return;
    }
    ShowOutcome(Outcome);
}

void TfrmMainPOS::MoveRegisterSelection(int ADelta)
{
    if (grdBill && !FSale.Register().Rows.empty()) {
        const int Row = grdBill->currentRow();
        const int Target = Row + ADelta;
        if (Row >= 0 && Target >= 0 && Target < static_cast<int>(FSale.Register().Rows.size()))
            grdBill->setCurrentCell(Target, 0);
    }
    BillGridClick();
}

void TfrmMainPOS::ShowDefaultPage()
{
    SetCurrentPage(FStore.Catalog().GetDefaultPageCode());
}

// --- price query ---

void TfrmMainPOS::StartPriceQuery()
{
    if (!FSale.SignedOn())
        return;
    const TSaleOutcome Outcome = FSale.StartPriceQuery();
    ShowOutcome(Outcome);
    if (Outcome.Done)
        UpdatePriceQueryDisplay();
}

void TfrmMainPOS::ClearPriceQuery(bool ARefreshDisplay)
{
    const TSaleOutcome Outcome = FSale.CancelPriceQuery();
    if (!Outcome.Done || !ARefreshDisplay)
        return;
    RefreshBillGrid();
    UpdateTotals();
    UpdateContext();
    ShowOutcome(Outcome);
}

void TfrmMainPOS::HandlePriceQueryProduct(const TPosActionButton &AButton)
{
    const TSaleOutcome Outcome = FSale.PriceQueryProduct(AButton);
    ShowOutcome(Outcome);
    if (!Outcome.Done)
        return;
    UpdatePriceQueryDisplay();

    const TPosModifierArray AddOns =
        FStore.Modifiers().LoadActiveModifiersForProduct(FSale.PriceQuery().ProductId);
    if (AddOns.empty())
        return;
    ShowModifierQueryMenu(ModifierPickerLinks(), FSale.PriceQuery().ProductName, AddOns,
                          [this](const TPosModifier &AModifier) {
                              RunGuarded(
                                  [this, &AModifier] { PriceQueryModifierAdded(AModifier); });
                          });
    ShowMessageBar("PRICE QUERY", Money(FSale.PriceQuery().Total(), FStore.CurrencyCode()));
}

void TfrmMainPOS::PriceQueryModifierAdded(const TPosModifier &AModifier)
{
    const TSaleOutcome Outcome = FSale.PriceQueryModifier(AModifier);
    if (!Outcome.Done)
        return;
    ShowOutcome(Outcome);
    UpdatePriceQueryDisplay();
}

void TfrmMainPOS::UpdatePriceQueryDisplay()
{
    if (!FSale.PriceQuery().Active)
        return;
    FSale.BuildPriceQueryRows();
    ApplyRegisterRowsToGrid();
    UpdateTotals();
    UpdateContext();
}

// --- PLU lookup and programming ---

void TfrmMainPOS::LookupPlu()
{
    std::string Answer;
    if (!InputTextBox("PLU Lookup", "Enter the exact PLU code:", Answer))
        return;
    const std::string PluCode = TrimText(Answer);
    if (PluCode.empty()) {
        ShowMessageBar("ENTER A PLU CODE", "");
        return;
    }
    for (const TPosProduct &Product : FStore.Catalog().LoadActiveProducts()) {
        if (!SameTextIgnoringCase(TrimText(Product.PluCode), PluCode))
            continue;
        TPosActionButton Button;
        Button.ActionKind = pakProduct;
        Button.ProductId = Product.Id;
        Button.ProductPrice = Product.Price;
        Button.StockMultiplier = 1.0;
        Button.Caption = Product.Name;
        Button.HasPriceOverride = false;
        HandleActionButton(Button);
        return;
    }
    ShowMessageBar("PLU NOT FOUND", PluCode);
    ShowInformationBox("No active product has PLU code \"" + PluCode + "\".");
}

void TfrmMainPOS::ProgramPlu()
{
    if (!FSale.Clerk().IsManager) {
        ShowMessageBar("MANAGER ACCESS REQUIRED", "");
        return;
    }
    if (!EditPLUs(FStore))
        return;
    RenderActionPage();
    RefreshCurrentBill();
    ShowMessageBar("PLUS UPDATED", "");
}

// --- discounts and kitchen messages ---

void TfrmMainPOS::ApplyDiscountFunction(const std::string &AFunctionCode,
                                        const std::string &ACaption)
{
    if (!ShowRefusal(FSale.RefuseInRefundMode("DISCOUNT NOT AVAILABLE")))
        return;
    if (OnlineBillMutationBlocked() || SumUpBillMutationBlocked())
        return;
    const TSaleOutcome Outcome = FSale.ApplyDiscount(AFunctionCode, ACaption);
    ShowOutcome(Outcome);
    if (!Outcome.Done)
        return;
    RefreshCurrentBill();
    SelectRegisterRowForBillLine(Outcome.SelectLineId);
}

void TfrmMainPOS::AddKitchenMessageToBill()
{
    if (!FSale.SignedOn())
        return;
    if (FSale.Modes().Refund) {
        ShowMessageBar("REFUND MODE ACTIVE", "USE CASH, CARD, CHEQUE OR CANCEL");
        return;
    }
    EnsureCurrentBill();
    std::string MessageText;
    if (!InputKitchenMessage(MessageText))
        return;
    FStore.Sales().AddKitchenMessage(FSale.Bill().Id, MessageText);
    FSale.AppendJournalEvent("KITCHEN MESSAGE | Bill " +
                             std::to_string(FSale.Bill().Summary.DisplayBillNo) + " | " +
                             MessageText);
    RefreshCurrentBill();
    ShowMessageBar("KITCHEN MESSAGE ADDED", "");
}

// --- the manager and configuration menus ---

void TfrmMainPOS::ShowManagerMenu()
{
    // A clocked-out manager may still finish the day.
    if (!EnsureSignedOn("MANAGER SIGN ON REQUIRED") && !FSale.Clerk().RestrictedEndOfDayManager)
        return;
    if (!FSale.Clerk().IsManager) {
        ShowMessageBar("MANAGER ACCESS REQUIRED", "");
        return;
    }
    if (!FSale.Clerk().RestrictedEndOfDayManager) {
        RunManagerAction(SelectManagerAction(FStore));
        return;
    }
    const TManagerMenuAction Action = SelectEndOfDayManagerAction();
    if (Action == mmaNone)
        return;
    if (!ManagerActionAllowedWhileClockedOut(Action)) {
        ShowMessageBar("END OF DAY ACCESS ONLY", "");
        return;
    }
    RunManagerAction(Action);
}

void TfrmMainPOS::RunManagerAction(TManagerMenuAction AAction)
{
    // One read of the preferences for the whole action.
    const TPreferencesHold Hold(*this);
    const TAppPreferences Preferences = CurrentPreferences();
    switch (AAction) {
    case mmaOpenTill:
        OpenTillForDay();
        break;
    case mmaCashIn:
        RecordTillCashMovement("CASH_IN");
        break;
    case mmaCashOut:
        RecordTillCashMovement("CASH_OUT");
        break;
    case mmaCloseTill:
        CloseIncorrectTillOpening();
        break;
    case mmaRefund:
        if (EnsureTillOpenForTrading())
            StartRefundMode();
        break;
    case mmaXRead:
        RunXRead();
        break;
    case mmaZRead:
        if (Preferences.DailyReconciliationEnabled)
            RunReconciledZRead();
        else
            RunStandardZRead();
        break;
    case mmaReports:
        ShowReportsDialog(FStore, FServices.Printers());
        ShowMessageBar("REPORTS CLOSED", "");
        break;
    case mmaClockedInUsers:
        ManageClockedInUsers();
        break;
    case mmaNone:
        break;
    }
}

void TfrmMainPOS::ShowConfigMenu()
{
    if (!EnsureSignedOn("MANAGER SIGN ON REQUIRED"))
        return;
    if (!FSale.Clerk().IsManager) {
        ShowMessageBar("ADMIN ACCESS REQUIRED", "");
        return;
    }
    RunAdminAction(SelectAdminAction());
}

TModifierPickerLinks TfrmMainPOS::ModifierPickerLinks()
{
    TModifierPickerLinks Links;
    Links.FindModifier = [this](int32_t AModifierId, TPosModifier &AModifier) {
        return FStore.Modifiers().FindModifier(AModifierId, AModifier);
    };
    Links.AddToBillLine = [this](int32_t ABillLineId, int32_t AModifierId) {
        FStore.Sales().AddModifierToBillLine(ABillLineId, AModifierId, 1.0);
    };
    Links.CurrencyCode = FStore.CurrencyCode();
    return Links;
}

// --- call points of the units still to come ---

void TfrmMainPOS::ShowFunctionNotAvailable(const std::string &AFunctionName)
{
    ShowInformationBox(AFunctionName + " is not available on this till yet.");
}

void TfrmMainPOS::AgeCheckClick()
{
    if (!EnsureSignedOn("Please sign on to use the till."))
        return;
    TAgeCheckDetails Details;
    if (FSale.ClerkIsTrainee()) {
        if (InputAgeCheck(FStore.Clock(), Details))
            ShowMessageBar("TRAINING AGE CHECK", "NOT RECORDED");
        return;
    }
    if (!InputAgeCheck(FStore.Clock(), Details))
        return;
    int64_t RecordId = 0;
    try {
        RecordId = FStore.Sales().RecordAgeCheck(Details, FSale.Clerk().UserId, FSale.Bill().Id,
                                                 FSale.Clerk().UserName);
    } catch (const std::exception &Error) {
        ShowErrorBox(std::string("The age check was not saved. ") + Error.what());
        return;
    }
    // The row is saved from here on: calling it unsaved would have the clerk record it twice.
    try {
        FSale.AppendJournalEvent("AGE CHECK | Record " + std::to_string(RecordId) + " | " +
                                 Details.Outcome);
    } catch (const std::exception &Error) {
        ShowErrorBox(std::string("The age check was saved, but the sales journal was not "
                                 "written. ") +
                     Error.what());
    }
    FServices.BackOffice().RequestSync();
    ShowMessageBar("AGE CHECK SAVED", Details.Outcome);
}
