// The printer connections of a test program. Tests run as root: a print through the default
// settings ("COM1") must never reach the machine's real serial console, so every program's
// prints go to an empty device tree of its own; printer tests that need devices build their
// connections on a fixture's tree.
#pragma once

#include "uEscPosPrinter.h"

// Connections on the program's empty device tree, waiting ATimeouts.
TPrinterConnections SandboxPrinters(const TPrinterTimeouts &ATimeouts = TPrinterTimeouts());
