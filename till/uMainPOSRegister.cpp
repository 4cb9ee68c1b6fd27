// The register display: the session's rows in the grid and how each row is drawn, the header
// and context lines, and the footer clock.
#include "uMainPOS.h"

#include "uClock.h"
#include "uPanels.h"
#include "uStore.h"
#include "uTouchPalette.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>

namespace {

const QColor BLACK(0x00, 0x00, 0x00);
const QColor WHITE(0xFF, 0xFF, 0xFF);
const QColor MUTED_TEXT = TouchPalette::MutedText;
const QColor DISCOUNT_TEXT(0xFF, 0x96, 0x96);
const QColor PRODUCT_FILL = TouchPalette::Field;
const QColor PRODUCT_BORDER = TouchPalette::Button;
const QColor MODIFIER_FILL(0x16, 0x1B, 0x25);
const QColor MODIFIER_BORDER = TouchPalette::Field;
const QColor SELECTED_FILL = TouchPalette::Primary;
const QColor SELECTED_BORDER = TouchPalette::Button;

// Items are created on first use, so a cell can be written whether or not it was filled before.
void SetCellText(QTableWidget *AGrid, int ARow, int AColumn, const QString &AText)
{
    QTableWidgetItem *Item = AGrid->item(ARow, AColumn);
    if (!Item) {
        Item = new QTableWidgetItem();
        AGrid->setItem(ARow, AColumn, Item);
    }
    Item->setText(AText);
}

} // namespace

void TfrmMainPOS::ApplyRegisterRowsToGrid()
{
    if (!grdBill)
        return;
    const int Count = static_cast<int>(FSale.Register().Rows.size());
    // At least one row is kept, so an empty register shows one blank row. Rows past the register
    // are cleared rather than left with stale text.
    grdBill->setRowCount(std::max(1, Count));
    for (int Row = 0; Row < grdBill->rowCount(); ++Row) {
        if (Row >= Count) {
            SetCellText(grdBill, Row, 0, QString());
            SetCellText(grdBill, Row, 1, QString());
            continue;
        }
        const TRegisterRow &Item = FSale.Register().Rows[static_cast<size_t>(Row)];
        SetCellText(grdBill, Row, 0, QString::fromStdString(RegisterRowDescriptionText(Item)));
        SetCellText(grdBill, Row, 1, QString::fromStdString(Item.Col2));
    }
    ApplyRegisterRowHeights();
    // The current row is brought inside the register: with 3 rows, a current row of 5 becomes 2,
    // and an empty register or no current row becomes 0. setCurrentCell is called only when the
    // row actually changes.
    int Current = grdBill->currentRow();
    if (Count == 0 || Current < 0)
        Current = 0;
    else if (Current >= Count)
        Current = Count - 1;
    if (Current != grdBill->currentRow())
        grdBill->setCurrentCell(Current, 0);
    UpdateRegisterColumnWidths();
    grdBill->viewport()->update();
}

void TfrmMainPOS::ApplyRegisterRowHeights()
{
    if (!grdBill)
        return;
    const int DefaultHeight = grdBill->verticalHeader()->defaultSectionSize();
    // Discount rows follow the grid font, not the default height: a 16-pixel font gives max(26,
    // 28) = 28 when Dip(n) is n. Every other kind is raised to its own minimum, and the blank
    // filler row keeps the default.
    const int DiscountHeight = std::max(QFontMetrics(grdBill->font()).height() + Dip(10), Dip(28));
    for (int Row = 0; Row < grdBill->rowCount(); ++Row) {
        int Height = DefaultHeight;
        if (Row < static_cast<int>(FSale.Register().Rows.size())) {
            switch (FSale.Register().Rows[static_cast<size_t>(Row)].Kind) {
            case rrProduct:
            case rrModifier:
                Height = std::max(DefaultHeight, Dip(48));
                break;
            case rrDiscount:
                Height = DiscountHeight;
                break;
            case rrInformation:
                Height = std::max(DefaultHeight, Dip(36));
                break;
            case rrEmpty:
                Height = std::max(DefaultHeight, Dip(70));
                break;
            }
        }
        grdBill->setRowHeight(Row, Height);
    }
}

