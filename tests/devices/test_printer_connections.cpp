// Printer connections: type and location parsing, the USB candidate order and filters over a
// fake device tree, raw TCP against a local listener, a pseudo-terminal as USB printer and as
// serial port, and device paths that must be refused.
#include "uPrinterSandbox.h"
#include "uPrinterTestSupport.h"
#include "uUsbPrinters.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <tuple>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Baseline for most tests: USB type with a complete 9600 baud, 8 data bits, no parity, 1 stop bit
// line, so a test that reaches the serial path has valid line values unless it changes them.
TReceiptSettings UsbSettings()
{
    TReceiptSettings Settings;
    Settings.PrinterType = "USB";
    Settings.BaudRate = 9600;
    Settings.DataBits = 8;
    Settings.Parity = "N";
    Settings.StopBits = 1;
    return Settings;
}

TEST(PrinterConnections, NormalizedPrinterType)
{
    // Matching ignores case and surrounding spaces; "network" is a synonym for IP, and anything
    // unrecognised, the empty string and near misses such as "NETWORKS" included, falls back to
    // USB.
    const std::pair<std::string, std::string> Cases[] = {
        {"network", "IP"}, {" ip ", "IP"},    {"Mac", "MAC"},      {"USB", "USB"},
        {"", "USB"},       {"serial", "USB"}, {"NETWORKS", "USB"},
    };
    for (const auto &[Type, Expected] : Cases)
        EXPECT_EQ(NormalizedPrinterType(Type), Expected) << Type;
}

struct TLocationCase {
    std::string Location;
    bool Ok;
    std::string Host;
    uint16_t Port;
    std::string Error;
};

TEST(PrinterConnections, ParseNetworkPrinterLocation)
{
    // A port is split off only at a single colon with text before it; with nothing before it
    // (":9100") or with more than one colon ("fe80::1", "a:b:9100") the whole trimmed text is the
    // host and the port is 9100. Host and port are trimmed separately, so "x :9100" gives host
    // "x". A port must be digits within 1 to 65535. On failure the host is cleared, the port set
    // to 9100 and the error filled.
    const TLocationCase Cases[] = {
        {"printer.local:9101", true, "printer.local", 9101, ""},
        {" 10.0.0.7 : 9100 ", true, "10.0.0.7", 9100, ""},
        {"10.0.0.7", true, "10.0.0.7", 9100, ""},
        {"printer.local:", false, "", 9100, "The network printer port is invalid."},
        {"printer.local:70000", false, "", 9100, "The network printer port is invalid."},
        {"printer.local:0", false, "", 9100, "The network printer port is invalid."},
        {"printer.local:91x", false, "", 9100, "The network printer port is invalid."},
        {":9100", true, ":9100", 9100, ""},
        {"fe80::1", true, "fe80::1", 9100, ""},
        {"a:b:9100", true, "a:b:9100", 9100, ""},
        {"   ", false, "", 9100, "The network host is empty."},
        {" :9100", true, ":9100", 9100, ""},
        {"x :9100", true, "x", 9100, ""},
        {"x\t :", false, "", 9100, "The network printer port is invalid."},
    };
    for (const TLocationCase &Case : Cases) {
        // The outputs start with values no row expects, so each row proves all three are written,
        // on success as well as on failure, where the error is cleared.
        std::string Host = "old";
        uint16_t Port = 1;
        std::string Error = "old";
        EXPECT_EQ(ParseNetworkPrinterLocation(Case.Location, Host, Port, Error), Case.Ok)
            << Case.Location;
        EXPECT_EQ(Host, Case.Host) << Case.Location;
        EXPECT_EQ(Port, Case.Port) << Case.Location;
        EXPECT_EQ(Error, Case.Error) << Case.Location;
    }
}

TEST(PrinterConnections, PrinterNetworkLocation)
{
    // The host is trimmed before it is joined with the port, and a port of zero or above 65535 is
    // replaced by 9100.
    TReceiptSettings Settings;
    Settings.PrinterType = "network";
    Settings.NetworkHost = " 192.168.1.50 ";
    Settings.NetworkPort = 0;
    std::string Location;
    std::string Error;
    ASSERT_TRUE(PrinterNetworkLocation(Settings, Location, Error));
    EXPECT_EQ(Location, "192.168.1.50:9100");
    Settings.NetworkPort = 9101;
    ASSERT_TRUE(PrinterNetworkLocation(Settings, Location, Error));
    EXPECT_EQ(Location, "192.168.1.50:9101");
    Settings.NetworkPort = 65536;
    ASSERT_TRUE(PrinterNetworkLocation(Settings, Location, Error));
    EXPECT_EQ(Location, "192.168.1.50:9100");

    // A blank host fails with its own message.
    Settings.NetworkHost = "  ";
    EXPECT_FALSE(PrinterNetworkLocation(Settings, Location, Error));
    EXPECT_EQ(Error, "The configured printer IP address is empty.");
    // For a MAC printer with no stored host the error names the trimmed MAC address.
    Settings.PrinterType = "MAC";
    Settings.NetworkMac = " AA:BB:CC:DD:EE:FF ";
    EXPECT_FALSE(PrinterNetworkLocation(Settings, Location, Error));
    EXPECT_EQ(Error, "No IP address is stored for MAC AA:BB:CC:DD:EE:FF. Discover or enter the "
                     "printer IP first.");

    // No connection is attempted for a MAC printer without an address.
    std::string Endpoint;
    // The write stops on the same error before it picks an endpoint, so Endpoint stays empty.
    EXPECT_FALSE(
        TryWritePrinterSettings(SandboxPrinters(), Settings, BytesOf("x"), Endpoint, Error));
    EXPECT_EQ(Endpoint, "");
    EXPECT_EQ(Error, "No IP address is stored for MAC AA:BB:CC:DD:EE:FF. Discover or enter the "
                     "printer IP first.");
}

