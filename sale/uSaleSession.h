// A sale at the till without its screen: the signed-on clerk, the current bill as last read
// from the store, the keypad entry, the register rows and the modes the keys run in. The
// screen owns one and forwards each press to the object of its concept, which the session
// hands out, and draws what the press reports back. No Qt.
#pragma once

#include "uMoneyText.h"
#include "uNumberFormat.h"
#include "uSaleCardPayments.h"
#include "uSaleCurrentBill.h"
#include "uSaleEntry.h"
#include "uSaleRecords.h"
#include "uSaleRefunds.h"
#include "uSaleStaff.h"
#include "uSaleTables.h"
#include "uSaleTenders.h"
#include "uSaleTillDay.h"
#include "uTillState.h"

#include <string>

class TStore;

class TSaleSession {
public:
    explicit TSaleSession(TStore &AStore);
    TSaleSession(const TSaleSession &) = delete;
    TSaleSession &operator=(const TSaleSession &) = delete;

    // The state of the sale on show, to read: each is owned by the object of its concept.
    const TClerkSession &Clerk() const { return FStaff.Clerk(); }
    const TCurrentBill &Bill() const { return FCurrentBill.Bill(); }
    const TKeypadEntry &Keypad() const { return FEntry.Keypad(); }
    const TRegisterView &Register() const { return FCurrentBill.Register(); }
    const TPriceQuery &PriceQuery() const { return FEntry.PriceQuery(); }
    const TSaleModes &Modes() const { return FEntry.Modes(); }
    bool SignedOn() const { return FStaff.SignedOn(); }

    // The till starts in its regional number format (the quantities the session writes, the
    // amounts keyed): the training bills and unsettled refunds an earlier run left go, and the
    // session starts as Reset leaves it; the warnings about online tickets a stop cut short
    // come back. The journal's repair follows through Settlement().RepairAtStart, which the
    // screen runs with its read off the screen's thread.
    std::string Start(const TNumberFormat &AFormat = TNumberFormat());
    // Nobody signed on, no bill, no entry and no mode, as the till starts.
    void Reset();

    // The session's objects, one concept each.
    TSaleStaff &Staff() { return FStaff; }
    TSaleCurrentBill &CurrentBill() { return FCurrentBill; }
    const TSaleCurrentBill &CurrentBill() const { return FCurrentBill; }
    TSaleEntry &Entry() { return FEntry; }
    const TSaleEntry &Entry() const { return FEntry; }
    TSaleTables &Tables() { return FTables; }
    TSaleTenders &Tenders() { return FTenders; }
    const TSaleTenders &Tenders() const { return FTenders; }
    TSaleRefunds &Refunds() { return FRefunds; }
    const TSaleRefunds &Refunds() const { return FRefunds; }
    TSaleCardPayments &CardPayments() { return FCardPayments; }
    TSaleSettlement &Settlement() { return FSettlement; }
    const TSaleCardPayments &CardPayments() const { return FCardPayments; }
    TSaleTillDay &TillDay() { return FTillDay; }
    const TSaleStaff &Staff() const { return FStaff; }
    const TSaleTables &Tables() const { return FTables; }
    const TSaleTillDay &TillDay() const { return FTillDay; }

private:
    TStore &FStore;
    TNumberFormat FNumberFormat;

    // Built in the order they use each other; the few uses upward are attached after.
    TSaleCurrentBill FCurrentBill{FStore, FNumberFormat};
    TSaleStaff FStaff{FStore, FNumberFormat, FCurrentBill};
    TSaleSettlement FSettlement{FStore, FNumberFormat, FStaff};
    TSaleRefunds FRefunds{FStore, FNumberFormat, FCurrentBill, FStaff, FSettlement};
    TSaleTables FTables{FStore, FNumberFormat, FCurrentBill, FStaff, FSettlement};
    TSaleTenders FTenders{FStore,      FNumberFormat, FCurrentBill, FStaff,
                          FSettlement, FRefunds,      FTables};
    TSaleCardPayments FCardPayments{FStore,      FNumberFormat, FCurrentBill, FStaff,
                                    FSettlement, FRefunds,      FTables,      FTenders};
    TSaleTillDay FTillDay{FStore, FNumberFormat, FCurrentBill, FStaff, FRefunds};
    TSaleEntry FEntry{FStore, FNumberFormat, FCurrentBill, FStaff, FTables, FRefunds};
};
