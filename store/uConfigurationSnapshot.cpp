/*
 * Turns each snapshot section into a JSON array with one object per row. SectionQuery picks the
 * database and SELECT for a section, and Rows runs it. Rows keys each object by the result's
 * column names and converts each field by its declared type through ColumnKind and FieldValue.
 * NULL becomes null, integer-typed columns become integers, numeric ones reals and text ones
 * strings. Expression columns with no declared type keep the kind of the stored value. Row order
 * follows each ORDER BY, and key order follows the select list, which ordered_json keeps.
 */
#include "uConfigurationSnapshot.h"

#include "uStore.h"
#include "uStoreSql.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

bool Contains(const std::string &AText, const char *APart)
{
    return AText.find(APart) != std::string::npos;
}

// jcStored marks a column with no declared type, whose JSON kind is decided per value.
enum class TJsonColumn { jcInteger, jcNumber, jcText, jcStored };

// SQLite's own affinity rules on the declared type; an expression has none and keeps the
// kind of the value it gives.
TJsonColumn ColumnKind(const std::string &ADeclaredType)
{
    const std::string Type = UpperText(ADeclaredType);
    if (Type.empty())
        return TJsonColumn::jcStored;
    if (Contains(Type, "INT"))
        return TJsonColumn::jcInteger;
    if (Contains(Type, "CHAR") || Contains(Type, "CLOB") || Contains(Type, "TEXT"))
        return TJsonColumn::jcText;
    if (Contains(Type, "REAL") || Contains(Type, "FLOA") || Contains(Type, "DOUB") ||
        Contains(Type, "NUM") || Contains(Type, "DEC"))
        return TJsonColumn::jcNumber;
    return TJsonColumn::jcText;
}

// "2.5" and "1e3" contain '.', 'e' or 'E' and become reals; "42" becomes an int64.
TJson StoredValue(const TSqlQuery &AQuery, int AIndex)
{
    // Only a value that is neither text nor NULL reaches here; its text tells an integer
    // from a real.
    const std::string Text = AQuery.AsStringAt(AIndex);
    if (Text.find_first_of(".eE") != std::string::npos)
        return AQuery.AsFloatAt(AIndex);
    return AQuery.AsInt64At(AIndex);
}

// NULL is checked before the kind, so every kind can yield null. A text value in an untyped column
// falls through to the string return.
TJson FieldValue(const TSqlQuery &AQuery, int AIndex, TJsonColumn AKind)
{
    if (AQuery.IsNullAt(AIndex))
        return nullptr;
    switch (AKind) {
    case TJsonColumn::jcInteger:
        return AQuery.AsInt64At(AIndex);
    case TJsonColumn::jcNumber:
        return AQuery.AsFloatAt(AIndex);
    case TJsonColumn::jcStored:
        if (!AQuery.IsTextAt(AIndex))
            return StoredValue(AQuery, AIndex);
        break;
    case TJsonColumn::jcText:
        break;
    }
    return AQuery.AsStringAt(AIndex);
}

// The columns of an add-on, a modifier and an option item differ only in the code's key.
std::string ModifierRowsSql(const char *ACodeKey, const char *AType)
{
    return std::string("SELECT id, modifier_code AS ") + ACodeKey +
           ", name, price_delta, tax_rate, button_color, "
           "CAST(current_stock AS REAL) AS current_stock, "
           "CAST(minimum_stock_level AS REAL) AS minimum_stock_level, deduct_stock_when_sold, "
           "allow_negative_stock, allow_discount, sort_order, is_active FROM modifiers "
           "WHERE modifier_type='" +
           AType + "' ORDER BY sort_order, id;";
}

const char SQL_USERS[] =
    "SELECT id, user_number, login_code, display_name, user_type, is_manager, is_active, "
    "allow_refunds, allow_x_read, allow_y_read, allow_no_sale, compulsory_clock_in FROM users "
    "ORDER BY user_number, id;";
const char SQL_REFUND_REASONS[] =
    "SELECT id, reason_text, sort_order, is_active FROM refund_reasons ORDER BY sort_order, id;";
const char SQL_ORDER_LOCATIONS[] = "SELECT id, location_name, sort_order, is_active FROM "
                                   "order_locations ORDER BY sort_order, id;";