TEST(PrinterConnections, SerialDevicePath)
{
    // COMn maps to ttyS with n minus one, ignoring case, spaces and the device-namespace prefix;
    // an existing serial path passes through. COM0, non-numeric COM names, LPT ports, printer
    // nodes, the bare /dev/tty and the empty string all give an empty result.
    const std::pair<std::string, std::string> Cases[] = {
        {"COM1", "/dev/ttyS0"},
        {" com3 ", "/dev/ttyS2"},
        {"\\\\.\\COM10", "/dev/ttyS9"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"LPT1", ""},
        {"COM0", ""},
        {"COMX", ""},
        {"", ""},
        {"/dev/usb/lp0", ""},
        {"/dev/tty", ""},
        {"\\\\.\\LPT1", ""},
    };
    // The mapping is checked against the real device tree; nothing is opened.
    const TPrinterConnections System(SYSTEM_DEVICE_ROOT);
    // SYSTEM_DEVICE_ROOT makes the mapping work against the real /dev tree.
    for (const auto &[Port, Expected] : Cases)
        EXPECT_EQ(SerialDevicePath(System, Port), Expected) << Port;

    TFakeDeviceTree Tree;
    // Under a fake tree the mapping is relative to its root: COM2 maps inside the tree, a path
    // inside it passes, and a system path outside it is rejected.
    const TPrinterConnections Printers = Tree.Printers();
    EXPECT_EQ(SerialDevicePath(Printers, "COM2"), Tree.Root() + "dev/ttyS1");
    EXPECT_EQ(SerialDevicePath(Printers, Tree.Root() + "dev/ttyACM0"), Tree.Root() + "dev/ttyACM0");
    EXPECT_EQ(SerialDevicePath(Printers, "/dev/ttyUSB0"), "");
}

