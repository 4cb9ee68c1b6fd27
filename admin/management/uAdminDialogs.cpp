// Entry procedures of the management screens. The screens arrive one by one; until a screen
// is installed its entry procedure tells the clerk so and reports that nothing was chosen or
// stored, so the till carries on as after a cancel.
#include "uAdminDialogs.h"

#include "uPosDialogs.h"

#include <QApplication>
#include <QString>
#include <QWidget>

void ShowScreenNotAvailable(const std::string &AScreenName)
{
    // Modal over whichever window the clerk is working in.
    QWidget *Owner = QApplication::activeWindow();
    ShowTouchMessageBox(Owner, QMessageBox::Information, "Zelko EPOS",
                        QString::fromStdString(AScreenName + " is not available on this till yet."),
                        QMessageBox::Ok);
}

bool ScreenNotInstalled(const std::string &AScreenName)
{
    ShowScreenNotAvailable(AScreenName);
    return false;
}

void ShowReportsDialog()
{
    ShowScreenNotAvailable("Reports");
}

bool StockIn(int32_t /*AUserId*/, const std::string & /*AUserName*/)
{
    return ScreenNotInstalled("Stock In");
}

bool Waste(int32_t /*AUserId*/, const std::string & /*AUserName*/)
{
    return ScreenNotInstalled("Waste");
}

bool TransferStock(int32_t /*AUserId*/, const std::string & /*AUserName*/)
{
    return ScreenNotInstalled("Transfer Stock");
}
