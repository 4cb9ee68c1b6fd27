// The one way a test writes a sale session's state directly: for a state that no press of a
// key reaches in a few steps (a clerk of a given type, a bill that is not in the store, a
// held register). The keypad, the modes and the price query go through sale entry's calls.
#pragma once

#include "uSaleSession.h"

class TSaleArrange {
public:
    explicit TSaleArrange(TSaleSession &ASession) : FSession(ASession) {}

    TClerkSession &Clerk() { return FSession.Staff().FClerk; }
    TCurrentBill &Bill() { return FSession.CurrentBill().FBill; }
    TRegisterView &Register() { return FSession.CurrentBill().FRegister; }

private:
    TSaleSession &FSession;
};
