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
    // Rethrows the exception being handled so it can be inspected. Called outside a catch block,
    // the bare throw ends the program with std::terminate.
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
    // An empty list gives an empty text, and one item gives that item without a separator.
    std::string Result;
    for (size_t Index = 0; Index < ATexts.size(); ++Index) {
        if (Index > 0)
            Result += ASeparator;
        Result += ATexts[Index];
    }
    return Result;
}

} // namespace

bool TEscPosPrinter::WriteToReceiptPrinter(const TReceiptBytes &ABytes, std::string &AError) const
{
    std::string Endpoint;
    // Settings are loaded on every call, so a change made in the store applies to the next job.
    // The endpoint that was used is discarded.
    return TryWritePrinterSettings(FPrinters, FStore.Printers().LoadReceiptSettings(), ABytes,
                                   Endpoint, AError);
}

TReceiptBytes TEscPosPrinter::BuildReceiptBytes(const TPosBillSummary &ABill,
                                                const TPosBillLineArray &ALines,
                                                const TPosBillTenderArray &ATenders,
                                                Currency AFinalBalance, bool AIsCopy) const
{
    // Builds from freshly loaded settings but does not print. PrintBillReceipt builds its own
    // bytes.
    return ::BuildReceiptBytes(FStore.Clock(), FStore.Printers().LoadReceiptSettings(), ABill,
                               ALines, ATenders, AFinalBalance, AIsCopy);
}

bool TEscPosPrinter::ProbeReceiptPrinter(std::string &APrinterName, std::string &AConnectionType,
                                         std::string &AEndpoint, std::string &AError) const
{
    APrinterName.clear();
    AConnectionType.clear();
    AEndpoint.clear();
    AError.clear();
    // The probe passes an empty job, so each connection is only opened or connected and nothing is
    // printed.
    return ProbeReceiptPrinterSettings(FPrinters, FStore.Printers().LoadReceiptSettings(),
                                       APrinterName, AConnectionType, AEndpoint, AError);
}

bool ProbeReceiptPrinterSettings(const TPrinterConnections &APrinters,
                                 const TReceiptSettings &ASettings, std::string &APrinterName,
                                 std::string &AConnectionType, std::string &AEndpoint,
                                 std::string &AError)
{
    AError.clear();
    APrinterName = TrimText(ASettings.PrinterName);
    // A blank name is reported as "Receipt Printer".
    if (APrinterName.empty())
        APrinterName = "Receipt Printer";
    AConnectionType = NormalizedPrinterType(ASettings.PrinterType);
    return TryWritePrinterSettings(APrinters, ASettings, TReceiptBytes(), AEndpoint, AError);
}

bool TEscPosPrinter::OpenCashDrawer(std::string &AError) const
{
    AError.clear();
    const TReceiptSettings Settings = FStore.Printers().LoadReceiptSettings();
    // A disabled drawer counts as success and nothing is sent.
    if (!Settings.CashDrawerEnabled)
        return true;
    // The pulse goes through the same connection path as a receipt, so the drawer opens only
    // through a reachable receipt printer.
    const TReceiptBytes Pulse(ESC_DRAWER_PULSE.begin(), ESC_DRAWER_PULSE.end());
    std::string Endpoint;
    if (TryWritePrinterSettings(FPrinters, Settings, Pulse, Endpoint, AError))
        return true;
    if (AError.empty())
        AError = "Could not send the cash drawer pulse to the receipt printer.";
    return false;
}

bool TEscPosPrinter::PrintBillReceipt(const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                                      const TPosBillTenderArray &ATenders, Currency AFinalBalance,
                                      bool AIsCopy, std::string &AError) const
{
    AError.clear();
    try {
        // One load of the settings serves both the layout and the connection, so they cannot
        // disagree within a job.
        const TReceiptSettings Settings = FStore.Printers().LoadReceiptSettings();
        const TReceiptBytes Bytes = ::BuildReceiptBytes(FStore.Clock(), Settings, ABill, ALines,
                                                        ATenders, AFinalBalance, AIsCopy);
        std::string Endpoint;
        return TryWritePrinterSettings(FPrinters, Settings, Bytes, Endpoint, AError);
    } catch (...) {
        AError = "Receipt print failed: " + CurrentExceptionMessage();
        return false;
    }
}

