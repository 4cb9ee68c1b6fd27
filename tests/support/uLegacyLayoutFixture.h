// An installation that still keeps its buttons in the legacy 21 by 12 table and has no ready
// canonical layout: two pages, MAIN and DRINKS, with a button for each thing the conversion
// has to place, drop or hide.
#pragma once

#include "uStore.h"
#include "uStoreSql.h"

#include <string>

inline constexpr char TEST_LAYOUT_READY_MID_COPY_TRIGGER[] =
    "CREATE TRIGGER test_layout_ready_mid_copy AFTER INSERT ON menu_layout_buttons "
    "WHEN NEW.source_button_id=12 BEGIN UPDATE menu_layout_profiles SET "
    "migration_state='READY' WHERE page_code=NEW.page_code; END;";
inline constexpr char TEST_LAYOUT_READY_REFUSED_TRIGGER[] =
    "CREATE TRIGGER test_layout_ready_refused BEFORE UPDATE OF migration_state ON "
    "menu_layout_profiles WHEN NEW.migration_state='READY' BEGIN "
    "SELECT RAISE(ABORT, 'layout refused by test'); END;";

// Ids are the legacy ids the tests name; the comment says where each is meant to end.
inline void MakeLegacyLayout(TStore &AStore)
{
    AStore.Sql().ExecDirect(
        TDbKind::dbCatalog,
        "DELETE FROM menu_layout_buttons; DELETE FROM menu_layout_profiles;"
        "DELETE FROM menu_layout_migration_issues; DELETE FROM menu_pages;"
        "DELETE FROM menu_buttons; DELETE FROM catalog_meta WHERE "
        "k='canonical_menu_layout_format';"
        "INSERT INTO menu_pages (page_code, title, sort_order, is_default) VALUES "
        "('MAIN', 'Main', 1, 1), ('drinks ', 'Drinks', 2, 0);"
        "INSERT INTO menu_buttons (id, page_code, zone_code, row_idx, col_idx, row_span, "
        "col_span, button_kind, caption, target_page, function_code) VALUES "
        // page links: no target, an unknown target, the retired modifier page (any kind)
        "(1, 'MAIN', 'LEFT', 1, 2, 1, 1, 'MENU', 'Nowhere', '', ''),"
        "(2, 'MAIN', 'LEFT', 1, 3, 1, 1, 'menu', 'Lost', 'NOWHERE', ''),"
        "(3, 'MAIN', 'LEFT', 1, 4, 1, 1, 'PRODUCT', 'Extras', 'modifiers', ''),"
        // columns and rows the smaller grid has no room for
        "(4, 'MAIN', 'LEFT', 1, 13, 1, 1, 'PRODUCT', 'Far left', '', ''),"
        "(5, 'MAIN', 'RIGHT', 2, 1, 1, 1, 'PRODUCT', 'First right', '', ''),"
        "(6, 'MAIN', 'LEFT', 3, 3, 0, 1, 'PRODUCT', 'No height', '', ''),"
        "(7, 'MAIN', 'LEFT', 13, 3, 1, 1, 'PRODUCT', 'Below', '', ''),"
        "(8, 'MAIN', 'RIGHT', 3, 3, 1, 1, 'FUNCTION', 'Back', '', 'KEY_BACKSPACE'),"
        "(9, 'MAIN', 'middle', 2, 2, 1, 1, 'PRODUCT', 'No zone', '', ''),"
        // over the register box, over the clock key, and two that meet in one cell
        "(10, 'MAIN', 'RIGHT', 3, 4, 1, 1, 'PRODUCT', 'Register', '', ''),"
        "(11, 'MAIN', 'LEFT', 4, 11, 1, 1, 'PRODUCT', 'Clock cell', '', ''),"
        "(12, 'MAIN', 'LEFT', 7, 3, 1, 1, 'PRODUCT', 'Row seven', '', ''),"
        "(13, 'MAIN', 'LEFT', 8, 3, 1, 1, 'PRODUCT', 'Row eight', '', ''),"
        "(14, 'MAIN', 'LEFT', 9, 3, 1, 1, 'PRODUCT', 'Row nine', '', ''),"
        // right-zone keys with places of their own
        "(15, 'MAIN', 'RIGHT', 11, 4, 2, 2, 'FUNCTION', 'Cancel', '', 'cancel'),"
        "(16, 'MAIN', 'RIGHT', 12, 5, 1, 1, 'FUNCTION', 'No sale', '', 'NO_SALE'),"
        "(17, 'MAIN', 'RIGHT', 12, 6, 1, 1, 'FUNCTION', 'Cash', '', 'TENDER_CASH'),"
        "(18, 'MAIN', 'RIGHT', 12, 7, 1, 1, 'FUNCTION', 'Card', '', 'CARD'),"
        // a page link that stays, and a discount key that becomes the sale control
        "(19, 'MAIN', '', 2, 2, 1, 1, 'MENU', 'Drinks', ' drinks', ''),"
        "(20, 'MAIN', 'LEFT', 1, 6, 1, 1, 'FUNCTION', 'Ten off', '', ' discount:10 '),"
        "(21, ' drinks', 'LEFT', 2, 2, 1, 1, 'PRODUCT', 'Cola', '', '');");
}
