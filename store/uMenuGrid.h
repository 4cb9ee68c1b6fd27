// The one button grid rule, shared by the store, the till screen and the layout editor.
// The grid is 16 screen columns by 10 rows, numbered from 1 with row 1 at the top. Zone "LEFT"
// is screen columns 1 to 10; zone "RIGHT" is screen columns 11 to 16, its zone column 1 being
// screen column 11. The message bar (row 1, screen columns 11 to 16) and the register box
// (rows 2 to 9, screen columns 13 to 16) are the fixed till area: no visible button covers
// them, and visible buttons of one page and zone never share a cell.
// Pure functions: no database, no widgets.
#pragma once

#include "uCatalogueRecords.h"

#include <cstdint>
#include <string>

inline constexpr char MENU_ZONE_LEFT[] = "LEFT";
inline constexpr char MENU_ZONE_RIGHT[] = "RIGHT";

// The zone code as stored: trimmed and upper-cased.
std::string NormalizeMenuZoneCode(const std::string &AZoneCode);
// Zone columns of the zone once normalised: 10 for "LEFT", 6 for "RIGHT", 0 for anything else.
int32_t MenuZoneColumnCount(const std::string &AZoneCode);
// The screen column (1 to 16) of a zone column; 0 for an unknown zone.
int32_t MenuScreenColumn(const std::string &AZoneCode, int32_t AZoneColumn);
// True for a screen cell of the message bar or the register box.
bool IsFixedTillAreaCell(int32_t ARow, int32_t AScreenColumn);

// A blank orientation is taken as "LANDSCAPE"; anything else must be "LANDSCAPE" in any case.
bool IsAcceptedLayoutOrientation(const std::string &AOrientation);
// Index and span at least 1, the last row at most 10 and the last zone column inside the zone.
bool MenuButtonInsideZone(const TPosActionButton &AButton);
// A right-zone button covering the message bar or the register box.
bool MenuButtonCoversFixedArea(const TPosActionButton &AButton);
// The two buttons' cell rectangles meet; their zones are not compared.
bool MenuButtonCellsMeet(const TPosActionButton &AFirst, const TPosActionButton &ASecond);

// Tests the buttons of one page in array order, all of them counting as visible. False with
// the first failing rule's message, buttons numbered from 1.
bool ValidateMenuButtons(const TPosActionButtonArray &AButtons, std::string &AError);
