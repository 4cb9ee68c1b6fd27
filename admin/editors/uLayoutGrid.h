// The layout editor's page without its window: the 16 by 10 grid's pixel geometry, the
// placement rule, the selection of buttons and blank cells, moves, resizes, swaps, the copied
// pattern and its paste, the selection summary, the enabled commands and the new-button
// tables. No widgets, so every rule can be tested on its own.
#pragma once

#include "uCatalogueRecords.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t GRID_ROWS = 10;
inline constexpr int32_t GRID_SCREEN_COLS = 16;
// Pixels round the cells and between two cells.
inline constexpr int32_t GRID_MARGIN = 8;
inline constexpr int32_t GRID_GAP = 5;
// The smallest cell the grid panel is laid out with, in 96-DPI units.
inline constexpr int32_t GRID_MIN_CELL = 48;

// A selected or copied blank cell; the column counts within the zone.
struct TGridCellSelection {
    std::string ZoneCode;
    int32_t RowIndex = 0;
    int32_t ColIndex = 0;
};
using TGridCellSelectionArray = std::vector<TGridCellSelection>;

// A rectangle of the grid panel, right and bottom edges exclusive; all zero is empty.
struct TGridRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int32_t X, int32_t Y) const
    {
        return Left <= X && X < Right && Top <= Y && Y < Bottom;
    }
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
};

// Where the grid panel goes in the canvas, and its square cell.
struct TGridHostPlacement {
    int32_t Cell = 0;
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
};

// 6 for "RIGHT" (any case), 10 for any other zone.
int32_t GridColsForZone(const std::string &AZoneCode);
bool IsRightZone(const std::string &AZoneCode);
// The panel for a canvas client area; AMinimumCell is the smallest cell in pixels.
TGridHostPlacement LayoutGridHost(int32_t ACanvasWidth, int32_t ACanvasHeight,
                                  int32_t AMinimumCell);
// Cell size from the panel's client size; false when either comes out below 1.
bool CalculateGridMetrics(int32_t AClientWidth, int32_t AClientHeight, int32_t &CellWidth,
                          int32_t &CellHeight);
TGridRect ScreenRectForCell(const std::string &AZoneCode, int32_t ARowIndex, int32_t AColIndex,
                            int32_t ACellWidth, int32_t ACellHeight);
// The cells of a button and the gaps between them; empty when they leave the grid.
TGridRect ScreenRectForCells(const std::string &AZoneCode, int32_t ARow, int32_t ACol,
                             int32_t ARowSpan, int32_t AColSpan, int32_t ACellWidth,
                             int32_t ACellHeight);
TGridRect ResizeHandleRect(const TGridRect &AButtonRect, int32_t ACellWidth, int32_t ACellHeight);
// The free cell under a point: not in a gap, not in a fixed area.
bool HitTestCellAt(int32_t X, int32_t Y, int32_t ACellWidth, int32_t ACellHeight,
                   std::string &ZoneCode, int32_t &RowIndex, int32_t &ColIndex);
bool ButtonsOverlap(int32_t ARow1, int32_t ACol1, int32_t ARowSpan1, int32_t AColSpan1,
                    int32_t ARow2, int32_t ACol2, int32_t ARowSpan2, int32_t AColSpan2);
// The rectangle touches the message bar or the register box; screen columns.
bool IsBlockedScreenArea(int32_t ARow, int32_t ACol, int32_t ARowSpan, int32_t AColSpan);
// The same in the zone "RIGHT"'s own columns.
bool IsBlockedRightArea(int32_t ARow, int32_t ACol, int32_t ARowSpan, int32_t AColSpan);
// Point sizes of the painting: the fixed areas' labels and a button's caption.
int32_t FixedLabelPointSize(int32_t ACellHeight);
int32_t CaptionPointSize(int32_t AInnerHeight);
// The caption as painted: a modifier's price change, in the base currency, below its name.
std::string PaintedCaption(const TPosActionButton &AButton, const std::string &ACurrencyCode);

// The sidebar's width for the form's client width; AScale is the pixel density over 96.
int32_t SidebarWidthFor(int32_t AClientWidth, double AScale);
// The width of each of the two side-by-side arrow buttons in the sidebar.
int32_t ArrowButtonWidthFor(int32_t ASidebarClientWidth, double AScale);

// Which sidebar commands can be used, and the paste command's caption.
struct TLayoutCommandState {
    bool Save = false;
    bool Delete = false;
    bool Copy = false;
    bool Paste = false;
    bool EditText = false;
    bool ChangeColor = false;
    bool ChangeTextColor = false;
    bool Move = false;
    std::string PasteCaption;
};

// One page's buttons as edited, the selection and the copied pattern.
class TLayoutPage {
public:
    // The array order is the stored order and the painting order.
    TPosActionButtonArray FButtons;
    // The current (last chosen) selected button, -1 for none.
    int32_t FSelectedIndex = -1;
    std::vector<int32_t> FSelectedButtons;
    TGridCellSelectionArray FSelectedEmptyCells;
    TPosActionButtonArray FCopiedButtons;
    TGridCellSelectionArray FCopiedEmptyCells;

