/*
 * Maps a printer's baud, parity, data and stop settings onto a termios line and holds the open
 * serial handle. The serial port opens through OpenPrinterDeviceNode for reading and writing and
 * takes exclusive use of the line. Configure then reads the current termios state, rebuilds it
 * with ApplySerialLineSettings and writes it back at once. Close gives up the exclusive use and
 * the handle, and the destructor calls it.
 */
#include "uSerialPort.h"

#include "uUsbPrinters.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct TBaudSpeed {
    int32_t BaudRate;
    speed_t Speed;
};

// Searched from the start for an exact match, so a rate not listed here, such as 14400, gets speed
// 0 and the line settings refuse it.
constexpr TBaudSpeed BAUD_SPEEDS[] = {
    {50, B50},         {75, B75},         {110, B110},         {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},         {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},       {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},   {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000},
};

} // namespace

speed_t SerialSpeedForBaudRate(int32_t ABaudRate)
{
    for (const TBaudSpeed &Entry : BAUD_SPEEDS) {
        if (Entry.BaudRate == ABaudRate)
            return Entry.Speed;
    }
    return 0;
}

// All the work is done on a copy, and ATermios is assigned only at the end, so any EINVAL return
// leaves the caller's structure exactly as it was.
int ApplySerialLineSettings(termios &ATermios, const TSerialLineSettings &ASettings)
{
    const speed_t Speed = SerialSpeedForBaudRate(ASettings.BaudRate);
    tcflag_t Size = 0;
    switch (ASettings.DataBits) {
    case 5:
        Size = CS5;
        break;
    case 6:
        Size = CS6;
        break;
    case 7:
        Size = CS7;
        break;
    case 8:
        Size = CS8;
        break;
    default:
        return EINVAL;
    }
    tcflag_t Parity = 0;
    switch (ASettings.Parity) {
    case 'n':
        Parity = 0;
        break;
    case 'e':
        Parity = PARENB;
        break;
    case 'o':
        Parity = PARENB | PARODD;
        break;
    case 'm':
        Parity = PARENB | PARODD | CMSPAR;
        break;
    case 's':
        Parity = PARENB | CMSPAR;
        break;
    default:
        return EINVAL;
    }
    // The baud check comes after the switches, so a bad data size or parity is reported first.
    // Both cases give the same EINVAL.
    if (Speed == 0 || (ASettings.StopBits != 1 && ASettings.StopBits != 2))
        return EINVAL;

    termios Settings = ATermios;
    cfmakeraw(&Settings);
    // The old size, parity, stop and hardware-flow bits are cleared before the new ones are ORed
    // in. Without this, CS7 left from before would mix with CS8, and a stale PARODD would turn
    // even parity odd.
    Settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    Settings.c_cflag |= Size | Parity | CLOCAL | CREAD;
    if (ASettings.StopBits == 2)
        Settings.c_cflag |= CSTOPB;
    Settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    // With VMIN and VTIME both 0, a read returns at once with whatever bytes are waiting, possibly
    // none, and never blocks.
    Settings.c_cc[VMIN] = 0;
    Settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&Settings, Speed) != 0 || cfsetospeed(&Settings, Speed) != 0)
        return EINVAL;
    ATermios = Settings;
    return 0;
}

TSerialPort::~TSerialPort()
{
    Close();
}

bool TSerialPort::Open(const std::string &ADevicePath, const std::string &ARoot, bool &ARefused,
                       int &AErrorCode)
{
    Close();
    FHandle = OpenPrinterDeviceNode(ADevicePath, ARoot, O_RDWR, ARefused, AErrorCode);
    if (FHandle < 0)
        return false;
    // No second opener while the job is on the line.
    ioctl(FHandle, TIOCEXCL);
    return true;
}

bool TSerialPort::Configure(const TSerialLineSettings &ASettings, int &AErrorCode)
{
    termios Settings{};
    if (tcgetattr(FHandle, &Settings) != 0) {
        AErrorCode = errno;
        return false;
    }
    AErrorCode = ApplySerialLineSettings(Settings, ASettings);
    if (AErrorCode != 0)
        return false;
    if (tcsetattr(FHandle, TCSANOW, &Settings) != 0) {
        AErrorCode = errno;
        return false;
    }
    return true;
}

void TSerialPort::Close()
{
    if (FHandle < 0)
        return;
    // Exclusive mode is released before the descriptor is closed, and FHandle is reset so that a
    // second Close does nothing.
    ioctl(FHandle, TIOCNXCL);
    close(FHandle);
    FHandle = -1;
}
