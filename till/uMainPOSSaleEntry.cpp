// Sale entry: every grid touch is one call into the sale session, which runs the guards, the
// keypad, product, add-on and entry keys and asks through the dialog port; a key of another
// concept, a menu or a move on the register comes back here to run. A menu tile the session
// let through changes the page.
#include "uMainPOS.h"

#include "uCatalogStore.h"
#include "uEditorDialogs.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QTableWidget>

// --- dispatch ---

void TfrmMainPOS::HandleActionButton(const TPosActionButton &AButton)
{
    // The menus and the sign-on keypad may save the preferences; no other touch does, so the
    // rest read them once.
    const TFunctionKeyKind Kind =
        AButton.ActionKind == pakFunction
            ? TSaleEntry::FunctionKeyOf(AButton.FunctionCode, AButton.Caption).Kind
            : fkMessage;
    std::optional<TPreferencesHold> Hold;
    if (Kind != fkClockInOut && Kind != fkSignOn && Kind != fkConfigMenu && Kind != fkManagerMenu)
        Hold.emplace(*this);
    const TSaleDraw Draw =
        FSale.Entry().Press(AButton, CurrentPreferences(), FDialogs,
                            [this](const TFunctionKey &AKey) { RunOtherKey(AKey); });
    DrawSale(Draw);
    if (AButton.ActionKind == pakMenu && Draw.Outcome.Done)
        SetCurrentPage(AButton.TargetPage);
}

void TfrmMainPOS::RunOtherKey(const TFunctionKey &AKey)
{
    switch (AKey.Kind) {
    case fkConfigMenu:
        ShowConfigMenu();
        break;
    case fkManagerMenu:
        ShowManagerMenu();
        break;
    case fkRefund:
        StartRefundMode();
        break;
    case fkPrintPreviousReceipt:
        PrintPreviousReceipt();
        break;
    case fkCancelTender:
        CancelTenderClick();
        break;
    case fkBookings:
        BookingsClick();
        break;
    case fkCancelRefund:
        CancelRefundMode();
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
    case fkErrorCorrect:
        RemoveSelectedLine();
        break;
    case fkCancelBill:
        CancelCurrentBill();
        break;
    case fkCash:
    case fkCheque:
    case fkQuickCash:
        PressTenderKey(AKey);
        break;
    case fkCard:
        CardOffCurrentBill();
        break;
    case fkUp:
        MoveRegisterSelection(-1);
        break;
    case fkDown:
        MoveRegisterSelection(1);
        break;
    case fkHome:
        ShowDefaultPage();
        break;
    case fkProgramPlu:
        ProgramPlu();
        break;
    case fkNoSale:
        DoNoSale();
        break;
    default:
        // The session runs the keys of sale entry itself.
        break;
    }
}

void TfrmMainPOS::PressToolKey(const char *AFunctionCode, const char *ACaption)
{
    // The trade tools are the grid's keys of the same code, guards and all.
    TPosActionButton Button;
    Button.ActionKind = pakFunction;
    Button.FunctionCode = AFunctionCode;
    Button.Caption = ACaption;
    HandleActionButton(Button);
}

// --- register navigation ---

void TfrmMainPOS::MoveRegisterSelection(int ADelta)
{
    if (grdBill && !FSale.Register().Rows.empty()) {
        // From the row the clerk sees selected; the grid's own current row only while none is.
        int Row = FSale.Register().SelectedRow();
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

// --- programming PLUs ---

void TfrmMainPOS::ProgramPlu()
{
    const TSaleDraw Allowed = FSale.Staff().Check(scProgramPlu, CurrentPreferences(), FDialogs);
    DrawSale(Allowed);
    if (!Allowed.Outcome.Done)
        return;
    if (!FEditors.EditPLUs())
        return;
    RenderActionPage();
    RefreshCurrentBill();
    ShowMessageBar("PLUS UPDATED", "");
}

// --- the manager and configuration menus ---

void TfrmMainPOS::ShowManagerMenu()
{
    // One read of the preferences for the whole action.
    const TPreferencesHold Hold(*this);
    FinishManagerAction(FSale.TillDay().PressManagerMenu(CurrentPreferences(), FDialogs));
}

void TfrmMainPOS::ShowConfigMenu()
{
    const TSaleDraw Allowed = FSale.Staff().Check(scConfigMenu, CurrentPreferences(), FDialogs);
    DrawSale(Allowed);
    if (!Allowed.Outcome.Done)
        return;
    RunAdminAction(SelectAdminAction());
}

// --- call points of the units still to come ---

void TfrmMainPOS::ShowFunctionNotAvailable(const std::string &AFunctionName)
{
    ShowInformationBox(AFunctionName + " is not available on this till yet.");
}
