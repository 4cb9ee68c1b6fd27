/*
 * Models the grid editor for point-of-sale button pages, which have a ten-column left zone and a
 * six-column right zone side by side in one row of screen columns. Free helpers convert between
 * zone-relative and screen columns, turn cells into pixel rectangles and back by hit testing, and
 * refuse the right zone's message bar and register box. TLayoutPage owns the button list
 * (FButtons), a selection of button indices with a primary FSelectedIndex, a set of selected blank
 * cells and a copied pattern; every placement goes through CanPlaceButtonRect. The count queries
 * tidy the selection before they answer, so indices left stale by deletes or pastes drop out.
 * Further functions build the tables of new function buttons, parse a discount percentage and
 * format colours.
 */
#include "uLayoutGrid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Right-zone columns are numbered from 1 but sit after these on screen, so RIGHT column 1 is
// screen column LEFT_COLS + 1.
constexpr int32_t LEFT_COLS = 10;
constexpr int32_t RIGHT_COLS = 6;
// The message bar: row 1 of the right zone. The register box: rows 2 to 9 of its columns 3 to 6.
constexpr int32_t REGISTER_BOX_FIRST_ROW = 2;
constexpr int32_t REGISTER_BOX_ROWS = 8;
// The box runs to the last right column, so it is RIGHT_COLS - REGISTER_BOX_FIRST_COL + 1 columns
// wide.
constexpr int32_t REGISTER_BOX_FIRST_COL = 3;

// Used both as the line break in summary text and inside two-line captions such as ERROR /
// CORRECT.
const char CRLF[] = "\r\n";

// Any zone code other than "RIGHT" (ignoring case), the empty one included, counts as left, so
// LEFT column 4 stays 4 and RIGHT column 2 becomes screen column 12.
int32_t ScreenColForCell(const std::string &AZoneCode, int32_t AColIndex)
{
    return IsRightZone(AZoneCode) ? AColIndex + LEFT_COLS : AColIndex;
}

int32_t ScreenColForButton(const TPosActionButton &AButton)
{
    return ScreenColForCell(AButton.ZoneCode, AButton.ColIndex);
}

int32_t ScreenColForTarget(const std::string &AZoneCode, int32_t AColIndex)
{
    return ScreenColForCell(AZoneCode, AColIndex);
}

// Inverse of ScreenColForCell: screen column 12 gives RIGHT, 2. Outside 1..GRID_SCREEN_COLS it
// returns false and leaves both outputs as they were. It writes the zone codes in upper case.
bool ZoneForScreenCol(int32_t AScreenCol, std::string &AZoneCode, int32_t &AColIndex)
{
    if (AScreenCol >= 1 && AScreenCol <= LEFT_COLS) {
        AZoneCode = "LEFT";
        AColIndex = AScreenCol;
        return true;
    }
    if (AScreenCol > LEFT_COLS && AScreenCol <= GRID_SCREEN_COLS) {
        AZoneCode = "RIGHT";
        AColIndex = AScreenCol - LEFT_COLS;
        return true;
    }
    return false;
}

// Checks only the grid bounds and the blocked right-zone areas, not other buttons, because a paste
// removes whatever existing buttons it covers.
bool PasteRectFits(const TPosActionButton &AButton)
{
    if (AButton.RowIndex < 1 || AButton.ColIndex < 1 || AButton.RowSpan < 1 || AButton.ColSpan < 1)
        return false;
    if (AButton.RowIndex + AButton.RowSpan - 1 > GRID_ROWS ||
        AButton.ColIndex + AButton.ColSpan - 1 > GridColsForZone(AButton.ZoneCode))
        return false;
    return !IsRightZone(AButton.ZoneCode) || !IsBlockedRightArea(AButton.RowIndex, AButton.ColIndex,
                                                                 AButton.RowSpan, AButton.ColSpan);
}

// Single-cell version of PasteRectFits, used for copied blank cells.
bool CellFits(const TGridCellSelection &ACell)
{
    if (ACell.RowIndex < 1 || ACell.RowIndex > GRID_ROWS || ACell.ColIndex < 1 ||
        ACell.ColIndex > GridColsForZone(ACell.ZoneCode))
        return false;
    return !IsRightZone(ACell.ZoneCode) ||
           !IsBlockedRightArea(ACell.RowIndex, ACell.ColIndex, 1, 1);
}

// An existing button is doomed when it shares a cell with any pasted button or pasted blank in the
// same zone, so copied blanks clear space at the target.
bool ExistingButtonOverlapsPaste(const TPosActionButton &AExisting,
                                 const TPosActionButtonArray &ANewButtons,
                                 const TGridCellSelectionArray &ANewCells)
{
    for (const TPosActionButton &New : ANewButtons)
        if (SameTextIgnoringCase(New.ZoneCode, AExisting.ZoneCode) &&
            ButtonsOverlap(AExisting.RowIndex, AExisting.ColIndex, AExisting.RowSpan,
                           AExisting.ColSpan, New.RowIndex, New.ColIndex, New.RowSpan, New.ColSpan))
            return true;
    for (const TGridCellSelection &Cell : ANewCells)
        if (SameTextIgnoringCase(Cell.ZoneCode, AExisting.ZoneCode) &&
            ButtonsOverlap(AExisting.RowIndex, AExisting.ColIndex, AExisting.RowSpan,
                           AExisting.ColSpan, Cell.RowIndex, Cell.ColIndex, 1, 1))
            return true;
    return false;
}

bool SameCell(const TGridCellSelection &ACell, const std::string &AZoneCode, int32_t ARowIndex,
              int32_t AColIndex)
{
    return SameTextIgnoringCase(ACell.ZoneCode, AZoneCode) && ACell.RowIndex == ARowIndex &&
           ACell.ColIndex == AColIndex;
}

// Unlike GridColsForZone, this refuses an empty zone code outright.
bool CellInsideZone(const std::string &AZoneCode, int32_t ARowIndex, int32_t AColIndex)
{
    return !AZoneCode.empty() && ARowIndex >= 1 && ARowIndex <= GRID_ROWS && AColIndex >= 1 &&
           AColIndex <= GridColsForZone(AZoneCode);
}

