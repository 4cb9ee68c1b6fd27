// The printer connections of a test program. Tests run as root: a print through the default
// settings ("COM1") must never reach the machine's real serial console, so every program's
// prints go to an empty device tree of its own; printer tests that need devices build their
// connections on a fixture's tree.
#pragma once

#include "uEscPosPrinter.h"
#include "uTestSupport.h"

#include <string>

// Connections on the program's empty device tree, waiting ATimeouts.
TPrinterConnections SandboxPrinters(const TPrinterTimeouts &ATimeouts = TPrinterTimeouts());

// A device tree whose first serial port ("COM1", dev/ttyS0) is the machine's console, as on
// most virtual machines: a pseudo-terminal that the tree names as its console.
class TConsoleSandbox {
public:
    // Where the tree names its console: the kernel's list of consoles with their device
    // numbers, or the list of active consoles by name.
    enum class TListing { tlConsoles, tlActive };
    explicit TConsoleSandbox(TListing AListing = TListing::tlConsoles);
    ~TConsoleSandbox();
    TConsoleSandbox(const TConsoleSandbox &) = delete;
    TConsoleSandbox &operator=(const TConsoleSandbox &) = delete;

    const std::string &Root() const { return FDir.Path(); }
    // dev/ttyS0 of the tree.
    std::string ConsoleNode() const { return Root() + "dev/ttyS0"; }
    TPrinterConnections Printers(const TPrinterTimeouts &ATimeouts = TPrinterTimeouts()) const
    {
        return TPrinterConnections(Root(), ATimeouts);
    }
    // The bytes that reached the console so far.
    std::string Received();

private:
    TTempDir FDir;
    int FMaster = -1;
    // Kept open, so the console keeps what is written to it even with no other opener.
    int FSlave = -1;
};
