// The clerk session on screen: the guard other keys pass, a clerk change drawn, the idle
// sign-off's watch on input and dialogs, and the message boxes. Who may sign on, the sign-on
// keypad, the clock-in/out key, the compulsory clock-in, training mode, the open-till guard and
// when a clerk is signed off are the sale session's rules.
#include "uMainPOS.h"

#include "uIdleInput.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QTableWidget>

// --- sign-on and sign-off ---

void TfrmMainPOS::ShowClerkOutcome(const TSaleOutcome &AOutcome)
{
    if (AOutcome.DetachTradingView)
        ShowTradingViewDetached();
    if (AOutcome.ClerkChanged) {
        UpdateHeader();
        UpdateContext();
    }
    ShowOutcome(AOutcome);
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

void TfrmMainPOS::IdleLogoutTick()
{
    // A dialog in front of the screen stops the idle sign-off.
    if (QApplication::activeModalWidget())
        return;
    const QWidget *Active = QApplication::activeWindow();
    if (Active && Active != this)
        return;
    uint32_t LastInput = 0;
    const TIdleInput &Idle = FServices.IdleInput();
    if (!Idle.LastInputTick(LastInput))
        return;
    DrawSale(FSale.Staff().SignOffWhenDue(
        socIdle, [this] { return CurrentPreferences(); },
        IdleMillisecondsSince(LastInput, Idle.CurrentInputTick())));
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
