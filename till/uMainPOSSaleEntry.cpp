// Sale entry: the dispatch of every grid touch. Menu buttons change the page, product buttons
// ring up (or price) a product with its options and add-ons, modifier buttons add an add-on
// to the selected line, and function buttons run the key the sale session reads from their
// code: the keys that need no clerk, then the guards, then whatever the price query or refund
// mode lets through.
#include "uMainPOS.h"

#include "uAgeCheckDialog.h"
#include "uCatalogStore.h"
#include "uEditorDialogs.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QTableWidget>

namespace {

// The manager menu's button as the session names the action.
TManagerAction SessionManagerAction(TManagerMenuAction AChosen)
{
    switch (AChosen) {
    case mmaNone:
        break;
    case mmaOpenTill:
        return maOpenTill;
    case mmaCashIn:
        return maCashIn;
    case mmaCashOut:
        return maCashOut;
    case mmaCloseTill:
        return maCancelTillOpening;
    case mmaRefund:
        return maRefund;
    case mmaXRead:
        return maXRead;
    case mmaZRead:
        return maZRead;
    case mmaReports:
        return maReports;
    case mmaClockedInUsers:
        return maClockedInUsers;
    }
    return maNone;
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
    if (!EnsureSignedOn())
        return;
    SetCurrentPage(AButton.TargetPage);
}

void TfrmMainPOS::HandleProductButton(const TPosActionButton &AButton)
{
    if (!EnsureSignedOn())
        return;
    FDialogs.Draw(FSale.Entry().PressProduct(AButton, CurrentPreferences(), FDialogs));
}

void TfrmMainPOS::HandleModifierButton(const TPosActionButton &AButton)
{
    if (!EnsureSignedOn() || !EnsureTillOpenForTrading())
        return;
    const TSaleOutcome Outcome = FSale.Entry().AddOnKey(AButton);
    if (Outcome.Done) {
        RefreshCurrentBill();
        SelectRegisterRowForBillLine(Outcome.SelectLineId);
    }
    ShowOutcome(Outcome);
}

// --- function codes ---

bool TfrmMainPOS::RunFunctionCode(const TPosActionButton &AButton)
{
    TFunctionKey Key = TSaleEntry::FunctionKeyOf(AButton.FunctionCode, AButton.Caption);

    // Keys that work with nobody signed on.
    switch (Key.Kind) {
    case fkClockInOut:
        ClockInOutClick();
        return true;
    case fkSignOn:
        SignOnAgain();
        return true;
    case fkConfigMenu:
        ShowConfigMenu();
        return true;
    case fkManagerMenu:
        ShowManagerMenu();
        return true;
    default:
        break;
    }

    // The menus above may save the preferences; no key below does.
    const TPreferencesHold Hold(*this);
    if (!EnsureSignedOn())
        return false;
    if (FSale.Staff().FunctionNeedsOpenTill(AButton.FunctionCode) && !EnsureTillOpenForTrading())
        return false;
    if (ShowRefusal(FSale.Entry().FunctionKeyInMode(Key)))
        RunFunctionKey(Key, AButton);
    return true;
}

void TfrmMainPOS::RunFunctionKey(const TFunctionKey &AKey, const TPosActionButton &AButton)
{
    switch (AKey.Kind) {
    case fkRefund:
        StartRefundMode();
        break;
    case fkPriceQuery:
        StartPriceQuery();
        break;
    case fkPrintPreviousReceipt:
        PrintPreviousReceipt();
        break;
    case fkAgeCheck:
        AgeCheckClick();
        break;
    case fkCancelTender:
        CancelTenderClick();
        break;
    case fkBookings:
        BookingsClick();
        break;
    case fkCancelPriceQuery:
        ClearPriceQuery(true);
        break;
    case fkCancelRefund:
        CancelRefundMode(true);
        break;
    case fkNewBill:
        OpenNewBill();
        break;
    case fkOpenBills:
        ShowOpenBills();
        break;
    case fkTablePlan:
        ShowTablePlan();
        break;
    case fkStoreTable:
        StoreCurrentBillAtTable();
        break;
    case fkKitchenMessage:
        AddKitchenMessageToBill();
        break;
    case fkDiscount:
        ApplyDiscountFunction(AButton.FunctionCode, AButton.Caption);
        break;
    case fkErrorCorrect:
        RemoveSelectedLine();
        break;
    case fkCancelBill:
        CancelCurrentBill();
        break;
    case fkCash:
        CashOffCurrentBill();
        break;
    case fkCard:
        CardOffCurrentBill();
        break;
    case fkCheque:
        ChequeOffCurrentBill();
        break;
    case fkSubtotal:
        ShowOutcome(FSale.Entry().SubtotalKey());
        break;
    case fkClearEntry:
        ShowOutcome(FSale.Entry().ClearEntry());
        break;
    case fkBackspace:
        KeypadBackspace();
        break;
    case fkUp:
        MoveRegisterSelection(-1);
        break;
    case fkDown:
        MoveRegisterSelection(1);
        break;
    case fkDot:
        ShowOutcome(FSale.Entry().KeyDot());
        break;
    case fkKeyIn:
        ShowOutcome(FSale.Entry().KeyIn(AKey.Digits));
        break;
    case fkQuickCash:
        QuickCashTender(AKey.Amount);
        break;
    case fkHome:
        ShowDefaultPage();
        break;
    case fkPluLookup:
        LookupPlu();
        break;
    case fkProgramPlu:
        ProgramPlu();
        break;
    case fkNoSale:
        DoNoSale();
        break;
    case fkMessage:
        ShowOutcome(AKey.Message);
        break;
    case fkClockInOut:
    case fkSignOn:
    case fkConfigMenu:
    case fkManagerMenu:
        break;
    }
    FSale.Entry().FinishFunctionKey(AKey);
}

// --- keypad entry and register navigation ---

void TfrmMainPOS::KeypadBackspace()
{
    const TSaleOutcome Outcome = FSale.Entry().Backspace();
    if (!Outcome.Done) {
        RemoveSelectedLine();
        return;
    }
    ShowOutcome(Outcome);
}

void TfrmMainPOS::MoveRegisterSelection(int ADelta)
{
    if (grdBill && !FSale.Register().Rows.empty()) {
        // From the row the clerk sees selected; the grid's own current row only while none is.
        int Row = FSale.CurrentBill().SelectedRegisterRow();
        if (Row < 0)
            Row = grdBill->currentRow();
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
    const TSaleOutcome Outcome = FSale.Entry().StartPriceQuery();
    ShowOutcome(Outcome);
    if (Outcome.Done)
        UpdatePriceQueryDisplay();
}

void TfrmMainPOS::ClearPriceQuery(bool ARefreshDisplay)
{
    const TSaleOutcome Outcome = FSale.Entry().CancelPriceQuery();
    if (!Outcome.Done || !ARefreshDisplay)
        return;
    RefreshBillGrid();
    UpdateTotals();
    UpdateContext();
    ShowOutcome(Outcome);
}

void TfrmMainPOS::UpdatePriceQueryDisplay()
{
    if (!FSale.PriceQuery().Active)
        return;
    FSale.Entry().BuildPriceQueryRows();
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
    TPosActionButton Button;
    if (ShowRefusal(FSale.Entry().FindPluKey(Answer, Button)))
        HandleActionButton(Button);
}

void TfrmMainPOS::ProgramPlu()
{
    if (!ShowRefusal(FSale.Staff().CheckProgramPlu()))
        return;
    if (!FEditors.EditPLUs())
        return;
    RenderActionPage();
    RefreshCurrentBill();
    ShowMessageBar("PLUS UPDATED", "");
}

// --- discounts and kitchen messages ---

void TfrmMainPOS::ApplyDiscountFunction(const std::string &AFunctionCode,
                                        const std::string &ACaption)
{
    const TSaleOutcome Outcome = FSale.Entry().DiscountKey(AFunctionCode, ACaption);
    ShowOutcome(Outcome);
    if (!Outcome.Done)
        return;
    RefreshCurrentBill();
    SelectRegisterRowForBillLine(Outcome.SelectLineId);
}

void TfrmMainPOS::AddKitchenMessageToBill()
{
    if (!ShowRefusal(FSale.Entry().CheckKitchenMessage()))
        return;
    EnsureCurrentBill();
    std::string MessageText;
    if (!InputKitchenMessage(MessageText))
        return;
    const TSaleOutcome Outcome = FSale.Entry().AddKitchenMessage(MessageText);
    RefreshCurrentBill();
    ShowOutcome(Outcome);
}

// --- the manager and configuration menus ---

void TfrmMainPOS::ShowManagerMenu()
{
    if (!ShowRefusal(FSale.Staff().CheckManagerMenu(EnsureSignedOn("MANAGER SIGN ON REQUIRED"))))
        return;
    const TManagerMenuAction Chosen = FSale.Clerk().RestrictedEndOfDayManager
                                          ? SelectEndOfDayManagerAction()
                                          : SelectManagerAction(FStore);
    // One read of the preferences for the whole action.
    const TPreferencesHold Hold(*this);
    TManagerAction Action = maNone;
    if (ShowRefusal(FSale.TillDay().ManagerActionToRun(
            SessionManagerAction(Chosen), CurrentPreferences().DailyReconciliationEnabled, Action)))
        RunManagerAction(Action);
}

void TfrmMainPOS::RunManagerAction(TManagerAction AAction)
{
    switch (AAction) {
    case maOpenTill:
        OpenTillForDay();
        break;
    case maCashIn:
    case maCashOut:
        RecordTillCashMovement(AAction);
        break;
    case maCancelTillOpening:
        CloseIncorrectTillOpening();
        break;
    case maRefund:
        StartRefundMode();
        break;
    case maXRead:
        RunXRead();
        break;
    case maZRead:
        RunStandardZRead();
        break;
    case maReconciledZRead:
        RunReconciledZRead();
        break;
    case maReports:
        ShowReportsDialog(FStore, FServices.Printers());
        ShowMessageBar("REPORTS CLOSED", "");
        break;
    case maClockedInUsers:
        ManageClockedInUsers();
        break;
    case maNone:
        break;
    }
}

void TfrmMainPOS::ShowConfigMenu()
{
    if (!EnsureSignedOn("MANAGER SIGN ON REQUIRED") ||
        !ShowRefusal(FSale.Staff().CheckConfigMenu()))
        return;
    RunAdminAction(SelectAdminAction());
}

// --- call points of the units still to come ---

void TfrmMainPOS::ShowFunctionNotAvailable(const std::string &AFunctionName)
{
    ShowInformationBox(AFunctionName + " is not available on this till yet.");
}

void TfrmMainPOS::AgeCheckClick()
{
    if (!EnsureSignedOn())
        return;
    TAgeCheckDetails Details;
    if (!InputAgeCheck(FStore.Clock(), Details))
        return;
    int64_t RecordId = 0;
    const TSaleOutcome Saved = FSale.Entry().SaveAgeCheck(Details, RecordId);
    if (!ShowRefusal(Saved))
        return;
    ShowOutcome(FSale.Entry().JournalAgeCheck(RecordId, Details));
    if (Saved.RequestSync)
        FServices.BackOffice().RequestSync();
    ShowOutcome(Saved);
}
