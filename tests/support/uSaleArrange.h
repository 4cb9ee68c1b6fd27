// The one way a test writes a sale session's state directly: for a state that no press of a
// key reaches in a few steps (a clerk of a given type, a mode half-way through, a selection).
#pragma once

#include "uSaleSession.h"

class TSaleArrange {
public:
    explicit TSaleArrange(TSaleSession &ASession) : FSession(ASession) {}

    TClerkSession &Clerk() { return FSession.FClerk; }
    TCurrentBill &Bill() { return FSession.FBill; }
    TKeypadEntry &Keypad() { return FSession.FKeypad; }
    TRegisterView &Register() { return FSession.FRegister; }
    TPriceQuery &PriceQuery() { return FSession.FPriceQuery; }
    TSaleModes &Modes() { return FSession.FModes; }
    TNumberFormat &NumberFormat() { return FSession.FNumberFormat; }

private:
    TSaleSession &FSession;
};
