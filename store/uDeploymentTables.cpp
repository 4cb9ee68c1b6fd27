/*
 * Each deployment read, table and core list is mapped to the database that holds it and to fixed
 * SQL, so callers name what they want with an enum value. Reads return every row through ReadAll,
 * and the two department lookups return one value or a default. The empty and insert methods run
 * their statement through ExecSQLInTransaction and never begin or commit, so the caller owns the
 * write on that database. The parameters a caller passes bind to :p1, :p2 and so on, in the column
 * order of the insert statement.
 */
#include "uDeploymentTables.h"
#include "uStoreSql.h"

namespace {

// The SQL points to a string literal, so it stays valid after ReadQuery returns.
struct TReadQuery {
    TDbKind Kind;
    const char *Sql;
};

// Any unlisted value, an out-of-range one included, falls through to the modifier-buttons read.
TReadQuery ReadQuery(TDeploymentRead ARead)
{
    switch (ARead) {
    case TDeploymentRead::drReceiptPrinterIds:
        return {TDbKind::dbPrinters, "SELECT id FROM receipt_printers;"};
    case TDeploymentRead::drReceiptLinePrinterIds:
        return {TDbKind::dbPrinters, "SELECT printer_id FROM receipt_printer_lines;"};
    // Each table once, only positive ids, and only on bills still 'OPEN' or 'STORED'.
    case TDeploymentRead::drTablesOnOpenBills:
        return {TDbKind::dbSales, "SELECT DISTINCT table_id FROM bills WHERE table_id>0 AND "
                                  "status IN ('OPEN','STORED');"};
    case TDeploymentRead::drDepartmentIds:
        return {TDbKind::dbCatalog, "SELECT id FROM product_departments;"};
    case TDeploymentRead::drProductIds:
        return {TDbKind::dbCatalog, "SELECT id FROM products;"};
    case TDeploymentRead::drMenuPageCodes:
        return {TDbKind::dbCatalog, "SELECT page_code FROM menu_pages;"};
    case TDeploymentRead::drSalesDepartments:
        return {TDbKind::dbCatalog, "SELECT id, department_code FROM sales_departments;"};
    case TDeploymentRead::drOptionMenus:
        return {TDbKind::dbModifiers, "SELECT id, menu_code, option_item_ids FROM option_menus;"};
    case TDeploymentRead::drProductModifierLists:
        return {TDbKind::dbCatalog, "SELECT id, modifier_ids, option_menu_ids FROM products;"};
    // The button kind is upper-cased before the comparison, so 'modifier' and 'Modifier' match as
    // well.
    case TDeploymentRead::drMenuModifierButtonTargets:
        return {TDbKind::dbCatalog, "SELECT product_id FROM menu_layout_buttons WHERE "
                                    "UPPER(button_kind)='MODIFIER';"};
    case TDeploymentRead::drModifierPageCodes:
        return {TDbKind::dbModifiers, "SELECT page_code FROM modifier_pages;"};
    case TDeploymentRead::drModifierButtons:
    default:
        return {TDbKind::dbModifiers, "SELECT page_code, button_kind, modifier_id, target_page "
                                      "FROM modifier_buttons;"};
    }
}

// Empty or Insert is null when a deployment does not do that step for the table; EmptyInWrite and
// InsertInWrite throw on a null one.
struct TTableStatements {
    TDbKind Kind;
    const char *Empty;
    const char *Insert;
};

// Each insert has one placeholder per column, for example 12 for users and 20 for products, and
// the caller's values must follow that column order. An unlisted value falls to modifier buttons.
TTableStatements TableStatements(TDeploymentTable ATable)
{
    switch (ATable) {
    case TDeploymentTable::dtUsers:
        return {TDbKind::dbUsers, "DELETE FROM users;",
                "INSERT INTO users (id, user_number, login_code, display_name, user_type, "
                "is_manager, is_active, allow_refunds, allow_x_read, allow_y_read, "
                "allow_no_sale, compulsory_clock_in) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,"
                ":p9,:p10,:p11,:p12);"};
    case TDeploymentTable::dtReceiptPrinters:
        return {TDbKind::dbPrinters, "DELETE FROM receipt_printers;",
                "INSERT INTO receipt_printers (id, printer_name, port_name, baud_rate, "
                "data_bits, parity, stop_bits, printer_type, cash_drawer_enabled, network_mac, "
                "network_host, network_port, usb_vendor_id, usb_product_id, usb_device_name, "
                "header_logo_path, footer_logo_path, is_default) VALUES (:p1,:p2,:p3,:p4,:p5,"
                ":p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13,:p14,:p15,:p16,:p17,:p18);"};
    case TDeploymentTable::dtReceiptPrinterLines:
        return {TDbKind::dbPrinters, "DELETE FROM receipt_printer_lines;",
                "INSERT INTO receipt_printer_lines (id, printer_id, line_type, line_order, "
                "line_text) VALUES (:p1,:p2,:p3,:p4,:p5);"};
    case TDeploymentTable::dtKitchenPrinters:
        return {TDbKind::dbPrinters, "DELETE FROM kitchen_printers;",
                "INSERT INTO kitchen_printers (id, printer_code, printer_name, printer_type, "
                "location, use_receipt_printer, network_mac, network_host, network_port, "
                "usb_vendor_id, usb_product_id, usb_device_name, sort_order, is_active) VALUES "
                "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13,:p14);"};
    case TDeploymentTable::dtRestaurantTables:
        return {TDbKind::dbSales, "DELETE FROM restaurant_tables;",
                "INSERT INTO restaurant_tables (id, table_name, area_name, seats, sort_order, "
                "is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p6);"};
    case TDeploymentTable::dtProductDepartments:
        return {TDbKind::dbCatalog, "DELETE FROM product_departments;",
                "INSERT INTO product_departments (id, dept_code, dept_name, page_code, "
                "sort_order, menu_button_color, product_button_color, is_active) VALUES (:p1,"
                ":p2,:p3,:p4,:p5,:p6,:p7,:p8);"};
    case TDeploymentTable::dtSalesDepartments:
        return {TDbKind::dbCatalog, "DELETE FROM sales_departments;",
                "INSERT INTO sales_departments (id, department_code, department_name, "
                "sort_order, is_active) VALUES (:p1,:p2,:p3,:p4,:p5);"};
    case TDeploymentTable::dtProducts:
        return {TDbKind::dbCatalog, "DELETE FROM products;",
                "INSERT INTO products (id, department_id, sales_department_id, sales_department, "
                "plu_code, name, price, tax_rate, button_color, modifier_ids, option_menu_ids, "
                "current_stock, minimum_stock_level, deduct_stock_when_sold, "
                "allow_negative_stock, allow_discount, available_online, open_price, sort_order, "
                "is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13,"
                ":p14,:p15,:p16,:p17,:p18,:p19,:p20);"};
    case TDeploymentTable::dtMenuPages:
        return {TDbKind::dbCatalog, "DELETE FROM menu_pages;",
                "INSERT INTO menu_pages (page_code, title, sort_order, is_default) VALUES (:p1,"
                ":p2,:p3,:p4);"};
    // Add-ons and option items share the modifiers table, so each one deletes only rows of its own
    // modifier_type and has no insert. dtModifiers inserts rows of either kind, with modifier_type
    // as its second value, and has no empty step.
    case TDeploymentTable::dtAddons:
        return {TDbKind::dbModifiers, "DELETE FROM modifiers WHERE modifier_type='ADDON';",
                nullptr};
    case TDeploymentTable::dtOptionItems:
        return {TDbKind::dbModifiers, "DELETE FROM modifiers WHERE modifier_type='OPTION_ITEM';",
                nullptr};
    case TDeploymentTable::dtModifiers:
        return {TDbKind::dbModifiers, nullptr,
                "INSERT INTO modifiers (id, modifier_type, modifier_code, name, price_delta, "
                "tax_rate, button_color, current_stock, minimum_stock_level, "
                "deduct_stock_when_sold, allow_negative_stock, allow_discount, sort_order, "
                "is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13,"
                ":p14);"};
    case TDeploymentTable::dtOptionMenus:
        return {TDbKind::dbModifiers, "DELETE FROM option_menus;",
                "INSERT INTO option_menus (id, menu_code, name, option_item_ids, sort_order, "
                "is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p6);"};
    case TDeploymentTable::dtModifierPages:
        return {TDbKind::dbModifiers, "DELETE FROM modifier_pages;",
                "INSERT INTO modifier_pages (page_code, title, sort_order, is_default) VALUES (:p1,"
                ":p2,:p3,:p4);"};
    case TDeploymentTable::dtModifierButtons:
    default:
        return {TDbKind::dbModifiers, "DELETE FROM modifier_buttons;",
                "INSERT INTO modifier_buttons (id, page_code, zone_code, row_idx, col_idx, "
                "row_span, col_span, button_kind, caption, modifier_id, target_page, "
                "function_code, button_color, text_color, sort_order, is_visible) VALUES (:p1,"
                ":p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13,:p14,:p15,:p16);"};
    }
}

} // namespace

