// The tender keys at the till: the cash, quick-cash and cheque keys are one session call each;
// the screen opens the drawer, and runs No Sale and cancelling partial tenders.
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
    DrawSale(FSale.Tenders().PressTenderKey(AKey, CurrentPreferences(), FDialogs));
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
    DrawSale(FSale.Tenders().PressCancelTender(FDialogs));
}
