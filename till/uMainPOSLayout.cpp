// The till screen's regions: top bar, trade tools, footer, workspace, message bar and register
// box; their colours, fonts and the layout rules that size them for each window size.
#include "uMainPOS.h"

#include "uCaptionFit.h"
#include "uCardPaymentSettings.h"
#include "uKineticScroll.h"
#include "uPanels.h"
#include "uResponsiveUi.h"
#include "uStore.h"
#include "uTouchPalette.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>

namespace {

const QColor BLACK(0x00, 0x00, 0x00);
const QColor WHITE(0xFF, 0xFF, 0xFF);
const QColor BACKGROUND = TouchPalette::Background;
const QColor FIELD = TouchPalette::Field;
const QColor BUTTON_FILL = TouchPalette::Button;
const QColor MUTED_TEXT = TouchPalette::MutedText;
// The brand accent colours the " EPOS" half of the logo, and DISCOUNT_TEXT in the register display
// uses the same value.
const QColor BRAND_ACCENT(0xFF, 0x96, 0x96);
const QColor CONTEXT_TEXT(0xF2, 0xA1, 0x40);

int Clamp(int AValue, int ALow, int AHigh)
{
    return std::clamp(AValue, ALow, AHigh);
}

// Turns the fractional sizes that the layout methods derive from bar and line heights into whole
// point sizes.
int RoundedSize(double AValue)
{
    return static_cast<int>(RoundHalfEven(AValue));
}

// Any size below 1 is raised to 1, because QFont accepts only positive point sizes.
void SetPointSize(QWidget *AControl, int APointSize)
{
    QFont Font = AControl->font();
    Font.setPointSize(std::max(1, APointSize));
    AControl->setFont(Font);
}

// The words at the end of a message carry its outcome ("... CLOCKED IN"): a text that is too
// wide is set smaller, down to 7 points, before anything is cut from it.
QFont ShrunkToWidth(const QFont &AFont, const QString &AText, int AWidth)
{
    // A text that already fits gets back the very font it came with, so MessageBarLayout can
    // compare fonts to learn whether a shrink happened.
    if (QFontMetrics(AFont).horizontalAdvance(AText) <= AWidth)
        return AFont;
    QFont Result = AFont;
    // A non-positive answer falls back to MIN_CAPTION_POINT_SIZE. The result can still be wider
    // than AWidth, which is why OrderHeaderPaint elides as well.
    const int Size = LinePointSizeToFit(AFont, AText, AWidth);
    Result.setPointSize(Size > 0 ? Size : MIN_CAPTION_POINT_SIZE);
    return Result;
}

// Hands every cell of the register grid to the screen's own cell drawing.
class TBillGridDelegate : public QStyledItemDelegate {
public:
    using TDrawCell = std::function<void(QPainter &, int, int, const QRect &)>;

    TBillGridDelegate(QObject *AParent, TDrawCell ADrawCell)
        : QStyledItemDelegate(AParent), FDrawCell(std::move(ADrawCell))
    {
    }
    // The callback draws the whole cell, so the base delegate's selection and focus drawing never
    // appears. save and restore stop pen, font and brush changes made in one cell from reaching
    // the next.
    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override
    {
        APainter->save();
        FDrawCell(*APainter, AIndex.column(), AIndex.row(), AOption.rect);
        APainter->restore();
    }

private:
    TDrawCell FDrawCell;
};

} // namespace

// The order is needed: BuildRightSide parents its panels into pnlActionGrid, which BuildActionArea
// creates inside pnlWorkspace, and LayoutChrome does nothing until pnlActionGrid exists. The
// header and context labels are filled last, once every label is in place.
void TfrmMainPOS::BuildInterface()
{
    BuildTopBar();
    BuildTradeTools();
    BuildFooter();
    pnlWorkspace = new TPanel(this, "pnlWorkspace", BACKGROUND);
    SetAlign(pnlWorkspace, alClient);
    BuildActionArea();
    BuildRightSide();
    AlignControls(this);
    LayoutChrome();
    // Runs the layout a second time from the event loop after this call returns, on top of the
    // immediate LayoutChrome above.
    QueueLayoutAfterAlign();
    UpdateHeader();
    UpdateContext();
}

