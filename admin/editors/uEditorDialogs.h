// The catalogue, staff, settings and layout editors as the till opens them. Each entry
// procedure creates its editor, shows it modally, frees it and returns true when something
// was stored.
#pragma once

#include "uSumUpTransport.h"

#include <string>

class TStore;
class TPrinterConnections;

// The layout editor on one button page; true when the layout was saved.
bool EditPageLayout(TStore &AStore, const std::string &APageCode, const std::string &APageTitle);
bool EditClerks(TStore &AStore);
bool EditMenuLevels(TStore &AStore);
bool EditPLUs(TStore &AStore);
bool EditAddons(TStore &AStore);
bool EditOptionItems(TStore &AStore);
bool EditOptionMenus(TStore &AStore);
bool EditRefundReasons(TStore &AStore);
bool EditOrderLocations(TStore &AStore);
bool EditTransferLocations(TStore &AStore);
// The two printer editors list and test the printers reached through APrinters.
bool EditReceiptSettings(TStore &AStore, const TPrinterConnections &APrinters);
bool EditKitchenPrinters(TStore &AStore, const TPrinterConnections &APrinters);
// Pairing and the status check reach the card-reader service through ASumUpTransport.
bool EditCardPayments(TStore &AStore, const TSumUpTransportFactory &ASumUpTransport);
// Prints the receipt printer's test page and reports the outcome itself; true when printed.
bool TestReceiptPrinter(TStore &AStore, const TPrinterConnections &APrinters);
