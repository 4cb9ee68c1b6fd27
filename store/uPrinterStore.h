// printers.db: the receipt and kitchen printers.
// TStore owns this part; its statements run on the owner's single connection.
#pragma once

#include "uSettingsRecords.h"
#include "uStore.h"

class TPrinterStore : public TStorePart {
public:
    explicit TPrinterStore(TStore &AStore) : TStorePart(AStore) {}

    // the receipt printer
    // The default receipt printer's id, created with its header and footer lines when missing.
    int32_t EnsureDefaultReceiptPrinterId();

    // printer records
    // The default receipt printer (created when missing) with its twenty template lines.
    TReceiptSettings LoadReceiptSettings();
    // One atomic write of the printer row and its lines.
    void SaveReceiptSettings(const TReceiptSettings &ASettings);
    TKitchenPrinterArray LoadKitchenPrinters();
    // A printer's position in the list becomes its sort order; every element is written.
    void SaveKitchenPrinters(const TKitchenPrinterArray &APrinters);
    void DeleteKitchenPrinter(int32_t AKitchenPrinterId);
    // The deletions, then the list as SaveKitchenPrinters writes it, in one atomic write.
    void SaveKitchenPrinterChanges(const TKitchenPrinterArray &APrinters,
                                   const std::vector<int32_t> &ADeletedIds);

private:
    // Makes sure lines 1 to ACount of one type exist; existing lines are never changed.
    void SeedPrinterLines(int32_t APrinterId, const std::string &ALineType, int32_t ACount);
};
