// Stand-ins for printers: a pseudo-terminal, a fake tree of dev/ and sys/ for USB printers and
// serial ports, and a fixed clock; the TCP listener comes from uTcpListener.h.
#pragma once

#include "uClock.h"
#include "uEscPosPrinterInternal.h"
#include "uSettingsRecords.h"
#include "uTcpListener.h"
#include "uTestSupport.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The printer commands and lines the documents are checked against.
inline const std::string CRLF = "\r\n";
inline const std::string LEFT("\x1B\x61\x00", 3);
inline const std::string CENTRE("\x1B\x61\x01", 3);
inline const std::string BOLD_ON("\x1B\x45\x01", 3);
inline const std::string BOLD_OFF("\x1B\x45\x00", 3);
inline const std::string RULE = std::string(48, '-') + CRLF;

// 5 March 2024, 14:07:09 local.
class TFixedClock : public IClock {
public:
    TDateTimeParts NowLocal() const override;
    TDateTimeParts NowUtc() const override { return NowLocal(); }
    int64_t TickMs() const override { return 0; }
};

// A pseudo-terminal whose master side is read in the background.
class TPseudoTerminal {
public:
    TPseudoTerminal();
    ~TPseudoTerminal();
    const std::string &SlavePath() const { return FSlavePath; }
    // A descriptor of the slave kept open by the test, for tcgetattr.
    int SlaveHandle() const { return FSlaveHandle; }
    // Puts the slave in raw mode, as a printer line would be, so bytes pass unchanged.
    void MakeRaw();
    // What arrived, once at least AMinimumSize bytes did (or at the wait ceiling, failing the
    // test).
    std::string Received(size_t AMinimumSize);

private:
    void Run();

    int FMaster = -1;
    int FSlaveHandle = -1;
    std::string FSlavePath;
    std::atomic<bool> FStop{false};
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::string FReceived;
};

// A temporary root with dev/usb, dev and sys trees, and the printer connections that use it.
class TFakeDeviceTree {
public:
    TFakeDeviceTree();
    const std::string &Root() const { return FDir.Path(); }
    TPrinterConnections Printers(const TPrinterTimeouts &ATimeouts = TPrinterTimeouts()) const
    {
        return TPrinterConnections(Root(), ATimeouts);
    }
    // dev/usb/lp<N> linked to ATarget, with the ids in sysfs; returns the node's path.
    std::string AddUsbPrinter(int ANumber, int32_t AVendorId, int32_t AProductId,
                              const std::string &ATarget);
    // dev/<AName> linked to ATarget; returns the node's path.
    std::string AddDeviceLink(const std::string &AName, const std::string &ATarget);

private:
    TTempDir FDir;
};

TReceiptBytes BytesOf(const std::string &AText);
std::string TextOf(const TReceiptBytes &ABytes);
// A network receipt printer at the listener, stored in the store's settings.
TReceiptSettings NetworkSettings(uint16_t APort);