TEST(PrinterConnections, ReceiptSettingsForKitchen)
{
    // The receipt settings carry values in every group, so each assertion shows which source a
    // field came from.
    TReceiptSettings Receipt = UsbSettings();
    Receipt.PrinterName = "Front";
    Receipt.PortName = "COM2";
    Receipt.BaudRate = 19200;
    Receipt.NetworkHost = "10.0.0.1";
    Receipt.UsbVendorId = 1208;
    Receipt.HeaderLogoPath = "/logo.png";

    TKitchenPrinter Kitchen;
    Kitchen.PrinterName = "Grill";
    Kitchen.PrinterType = "IP";
    Kitchen.Location = " 10.0.0.7:9101 ";
    Kitchen.NetworkPort = 9100;

    // With UseReceiptPrinter set the kitchen printer's own fields are ignored and the receipt
    // printer's settings come back.
    TKitchenPrinter Shared = Kitchen;
    Shared.UseReceiptPrinter = true;
    const TReceiptSettings SharedSettings = ReceiptSettingsForKitchen(Shared, Receipt);
    EXPECT_EQ(SharedSettings.PrinterName, "Front");
    EXPECT_EQ(SharedSettings.NetworkHost, "10.0.0.1");
    EXPECT_EQ(SharedSettings.UsbVendorId, 1208);

    // Otherwise name, type and address come from the kitchen printer: the location is parsed as a
    // network location, so its port 9101 wins over NetworkPort 9100, and the USB ids are cleared.
    TReceiptSettings Own = ReceiptSettingsForKitchen(Kitchen, Receipt);
    EXPECT_EQ(Own.PrinterName, "Grill");
    EXPECT_EQ(Own.PrinterType, "IP");
    EXPECT_EQ(Own.NetworkHost, "10.0.0.7");
    EXPECT_EQ(Own.NetworkPort, 9101);
    EXPECT_EQ(Own.UsbVendorId, 0);
    // The rest stays the receipt printer's, serial port included.
    EXPECT_EQ(Own.PortName, "COM2");
    EXPECT_EQ(Own.BaudRate, 19200);
    EXPECT_EQ(Own.HeaderLogoPath, "/logo.png");

    Kitchen.Location = "Kitchen";
    // A location without a port keeps 9100; one whose port is invalid leaves the host empty rather
    // than using the text.
    Own = ReceiptSettingsForKitchen(Kitchen, Receipt);
    EXPECT_EQ(Own.NetworkHost, "Kitchen");
    EXPECT_EQ(Own.NetworkPort, 9100);
    Kitchen.Location = "Kitchen:99999";
    Own = ReceiptSettingsForKitchen(Kitchen, Receipt);
    EXPECT_EQ(Own.NetworkHost, "");
    Kitchen.Location = "";
    std::string Endpoint;
    std::string Error;
    // An empty location gives an empty host, which the write reports as a missing IP address.
    EXPECT_FALSE(TryWritePrinterSettings(
        SandboxPrinters(), ReceiptSettingsForKitchen(Kitchen, Receipt), {}, Endpoint, Error));
    EXPECT_EQ(Error, "The configured printer IP address is empty.");

    // A stored host wins over the location; a USB printer takes a device path from it.
    Kitchen.NetworkHost = "10.0.0.9";
    // A stored NetworkHost takes precedence over the host in the location.
    Kitchen.Location = "10.0.0.7:9101";
    EXPECT_EQ(ReceiptSettingsForKitchen(Kitchen, Receipt).NetworkHost, "10.0.0.9");
    // For a USB kitchen printer a trimmed path in the location becomes the device name, a plain
    // word like "Kitchen" is dropped, and a stored UsbDeviceName wins over both.
    TKitchenPrinter Usb;
    Usb.PrinterType = "USB";
    Usb.Location = " /dev/usb/lp1 ";
    EXPECT_EQ(ReceiptSettingsForKitchen(Usb, Receipt).UsbDeviceName, "/dev/usb/lp1");
    EXPECT_EQ(ReceiptSettingsForKitchen(Usb, Receipt).NetworkHost, "");
    Usb.Location = "Kitchen";
    EXPECT_EQ(ReceiptSettingsForKitchen(Usb, Receipt).UsbDeviceName, "");
    Usb.UsbDeviceName = "lp2";
    Usb.Location = "/dev/usb/lp1";
    EXPECT_EQ(ReceiptSettingsForKitchen(Usb, Receipt).UsbDeviceName, "lp2");
}

TEST(PrinterConnections, UsbCandidatesFollowTheSettingsFilters)
{
    TFakeDeviceTree Tree;
    const TPrinterConnections Printers = Tree.Printers();
    // The printers are numbered 2, 10 and 3 and added out of order, so the results show numeric
    // sorting: lp2 and lp3 come before lp10, which plain text order would put first.
    const std::string Lp2 = Tree.AddUsbPrinter(2, 0x04B8, 0x0202, "/dev/null");
    const std::string Lp10 = Tree.AddUsbPrinter(10, 0x0519, 0x0001, "/dev/null");
    const std::string Lp3 = Tree.AddUsbPrinter(3, 0x04B8, 0x0E15, "/dev/null");

    TStringList Listed = {"/keep/me", Lp3};
    // Listing appends to what the list already holds and skips a path that is already there, so
    // Lp3 appears once.
    ListUsbPrinterDevicePaths(Printers, &Listed);
    EXPECT_EQ(Listed, (TStringList{"/keep/me", Lp3, Lp2, Lp10}));
    // A null list must be accepted without a crash.
    ListUsbPrinterDevicePaths(Printers, nullptr);

    struct TCandidateCase {
        const char *Name;
        std::string DeviceName;
        std::string PortName;
        int32_t VendorId;
        int32_t ProductId;
        TStringList Expected;
    };
    // Vendor and product ids filter independently (1208 is 0x04B8). A device name that is not a
    // path filters by a case-insensitive part of the node name, so "LP1" matches only lp10. A path
    // given as device name or port is tried first, then the other nodes under the id filters, and
    // it turns no name filter on. A device-namespace name is kept first and does not filter by
    // name. COM1 as port adds nothing here.
    const TCandidateCase Cases[] = {
        {"no filter", "", "COM1", 0, 0, {Lp2, Lp3, Lp10}},
        {"vendor 04B8", "", "", 1208, 0, {Lp2, Lp3}},
        {"vendor and product", "", "", 1208, 0x0E15, {Lp3}},
        {"product alone", "", "", 0, 1, {Lp10}},
        {"name part", "LP1", "", 0, 0, {Lp10}},
        {"direct path first", Lp10, "", 1208, 0, {Lp10, Lp2, Lp3}},
        {"direct path, no name filter", Lp10, "", 0, 0, {Lp10, Lp2, Lp3}},
        {"port as direct path", "", Lp3, 0, 0, {Lp3, Lp2, Lp10}},
        {"windows path", "\\\\?\\usb#vid_04b8", "", 0, 0x0202, {"\\\\?\\usb#vid_04b8", Lp2}},
        {"nothing matches", "", "", 0x1234, 0, {}},
    };
    for (const TCandidateCase &Case : Cases) {
        TReceiptSettings Settings = UsbSettings();
        Settings.UsbDeviceName = Case.DeviceName;
        Settings.PortName = Case.PortName;
        Settings.UsbVendorId = Case.VendorId;
        Settings.UsbProductId = Case.ProductId;
        TStringList Paths;
        BuildUsbPrinterPaths(Printers, Settings, Paths);
        EXPECT_EQ(Paths, Case.Expected) << Case.Name;
    }
}

