// The button grid rule; see uMenuGrid.h.
#include "uMenuGrid.h"

namespace {

// Rows of the register box; the message bar is row 1.
constexpr int64_t REGISTER_FIRST_ROW = 2;
// Row 10 lies below the register box, so a right-zone button that starts on row 10 never counts as
// covering it, whatever its column.
constexpr int64_t REGISTER_LAST_ROW = 9;
// First zone column of the right zone that the register box takes.
constexpr int64_t REGISTER_FIRST_ZONE_COLUMN = 3;

// Spans come from outside the store, so the last cell is computed without overflow.
int64_t LastCell(int32_t AIndex, int32_t ASpan)
{
    // Both values are widened to 64 bits before adding. Index 2147483647 with span 2 gives
    // 2147483648 instead of wrapping negative, so the bound checks reject it.
    return int64_t{AIndex} + int64_t{ASpan} - 1;
}

// Callers pass a 1-based position, so the array's third button is reported as "Button 3".
std::string ButtonText(size_t APosition)
{
    return "Button " + std::to_string(APosition);
}

} // namespace

// Surrounding spaces and case are dropped, so " right " compares equal to MENU_ZONE_RIGHT in every
// function below.
std::string NormalizeMenuZoneCode(const std::string &AZoneCode)
{
    return UpperText(TrimText(AZoneCode));
}

int32_t MenuZoneColumnCount(const std::string &AZoneCode)
{
    const std::string Zone = NormalizeMenuZoneCode(AZoneCode);
    if (Zone == MENU_ZONE_LEFT)
        return MENU_LAYOUT_LEFT_COLUMNS;
    if (Zone == MENU_ZONE_RIGHT)
        return MENU_LAYOUT_RIGHT_COLUMNS;
    return 0;
}

// The zone column is not range-checked; it is only offset. Right-zone column 1 becomes 1 +
// MENU_LAYOUT_LEFT_COLUMNS, which is screen column 11 for the header's 10-column left zone.
int32_t MenuScreenColumn(const std::string &AZoneCode, int32_t AZoneColumn)
{
    const std::string Zone = NormalizeMenuZoneCode(AZoneCode);
    if (Zone == MENU_ZONE_LEFT)
        return AZoneColumn;
    if (Zone == MENU_ZONE_RIGHT)
        return AZoneColumn + MENU_LAYOUT_LEFT_COLUMNS;
    return 0;
}

// Row 1 is fixed only beyond the left zone (screen columns 11 to 16). Rows 2 to 9 are fixed from
// left columns + REGISTER_FIRST_ZONE_COLUMN onward, so row 5 column 12 is free and row 5 column 13
// is fixed. A column of zero or below fails both branches.
bool IsFixedTillAreaCell(int32_t ARow, int32_t AScreenColumn)
{
    if (AScreenColumn > MENU_LAYOUT_COLUMNS || ARow < 1 || ARow > MENU_LAYOUT_ROWS)
        return false;
    if (ARow == 1)
        return AScreenColumn > MENU_LAYOUT_LEFT_COLUMNS;
    return ARow >= REGISTER_FIRST_ROW && ARow <= REGISTER_LAST_ROW &&
           AScreenColumn >= MENU_LAYOUT_LEFT_COLUMNS + REGISTER_FIRST_ZONE_COLUMN;
}

// Only the blank test trims; any other text goes to SameTextIgnoringCase as it was given.
bool IsAcceptedLayoutOrientation(const std::string &AOrientation)
{
    return TrimText(AOrientation).empty() ||
           SameTextIgnoringCase(AOrientation, MENU_LAYOUT_ORIENTATION);
}

// An unknown zone has 0 columns and fails at once. In the right zone, a button at column 5 with
// span 2 ends at column 6 and fits; with span 3 it ends at column 7 and fails.
bool MenuButtonInsideZone(const TPosActionButton &AButton)
{
    const int32_t ZoneColumns = MenuZoneColumnCount(AButton.ZoneCode);
    return ZoneColumns > 0 && AButton.RowIndex >= 1 && AButton.RowSpan >= 1 &&
           LastCell(AButton.RowIndex, AButton.RowSpan) <= MENU_LAYOUT_ROWS &&
           AButton.ColIndex >= 1 && AButton.ColSpan >= 1 &&
           LastCell(AButton.ColIndex, AButton.ColSpan) <= ZoneColumns;
}

