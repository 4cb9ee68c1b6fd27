// ESC/POS printing: the entry points the rest of the till calls, the printer time-outs and
// the USB printer list. Every job is built whole in memory before it is sent. Printing never
// raises for a printer fault: it answers true, or false with a sentence. The byte documents and
// the connections behind them are in uEscPosPrinterInternal.h.
#pragma once

#include "uBillRecords.h"
#include "uSettingsRecords.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStore;

// One complete ESC/POS job.
using TReceiptBytes = std::vector<uint8_t>;
using TStringList = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Money on paper

// Characters on one printed line.
inline constexpr int32_t RECEIPT_LINE_WIDTH = 48;
// The character set a text line prints in: PC437 (receipts in pounds and dollars, kitchen
// tickets, reports) or PC858 (receipts in euros).
enum TPrinterCodePage { cpPC437 = 0, cpPC858 = 1 };
// PC858 for "EUR", else PC437.
TPrinterCodePage ReceiptCodePage(const std::string &ACurrencyCode);
// The code-page currency sign ("$", byte D5 for "EUR", byte 9C for anything else), then the
// amount as "0.00" with a point; a minus sign follows the currency sign.
std::string MoneyReceipt(Currency V, const std::string &ACurrencyCode);

// ---------------------------------------------------------------------------------------------
// Printer connections

inline constexpr int PRINTER_CONNECT_TIMEOUT_MS = 3000;
inline constexpr int PRINTER_SEND_TIMEOUT_MS = 3000;
inline constexpr int PRINTER_DEVICE_WAIT_MS = 3000;

// How long one connection may wait: to connect, for the printer to take data, for a device
// node to take a chunk. The till keeps the defaults; tests set short ones.
struct TPrinterTimeouts {
    int ConnectMs = PRINTER_CONNECT_TIMEOUT_MS;
    int SendMs = PRINTER_SEND_TIMEOUT_MS;
    int DeviceWaitMs = PRINTER_DEVICE_WAIT_MS;
};

// The folder the till's printer devices are found in.
inline constexpr char SYSTEM_DEVICE_ROOT[] = "/";

// What every printer connection of the till is made with: the folder holding the "dev/" and
// "sys/" trees it uses and how long it may wait. The till's services own one; a worker that
// probes a printer beside the screen takes a copy.
class TPrinterConnections {
public:
    // ADeviceRoot is SYSTEM_DEVICE_ROOT in the till; a test's fake tree, where device paths are
    // then only accepted inside that tree.
    explicit TPrinterConnections(const std::string &ADeviceRoot,
                                 const TPrinterTimeouts &ATimeouts = TPrinterTimeouts());

    const std::string &DeviceRoot() const { return FDeviceRoot; }
    const TPrinterTimeouts &Timeouts() const { return FTimeouts; }

private:
    std::string FDeviceRoot;
    TPrinterTimeouts FTimeouts;
};

// While one is alive (a bill's completion), a printer connection that has failed is not
// tried again: later jobs to it fail at once with the same error, so the clerk waits for a
// dead printer once, not once per job. Nested scopes share the outermost one's memory.
class TPrinterFailureScope {
public:
    TPrinterFailureScope();
    ~TPrinterFailureScope();
    TPrinterFailureScope(const TPrinterFailureScope &) = delete;
    TPrinterFailureScope &operator=(const TPrinterFailureScope &) = delete;
};

// Appends the present USB printers' device nodes; nothing without a list; never clears it.
void ListUsbPrinterDevicePaths(const TPrinterConnections &APrinters, TStringList *APaths);

// ---------------------------------------------------------------------------------------------
// Entry points: settings are loaded afresh from the store for every job

// The same for settings already read; touches no store, so a worker may call it.
bool ProbeReceiptPrinterSettings(const TPrinterConnections &APrinters,
                                 const TReceiptSettings &ASettings, std::string &APrinterName,
                                 std::string &AConnectionType, std::string &AEndpoint,
                                 std::string &AError);
// A report's lines a part at a time: ANextLines appends the next ones and returns false after
// the last; the lines are not held. A failing ANextLines fails the print, and nothing is sent.
using TReportNextLines = std::function<bool(TStringList &)>;

// The till's printers as one object, built once with the store and the connections (both
// outlive it); the receipt and kitchen printers' settings are read afresh for every job.
class TEscPosPrinter {
public:
    TEscPosPrinter(TStore &AStore, const TPrinterConnections &APrinters)
        : FStore(AStore), FPrinters(APrinters)
    {
    }

    // A zero-length job: opens and closes the receipt printer's connection.
    bool ProbeReceiptPrinter(std::string &APrinterName, std::string &AConnectionType,
                             std::string &AEndpoint, std::string &AError) const;
    // True without sending anything when the drawer is disabled.
    bool OpenCashDrawer(std::string &AError) const;
    bool PrintBillReceipt(const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                          const TPosBillTenderArray &ATenders, Currency AFinalBalance, bool AIsCopy,
                          std::string &AError) const;
    // To every active kitchen printer, or to the receipt printer when none is active; true
    // only when every target printed.
    bool PrintKitchenReceipt(const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                             const TBillKitchenMessageArray &AMessages, std::string &AError) const;
    bool PrintReceiptConnectionTest(std::string &AError) const;
    bool PrintKitchenConnectionTest(const TKitchenPrinter &APrinter, std::string &AError) const;
    bool PrintReport(const std::string &ATitle, const TStringList &ALines, std::string &AError,
                     TPrinterCodePage ACodePage = cpPC437) const;
    bool PrintReportInParts(const std::string &ATitle, const TReportNextLines &ANextLines,
                            std::string &AError, TPrinterCodePage ACodePage = cpPC437) const;
    // The bill receipt's bytes with the stored receipt settings. An unsupported bill currency
    // raises EPosError before anything could be sent.
    TReceiptBytes BuildReceiptBytes(const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                                    const TPosBillTenderArray &ATenders, Currency AFinalBalance,
                                    bool AIsCopy) const;

private:
    bool WriteToReceiptPrinter(const TReceiptBytes &ABytes, std::string &AError) const;

    TStore &FStore;
    const TPrinterConnections &FPrinters;
};