TEST(PrinterConnections, UsbJobReachesThePrinterNode)
{
    TPseudoTerminal Terminal;
    // Raw mode keeps the terminal from altering bytes, so the job can be compared byte for byte.
    Terminal.MakeRaw();
    TFakeDeviceTree Tree;
    const TPrinterConnections Printers = Tree.Printers();
    TTempDir Other;
    // The decoy is a plain file outside the tree; linked as the first unfiltered node, it must be
    // refused as no device.
    const std::string Decoy = Other.Path() + "decoy";
    WriteFileText(Decoy, "");
    Tree.AddUsbPrinter(0, 0x0519, 0x0001, Decoy);
    const std::string Printer = Tree.AddUsbPrinter(1, 0x04B8, 0x0202, Terminal.SlavePath());

    TReceiptSettings Settings = UsbSettings();
    Settings.UsbVendorId = 0x04B8;
    // The leading newline and the NUL in the middle check that the job is neither cut nor
    // translated.
    std::string Job(10000, 'j');
    Job[0] = '\n';
    Job[5000] = '\0';
    std::string Endpoint;
    std::string Error;
    ASSERT_TRUE(TryWritePrinterSettings(Printers, Settings, BytesOf(Job), Endpoint, Error))
        << Error;
    EXPECT_EQ(Error, "");
    EXPECT_EQ(Endpoint, Printer);
    EXPECT_EQ(Terminal.Received(Job.size()), Job);

    // An empty job only opens and closes the first candidate.
    ASSERT_TRUE(TryWritePrinterSettings(Printers, Settings, {}, Endpoint, Error)) << Error;
    EXPECT_EQ(Endpoint, Printer);
    // Received returns all bytes so far; the unchanged total shows the empty job added nothing.
    EXPECT_EQ(Terminal.Received(Job.size()).size(), Job.size());

    // The unfiltered first candidate is not a device: it is refused and the next one prints.
    Settings.UsbVendorId = 0;
    // With no vendor filter the decoy comes first and is refused, and the terminal still gets the
    // job.
    ASSERT_TRUE(TryWritePrinterSettings(Printers, Settings, BytesOf("tail"), Endpoint, Error))
        << Error;
    EXPECT_EQ(Endpoint, Printer);
    EXPECT_EQ(Terminal.Received(Job.size() + 4), Job + "tail");
    // The decoy stays empty, so the refusal happens before any byte is written.
    EXPECT_EQ(ReadFileText(Decoy), "");
}

TEST(PrinterConnections, PathsThatAreNoPrinterNodesAreRefused)
{
    TTempDir Dir;
    // A regular file stands where a device is expected; every attempt below must fail without
    // writing to it.
    const std::string File = Dir.Path() + "printer.bin";
    WriteFileText(File, "");

    // In the real tree: a temporary file named as the device, or as the port.
    TPrinterConnections Printers = SandboxPrinters();
    TReceiptSettings Settings = UsbSettings();
    Settings.UsbDeviceName = File;
    std::string Endpoint;
    std::string Error;
    EXPECT_FALSE(TryWritePrinterSettings(Printers, Settings, BytesOf("secret"), Endpoint, Error));
    EXPECT_EQ(Endpoint, File);
    EXPECT_EQ(Error, "Cannot open USB receipt printer: " + File +
                         " is not a printer device node (only /dev/usb/lp* and /dev/tty* "
                         "devices are used), so nothing was sent.");
    EXPECT_FALSE(TryOpenDevicePath(Printers, File, Error));
    // Paths that start with an allowed prefix and then climb out with ".." are refused too, so a
    // prefix match alone does not accept a path.
    for (const std::string &Escape : {"/dev/usb/lp0/../../.." + File, "/dev/tty/.." + File}) {
        EXPECT_FALSE(TryWriteDevicePath(Printers, Escape, BytesOf("x"), Error));
        EXPECT_NE(Error.find("is not a printer device node"), std::string::npos) << Escape;
    }
    TReceiptSettings Port = UsbSettings();
    Port.PortName = File;
    EXPECT_FALSE(TryWritePrinterSettings(Printers, Port, BytesOf("secret"), Endpoint, Error));
    EXPECT_NE(Error.find("is not a printer device node"), std::string::npos);
    EXPECT_EQ(ReadFileText(File), "");

    // Inside the tree: a plain file where a node should be.
    TFakeDeviceTree Tree;
    // In a fake tree a plain file at lp5, or at the ttyS0 that COM1 maps to, is refused the same
    // way; the serial error names the mapped path.
    Printers = Tree.Printers();
    const std::string FakeNode = Tree.Root() + "dev/usb/lp5";
    WriteFileText(FakeNode, "");
    const std::string FakeTty = Tree.Root() + "dev/ttyS0";
    WriteFileText(FakeTty, "");
    EXPECT_FALSE(TryWriteDevicePath(Printers, FakeNode, BytesOf("secret"), Error));
    EXPECT_NE(Error.find("is not a printer device node"), std::string::npos);
    Settings = UsbSettings();
    Settings.PortName = "COM1";
    EXPECT_FALSE(TryWritePrinterSettings(Printers, Settings, BytesOf("secret"), Endpoint, Error));
    EXPECT_EQ(Endpoint, "COM1");
    EXPECT_EQ(Error, "Cannot open serial receipt printer COM1: " + FakeTty +
                         " is not a printer device node (only /dev/usb/lp* and /dev/tty* "
                         "devices are used), so nothing was sent.");
    // Both files stay empty, so nothing was written before the refusal.
    EXPECT_EQ(ReadFileText(FakeNode), "");
    EXPECT_EQ(ReadFileText(FakeTty), "");
}