// Every row of the read's fixed query, taken from its own database.
TReadRows TDeploymentTables::Read(TDeploymentRead ARead)
{
    const TReadQuery Query = ReadQuery(ARead);
    return FStore.Sql().ReadAll(Query.Kind, Query.Sql);
}

// Id and code of every modifier whose modifier_type equals the argument, for example 'ADDON' or
// 'OPTION_ITEM'.
TReadRows TDeploymentTables::ModifiersOfType(const std::string &AModifierType)
{
    return FStore.Sql().ReadAll(TDbKind::dbModifiers,
                                "SELECT id, modifier_code FROM modifiers WHERE modifier_type=:p1;",
                                {AModifierType});
}

// 0 when no sales department has that code. If several share a code, the first row the database
// returns is used.
int32_t TDeploymentTables::SalesDepartmentIdByCode(const std::string &ACode)
{
    return FStore.Sql().QueryInteger(TDbKind::dbCatalog,
                                     "SELECT id FROM sales_departments WHERE "
                                     "department_code=:p1 LIMIT 1;",
                                     {ACode}, 0);
}

// Empty text when no department has that id.
std::string TDeploymentTables::SalesDepartmentCodeById(int64_t AId)
{
    return FStore.Sql().QueryString(TDbKind::dbCatalog,
                                    "SELECT department_code FROM sales_departments WHERE id=:p1 "
                                    "LIMIT 1;",
                                    {AId}, "");
}