void TfrmMainPOS::BuildTopBar()
{
    pnlTopBar = new TPanel(this, "pnlTopBar", BLACK);
    SetAlign(pnlTopBar, alTop);
    // 64 is only a starting height. LayoutChrome replaces it with a band height chosen from the
    // window size.
    pnlTopBar->resize(width(), 64);

    pnlTopLeft = new TPanel(pnlTopBar, "pnlTopLeft", BLACK);
    SetAlign(pnlTopLeft, alClient);
    pnlTopBrand = new TPanel(pnlTopLeft, "pnlTopBrand", BLACK);
    SetAlign(pnlTopBrand, alClient);
    imgTopIcon = new QLabel(pnlTopBrand);
    imgTopIcon->setObjectName("imgTopIcon");
    imgTopIcon->setGeometry(0, 0, 0, 0);
    imgTopIcon->hide();
    lblTopBrand = CreateLabel(pnlTopBrand, "lblTopBrand", UiFont(22, true), WHITE,
                              Qt::AlignLeft | Qt::AlignBottom);
    lblTopBrand->setText("Zelko");
    lblTopEpos = CreateLabel(pnlTopBrand, "lblTopEpos", UiFont(22, true), BRAND_ACCENT,
                             Qt::AlignLeft | Qt::AlignBottom);
    lblTopEpos->setText(" EPOS");
    const Qt::Alignment LeftCentred = Qt::AlignLeft | Qt::AlignVCenter;
    lblDateTime = CreateLabel(pnlTopLeft, "lblDateTime", UiFont(10), WHITE, LeftCentred);
    SetAlign(lblDateTime, alClient);
    lblDateTime->hide();

    lblRegister = CreateLabel(pnlTopBar, "lblRegister", SemiboldUiFont(13), WHITE,
                              Qt::AlignRight | Qt::AlignBottom);
    SetAlign(lblRegister, alRight, TBorderSpacing{0, 0, 10, 6});
    // Both right-aligned state labels get a placeholder width here, which LayoutTopBar recomputes
    // from the bar's width.
    lblRegister->resize(260, lblRegister->height());
    lblClerk = CreateLabel(pnlTopBar, "lblClerk", UiFont(13), MUTED_TEXT,
                           Qt::AlignRight | Qt::AlignBottom);
    SetAlign(lblClerk, alRight, TBorderSpacing{0, 0, 12, 6});
    lblClerk->resize(260, lblClerk->height());
    AlignControls(this);

    LayoutTopBar();
    LayoutTradeTools();
}

// Three left-aligned keys share the bar with a 3-dip margin on every side. Each press goes through
// RunGuarded and hands PressToolKey a key code together with its caption.
void TfrmMainPOS::BuildTradeTools()
{
    pnlTradeTools = new TPanel(this, "pnlTradeTools", BACKGROUND);
    SetAlign(pnlTradeTools, alTop);
    pnlTradeTools->resize(width(), Dip(48));
    const TBorderSpacing Spacing{Dip(3), Dip(3), Dip(3), Dip(3)};
    btnAgeCheck = CreateTouchButton(
        pnlTradeTools, "btnAgeCheck", "AGE CHECK", BUTTON_FILL, WHITE, 11, 0,
        [this] { RunGuarded([this] { PressToolKey("AGE_CHECK", "AGE CHECK"); }); }, true);
    SetAlign(btnAgeCheck, alLeft, Spacing);
    btnCancelTender = CreateTouchButton(
        pnlTradeTools, "btnCancelTender", "CANCEL TENDER", BUTTON_FILL, WHITE, 11, 0,
        [this] { RunGuarded([this] { PressToolKey("CANCEL_TENDER", "CANCEL TENDER"); }); }, true);
    SetAlign(btnCancelTender, alLeft, Spacing);
    btnBookings = CreateTouchButton(
        pnlTradeTools, "btnBookings", "BOOKINGS", BUTTON_FILL, WHITE, 11, 0,
        [this] { RunGuarded([this] { PressToolKey("BOOKINGS", "BOOKINGS"); }); }, true);
    SetAlign(btnBookings, alLeft, Spacing);
    AlignControls(this);
    LayoutTradeTools();
}

// The left label shows the card reader line and the right label shows the clock. The centre and
// time labels are hidden and given zero width, so they take no room from the other two.
void TfrmMainPOS::BuildFooter()
{
    pnlFooter = new TPanel(this, "pnlFooter", BLACK);
    SetAlign(pnlFooter, alBottom);
    pnlFooter->resize(width(), 42);
    lblFooterLeft = CreateLabel(pnlFooter, "lblFooterLeft", UiFont(10), MUTED_TEXT,
                                Qt::AlignLeft | Qt::AlignVCenter);
    SetAlign(lblFooterLeft, alLeft, TBorderSpacing{10, 0, 0, 0});
    lblFooterLeft->resize(420, lblFooterLeft->height());
    // Placeholder only: UpdateCardProviderFooter at the end of this method overwrites it.
    lblFooterLeft->setText("CARD READER: CHECKING SETTINGS");
    const QFont Small = UiFont(10);
    lblFooterCenter = CreateLabel(pnlFooter, "lblFooterCenter", Small, WHITE, Qt::AlignCenter);
    SetAlign(lblFooterCenter, alLeft);
    lblFooterCenter->resize(0, lblFooterCenter->height());
    lblFooterCenter->hide();
    lblFooterRight = CreateLabel(pnlFooter, "lblFooterRight", UiFont(10), WHITE,
                                 Qt::AlignRight | Qt::AlignVCenter);
    SetAlign(lblFooterRight, alRight, TBorderSpacing{0, 0, 16, 0});
    lblFooterRight->resize(360, lblFooterRight->height());
    lblFooterTime = CreateLabel(pnlFooter, "lblFooterTime", SemiboldUiFont(10), WHITE,
                                Qt::AlignRight | Qt::AlignVCenter);
    SetAlign(lblFooterTime, alRight);
    lblFooterTime->resize(0, lblFooterTime->height());
    lblFooterTime->hide();
    AlignControls(this);
    UpdateCardProviderFooter();
}

