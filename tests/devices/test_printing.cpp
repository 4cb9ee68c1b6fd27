// The printing entry points against a real store and local TCP listeners as printers: the
// drawer pulse, the receipt, the kitchen fan-out with its fallback, the probe, test pages and
// reports.
#include "uPrinterSandbox.h"
#include "uPrinterStore.h"
#include "uPrinterTestSupport.h"

namespace {

// Exercises the TEscPosPrinter entry points against receipt and kitchen settings saved in a real
// store. TTcpListener objects on loopback act as printers, and ClosedLocalPort supplies endpoints
// that refuse connections. Each test saves settings through Store().Printers(), builds a fresh
// TEscPosPrinter over the store and FPrinters, and calls one operation. It then checks the
// returned bool, the Error text and exactly what each listener received. Expected jobs come from
// the matching Build helper passed through TextOf, so each check is on what was delivered and to
// which printer. Refused builds the connection-refused sentence the printer reports for a loopback
// port.
std::string Refused(uint16_t APort)
{
    return "Cannot print to 127.0.0.1:" + std::to_string(APort) + ": Connection refused.";
}

// Builds an IP kitchen printer on loopback at APort. Passing AActive false gives a printer that
// the kitchen fan-out and fallback tests show is never contacted.
TKitchenPrinter KitchenPrinter(const std::string &ACode, const std::string &AName, uint16_t APort,
                               bool AActive = true)
{
    TKitchenPrinter Printer;
    Printer.PrinterCode = ACode;
    Printer.PrinterName = AName;
    Printer.PrinterType = "IP";
    Printer.NetworkHost = "127.0.0.1";
    Printer.NetworkPort = APort;
    Printer.Location = "Kitchen";
    Printer.IsActive = AActive;
    return Printer;
}

// Total and Subtotal are both 4 units, matching the single line from Lines (2 at 2 each). Any code
// other than GBP, such as CHF, drives the unsupported-currency refusal.
TPosBillSummary Bill(const std::string &ACurrencyCode = "GBP")
{
    TPosBillSummary Result;
    Result.DisplayBillNo = 12;
    Result.CurrencyCode = ACurrencyCode;
    Result.Total = Currency::FromUnits(4);
    Result.Subtotal = Currency::FromUnits(4);
    return Result;
}

// Qty 2 times UnitPrice 2 gives BaseLineTotal 4, the bill's total. The receipt test looks for this
// line as the text "2 x Soup".
TPosBillLineArray Lines()
{
    TPosBillLine Line;
    Line.Qty = 2;
    Line.ProductName = "Soup";
    Line.UnitPrice = Currency::FromUnits(2);
    Line.BaseLineTotal = Currency::FromUnits(4);
    return {Line};
}

class PrintingTest : public TStoreTest {
protected:
    // Points the store's clock at FClock, so the timestamps printed by the store match those of
    // the Build helpers given FClock.
    PrintingTest() { FStoreClock.Use(FClock); }

    // Loads the saved settings, changes only these fields and saves them back, so fields not set
    // here, such as PortName, keep their stored values. The probe test passes a blank or padded
    // AName to check how the name is normalised.
    void UseReceiptPrinter(uint16_t APort, bool ADrawer = true, const std::string &AName = "")
    {
        TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
        Settings.PrinterName = AName;
        Settings.PrinterType = "IP";
        Settings.NetworkHost = "127.0.0.1";
        Settings.NetworkPort = APort;
        Settings.CashDrawerEnabled = ADrawer;
        Store().Printers().SaveReceiptSettings(Settings);
    }