// Rounds to the nearest integer and then applies the floor: 16 at scale 1.5 gives 24, and at scale
// 0.2 gives 3, which is raised to a minimum of 4.
int32_t ScaledAtLeast(int32_t AValue, double AScale, int32_t AMinimum)
{
    return std::max(AMinimum, static_cast<int32_t>(std::lround(AValue * AScale)));
}

// Patterns may hold only integer placeholders; a pattern with one placeholder ignores the second
// argument, and anything past 127 characters is cut off.
std::string Format(const char *APattern, int32_t AFirst, int32_t ASecond = 0)
{
    char Buffer[128];
    std::snprintf(Buffer, sizeof Buffer, APattern, AFirst, ASecond);
    return Buffer;
}

// Supplies the second line of the single-button summary; action kinds not listed fall through to
// "Button".
std::string ActionLine(const TPosActionButton &AButton)
{
    switch (AButton.ActionKind) {
    case pakMenu:
        return "Menu level button -> " + AButton.TargetPage;
    case pakProduct:
        return "PLU item  |  Product " + std::to_string(AButton.ProductId);
    case pakModifier:
        return "Modifier  |  Modifier " + std::to_string(AButton.ProductId);
    case pakFunction:
        return "Function button  |  " + AButton.FunctionCode;
    }
    return "Button";
}

} // namespace

int32_t GridColsForZone(const std::string &AZoneCode)
{
    return IsRightZone(AZoneCode) ? RIGHT_COLS : LEFT_COLS;
}

bool IsRightZone(const std::string &AZoneCode)
{
    return SameTextIgnoringCase(AZoneCode, "RIGHT");
}

// Fits a square cell into the canvas. GapsAcross and GapsDown already include the host's inner
// margins, and the extra 2 * GRID_MARGIN leaves room outside the host as well. Raising Cell to
// AMinimumCell can make the host larger than the canvas; Left and Top then stay at GRID_MARGIN
// instead of centring.
TGridHostPlacement LayoutGridHost(int32_t ACanvasWidth, int32_t ACanvasHeight, int32_t AMinimumCell)
{
    const int32_t GapsAcross = (GRID_SCREEN_COLS - 1) * GRID_GAP + 2 * GRID_MARGIN;
    const int32_t GapsDown = (GRID_ROWS - 1) * GRID_GAP + 2 * GRID_MARGIN;
    TGridHostPlacement Result;
    Result.Cell = std::min((ACanvasWidth - 2 * GRID_MARGIN - GapsAcross) / GRID_SCREEN_COLS,
                           (ACanvasHeight - 2 * GRID_MARGIN - GapsDown) / GRID_ROWS);
    Result.Cell = std::max(Result.Cell, AMinimumCell);
    Result.Width = GRID_SCREEN_COLS * Result.Cell + GapsAcross;
    Result.Height = GRID_ROWS * Result.Cell + GapsDown;
    Result.Left = std::max(GRID_MARGIN, (ACanvasWidth - Result.Width) / 2);
    Result.Top = std::max(GRID_MARGIN, (ACanvasHeight - Result.Height) / 2);
    return Result;
}

// Unlike LayoutGridHost, the cell width and height are worked out separately, so cells need not be
// square. Both outputs are written even when the result is false.
bool CalculateGridMetrics(int32_t AClientWidth, int32_t AClientHeight, int32_t &CellWidth,
                          int32_t &CellHeight)
{
    CellWidth =
        (AClientWidth - (GRID_SCREEN_COLS - 1) * GRID_GAP - 2 * GRID_MARGIN) / GRID_SCREEN_COLS;
    CellHeight = (AClientHeight - (GRID_ROWS - 1) * GRID_GAP - 2 * GRID_MARGIN) / GRID_ROWS;
    return CellWidth >= 1 && CellHeight >= 1;
}

TGridRect ScreenRectForCell(const std::string &AZoneCode, int32_t ARowIndex, int32_t AColIndex,
                            int32_t ACellWidth, int32_t ACellHeight)
{
    return ScreenRectForCells(AZoneCode, ARowIndex, AColIndex, 1, 1, ACellWidth, ACellHeight);
}

// Only the origin cell is checked against its zone, not the far end of the span; an empty zone is
// checked as LEFT, matching ScreenColForCell. Right works out to Left plus AColSpan cells and
// AColSpan - 1 gaps, just as Bottom does for rows.
TGridRect ScreenRectForCells(const std::string &AZoneCode, int32_t ARow, int32_t ACol,
                             int32_t ARowSpan, int32_t AColSpan, int32_t ACellWidth,
                             int32_t ACellHeight)
{
    if (ARowSpan < 1 || AColSpan < 1 ||
        !CellInsideZone(AZoneCode.empty() ? "LEFT" : AZoneCode, ARow, ACol))
        return {};
    const int32_t ScreenCol = ScreenColForCell(AZoneCode, ACol);
    TGridRect Result;
    Result.Left = (ScreenCol - 1) * (ACellWidth + GRID_GAP) + GRID_MARGIN;
    Result.Top = (ARow - 1) * (ACellHeight + GRID_GAP) + GRID_MARGIN;
    Result.Right = (ACellWidth + GRID_GAP) * (ScreenCol + AColSpan - 1) + GRID_MARGIN - GRID_GAP;
    Result.Bottom = Result.Top + ARowSpan * (ACellHeight + GRID_GAP) - GRID_GAP;
    return Result;
}

// The handle is a square a third of the smaller cell side, at least 10 pixels, set 6 pixels in
// from the button's bottom-right corner. A 60 by 45 cell gives a side of 15, spanning Right - 21
// to Right - 6.
TGridRect ResizeHandleRect(const TGridRect &AButtonRect, int32_t ACellWidth, int32_t ACellHeight)
{
    if (AButtonRect.IsEmpty())
        return {};
    const int32_t Side = std::max(10, std::min(ACellWidth, ACellHeight) / 3);
    TGridRect Result;
    Result.Left = AButtonRect.Right - Side - 6;
    Result.Top = AButtonRect.Bottom - Side - 6;
    Result.Right = AButtonRect.Right - 6;
    Result.Bottom = AButtonRect.Bottom - 6;
    return Result;
}

