// Online orders at the till: the warning about tickets whose printing a stop cut short, the
// deliberate reprint of a failed kitchen ticket, and completing an order paid online without
// taking another payment.
#include "uMainPOS.h"

#include "uEscPosPrinter.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <exception>
#include <string>

namespace {

const char ONLINE_PRINTING_TITLE[] = "Online order printing";

} // namespace

void TfrmMainPOS::ShowOnlinePrintWarnings()
{
    const std::string Warnings = FSale.Tables().OnlinePrintWarnings();
    if (!Warnings.empty())
        ShowTouchMessageBox(this, QMessageBox::Warning, ONLINE_PRINTING_TITLE,
                            QString::fromStdString(Warnings), QMessageBox::Ok);
}

// Returns false only when there is nothing to offer. After an offer, declining, a refusal and a
// print attempt all return true, so the caller knows the offer was dealt with. No is the default
// button.
bool TfrmMainPOS::OfferFailedOnlineOrderReprint()
{
    TOnlineReprint Reprint;
    if (!FSale.Tables().OnlineReprintOffer(Reprint))
        return false;
    if (ShowTouchMessageBox(this, QMessageBox::Warning, "Reprint online kitchen ticket?",
                            QString::fromStdString(Reprint.Question),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return true;
    if (!ShowRefusal(FSale.Tables().BeginOnlineReprint(Reprint)))
        return true;
    bool Printed = false;
    std::string Error;
    // A thrown failure is turned into a failed print with its message, so FinishOnlineReprint
    // records every attempt.
    try {
        Printed = FServices.Printing().PrintKitchenReceipt(FSale.Bill().Summary, FSale.Bill().Lines,
                                                           FSale.Bill().KitchenMessages, Error);
    } catch (const std::exception &Failure) {
        Printed = false;
        Error = Failure.what();
    }
    const TSaleOutcome Outcome = FSale.Tables().FinishOnlineReprint(Reprint, Printed, Error);
    // A back-office sync is asked for before the outcome is shown, when the outcome requests it.
    if (Outcome.RequestSync)
        FServices.BackOffice().RequestSync();
    ShowOutcome(Outcome);
    return true;
}

bool TfrmMainPOS::OfferPrepaidOnlineCompletion()
{
    return OfferPrepaidCompletion(FSale.Tables().PrepaidOffer());
}

bool TfrmMainPOS::OfferPrepaidCompletion(const TPrepaidOffer &AOffer)
{
    return FSale.Tenders().OfferPrepaid(AOffer, CurrentPreferences(), FDialogs);
}