void TfrmMainPOS::BuildActionArea()
{
    pnlActionShell = new TPanel(pnlWorkspace, "pnlActionShell", BACKGROUND);
    SetAlign(pnlActionShell, alClient);
    scrActionViewport = new QScrollArea(pnlActionShell);
    scrActionViewport->setObjectName("scrActionViewport");
    SetAlign(scrActionViewport, alClient);
    scrActionViewport->setFrameShape(QFrame::NoFrame);
    // Not widget-resizable, so pnlActionGrid keeps the size the layout gives it, and the scroll
    // bars appear when that size is larger than the viewport.
    scrActionViewport->setWidgetResizable(false);
    scrActionViewport->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrActionViewport->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Dark scroll bars, so a small workspace keeps the screen's one dark look.
    QPalette Palette = scrActionViewport->palette();
    Palette.setColor(QPalette::Window, BACKGROUND);
    Palette.setColor(QPalette::Base, FIELD);
    Palette.setColor(QPalette::Button, BUTTON_FILL);
    Palette.setColor(QPalette::Light, BUTTON_FILL);
    Palette.setColor(QPalette::Midlight, BUTTON_FILL);
    Palette.setColor(QPalette::Mid, FIELD);
    Palette.setColor(QPalette::Dark, BLACK);
    Palette.setColor(QPalette::Shadow, BLACK);
    Palette.setColor(QPalette::ButtonText, MUTED_TEXT);
    scrActionViewport->setPalette(Palette);
    scrActionViewport->setAutoFillBackground(true);
    scrActionViewport->viewport()->setAutoFillBackground(true);

    // Created without a parent. setWidget then makes the scroll area its owner, and the grid's
    // mouse handling goes through RunGuarded like the keys.
    pnlActionGrid = new TPaintPanel(nullptr, "pnlActionGrid", BACKGROUND);
    pnlActionGrid->SetPaintHandler([this](QPainter &APainter) { ActionGridPaint(APainter); });
    pnlActionGrid->SetMouseDownHandler([this](QMouseEvent *AEvent) {
        RunGuarded([this, AEvent] { ActionGridMouseDown(AEvent); });
    });
    scrActionViewport->setWidget(pnlActionGrid);
    AlignControls(this);
}

