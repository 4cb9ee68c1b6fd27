// The answer of a screen that is not installed on this till: the clerk is told so and the till
// carries on as after a cancel.
#include "uAdminDialogs.h"

#include "uPosDialogs.h"

#include <QApplication>
#include <QString>
#include <QWidget>

void ShowScreenNotAvailable(const std::string &AScreenName)
{
    // Modal over whichever window the clerk is working in.
    QWidget *Owner = QApplication::activeWindow();
    ShowTouchMessageBox(Owner, QMessageBox::Information, PROGRAM_TITLE,
                        QString::fromStdString(AScreenName + " is not available on this till yet."),
                        QMessageBox::Ok);
}

bool ScreenNotInstalled(const std::string &AScreenName)
{
    ShowScreenNotAvailable(AScreenName);
    return false;
}