bool TEscPosPrinter::PrintKitchenReceipt(const TPosBillSummary &ABill,
                                         const TPosBillLineArray &ALines,
                                         const TBillKitchenMessageArray &AMessages,
                                         std::string &AError) const
{
    AError.clear();
    try {
        const TReceiptBytes Bytes =
            BuildKitchenReceiptBytes(FStore.Clock(), ABill, ALines, AMessages);
        const TReceiptSettings ReceiptSettings = FStore.Printers().LoadReceiptSettings();
        const TKitchenPrinterArray Printers = FStore.Printers().LoadKitchenPrinters();

        int32_t Printed = 0;
        bool AnyActive = false;
        TStringList Failures;
        // Each active printer gets the same bytes, and one failure does not stop the rest. With
        // three active printers and one failing, the other two print but the call returns false,
        // naming only the failed one.
        for (const TKitchenPrinter &Printer : Printers) {
            if (!Printer.IsActive)
                continue;
            AnyActive = true;
            std::string Endpoint;
            std::string Error;
            if (TryWritePrinterSettings(FPrinters,
                                        ReceiptSettingsForKitchen(Printer, ReceiptSettings), Bytes,
                                        Endpoint, Error))
                ++Printed;
            else
                Failures.push_back(Printer.PrinterName + ": " + Error);
        }
        // With no active kitchen printer, the ticket goes to the receipt printer instead.
        if (!AnyActive) {
            std::string Endpoint;
            std::string Error;
            if (TryWritePrinterSettings(FPrinters, ReceiptSettings, Bytes, Endpoint, Error))
                ++Printed;
            else
                Failures.push_back("Receipt-printer fallback: " + Error);
        }
        // Every path makes at least one attempt, so this holds exactly when no attempt failed.
        if (Printed > 0 && Failures.empty())
            return true;
        AError = JoinTexts(Failures, "; ");
        return false;
    } catch (...) {
        AError = "Kitchen print failed: " + CurrentExceptionMessage();
        return false;
    }
}

bool TEscPosPrinter::PrintReceiptConnectionTest(std::string &AError) const
{
    AError.clear();
    const TReceiptSettings Settings = FStore.Printers().LoadReceiptSettings();
    // The test text names the connection type.
    const TReceiptBytes Bytes = BuildConnectionTestBytes(
        FStore.Clock(), "RECEIPT PRINTER TEST", NormalizedPrinterType(Settings.PrinterType));
    std::string Endpoint;
    return TryWritePrinterSettings(FPrinters, Settings, Bytes, Endpoint, AError);
}

bool TEscPosPrinter::PrintKitchenConnectionTest(const TKitchenPrinter &APrinter,
                                                std::string &AError) const
{
    AError.clear();
    // Goes through ReceiptSettingsForKitchen, so a printer marked to use the receipt printer is
    // tested on the receipt printer.
    const TReceiptSettings Settings =
        ReceiptSettingsForKitchen(APrinter, FStore.Printers().LoadReceiptSettings());
    const TReceiptBytes Bytes =
        BuildConnectionTestBytes(FStore.Clock(), "KITCHEN PRINTER TEST", APrinter.PrinterName);
    std::string Endpoint;
    return TryWritePrinterSettings(FPrinters, Settings, Bytes, Endpoint, AError);
}

bool TEscPosPrinter::PrintReport(const std::string &ATitle, const TStringList &ALines,
                                 std::string &AError, TPrinterCodePage ACodePage) const
{
    AError.clear();
    try {
        // Reports always go to the receipt printer, loaded at write time.
        const TReceiptBytes Bytes = BuildReportBytes(FStore.Clock(), ATitle, ALines, ACodePage);
        return WriteToReceiptPrinter(Bytes, AError);
    } catch (...) {
        AError = "Report print failed: " + CurrentExceptionMessage();
        return false;
    }
}

bool TEscPosPrinter::PrintReportInParts(const std::string &ATitle,
                                        const TReportNextLines &ANextLines, std::string &AError,
                                        TPrinterCodePage ACodePage) const
{
    AError.clear();
    try {
        // The whole report is built from ANextLines before anything is sent, so a failure while
        // building prints nothing.
        const TReceiptBytes Bytes =
            BuildReportBytesInParts(FStore.Clock(), ATitle, ANextLines, ACodePage);
        return WriteToReceiptPrinter(Bytes, AError);
    } catch (...) {
        AError = "Report print failed: " + CurrentExceptionMessage();
        return false;
    }
}