void TfrmMainPOS::BuildRightSide()
{
    // The order header and the sale list are children of pnlActionGrid, so they scroll with the
    // action tiles. No alignment is set for them here.
    pnlOrderHeader = new TPaintPanel(pnlActionGrid, "pnlOrderHeader", BLACK);
    pnlOrderHeader->setFont(SemiboldUiFont(13));
    SetTextColor(pnlOrderHeader, WHITE);
    pnlOrderHeader->SetPaintHandler([this](QPainter &APainter) { OrderHeaderPaint(APainter); });

    pnlSaleList = new TPanel(pnlActionGrid, "pnlSaleList", BLACK);
    pnlSaleFooter = new TPanel(pnlSaleList, "pnlSaleFooter", FIELD);
    // pnlTotals and pnlSaleFooter are the same panel. The totals labels and the display total all
    // live in it, under the bill grid.
    pnlTotals = pnlSaleFooter;
    SetAlign(pnlSaleFooter, alBottom, TBorderSpacing{Dip(3), 0, Dip(3), Dip(3)});
    pnlSaleFooter->resize(pnlSaleList->width(), 104);
    lblDisplayTotal = CreateLabel(pnlSaleFooter, "lblDisplayTotal", SemiboldUiFont(14), WHITE,
                                  Qt::AlignRight | Qt::AlignVCenter);
    lblDisplayTotal->setText(
        QString::fromStdString("Total  " + Money(Currency(), FStore.CurrencyCode())));

    // Two columns, description and amount. ApplyRegisterRowsToGrid later keeps at least one row in
    // the grid.
    grdBill = new QTableWidget(1, 2, pnlSaleList);
    grdBill->setObjectName("grdBill");
    SetAlign(grdBill, alClient, TBorderSpacing{Dip(7), Dip(7), Dip(7), 0});
    grdBill->setFont(UiFont(10));
    QPalette Palette = grdBill->palette();
    Palette.setColor(QPalette::Base, BLACK);
    Palette.setColor(QPalette::Window, BLACK);
    Palette.setColor(QPalette::Text, WHITE);
    grdBill->setPalette(Palette);
    grdBill->setAutoFillBackground(true);
    grdBill->setFrameShape(QFrame::NoFrame);
    grdBill->horizontalHeader()->hide();
    grdBill->verticalHeader()->hide();
    // A minimum of 1 lets ApplyRegisterRowHeights set discount rows smaller than the style's usual
    // minimum.
    grdBill->verticalHeader()->setMinimumSectionSize(1);
    // 28 holds only until LayoutChrome sets the default to Dip(48).
    grdBill->verticalHeader()->setDefaultSectionSize(28);
    grdBill->setShowGrid(false);
    grdBill->setWordWrap(false);
    grdBill->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdBill->setSelectionMode(QAbstractItemView::SingleSelection);
    grdBill->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdBill->setFocusPolicy(Qt::NoFocus);
    grdBill->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long bill is read back by dragging it.
    EnableKineticScroll(grdBill);
    grdBill->setItemDelegate(new TBillGridDelegate(
        grdBill, [this](QPainter &APainter, int ACol, int ARow, const QRect &ARect) {
            BillGridDrawCell(APainter, ACol, ARow, ARect);
        }));
    // The clicked row and column are dropped, and BillGridClick is called without them.
    connect(grdBill, &QTableWidget::cellClicked, this,
            [this](int, int) { RunGuarded([this] { BillGridClick(); }); });
    AlignControls(pnlSaleList);
    // Before the grid is shown its viewport can be zero wide; UpdateRegisterColumnWidths then
    // keeps its fixed fallback widths.
    UpdateRegisterColumnWidths();

    lblContext = CreateLabel(pnlTotals, "lblContext", SemiboldUiFont(10), CONTEXT_TEXT,
                             Qt::AlignRight | Qt::AlignVCenter);
    lblSubTotal =
        CreateLabel(pnlTotals, "lblSubTotal", UiFont(9), WHITE, Qt::AlignLeft | Qt::AlignVCenter);
    lblSubTotal->setText(
        QString::fromStdString("Subtotal  " + Money(Currency(), FStore.CurrencyCode())));
    lblTax =
        CreateLabel(pnlTotals, "lblTax", UiFont(9), MUTED_TEXT, Qt::AlignLeft | Qt::AlignVCenter);
    lblTax->setText(QString::fromStdString("VAT  " + Money(Currency(), FStore.CurrencyCode())));
    lblTotal = CreateLabel(pnlTotals, "lblTotal", SemiboldUiFont(11), WHITE,
                           Qt::AlignRight | Qt::AlignVCenter);
    LayoutRegisterTotals();
}

TPanel *TfrmMainPOS::CreateTouchButton(QWidget *AParent, const QString &AName,
                                       const QString &ACaption, const QColor &AFillColor,
                                       const QColor &ATextColor, int AFontSize, int ATag,
                                       std::function<void()> AOnClick, bool AWordWrap)
{
    // The black outer panel shows as a 1-pixel frame around the face because of the face's 1-pixel
    // spacing.
    auto *Button = new TPanel(AParent, AName, BLACK);
    auto *Face = new TPanel(Button, AName + "Face", AFillColor);
    SetAlign(Face, alClient, TBorderSpacing{1, 1, 1, 1});
    auto *Caption = CreateLabel(Face, AName + "Caption", SemiboldUiFont(AFontSize), ATextColor,
                                Qt::AlignCenter);
    SetAlign(Caption, alClient);
    Caption->setWordWrap(AWordWrap);
    // The outer panel takes every press, so the face and caption let them through.
    Face->setAttribute(Qt::WA_TransparentForMouseEvents);
    Caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The tag and the caption (as hint text) go on all three parts, so whichever part is the
    // sender, the same tag and caption are read back. StyleTouchButton and LayoutTradeTools
    // rebuild the caption from this hint.
    for (QWidget *Part : {static_cast<QWidget *>(Button), static_cast<QWidget *>(Face),
                          static_cast<QWidget *>(Caption)}) {
        SetTag(Part, ATag);
        SetHintText(Part, ACaption);
    }
    Button->SetClickHandler(std::move(AOnClick));
    StyleTouchButton(Button, AFillColor, ATextColor, AFontSize);
    return Button;
}

// The face is the first direct TPanel child of the button; a button without one is left as it is.
// The caption text is reset from the hint, so a caption set through SetTouchButtonDisplay is
// replaced here. Word wrap is left untouched.
void TfrmMainPOS::StyleTouchButton(TPanel *AButton, const QColor &AFillColor,
                                   const QColor &ATextColor, int AFontSize)
{
    auto *Face = AButton->findChild<TPanel *>(QString(), Qt::FindDirectChildrenOnly);
    if (!Face)
        return;
    Face->SetColor(AFillColor);
    for (QLabel *Caption : Face->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        Caption->setText(HintText(AButton));
        Caption->setFont(SemiboldUiFont(AFontSize));
        SetTextColor(Caption, ATextColor);
    }
}

