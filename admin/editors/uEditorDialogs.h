// The catalogue, staff, settings and layout editors as the till opens them. Each entry
// procedure creates its editor, shows it modally, frees it and returns true when something
// was stored.
#pragma once

#include <string>

class TDbManager;
class TPrinterConnections;

// The layout editor on one button page; true when the layout was saved.
bool EditPageLayout(TDbManager &AStore, const std::string &APageCode,
                    const std::string &APageTitle);
bool EditClerks(TDbManager &AStore);
bool EditMenuLevels(TDbManager &AStore);
bool EditPLUs(TDbManager &AStore);
bool EditAddons(TDbManager &AStore);
bool EditOptionItems(TDbManager &AStore);
bool EditOptionMenus(TDbManager &AStore);
bool EditRefundReasons(TDbManager &AStore);
bool EditOrderLocations(TDbManager &AStore);
bool EditTransferLocations(TDbManager &AStore);
// The two printer editors list and test the printers reached through APrinters.
bool EditReceiptSettings(TDbManager &AStore, const TPrinterConnections &APrinters);
bool EditKitchenPrinters(TDbManager &AStore, const TPrinterConnections &APrinters);
bool EditCardPayments(TDbManager &AStore);
// Prints the receipt printer's test page and reports the outcome itself; true when printed.
bool TestReceiptPrinter(TDbManager &AStore, const TPrinterConnections &APrinters);
