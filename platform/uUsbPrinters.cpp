/*
 * Finds usblp printer nodes under a root, decides which device paths may be opened as printers,
 * and writes bytes to them. ListUsbPrinterDevices reads node names from dev/usb, orders them by
 * number and takes each one's ids from sysfs. OpenPrinterDeviceNode first judges the path text
 * with IsPrinterDeviceNodePath, then refuses consoles both before and after the open through
 * IsConsoleDevice. That check tests fixed device numbers, proc/consoles and the active console
 * list. WriteDeviceChunk then feeds the non-blocking descriptor, polling within one deadline.
 */
#include "uUsbPrinters.h"

#include "uClock.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

bool StartsWith(const std::string &AText, const std::string &APrefix)
{
    return AText.compare(0, APrefix.size(), APrefix) == 0;
}

// The number after "lp", or -1 when the name is not lp followed by digits.
long LpNumber(const std::string &AName)
{
    // Accepts three to twelve characters, so at most ten digits follow "lp": "lp0" gives 0, "lp12"
    // gives 12, and "lp" or "lpt" give -1.
    if (AName.size() < 3 || !StartsWith(AName, "lp") || AName.size() > 12)
        return -1;
    long Number = 0;
    for (size_t Index = 2; Index < AName.size(); ++Index) {
        if (AName[Index] < '0' || AName[Index] > '9')
            return -1;
        Number = Number * 10 + (AName[Index] - '0');
    }
    return Number;
}

// Reads the first word of the file as up to eight hex digits in either case. A missing file, an
// empty word, a longer word or any other character gives 0, the value meaning unknown.
int32_t ReadHexId(const fs::path &APath)
{
    std::ifstream Stream(APath);
    std::string Text;
    if (!(Stream >> Text) || Text.empty() || Text.size() > 8)
        return 0;
    int32_t Value = 0;
    for (char Character : Text) {
        int Digit;
        if (Character >= '0' && Character <= '9')
            Digit = Character - '0';
        else if (Character >= 'a' && Character <= 'f')
            Digit = Character - 'a' + 10;
        else if (Character >= 'A' && Character <= 'F')
            Digit = Character - 'A' + 10;
        else
            return 0;
        Value = Value * 16 + Digit;
    }
    return Value;
}

// The usblp class device links to the USB interface; the ids sit on its parent, the device.
void ReadUsbIds(const std::string &ARoot, const std::string &AName, TUsbPrinterDevice &ADevice)
{
    // The usbmisc class is tried first, then usb. The first whose "device" link resolves supplies
    // both ids; when neither resolves, both ids keep 0.
    for (const char *ClassDir : {"sys/class/usbmisc/", "sys/class/usb/"}) {
        std::error_code Error;
        const fs::path Interface = fs::canonical(ARoot + ClassDir + AName + "/device", Error);
        if (Error)
            continue;
        const fs::path UsbDevice = Interface.parent_path();
        ADevice.VendorId = ReadHexId(UsbDevice / "idVendor");
        ADevice.ProductId = ReadHexId(UsbDevice / "idProduct");
        return;
    }
}

// The "major:minor" at the end of a line of the kernel's console list.
bool ReadConsoleNumber(const std::string &ALine, dev_t &ADevice)
{
    // The field after the last blank is read, so a line ending in "4:64" gives major 4 and minor
    // 64. A line with no blank is read whole, and anything but number, colon, number returns
    // false.
    const size_t Start = ALine.find_last_of(" \t");
    const std::string Field = ALine.substr(Start == std::string::npos ? 0 : Start + 1);
    unsigned Major = 0;
    unsigned Minor = 0;
    char Colon = 0;
    std::istringstream Stream(Field);
    if (!(Stream >> Major >> Colon >> Minor) || Colon != ':')
        return false;
    ADevice = makedev(Major, Minor);
    return true;
}

} // namespace

bool IsConsoleDevice(dev_t ADevice, const std::string &ARoot)
{
    const unsigned Major = major(ADevice);
    const unsigned Minor = minor(ADevice);
    // Virtual terminals (tty0 to tty63), then /dev/tty and /dev/console.
    if ((Major == 4 && Minor < 64) || (Major == 5 && Minor <= 1))
        return true;
    // Numbers outside the fixed ranges above, such as 4:64, are caught only through the two lists
    // below. A list file that is missing just gives no match.
    const std::string Root = NormalizedDeviceRoot(ARoot);
    std::ifstream Consoles(Root + "proc/consoles");
    std::string Line;
    while (std::getline(Consoles, Line)) {
        dev_t Listed = 0;
        if (ReadConsoleNumber(Line, Listed) && Listed == ADevice)
            return true;
    }
    std::ifstream Active(Root + "sys/class/tty/console/active");
    std::string Name;
    while (Active >> Name) {
        struct stat Status {};
        // Names holding a slash are skipped so the stat stays directly under the root's dev
        // folder; the named node must be a character device with the same number.
        if (Name.find('/') == std::string::npos &&
            stat((Root + "dev/" + Name).c_str(), &Status) == 0 && S_ISCHR(Status.st_mode) &&
            Status.st_rdev == ADevice)
            return true;
    }
    return false;
}

