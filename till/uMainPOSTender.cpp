// Cash and cheque tenders and bill completion: the cash, quick-cash and cheque keys, recording a
// tender and settling the bill once nothing is left to pay, training bills, the cash drawer,
// No Sale and cancelling partial tenders.
#include "uMainPOS.h"

#include "uEscPosPrinter.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QLocale>
#include <QMessageBox>

#include <algorithm>
#include <cmath>

bool ReadKeyedAmount(const std::string &AText, Currency &AAmount)
{
    std::string WithPoints = TrimText(AText);
    std::replace(WithPoints.begin(), WithPoints.end(), ',', '.');
    QLocale Locale = QLocale::system();
    Locale.setNumberOptions(QLocale::RejectGroupSeparator);
    for (const std::string &Text : {TrimText(AText), WithPoints}) {
        bool Ok = false;
        const double Value = Locale.toDouble(QString::fromStdString(Text), &Ok);
        if (Ok && std::isfinite(Value) && std::fabs(Value) <= TSaleTenders::LargestKeyedAmount) {
            AAmount = Currency::FromDouble(Value);
            return true;
        }
    }
    return false;
}

// --- the tender keys ---

void TfrmMainPOS::CashOffCurrentBill()
{
    FDialogs.Draw(FSale.Tenders().PressCash(CurrentPreferences(), FDialogs));
}

void TfrmMainPOS::QuickCashTender(Currency AAmount)
{
    FDialogs.Draw(FSale.Tenders().PressQuickCash(AAmount, CurrentPreferences(), FDialogs));
}

void TfrmMainPOS::ChequeOffCurrentBill()
{
    FDialogs.Draw(FSale.Tenders().PressCheque(CurrentPreferences(), FDialogs));
}

void TfrmMainPOS::KeyedTender(const std::string &ATenderCode, const std::string &ATenderCaption,
                              const std::string &APaymentMethod, const std::string &ATenderName)
{
    FDialogs.Draw(FSale.Tenders().PressKeyedTender(
        {ATenderCode, ATenderCaption, APaymentMethod, ATenderName, {}}, CurrentPreferences(),
        FDialogs));
}

bool TfrmMainPOS::FollowTenderKeyRoute(const TTenderKeyRoute &ARoute)
{
    return FSale.Tenders().FollowTenderRoute(ARoute, CurrentPreferences(), FDialogs);
}

// --- completing ---

void TfrmMainPOS::ShowBillKeptOpen(const TSaleOutcome &AOutcome)
{
    FSale.Tenders().DrawKeptOpen(AOutcome, FDialogs);
}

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

void TfrmMainPOS::ShowFinalizedMessage(Currency AFinalBalance, bool AReceiptPrinted)
{
    FSale.Tenders().DrawFinalized(AFinalBalance, AReceiptPrinted, FDialogs);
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
    if (!EnsureSignedOn())
        return;
    ObeyOutcome(FSale.Tenders().NoSale());
}

// --- cancelling partial tenders ---

void TfrmMainPOS::CancelTenderClick()
{
    if (!EnsureSignedOn())
        return;
    FDialogs.Draw(FSale.Tenders().PressCancelTender(FDialogs));
}
