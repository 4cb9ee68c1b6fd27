// The register display: rows built from the current bill, how each row is drawn, the header
// and context lines, the footer clock and the hold that keeps a completed bill on show.
#include "uMainPOS.h"

#include "uClock.h"
#include "uPanels.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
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
#include <cstdio>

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

// Amounts below a hundredth of a penny count as none; balances within 0.0040 as settled.
const Currency SMALLEST_AMOUNT = Currency::FromRaw(1);
const Currency BALANCE_TOLERANCE = Currency::FromRaw(40);
const Currency SMALLEST_BALANCE = Currency::FromRaw(41);

Currency Absolute(Currency AValue)
{
    return AValue < Currency() ? -AValue : AValue;
}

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

void AddRegisterRow(TRegisterRowArray &ARows, const std::string &ACol0, const std::string &ACol1,
                    const std::string &ACol2, int32_t ABillLineId, int32_t AModifierLineId,
                    TRegisterRowKind AKind)
{
    ARows.push_back(TRegisterRow{ACol0, ACol1, ACol2, ABillLineId, AModifierLineId, AKind});
}

std::string RegisterRowDescriptionText(const TRegisterRow &ARow)
{
    if (!ARow.Col0.empty() && !ARow.Col1.empty())
        return ARow.Col0 + "  " + ARow.Col1;
    if (!ARow.Col1.empty())
        return ARow.Col1;
    return ARow.Col0;
}

std::string QuantityText(double AQuantity)
{
    return QuantityText(AQuantity, QString(QLocale::system().decimalPoint()).toStdString());
}

std::string TfrmMainPOS::RegisterAmountText(Currency AAmount) const
{
    if (FSale.Modes().Refund)
        return "-" + Money(Absolute(AAmount), FStore.CurrencyCode());
    return Money(AAmount, FStore.CurrencyCode());
}

void TfrmMainPOS::BuildRegisterRowsForCurrentBill()
{
    FSale.Register().Rows.clear();
    // Whole pence that add up: the line totals shown make the total shown, and a discount row
    // shows the difference between the amounts it stands between.
    TShownRunningTotal Sum;
    for (const TPosBillLine &Line : FSale.Bill().Lines) {
        const Currency Gross = Sum.Add(Line.LineTotal + Line.DiscountAmount);
        const Currency Discount = -Sum.Add(-Line.DiscountAmount);
        AddRegisterRow(FSale.Register().Rows, QuantityText(Line.Qty), Line.ProductName,
                       RegisterAmountText(Gross - Discount), Line.Id, 0, rrProduct);
        for (const TPosBillLineModifier &Modifier : Line.Modifiers)
            AddRegisterRow(FSale.Register().Rows, "",
                           "    " + QuantityText(Modifier.Qty) + "  " + Modifier.ModifierName,
                           RegisterAmountText(Modifier.LineTotal), Line.Id, Modifier.Id,
                           rrModifier);
        if (Line.DiscountAmount >= SMALLEST_AMOUNT)
            AddRegisterRow(FSale.Register().Rows, "", "    " + Line.DiscountCaption,
                           "-" + Money(Discount, FStore.CurrencyCode()), Line.Id, 0, rrDiscount);
    }
    if (FSale.Bill().Summary.DiscountAmount >= SMALLEST_AMOUNT)
        AddRegisterRow(FSale.Register().Rows, "", "    " + FSale.Bill().Summary.DiscountCaption,
                       "-" + Money(Sum.Shown() - RoundToPence(FSale.Bill().Summary.Total),
                                   FStore.CurrencyCode()),
                       0, 0, rrDiscount);
    if (FSale.Register().Rows.empty())
        AddRegisterRow(FSale.Register().Rows, "", "No items", "", 0, 0, rrEmpty);
}

