// Online orders at the till: the warning about tickets whose printing a stop cut short, and
// completing an order paid online without taking another payment.
#include "uMainPOS.h"

#include "uPosDialogs.h"

#include <string>

namespace {

const char ONLINE_PRINTING_TITLE[] = "Online order printing";

} // namespace

void TfrmMainPOS::ShowOnlinePrintWarnings(const std::string &AWarnings)
{
    if (!AWarnings.empty())
        ShowTouchMessageBox(this, QMessageBox::Warning, ONLINE_PRINTING_TITLE,
                            QString::fromStdString(AWarnings), QMessageBox::Ok);
}

bool TfrmMainPOS::OfferPrepaidOnlineCompletion()
{
    return FSale.Tables().OfferPrepaidCompletion(CurrentPreferences(), FDialogs);
}