    TFixedClock FClock;
    // Every test passes this to TEscPosPrinter, except the console test, which uses the console
    // sandbox's connections instead.
    const TPrinterConnections FPrinters = SandboxPrinters();
};

TEST_F(PrintingTest, DrawerPulseIsTheWholeJobAndOnlyWhenEnabled)
{
    TTcpListener Printer;
    UseReceiptPrinter(Printer.Port());
    // Preset to a non-empty value so the check below proves that a successful call clears Error.
    std::string Error = "old";
    ASSERT_TRUE(TEscPosPrinter(Store(), FPrinters).OpenCashDrawer(Error)) << Error;
    EXPECT_EQ(Error, "");
    const auto Jobs = Printer.WaitForJobs(1);
    ASSERT_EQ(Jobs.size(), 1u);
    // The job must be exactly these five bytes with nothing before or after. The length is given
    // explicitly because the third byte is zero, and a plain literal would end there.
    EXPECT_EQ(Jobs[0], std::string("\x1B\x70\x00\x19\xFA", 5));

    TTcpListener Quiet;
    // With the drawer disabled the call still returns true, and the listener must see no
    // connection at all.
    UseReceiptPrinter(Quiet.Port(), false);
    EXPECT_TRUE(TEscPosPrinter(Store(), FPrinters).OpenCashDrawer(Error));
    EXPECT_EQ(Quiet.StopAndCountConnections(), 0u);
    // Disabled means nothing is tried at all, even with no printer there.
    UseReceiptPrinter(ClosedLocalPort(), false);
    EXPECT_TRUE(TEscPosPrinter(Store(), FPrinters).OpenCashDrawer(Error));

    const uint16_t Closed = ClosedLocalPort();
    UseReceiptPrinter(Closed, true);
    // With the drawer enabled and the port closed, the refusal text comes through bare, without
    // the prefix that the receipt, report and kitchen operations add.
    EXPECT_FALSE(TEscPosPrinter(Store(), FPrinters).OpenCashDrawer(Error));
    EXPECT_EQ(Error, Refused(Closed));
}

TEST_F(PrintingTest, ReceiptReachesTheReceiptPrinterWhole)
{
    TTcpListener Printer;
    UseReceiptPrinter(Printer.Port());
    TPosBillTender Cash;
    Cash.TenderCaption = "Cash";
    Cash.Amount = Currency::FromUnits(5);
    std::string Error;
    // Prints one cash tender of 5 against the 4-unit bill. The printed job is then compared with
    // BuildReceiptBytes given identical arguments.
    ASSERT_TRUE(
        TEscPosPrinter(Store(), FPrinters)
            .PrintBillReceipt(Bill(), Lines(), {Cash}, Currency::FromUnits(-1), false, Error))
        << Error;
    const auto Jobs = Printer.WaitForJobs(1);
    ASSERT_EQ(Jobs.size(), 1u);
    EXPECT_EQ(Jobs[0], TextOf(TEscPosPrinter(Store(), FPrinters)
                                  .BuildReceiptBytes(Bill(), Lines(), {Cash},
                                                     Currency::FromUnits(-1), false)));
    // Besides matching the built bytes, the job must open with this fixed two-byte sequence and
    // close with the fixed four-byte sequence checked below, so it arrived as a single whole job.
    EXPECT_EQ(Jobs[0].substr(0, 2), "\x1B\x40");
    EXPECT_NE(Jobs[0].find("2 x Soup"), std::string::npos);
    EXPECT_NE(Jobs[0].find("Change Due"), std::string::npos);
    const std::string Foot = "Powered by Zelko EPOS\r\n";
    EXPECT_NE(Jobs[0].find(Foot), std::string::npos);
    EXPECT_EQ(Jobs[0].substr(Jobs[0].size() - 4), std::string("\x1D\x56\x41\x00", 4));
}

TEST_F(PrintingTest, UnsupportedCurrencyPrintsNothing)
{
    TTcpListener Printer;
    UseReceiptPrinter(Printer.Port());
    std::string Error;
    // CHF is refused before any connection is made. The listener's connection count of zero below
    // confirms that.
    EXPECT_FALSE(TEscPosPrinter(Store(), FPrinters)
                     .PrintBillReceipt(Bill("CHF"), Lines(), {}, Currency(), false, Error));
    EXPECT_EQ(Error, "Receipt print failed: The receipt currency CHF is unsupported. The receipt "
                     "was not printed.");
    EXPECT_EQ(Printer.StopAndCountConnections(), 0u);

    // A store whose databases were never opened fails every read.
    TStore Closed(FDir->Path());
    // Each guarded operation reports the store's failure as a returned false, prefixed with its
    // own kind of print.
    EXPECT_FALSE(TEscPosPrinter(Closed, FPrinters)
                     .PrintBillReceipt(Bill(), Lines(), {}, Currency(), false, Error));
    EXPECT_EQ(Error, "Receipt print failed: The database is not open.");
    EXPECT_FALSE(TEscPosPrinter(Closed, FPrinters).PrintReport("X", {}, Error));
    EXPECT_EQ(Error, "Report print failed: The database is not open.");
    EXPECT_FALSE(TEscPosPrinter(Closed, FPrinters).PrintKitchenReceipt(Bill(), Lines(), {}, Error));
    EXPECT_EQ(Error, "Kitchen print failed: The database is not open.");
    // The unguarded operations let the store's trouble through.
    EXPECT_THROW(TEscPosPrinter(Closed, FPrinters).OpenCashDrawer(Error), EPosError);
}

TEST_F(PrintingTest, KitchenTicketGoesToEveryActivePrinter)
{
    TTcpListener Receipt;
    TTcpListener Grill;
    TTcpListener Bar;
    TTcpListener Idle;
    UseReceiptPrinter(Receipt.Port());
    // The inactive Idle printer sits between the two active ones. The receipt listener must get
    // nothing, because active kitchen printers take the ticket instead.
    Store().Printers().SaveKitchenPrinters({KitchenPrinter("KP001", "Grill", Grill.Port()),
                                            KitchenPrinter("KP002", "Idle", Idle.Port(), false),
                                            KitchenPrinter("KP003", "Bar", Bar.Port())});
    TBillKitchenMessage Message;
    Message.MessageText = "Allergy: nuts";
    // Preset so the check below shows that success clears it.
    std::string Error = "old";
    ASSERT_TRUE(
        TEscPosPrinter(Store(), FPrinters).PrintKitchenReceipt(Bill(), Lines(), {Message}, Error))
        << Error;
    EXPECT_EQ(Error, "");

    // The ticket is built once with FClock, and every active printer must receive exactly that
    // same text.
    const std::string Ticket = TextOf(BuildKitchenReceiptBytes(FClock, Bill(), Lines(), {Message}));
    EXPECT_EQ(Grill.WaitForJobs(1), std::vector<std::string>{Ticket});
    EXPECT_EQ(Bar.WaitForJobs(1), std::vector<std::string>{Ticket});
    EXPECT_EQ(Idle.StopAndCountConnections(), 0u);
    EXPECT_EQ(Receipt.StopAndCountConnections(), 0u);
}

TEST_F(PrintingTest, KitchenFailuresAreNamedInPrinterOrder)
{
    TTcpListener Grill;
    const uint16_t BarPort = ClosedLocalPort();
    // The receipt printer is closed too. The error names only Bar, so a failing kitchen printer
    // does not trigger or report a receipt-printer fallback.
    UseReceiptPrinter(ClosedLocalPort());
    Store().Printers().SaveKitchenPrinters(
        {KitchenPrinter("KP001", "Grill", Grill.Port()), KitchenPrinter("KP002", "Bar", BarPort)});
    std::string Error;
    EXPECT_FALSE(
        TEscPosPrinter(Store(), FPrinters).PrintKitchenReceipt(Bill(), Lines(), {}, Error));
    // Each failure is reported as the printer's name, a colon, then the refusal text.
    EXPECT_EQ(Error, "Bar: " + Refused(BarPort));
    // Grill keeps its ticket.
    EXPECT_EQ(Grill.WaitForJobs(1).size(), 1u);

    const uint16_t GrillPort = ClosedLocalPort();
    // Reloads the saved printers and closes the first one's port, so both now fail. Their errors
    // are joined with "; " in saved order: Grill first, then Bar.
    TKitchenPrinterArray Printers = Store().Printers().LoadKitchenPrinters();
    ASSERT_EQ(Printers.size(), 2u);
    Printers[0].NetworkPort = GrillPort;
    Store().Printers().SaveKitchenPrinters(Printers);
    EXPECT_FALSE(
        TEscPosPrinter(Store(), FPrinters).PrintKitchenReceipt(Bill(), Lines(), {}, Error));
    EXPECT_EQ(Error, "Grill: " + Refused(GrillPort) + "; Bar: " + Refused(BarPort));
}

TEST_F(PrintingTest, WithoutActiveKitchenPrintersTheReceiptPrinterTakesTheTicket)
{
    TTcpListener Receipt;
    TTcpListener Idle;
    UseReceiptPrinter(Receipt.Port());
    // The only kitchen printer is inactive, so the ticket goes to the receipt printer instead.
    Store().Printers().SaveKitchenPrinters({KitchenPrinter("KP001", "Idle", Idle.Port(), false)});
    std::string Error;
    ASSERT_TRUE(TEscPosPrinter(Store(), FPrinters).PrintKitchenReceipt(Bill(), Lines(), {}, Error))
        << Error;
    EXPECT_EQ(Receipt.WaitForJobs(1).size(), 1u);
    EXPECT_EQ(Idle.StopAndCountConnections(), 0u);

    const uint16_t Closed = ClosedLocalPort();
    UseReceiptPrinter(Closed);
    EXPECT_FALSE(
        TEscPosPrinter(Store(), FPrinters).PrintKitchenReceipt(Bill(), Lines(), {}, Error));
    // A failed fallback is reported with its own prefix before the refusal text.
    EXPECT_EQ(Error, "Receipt-printer fallback: " + Refused(Closed));
}

TEST_F(PrintingTest, KitchenPrinterSharingTheReceiptConnectionCountsAsATarget)
{
    TTcpListener Receipt;
    UseReceiptPrinter(Receipt.Port());
    // This printer's own port is closed, but with UseReceiptPrinter set its ticket travels over
    // the receipt printer's connection. The call therefore succeeds, and the fallback is not used
    // as well.
    TKitchenPrinter Shared = KitchenPrinter("KP001", "Pass", ClosedLocalPort());
    Shared.UseReceiptPrinter = true;
    Store().Printers().SaveKitchenPrinters({Shared});
    std::string Error;
    ASSERT_TRUE(TEscPosPrinter(Store(), FPrinters).PrintKitchenReceipt(Bill(), Lines(), {}, Error))
        << Error;
    // One ticket only: no fallback ticket is added.
    EXPECT_EQ(Receipt.StopAndCountConnections(), 1u);
}

TEST_F(PrintingTest, ProbeOpensAndClosesTheConnection)
{
    TTcpListener Printer;
    // A name of only spaces counts as blank, and the probe reports the name "Receipt Printer" in
    // its place.
    UseReceiptPrinter(Printer.Port(), true, "   ");
    std::string Name;
    std::string Type;
    std::string Endpoint;
    std::string Error;
    ASSERT_TRUE(TEscPosPrinter(Store(), FPrinters).ProbeReceiptPrinter(Name, Type, Endpoint, Error))
        << Error;
    EXPECT_EQ(Name, "Receipt Printer");
    EXPECT_EQ(Type, "IP");
    EXPECT_EQ(Endpoint, Printer.Location());
    // The probe connects and closes without sending anything, which the listener records as one
    // empty job.
    EXPECT_EQ(Printer.WaitForJobs(1), std::vector<std::string>{""});

    // The padded name is reported trimmed. Name and Endpoint are filled even when the probe then
    // fails on the closed port.
    UseReceiptPrinter(Printer.Port(), true, " Till 1 ");
    const uint16_t Closed = ClosedLocalPort();
    TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    Settings.NetworkPort = Closed;
    Store().Printers().SaveReceiptSettings(Settings);
    EXPECT_FALSE(
        TEscPosPrinter(Store(), FPrinters).ProbeReceiptPrinter(Name, Type, Endpoint, Error));
    EXPECT_EQ(Name, "Till 1");
    EXPECT_EQ(Endpoint, "127.0.0.1:" + std::to_string(Closed));
    EXPECT_EQ(Error, Refused(Closed));
}

// A till with the seeded receipt printer ("USB", "COM1") and nothing attached, on a machine
// whose first serial port is its console: the test page reports the printer not found.
TEST_F(PrintingTest, TheDefaultPrinterOnAConsolePortIsNotFound)
{
    TConsoleSandbox Console;
    // These connections come from the console sandbox rather than FPrinters, so anything written
    // to the console would show up in Received.
    const TPrinterConnections Printers = Console.Printers({300, 300, 300});
    // Asserts the seeded receipt defaults, so the test stops here if those defaults change rather
    // than failing later for another reason.
    const TReceiptSettings Settings = Store().Printers().LoadReceiptSettings();
    ASSERT_EQ(Settings.PrinterType, "USB");
    ASSERT_EQ(Settings.PortName, "COM1");
    std::string Error;
    EXPECT_FALSE(TEscPosPrinter(Store(), Printers).PrintReceiptConnectionTest(Error));
    EXPECT_EQ(Error, "No USB ESC/POS receipt printer was found.");
    // The report goes to the same receipt printer and fails with the same sentence. The empty
    // Received shows nothing was written to the console.
    EXPECT_FALSE(TEscPosPrinter(Store(), Printers).PrintReport("Z Read", {"Cash   12.00"}, Error));
    EXPECT_EQ(Error, "No USB ESC/POS receipt printer was found.");
    EXPECT_EQ(Console.Received(), "");
}

TEST_F(PrintingTest, TestPagesAndReports)
{
    TTcpListener Receipt;
    TTcpListener Kitchen;
    UseReceiptPrinter(Receipt.Port());
    std::string Error;
    // The receipt printer gets two jobs in call order, the test page and then the report. The
    // kitchen printer gets one job.
    ASSERT_TRUE(TEscPosPrinter(Store(), FPrinters).PrintReceiptConnectionTest(Error)) << Error;
    // The kitchen printer need not be active.
    ASSERT_TRUE(TEscPosPrinter(Store(), FPrinters)
                    .PrintKitchenConnectionTest(
                        KitchenPrinter("KP009", "Grill", Kitchen.Port(), false), Error))
        << Error;
    ASSERT_TRUE(
        TEscPosPrinter(Store(), FPrinters).PrintReport("Z Read", {"Cash   12.00", ""}, Error))
        << Error;

    const auto ReceiptJobs = Receipt.WaitForJobs(2);
    ASSERT_EQ(ReceiptJobs.size(), 2u);
    // The receipt test page carries the printer type "IP", while the kitchen page below carries
    // the printer's name "Grill". The report's trailing empty line is printed as given.
    EXPECT_EQ(ReceiptJobs[0],
              TextOf(BuildConnectionTestBytes(FClock, "RECEIPT PRINTER TEST", "IP")));
    EXPECT_EQ(ReceiptJobs[1], TextOf(BuildReportBytes(FClock, "Z Read", {"Cash   12.00", ""})));
    EXPECT_EQ(Kitchen.WaitForJobs(1), std::vector<std::string>{TextOf(BuildConnectionTestBytes(
                                          FClock, "KITCHEN PRINTER TEST", "Grill"))});
}

} // namespace