TEST(PrinterConnections, NothingToTryNamesWhatWasMissing)
{
    TFakeDeviceTree Tree;
    const TPrinterConnections Printers = Tree.Printers();
    TReceiptSettings Settings = UsbSettings();
    // An unknown type falls back to USB and COM1 is tried as a serial port; the empty tree has no
    // ttyS0, so the error carries errno 2.
    Settings.PrinterType = "whatever";
    Settings.PortName = "COM1";
    std::string Endpoint;
    std::string Error;
    EXPECT_FALSE(TryWritePrinterSettings(Printers, Settings, BytesOf("x"), Endpoint, Error));
    EXPECT_EQ(Endpoint, "COM1");
    EXPECT_EQ(Error, "Cannot open serial receipt printer COM1: No such file or directory (2)");

    Settings.PortName = "";
    // With no port and no filter the message says no printer was found; once a filter is set, a
    // vendor id or a device name, it says the selected printer is not connected. LPT1 is no serial
    // port and adds no candidate.
    EXPECT_FALSE(TryWritePrinterSettings(Printers, Settings, BytesOf("x"), Endpoint, Error));
    EXPECT_EQ(Error, "No USB ESC/POS receipt printer was found.");
    EXPECT_EQ(Endpoint, "");
    Settings.PortName = "LPT1";
    Settings.UsbVendorId = 1208;
    EXPECT_FALSE(TryWritePrinterSettings(Printers, Settings, BytesOf("x"), Endpoint, Error));
    EXPECT_EQ(Error, "The selected USB receipt printer is not connected.");
    Settings.UsbVendorId = 0;
    Settings.UsbDeviceName = "EPSON";
    EXPECT_FALSE(TryWritePrinterSettings(Printers, Settings, BytesOf("x"), Endpoint, Error));
    EXPECT_EQ(Error, "The selected USB receipt printer is not connected.");
}

