#include "uMainPOS.h"

#include "uDbManager.h"
#include "uPanels.h"

#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

TfrmMainPOS *frmMainPOS = nullptr;

namespace {
const QColor BACKGROUND_COLOR(0x12, 0x17, 0x1F);
}

TfrmMainPOS::TfrmMainPOS(QWidget *AParent) : QWidget(AParent)
{
    setObjectName("frmMainPOS");
    setWindowTitle("Zelko EPOS");
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowState(Qt::WindowMaximized);
    setAutoFillBackground(true);
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, BACKGROUND_COLOR);
    Palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(Palette);
    setFont(QFont("Segoe UI"));

    DbManager->InitAll();
    ResetState();
    BuildInterface();
    ShowMessageBar("CLERK NOT SIGNED ON", "");
    ShowOnlinePrintWarnings();
    frmMainPOS = this;
}

TfrmMainPOS::~TfrmMainPOS()
{
    if (frmMainPOS == this)
        frmMainPOS = nullptr;
}

void TfrmMainPOS::ResetState()
{
    FUserId = 0;
    FUserNumber = 0;
    FUserName.clear();
    FUserType.clear();
    FIsManager = false;
    FRestrictedEndOfDayManager = false;
    FAllowRefunds = false;
    FAllowNoSale = false;
    FPriceQueryActive = false;
    FPriceQueryProductId = 0;
    FPriceQueryProductName.clear();
    FPriceQueryBasePrice = Currency();
    FPriceQueryModifierTotal = Currency();
    FPriceQueryModifierNames.clear();
    FPriceQueryModifierPrices.clear();
    FRefundModeActive = false;
    FSubtotalDiscountMode = false;
    FLayoutBusy = false;
    FDeferredLayoutPending = false;
    FCurrentBillId = 0;
    FCurrentBill = TPosBillSummary();
    FCompletedBillDisplayNo = 0;
    FCurrentBillLines.clear();
    FCurrentBillTenders.clear();
    FCurrentKitchenMessages.clear();
    FHoldRegisterView = false;
    FSelectedLineId = 0;
    FSelectedModifierLineId = 0;
    FKeypadBuffer.clear();
    FMessageBarText = "CLERK NOT SIGNED ON";
    FMessageBarValue.clear();
}

void TfrmMainPOS::BuildInterface()
{
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    pnlOrderHeader = new TPaintPanel(this, "pnlOrderHeader", Qt::black);
    pnlOrderHeader->setMinimumHeight(48);
    pnlOrderHeader->SetPaintHandler([this](QPainter &APainter) { OrderHeaderPaint(APainter); });
    Layout->addWidget(pnlOrderHeader);
    Layout->addStretch(1);
}

void TfrmMainPOS::OrderHeaderPaint(QPainter &APainter)
{
    QFont Font("Segoe UI Semibold", 13);
    APainter.setFont(Font);
    APainter.setPen(Qt::white);
    const QRect Bounds = pnlOrderHeader->rect().adjusted(12, 0, -12, 0);
    APainter.drawText(Bounds, Qt::AlignLeft | Qt::AlignVCenter,
                      QString::fromStdString(FMessageBarText));
    APainter.drawText(Bounds, Qt::AlignRight | Qt::AlignVCenter,
                      QString::fromStdString(FMessageBarValue));
}

void TfrmMainPOS::ShowMessageBar(const std::string &AMessage, const std::string &AValue)
{
    FMessageBarText = QString::fromStdString(AMessage).toUpper().toStdString();
    FMessageBarValue = AValue;
    if (pnlOrderHeader)
        pnlOrderHeader->update();
}

void TfrmMainPOS::ShowOnlinePrintWarnings()
{
    // The online-order print states land with the online-order unit.
}