// The outputs are cleared first, so every false return leaves an empty zone and zero indices.
// Points that fall in a gap between cells, past the last row or column, or on a blocked right-zone
// cell all miss.
bool HitTestCellAt(int32_t X, int32_t Y, int32_t ACellWidth, int32_t ACellHeight,
                   std::string &ZoneCode, int32_t &RowIndex, int32_t &ColIndex)
{
    ZoneCode.clear();
    RowIndex = 0;
    ColIndex = 0;
    const int32_t LocalX = X - GRID_MARGIN;
    const int32_t LocalY = Y - GRID_MARGIN;
    if (LocalX < 0 || LocalY < 0 || ACellWidth < 1 || ACellHeight < 1)
        return false;
    // LocalX is known to be non-negative here, so the screen column is at least 1 and the
    // ZoneForScreenCol call below always succeeds.
    const int32_t ScreenCol = LocalX / (ACellWidth + GRID_GAP) + 1;
    const int32_t Row = LocalY / (ACellHeight + GRID_GAP) + 1;
    if (ScreenCol > GRID_SCREEN_COLS || Row > GRID_ROWS)
        return false;
    // The remainder is the offset inside one cell-plus-gap step; an offset of ACellWidth or more
    // lies in the gap.
    if (LocalX % (ACellWidth + GRID_GAP) >= ACellWidth ||
        LocalY % (ACellHeight + GRID_GAP) >= ACellHeight)
        return false;
    if (IsBlockedScreenArea(Row, ScreenCol, 1, 1))
        return false;
    std::string Zone;
    int32_t Col = 0;
    ZoneForScreenCol(ScreenCol, Zone, Col);
    ZoneCode = Zone;
    RowIndex = Row;
    ColIndex = Col;
    return true;
}

// Treats both spans as inclusive ranges: rows 2 to 3 and row 3 overlap, but a one-row button in
// row 1 and one in row 2 only touch and do not.
bool ButtonsOverlap(int32_t ARow1, int32_t ACol1, int32_t ARowSpan1, int32_t AColSpan1,
                    int32_t ARow2, int32_t ACol2, int32_t ARowSpan2, int32_t AColSpan2)
{
    return ARow2 + ARowSpan2 - 1 >= ARow1 && ARow1 + ARowSpan1 - 1 >= ARow2 &&
           ACol2 + AColSpan2 - 1 >= ACol1 && ACol1 + AColSpan1 - 1 >= ACol2;
}

// Maps a screen column to a right-zone column; a single cell in the left columns maps to zero or
// less and is never blocked.
bool IsBlockedScreenArea(int32_t ARow, int32_t ACol, int32_t ARowSpan, int32_t AColSpan)
{
    return IsBlockedRightArea(ARow, ACol - LEFT_COLS, ARowSpan, AColSpan);
}

// Two rectangles are refused: row 1 across every right column (the message bar) and the register
// box. Any area that touches either one fails.
bool IsBlockedRightArea(int32_t ARow, int32_t ACol, int32_t ARowSpan, int32_t AColSpan)
{
    return ButtonsOverlap(ARow, ACol, ARowSpan, AColSpan, 1, 1, 1, RIGHT_COLS) ||
           ButtonsOverlap(ARow, ACol, ARowSpan, AColSpan, REGISTER_BOX_FIRST_ROW,
                          REGISTER_BOX_FIRST_COL, REGISTER_BOX_ROWS,
                          RIGHT_COLS - REGISTER_BOX_FIRST_COL + 1);
}

// About a fifth of the cell height, never below 10 points: a cell 80 pixels high gives 16.
int32_t FixedLabelPointSize(int32_t ACellHeight)
{
    return std::max(10, static_cast<int32_t>(std::lround(ACellHeight * 0.2)));
}

// Steps: 88 and over gives 16, 64 to 87 gives 13, 44 to 63 gives 11, and anything lower gives 10.
int32_t CaptionPointSize(int32_t AInnerHeight)
{
    if (AInnerHeight >= 88)
        return 16;
    if (AInnerHeight > 63)
        return 13;
    if (AInnerHeight > 43)
        return 11;
    return 10;
}

// Only modifier buttons get a price line under the caption. A negative price is written with its
// own minus sign followed by the money text of its absolute value.
std::string PaintedCaption(const TPosActionButton &AButton, const std::string &ACurrencyCode)
{
    // Half a penny and more shows; anything smaller is no price change to the clerk.
    constexpr int64_t SHOWN_PRICE_RAW = Currency::Scale / 200;
    const int64_t Raw = AButton.ProductPrice.Raw();
    if (AButton.ActionKind != pakModifier || (Raw < SHOWN_PRICE_RAW && Raw > -SHOWN_PRICE_RAW))
        return AButton.Caption;
    if (Raw > 0)
        return AButton.Caption + "\n+" + Money(AButton.ProductPrice, ACurrencyCode);
    return AButton.Caption + "\n-" + Money(Currency::FromRaw(-Raw), ACurrencyCode);
}

// At scale 1 a 600-pixel client is under 720, so it wants max(300, 200) = 300, which is under the
// cap of 360; a 1200-pixel client wants 400 and is capped to 360.
int32_t SidebarWidthFor(int32_t AClientWidth, double AScale)
{
    int32_t Wanted = 0;
    if (AClientWidth < ScaledAtLeast(720, AScale, 1))
        Wanted = std::max(AClientWidth / 2, ScaledAtLeast(200, AScale, 1));
    else
        Wanted = std::max(AClientWidth / 3, ScaledAtLeast(260, AScale, 1));
    return std::min(ScaledAtLeast(360, AScale, 1), Wanted);
}

