// The printer ports of the platform layer: the device-node gate, the USB printer list read
// from a fake sysfs, the termios line settings, bounded device writes and the TCP client.
#include "uSerialPort.h"
#include "uTcpClient.h"
#include "uTcpListener.h"
#include "uTestSupport.h"
#include "uUsbPrinters.h"

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A pseudo-terminal whose master nobody reads.
class TUnreadTerminal {
public:
    // Opens a pseudo-terminal master and finds its slave's path. Any failed step throws, so a test
    // using it stops instead of running without a device.
    TUnreadTerminal()
    {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
        FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char Name[128];
        if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 ||
            ptsname_r(FMaster, Name, sizeof Name) != 0)
            throw std::runtime_error("No pseudo-terminal could be opened.");
        FSlavePath = Name;
    }
    // Only the master is closed. Because nothing ever reads the master, writes to the slave
    // eventually stop being taken.
    ~TUnreadTerminal() { close(FMaster); }
    const std::string &SlavePath() const { return FSlavePath; }

private:
    int FMaster = -1;
    std::string FSlavePath;
};

TEST(PrinterPorts, OnlyUsbPrinterAndTtyNodesPassTheGate)
{
    // Paths pass when they are /dev/usb/lp with a number, or /dev/tty with a suffix such as S0,
    // USB0 or ACM1. A bare /dev/usb/lp or /dev/tty, any path with "..", a relative or empty path,
    // /dev/pts, /dev/null and a Windows device name are all refused.
    const std::pair<std::string, bool> Cases[] = {
        {"/dev/usb/lp0", true},     {"/dev/usb/lp12", true},
        {"/dev/ttyS0", true},       {"/dev/ttyUSB0", true},
        {"/dev/ttyACM1", true},     {"/dev/usb/hiddev0", false},
        {"/dev/usb/lp", false},     {"/dev/tty", false},
        {"/dev/pts/3", false},      {"/dev/usb/lp0/../../sda", false},
        {"/dev/tty/../sda", false}, {"/tmp/printer", false},
        {"dev/usb/lp0", false},     {"", false},
        {"/dev/null", false},       {"\\\\?\\usb#vid_04b8", false},
    };
    for (const auto &[Path, Expected] : Cases)
        EXPECT_EQ(IsPrinterDeviceNodePath(Path, "/"), Expected) << Path;
    // The device root is a prefix: under root /srv/fake the node must be /srv/fake/dev/usb/lp0. A
    // plain /dev path fails once the root is not "/".
    EXPECT_TRUE(IsPrinterDeviceNodePath("/srv/fake/dev/usb/lp0", "/srv/fake"));
    EXPECT_FALSE(IsPrinterDeviceNodePath("/dev/usb/lp0", "/srv/fake/"));
    // An empty root normalizes to "/", and a root without a trailing slash gains one, so roots
    // join paths by plain concatenation.
    EXPECT_EQ(NormalizedDeviceRoot(""), "/");
    EXPECT_EQ(NormalizedDeviceRoot("/srv/fake"), "/srv/fake/");
}