bool IsConsoleDevicePath(const std::string &APath, const std::string &ARoot)
{
    struct stat Status {};
    return stat(APath.c_str(), &Status) == 0 && S_ISCHR(Status.st_mode) &&
           IsConsoleDevice(Status.st_rdev, ARoot);
}

// An empty root becomes "/", and "/tmp/fake" becomes "/tmp/fake/", so callers append "dev/" and
// "sys/" directly.
std::string NormalizedDeviceRoot(const std::string &ARoot)
{
    if (ARoot.empty())
        return "/";
    return ARoot.back() == '/' ? ARoot : ARoot + "/";
}

TUsbPrinterDeviceArray ListUsbPrinterDevices(const std::string &ARoot)
{
    const std::string Root = NormalizedDeviceRoot(ARoot);
    std::vector<std::pair<long, std::string>> Names;
    std::error_code Error;
    // A missing or unreadable dev/usb sets Error and ends the loop, giving an empty list rather
    // than an exception.
    for (fs::directory_iterator Entry(Root + "dev/usb", Error), End; !Error && Entry != End;
         Entry.increment(Error)) {
        const std::string Name = Entry->path().filename().string();
        const long Number = LpNumber(Name);
        if (Number >= 0)
            Names.emplace_back(Number, Name);
    }
    // Pairs sort by number first, so lp2 comes before lp10, where a sort by name would put lp10
    // first.
    std::sort(Names.begin(), Names.end());

    TUsbPrinterDeviceArray Result;
    for (const auto &[Number, Name] : Names) {
        TUsbPrinterDevice Device;
        Device.DevicePath = Root + "dev/usb/" + Name;
        ReadUsbIds(Root, Name, Device);
        Result.push_back(Device);
    }
    return Result;
}

bool IsPrinterDeviceNodePath(const std::string &APath, const std::string &ARoot)
{
    const std::string Root = NormalizedDeviceRoot(ARoot);
    const std::string Prefixes[] = {Root + "dev/usb/lp", Root + "dev/tty"};
    for (const std::string &Prefix : Prefixes) {
        // The path must be longer than the prefix and hold no slash after it. With root "/",
        // "/dev/usb/lp0" and "/dev/ttyS0" pass, while "/dev/tty" and "/dev/usb/lp0/x" do not.
        if (APath.size() > Prefix.size() && StartsWith(APath, Prefix) &&
            APath.find('/', Prefix.size()) == std::string::npos)
            return true;
    }
    return false;
}

int OpenPrinterDeviceNode(const std::string &APath, const std::string &ARoot, int AFlags,
                          bool &ARefused, int &AErrorCode)
{
    ARefused = false;
    AErrorCode = 0;
    if (!IsPrinterDeviceNodePath(APath, ARoot) || IsConsoleDevicePath(APath, ARoot)) {
        ARefused = true;
        return -1;
    }
    // Non-blocking, so neither a serial line without carrier nor a busy printer can hold the
    // open; writes then wait through poll with a limit.
    const int Handle = open(APath.c_str(), AFlags | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (Handle < 0) {
        AErrorCode = errno;
        return -1;
    }
    // The check is repeated on the open descriptor because the path may be a link, or may name
    // another device by the time it is opened. What fstat reports is the device that writes would
    // reach.
    struct stat Status {};
    if (fstat(Handle, &Status) != 0 || !S_ISCHR(Status.st_mode) ||
        IsConsoleDevice(Status.st_rdev, ARoot)) {
        close(Handle);
        ARefused = true;
        return -1;
    }
    return Handle;
}

bool WriteDeviceChunk(int AHandle, const uint8_t *AData, size_t ASize, int AWaitMs,
                      size_t &AWritten, int &AErrorCode)
{
    AWritten = 0;
    AErrorCode = 0;
    // One deadline covers the whole call, so repeated partial writes and polls together wait at
    // most AWaitMs.
    const int64_t Deadline = SystemTickMs() + AWaitMs;
    while (AWritten < ASize) {
        const ssize_t Count = write(AHandle, AData + AWritten, ASize - AWritten);
        if (Count > 0) {
            AWritten += static_cast<size_t>(Count);
            continue;
        }
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            AErrorCode = errno;
            return false;
        }
        // A zero write or EAGAIN waits here for the time left. After a poll times out, the loop
        // writes again and, if still refused, finds no time left and stops.
        const int64_t Remaining = Deadline - SystemTickMs();
        if (Remaining <= 0)
            break;
        pollfd Poll{AHandle, POLLOUT, 0};
        const int Ready = poll(&Poll, 1, static_cast<int>(Remaining));
        if (Ready < 0 && errno != EINTR) {
            AErrorCode = errno;
            return false;
        }
        // An error or hang-up reported without POLLOUT means the device will take no more; it is
        // reported as EIO.
        if (Ready > 0 && (Poll.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
            (Poll.revents & POLLOUT) == 0) {
            AErrorCode = EIO;
            return false;
        }
    }
    // A time-out after some bytes still succeeds. With AWaitMs 500 and a device that takes 100 of
    // 300 bytes then stalls, the result is true with AWritten 100; only nothing at all gives
    // ETIMEDOUT.
    if (AWritten == 0 && ASize > 0) {
        AErrorCode = ETIMEDOUT;
        return false;
    }
    return true;
}