// Splits the sidebar between two buttons with a gap between them, each at least a touch target
// wide. At scale 1 and width 300: the room is max(300 - 32, 2 * 48 + 8) = 268, so each button is
// (268 - 8) / 2 = 130.
int32_t ArrowButtonWidthFor(int32_t ASidebarClientWidth, double AScale)
{
    const int32_t Margin = ScaledAtLeast(16, AScale, 4);
    const int32_t Gap = ScaledAtLeast(8, AScale, 4);
    const int32_t Touch = ScaledAtLeast(48, AScale, 1);
    const int32_t Room = std::max(ASidebarClientWidth - 2 * Margin, 2 * Touch + Gap);
    return std::max(Touch, (Room - Gap) / 2);
}

// ---------------------------------------------------------------------------------------------
// The page

bool TLayoutPage::ValidIndex(int32_t AIndex) const
{
    return AIndex >= 0 && AIndex < static_cast<int32_t>(FButtons.size());
}

// The two ignore indices let a move or swap skip the buttons being placed; -1 ignores none.
// Overlap is tested only against buttons in the same zone, ignoring case, since the two zones
// number their columns separately.
bool TLayoutPage::CanPlaceButtonRect(const std::string &AZoneCode, int32_t ARow, int32_t ACol,
                                     int32_t ARowSpan, int32_t AColSpan, int32_t AIgnoreIndex1,
                                     int32_t AIgnoreIndex2) const
{
    if (ARow < 1 || ACol < 1 || ARowSpan < 1 || AColSpan < 1)
        return false;
    if (ARow + ARowSpan - 1 > GRID_ROWS || ACol + AColSpan - 1 > GridColsForZone(AZoneCode))
        return false;
    if (IsRightZone(AZoneCode) && IsBlockedRightArea(ARow, ACol, ARowSpan, AColSpan))
        return false;
    for (int32_t Index = 0; Index < static_cast<int32_t>(FButtons.size()); ++Index) {
        if (Index == AIgnoreIndex1 || Index == AIgnoreIndex2)
            continue;
        const TPosActionButton &Other = FButtons[Index];
        if (SameTextIgnoringCase(Other.ZoneCode, AZoneCode) &&
            ButtonsOverlap(ARow, ACol, ARowSpan, AColSpan, Other.RowIndex, Other.ColIndex,
                           Other.RowSpan, Other.ColSpan))
            return false;
    }
    return true;
}

// Tests the button's current spans at a new origin.
bool TLayoutPage::CanPlaceButton(int32_t AButtonIndex, const std::string &AZoneCode, int32_t ARow,
                                 int32_t ACol, int32_t AIgnoreIndex1, int32_t AIgnoreIndex2) const
{
    if (!ValidIndex(AButtonIndex))
        return false;
    const TPosActionButton &Button = FButtons[AButtonIndex];
    return CanPlaceButtonRect(AZoneCode, ARow, ACol, Button.RowSpan, Button.ColSpan, AIgnoreIndex1,
                              AIgnoreIndex2);
}

// Scans row by row, left to right, and takes the first fit. In an empty right zone a 1 by 1 button
// lands at row 2, column 1, because row 1 and the register box are refused.
bool TLayoutPage::FindFirstFreePosition(const std::string &AZoneCode, int32_t ARowSpan,
                                        int32_t AColSpan, int32_t &RowIndex,
                                        int32_t &ColIndex) const
{
    for (int32_t Row = 1; Row <= GRID_ROWS; ++Row)
        for (int32_t Col = 1; Col <= GridColsForZone(AZoneCode); ++Col)
            if (CanPlaceButtonRect(AZoneCode, Row, Col, ARowSpan, AColSpan, -1, -1)) {
                RowIndex = Row;
                ColIndex = Col;
                return true;
            }
    RowIndex = 0;
    ColIndex = 0;
    return false;
}

TGridRect TLayoutPage::ScreenRectForButton(int32_t AButtonIndex, int32_t ACellWidth,
                                           int32_t ACellHeight) const
{
    if (!ValidIndex(AButtonIndex))
        return {};
    const TPosActionButton &Button = FButtons[AButtonIndex];
    return ScreenRectForCells(Button.ZoneCode, Button.RowIndex, Button.ColIndex, Button.RowSpan,
                              Button.ColSpan, ACellWidth, ACellHeight);
}

TGridRect TLayoutPage::ResizeHandleRectForButton(int32_t AButtonIndex, int32_t ACellWidth,
                                                 int32_t ACellHeight) const
{
    return ResizeHandleRect(ScreenRectForButton(AButtonIndex, ACellWidth, ACellHeight), ACellWidth,
                            ACellHeight);
}

// Walks the list from the end, so if two rectangles share a point the later button wins; -1 means
// no button was hit.
int32_t TLayoutPage::HitTestButtonAt(int32_t X, int32_t Y, int32_t ACellWidth,
                                     int32_t ACellHeight) const
{
    for (int32_t Index = static_cast<int32_t>(FButtons.size()) - 1; Index >= 0; --Index)
        if (ScreenRectForButton(Index, ACellWidth, ACellHeight).Contains(X, Y))
            return Index;
    return -1;
}

// Not const, because SelectedButtonCount tidies the selection first. The handle only counts when
// exactly one button is selected.
int32_t TLayoutPage::HitTestResizeHandleAt(int32_t X, int32_t Y, int32_t ACellWidth,
                                           int32_t ACellHeight)
{
    if (SelectedButtonCount() != 1 || !ValidIndex(FSelectedIndex))
        return -1;
    if (!ResizeHandleRectForButton(FSelectedIndex, ACellWidth, ACellHeight).Contains(X, Y))
        return -1;
    return FSelectedIndex;
}

// FSelectedIndex is the primary button that moves, resizes and the summary act on; -1 means none.
void TLayoutPage::ClearSelection()
{
    FSelectedButtons.clear();
    FSelectedEmptyCells.clear();
    FSelectedIndex = -1;
}

// A button already selected is not added twice, but it still becomes the primary one.
void TLayoutPage::AddSelectedIndex(int32_t AIndex)
{
    if (!ValidIndex(AIndex))
        return;
    if (!IsButtonSelected(AIndex))
        FSelectedButtons.push_back(AIndex);
    FSelectedIndex = AIndex;
}

