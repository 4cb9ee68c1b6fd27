// The standard frame of the touch dialogs and the small pieces of style they share.
#include "uPosDialogs.h"
#include "uResponsiveUi.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QMessageBox>
#include <QPalette>

namespace {
constexpr int32_t MIN_DIALOG_WIDTH = 240;
constexpr int32_t MIN_DIALOG_HEIGHT = 200;
constexpr double STOCK_TOLERANCE = 0.0000001;
} // namespace

void ConfigureResponsiveDialog(QWidget *AForm, int32_t AWidth, int32_t AHeight)
{
    if (!AForm)
        return;
    // A dialog border: caption and close box; the frame is not for the clerk to resize, the
    // fitter sizes it.
    AForm->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    if (auto *Dialog = qobject_cast<QDialog *>(AForm))
        Dialog->setSizeGripEnabled(false);
    const int32_t Width = ScaleDipFor(AForm, AWidth);
    const int32_t Height = ScaleDipFor(AForm, AHeight);
    const QRect Work = MonitorOfWidget(AForm).WorkRect;
    AForm->move(Work.left() + (Work.width() - Width) / 2,
                Work.top() + (Work.height() - Height) / 2);
    AForm->resize(Width, Height);
    AForm->setMinimumSize(ScaleDipFor(AForm, MIN_DIALOG_WIDTH),
                          ScaleDipFor(AForm, MIN_DIALOG_HEIGHT));
    InstallResponsiveFormFit(AForm, AWidth, AHeight, MIN_DIALOG_WIDTH, MIN_DIALOG_HEIGHT, true);
}

QFont TouchDialogFont(const QString &AFamily, int APointSize)
{
    QFont Font(AFamily);
    if (APointSize > 0)
        Font.setPointSize(APointSize);
    else
        Font.setPointSizeF(QApplication::font().pointSizeF());
    // Where the family is missing, its stand-in still gets the semibold weight.
    if (AFamily.endsWith("Semibold"))
        Font.setWeight(QFont::DemiBold);
    return Font;
}

void SetTouchDialogColors(QWidget *AWidget, const QColor &ABackground, const QColor &AText)
{
    if (!AWidget)
        return;
    QPalette Palette = AWidget->palette();
    Palette.setColor(QPalette::Window, ABackground);
    Palette.setColor(QPalette::WindowText, AText);
    Palette.setColor(QPalette::Base, ABackground);
    Palette.setColor(QPalette::Text, AText);
    AWidget->setPalette(Palette);
    AWidget->setAutoFillBackground(true);
}

void ShowDialogInformation(const std::string &AText)
{
    QMessageBox::information(nullptr, QApplication::applicationDisplayName(),
                             QString::fromStdString(AText));
}

bool ModifierIsOutOfStock(const TPosModifier &AModifier)
{
    return AModifier.DeductStockWhenSold && !AModifier.AllowNegativeStock &&
           AModifier.CurrentStock + STOCK_TOLERANCE < 1.0;
}
