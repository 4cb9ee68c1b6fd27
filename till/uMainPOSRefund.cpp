// Refunds at the till: refund mode with its checks, the refund bill rung up with the normal
// product buttons, and its end: cancelled, or finished by a tender key with a reason, its
// journal block and the store's refund settlement. A refund bill an earlier run left
// unsettled is cancelled at the next start.
#include "uMainPOS.h"

#include "uPosDialogs.h"
#include "uTillServices.h"

void TfrmMainPOS::StartRefundMode()
{
    DrawSale(FSale.Refunds().PressRefund(FDialogs));
}

void TfrmMainPOS::CancelRefundMode()
{
    DrawSale(FSale.Refunds().PressCancelRefund());
}