void TfrmMainPOS::BillGridDrawCell(QPainter &APainter, int ACol, int ARow, const QRect &ARect)
{
    // Black is painted first, so the filler row and any cell out of range are left black.
    APainter.fillRect(ARect, BLACK);
    if (!grdBill || ARow < 0 || ARow >= static_cast<int>(FSale.Register().Rows.size()) ||
        ACol < 0 || ACol >= grdBill->columnCount())
        return;
    const TRegisterRow &Row = FSale.Register().Rows[static_cast<size_t>(ARow)];
    const bool Selected = FSale.Register().RowSelected(ARow);

    QColor Fill = BLACK;
    QColor Border;
    QColor TextColor = WHITE;
    switch (Row.Kind) {
    case rrProduct:
        Fill = PRODUCT_FILL;
        Border = PRODUCT_BORDER;
        break;
    case rrModifier:
        Fill = MODIFIER_FILL;
        Border = MODIFIER_BORDER;
        TextColor = MUTED_TEXT;
        break;
    case rrDiscount:
        TextColor = DISCOUNT_TEXT;
        break;
    case rrInformation:
        break;
    case rrEmpty:
        TextColor = MUTED_TEXT;
        break;
    }
    // Selection replaces the fill and text colour, but a border only where the kind has one, so
    // discount, information and empty rows stay unframed.
    if (Selected) {
        Fill = SELECTED_FILL;
        if (Border.isValid())
            Border = SELECTED_BORDER;
        TextColor = WHITE;
    }

    const int Gap = std::max(1, Dip(4));
    const int Padding = std::max(2, Dip(8));
    // Rows stand apart by the gap left unfilled at the bottom of each cell.
    const int FilledHeight = std::max(0, ARect.height() - Gap);
    const QRect Filled(ARect.left(), ARect.top(), ARect.width(), FilledHeight);
    APainter.fillRect(Filled, Fill);
    const bool LastColumn = ACol == grdBill->columnCount() - 1;
    if ((Row.Kind == rrProduct || Row.Kind == rrModifier) && Border.isValid() &&
        !Filled.isEmpty()) {
        // Each product and add-on row reads as one framed bar across both columns.
        APainter.setPen(Border);
        APainter.drawLine(Filled.topLeft(), Filled.topRight());
        APainter.drawLine(Filled.bottomLeft(), Filled.bottomRight());
        if (ACol == 0)
            APainter.drawLine(Filled.topLeft(), Filled.bottomLeft());
        if (LastColumn)
            APainter.drawLine(Filled.topRight(), Filled.bottomRight());
    }

    // The last column shows Col2 right-aligned. The first shows the description, centred on empty
    // rows. Product rows are bold, and text too wide for the padded rect is elided.
    const QString Text =
        QString::fromStdString(LastColumn ? Row.Col2 : RegisterRowDescriptionText(Row));
    QFont Font = grdBill->font();
    Font.setBold(Row.Kind == rrProduct);
    APainter.setFont(Font);
    APainter.setPen(TextColor);
    const QRect TextRect = Filled.adjusted(Padding, 0, -Padding, 0);
    Qt::Alignment Alignment = Qt::AlignLeft;
    if (LastColumn)
        Alignment = Qt::AlignRight;
    else if (Row.Kind == rrEmpty)
        Alignment = Qt::AlignHCenter;
    const QFontMetrics Metrics(Font);
    APainter.drawText(TextRect, Alignment | Qt::AlignVCenter | Qt::TextSingleLine,
                      Metrics.elidedText(Text, Qt::ElideRight, std::max(0, TextRect.width())));
}

void TfrmMainPOS::ShowHeldRegister()
{
    FSale.CurrentBill().Refresh(brHold);
    ApplyRegisterRowsToGrid();
}

void TfrmMainPOS::UpdateHeader()
{
    DrawHeader(FSale.CurrentBill().View());
}

void TfrmMainPOS::DrawHeader(const TBillView &AView)
{
    if (lblClerk)
        lblClerk->setText(QString::fromStdString(FSale.Staff().ClerkHeaderText()));
    if (lblRegister)
        lblRegister->setText(QString::fromStdString(AView.Header));
}

void TfrmMainPOS::UpdateContext()
{
    DrawContext(FSale.CurrentBill().View());
}

void TfrmMainPOS::DrawContext(const TBillView &AView)
{
    if (lblContext)
        lblContext->setText(QString::fromStdString(AView.Context));
}

void TfrmMainPOS::UpdateKeypadDisplay()
{
    UpdateContext();
}

// The date and time come from the store's clock in the system locale: full weekday, two-digit day,
// full month name, four-digit year, then hours and minutes. The other two time labels are cleared.
void TfrmMainPOS::UpdateClock()
{
    if (lblFooterRight) {
        const TDateTimeParts Now = FStore.Clock().NowLocal();
        const QDateTime Local(QDate(Now.Year, Now.Month, Now.Day),
                              QTime(Now.Hour, Now.Minute, Now.Second));
        lblFooterRight->setText(QLocale::system().toString(Local, "dddd dd MMMM yyyy  hh:mm"));
    }
    if (lblFooterTime)
        lblFooterTime->clear();
    if (lblDateTime)
        lblDateTime->clear();
}