// Works in zone columns, where right-zone column 3 is screen column 13. A button on row 10 at
// column 3 covers neither area. A button on row 2 at columns 1 to 2 covers neither. Any button
// whose rows include row 1 covers the bar.
bool MenuButtonCoversFixedArea(const TPosActionButton &AButton)
{
    if (NormalizeMenuZoneCode(AButton.ZoneCode) != MENU_ZONE_RIGHT)
        return false;
    const int64_t LastRow = LastCell(AButton.RowIndex, AButton.RowSpan);
    // In the right zone every column of row 1 is message bar, so only the rows are tested here.
    const bool CoversMessageBar = AButton.RowIndex <= 1 && LastRow >= 1;
    const bool CoversRegisterBox =
        LastCell(AButton.ColIndex, AButton.ColSpan) >= REGISTER_FIRST_ZONE_COLUMN &&
        AButton.ColIndex <= MENU_LAYOUT_RIGHT_COLUMNS && AButton.RowIndex <= REGISTER_LAST_ROW &&
        LastRow >= REGISTER_FIRST_ROW;
    return CoversMessageBar || CoversRegisterBox;
}

// Inclusive interval overlap on both axes: columns 1 to 2 and 2 to 3 meet at column 2, while
// columns 1 to 2 and 3 to 4 do not.
bool MenuButtonCellsMeet(const TPosActionButton &AFirst, const TPosActionButton &ASecond)
{
    return AFirst.RowIndex <= LastCell(ASecond.RowIndex, ASecond.RowSpan) &&
           ASecond.RowIndex <= LastCell(AFirst.RowIndex, AFirst.RowSpan) &&
           AFirst.ColIndex <= LastCell(ASecond.ColIndex, ASecond.ColSpan) &&
           ASecond.ColIndex <= LastCell(AFirst.ColIndex, AFirst.ColSpan);
}

// Each button is checked for orientation, zone, bounds, fixed area and then overlap with every
// earlier button. The first failure returns at once, so buttons after it are never examined and
// AError holds only that one message.
bool ValidateMenuButtons(const TPosActionButtonArray &AButtons, std::string &AError)
{
    AError.clear();
    for (size_t Index = 0; Index < AButtons.size(); ++Index) {
        const TPosActionButton &Button = AButtons[Index];
        const size_t Position = Index + 1;
        if (!IsAcceptedLayoutOrientation(Button.LayoutOrientation)) {
            AError = ButtonText(Position) + " uses an unsupported layout orientation.";
            return false;
        }
        const std::string Zone = NormalizeMenuZoneCode(Button.ZoneCode);
        if (Zone != MENU_ZONE_LEFT && Zone != MENU_ZONE_RIGHT) {
            AError = ButtonText(Position) + " has an invalid layout zone.";
            return false;
        }
        if (!MenuButtonInsideZone(Button)) {
            AError = ButtonText(Position) + " is outside the canonical 16 x 10 menu layout.";
            return false;
        }
        if (MenuButtonCoversFixedArea(Button)) {
            AError = ButtonText(Position) + " overlaps the fixed message/register area.";
            return false;
        }
        // The earlier button's zone is compared as given, so only an exact match (ignoring
        // case) counts here; the stored layout is checked again after it is written.
        for (size_t Earlier = 0; Earlier < Index; ++Earlier) {
            if (SameTextIgnoringCase(AButtons[Earlier].ZoneCode, Zone) &&
                MenuButtonCellsMeet(AButtons[Earlier], Button)) {
                AError = "Buttons " + std::to_string(Earlier + 1) + " and " +
                         std::to_string(Position) + " occupy the same menu cell.";
                return false;
            }
        }
    }
    return true;
}
