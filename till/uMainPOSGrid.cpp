// The owner-drawn 16 by 10 action grid: metrics, tile rectangles, the message bar and register
// box laid over it, tile painting, touch hit testing and page loading.
#include "uMainPOS.h"

#include "uCaptionFit.h"
#include "uCatalogStore.h"
#include "uMenuGrid.h"
#include "uPanels.h"
#include "uStore.h"
#include "uTouchPalette.h"
#include "uTouchReads.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace {

const QColor GRID_BACKGROUND = TouchPalette::Background;
const QColor TILE_DEFAULT = TouchPalette::Button;
// Fill for the menu tile of the page on show.
const QColor TILE_CURRENT_PAGE(0x70, 0x70, 0x70);
// Fill for any out-of-stock tile, which replaces every other fill.
const QColor TILE_OUT_OF_STOCK(0x30, 0x30, 0x30);
// All bits set is used as the sign that the stored text could not be read.
constexpr TColor NO_COLOR = 0xFFFFFFFFu;

// The stored "#RRGGBB" text as a colour, or the default when it cannot be read.
QColor StoredColor(const std::string &AText, const QColor &ADefault)
{
    const TColor Value = HexToColorDef(AText, NO_COLOR);
    if (Value == NO_COLOR)
        return ADefault;
    // Red is taken from the low byte, green from the next, blue from the third: 0x00336699 gives
    // red 0x99, green 0x66, blue 0x33.
    return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                  static_cast<int>((Value >> 16) & 0xFF));
}

int ScreenColumn(const TPosActionButton &AButton)
{
    // Right-zone columns are shifted by 10, so right-zone column 1 lands on screen column 11.
    return SameTextIgnoringCase(AButton.ZoneCode, MENU_ZONE_RIGHT) ? AButton.ColIndex + 10
                                                                   : AButton.ColIndex;
}

} // namespace

int TfrmMainPOS::ActionGapPixels() const
{
    // Every Dip-scaled measure is held to at least one pixel.
    return std::max(1, Dip(5));
}

int TfrmMainPOS::ActionHorizontalPadPixels() const
{
    return std::max(1, Dip(8));
}

int TfrmMainPOS::ActionVerticalPadPixels() const
{
    return std::max(1, Dip(6));
}

int TfrmMainPOS::ActionMinimumCellPixels() const
{
    return std::max(1, Dip(48));
}

void TfrmMainPOS::UpdateActionViewport()
{
    if (!scrActionViewport || !pnlActionGrid)
        return;
    const int ViewWidth = std::max(1, scrActionViewport->viewport()->width());
    const int ViewHeight = std::max(1, scrActionViewport->viewport()->height());
    const int Gap = ActionGapPixels();
    const int MinimumCell = ActionMinimumCellPixels();
    // With Dip as identity and 16 columns: 2·8 + 16·48 + 15·5 = 859 pixels wide; with 10 rows: 2·6
    // + 10·48 + 9·5 = 537 pixels high.
    const int MinimumWidth = 2 * ActionHorizontalPadPixels() + MENU_LAYOUT_COLUMNS * MinimumCell +
                             (MENU_LAYOUT_COLUMNS - 1) * Gap;
    const int MinimumHeight = 2 * ActionVerticalPadPixels() + MENU_LAYOUT_ROWS * MinimumCell +
                              (MENU_LAYOUT_ROWS - 1) * Gap;
    // A small workspace scrolls rather than shrinking the cells below the minimum.
    pnlActionGrid->resize(std::max(ViewWidth, MinimumWidth), std::max(ViewHeight, MinimumHeight));
}

bool TfrmMainPOS::CalculateActionGridMetrics(TActionGridMetrics &AMetrics) const
{
    // Reset first, so a false answer leaves zeroed metrics.
    AMetrics = TActionGridMetrics();
    if (!pnlActionGrid)
        return false;
    const int Gap = ActionGapPixels();
    const int HorizontalPad = ActionHorizontalPadPixels();
    const int VerticalPad = ActionVerticalPadPixels();
    const int AvailableWidth =
        pnlActionGrid->width() - (2 * HorizontalPad + (MENU_LAYOUT_COLUMNS - 1) * Gap);
    const int AvailableHeight =
        pnlActionGrid->height() - (2 * VerticalPad + (MENU_LAYOUT_ROWS - 1) * Gap);
    if (AvailableWidth < 1 || AvailableHeight < 1)
        return false;
    // Integer division leaves the remainder unused: 1000 pixels across 16 columns gives cells of
    // 62 with 8 pixels spare, and GridWidth leaves those pixels out.
    const int CellWidth = AvailableWidth / MENU_LAYOUT_COLUMNS;
    const int CellHeight = AvailableHeight / MENU_LAYOUT_ROWS;
    if (CellWidth < 1 || CellHeight < 1)
        return false;
    AMetrics.CellWidth = CellWidth;
    AMetrics.CellHeight = CellHeight;
    AMetrics.GridLeft = HorizontalPad;
    AMetrics.GridTop = VerticalPad;
    AMetrics.GridWidth = MENU_LAYOUT_COLUMNS * CellWidth + (MENU_LAYOUT_COLUMNS - 1) * Gap;
    AMetrics.GridHeight = MENU_LAYOUT_ROWS * CellHeight + (MENU_LAYOUT_ROWS - 1) * Gap;
    return true;
}

