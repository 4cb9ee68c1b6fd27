// The clerk session on screen: the sign-on keypad, the guards every till action passes, the
// idle sign-off's watch on input and dialogs, the clock-in/out box and the message boxes. Who
// may sign on, the compulsory clock-in, training mode, the open-till guard and when a clerk is
// signed off are the sale session's rules.
#include "uMainPOS.h"

#include "uIdleInput.h"
#include "uLoginForm.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QTableWidget>

#include <memory>

// --- guards ---

bool TfrmMainPOS::EnsureSignedOn(const std::string &AMessage)
{
    if (!FSale.SignedOn()) {
        ShowMessageBar(AMessage, "");
        SignOnAgain();
        return FSale.Staff().ClerkMayTrade();
    }
    const TSaleOutcome Outcome =
        FSale.Staff().CheckSignedOnClerk(CurrentPreferences().TillGroupNumber);
    ShowClerkOutcome(Outcome);
    return Outcome.Done;
}

bool TfrmMainPOS::EnsureTillOpenForTrading()
{
    return ShowRefusal(
        FSale.Staff().RequireOpenTill(CurrentPreferences().DailyReconciliationEnabled));
}

// --- sign-on and sign-off ---

void TfrmMainPOS::ClearSignedOnClerk()
{
    ShowClerkOutcome(FSale.Staff().SignOff());
}

void TfrmMainPOS::ShowClerkOutcome(const TSaleOutcome &AOutcome)
{
    if (AOutcome.DetachTradingView)
        DetachTradingViewForRestrictedManager();
    if (AOutcome.ClerkChanged) {
        UpdateHeader();
        UpdateContext();
    }
    ShowOutcome(AOutcome);
}

void TfrmMainPOS::SignOnAgain()
{
    {
        const TSaleOutcome Outcome = FSale.Staff().SignOffWithKeypad();
        if (Outcome.Done) {
            UpdateKeypadDisplay();
            ShowClerkOutcome(Outcome);
            return;
        }
    }

    TSignOnAnswer Answer;
    {
        const auto Login = std::make_unique<TfrmLogin>(FStore, nullptr);
        if (Login->exec() != QDialog::Accepted) {
            ShowOutcome(FSale.Staff().SignOnCancelled());
            return;
        }
        Answer.UserId = Login->UserId();
        Answer.UserNumber = Login->UserNumber();
        Answer.Name = Login->DisplayName();
        Answer.IsManager = Login->IsManager();
    }

    const TSaleOutcome Outcome = FSale.Staff().SignOn(Answer, CurrentPreferences().TillGroupNumber);
    if (!Outcome.Done) {
        ShowOutcome(Outcome);
        return;
    }
    if (FSale.Staff().TakeUpTill(Outcome))
        ShowTradingViewDetached();
    RefreshBillGrid();
    UpdateTotals();
    ShowOutcome(Outcome);
    UpdateHeader();
    UpdateContext();
}

void TfrmMainPOS::DetachTradingViewForRestrictedManager()
{
    FSale.Staff().DetachTradingView();
    ShowTradingViewDetached();
}

void TfrmMainPOS::ShowTradingViewDetached()
{
    RefreshBillGrid();
    UpdateTotals();
    UpdateKeypadDisplay();
    UpdateContext();
    // The header must not keep naming a bill that is no longer on screen.
    UpdateHeader();
}

void TfrmMainPOS::ApplyPostOrderSignOff()
{
    if (!FSale.SignedOn())
        return;
    const TSaleOutcome Outcome =
        FSale.Staff().SignOffAfterOrder(CurrentPreferences().ClerkSignOffAfterOrder);
    if (Outcome.Done)
        ShowClerkOutcome(Outcome);
}

void TfrmMainPOS::IdleLogoutTick()
{
    if (!FSale.Staff().IdleSignOffWatched())
        return;
    // A dialog in front of the screen stops the idle sign-off.
    if (QApplication::activeModalWidget())
        return;
    const QWidget *Active = QApplication::activeWindow();
    if (Active && Active != this)
        return;
    const int32_t Seconds = CurrentPreferences().ClerkIdleLogoutSeconds;
    uint32_t LastInput = 0;
    const TIdleInput &Idle = FServices.IdleInput();
    if (!Idle.LastInputTick(LastInput))
        return;
    const TSaleOutcome Outcome = FSale.Staff().IdleSignOff(
        Seconds, IdleMillisecondsSince(LastInput, Idle.CurrentInputTick()));
    if (Outcome.Done)
        ShowClerkOutcome(Outcome);
}

void TfrmMainPOS::ClockInOutClick()
{
    std::string Answer;
    if (!InputNumberBox("Clock In/Out", "Clerk No.", Answer))
        return;
    const TSaleOutcome Outcome = FSale.Staff().ToggleAttendance(Answer);
    ShowOutcome(Outcome);
    if (Outcome.RequestSync)
        FServices.BackOffice().RequestSync();
}

// --- message boxes ---

void TfrmMainPOS::ShowWarningBox(const std::string &AText)
{
    ShowTouchMessageBox(this, QMessageBox::Warning, windowTitle(), QString::fromStdString(AText),
                        QMessageBox::Ok);
}

void TfrmMainPOS::ShowInformationBox(const std::string &AText)
{
    ShowTouchMessageBox(this, QMessageBox::Information, windowTitle(),
                        QString::fromStdString(AText), QMessageBox::Ok);
}

void TfrmMainPOS::ShowErrorBox(const std::string &AText)
{
    ShowTouchMessageBox(this, QMessageBox::Critical, windowTitle(), QString::fromStdString(AText),
                        QMessageBox::Ok);
}

bool TfrmMainPOS::ConfirmBox(const std::string &AText)
{
    return ShowTouchMessageBox(this, QMessageBox::Question, windowTitle(),
                               QString::fromStdString(AText), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

// A touch-only till has no keyboard for the toolkit's own input box.
bool TfrmMainPOS::InputTextBox(const std::string &ATitle, const std::string &APrompt,
                               std::string &AValue)
{
    return InputTextPrompt(ATitle, APrompt, AValue);
}

bool TfrmMainPOS::InputNumberBox(const std::string &ATitle, const std::string &APrompt,
                                 std::string &AValue)
{
    return InputNumberPrompt(ATitle, APrompt, AValue);
}