// Throws before touching the database for dtModifiers, the only table with no empty statement.
void TDeploymentTables::EmptyInWrite(TDeploymentTable ATable)
{
    const TTableStatements Table = TableStatements(ATable);
    if (!Table.Empty)
        throw EPosError("That table is not emptied by a deployment.");
    FStore.Sql().ExecSQLInTransaction(Table.Kind, Table.Empty);
}

// Throws for dtAddons and dtOptionItems, which have no insert.
void TDeploymentTables::InsertInWrite(TDeploymentTable ATable, const TDbParams &AValues)
{
    const TTableStatements Table = TableStatements(ATable);
    if (!Table.Insert)
        throw EPosError("That table is not filled by a deployment.");
    FStore.Sql().ExecSQLInTransaction(Table.Kind, Table.Insert, AValues);
}

namespace {

// Both names are concatenated into SQL text and come only from the fixed strings in CoreListTable.
struct TCoreListTable {
    const char *Table;
    const char *TextColumn;
};

// Refund reasons are also the answer for any unlisted value.
TCoreListTable CoreListTable(TDeploymentCoreList AList)
{
    switch (AList) {
    case TDeploymentCoreList::dclOrderLocations:
        return {"order_locations", "location_name"};
    case TDeploymentCoreList::dclTransferLocations:
        return {"transfer_locations", "location_name"};
    case TDeploymentCoreList::dclRefundReasons:
    default:
        return {"refund_reasons", "reason_text"};
    }
}

} // namespace

// Deletes every row of the list's table in the core database, inside the caller's write.
void TDeploymentTables::EmptyCoreListInWrite(TDeploymentCoreList AList)
{
    FStore.Sql().ExecSQLInTransaction(TDbKind::dbCore, std::string("DELETE FROM ") +
                                                           CoreListTable(AList).Table + ";");
}

// All three lists share the shape id, text, sort order, active flag. For example, refund reasons
// insert into refund_reasons (id, reason_text, sort_order, is_active), so AValues holds four
// values in that order.
void TDeploymentTables::InsertCoreListRowInWrite(TDeploymentCoreList AList,
                                                 const TDbParams &AValues)
{
    const TCoreListTable List = CoreListTable(AList);
    FStore.Sql().ExecSQLInTransaction(TDbKind::dbCore,
                                      std::string("INSERT INTO ") + List.Table + " (id, " +
                                          List.TextColumn +
                                          ", sort_order, is_active) VALUES (:p1,:p2,:p3,:p4);",
                                      AValues);
}
