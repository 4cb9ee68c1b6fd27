#include "uPrinterSandbox.h"

#include "uTestSupport.h"

TPrinterConnections SandboxPrinters(const TPrinterTimeouts &ATimeouts)
{
    // Made on first use and removed when the program ends.
    static const TTempDir Root;
    return TPrinterConnections(Root.Path(), ATimeouts);
}
