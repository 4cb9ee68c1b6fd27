#include "uPrinterTestSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Every call returns the same parts, and TickMs is fixed at 0, so printed dates and times do not
// change between runs.
TDateTimeParts TFixedClock::NowLocal() const
{
    TDateTimeParts Parts;
    Parts.Year = 2024;
    Parts.Month = 3;
    Parts.Day = 5;
    Parts.Hour = 14;
    Parts.Minute = 7;
    Parts.Second = 9;
    Parts.DayOfWeek = 2;
    return Parts;
}

// ---------------------------------------------------------------------------------------------

TPseudoTerminal::TPseudoTerminal()
{
    // The master must be granted and unlocked before the slave can be opened. O_NOCTTY keeps the
    // test process from taking it as its controlling terminal, and O_CLOEXEC keeps both ends out
    // of child processes.
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0)
        throw std::runtime_error("No pseudo-terminal could be opened.");
    char Name[128];
    if (ptsname_r(FMaster, Name, sizeof Name) != 0)
        throw std::runtime_error("The pseudo-terminal has no name.");
    FSlavePath = Name;
    FSlaveHandle = open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FSlaveHandle < 0)
        throw std::runtime_error("The pseudo-terminal's slave could not be opened.");
    FThread = std::thread([this] { Run(); });
}

TPseudoTerminal::~TPseudoTerminal()
{
    // Setting FStop ends the loop within one 20 ms poll, and the join comes before the closes so
    // Run never reads a closed descriptor.
    FStop = true;
    if (FThread.joinable())
        FThread.join();
    close(FSlaveHandle);
    close(FMaster);
}

void TPseudoTerminal::MakeRaw()
{
    termios Settings{};
    tcgetattr(FSlaveHandle, &Settings);
    cfmakeraw(&Settings);
    tcsetattr(FSlaveHandle, TCSANOW, &Settings);
}

void TPseudoTerminal::Run()
{
    // Polling with a 20 ms timeout instead of blocking in read lets the loop see FStop. Empty or
    // failed reads are skipped, and each chunk is appended under the lock and announced to
    // waiters.
    char Buffer[65536];
    while (!FStop) {
        pollfd Poll{FMaster, POLLIN, 0};
        if (poll(&Poll, 1, 20) <= 0)
            continue;
        const ssize_t Count = read(FMaster, Buffer, sizeof Buffer);
        if (Count <= 0)
            continue;
        std::lock_guard<std::mutex> Guard(FLock);
        FReceived.append(Buffer, static_cast<size_t>(Count));
        FChanged.notify_all();
    }
}

std::string TPseudoTerminal::Received(size_t AMinimumSize)
{
    std::unique_lock<std::mutex> Guard(FLock);
    // On a timeout the test is marked failed but goes on, and everything received so far is still
    // returned, not just the new bytes. The message prints the ceiling's count divided by 1000 as
    // seconds.
    if (!FChanged.wait_for(Guard, TEST_WAIT_CEILING,
                           [&] { return FReceived.size() >= AMinimumSize; }))
        ADD_FAILURE() << "Waited " << TEST_WAIT_CEILING.count() / 1000 << " s for " << AMinimumSize
                      << " bytes on the serial port; " << FReceived.size() << " came.";
    return FReceived;
}

// ---------------------------------------------------------------------------------------------

TFakeDeviceTree::TFakeDeviceTree()
{
    // Paths are joined by plain concatenation, so Root() is expected to end in a separator;
    // creating dev/usb also creates the dev that AddDeviceLink uses.
    fs::create_directories(Root() + "dev/usb");
}

std::string TFakeDeviceTree::AddUsbPrinter(int ANumber, int32_t AVendorId, int32_t AProductId,
                                           const std::string &ATarget)
{
    // Worked example: number 2 with vendor 0x1a2b gives dev/usb/lp2 and the interface
    // sys/bus/usb/devices/1-2/1-2:1.0. It also gives an idVendor of "1a2b\n" (%04x pads to four
    // lower-case digits) and sys/class/usbmisc/lp2/device linking to that interface.
    const std::string Name = "lp" + std::to_string(ANumber);
    const std::string Node = Root() + "dev/usb/" + Name;
    fs::create_symlink(ATarget, Node);
    // As the kernel lays it out: the class device links to the interface, whose parent
    // USB device carries the ids.
    const std::string UsbDevice = Root() + "sys/bus/usb/devices/1-" + std::to_string(ANumber);
    fs::create_directories(UsbDevice + "/1-" + std::to_string(ANumber) + ":1.0");
    char Id[16];
    std::snprintf(Id, sizeof Id, "%04x\n", AVendorId);
    WriteFileText(UsbDevice + "/idVendor", Id);
    std::snprintf(Id, sizeof Id, "%04x\n", AProductId);
    WriteFileText(UsbDevice + "/idProduct", Id);
    const std::string ClassDir = Root() + "sys/class/usbmisc/" + Name;
    fs::create_directories(ClassDir);
    fs::create_symlink(UsbDevice + "/1-" + std::to_string(ANumber) + ":1.0", ClassDir + "/device");
    return Node;
}

std::string TFakeDeviceTree::AddDeviceLink(const std::string &AName, const std::string &ATarget)
{
    const std::string Node = Root() + "dev/" + AName;
    fs::create_symlink(ATarget, Node);
    return Node;
}

// ---------------------------------------------------------------------------------------------

TReceiptBytes BytesOf(const std::string &AText)
{
    return TReceiptBytes(AText.begin(), AText.end());
}

std::string TextOf(const TReceiptBytes &ABytes)
{
    return std::string(ABytes.begin(), ABytes.end());
}

TReceiptSettings NetworkSettings(uint16_t APort)
{
    TReceiptSettings Settings;
    Settings.PrinterName = "Front Printer";
    Settings.PrinterType = "IP";
    Settings.NetworkHost = "127.0.0.1";
    Settings.NetworkPort = APort;
    Settings.CashDrawerEnabled = true;
    Settings.BaudRate = 9600;
    Settings.DataBits = 8;
    Settings.Parity = "N";
    Settings.StopBits = 1;
    return Settings;
}
