#pragma once

#include "uEscPosPrinter.h"

// Short printer time-outs for the life of the object, so a dead printer costs a test little.
class TShortPrinterTimeouts {
public:
    explicit TShortPrinterTimeouts(int AMs) : FPrevious(PrinterTimeouts())
    {
        SetPrinterTimeouts({AMs, AMs, AMs});
    }
    ~TShortPrinterTimeouts() { SetPrinterTimeouts(FPrevious); }
    TShortPrinterTimeouts(const TShortPrinterTimeouts &) = delete;
    TShortPrinterTimeouts &operator=(const TShortPrinterTimeouts &) = delete;

private:
    TPrinterTimeouts FPrevious;
};