    bool ValidIndex(int32_t AIndex) const;

    // Placement rule; -1 leaves no button aside.
    bool CanPlaceButtonRect(const std::string &AZoneCode, int32_t ARow, int32_t ACol,
                            int32_t ARowSpan, int32_t AColSpan, int32_t AIgnoreIndex1,
                            int32_t AIgnoreIndex2) const;
    bool CanPlaceButton(int32_t AButtonIndex, const std::string &AZoneCode, int32_t ARow,
                        int32_t ACol, int32_t AIgnoreIndex1, int32_t AIgnoreIndex2) const;
    // Row by row, column by column; false with row and column 0 when nothing fits.
    bool FindFirstFreePosition(const std::string &AZoneCode, int32_t ARowSpan, int32_t AColSpan,
                               int32_t &RowIndex, int32_t &ColIndex) const;

    TGridRect ScreenRectForButton(int32_t AButtonIndex, int32_t ACellWidth,
                                  int32_t ACellHeight) const;
    TGridRect ResizeHandleRectForButton(int32_t AButtonIndex, int32_t ACellWidth,
                                        int32_t ACellHeight) const;
    // The button painted last wins.
    int32_t HitTestButtonAt(int32_t X, int32_t Y, int32_t ACellWidth, int32_t ACellHeight) const;
    int32_t HitTestResizeHandleAt(int32_t X, int32_t Y, int32_t ACellWidth, int32_t ACellHeight);

    void ClearSelection();
    void AddSelectedIndex(int32_t AIndex);
    void SetSingleSelection(int32_t AIndex);
    void ToggleSelection(int32_t AIndex);
    void AddSelectedEmptyCell(const std::string &AZoneCode, int32_t ARowIndex, int32_t AColIndex);
    void ToggleEmptyCellSelection(const std::string &AZoneCode, int32_t ARowIndex,
                                  int32_t AColIndex);
    bool IsButtonSelected(int32_t AIndex) const;
    bool IsEmptyCellSelected(const std::string &AZoneCode, int32_t ARowIndex,
                             int32_t AColIndex) const;
    void NormalizeSelection();
    void NormalizeEmptyCellSelection();
    int32_t SelectedButtonCount();
    int32_t SelectedEmptyCellCount();
    int32_t SelectedItemCount();
    // One button selected, no blank cell, and a valid current index.
    bool SingleButtonSelected();

    // True when something changed; the caller marks the page changed.
    bool MoveSelectedTo(const std::string &AZoneCode, int32_t ARow, int32_t ACol);
    // True also for the button's own size, with AChanged false.
    bool ResizeSelectedTo(const std::string &AZoneCode, int32_t ARowSpan, int32_t AColSpan,
                          bool &AChanged);
    bool SwapButtons(int32_t AFirstIndex, int32_t ASecondIndex);
    // Tag 1 up, 2 left, 3 right, 4 down; the single selected button, within its own zone.
    bool MoveSelectedByArrow(int32_t ATag);
    // Removes the selected buttons, from the highest index down; clears the selection.
    void DeleteSelectedButtons();
    void CopySelectedButtons();
    bool HasCopiedPattern() const;
    // False when a piece would not fit; nothing changes then.
    bool PasteCopiedButtonsAt(const std::string &AZoneCode, int32_t ARow, int32_t ACol,
                              const std::string &APageCode);

    // The summary beside the grid, lines joined by CR LF.
    std::string SelectionSummary(bool APasteMode);
    TLayoutCommandState CommandState(bool ADirty, bool APasteMode);
};

// A row of the register or function table of the new-button wizard.
struct TLayoutFunctionChoice {
    std::string ListText;
    std::string Caption;
    std::string FunctionCode;
    int32_t RowSpan = 1;
    int32_t ColSpan = 1;
    // Asks for the percentage; the caption and code come from it.
    bool IsDiscount = false;
    // Opens the store's default page as well.
    bool OpensDefaultPage = false;
};
using TLayoutFunctionChoiceArray = std::vector<TLayoutFunctionChoice>;

// The register table with the base currency's symbol on the quick cash keys.
TLayoutFunctionChoiceArray RegisterButtonChoices(const std::string &ACurrencySymbol);
TLayoutFunctionChoiceArray OtherFunctionButtonChoices();
// The answer without "%" read as a percentage above 0, 100 at most, written with up to two
// decimals and no trailing zeros. False when it cannot be read or is not above 0.
bool ParseDiscountPercentage(const std::string &AAnswer, std::string &APercentText);
// "#RRGGBB" in upper case from red, green and blue.
std::string RgbToHtmlHex(int32_t ARed, int32_t AGreen, int32_t ABlue);