const char SQL_TRANSFER_LOCATIONS[] = "SELECT id, location_name, sort_order, is_active FROM "
                                      "transfer_locations ORDER BY sort_order, id;";
const char SQL_GROUPS[] =
    "SELECT id, dept_code, dept_name, page_code, sort_order, menu_button_color, "
    "product_button_color, is_active FROM product_departments ORDER BY sort_order, id;";
const char SQL_SALES_DEPARTMENTS[] =
    "SELECT id, department_code, department_name, sort_order, is_active FROM "
    "sales_departments ORDER BY sort_order, id;";
// modifier_ids is selected twice, the second time as addon_ids, so both keys carry the same text.
// The CASTs leave those columns untyped, so their REAL values reach StoredValue and read as reals.
const char SQL_PRODUCTS[] =
    "SELECT id, department_id, sales_department_id, sales_department, plu_code, name, price, "
    "tax_rate, button_color, modifier_ids, modifier_ids AS addon_ids, option_menu_ids, "
    "CAST(current_stock AS REAL) AS current_stock, "
    "CAST(minimum_stock_level AS REAL) AS minimum_stock_level, deduct_stock_when_sold, "
    "allow_negative_stock, allow_discount, available_online, open_price, sort_order, is_active "
    "FROM products ORDER BY department_id, sort_order, id;";
const char SQL_OPTION_MENUS[] =
    "SELECT id, menu_code, name, option_item_ids, sort_order, is_active FROM option_menus "
    "ORDER BY sort_order, id;";
const char SQL_MENU_PAGES[] = "SELECT page_code, title, sort_order, is_default FROM menu_pages "
                              "ORDER BY sort_order, page_code;";
// Only pages whose 16 by 10 layout is ready; pages still migrating and the legacy table are
// never reported.
const char SQL_MENU_BUTTONS[] =
    "SELECT b.id, b.page_code, b.layout_orientation, b.zone_code, b.row_idx, b.col_idx, "
    "b.row_span, b.col_span, b.button_kind, b.caption, b.product_id, b.price_override, "
    "b.stock_multiplier, b.target_page, b.function_code, b.button_color, b.text_color, "
    "b.sort_order, b.is_visible FROM menu_layout_buttons b WHERE "
    "b.layout_orientation='LANDSCAPE' AND EXISTS (SELECT 1 FROM menu_layout_profiles p "
    "WHERE p.page_code=b.page_code AND p.layout_orientation=b.layout_orientation AND "
    "p.migration_state='READY' AND p.grid_format='ZELKO_GRID_16X10_V1') "
    "ORDER BY b.page_code, b.sort_order, b.id;";
const char SQL_MODIFIER_PAGES[] = "SELECT page_code, title, sort_order, is_default FROM "
                                  "modifier_pages ORDER BY sort_order, page_code;";
const char SQL_MODIFIER_BUTTONS[] =
    "SELECT id, page_code, zone_code, row_idx, col_idx, row_span, col_span, button_kind, "
    "caption, modifier_id, target_page, function_code, button_color, text_color, sort_order, "
    "is_visible FROM modifier_buttons ORDER BY page_code, sort_order, id;";
// The default printer is listed first, then the rest by id.
const char SQL_RECEIPT_PRINTERS[] =
    "SELECT id, printer_name, port_name, baud_rate, data_bits, parity, stop_bits, "
    "printer_type, cash_drawer_enabled, network_mac, network_host, network_port, "
    "usb_vendor_id, usb_product_id, usb_device_name, header_logo_path, footer_logo_path, "
    "is_default FROM receipt_printers ORDER BY is_default DESC, id;";
const char SQL_RECEIPT_PRINTER_LINES[] =
    "SELECT id, printer_id, line_type, line_order, line_text FROM receipt_printer_lines "
    "ORDER BY printer_id, line_type, line_order, id;";
const char SQL_KITCHEN_PRINTERS[] =
    "SELECT id, printer_code, printer_name, printer_type, location, use_receipt_printer, "
    "network_mac, network_host, network_port, usb_vendor_id, usb_product_id, "
    "usb_device_name, sort_order, is_active FROM kitchen_printers ORDER BY sort_order, id;";