void TfrmMainPOS::ApplyRegisterRowsToGrid()
{
    if (!grdBill)
        return;
    const int Count = static_cast<int>(FSale.Register().Rows.size());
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
    APainter.fillRect(ARect, BLACK);
    if (!grdBill || ARow < 0 || ARow >= static_cast<int>(FSale.Register().Rows.size()) ||
        ACol < 0 || ACol >= grdBill->columnCount())
        return;
    const TRegisterRow &Row = FSale.Register().Rows[static_cast<size_t>(ARow)];
    const bool Selected =
        !FSale.Register().Held && Row.BillLineId != 0 &&
        ((Row.ModifierLineId == 0 && Row.BillLineId == FSale.Register().SelectedLineId &&
          FSale.Register().SelectedModifierLineId == 0) ||
         (Row.ModifierLineId != 0 &&
          Row.ModifierLineId == FSale.Register().SelectedModifierLineId));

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

void TfrmMainPOS::CaptureFinalRegisterSnapshot(const std::string &AStatusText,
                                               Currency AFinalBalance)
{
    (void)AStatusText;
    (void)AFinalBalance;
    BuildRegisterRowsForCurrentBill();
    FSale.Register().Held = true;
    ApplyRegisterRowsToGrid();
}

void TfrmMainPOS::ClearRegisterHold()
{
    FSale.Register().Held = false;
    FSale.Bill().CompletedDisplayNo = 0;
    FSale.Bill().CompletedChange = Currency();
    FSale.Bill().CompletedRefundTotal = Currency();
}

void TfrmMainPOS::RememberCompletedBillHeader()
{
    if (FSale.Bill().Summary.DisplayBillNo > 0)
        FSale.Bill().CompletedDisplayNo = FSale.Bill().Summary.DisplayBillNo;
}

void TfrmMainPOS::UpdateHeader()
{
    if (lblClerk) {
        std::string Text = "Clerk not signed on";
        if (FSale.Clerk().UserId != 0) {
            Text = "Clerk " + FSale.Clerk().UserName;
            if (SameTextIgnoringCase(FSale.Clerk().UserType, "TRAINEE"))
                Text += " (TRAINING)";
        }
        lblClerk->setText(QString::fromStdString(Text));
    }
    if (lblRegister) {
        std::string Text = "No bill";
        if (FSale.Bill().Id != 0) {
            const std::string Customer = TrimText(FSale.Bill().Summary.CustomerName);
            const std::string Table = TrimText(FSale.Bill().Summary.TableName);
            const std::string Order = TrimText(FSale.Bill().Summary.ExternalOrderNumber);
            // Screens fall back to the internal number when the display number is 0.
            const int32_t Number = FSale.Bill().Summary.DisplayBillNo > 0
                                       ? FSale.Bill().Summary.DisplayBillNo
                                       : FSale.Bill().Summary.BillNo;
            if (!Customer.empty())
                Text = Table.empty() ? Customer : Table + " | " + Customer;
            else if (!Order.empty())
                Text = "Order " + Order;
            else
                Text = "Bill " + std::to_string(Number);
        } else if (FSale.Bill().CompletedDisplayNo > 0) {
            Text = "Bill " + std::to_string(FSale.Bill().CompletedDisplayNo) + " complete";
        }
        lblRegister->setText(QString::fromStdString(Text));
    }
}

void TfrmMainPOS::UpdateContext()
{
    if (!lblContext)
        return;
    std::string Text;
    if (!TrimText(FSale.Keypad().Text()).empty()) {
        Text = "Entry  " + FSale.Keypad().Text();
    } else if (FSale.Bill().Summary.Id == 0) {
        // A completed bill held on the register keeps its change line until the next bill.
        if (FSale.Register().Held && FSale.Bill().CompletedChange > Currency())
            Text = "Change  " + Money(FSale.Bill().CompletedChange, FStore.CurrencyCode());
        else if (FSale.Register().Held && FSale.Bill().CompletedRefundTotal > Currency())
            Text = "Refunded  " + Money(FSale.Bill().CompletedRefundTotal, FStore.CurrencyCode());
    } else {
        const Currency Balance = FSale.Bill().Summary.BalanceDue;
        const Currency Deposit = FStore.Sales().BillBookingDeposit(FSale.Bill().Summary.Id);
        if (Deposit - FSale.Bill().Summary.Total > BALANCE_TOLERANCE)
            Text = "Deposit credit  " + Money(Absolute(Balance), FStore.CurrencyCode());
        else if (Balance < -BALANCE_TOLERANCE)
            Text = "Change  " + Money(Absolute(Balance), FStore.CurrencyCode());
        else if (FSale.Bill().Summary.PaidAmount >= SMALLEST_BALANCE && Balance >= SMALLEST_BALANCE)
            Text = "Remaining  " + Money(Balance, FStore.CurrencyCode());
    }
    lblContext->setText(QString::fromStdString(Text));
}

void TfrmMainPOS::UpdateKeypadDisplay()
{
    UpdateContext();
}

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
