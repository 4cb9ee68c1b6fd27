// The reads a configuration deployment checks its sections against, and the writes that
// replace each database's rows. The writes run inside the caller's atomic write on their
// database (one per database); their values come in the statement's column order, as listed.
#pragma once

#include "uDbParam.h"
#include "uReadRow.h"
#include "uStore.h"

#include <cstdint>
#include <string>

// What a deployment reads of the stored rows.
enum class TDeploymentRead {
    drReceiptPrinterIds,         // id
    drReceiptLinePrinterIds,     // printer_id
    drTablesOnOpenBills,         // table_id of "OPEN" and "STORED" bills
    drDepartmentIds,             // id
    drProductIds,                // id
    drMenuPageCodes,             // page_code
    drSalesDepartments,          // id, department_code
    drOptionMenus,               // id, menu_code, option_item_ids
    drProductModifierLists,      // id, modifier_ids, option_menu_ids
    drMenuModifierButtonTargets, // product_id of the modifier buttons of the menu layout
    drModifierPageCodes,         // page_code
    drModifierButtons,           // page_code, button_kind, modifier_id, target_page
};

// The tables a deployment empties and fills.
enum class TDeploymentTable {
    dtUsers,               // id, user_number, login_code, display_name, user_type,
                           // is_manager, is_active, allow_refunds, allow_x_read,
                           // allow_y_read, allow_no_sale, compulsory_clock_in
    dtReceiptPrinters,     // id, printer_name, port_name, baud_rate, data_bits, parity,
                           // stop_bits, printer_type, cash_drawer_enabled, network_mac,
                           // network_host, network_port, usb_vendor_id, usb_product_id,
                           // usb_device_name, header_logo_path, footer_logo_path,
                           // is_default
    dtReceiptPrinterLines, // id, printer_id, line_type, line_order, line_text
    dtKitchenPrinters,     // id, printer_code, printer_name, printer_type, location,
                           // use_receipt_printer, network_mac, network_host, network_port,
                           // usb_vendor_id, usb_product_id, usb_device_name, sort_order,
                           // is_active
    dtRestaurantTables,    // id, table_name, area_name, seats, sort_order, is_active
    dtProductDepartments,  // id, dept_code, dept_name, page_code, sort_order,
                           // menu_button_color, product_button_color, is_active
    dtSalesDepartments,    // id, department_code, department_name, sort_order, is_active
    dtProducts,            // id, department_id, sales_department_id, sales_department,
                           // plu_code, name, price, tax_rate, button_color, modifier_ids,
                           // option_menu_ids, current_stock, minimum_stock_level,
                           // deduct_stock_when_sold, allow_negative_stock, allow_discount,
                           // available_online, open_price, sort_order, is_active
    dtMenuPages,           // page_code, title, sort_order, is_default
    dtAddons,              // emptied only; filled as dtModifiers
    dtOptionItems,         // emptied only; filled as dtModifiers
    dtModifiers,           // id, modifier_type, modifier_code, name, price_delta, tax_rate,
                           // button_color, current_stock, minimum_stock_level,
                           // deduct_stock_when_sold, allow_negative_stock, allow_discount,
                           // sort_order, is_active
    dtOptionMenus,         // id, menu_code, name, option_item_ids, sort_order, is_active
    dtModifierPages,       // page_code, title, sort_order, is_default
    dtModifierButtons,     // id, page_code, zone_code, row_idx, col_idx, row_span, col_span,
                           // button_kind, caption, modifier_id, target_page, function_code,
                           // button_color, text_color, sort_order, is_visible
};

// The core database's simple lists: id, a text, sort_order, is_active.
enum class TDeploymentCoreList { dclRefundReasons, dclOrderLocations, dclTransferLocations };

class TDeploymentTables {
public:
    explicit TDeploymentTables(TStore &AStore) : FStore(AStore) {}

    TReadRows Read(TDeploymentRead ARead);
    // The add-ons or option items: id, modifier_code.
    TReadRows ModifiersOfType(const std::string &AModifierType);
    // 0 when no sales department has the code.
    int32_t SalesDepartmentIdByCode(const std::string &ACode);
    // Empty when no sales department has the id.
    std::string SalesDepartmentCodeById(int64_t AId);

    void EmptyInWrite(TDeploymentTable ATable);
    void InsertInWrite(TDeploymentTable ATable, const TDbParams &AValues);
    // AValues: id, the list's text, sort_order, is_active.
    void EmptyCoreListInWrite(TDeploymentCoreList AList);
    void InsertCoreListRowInWrite(TDeploymentCoreList AList, const TDbParams &AValues);

private:
    TStore &FStore;
};
