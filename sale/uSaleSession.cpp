/*
 * Builds the sale session and brings it to its starting state. The constructor attaches each
 * object to the entry and to the few objects built after it. Staff reaches refunds through a
 * callback that cancels refund mode, and tables reach the tenders' prepaid offer through a
 * callback. Start stores the number format, discards stale training bills, resets, cancels
 * unsettled refunds and returns the online print warnings.
 */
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
    FCurrentBill.Attach(FStaff, FEntry);
    // A callback is handed over because FRefunds is declared, and so built, after FStaff.
    FStaff.Attach(FEntry, [this] { FRefunds.CancelRefund(); });
    FRefunds.Attach(FEntry);
    FTables.Attach(FEntry, [this](const TPrepaidOffer &AOffer, const TAppPreferences &APreferences,
                                  ISaleDialogPort &ADialogs) {
        return FTenders.OfferPrepaid(AOffer, APreferences, ADialogs);
    });
    FTenders.Attach(FEntry);
    FCardPayments.Attach(FEntry);
}

void TSaleSession::Reset()
{
    FStaff.Reset();
    FEntry.Reset();
    FCurrentBill.Reset();
}

std::string TSaleSession::Start(const TNumberFormat &AFormat)
{
    FNumberFormat = AFormat;
    FStore.Sales().DiscardStaleTrainingBills();
    Reset();
    // A refund cancel's note settles a kept settlement's note first, as any note does.
    Refunds().CancelUnsettledRefunds();
    return Tables().OnlinePrintWarnings();
}