// Changes only the visible caption, not the hint, so ButtonCaptionFromSender still returns the
// caption the button was created with.
void TfrmMainPOS::SetTouchButtonDisplay(TPanel *AButton, const QString &ACaption, bool AWordWrap,
                                        int AFontSize)
{
    auto *Face = AButton->findChild<TPanel *>(QString(), Qt::FindDirectChildrenOnly);
    if (!Face)
        return;
    for (QLabel *Caption : Face->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        Caption->setText(ACaption);
        Caption->setWordWrap(AWordWrap);
        SetPointSize(Caption, AFontSize);
    }
}

// The hint is tried first, then a label's own text. Any other widget without a hint gives an empty
// string. A trade key with hint "BOOKINGS" yields "BOOKINGS" even when its face shows a wrapped or
// resized caption.
QString TfrmMainPOS::ButtonCaptionFromSender(const QWidget *ASender)
{
    const QString Hint = HintText(ASender).trimmed();
    if (!Hint.isEmpty())
        return Hint;
    if (const auto *Label = qobject_cast<const QLabel *>(ASender))
        return Label->text().trimmed();
    return QString();
}

// The title is upper-cased and the value is stored as given. Only a repaint is asked for, since
// OrderHeaderPaint works out fonts and rects from the current size on every paint.
void TfrmMainPOS::ShowMessageBar(const std::string &AMessage, const std::string &AValue)
{
    FMessageBarText = QString::fromStdString(AMessage).toUpper().toStdString();
    FMessageBarValue = AValue;
    if (pnlOrderHeader)
        pnlOrderHeader->update();
}

// The copy is what goes through JournalDone before anything is shown. BoxFirst only moves the box
// before or after the message bar; in both cases the box is shown once.
void TfrmMainPOS::ShowOutcome(const TSaleOutcome &AOutcome)
{
    TSaleOutcome Shown = AOutcome;
    FSale.Staff().JournalDone(Shown);
    if (Shown.BoxFirst)
        ShowOutcomeBox(Shown);
    if (Shown.HasBar)
        ShowMessageBar(Shown.BarTitle, Shown.BarValue);
    if (!Shown.BoxFirst)
        ShowOutcomeBox(Shown);
}

void TfrmMainPOS::ShowOutcomeBox(const TSaleOutcome &AOutcome)
{
    // An empty box text shows nothing. A BoxKind outside the three cases also shows nothing.
    if (AOutcome.Box.empty())
        return;
    switch (AOutcome.BoxKind) {
    case sbWarning:
        ShowWarningBox(AOutcome.Box);
        break;
    case sbInformation:
        ShowInformationBox(AOutcome.Box);
        break;
    case sbError:
        ShowErrorBox(AOutcome.Box);
        break;
    }
}

// Only an outcome that is not Done is shown here; a Done outcome is left to the caller. The return
// value tells the caller whether to go on.
bool TfrmMainPOS::ShowRefusal(const TSaleOutcome &AOutcome)
{
    if (!AOutcome.Done)
        ShowOutcome(AOutcome);
    return AOutcome.Done;
}

void TfrmMainPOS::ShowPressedItem(const std::string &ACaption, Currency APrice)
{
    ShowMessageBar(ACaption, Money(APrice, FStore.CurrencyCode()));
}

// Taking Dip(n) as n, for a 600-wide client and an 80-wide value: Margin 10, RightWidth min(90,
// 300) = 90, RightStart 500 and LeftEnd 492. The title gets 10..492 and the value gets 500..590.
// Without a value, both rects span 10..590. The value never takes more than half the client width.
TMessageBarRects MessageBarTextRects(const QRect &AClient, int AValueTextWidth, bool AHasValue)
{
    const int Margin = std::max(1, Dip(10));
    const int Gap = std::max(1, Dip(8));
    const int ClientRight = AClient.left() + AClient.width();
    const int LeftStart = AClient.left() + Margin;
    int LeftEnd = ClientRight - Margin;
    int RightStart = LeftStart;
    const int RightEnd = LeftEnd;
    if (AHasValue) {
        const int RightWidth = std::min(AValueTextWidth + Margin, AClient.width() / 2);
        RightStart = std::max(LeftStart, ClientRight - Margin - RightWidth);
        LeftEnd = std::max(LeftStart, RightStart - Gap);
    }
    TMessageBarRects Result;
    Result.Title =
        QRect(LeftStart, AClient.top(), std::max(0, LeftEnd - LeftStart), AClient.height());
    Result.Value =
        QRect(RightStart, AClient.top(), std::max(0, RightEnd - RightStart), AClient.height());
    return Result;
}