QRect ActionTileRect(const TPosActionButton &AButton, const TActionGridMetrics &AMetrics, int AGap)
{
    // Columns and rows count from 1; a span below 1 counts as 1.
    const int Column = ScreenColumn(AButton);
    const int Row = AButton.RowIndex;
    const int ColumnSpan = std::max(1, AButton.ColSpan);
    const int RowSpan = std::max(1, AButton.RowSpan);
    // The span end is exclusive: column 15 with span 2 ends at 17, which still fits 16 columns.
    const bool InsideGrid = Column > 0 && Row > 0 &&
                            Column + ColumnSpan <= MENU_LAYOUT_COLUMNS + 1 &&
                            Row + RowSpan <= MENU_LAYOUT_ROWS + 1;
    // Only the register box is kept clear; the message bar simply lies over its cells.
    const bool ClearOfRegister =
        Column + ColumnSpan < 14 || Column > 16 || Row + RowSpan < 3 || Row > 9;
    if (!InsideGrid || !ClearOfRegister)
        return QRect();
    // Each step is a cell plus a gap: column 3 with cells of 62 and gaps of 5 starts at GridLeft +
    // 134.
    return QRect(AMetrics.GridLeft + (Column - 1) * (AMetrics.CellWidth + AGap),
                 AMetrics.GridTop + (Row - 1) * (AMetrics.CellHeight + AGap),
                 ColumnSpan * AMetrics.CellWidth + (ColumnSpan - 1) * AGap,
                 RowSpan * AMetrics.CellHeight + (RowSpan - 1) * AGap);
}

int HitTestActionTiles(const std::vector<QRect> &ARects, const QPoint &APoint)
{
    // Later tiles are searched first, so where tiles overlap the one painted last takes the press.
    for (int I = static_cast<int>(ARects.size()) - 1; I >= 0; --I) {
        const QRect &Rect = ARects[static_cast<size_t>(I)];
        // Left and top edges are inside, right and bottom edges outside.
        if (!Rect.isEmpty() && Rect.contains(APoint))
            return I;
    }
    return -1;
}

void TfrmMainPOS::LayoutActionTiles()
{
    TActionGridMetrics Metrics;
    if (!pnlActionGrid || !CalculateActionGridMetrics(Metrics))
        return;
    const int Gap = ActionGapPixels();
    // The rectangles run in step with FActionButtons by index; an empty one is neither painted nor
    // hit.
    FActionButtonRects.assign(FActionButtons.size(), QRect());
    for (size_t I = 0; I < FActionButtons.size(); ++I)
        FActionButtonRects[I] = ActionTileRect(FActionButtons[I], Metrics, Gap);
    pnlActionGrid->update();
}

void TfrmMainPOS::LayoutRightFixedPanels()
{
    TActionGridMetrics Metrics;
    if (!pnlActionGrid || !pnlOrderHeader || !pnlSaleList || !CalculateActionGridMetrics(Metrics))
        return;
    const int Gap = ActionGapPixels();
    // The order header covers screen columns 11 to 16 of row 1, and the sale list covers columns
    // 13 to 16 of rows 2 to 9.
    pnlOrderHeader->setGeometry(Metrics.GridLeft + 10 * (Metrics.CellWidth + Gap), Metrics.GridTop,
                                6 * Metrics.CellWidth + 5 * Gap, Metrics.CellHeight);
    pnlSaleList->setGeometry(Metrics.GridLeft + 12 * (Metrics.CellWidth + Gap),
                             Metrics.GridTop + Metrics.CellHeight + Gap,
                             4 * Metrics.CellWidth + 3 * Gap, 8 * Metrics.CellHeight + 7 * Gap);
    if (pnlTotals)
        SetAlignedHeight(pnlTotals, std::max(2 * Metrics.CellHeight + Gap, Dip(48)));
    AlignControls(pnlSaleList);
    UpdateRegisterColumnWidths();
    LayoutRegisterTotals();

    QFont Font = pnlOrderHeader->font();
    // The point size is 0.24 times the cell height, rounded half to even, and at least 11: a cell
    // height of 60 gives 14.4, which becomes 14.
    Font.setPointSize(std::max(11, static_cast<int>(RoundHalfEven(0.24 * Metrics.CellHeight))));
    pnlOrderHeader->setFont(Font);
    pnlOrderHeader->raise();
    pnlSaleList->raise();
    pnlOrderHeader->update();
}

