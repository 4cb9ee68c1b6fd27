// The catalogue, staff, settings and layout editors as the till opens them. Each entry
// procedure creates its editor, shows it modally, frees it and returns true when something
// was stored.
#pragma once

#include <string>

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
bool EditReceiptSettings();
bool EditKitchenPrinters();
bool EditCardPayments();
// Prints the receipt printer's test page and reports the outcome itself; true when printed.
bool TestReceiptPrinter();