TMessageBarLayout MessageBarLayout(const QRect &AClient, const QFont &ABarFont,
                                   const QString &ATitle, const QString &AValue)
{
    TMessageBarLayout Layout;
    const bool HasValue = !AValue.isEmpty();
    Layout.Rects =
        MessageBarTextRects(AClient, QFontMetrics(ABarFont).horizontalAdvance(AValue), HasValue);
    // The value keeps at most half the bar; set smaller to fit there, it may need less.
    Layout.ValueFont = ShrunkToWidth(ABarFont, AValue, Layout.Rects.Value.width());
    // The shrunk value measures narrower, so the rects are rebuilt to give the freed width to the
    // title.
    if (HasValue && Layout.ValueFont != ABarFont)
        Layout.Rects = MessageBarTextRects(
            AClient, QFontMetrics(Layout.ValueFont).horizontalAdvance(AValue), HasValue);
    Layout.TitleFont = ShrunkToWidth(ABarFont, ATitle, Layout.Rects.Title.width());
    // A long title beside a long value: the value gives way a point at a time until the title
    // is set no smaller than it, so neither half is left too small to read.
    while (HasValue && Layout.TitleFont.pointSize() < Layout.ValueFont.pointSize() &&
           Layout.ValueFont.pointSize() > MIN_CAPTION_POINT_SIZE) {
        Layout.ValueFont.setPointSize(Layout.ValueFont.pointSize() - 1);
        Layout.Rects = MessageBarTextRects(
            AClient, QFontMetrics(Layout.ValueFont).horizontalAdvance(AValue), HasValue);
        Layout.TitleFont = ShrunkToWidth(ABarFont, ATitle, Layout.Rects.Title.width());
    }
    return Layout;
}

// Fonts and rects are recomputed on every paint from the panel's own font and rect. Text still too
// wide at the smallest size is cut with an ellipsis.
void TfrmMainPOS::OrderHeaderPaint(QPainter &APainter)
{
    const QRect Client = pnlOrderHeader->rect();
    APainter.fillRect(Client, BLACK);
    APainter.setPen(WHITE);
    const QString Title = QString::fromStdString(FMessageBarText);
    const QString Value = QString::fromStdString(FMessageBarValue);
    const TMessageBarLayout Layout = MessageBarLayout(Client, pnlOrderHeader->font(), Title, Value);
    const int Flags = Qt::AlignVCenter | Qt::TextSingleLine;
    APainter.setFont(Layout.TitleFont);
    APainter.drawText(Layout.Rects.Title, Flags | Qt::AlignLeft,
                      QFontMetrics(Layout.TitleFont)
                          .elidedText(Title, Qt::ElideRight, Layout.Rects.Title.width()));
    if (!Value.isEmpty()) {
        APainter.setFont(Layout.ValueFont);
        APainter.drawText(Layout.Rects.Value, Flags | Qt::AlignRight,
                          QFontMetrics(Layout.ValueFont)
                              .elidedText(Value, Qt::ElideRight, Layout.Rects.Value.width()));
    }
}

// The footer is left alone until BuildFooter has created it. Any exception while loading the
// provider is caught, and the footer then shows the unreadable-settings line.
void TfrmMainPOS::UpdateCardProviderFooter()
{
    if (!lblFooterLeft)
        return;
    std::string Text;
    try {
        const TCardPaymentProvider Provider = LoadActiveCardPaymentProvider(&FStore);
        Text = TSaleCardPayments::CardProviderFooter(SessionCardProvider(Provider),
                                                     CardPaymentProviderCode(Provider));
    } catch (...) {
        // The till trades on without the line; the card key reports the fault itself.
        Text = TSaleCardPayments::CardProviderUnreadableFooter();
    }
    lblFooterLeft->setText(QString::fromStdString(Text));
}

// Nothing is laid out until the action grid exists and its metrics can be calculated. Panel
// heights are set first, so the labels laid out at the end size their fonts from the new heights.
void TfrmMainPOS::LayoutChrome()
{
    if (!pnlActionGrid)
        return;
    UpdateActionViewport();
    TActionGridMetrics Metrics;
    if (!CalculateActionGridMetrics(Metrics))
        return;

    int TopBarHeight = Dip(48);
    int FooterHeight = Dip(48);
    // Both dimensions must reach a band. Taking Dip(n) as n, 1024×768 gets 64/52, 800×600 gets
    // 56/48, and 1024×600 falls back to 48/48 because of its height.
    if (width() >= Dip(840) && height() >= Dip(720)) {
        TopBarHeight = Dip(64);
        FooterHeight = Dip(52);
    } else if (width() >= Dip(600) && height() >= Dip(480)) {
        TopBarHeight = Dip(56);
        FooterHeight = Dip(48);
    }
    pnlTopBar->resize(pnlTopBar->width(), TopBarHeight);
    pnlFooter->resize(pnlFooter->width(), FooterHeight);
    AlignControls(this);

    // The totals area is as tall as two action cells plus one gap, and never less than Dip(48).
    // Cells 60 high with a gap of 6 give 126.
    SetAlignedHeight(pnlTotals, std::max(2 * Metrics.CellHeight + ActionGapPixels(), Dip(48)));
    // The new default height must be in place before ApplyRegisterRowHeights, which raises or
    // lowers each row from it by row kind.
    grdBill->verticalHeader()->setDefaultSectionSize(Dip(48));
    ApplyRegisterRowHeights();

    // The clock takes half the footer, at least Dip(150), and the card line gets the rest less
    // Dip(20). An 800-wide footer gives 400 and 380.
    const int RightWidth = std::max(pnlFooter->width() / 2, Dip(150));
    lblFooterRight->resize(RightWidth, lblFooterRight->height());
    lblFooterLeft->resize(std::max(0, pnlFooter->width() - RightWidth - Dip(20)),
                          lblFooterLeft->height());
    AlignControls(pnlFooter);

    LayoutTopBar();
    LayoutRegisterTotals();
    LayoutTradeTools();
    LayoutRightFixedPanels();
}