// The default settings ("USB", "COM1") with no printer attached on a machine whose first
// serial port is its console: nothing is sent there, the job finds no printer, and the same
// port prints once it is no console.
TEST(PrinterConnections, AConsoleIsNeverAPrinter)
{
    // Each console listing mode of the sandbox is run once.
    for (const auto Listing :
         {TConsoleSandbox::TListing::tlConsoles, TConsoleSandbox::TListing::tlActive}) {
        TConsoleSandbox Console(Listing);
        // The 300 ms limits keep each failed attempt short.
        const TPrinterConnections Printers = Console.Printers({300, 300, 300});
        TReceiptSettings Settings = UsbSettings();
        Settings.PortName = "COM1";
        std::string Endpoint;
        std::string Error;
        // COM1 maps to the console node, which is passed over silently, so the job ends with "no
        // printer was found".
        EXPECT_FALSE(TryWritePrinterSettings(Printers, Settings, BytesOf("job"), Endpoint, Error));
        EXPECT_EQ(Error, "No USB ESC/POS receipt printer was found.");
        // The probe of every sync request finds no printer either.
        EXPECT_FALSE(TryWritePrinterSettings(Printers, Settings, {}, Endpoint, Error));
        EXPECT_EQ(Error, "No USB ESC/POS receipt printer was found.");
        // Calling the serial writer directly shows the console reason that the combined path does
        // not report.
        EXPECT_FALSE(TryWriteSerialPrinter(Printers, Settings, BytesOf("job"), Error));
        EXPECT_EQ(Error, "Cannot open serial receipt printer COM1: " + Console.ConsoleNode() +
                             " is the system console, so nothing was sent.");
        // Named as a device of its own, it is passed over the same way.
        for (const bool AsPort : {false, true}) {
            // As a port the console is skipped like COM1; as a device name it counts as a selected
            // printer, so the "not connected" message applies.
            TReceiptSettings Direct = UsbSettings();
            (AsPort ? Direct.PortName : Direct.UsbDeviceName) = Console.ConsoleNode();
            EXPECT_FALSE(
                TryWritePrinterSettings(Printers, Direct, BytesOf("job"), Endpoint, Error));
            EXPECT_EQ(Error, AsPort ? "No USB ESC/POS receipt printer was found."
                                    : "The selected USB receipt printer is not connected.");
        }
        bool Refused = false;
        int ErrorCode = 0;
        // The low-level opener returns -1 and sets Refused instead of opening the node.
        EXPECT_EQ(OpenPrinterDeviceNode(Console.ConsoleNode(), Console.Root(), O_WRONLY, Refused,
                                        ErrorCode),
                  -1);
        EXPECT_TRUE(Refused);
        // Received stays empty, so no byte reached the console in any of the attempts.
        EXPECT_EQ(Console.Received(), "");
    }

    // The same pseudo-terminal as a plain serial port takes the job.
    TPseudoTerminal Terminal;
    // Linked as ttyS0 in a fake tree, the pseudo-terminal is no console, so COM1 prints to it.
    TFakeDeviceTree Tree;
    Tree.AddDeviceLink("ttyS0", Terminal.SlavePath());
    TReceiptSettings Settings = UsbSettings();
    Settings.PortName = "COM1";
    std::string Endpoint;
    std::string Error;
    ASSERT_TRUE(TryWritePrinterSettings(Tree.Printers(), Settings, BytesOf("job"), Endpoint, Error))
        << Error;
    EXPECT_EQ(Terminal.Received(3), "job");
}

// The machine's own consoles, whatever tree the printers are looked for in.
TEST(PrinterConnections, VirtualTerminalsAndTheConsoleNodesAreConsoles)
{
    TFakeDeviceTree Tree;
    // Only device numbers decide: major 4 with minors 0 and 63 and major 5 with minors 0 and 1 are
    // consoles, while minor 64 of major 4 and majors 188 and 180 are not, whatever root is passed.
    for (const auto &[Major, Minor, Console] :
         {std::tuple{4u, 0u, true}, std::tuple{4u, 63u, true}, std::tuple{5u, 0u, true},
          std::tuple{5u, 1u, true}, std::tuple{4u, 64u, false}, std::tuple{188u, 0u, false},
          std::tuple{180u, 0u, false}})
        EXPECT_EQ(IsConsoleDevice(makedev(Major, Minor), Tree.Root()), Console)
            << Major << ":" << Minor;
}