const char SQL_RESTAURANT_TABLES[] =
    "SELECT id, table_name, area_name, seats, sort_order, is_active FROM restaurant_tables "
    "ORDER BY sort_order, id;";

struct TSectionQuery {
    TDbKind Kind;
    std::string Sql;
};

// ssAddons and ssModifiers both read ADDON rows and differ only in the code key. Any section not
// listed falls to the restaurant tables through default.
TSectionQuery SectionQuery(TSnapshotSection ASection)
{
    switch (ASection) {
    case TSnapshotSection::ssUsers:
        return {TDbKind::dbUsers, SQL_USERS};
    case TSnapshotSection::ssRefundReasons:
        return {TDbKind::dbCore, SQL_REFUND_REASONS};
    case TSnapshotSection::ssOrderLocations:
        return {TDbKind::dbCore, SQL_ORDER_LOCATIONS};
    case TSnapshotSection::ssTransferLocations:
        return {TDbKind::dbCore, SQL_TRANSFER_LOCATIONS};
    case TSnapshotSection::ssGroups:
        return {TDbKind::dbCatalog, SQL_GROUPS};
    case TSnapshotSection::ssSalesDepartments:
        return {TDbKind::dbCatalog, SQL_SALES_DEPARTMENTS};
    case TSnapshotSection::ssProducts:
        return {TDbKind::dbCatalog, SQL_PRODUCTS};
    case TSnapshotSection::ssAddons:
        return {TDbKind::dbModifiers, ModifierRowsSql("addon_code", "ADDON")};
    case TSnapshotSection::ssModifiers:
        return {TDbKind::dbModifiers, ModifierRowsSql("modifier_code", "ADDON")};
    case TSnapshotSection::ssOptionItems:
        return {TDbKind::dbModifiers, ModifierRowsSql("option_item_code", "OPTION_ITEM")};
    case TSnapshotSection::ssOptionMenus:
        return {TDbKind::dbModifiers, SQL_OPTION_MENUS};
    case TSnapshotSection::ssMenuPages:
        return {TDbKind::dbCatalog, SQL_MENU_PAGES};
    case TSnapshotSection::ssMenuButtons:
        return {TDbKind::dbCatalog, SQL_MENU_BUTTONS};
    case TSnapshotSection::ssModifierPages:
        return {TDbKind::dbModifiers, SQL_MODIFIER_PAGES};
    case TSnapshotSection::ssModifierButtons:
        return {TDbKind::dbModifiers, SQL_MODIFIER_BUTTONS};
    case TSnapshotSection::ssReceiptPrinters:
        return {TDbKind::dbPrinters, SQL_RECEIPT_PRINTERS};
    case TSnapshotSection::ssReceiptPrinterLines:
        return {TDbKind::dbPrinters, SQL_RECEIPT_PRINTER_LINES};
    case TSnapshotSection::ssKitchenPrinters:
        return {TDbKind::dbPrinters, SQL_KITCHEN_PRINTERS};
    case TSnapshotSection::ssRestaurantTables:
    default:
        return {TDbKind::dbSales, SQL_RESTAURANT_TABLES};
    }
}

} // namespace

TJson TConfigurationSnapshot::Rows(TSnapshotSection ASection)
{
    const TSectionQuery Section = SectionQuery(ASection);
    TJson Rows = TJson::array();
    auto Query = FStore.Sql().OpenQuery(Section.Kind, Section.Sql);
    // Column names and kinds are read once before stepping through rows; an empty result gives an
    // empty array.
    const int Count = Query->FieldCount();
    std::vector<std::pair<std::string, TJsonColumn>> Columns;
    Columns.reserve(Count);
    for (int Index = 0; Index < Count; ++Index)
        Columns.emplace_back(Query->FieldName(Index), ColumnKind(Query->FieldDeclaredType(Index)));
    for (; !Query->Eof(); Query->Next()) {
        TJson Row = TJson::object();
        for (int Index = 0; Index < Count; ++Index)
            Row[Columns[Index].first] = FieldValue(*Query, Index, Columns[Index].second);
        Rows.push_back(std::move(Row));
    }
    return Rows;
}
