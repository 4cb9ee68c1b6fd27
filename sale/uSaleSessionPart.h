// What every object of the sale session shares and none of them changes: the store and the
// till's number format. Each object owns its own state and names the others it uses.
#pragma once

#include "uNumberFormat.h"

#include <string>

class TStore;

class TSaleSessionPart {
public:
    TSaleSessionPart(const TSaleSessionPart &) = delete;
    TSaleSessionPart &operator=(const TSaleSessionPart &) = delete;

protected:
    TSaleSessionPart(TStore &AStore, const TNumberFormat &ANumberFormat)
        : FStore(AStore), FDecimalPoint(ANumberFormat.DecimalPoint), FNumberFormat(ANumberFormat)
    {
    }
    ~TSaleSessionPart() = default;

    TStore &FStore;
    const std::string &FDecimalPoint;
    const TNumberFormat &FNumberFormat;
};
