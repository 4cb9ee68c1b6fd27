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
TSaleSession::TManagerAction SessionManagerAction(TManagerMenuAction AChosen)
{
    switch (AChosen) {
    case mmaNone:
        break;
    case mmaOpenTill:
        return TSaleSession::maOpenTill;
    case mmaCashIn:
        return TSaleSession::maCashIn;
    case mmaCashOut:
        return TSaleSession::maCashOut;
    case mmaCloseTill:
        return TSaleSession::maCancelTillOpening;
    case mmaRefund:
        return TSaleSession::maRefund;
    case mmaXRead:
        return TSaleSession::maXRead;
    case mmaZRead:
        return TSaleSession::maZRead;
    case mmaReports:
        return TSaleSession::maReports;
    case mmaClockedInUsers:
        return TSaleSession::maClockedInUsers;
    }
    return TSaleSession::maNone;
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
    FDialogs.Draw(FSale.PressProduct(AButton, CurrentPreferences(), FDialogs));
}

void TfrmMainPOS::HandleModifierButton(const TPosActionButton &AButton)
{
    if (!EnsureSignedOn() || !EnsureTillOpenForTrading())
        return;
    const TSaleOutcome Outcome = FSale.AddOnKey(AButton);
    if (Outcome.Done) {
        RefreshCurrentBill();
        SelectRegisterRowForBillLine(Outcome.SelectLineId);
    }
    ShowOutcome(Outcome);
}

// --- function codes ---

bool TfrmMainPOS::RunFunctionCode(const TPosActionButton &AButton)
{
    TSaleSession::TFunctionKey Key =
        TSaleSession::FunctionKeyOf(AButton.FunctionCode, AButton.Caption);

    // Keys that work with nobody signed on.
    switch (Key.Kind) {
    case TSaleSession::fkClockInOut:
        ClockInOutClick();
        return true;
    case TSaleSession::fkSignOn:
        SignOnAgain();
        return true;
    case TSaleSession::fkConfigMenu:
        ShowConfigMenu();
        return true;
    case TSaleSession::fkManagerMenu:
        ShowManagerMenu();
        return true;
    default:
        break;
    }

    // The menus above may save the preferences; no key below does.
    const TPreferencesHold Hold(*this);
    if (!EnsureSignedOn())
        return false;
    if (FSale.FunctionNeedsOpenTill(AButton.FunctionCode) && !EnsureTillOpenForTrading())
        return false;
    if (ShowRefusal(FSale.FunctionKeyInMode(Key)))
        RunFunctionKey(Key, AButton);
    return true;
}

void TfrmMainPOS::RunFunctionKey(const TSaleSession::TFunctionKey &AKey,
                                 const TPosActionButton &AButton)
{
    switch (AKey.Kind) {
    case TSaleSession::fkRefund:
        StartRefundMode();
        break;
    case TSaleSession::fkPriceQuery:
        StartPriceQuery();
        break;
    case TSaleSession::fkPrintPreviousReceipt:
        PrintPreviousReceipt();
        break;
    case TSaleSession::fkAgeCheck:
        AgeCheckClick();
        break;
    case TSaleSession::fkCancelTender:
        CancelTenderClick();
        break;
    case TSaleSession::fkBookings:
        BookingsClick();
        break;
    case TSaleSession::fkCancelPriceQuery:
        ClearPriceQuery(true);
        break;
    case TSaleSession::fkCancelRefund:
        CancelRefundMode(true);
        break;
    case TSaleSession::fkNewBill:
        OpenNewBill();
        break;
    case TSaleSession::fkOpenBills:
        ShowOpenBills();
        break;
    case TSaleSession::fkTablePlan:
        ShowTablePlan();
        break;
    case TSaleSession::fkStoreTable:
        StoreCurrentBillAtTable();
        break;
    case TSaleSession::fkKitchenMessage:
        AddKitchenMessageToBill();
        break;
    case TSaleSession::fkDiscount:
        ApplyDiscountFunction(AButton.FunctionCode, AButton.Caption);
        break;
    case TSaleSession::fkErrorCorrect:
        RemoveSelectedLine();
        break;
    case TSaleSession::fkCancelBill:
        CancelCurrentBill();
        break;
    case TSaleSession::fkCash:
        CashOffCurrentBill();
        break;
    case TSaleSession::fkCard:
        CardOffCurrentBill();
        break;
    case TSaleSession::fkCheque:
        ChequeOffCurrentBill();
        break;
    case TSaleSession::fkSubtotal:
        ShowOutcome(FSale.SubtotalKey());
        break;
    case TSaleSession::fkClearEntry:
        ShowOutcome(FSale.ClearEntry());
        break;
    case TSaleSession::fkBackspace:
        KeypadBackspace();
        break;
    case TSaleSession::fkUp:
        MoveRegisterSelection(-1);
        break;
    case TSaleSession::fkDown:
        MoveRegisterSelection(1);
        break;
    case TSaleSession::fkDot:
        ShowOutcome(FSale.KeyDot());
        break;
    case TSaleSession::fkKeyIn:
        ShowOutcome(FSale.KeyIn(AKey.Digits));
        break;
    case TSaleSession::fkQuickCash:
        QuickCashTender(AKey.Amount);
        break;
    case TSaleSession::fkHome:
        ShowDefaultPage();
        break;
    case TSaleSession::fkPluLookup:
        LookupPlu();
        break;
    case TSaleSession::fkProgramPlu:
        ProgramPlu();
        break;
    case TSaleSession::fkNoSale:
        DoNoSale();
        break;
    case TSaleSession::fkMessage:
        ShowOutcome(AKey.Message);
        break;
    case TSaleSession::fkClockInOut:
    case TSaleSession::fkSignOn:
    case TSaleSession::fkConfigMenu:
    case TSaleSession::fkManagerMenu:
        break;
    }
    FSale.FinishFunctionKey(AKey);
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
        // From the row the clerk sees selected; the grid's own current row only while none is.
        int Row = FSale.SelectedRegisterRow();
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
    TPosActionButton Button;
    if (ShowRefusal(FSale.FindPluKey(Answer, Button)))
        HandleActionButton(Button);
}

