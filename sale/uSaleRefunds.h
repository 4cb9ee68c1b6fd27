// Refunds: refund mode on a bill, its reason, journal block and settlement, and the refund bills
// an earlier run left unsettled.
#pragma once

#include "uAgeCheck.h"
#include "uCatalogueRecords.h"
#include "uSaleDialogPort.h"
#include "uSaleEntryState.h"
#include "uSaleRecords.h"
#include "uSaleSessionPart.h"
#include "uSaleSettlement.h"
#include "uSaleStaff.h"
#include "uSettingsRecords.h"
#include "uTillState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICardReaderPort;

class TSaleRefunds : public TSaleSessionPart {
public:
    TSaleRefunds(TStore &AStore, const TNumberFormat &ANumberFormat, TSaleCurrentBill &ACurrentBill,
                 TSaleStaff &AStaff, TSaleSettlement &ASettlement)
        : TSaleSessionPart(AStore, ANumberFormat), FCurrentBill(ACurrentBill), FStaff(AStaff),
          FSettlement(ASettlement), FBill(ACurrentBill.Bill()), FClerk(AStaff.Clerk())
    {
    }
    // Sale entry's keypad and modes (refund mode among them), built after the refunds.
    void Attach(ISaleEntryState &AEntry) { FEntry = &AEntry; }

    // Puts the refund mark on the current bill unless it has it; false when the bill cannot
    // become a refund bill.
    bool MarkBillForRefund();
    // Refund mode on the current bill, which must be empty and open.
    TSaleOutcome StartRefund();
    // The refund key: its checks, an empty open bill made current (opened when there is none),
    // refund mode on it, and the bill drawn again.
    TSaleDraw PressRefund(ISaleDialogPort &ADialogs);
    // Leaves refund mode, cancelling the refund bill while it is open; Done is false outside
    // refund mode.
    TSaleOutcome CancelRefund();
    // The cancel-refund key: refund mode left as CancelRefund leaves it, then the register
    // drawn again and the bar; nothing outside refund mode.
    TSaleDraw PressCancelRefund();
    // At start: cancels each refund bill an earlier run left unsettled, with a journal line
    // written once however often a start is stopped. A line the journal refuses is told in the
    // start's notice, and the bill is cancelled all the same.
    void CancelUnsettledRefunds();

    // A refund finished by a tender key: its reason asked, settled, drawn.
    void FinishRefundKey(const std::string &APaymentMethod, const std::string &APaymentCaption,
                         const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);

private:
    // A settled refund paid in cash opens the drawer.
    static bool RefundOpensDrawer(const std::string &APaymentMethod);
    // A tender key in refund mode: a refund bill with items; Done is false, with nothing to
    // show, outside refund mode.
    TSaleOutcome CheckRefundReady() const;
    TRefundReasonArray RefundReasons();
    // The refund's journal block and the store's refund settlement after it; a refusal keeps
    // refund mode and the bill, its block corrected already (its JournalEvent).
    TSaleOutcome SettleRefund(const std::string &APaymentMethod, const std::string &APaymentCaption,
                              const std::string &AReason);
    // The settled refund leaves refund mode and the session; its total stays on show.
    TSaleOutcome FinishRefund();
    // The refund-reason box closed: without a reason (AChosen false) refund mode ends as
    // CancelRefund ends it, and Done is false with its bar and redraw.
    TSaleOutcome RefundReasonAnswered(bool AChosen);
    // The refund's journal block.
    std::vector<std::string> RefundLog(const std::string &APaymentMethod,
                                       const std::string &ARefundReason) const;
    // The refund key's checks, from a booking bill to a sale still on screen.
    TSaleOutcome CheckStartRefund();

    TSaleCurrentBill &FCurrentBill;
    TSaleStaff &FStaff;
    TSaleSettlement &FSettlement;
    // What the objects that own them hold, to read.
    const TCurrentBill &FBill;
    const TClerkSession &FClerk;
    ISaleEntryState *FEntry = nullptr;
};