void TLayoutPage::SetSingleSelection(int32_t AIndex)
{
    ClearSelection();
    AddSelectedIndex(AIndex);
}

// Deselecting the primary button hands that role to the last remaining selected index, or -1 when
// none are left.
void TLayoutPage::ToggleSelection(int32_t AIndex)
{
    if (!ValidIndex(AIndex))
        return;
    const auto Found = std::find(FSelectedButtons.begin(), FSelectedButtons.end(), AIndex);
    if (Found == FSelectedButtons.end()) {
        AddSelectedIndex(AIndex);
        return;
    }
    FSelectedButtons.erase(Found);
    if (FSelectedIndex == AIndex)
        FSelectedIndex = FSelectedButtons.empty() ? -1 : FSelectedButtons.back();
}

// Refuses cells outside the zone and repeats; it does not check whether a button or a blocked area
// covers the cell.
void TLayoutPage::AddSelectedEmptyCell(const std::string &AZoneCode, int32_t ARowIndex,
                                       int32_t AColIndex)
{
    if (!CellInsideZone(AZoneCode, ARowIndex, AColIndex) ||
        IsEmptyCellSelected(AZoneCode, ARowIndex, AColIndex))
        return;
    FSelectedEmptyCells.push_back({AZoneCode, ARowIndex, AColIndex});
}

// Cells match by zone, ignoring case, and by row and column, so a second click on the same cell
// removes it.
void TLayoutPage::ToggleEmptyCellSelection(const std::string &AZoneCode, int32_t ARowIndex,
                                           int32_t AColIndex)
{
    if (!CellInsideZone(AZoneCode, ARowIndex, AColIndex))
        return;
    const auto Found = std::find_if(FSelectedEmptyCells.begin(), FSelectedEmptyCells.end(),
                                    [&](const TGridCellSelection &ACell) {
                                        return SameCell(ACell, AZoneCode, ARowIndex, AColIndex);
                                    });
    if (Found != FSelectedEmptyCells.end())
        FSelectedEmptyCells.erase(Found);
    else
        FSelectedEmptyCells.push_back({AZoneCode, ARowIndex, AColIndex});
}

bool TLayoutPage::IsButtonSelected(int32_t AIndex) const
{
    return std::find(FSelectedButtons.begin(), FSelectedButtons.end(), AIndex) !=
           FSelectedButtons.end();
}

bool TLayoutPage::IsEmptyCellSelected(const std::string &AZoneCode, int32_t ARowIndex,
                                      int32_t AColIndex) const
{
    return std::any_of(FSelectedEmptyCells.begin(), FSelectedEmptyCells.end(),
                       [&](const TGridCellSelection &ACell) {
                           return SameCell(ACell, AZoneCode, ARowIndex, AColIndex);
                       });
}

// Drops indices past the end of FButtons and repeats, keeping the order they were first chosen in,
// then re-points the primary index if it fell out.
void TLayoutPage::NormalizeSelection()
{
    std::vector<int32_t> Kept;
    for (const int32_t Index : FSelectedButtons)
        if (ValidIndex(Index) && std::find(Kept.begin(), Kept.end(), Index) == Kept.end())
            Kept.push_back(Index);
    FSelectedButtons = std::move(Kept);
    if (!IsButtonSelected(FSelectedIndex))
        FSelectedIndex = FSelectedButtons.empty() ? -1 : FSelectedButtons.back();
}

void TLayoutPage::NormalizeEmptyCellSelection()
{
    TGridCellSelectionArray Kept;
    for (const TGridCellSelection &Cell : FSelectedEmptyCells) {
        if (!CellInsideZone(Cell.ZoneCode, Cell.RowIndex, Cell.ColIndex))
            continue;
        if (std::none_of(Kept.begin(), Kept.end(), [&](const TGridCellSelection &AKept) {
                return SameCell(AKept, Cell.ZoneCode, Cell.RowIndex, Cell.ColIndex);
            }))
            Kept.push_back(Cell);
    }
    FSelectedEmptyCells = std::move(Kept);
}

// Each count query tidies its list first, which is why these members are not const.
int32_t TLayoutPage::SelectedButtonCount()
{
    NormalizeSelection();
    return static_cast<int32_t>(FSelectedButtons.size());
}

int32_t TLayoutPage::SelectedEmptyCellCount()
{
    NormalizeEmptyCellSelection();
    return static_cast<int32_t>(FSelectedEmptyCells.size());
}

int32_t TLayoutPage::SelectedItemCount()
{
    return SelectedButtonCount() + SelectedEmptyCellCount();
}

// Fails whenever any blank cell is also selected, even with exactly one button.
bool TLayoutPage::SingleButtonSelected()
{
    return SelectedButtonCount() == 1 && SelectedEmptyCellCount() == 0 &&
           ValidIndex(FSelectedIndex);
}

// Ignores the button's own index so its old footprint does not block it. Returns false both when
// the move is refused and when nothing would change, so true always means the layout changed.
bool TLayoutPage::MoveSelectedTo(const std::string &AZoneCode, int32_t ARow, int32_t ACol)
{
    if (!ValidIndex(FSelectedIndex) ||
        !CanPlaceButton(FSelectedIndex, AZoneCode, ARow, ACol, FSelectedIndex, -1))
        return false;
    TPosActionButton &Button = FButtons[FSelectedIndex];
    // A press that ends where it began is no change to save.
    if (SameTextIgnoringCase(Button.ZoneCode, AZoneCode) && Button.RowIndex == ARow &&
        Button.ColIndex == ACol)
        return false;
    Button.ZoneCode = AZoneCode;
    Button.RowIndex = ARow;
    Button.ColIndex = ACol;
    return true;
}