TEST(PrinterConnections, SerialJobSetsTheLineAndArrives)
{
    TPseudoTerminal Terminal;
    TFakeDeviceTree Tree;
    const TPrinterConnections Printers = Tree.Printers();
    // The pseudo-terminal is linked under both names, so the COM1 run below reaches the same
    // terminal.
    const std::string Node = Tree.AddDeviceLink("ttyUSB0", Terminal.SlavePath());
    Tree.AddDeviceLink("ttyS0", Terminal.SlavePath());

    // A pseudo-terminal keeps speed, stop bits and raw mode; it always reports 8 bits without
    // parity, so parity and data bits are checked on the termios mapping itself.
    TReceiptSettings Settings = UsbSettings();
    // The port is a path with spaces and the parity " none" also carries one, so both are trimmed
    // before use.
    Settings.PortName = " " + Node + " ";
    Settings.BaudRate = 19200;
    Settings.Parity = " none";
    Settings.DataBits = 8;
    Settings.StopBits = 2;
    // Newlines and high bytes pass unchanged on a raw line.
    const std::string Job = std::string("\x1B@line\n\r\xFF", 10) + std::string(9000, 's');
    // The job opens with control bytes and a high byte, followed by 9000 bytes, and must arrive
    // unchanged.
    std::string Endpoint;
    std::string Error;
    ASSERT_TRUE(TryWritePrinterSettings(Printers, Settings, BytesOf(Job), Endpoint, Error))
        << Error;
    EXPECT_EQ(Endpoint, Node);
    EXPECT_EQ(Terminal.Received(Job.size()), Job);

    // The slave's termios shows the line was set: 19200 baud, two stop bits, CLOCAL on, output
    // processing and canonical input off.
    termios Line{};
    ASSERT_EQ(tcgetattr(Terminal.SlaveHandle(), &Line), 0);
    EXPECT_EQ(cfgetospeed(&Line), static_cast<speed_t>(B19200));
    EXPECT_EQ(Line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(Line.c_cflag & PARENB, 0u);
    EXPECT_NE(Line.c_cflag & CSTOPB, 0u);
    EXPECT_NE(Line.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(Line.c_oflag & OPOST, 0u);
    EXPECT_EQ(Line.c_lflag & ICANON, 0u);

    // "COM1" is the first serial port.
    Settings.PortName = "com1";
    Settings.BaudRate = 9600;
    Settings.Parity = "N";
    Settings.StopBits = 1;
    ASSERT_TRUE(TryWritePrinterSettings(Printers, Settings, BytesOf("second"), Endpoint, Error))
        << Error;
    // Endpoint keeps the port name as given, not the mapped path.
    EXPECT_EQ(Endpoint, "com1");
    EXPECT_EQ(Terminal.Received(Job.size() + 6), Job + "second");
    ASSERT_EQ(tcgetattr(Terminal.SlaveHandle(), &Line), 0);
    EXPECT_EQ(cfgetospeed(&Line), static_cast<speed_t>(B9600));
    // Stop bits are back to one, so each job sets the line afresh.
    EXPECT_EQ(Line.c_cflag & CSTOPB, 0u);

    // An empty job opens and sets up the port and sends nothing.
    ASSERT_TRUE(TryWritePrinterSettings(Printers, Settings, {}, Endpoint, Error)) << Error;

    // Each row breaks one setting: an unknown or empty parity, a baud rate with no termios speed,
    // or nine data bits; each fails at configuration with EINVAL.
    const std::tuple<std::string, int32_t, int32_t> BadLines[] = {
        {"X", 9600, 8}, {"", 9600, 8}, {"N", 12345, 8}, {"N", 9600, 9}};
    for (const auto &[Parity, Baud, DataBits] : BadLines) {
        Settings.Parity = Parity;
        Settings.BaudRate = Baud;
        Settings.DataBits = DataBits;
        EXPECT_FALSE(TryWriteSerialPrinter(Printers, Settings, BytesOf("never"), Error));
        EXPECT_EQ(Error, "Cannot configure serial receipt printer: Invalid argument (22)");
    }
    // The received bytes are unchanged, so no bad line setting let "never" through.
    EXPECT_EQ(Terminal.Received(Job.size() + 6), Job + "second");
}

TEST(PrinterConnections, NetworkJobArrivesWhole)
{
    const TPrinterConnections Printers = SandboxPrinters();
    TTcpListener Listener;
    // The lower-case type exercises the "network" synonym with settings aimed at the listener.
    TReceiptSettings Settings = NetworkSettings(Listener.Port());
    Settings.PrinterType = "network";
    std::string Job(300000, 'n');
    Job[7] = '\0';
    std::string Endpoint;
    std::string Error;
    ASSERT_TRUE(TryWritePrinterSettings(Printers, Settings, BytesOf(Job), Endpoint, Error))
        << Error;
    EXPECT_EQ(Endpoint, Listener.Location());
    EXPECT_EQ(Error, "");
    // An empty job connects and disconnects.
    ASSERT_TRUE(TryWritePrinterSettings(Printers, Settings, {}, Endpoint, Error)) << Error;
    // The listener keeps one job per connection, so the empty job shows up as an empty second
    // entry.
    const std::vector<std::string> Jobs = Listener.WaitForJobs(2);
    ASSERT_EQ(Jobs.size(), 2u);
    EXPECT_EQ(Jobs[0], Job);
    EXPECT_EQ(Jobs[1], "");

    // A closed port gives the refused message; a non-numeric port fails in parsing with the port
    // error.
    const uint16_t Closed = ClosedLocalPort();
    EXPECT_FALSE(TryWriteNetworkPrinter(Printers, "127.0.0.1:" + std::to_string(Closed),
                                        BytesOf("x"), Error));
    EXPECT_EQ(Error,
              "Cannot print to 127.0.0.1:" + std::to_string(Closed) + ": Connection refused.");
    EXPECT_FALSE(TryWriteNetworkPrinter(Printers, "host:port", BytesOf("x"), Error));
    EXPECT_EQ(Error, "The network printer port is invalid.");
}

TEST(PrinterConnections, ConnectGivesUpAfterItsTimeOut)
{
    // A listener whose queue is full never completes another handshake.
    uint16_t Port = 0;
    // Three non-blocking connects fill the listener's queue; the wait below holds until one has
    // connected, after which no further connect completes.
    const int Server = ListenOnLoopback(0, 0, Port);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Address.sin_port = htons(Port);
    std::vector<int> Fillers;
    for (int Index = 0; Index < 3; ++Index) {
        const int Filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(Filler, reinterpret_cast<sockaddr *>(&Address), sizeof Address);
        Fillers.push_back(Filler);
    }
    // Full once one filler's handshake is done.
    WaitUntil(
        [&Fillers] {
            for (int Filler : Fillers) {
                // POLLOUT on a connecting socket means its handshake has finished.
                pollfd Poll{Filler, POLLOUT, 0};
                if (poll(&Poll, 1, 0) == 1 && (Poll.revents & POLLOUT) != 0)
                    return true;
            }
            return false;
        },
        "the listener's queue to fill");

    const TPrinterConnections Printers = SandboxPrinters({300, 300, 300});
    const std::string Location = "127.0.0.1:" + std::to_string(Port);
    const auto Started = std::chrono::steady_clock::now();
    std::string Error;
    EXPECT_FALSE(TryWriteNetworkPrinter(Printers, Location, BytesOf("x"), Error));
    // The elapsed time must be at least 0.25 s, near the 300 ms limit, and below 10 s, so the
    // connect neither fails at once nor hangs.
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    EXPECT_EQ(Error, "Cannot print to " + Location + ": The connection timed out after 300 ms.");
    EXPECT_GE(Seconds, 0.25);
    EXPECT_LE(Seconds, 10.0);
    for (int Filler : Fillers)
        close(Filler);
    close(Server);
}

TEST(PrinterConnections, APrinterThatStopsReadingCannotHoldTheTill)
{
    // Accepted by the kernel, never read: the send buffers fill and stay full.
    uint16_t Port = 0;
    const int Server = ListenOnLoopback(4, 4096, Port);
    const std::string Location = "127.0.0.1:" + std::to_string(Port);

    const TPrinterConnections Printers = SandboxPrinters({300, 300, 300});
    std::string Error;
    // 32 MiB is more than the socket buffers hold, so the write stalls and the 300 ms send limit
    // ends it with its own message.
    EXPECT_FALSE(
        TryWriteNetworkPrinter(Printers, Location, TReceiptBytes(32 * 1024 * 1024, 'x'), Error));
    EXPECT_EQ(Error, "Cannot print to " + Location + ": The printer took no data for 300 ms.");
    close(Server);
}

TEST(PrinterConnections, AConnectionThatFailedIsNotTriedAgainWhileTheScopeLasts)
{
    TUnansweredPort Dead;
    TTcpListener Alive;
    TFakeDeviceTree Tree;
    // The 300 ms limits let the dead port time out quickly.
    const TPrinterConnections Printers = Tree.Printers({300, 300, 300});
    TPseudoTerminal Terminal;
    Terminal.MakeRaw();
    const std::string Node = Tree.Root() + "dev/usb/lp0";
    const std::string DeadError =
        "Cannot print to " + Dead.Location() + ": The connection timed out after 300 ms.";
    std::string Error;
    {
        // A failure inside a TPrinterFailureScope is replayed for the same endpoint while that
        // scope, or one nested in it, lasts.
        const TPrinterFailureScope Scope;
        EXPECT_FALSE(TryWriteNetworkPrinter(Printers, Dead.Location(), BytesOf("drawer"), Error));
        EXPECT_EQ(Error, DeadError);
        // lp0 does not exist yet, so this write fails and its error is kept for the replay check.
        EXPECT_FALSE(TryWriteDevicePath(Printers, Node, BytesOf("drawer"), Error));
        const std::string NodeError = Error;

        // Both come back to life, yet the same scope does not knock again.
        Dead.Answer();
        // The port now answers and lp0 now exists, yet the calls below still return the recorded
        // errors.
        Tree.AddUsbPrinter(0, 0x04B8, 0x0202, Terminal.SlavePath());
        {
            const TPrinterFailureScope Nested;
            EXPECT_FALSE(
                TryWriteNetworkPrinter(Printers, Dead.Location(), BytesOf("receipt"), Error));
            EXPECT_EQ(Error, DeadError);
        }
        EXPECT_FALSE(TryWriteNetworkPrinter(Printers, Dead.Location(), BytesOf("kitchen"), Error));
        EXPECT_EQ(Error, DeadError);
        EXPECT_FALSE(TryWriteDevicePath(Printers, Node, BytesOf("receipt"), Error));
        EXPECT_EQ(Error, NodeError);
        // No connection reached the port while its failure was replayed.
        EXPECT_EQ(Dead.TakeConnections(), 0u);
        // Another connection is no business of the failed one.
        EXPECT_TRUE(TryWriteNetworkPrinter(Printers, Alive.Location(), BytesOf("other"), Error))
            << Error;
    }

    // The next scope (the next completion) tries again.
    const TPrinterFailureScope Next;
    // A fresh scope starts with no recorded failures, so both endpoints are tried and now succeed.
    EXPECT_TRUE(TryWriteNetworkPrinter(Printers, Dead.Location(), BytesOf("x"), Error)) << Error;
    EXPECT_EQ(Dead.TakeConnections(), 1u);
    EXPECT_TRUE(TryWriteDevicePath(Printers, Node, BytesOf("late"), Error)) << Error;
    EXPECT_EQ(Terminal.Received(4), "late");
    // The live listener got its job, so the dead endpoint's record blocked only that endpoint.
    EXPECT_EQ(Alive.WaitForJobs(1), std::vector<std::string>{"other"});
}

} // namespace
