// USB printers and printer device nodes: the usblp nodes present ("/dev/usb/lp*") with their
// vendor and product ids from sysfs, and the one gate through which a device path that came
// from a setting is opened. Every function takes the root of the "dev/" and "sys/" trees so
// tests can use a fake tree; the till passes "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

struct TUsbPrinterDevice {
    std::string DevicePath;
    // 0 when sysfs does not tell.
    int32_t VendorId = 0;
    int32_t ProductId = 0;
};
using TUsbPrinterDeviceArray = std::vector<TUsbPrinterDevice>;

// The lp nodes under ARoot "dev/usb/", in number order (lp2 before lp10).
TUsbPrinterDeviceArray ListUsbPrinterDevices(const std::string &ARoot = "/");

// True for ARoot "dev/usb/lp<name>" and ARoot "dev/tty<name>" with no further folder; the
// text alone is judged, the file is not looked at.
bool IsPrinterDeviceNodePath(const std::string &APath, const std::string &ARoot = "/");

// Whether the character device ADevice is one of the machine's consoles: a console the kernel
// lists in ARoot "proc/consoles", an active one named in ARoot "sys/class/tty/console/active"
// (found under ARoot "dev/"), a virtual terminal, "/dev/tty" or "/dev/console". On many
// machines the first serial port is the console: a job sent there lands among the system's
// messages and looks printed, so a console is never a printer.
bool IsConsoleDevice(dev_t ADevice, const std::string &ARoot = "/");
// The same for the device APath opens (following links); false when it opens no device.
bool IsConsoleDevicePath(const std::string &APath, const std::string &ARoot = "/");

// Opens a printer device node with AFlags (O_WRONLY or O_RDWR; O_NOCTTY, O_NONBLOCK and
// O_CLOEXEC are added). Returns the descriptor, or -1 with either ARefused set (the path is
// not a printer device node, or what it opens is no character device or a console; nothing
// was written)
// or AErrorCode set to the system's error.
int OpenPrinterDeviceNode(const std::string &APath, const std::string &ARoot, int AFlags,
                          bool &ARefused, int &AErrorCode);

// Writes what the device takes of ASize bytes, waiting at most AWaitMs in all. True with
// AWritten above 0; false with AErrorCode set (ETIMEDOUT when nothing was taken in time).
bool WriteDeviceChunk(int AHandle, const uint8_t *AData, size_t ASize, int AWaitMs,
                      size_t &AWritten, int &AErrorCode);

// "/" or ARoot with a trailing "/".
std::string NormalizedDeviceRoot(const std::string &ARoot);