// The origin stays fixed, so a resize grows or shrinks toward the right and down. Returns true
// with AChanged false when the spans are unchanged, and false when the zone differs from the
// button's own zone or the new rectangle does not fit.
bool TLayoutPage::ResizeSelectedTo(const std::string &AZoneCode, int32_t ARowSpan, int32_t AColSpan,
                                   bool &AChanged)
{
    AChanged = false;
    if (!ValidIndex(FSelectedIndex) || ARowSpan < 1 || AColSpan < 1)
        return false;
    TPosActionButton &Button = FButtons[FSelectedIndex];
    if (!SameTextIgnoringCase(AZoneCode, Button.ZoneCode))
        return false;
    if (Button.RowSpan == ARowSpan && Button.ColSpan == AColSpan)
        return true;
    if (!CanPlaceButtonRect(Button.ZoneCode, Button.RowIndex, Button.ColIndex, ARowSpan, AColSpan,
                            FSelectedIndex, -1))
        return false;
    Button.RowSpan = ARowSpan;
    Button.ColSpan = AColSpan;
    AChanged = true;
    return true;
}

// Swaps only where the buttons sit; each keeps its own spans. Each button is first tested at the
// other's place while ignoring the other.
bool TLayoutPage::SwapButtons(int32_t AFirstIndex, int32_t ASecondIndex)
{
    if (!ValidIndex(AFirstIndex) || !ValidIndex(ASecondIndex) || AFirstIndex == ASecondIndex)
        return false;
    TPosActionButton &First = FButtons[AFirstIndex];
    TPosActionButton &Second = FButtons[ASecondIndex];
    if (!CanPlaceButton(AFirstIndex, Second.ZoneCode, Second.RowIndex, Second.ColIndex,
                        ASecondIndex, -1) ||
        !CanPlaceButton(ASecondIndex, First.ZoneCode, First.RowIndex, First.ColIndex, AFirstIndex,
                        -1))
        return false;
    // Each new place is tested against the other's too, so two shapes placed diagonally never
    // end up sharing a cell that the store would then refuse.
    if (SameTextIgnoringCase(First.ZoneCode, Second.ZoneCode) &&
        ButtonsOverlap(Second.RowIndex, Second.ColIndex, First.RowSpan, First.ColSpan,
                       First.RowIndex, First.ColIndex, Second.RowSpan, Second.ColSpan))
        return false;
    // The zone moves with the position, so a swap can carry a button across zones.
    std::swap(First.ZoneCode, Second.ZoneCode);
    std::swap(First.RowIndex, Second.RowIndex);
    std::swap(First.ColIndex, Second.ColIndex);
    return true;
}

// Tags 1 to 4 mean up, left, right and down. The step stays inside the current zone, so right from
// LEFT column 10 asks for column 11 and fails instead of crossing into the right zone.
bool TLayoutPage::MoveSelectedByArrow(int32_t ATag)
{
    if (!ValidIndex(FSelectedIndex))
        return false;
    const TPosActionButton &Button = FButtons[FSelectedIndex];
    int32_t Row = Button.RowIndex;
    int32_t Col = Button.ColIndex;
    switch (ATag) {
    case 1:
        --Row;
        break;
    case 2:
        --Col;
        break;
    case 3:
        ++Col;
        break;
    case 4:
        ++Row;
        break;
    default:
        return false;
    }
    // MoveSelectedTo writes Button.ZoneCode through a reference, so it is handed a copy rather
    // than a string that would change under it.
    return MoveSelectedTo(std::string(Button.ZoneCode), Row, Col);
}

// Erasing from the highest index down keeps the lower ones valid: a selection of 2 and 5 erases 5
// and then 2.
void TLayoutPage::DeleteSelectedButtons()
{
    NormalizeSelection();
    std::vector<int32_t> Doomed = FSelectedButtons;
    std::sort(Doomed.rbegin(), Doomed.rend());
    for (const int32_t Index : Doomed)
        FButtons.erase(FButtons.begin() + Index);
    ClearSelection();
}

// Buttons are copied in list order, not the order they were selected in, and blank cells are
// copied along with them.
void TLayoutPage::CopySelectedButtons()
{
    NormalizeSelection();
    NormalizeEmptyCellSelection();
    FCopiedButtons.clear();
    for (int32_t Index = 0; Index < static_cast<int32_t>(FButtons.size()); ++Index)
        if (IsButtonSelected(Index))
            FCopiedButtons.push_back(FButtons[Index]);
    FCopiedEmptyCells = FSelectedEmptyCells;
}

bool TLayoutPage::HasCopiedPattern() const
{
    return !FCopiedButtons.empty() || !FCopiedEmptyCells.empty();
}

