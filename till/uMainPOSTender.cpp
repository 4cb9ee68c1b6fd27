// The tender keys at the till: the cash, quick-cash and cheque keys are one session call each;
// the screen prints the completed bill, opens the drawer, and runs No Sale and cancelling
// partial tenders.
#include "uMainPOS.h"

#include "uEscPosPrinter.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QMessageBox>

#include <algorithm>
#include <cmath>

// --- the tender keys ---

void TfrmMainPOS::PressTenderKey(const TFunctionKey &AKey)
{
    FDialogs.Draw(FSale.Tenders().PressTenderKey(AKey, CurrentPreferences(), FDialogs));
}

// --- completing ---

bool TfrmMainPOS::PrintCompletedBill(Currency AFinalBalance, bool AKitchenTicket)
{
    std::string PrintError;
    const bool ReceiptPrinted = FServices.Printing().PrintBillReceipt(
        FSale.Bill().Summary, FSale.Bill().Lines, FSale.Bill().Tenders, AFinalBalance, false,
        PrintError);
    if (AKitchenTicket) {
        std::string KitchenError;
        FServices.Printing().PrintKitchenReceipt(FSale.Bill().Summary, FSale.Bill().Lines,
                                                 FSale.Bill().KitchenMessages, KitchenError);
    }
    return ReceiptPrinted;
}

// --- cash drawer and No Sale ---

void TfrmMainPOS::OpenCashDrawerIfEnabled()
{
    if (!ShowRefusal(FSale.Tenders().CheckDrawer()))
        return;
    std::string Error;
    if (FServices.Printing().OpenCashDrawer(Error))
        return;
    ShowOutcome(TSaleTenders::DrawerNotOpened(Error));
}

void TfrmMainPOS::DoNoSale()
{
    ObeyOutcome(FSale.Tenders().NoSale());
}

// --- cancelling partial tenders ---

void TfrmMainPOS::CancelTenderClick()
{
    FDialogs.Draw(FSale.Tenders().PressCancelTender(FDialogs));
}