// Only the state labels go through alignment; the two brand labels are placed by fixed geometry.
// Fonts follow the bar height that LayoutChrome has just set.
void TfrmMainPOS::LayoutTopBar()
{
    if (!pnlTopBar || !pnlTopLeft || !pnlTopBrand)
        return;
    const int Available = std::max(1, pnlTopBar->width());
    const int Gap = std::max(2, Dip(6));
    // Taking Dip(n) as n: a 1000-wide bar gives 250, and a 300-wide bar gives 96. A 200-wide bar
    // gives 96, but 150 < 192 then switches to max(66, 72) = 72, so the two labels leave room for
    // the brand.
    int StateWidth = std::min(std::max(Available / 4, Dip(96)), Dip(320));
    if (Available * 3 / 4 < 2 * StateWidth)
        StateWidth = std::max(Available / 3, Dip(72));
    for (QLabel *Label : {lblRegister, lblClerk}) {
        Label->resize(StateWidth, Label->height());
        TBorderSpacing Spacing = AlignInfoOf(Label).Spacing;
        // Only the right spacing changes; the bottom spacing of 6 set in BuildTopBar stays.
        Spacing.Right = Gap;
        SetBorderSpacing(Label, Spacing);
    }
    const int BarHeight = pnlTopBar->height();
    // Bar height 64 gives 12.8, rounded to 13. Bar height 48 gives 9.6, rounded to 10.
    const int HeaderFontSize = Clamp(RoundedSize(0.2 * BarHeight), 9, 13);
    SetPointSize(lblRegister, HeaderFontSize);
    SetPointSize(lblClerk, HeaderFontSize);

    // Bar height 64 gives 21.76, rounded to 22. Bar height 48 gives 16.32, rounded to 16.
    const int BrandFontSize = Clamp(RoundedSize(0.34 * BarHeight), 14, 22);
    SetPointSize(lblTopBrand, BrandFontSize);
    SetPointSize(lblTopEpos, BrandFontSize);
    const int BrandLeft = std::max(4, Dip(10));
    const int BrandHeight = std::max(1, BarHeight - Dip(6));
    const int BrandWidth =
        std::max(1, QFontMetrics(lblTopBrand->font()).horizontalAdvance(lblTopBrand->text()));
    const int EposWidth =
        std::max(1, QFontMetrics(lblTopEpos->font()).horizontalAdvance(lblTopEpos->text()));
    lblTopBrand->setGeometry(BrandLeft, 0, BrandWidth, BrandHeight);
    // " EPOS" starts right where the measured brand text ends, and its text begins with a space,
    // so the two labels read as one name in two colours.
    lblTopEpos->setGeometry(BrandLeft + BrandWidth, 0, EposWidth, BrandHeight);
    lblTopBrand->show();
    lblTopEpos->show();
    AlignControls(pnlTopBar);
}

void TfrmMainPOS::LayoutTradeTools()
{
    if (!pnlTradeTools)
        return;
    // Dip(18) is the 3-dip margin on both sides of three keys. Taking Dip(n) as n, a 600-wide bar
    // gives 194 per key at 11 points, and a 450-wide bar gives 144 per key at 9 points.
    const int ButtonWidth = std::max(1, (pnlTradeTools->width() - Dip(18)) / 3);
    const int FontSize = ButtonWidth < Dip(150) ? 9 : 11;
    for (TPanel *Button :
         pnlTradeTools->findChildren<TPanel *>(QString(), Qt::FindDirectChildrenOnly)) {
        Button->resize(ButtonWidth, Button->height());
        SetTouchButtonDisplay(Button, ButtonCaptionFromSender(Button), true, FontSize);
    }
    AlignControls(pnlTradeTools);
}

bool TfrmMainPOS::ShouldShowVat()
{
    return TSaleCurrentBill::ShowsVat(CurrentPreferences());
}