// Lays the pattern out by screen column so it can straddle both zones, placing its top-left corner
// at the target. All checks run before any change, so a false return leaves the page untouched.
bool TLayoutPage::PasteCopiedButtonsAt(const std::string &AZoneCode, int32_t ARow, int32_t ACol,
                                       const std::string &APageCode)
{
    // An empty pattern pastes nothing and counts as success.
    if (!HasCopiedPattern())
        return true;
    // Seeds sit above any valid row or screen column, so the first item always lowers them.
    int32_t MinRow = GRID_ROWS + 1;
    int32_t MinCol = GRID_SCREEN_COLS + 1;
    for (const TPosActionButton &Button : FCopiedButtons) {
        MinRow = std::min(MinRow, Button.RowIndex);
        MinCol = std::min(MinCol, ScreenColForButton(Button));
    }
    for (const TGridCellSelection &Cell : FCopiedEmptyCells) {
        MinRow = std::min(MinRow, Cell.RowIndex);
        MinCol = std::min(MinCol, ScreenColForCell(Cell.ZoneCode, Cell.ColIndex));
    }
    // Example: copied buttons at LEFT row 3 column 9 and RIGHT row 4 column 1 (screen 11) give a
    // top-left of row 3, screen column 9. Pasting at LEFT row 5 column 2 puts the first at row 5,
    // LEFT column 2, and the second at row 6, screen column 11 + 2 - 9 = 4, which is LEFT column
    // 4.
    const int32_t TargetCol = ScreenColForTarget(AZoneCode, ACol);

    TPosActionButtonArray NewButtons;
    for (const TPosActionButton &Copied : FCopiedButtons) {
        TPosActionButton Button = Copied;
        // A zero Id and the target page code mark each copy as a new button on that page.
        Button.Id = 0;
        Button.PageCode = APageCode;
        Button.RowIndex = Copied.RowIndex + ARow - MinRow;
        if (!ZoneForScreenCol(ScreenColForButton(Copied) + TargetCol - MinCol, Button.ZoneCode,
                              Button.ColIndex) ||
            !PasteRectFits(Button))
            return false;
        NewButtons.push_back(std::move(Button));
    }
    TGridCellSelectionArray NewCells;
    for (const TGridCellSelection &Copied : FCopiedEmptyCells) {
        TGridCellSelection Cell;
        Cell.RowIndex = Copied.RowIndex + ARow - MinRow;
        if (!ZoneForScreenCol(ScreenColForCell(Copied.ZoneCode, Copied.ColIndex) + TargetCol -
                                  MinCol,
                              Cell.ZoneCode, Cell.ColIndex) ||
            !CellFits(Cell))
            return false;
        NewCells.push_back(std::move(Cell));
    }

    // Covered buttons go before the new ones are appended. That shifts the indices of the buttons
    // that remain, which is why the selection is cleared rather than kept.
    FButtons.erase(std::remove_if(FButtons.begin(), FButtons.end(),
                                  [&](const TPosActionButton &AExisting) {
                                      return ExistingButtonOverlapsPaste(AExisting, NewButtons,
                                                                         NewCells);
                                  }),
                   FButtons.end());
    ClearSelection();
    for (TPosActionButton &Button : NewButtons) {
        FButtons.push_back(std::move(Button));
        // Each pasted button becomes selected, and the last one appended becomes primary; the
        // pasted blanks are then selected too.
        AddSelectedIndex(static_cast<int32_t>(FButtons.size()) - 1);
    }
    for (const TGridCellSelection &Cell : NewCells)
        AddSelectedEmptyCell(Cell.ZoneCode, Cell.RowIndex, Cell.ColIndex);
    return true;
}

// Paste mode replaces every other text. The selection counts tidy the lists first, so the primary
// index read for a single button is in range.
std::string TLayoutPage::SelectionSummary(bool APasteMode)
{
    if (APasteMode)
        return std::string("Paste ready.") + CRLF + CRLF +
               "Click the top-left grid position for the copied pattern.";
    const int32_t Buttons = SelectedButtonCount();
    const int32_t Blanks = SelectedEmptyCellCount();
    if (Buttons + Blanks == 0)
        return std::string("No button selected.") + CRLF + CRLF +
               "Click buttons or blank grid cells, Ctrl-click to add more.";
    if (Buttons == 1 && Blanks == 0 && ValidIndex(FSelectedIndex)) {
        const TPosActionButton &Button = FButtons[FSelectedIndex];
        return "Selected: " + Button.Caption + CRLF + ActionLine(Button) + CRLF +
               "Zone: " + Button.ZoneCode + CRLF + "Color: " + Button.ButtonColor + CRLF +
               "Text Color: " + Button.TextColor + CRLF +
               Format("Row %d, Col %d", Button.RowIndex, Button.ColIndex) +
               Format("  |  Span %d x %d", Button.RowSpan, Button.ColSpan);
    }
    std::string Count;
    if (Buttons >= 1 && Blanks >= 1)
        Count = Format("%d buttons and %d blanks selected.", Buttons, Blanks);
    else if (Buttons == 0)
        Count = Format("%d blank grid cells selected.", Blanks);
    else
        Count = Format("%d buttons selected.", Buttons);
    return Count + CRLF + CRLF + "Copy will keep buttons and blanks in the pattern.";
}

// Delete and both colour changes need at least one button; Copy also accepts blanks alone. Text
// editing and moving need exactly one button and no blanks, and Paste depends only on holding a
// pattern.
TLayoutCommandState TLayoutPage::CommandState(bool ADirty, bool APasteMode)
{
    const int32_t Buttons = SelectedButtonCount();
    const int32_t Blanks = SelectedEmptyCellCount();
    TLayoutCommandState State;
    State.Save = ADirty;
    State.Delete = Buttons > 0;
    State.ChangeColor = Buttons > 0;
    State.ChangeTextColor = Buttons > 0;
    State.Copy = Buttons + Blanks > 0;
    State.Paste = HasCopiedPattern();
    State.EditText = SingleButtonSelected();
    State.Move = State.EditText;
    State.PasteCaption = APasteMode ? "Click Top Left Cell" : "Paste Copied Buttons";
    return State;
}

// ---------------------------------------------------------------------------------------------
// The new-button tables

