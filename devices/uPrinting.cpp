// The printing entry points and the cash drawer: load the settings, build the job, write it,
// answer with true or false and a sentence for the caller to show.
#include "uEscPosPrinterInternal.h"

#include "uPrinterStore.h"
#include "uStore.h"

#include <exception>

namespace {

// Call inside a catch block: the message of the exception being handled.
std::string CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception &Error) {
        return Error.what();
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

std::string JoinTexts(const TStringList &ATexts, const std::string &ASeparator)
{
    std::string Result;
    for (size_t Index = 0; Index < ATexts.size(); ++Index) {
        if (Index > 0)
            Result += ASeparator;
        Result += ATexts[Index];
    }
    return Result;
}

bool WriteToReceiptPrinter(TStore &AStore, const TPrinterConnections &APrinters,
                           const TReceiptBytes &ABytes, std::string &AError)
{
    std::string Endpoint;
    return TryWritePrinterSettings(APrinters, AStore.Printers().LoadReceiptSettings(), ABytes,
                                   Endpoint, AError);
}

} // namespace

bool ProbeReceiptPrinterEscPos(TStore &AStore, const TPrinterConnections &APrinters,
                               std::string &APrinterName, std::string &AConnectionType,
                               std::string &AEndpoint, std::string &AError)
{
    APrinterName.clear();
    AConnectionType.clear();
    AEndpoint.clear();
    AError.clear();
    return ProbeReceiptPrinterSettings(APrinters, AStore.Printers().LoadReceiptSettings(),
                                       APrinterName, AConnectionType, AEndpoint, AError);
}

bool ProbeReceiptPrinterSettings(const TPrinterConnections &APrinters,
                                 const TReceiptSettings &ASettings, std::string &APrinterName,
                                 std::string &AConnectionType, std::string &AEndpoint,
                                 std::string &AError)
{
    AError.clear();
    APrinterName = TrimText(ASettings.PrinterName);
    if (APrinterName.empty())
        APrinterName = "Receipt Printer";
    AConnectionType = NormalizedPrinterType(ASettings.PrinterType);
    return TryWritePrinterSettings(APrinters, ASettings, TReceiptBytes(), AEndpoint, AError);
}

bool OpenCashDrawerEscPos(TStore &AStore, const TPrinterConnections &APrinters, std::string &AError)
{
    AError.clear();
    const TReceiptSettings Settings = AStore.Printers().LoadReceiptSettings();
    if (!Settings.CashDrawerEnabled)
        return true;
    const TReceiptBytes Pulse(ESC_DRAWER_PULSE.begin(), ESC_DRAWER_PULSE.end());
    std::string Endpoint;
    if (TryWritePrinterSettings(APrinters, Settings, Pulse, Endpoint, AError))
        return true;
    if (AError.empty())
        AError = "Could not send the cash drawer pulse to the receipt printer.";
    return false;
}

bool PrintBillReceiptEscPos(TStore &AStore, const TPrinterConnections &APrinters,
                            const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                            const TPosBillTenderArray &ATenders, Currency AFinalBalance,
                            bool AIsCopy, std::string &AError)
{
    AError.clear();
    try {
        const TReceiptSettings Settings = AStore.Printers().LoadReceiptSettings();
        const TReceiptBytes Bytes = BuildReceiptBytes(AStore.Clock(), Settings, ABill, ALines,
                                                      ATenders, AFinalBalance, AIsCopy);
        std::string Endpoint;
        return TryWritePrinterSettings(APrinters, Settings, Bytes, Endpoint, AError);
    } catch (...) {
        AError = "Receipt print failed: " + CurrentExceptionMessage();
        return false;
    }
}

bool PrintKitchenReceiptEscPos(TStore &AStore, const TPrinterConnections &APrinters,
                               const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                               const TBillKitchenMessageArray &AMessages, std::string &AError)
{
    AError.clear();
    try {
        const TReceiptBytes Bytes =
            BuildKitchenReceiptBytes(AStore.Clock(), ABill, ALines, AMessages);
        const TReceiptSettings ReceiptSettings = AStore.Printers().LoadReceiptSettings();
        const TKitchenPrinterArray Printers = AStore.Printers().LoadKitchenPrinters();

        int32_t Printed = 0;
        bool AnyActive = false;
        TStringList Failures;
        for (const TKitchenPrinter &Printer : Printers) {
            if (!Printer.IsActive)
                continue;
            AnyActive = true;
            std::string Endpoint;
            std::string Error;
            if (TryWritePrinterSettings(APrinters,
                                        ReceiptSettingsForKitchen(Printer, ReceiptSettings), Bytes,
                                        Endpoint, Error))
                ++Printed;
            else
                Failures.push_back(Printer.PrinterName + ": " + Error);
        }
        if (!AnyActive) {
            std::string Endpoint;
            std::string Error;
            if (TryWritePrinterSettings(APrinters, ReceiptSettings, Bytes, Endpoint, Error))
                ++Printed;
            else
                Failures.push_back("Receipt-printer fallback: " + Error);
        }
        if (Printed > 0 && Failures.empty())
            return true;
        AError = JoinTexts(Failures, "; ");
        return false;
    } catch (...) {
        AError = "Kitchen print failed: " + CurrentExceptionMessage();
        return false;
    }
}

bool PrintReceiptConnectionTestEscPos(TStore &AStore, const TPrinterConnections &APrinters,
                                      std::string &AError)
{
    AError.clear();
    const TReceiptSettings Settings = AStore.Printers().LoadReceiptSettings();
    const TReceiptBytes Bytes = BuildConnectionTestBytes(
        AStore.Clock(), "RECEIPT PRINTER TEST", NormalizedPrinterType(Settings.PrinterType));
    std::string Endpoint;
    return TryWritePrinterSettings(APrinters, Settings, Bytes, Endpoint, AError);
}

bool PrintKitchenConnectionTestEscPos(TStore &AStore, const TPrinterConnections &APrinters,
                                      const TKitchenPrinter &APrinter, std::string &AError)
{
    AError.clear();
    const TReceiptSettings Settings =
        ReceiptSettingsForKitchen(APrinter, AStore.Printers().LoadReceiptSettings());
    const TReceiptBytes Bytes =
        BuildConnectionTestBytes(AStore.Clock(), "KITCHEN PRINTER TEST", APrinter.PrinterName);
    std::string Endpoint;
    return TryWritePrinterSettings(APrinters, Settings, Bytes, Endpoint, AError);
}

bool PrintReportEscPos(TStore &AStore, const TPrinterConnections &APrinters,
                       const std::string &ATitle, const TStringList &ALines, std::string &AError,
                       TPrinterCodePage ACodePage)
{
    AError.clear();
    try {
        const TReceiptBytes Bytes = BuildReportBytes(AStore.Clock(), ATitle, ALines, ACodePage);
        return WriteToReceiptPrinter(AStore, APrinters, Bytes, AError);
    } catch (...) {
        AError = "Report print failed: " + CurrentExceptionMessage();
        return false;
    }
}

bool PrintReportEscPosInParts(TStore &AStore, const TPrinterConnections &APrinters,
                              const std::string &ATitle, const TReportNextLines &ANextLines,
                              std::string &AError, TPrinterCodePage ACodePage)
{
    AError.clear();
    try {
        const TReceiptBytes Bytes =
            BuildReportBytesInParts(AStore.Clock(), ATitle, ANextLines, ACodePage);
        return WriteToReceiptPrinter(AStore, APrinters, Bytes, AError);
    } catch (...) {
        AError = "Report print failed: " + CurrentExceptionMessage();
        return false;
    }
}
