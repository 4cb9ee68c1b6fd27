// The tender keys in the sale session: which way the cash, quick-cash and cheque keys go, each
// check in the order the clerk has always met it, with the screen's dialogs between them; and
// the refund-reason box's answer, the cancel-tender key's question and the drawer's failure.
#include "uSaleSession.h"

namespace {

const char TENDER_CASH[] = "TENDER_CASH";
const char TENDER_CASH_CAPTION[] = "Cash";
const char TENDER_CHEQUE[] = "TENDER_CHEQUE";
const char TENDER_CHEQUE_CAPTION[] = "CHEQUE";
const char PAYMENT_CASH[] = "CASH";
const char PAYMENT_CHEQUE[] = "CHEQUE";

using TTenderKeyRoute = TSaleSession::TTenderKeyRoute;
using TTenderPayment = TSaleSession::TTenderPayment;

TTenderPayment CashPayment(Currency AAmount)
{
    return {TENDER_CASH, TENDER_CASH_CAPTION, PAYMENT_CASH, PAYMENT_CASH, AAmount};
}

TTenderPayment ChequePayment()
{
    return {TENDER_CHEQUE, TENDER_CHEQUE_CAPTION, PAYMENT_CHEQUE, PAYMENT_CHEQUE, Currency()};
}

TTenderKeyRoute Routed(TSaleSession::TTenderKeyWay AWay, const TTenderPayment &APayment)
{
    TTenderKeyRoute Route;
    Route.Way = AWay;
    Route.Payment = APayment;
    return Route;
}

// False, with the route refused, when ACheck refused.
bool Passed(const TSaleOutcome &ACheck, TTenderKeyRoute &ARoute)
{
    if (ACheck.Done)
        return true;
    ARoute.Way = TSaleSession::tkRefused;
    ARoute.Refusal = ACheck;
    return false;
}

// False, with the route gone to the bill's offer, for a bill already paid.
bool NotPrepaid(const TPrepaidOffer &AOffer, TTenderKeyRoute &ARoute)
{
    if (!AOffer.Handled)
        return true;
    ARoute.Way = TSaleSession::tkPrepaid;
    ARoute.Prepaid = AOffer;
    return false;
}

} // namespace

TSaleSession::TTenderKeyRoute TSaleSession::CashKeyRoute()
{
    TTenderKeyRoute Route = Routed(tkTender, CashPayment(Currency()));
    if (!Passed(CheckReadyForPayment("Open or create a bill before cashing off."), Route) ||
        !Passed(CheckUnresolvedCardPayment(), Route))
        return Route;
    if (FModes.Refund)
        return Routed(tkRefund, Route.Payment);
    if (!NotPrepaid(PrepaidOffer(), Route))
        return Route;
    Passed(CashKeyDue(Route.Payment.Amount, Route.AskAmount), Route);
    return Route;
}

TSaleSession::TTenderKeyRoute TSaleSession::QuickCashKeyRoute(Currency AAmount)
{
    if (FModes.Refund)
        return CashKeyRoute();
    return Routed(tkTender, CashPayment(AAmount));
}

TSaleSession::TTenderKeyRoute TSaleSession::ChequeKeyRoute()
{
    TTenderKeyRoute Route = Routed(tkTender, ChequePayment());
    if (FModes.Refund)
        return Routed(tkRefund, Route.Payment);
    if (!Passed(CheckReadyForPayment("Open or create a bill before taking cheque payment."),
                Route) ||
        !Passed(CheckUnresolvedCardPayment(), Route) || !NotPrepaid(PrepaidOffer(), Route))
        return Route;
    return KeyedTenderRoute(Route.Payment);
}

TSaleSession::TTenderKeyRoute TSaleSession::KeyedTenderRoute(const TTenderPayment &APayment) const
{
    return Routed(ClerkIsTrainee() ? tkTraining : tkTender, APayment);
}

TSaleSession::TTenderKeyRoute TSaleSession::TenderRoute(const TTenderPayment &APayment)
{
    TTenderKeyRoute Route = Routed(tkTender, APayment);
    if (!Passed(CheckTender(), Route) || !Passed(CheckUnresolvedCardPayment(), Route) ||
        !NotPrepaid(PrepaidOffer(), Route))
        return Route;
    return KeyedTenderRoute(APayment);
}

TSaleOutcome TSaleSession::RefundReasonAnswered(bool AChosen, const std::string &APaymentMethod,
                                                const std::string &AReason)
{
    if (AChosen) {
        JournalRefund(APaymentMethod, AReason);
        return TSaleOutcome();
    }
    TSaleOutcome Cancelled = CancelRefund();
    Cancelled.Done = false;
    return Cancelled;
}

TSaleOutcome TSaleSession::AskCancelPartialTender(Currency &APaid)
{
    const TSaleOutcome Partial = PartialTenderToCancel(APaid);
    return Partial.Done ? CheckUnresolvedCardPayment() : Partial;
}

TSaleOutcome TSaleSession::DrawerNotOpened(const std::string &AError)
{
    TSaleOutcome Outcome;
    Outcome.Bar("CASH DRAWER ERROR", AError);
    Outcome.Show(sbWarning, "The cash drawer could not be opened.\n" + AError);
    return Outcome;
}
