// The sale session's manager menu, till day and the rest of the screen's rules: which action a
// manager's choice runs, the guards of the X and Z reads, the prompts of a cash movement, a
// sign-on keypad closed without a clerk, the questions before a partial tender is cancelled and
// a clerk forced off the clock, the guards of the keys that change a bill's lines and a booked
// party's arrival.
#include "uSaleSession.h"

#include "uSaleOutcomes.h"

#include "uStore.h"

#include <algorithm>

namespace {

// AFirst's refusal, else the locks of an online-order, booking or card-payment bill.
TSaleOutcome WithBillLocks(TSaleSession &ASale, TSaleOutcome AFirst)
{
    if (AFirst.Done)
        AFirst = ASale.CheckOnlineBillChange();
    if (AFirst.Done)
        AFirst = ASale.CheckCardPaymentLock();
    return AFirst;
}

} // namespace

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

// --- the sign-on keypad ---

TSaleOutcome TSaleSession::SignOnCancelled() const
{
    if (SignedOn())
        return TSaleOutcome();
    return RefusedOutcome("CLERK NOT SIGNED ON", "");
}

// --- cancelling a partial tender ---

std::string TSaleSession::CancelPartialTenderQuestion(Currency APaid) const
{
    return "Cancel the recorded cash/cheque tender of " + Money(APaid, FStore.CurrencyCode()) +
           " and start payment again? Return any cash or cheque already received. "
           "The bill items will stay in place.";
}

// --- forcing a clerk off the clock ---

bool TSaleSession::ForceClockOffQuestion(const TAttendanceShiftArray &AShifts, int32_t AEntryId,
                                         std::string &AUserName, std::string &AQuestion)
{
    const auto Chosen =
        std::find_if(AShifts.begin(), AShifts.end(),
                     [AEntryId](const TAttendanceShift &AShift) { return AShift.Id == AEntryId; });
    if (Chosen == AShifts.end())
        return false;
    AUserName = Chosen->UserName;
    AQuestion = "Force " + AUserName + " to clock off?";
    return true;
}

// --- the keys that change the bill's lines ---

TSaleOutcome TSaleSession::CheckProductKeySale()
{
    return WithBillLocks(*this, MarkRefundBillForSale());
}

TSaleOutcome TSaleSession::AddOnKey(const TPosActionButton &AButton)
{
    // Refund lines must match what was sold.
    const TSaleOutcome Outcome =
        WithBillLocks(*this, RefuseInRefundMode("MODIFIERS MUST MATCH ORIGINAL SALE"));
    return Outcome.Done ? AddModifierToSelectedLine(AButton) : Outcome;
}

TSaleOutcome TSaleSession::DiscountKey(const std::string &AFunctionCode,
                                       const std::string &ACaption)
{
    const TSaleOutcome Outcome = WithBillLocks(*this, RefuseInRefundMode("DISCOUNT NOT AVAILABLE"));
    return Outcome.Done ? ApplyDiscount(AFunctionCode, ACaption) : Outcome;
}

TSaleOutcome TSaleSession::SubtotalKey()
{
    const TSaleOutcome Outcome = CheckOnlineBillChange();
    return Outcome.Done ? Subtotal() : Outcome;
}

// --- bookings ---

TSaleOutcome TSaleSession::CheckImportedBookingBill(int32_t ABillId)
{
    if (BookingBillOpen(ABillId))
        return TSaleOutcome();
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.Show(sbInformation, "This booking bill has already been completed.");
    return Outcome;
}

TSaleOutcome TSaleSession::ArriveBookedParty(const TBookingArrivalSteps &ASteps,
                                             const std::string &ATableName)
{
    std::string Error;
    bool SafeToRelease = false;
    bool Released = false;
    bool Imported = false;
    const bool CheckedIn = ASteps.CheckIn(Error, SafeToRelease);
    if (!CheckedIn)
        Released = ASteps.Release(SafeToRelease);
    else
        Imported = ASteps.Import(Error);
    if (!Released && !Imported)
        ASteps.RecordError(Error);
    return BookingArrival(CheckedIn, Released, Imported, Error, ATableName);
}