TActionTileLook ActionTileLook(const TPosActionButton &AButton, const std::string &APageOnShow,
                               bool AOutOfStock)
{
    TActionTileLook Look;
    Look.Caption = QString::fromStdString(AButton.Caption);
    // The menu tile of the page on show marks where the clerk is.
    if (AButton.ActionKind == pakMenu && SameTextIgnoringCase(AButton.TargetPage, APageOnShow))
        Look.Fill = TILE_CURRENT_PAGE;
    else
        Look.Fill = StoredColor(AButton.ButtonColor, TILE_DEFAULT);
    Look.Text = StoredColor(AButton.TextColor, Qt::white);
    // The out-of-stock look overrides both the current-page fill and the stored colours.
    if (AOutOfStock) {
        Look.Caption += "\nOUT OF STOCK";
        Look.Fill = TILE_OUT_OF_STOCK;
        Look.Text = Qt::white;
    }
    return Look;
}

void TfrmMainPOS::DrawCenteredButtonText(QPainter &APainter, const QString &ACaption,
                                         const QRect &ARect, bool ABreakWords)
{
    const QFontMetrics Metrics(APainter.font());
    // Breaking words wraps at any character instead of only between words.
    const int Flags = Qt::AlignHCenter | (ABreakWords ? Qt::TextWrapAnywhere : Qt::TextWordWrap);
    int TextHeight = Metrics.boundingRect(ARect, Flags, ACaption).height();
    // An empty caption measures zero, so a sample line height is used instead for centring.
    if (TextHeight < 1)
        TextHeight = Metrics.boundingRect("Ag").height();
    // The offset is kept at zero or more, so text taller than the area starts at its top.
    const int Offset = std::max(0, (ARect.height() - TextHeight) / 2);
    const QRect TextRect(ARect.left(), ARect.top() + Offset, ARect.width(), TextHeight);
    // A word wider than the text area may run into the padding; the caller clips to the tile.
    APainter.drawText(TextRect, Flags | Qt::TextDontClip, ACaption);
}

int TfrmMainPOS::HitTestActionButton(int AX, int AY) const
{
    return HitTestActionTiles(FActionButtonRects, QPoint(AX, AY));
}

void TfrmMainPOS::ActionGridPaint(QPainter &APainter)
{
    if (!pnlActionGrid)
        return;
    APainter.fillRect(pnlActionGrid->rect(), GRID_BACKGROUND);
    // The stock marks' reads share one read transaction, not one each.
    const TDbReadScope Reads(FStore);
    // The two lists can differ in size, for example when a page has been loaded but the layout
    // found no metrics, so only indexes present in both are painted.
    const size_t Count = std::min(FActionButtons.size(), FActionButtonRects.size());
    for (size_t I = 0; I < Count; ++I) {
        const QRect &Rect = FActionButtonRects[I];
        if (Rect.isEmpty())
            continue;
        // Worked out on every paint, so the mark follows stock and the bill without a refresh.
        const TPosActionButton &Button = FActionButtons[I];
        const TActionTileLook Look =
            ActionTileLook(Button, FCurrentPageCode, FSale.Entry().KeyOutOfStock(Button));
        // The black fill shows as a one-pixel border around the inner fill.
        APainter.fillRect(Rect, Qt::black);
        const QRect Inner = Rect.adjusted(1, 1, -1, -1);
        APainter.fillRect(Inner, Look.Fill);
        const TTileCaptionLayout Caption = ActionTileCaptionLayout(Look.Caption, Inner);
        APainter.setFont(Caption.Font);
        APainter.setPen(Look.Text);
        APainter.setBackgroundMode(Qt::TransparentMode);
        // The clip is saved and restored so it does not carry over to the next tile.
        APainter.save();
        APainter.setClipRect(Inner);
        DrawCenteredButtonText(APainter, Look.Caption, Caption.TextArea, Caption.BreakWords);
        APainter.restore();
    }
}

void TfrmMainPOS::ActionGridMouseDown(QMouseEvent *AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    const QPoint Point = AEvent->position().toPoint();
    const int Index = HitTestActionButton(Point.x(), Point.y());
    if (Index >= 0)
        ActionButtonPressed(Index);
}

void TfrmMainPOS::ActionButtonPressed(int AIndex)
{
    // A copy: the dispatch may load another page over the list.
    const TPosActionButton Button = FActionButtons[static_cast<size_t>(AIndex)];
    // The reads scope stays open for the whole dispatch.
    const TTouchReads Reads(FStore);
    HandleActionButton(Button);
}

void TfrmMainPOS::SetCurrentPage(const std::string &APageCode)
{
    // An empty code is ignored and the current page stays on show.
    if (APageCode.empty())
        return;
    FCurrentPageCode = APageCode;
    RenderActionPage();
}

void TfrmMainPOS::RenderActionPage()
{
    // The buttons are loaded before the tiles and fixed panels are laid out, because both layouts
    // read the new list.
    FActionButtons = FStore.Catalog().LoadButtonsForPage(FCurrentPageCode);
    LayoutActionTiles();
    LayoutRightFixedPanels();
}

void TfrmMainPOS::RedrawActionPage()
{
    // Repaints only; the tiles' rectangles are not worked out again.
    if (pnlActionGrid)
        pnlActionGrid->update();
}
