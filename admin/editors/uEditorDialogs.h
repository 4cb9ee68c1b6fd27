// The catalogue, staff, settings and layout editors as the till opens them. Each entry
// procedure creates its editor, shows it modally, frees it and returns true when something
// was stored.
#pragma once

#include <string>

class TPrinterConnections;

// The layout editor on one button page; true when the layout was saved.
bool EditPageLayout(const std::string &APageCode, const std::string &APageTitle);
bool EditClerks();
bool EditMenuLevels();
bool EditPLUs();
bool EditAddons();
bool EditOptionItems();
bool EditOptionMenus();
bool EditRefundReasons();
bool EditOrderLocations();
bool EditTransferLocations();
// The two printer editors list and test the printers reached through APrinters.
bool EditReceiptSettings(const TPrinterConnections &APrinters);
bool EditKitchenPrinters(const TPrinterConnections &APrinters);
bool EditCardPayments();
// Prints the receipt printer's test page and reports the outcome itself; true when printed.
bool TestReceiptPrinter(const TPrinterConnections &APrinters);
