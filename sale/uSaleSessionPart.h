// What each of the sale session's objects shares: the session that hands them out, the store
// and the state of the sale on show, which the session owns. No Qt.
#pragma once

#include "uNumberFormat.h"
#include "uSaleRecords.h"
#include "uTillState.h"

#include <string>

class TSaleSession;
class TStore;

class TSaleSessionPart {
public:
    TSaleSessionPart(const TSaleSessionPart &) = delete;
    TSaleSessionPart &operator=(const TSaleSessionPart &) = delete;

protected:
    explicit TSaleSessionPart(TSaleSession &ASession);
    ~TSaleSessionPart() = default;

    TSaleSession &FSession;
    TStore &FStore;
    TClerkSession &FClerk;
    TCurrentBill &FBill;
    TKeypadEntry &FKeypad;
    TRegisterView &FRegister;
    TPriceQuery &FPriceQuery;
    TSaleModes &FModes;
    const std::string &FDecimalPoint;
    const TNumberFormat &FNumberFormat;
};