void TfrmMainPOS::ProgramPlu()
{
    if (!ShowRefusal(FSale.CheckProgramPlu()))
        return;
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
    const TSaleOutcome Outcome = FSale.DiscountKey(AFunctionCode, ACaption);
    ShowOutcome(Outcome);
    if (!Outcome.Done)
        return;
    RefreshCurrentBill();
    SelectRegisterRowForBillLine(Outcome.SelectLineId);
}

void TfrmMainPOS::AddKitchenMessageToBill()
{
    if (!ShowRefusal(FSale.CheckKitchenMessage()))
        return;
    EnsureCurrentBill();
    std::string MessageText;
    if (!InputKitchenMessage(MessageText))
        return;
    const TSaleOutcome Outcome = FSale.AddKitchenMessage(MessageText);
    RefreshCurrentBill();
    ShowOutcome(Outcome);
}

// --- the manager and configuration menus ---

void TfrmMainPOS::ShowManagerMenu()
{
    if (!ShowRefusal(FSale.CheckManagerMenu(EnsureSignedOn("MANAGER SIGN ON REQUIRED"))))
        return;
    const TManagerMenuAction Chosen = FSale.Clerk().RestrictedEndOfDayManager
                                          ? SelectEndOfDayManagerAction()
                                          : SelectManagerAction(FStore);
    // One read of the preferences for the whole action.
    const TPreferencesHold Hold(*this);
    TSaleSession::TManagerAction Action = TSaleSession::maNone;
    if (ShowRefusal(FSale.ManagerActionToRun(
            SessionManagerAction(Chosen), CurrentPreferences().DailyReconciliationEnabled, Action)))
        RunManagerAction(Action);
}

void TfrmMainPOS::RunManagerAction(TSaleSession::TManagerAction AAction)
{
    switch (AAction) {
    case TSaleSession::maOpenTill:
        OpenTillForDay();
        break;
    case TSaleSession::maCashIn:
    case TSaleSession::maCashOut:
        RecordTillCashMovement(AAction);
        break;
    case TSaleSession::maCancelTillOpening:
        CloseIncorrectTillOpening();
        break;
    case TSaleSession::maRefund:
        StartRefundMode();
        break;
    case TSaleSession::maXRead:
        RunXRead();
        break;
    case TSaleSession::maZRead:
        RunStandardZRead();
        break;
    case TSaleSession::maReconciledZRead:
        RunReconciledZRead();
        break;
    case TSaleSession::maReports:
        ShowReportsDialog(FStore, FServices.Printers());
        ShowMessageBar("REPORTS CLOSED", "");
        break;
    case TSaleSession::maClockedInUsers:
        ManageClockedInUsers();
        break;
    case TSaleSession::maNone:
        break;
    }
}

void TfrmMainPOS::ShowConfigMenu()
{
    if (!EnsureSignedOn("MANAGER SIGN ON REQUIRED") || !ShowRefusal(FSale.CheckConfigMenu()))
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
    const TSaleOutcome Saved = FSale.SaveAgeCheck(Details, RecordId);
    if (!ShowRefusal(Saved))
        return;
    ShowOutcome(FSale.JournalAgeCheck(RecordId, Details));
    if (Saved.RequestSync)
        FServices.BackOffice().RequestSync();
    ShowOutcome(Saved);
}