TLayoutFunctionChoiceArray RegisterButtonChoices(const std::string &ACurrencySymbol)
{
    // Row fills one choice with its list text, caption, function code and spans; Same reuses one
    // text for all three. Captions built with CRLF paint on two lines.
    const auto Row = [](const std::string &AListText, const std::string &ACaption,
                        const std::string &ACode, int32_t ARows = 1, int32_t ACols = 1) {
        TLayoutFunctionChoice Choice;
        Choice.ListText = AListText;
        Choice.Caption = ACaption;
        Choice.FunctionCode = ACode;
        Choice.RowSpan = ARows;
        Choice.ColSpan = ACols;
        return Choice;
    };
    const auto Same = [&Row](const std::string &AText, int32_t ACols = 1) {
        return Row(AText, AText, AText, 1, ACols);
    };
    // The quick-tender entries put this symbol before their amounts, both in the list and on the
    // caption.
    const std::string &Symbol = ACurrencySymbol;
    TLayoutFunctionChoiceArray Result = {
        Row("TABLE PLAN", "TABLE PLAN", "TABLE_PLAN", 2, 3),
        Row("NEW BALANCE", "NEW BALANCE", "NEW_BILL", 2, 3),
        Same("RESUME"),
        Row("ERROR CORRECT", std::string("ERROR") + CRLF + "CORRECT", "ERROR_CORR"),
        Row("CANCEL ORDER", "CANCEL ORDER", "CANCEL"),
        Row("STORE TABLE", "STORE TABLE", "STORE_TABLE"),
        Row("PLU", "PLU", "PLU_LOOKUP"),
        Row("NO SALE", "NO SALE", "NO_SALE"),
        Same("CUSTOMER"),
        Row("C", "C", "KEY_CLEAR"),
        Row("X", "X", "KEY_BACKSPACE"),
        Row("DOWN", "DOWN", "KEY_DOWN"),
        Row("UP", "UP", "KEY_UP"),
        Row(Symbol + "5", Symbol + "5", "QUICK_5", 1, 2),
        Row(Symbol + "10", Symbol + "10", "QUICK_10", 1, 2),
        Row("PROGRAM PLU", "PROGRAM PLU", "PROGRAM_PLU"),
        Row("7", "7", "KEY_7"),
        Row("8", "8", "KEY_8"),
        Row("9", "9", "KEY_9"),
        Same("LOYALTY"),
        Row(Symbol + "20", Symbol + "20", "QUICK_20", 1, 2),
        Row(Symbol + "50", Symbol + "50", "QUICK_50", 1, 2),
        Same("DEFER"),
        Row("4", "4", "KEY_4"),
        Row("5", "5", "KEY_5"),
        Row("6", "6", "KEY_6"),
        Same("ACCOUNT"),
        Same("SUBTOTAL", 2),
        Same("NOTES"),
        Row("1", "1", "KEY_1"),
        Row("2", "2", "KEY_2"),
        Row("3", "3", "KEY_3"),
        Row("CREDIT CARD", "CREDIT CARD", "CARD"),
        Row("CASH", "CASH", "TENDER_CASH", 2, 2),
        Row("VIEW PLU", "PRICE QUERY", "PRICE_QUERY"),
        Row("0", "0", "KEY_0"),
        Row("00", "00", "KEY_00"),
        Row(".", ".", "KEY_DOT"),
        Same("CHEQUE"),
        Row("KITCHEN MESSAGE", std::string("KITCHEN") + CRLF + "MESSAGE", "KITCHEN_MESSAGE"),
        Row("DISCOUNT", "", ""),
    };
    // The discount entry has no caption or code of its own, and the flag is set by position, so it
    // must stay last in the table.
    Result.back().IsDiscount = true;
    return Result;
}

// Every entry here is two columns wide.
TLayoutFunctionChoiceArray OtherFunctionButtonChoices()
{
    const auto Row = [](const std::string &AListText, const std::string &ACaption,
                        const std::string &ACode) {
        TLayoutFunctionChoice Choice;
        Choice.ListText = AListText;
        Choice.Caption = ACaption;
        Choice.FunctionCode = ACode;
        Choice.ColSpan = 2;
        return Choice;
    };
    TLayoutFunctionChoiceArray Result = {
        Row("SIGN ON", "SIGN ON", "SIGN_ON"),
        Row("HOME", "HOME", "HOME"),
        Row("OPEN BILLS", "OPEN BILLS", "OPEN_BILLS"),
        Row("NEW BILL", "NEW BILL", "NEW_BILL"),
        Row("TABLE PLAN", "TABLE PLAN", "TABLE_PLAN"),
        Row("CASH OFF", "CASH OFF", "CASH_OFF"),
        Row("MANAGER", "MANAGER", "MANAGER_MENU"),
        Row("ADMIN", "ADMIN", "CONFIG_MENU"),
        Row("KITCHEN MESSAGE", std::string("KITCHEN") + CRLF + "MESSAGE", "KITCHEN_MESSAGE"),
        Row("STORE TABLE", "STORE TABLE", "STORE_TABLE"),
        Row("PRINT PREVIOUS RECEIPT", std::string("PRINT PREVIOUS") + CRLF + "RECEIPT",
            "PRINT_PREVIOUS_RECEIPT"),
        Row("DISCOUNT", "", ""),
        Row("AGE CHECK", "AGE CHECK", "AGE_CHECK"),
        Row("CANCEL TENDER", "CANCEL TENDER", "CANCEL_TENDER"),
        Row("BOOKINGS", "BOOKINGS", "BOOKINGS"),
    };
    // Set by position: index 1 is HOME and index 11 is DISCOUNT, so reordering the table means
    // updating these lines.
    Result[1].OpensDefaultPage = true;
    Result[11].IsDiscount = true;
    return Result;
}

// Strips every percent sign and surrounding space, then requires the whole rest to parse as one
// finite number. Values over 100 become 100, and the result is written with at most two decimals
// and no trailing zeros: "12.50%" gives "12.5" and "150" gives "100".
bool ParseDiscountPercentage(const std::string &AAnswer, std::string &APercentText)
{
    APercentText.clear();
    std::string Text = TrimText(AAnswer);
    Text.erase(std::remove(Text.begin(), Text.end(), '%'), Text.end());
    // "7 %" reads as 7.
    Text = TrimText(Text);
    double Value = 0;
    const char *End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
    if (Text.empty() || Error != std::errc() || Stop != End || !std::isfinite(Value))
        return false;
    Value = std::min(Value, 100.0);
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%.2f", Value);
    std::string Written = Buffer;
    // "%.2f" always writes a decimal point, so this loop stops at the point at the latest and
    // never eats the integer digits.
    while (Written.back() == '0')
        Written.pop_back();
    if (Written.back() == '.')
        Written.pop_back();
    // A share too small to show at two decimals would store a discount of "0".
    if (Value <= 0 || Written == "0")
        return false;
    APercentText = Written;
    return true;
}

// Each channel is masked to its low eight bits, so 256 writes as 00 and -1 as FF; eight bytes hold
// "#RRGGBB" and its terminator.
std::string RgbToHtmlHex(int32_t ARed, int32_t AGreen, int32_t ABlue)
{
    char Buffer[8];
    std::snprintf(Buffer, sizeof Buffer, "#%02X%02X%02X", ARed & 0xFF, AGreen & 0xFF, ABlue & 0xFF);
    return Buffer;
}
