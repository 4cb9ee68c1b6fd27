// The keypad entry, the price query and the modes, which sale entry owns, as the objects below
// it see them: read, and ended when a bill, a payment or a mode ends. No Qt.
#pragma once

#include "uTillState.h"

class ISaleEntryState {
public:
    virtual const TKeypadEntry &Keypad() const = 0;
    virtual const TPriceQuery &PriceQuery() const = 0;
    virtual const TSaleModes &Modes() const = 0;
    virtual void ClearKeypad() = 0;
    // Refund mode starts with a refund bill and ends with it.
    virtual void SetRefundMode(bool ARefund) = 0;
    virtual void EndSubtotalDiscount() = 0;
    // The price query leaves without touching the register.
    virtual void EndPriceQuery() = 0;

protected:
    ~ISaleEntryState() = default;
};
