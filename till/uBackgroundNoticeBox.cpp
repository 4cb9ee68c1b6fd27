#include "uBackgroundNoticeBox.h"

#include "uLog.h"
#include "uPosDialogs.h"

TBackgroundNoticeBox::~TBackgroundNoticeBox()
{
    delete FBox.data();
}

void TBackgroundNoticeBox::Show(TBackOfficeNoticeLevel ALevel, const std::string &ATitle,
                                const std::string &AText, const std::string &ASource)
{
    if (FBox) {
        LogWarning(ASource + ": " + ATitle + ": " + AText);
        return;
    }
    auto *Box = new QMessageBox(
        ALevel == TBackOfficeNoticeLevel::Error ? QMessageBox::Critical : QMessageBox::Warning,
        QString::fromStdString(ATitle), QString::fromStdString(AText), QMessageBox::Ok);
    Box->setObjectName("BackgroundNoticeBox");
    Box->setAttribute(Qt::WA_DeleteOnClose);
    // In front of the screen as any message box, but shown rather than run: the caller is a
    // timer's work that must keep its cycle.
    Box->setWindowModality(Qt::ApplicationModal);
    ApplyTouchMessageBoxLook(Box);
    FBox = Box;
    Box->show();
}

TBackOfficeNotify TBackgroundNoticeBox::Notify()
{
    return [this](TBackOfficeNoticeLevel ALevel, const std::string &ATitle,
                  const std::string &AText) { Show(ALevel, ATitle, AText); };
}
