// The catalogue, staff, settings and layout editors as the till opens them. Each entry
// creates its editor, shows it modally, frees it and returns true when something was stored.
#pragma once

#include "uEscPosPrinter.h"
#include "uSumUpTransport.h"

#include <string>

class TStore;
class TPrinterConnections;

// Built once with the store, the printer connections the two printer editors list and test,
// and the card-reader transport that pairing and the status check reach the service through;
// all three outlive it.
class TEditorDialogs {
public:
    TEditorDialogs(TStore &AStore, const TPrinterConnections &APrinters,
                   const TSumUpTransportFactory &ASumUpTransport);

    // The layout editor on one button page; true when the layout was saved.
    bool EditPageLayout(const std::string &APageCode, const std::string &APageTitle) const;
    bool EditClerks() const;
    bool EditMenuLevels() const;
    bool EditPLUs() const;
    bool EditAddons() const;
    bool EditOptionItems() const;
    bool EditOptionMenus() const;
    bool EditRefundReasons() const;
    bool EditOrderLocations() const;
    bool EditTransferLocations() const;
    bool EditReceiptSettings() const;
    bool EditKitchenPrinters() const;
    bool EditCardPayments() const;
    // Prints the receipt printer's test page and reports the outcome itself; true when printed.
    bool TestReceiptPrinter() const;

private:
    TStore &FStore;
    const TPrinterConnections &FPrinters;
    const TSumUpTransportFactory &FSumUpTransport;
    const TEscPosPrinter FPrinting;
};