TEST(PrinterPorts, OpeningRefusesWhatIsNoCharacterDevice)
{
    TTempDir Root;
    fs::create_directories(Root.Path() + "dev/usb");
    const std::string Plain = Root.Path() + "dev/usb/lp0";
    // A regular file at a path that passes the gate; opening must refuse it as not a character
    // device.
    WriteFileText(Plain, "");
    TUnreadTerminal Terminal;
    const std::string Linked = Root.Path() + "dev/ttyUSB0";
    // A symlink at a passing path that points to the pseudo-terminal slave. The open follows the
    // link and succeeds, while the slave's own /dev/pts path fails the gate.
    fs::create_symlink(Terminal.SlavePath(), Linked);

    bool Refused = false;
    int ErrorCode = 0;
    // Refused marks a gate or file-type refusal. A missing node instead leaves Refused false and
    // reports the system error, here ENOENT for lp1.
    EXPECT_EQ(OpenPrinterDeviceNode(Plain, Root.Path(), O_WRONLY, Refused, ErrorCode), -1);
    EXPECT_TRUE(Refused);
    EXPECT_EQ(OpenPrinterDeviceNode(Root.Path() + "dev/usb/lp1", Root.Path(), O_WRONLY, Refused,
                                    ErrorCode),
              -1);
    EXPECT_FALSE(Refused);
    EXPECT_EQ(ErrorCode, ENOENT);
    EXPECT_EQ(
        OpenPrinterDeviceNode(Terminal.SlavePath(), Root.Path(), O_WRONLY, Refused, ErrorCode), -1);
    EXPECT_TRUE(Refused);

    const int Handle = OpenPrinterDeviceNode(Linked, Root.Path(), O_WRONLY, Refused, ErrorCode);
    ASSERT_GE(Handle, 0);
    EXPECT_FALSE(Refused);

    // A device that stops taking data: the writes give up instead of blocking.
    const std::string Chunk(4096, 'x');
    size_t Written = 0;
    size_t Total = 0;
    bool Stalled = false;
    // Up to 1000 writes of 4096 bytes, each limited to 100 ms. Once the unread terminal takes no
    // more, a write times out with ETIMEDOUT, and Written counts the bytes taken before that.
    for (int Attempt = 0; Attempt < 1000 && !Stalled; ++Attempt) {
        Stalled = !WriteDeviceChunk(Handle, reinterpret_cast<const uint8_t *>(Chunk.data()),
                                    Chunk.size(), 100, Written, ErrorCode);
        Total += Written;
    }
    EXPECT_TRUE(Stalled);
    EXPECT_EQ(ErrorCode, ETIMEDOUT);
    EXPECT_GT(Total, 0u);
    close(Handle);
    // The regular file is still empty, so the refused open wrote nothing to it.
    EXPECT_EQ(ReadFileText(Plain), "");
}

TEST(PrinterPorts, UsbPrintersAreListedInNumberOrderWithTheirIds)
{
    TTempDir Root;
    const std::string R = Root.Path();
    fs::create_directories(R + "dev/usb");
    // Only lp0, lp2 and lp10 match lp followed by digits; hiddev0 and lpx are skipped.
    for (const char *Name : {"lp10", "lp2", "hiddev0", "lpx", "lp0"})
        WriteFileText(R + "dev/usb/" + Name, "");
    // lp2 as usbmisc, lp10 under the older class folder, lp0 with no sysfs entry.
    fs::create_directories(R + "sys/devices/usb1/1-1/1-1:1.0");
    // Ids are read as hexadecimal, with a trailing newline allowed and case ignored: "04b8\n"
    // gives 0x04B8 and "0E15\n" gives 0x0E15.
    WriteFileText(R + "sys/devices/usb1/1-1/idVendor", "04b8\n");
    WriteFileText(R + "sys/devices/usb1/1-1/idProduct", "0E15\n");
    fs::create_directories(R + "sys/class/usbmisc/lp2");
    fs::create_symlink(R + "sys/devices/usb1/1-1/1-1:1.0", R + "sys/class/usbmisc/lp2/device");
    fs::create_directories(R + "sys/devices/usb1/1-2/1-2:1.0");
    WriteFileText(R + "sys/devices/usb1/1-2/idVendor", "0519");
    // An unreadable product id ("zz") leaves ProductId at 0, while the vendor id is still read.
    WriteFileText(R + "sys/devices/usb1/1-2/idProduct", "zz");
    fs::create_directories(R + "sys/class/usb/lp10");
    // A relative link, resolved from the link's own folder, reaches the same devices tree from
    // under class/usb.
    fs::create_symlink("../../../devices/usb1/1-2/1-2:1.0", R + "sys/class/usb/lp10/device");

    const TUsbPrinterDeviceArray Devices = ListUsbPrinterDevices(R);
    // Devices are ordered by number (0, 2, 10), not by name, where lp10 would sort before lp2. lp0
    // has no sysfs entry but is still listed, with vendor id 0.
    ASSERT_EQ(Devices.size(), 3u);
    EXPECT_EQ(Devices[0].DevicePath, R + "dev/usb/lp0");
    EXPECT_EQ(Devices[0].VendorId, 0);
    EXPECT_EQ(Devices[1].DevicePath, R + "dev/usb/lp2");
    EXPECT_EQ(Devices[1].VendorId, 0x04B8);
    EXPECT_EQ(Devices[1].ProductId, 0x0E15);
    EXPECT_EQ(Devices[2].DevicePath, R + "dev/usb/lp10");
    EXPECT_EQ(Devices[2].VendorId, 0x0519);
    EXPECT_EQ(Devices[2].ProductId, 0);

    TTempDir Empty;
    EXPECT_TRUE(ListUsbPrinterDevices(Empty.Path()).empty());
}