void TfrmMainPOS::LayoutRegisterTotals()
{
    if (!pnlTotals || !lblDisplayTotal || !lblContext || !lblSubTotal || !lblTax || !lblTotal)
        return;
    // Subtotal and VAT are hidden without VAT but keep their old geometry; only the shown lines
    // are stacked below.
    const bool ShowVat = ShouldShowVat();
    lblSubTotal->setVisible(ShowVat);
    lblTax->setVisible(ShowVat);

    const int LineCount = ShowVat ? 5 : 3;
    const int SidePad = std::max(3, Dip(8));
    const int TopPad = std::max(1, Dip(2));
    const int ContentWidth = std::max(0, pnlTotals->width() - 2 * SidePad);
    // With VAT, a 126-high panel gives (126 − 4) / 5 = 24 per line. The fonts then come out as 9
    // for subtotal and VAT, 12 for the display total, 11 for the total and 10 for the context.
    const int LineHeight = std::max(1, (pnlTotals->height() - 2 * TopPad) / LineCount);

    const int SmallFont = Clamp(RoundedSize(0.38 * LineHeight), 8, 11);
    SetPointSize(lblSubTotal, SmallFont);
    SetPointSize(lblTax, SmallFont);
    SetPointSize(lblDisplayTotal, Clamp(RoundedSize(0.52 * LineHeight), 11, 16));
    SetPointSize(lblTotal, Clamp(RoundedSize(0.44 * LineHeight), 9, 13));
    SetPointSize(lblContext, Clamp(RoundedSize(0.4 * LineHeight), 8, 12));

    int LineTop = TopPad;
    std::vector<QLabel *> Lines;
    if (ShowVat) {
        Lines.push_back(lblSubTotal);
        Lines.push_back(lblTax);
    }
    Lines.push_back(lblDisplayTotal);
    Lines.push_back(lblTotal);
    Lines.push_back(lblContext);
    for (QLabel *Label : Lines) {
        Label->setGeometry(SidePad, LineTop, ContentWidth, LineHeight);
        LineTop += LineHeight;
    }
}

// The grid is left alone until it has its two columns. A zero-wide viewport keeps the
// Dip(240)/Dip(92) fallback.
void TfrmMainPOS::UpdateRegisterColumnWidths()
{
    if (!grdBill || grdBill->columnCount() <= 1)
        return;
    const int ClientWidth = grdBill->viewport()->width();
    int DescriptionWidth = Dip(240);
    int AmountWidth = Dip(92);
    if (ClientWidth > 0) {
        // Taking Dip(n) as n, a 400-wide viewport gives Usable 392, an amount column of
        // min(max(130, 64), 92) = 92 and a description column of 300. A 200-wide viewport gives 64
        // and 128.
        const int Usable = std::max(Dip(120), ClientWidth - Dip(8));
        AmountWidth = std::min(std::max(Usable / 3, Dip(64)), Dip(92));
        DescriptionWidth = std::max(Dip(96), Usable - AmountWidth);
    }
    grdBill->setColumnWidth(0, DescriptionWidth);
    grdBill->setColumnWidth(1, AmountWidth);
}

void TfrmMainPOS::QueueLayoutAfterAlign()
{
    // The flag allows only one pending pass at a time, so a burst of resizes queues a single
    // deferred layout.
    if (FDeferredLayoutPending || !scrActionViewport)
        return;
    FDeferredLayoutPending = true;
    // Queued on the form, so the toolkit drops it if the form goes first.
    const auto Deferred = [this] { RunGuarded([this] { DeferredLayoutAfterAlign(); }); };
    QMetaObject::invokeMethod(this, Deferred, Qt::QueuedConnection);
}

// The flag is cleared first so that a resize arriving later can queue another pass. The pass is
// skipped during another layout or while the form is being destroyed.
void TfrmMainPOS::DeferredLayoutAfterAlign()
{
    FDeferredLayoutPending = false;
    if (FLayoutBusy || FDestroying || !scrActionViewport)
        return;
    // FormResize checks FLayoutBusy and returns early, so the form's own resizing during this pass
    // does not start a layout inside it.
    TBusyScope Busy(FLayoutBusy);
    const TPreferencesHold Hold(*this);
    AlignControls(pnlWorkspace);
    UpdateActionViewport();
    // LayoutChrome changes the top bar, footer and totals heights. The workspace is therefore
    // aligned and the viewport updated both before and after it, and the fixed panels and tiles
    // are placed from the final sizes.
    LayoutChrome();
    AlignControls(pnlWorkspace);
    UpdateActionViewport();
    LayoutRightFixedPanels();
    LayoutActionTiles();
    grdBill->viewport()->update();
}

// A resize lays out at once, then queues the deferred pass to repeat alignment from the event
// loop. The inner block ends the busy scope before queuing.
void TfrmMainPOS::FormResize()
{
    if (FLayoutBusy)
        return;
    {
        TBusyScope Busy(FLayoutBusy);
        const TPreferencesHold Hold(*this);
        LayoutChrome();
        LayoutActionTiles();
        if (grdBill)
            grdBill->viewport()->update();
    }
    QueueLayoutAfterAlign();
}
