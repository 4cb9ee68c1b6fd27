// The sale session's manager menu and the till day's last rules: which action a manager's choice
// runs, the guards of the X and Z reads, the prompts of a cash movement and the question before a
// partial tender is cancelled.
#include "uSaleSession.h"

#include "uSaleOutcomes.h"

#include "uStore.h"

// --- the manager menu ---

bool TSaleSession::ManagerActionAllowedWhileClockedOut(TManagerAction AAction)
{
    return AAction == maZRead || AAction == maReconciledZRead || AAction == maClockedInUsers;
}

TSaleOutcome TSaleSession::ManagerActionToRun(TManagerAction AChosen, bool ADailyReconciliation,
                                              TManagerAction &ARun)
{
    ARun = maNone;
    if (AChosen == maNone)
        return TSaleOutcome();
    if (FClerk.RestrictedEndOfDayManager && !ManagerActionAllowedWhileClockedOut(AChosen))
        return RefusedOutcome("END OF DAY ACCESS ONLY", "");
    if (AChosen == maRefund) {
        TSaleOutcome Open = RequireOpenTill(ADailyReconciliation);
        if (!Open.Done)
            return Open;
    }
    ARun = AChosen == maZRead && ADailyReconciliation ? maReconciledZRead : AChosen;
    return TSaleOutcome();
}

// --- the reads ---

TSaleOutcome TSaleSession::CheckXRead()
{
    return CheckReadCurrency();
}

TSaleOutcome TSaleSession::CheckStandardZRead(const TAppPreferences &APreferences)
{
    TSaleOutcome Outcome = CheckNoOpenBills(true);
    if (Outcome.Done)
        Outcome = CheckReadCurrency();
    if (Outcome.Done)
        Outcome = CheckNobodyClockedIn(APreferences);
    return Outcome;
}

TSaleOutcome TSaleSession::CheckReconciledZRead(const TAppPreferences &APreferences)
{
    // The till must still be open: the reconciled read is what closes it.
    TSaleOutcome Outcome = CheckReadCurrency();
    if (Outcome.Done)
        Outcome = CheckTillOpenForClosing();
    if (Outcome.Done)
        Outcome = CheckNoOpenBills(false);
    if (Outcome.Done)
        Outcome = CheckNobodyClockedIn(APreferences);
    return Outcome;
}

// --- cash in and out ---

TSaleOutcome TSaleSession::PrepareCashMovement(const std::string &AMovementType,
                                               TCashMovementPrompts &APrompts)
{
    APrompts = TCashMovementPrompts();
    TSaleOutcome Outcome = CheckTillOpenForCash();
    if (!Outcome.Done)
        return Outcome;
    const bool CashIn = IsCashIn(AMovementType);
    APrompts.CountTitle = CashIn ? "Cash In" : "Cash Out";
    APrompts.CountText = CashIn ? "Enter the cash being put into the drawer."
                                : "Enter the cash being taken from the drawer.";
    APrompts.ReasonTitle = APrompts.CountTitle + " Reason";
    APrompts.ReasonText = CashIn ? "Reason for cash in:" : "Safe, bank, offsite or other reason:";
    return Outcome;
}

// --- cancelling a partial tender ---

std::string TSaleSession::CancelPartialTenderQuestion(Currency APaid) const
{
    return "Cancel the recorded cash/cheque tender of " + Money(APaid, FStore.CurrencyCode()) +
           " and start payment again? Return any cash or cheque already received. "
           "The bill items will stay in place.";
}