// One line setting, paired with the termios character size, parity bits, stop bits and speed it
// must produce.
struct TLineCase {
    TSerialLineSettings Line;
    tcflag_t Size;
    tcflag_t Parity;
    bool TwoStopBits;
    speed_t Speed;
};

TEST(PrinterPorts, LineSettingsMapToTermios)
{
    // Parity letters: 'n' none, 'e' even (PARENB), 'o' odd (PARODD), and 'm' mark and 's' space
    // through CMSPAR, where PARODD selects mark.
    const TLineCase Cases[] = {
        {{9600, 'n', 8, 1}, CS8, 0, false, B9600},
        {{19200, 'e', 7, 2}, CS7, PARENB, true, B19200},
        {{115200, 'o', 8, 1}, CS8, PARENB | PARODD, false, B115200},
        {{38400, 'm', 6, 1}, CS6, PARENB | PARODD | CMSPAR, false, B38400},
        {{4800, 's', 5, 2}, CS5, PARENB | CMSPAR, true, B4800},
    };
    for (const TLineCase &Case : Cases) {
        termios Settings{};
        // The starting flags enable hardware flow control, parity, two stop bits, XON/XOFF, CR
        // translation, output processing, canonical mode and echo. Each case then checks that
        // these are cleared for a raw line.
        Settings.c_cflag = CRTSCTS | PARENB | CSTOPB | CS5;
        Settings.c_iflag = IXON | ICRNL;
        Settings.c_oflag = OPOST | ONLCR;
        Settings.c_lflag = ICANON | ECHO;
        ASSERT_EQ(ApplySerialLineSettings(Settings, Case.Line), 0) << Case.Line.Parity;
        EXPECT_EQ(Settings.c_cflag & CSIZE, Case.Size) << Case.Line.Parity;
        EXPECT_EQ(Settings.c_cflag & (PARENB | PARODD | CMSPAR), Case.Parity) << Case.Line.Parity;
        EXPECT_EQ((Settings.c_cflag & CSTOPB) != 0, Case.TwoStopBits) << Case.Line.Parity;
        EXPECT_EQ(cfgetospeed(&Settings), Case.Speed);
        EXPECT_EQ(cfgetispeed(&Settings), Case.Speed);
        EXPECT_EQ(Settings.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(Settings.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(Settings.c_iflag & (IXON | ICRNL), 0u);
        EXPECT_EQ(Settings.c_oflag & OPOST, 0u);
        EXPECT_EQ(Settings.c_lflag & (ICANON | ECHO), 0u);
    }

    // Each of these returns EINVAL: an unknown parity letter, a speed with no termios constant, a
    // speed of 0, a data size outside 5 to 8, and stop bits other than 1 or 2.
    const TSerialLineSettings Refused[] = {
        {9600, 'x', 8, 1}, {9600, '\0', 8, 1}, {12345, 'n', 8, 1}, {0, 'n', 8, 1},
        {9600, 'n', 9, 1}, {9600, 'n', 4, 1},  {9600, 'n', 8, 0},  {9600, 'n', 8, 3},
    };
    for (const TSerialLineSettings &Line : Refused) {
        termios Settings{};
        Settings.c_cflag = CS7 | PARENB;
        EXPECT_EQ(ApplySerialLineSettings(Settings, Line), EINVAL) << Line.BaudRate;
        // A refused setting leaves the termios flags exactly as they were.
        EXPECT_EQ(Settings.c_cflag, static_cast<tcflag_t>(CS7 | PARENB));
    }
}

TEST(PrinterPorts, TcpClientReportsWhyItCouldNotSend)
{
    TTcpClient Client;
    std::string Error;
    // ClosedLocalPort gives a port nothing listens on, so Connect fails with the refused message
    // and leaves the client unconnected.
    EXPECT_FALSE(Client.Connect("127.0.0.1", ClosedLocalPort(), 3000, Error));
    EXPECT_EQ(Error, "Connection refused.");
    EXPECT_FALSE(Client.IsConnected());
    const uint8_t Byte = 1;
    // SendAll on an unconnected client fails before sending anything, with its own message.
    EXPECT_FALSE(Client.SendAll(&Byte, 1, 3000, Error));
    EXPECT_EQ(Error, "The connection is not open.");
}

} // namespace
