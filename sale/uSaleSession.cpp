#include "uSaleSession.h"
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uNumberText.h"
#include "uSaleOutcomes.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStaffStore.h"
#include "uStore.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>

TSaleSession::TSaleSession(TStore &AStore) : FStore(AStore)
{
}

void TSaleSession::Reset()
{
    FClerk.Clear();
    FPriceQuery.Reset();
    FModes = TSaleModes();
    FBill = TCurrentBill();
    FRegister = TRegisterView();
    FKeypad.Clear();
}

std::string TSaleSession::Start(const TNumberFormat &AFormat)
{
    FNumberFormat = AFormat;
    FStore.Sales().DiscardStaleTrainingBills();
    Reset();
    Refunds().CancelUnsettledRefunds();
    Refunds().CorrectUnsettledSale();
    return Tables().OnlinePrintWarnings();
}

TSaleSessionPart::TSaleSessionPart(TSaleSession &ASession)
    : FSession(ASession), FStore(ASession.FStore), FClerk(ASession.FClerk), FBill(ASession.FBill),
      FKeypad(ASession.FKeypad), FRegister(ASession.FRegister), FPriceQuery(ASession.FPriceQuery),
      FModes(ASession.FModes), FDecimalPoint(ASession.FNumberFormat.DecimalPoint),
      FNumberFormat(ASession.FNumberFormat)
{
}
