/*
 * Each question of the sale session's dialog port is handed to a touch dialog, with the store's
 * currency code passed wherever amounts are shown. Receipts and kitchen tickets are printed from
 * the session's current bill through the services' printer. The add-on pickers' callbacks run
 * under the screen's guard, so a failure inside a dialog's own loop is shown and the loop goes on.
 * The manager menu's choice is translated into the session's own action names.
 */
#include "uTillSaleDialogs.h"

#include "uAdminDialogs.h"
#include "uAgeCheckDialog.h"
#include "uEscPosPrinter.h"
#include "uLoginForm.h"
#include "uPosDialogs.h"
#include "uSaleSession.h"
#include "uStore.h"
#include "uTillServices.h"

#include <memory>

namespace {

// Adapts an add-on pick to the modifier picker's links. The add lambda holds APick by reference,
// so the links must not outlive the pick. The picker's first argument is ignored, and an empty Add
// makes adding do nothing.
TModifierPickerLinks PickerLinks(const TAddOnPick &APick, const std::string &ACurrencyCode)
{
    TModifierPickerLinks Links;
    Links.FindModifier = APick.Find;
    Links.AddToBillLine = [&APick](int32_t, int32_t AModifierId) {
        if (APick.Add)
            APick.Add(AModifierId);
    };
    Links.CurrencyCode = ACurrencyCode;
    return Links;
}

// The manager menu's button as the session names the action.
TManagerAction SessionManagerAction(TManagerMenuAction AChosen)
{
    switch (AChosen) {
    case mmaNone:
        break;
    case mmaOpenTill:
        return maOpenTill;
    case mmaCashIn:
        return maCashIn;
    case mmaCashOut:
        return maCashOut;
    case mmaCloseTill:
        return maCancelTillOpening;
    case mmaRefund:
        return maRefund;
    case mmaXRead:
        return maXRead;
    case mmaZRead:
        return maZRead;
    case mmaReports:
        return maReports;
    case mmaClockedInUsers:
        return maClockedInUsers;
    }
    return maNone;
}

} // namespace

bool TTillSaleDialogs::KeyPrice(const std::string &AProductName, Currency &APrice)
{
    return InputOpenPrice(AProductName, FStore.CurrencyCode(), APrice);
}

bool TTillSaleDialogs::ChooseOption(const std::string &AItemName, const TPosOptionMenu &AMenu,
                                    const TPosModifierArray &AItems, int32_t &AItemId)
{
    return SelectOptionItem(AItemName, AMenu.Name, AItems, FStore.CurrencyCode(), AItemId);
}

bool TTillSaleDialogs::PickAddOns(const TAddOnPick &APick)
{
    // The picker's event runs inside its own loop: a failure there is shown, not thrown.
    const TModifierAddedEvent Changed = [this, &APick](int32_t) {
        FScreen.RunGuarded([&APick] {
            if (APick.Added)
                APick.Added();
        });
    };
    // The links and the Changed handler both hold APick by reference; they are used only while the
    // modal menu runs, before this returns.
    return ShowModifierMenu(PickerLinks(APick, FStore.CurrencyCode()), APick.ItemName, APick.AddOns,
                            APick.BillLineId, Changed, APick.Persist);
}

void TTillSaleDialogs::QueryAddOns(const TAddOnPick &APick)
{
    // Nothing is returned. Each queried modifier goes to APick.Report under the screen's guard,
    // and an empty Report makes querying report nothing.
    ShowModifierQueryMenu(PickerLinks(APick, FStore.CurrencyCode()), APick.ItemName, APick.AddOns,
                          [this, &APick](const TPosModifier &AModifier) {
                              FScreen.RunGuarded([&APick, &AModifier] {
                                  if (APick.Report)
                                      APick.Report(AModifier);
                              });
                          });
}

bool TTillSaleDialogs::Confirm(const std::string &AQuestion)
{
    // The box takes the dialog parent's window title. No is the default button, and any answer
    // other than Yes gives false.
    QWidget &Parent = FScreen.DialogParent();
    return ShowTouchMessageBox(&Parent, QMessageBox::Question, Parent.windowTitle(),
                               QString::fromStdString(AQuestion),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

bool TTillSaleDialogs::ConfirmTitled(const std::string &ATitle, const std::string &AQuestion)
{
    return ShowTouchMessageBox(&FScreen.DialogParent(), QMessageBox::Question,
                               QString::fromStdString(ATitle), QString::fromStdString(AQuestion),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

bool TTillSaleDialogs::CountCash(const std::string &ATitle, const std::string &AText,
                                 TCashCount &ACount)
{
    return EnterCashCount(ATitle, AText, FStore.CurrencyCode(), ACount);
}

bool TTillSaleDialogs::KeyReason(const std::string &ATitle, const std::string &AText,
                                 std::string &AReason)
{
    // A touch-only till has no keyboard for the toolkit's own input box.
    return InputTextPrompt(ATitle, AText, AReason);
}

bool TTillSaleDialogs::KeyCashAmount(Currency ADue, Currency &AAmount)
{
    return InputCashTender(ADue, FStore.CurrencyCode(), AAmount);
}

bool TTillSaleDialogs::ChooseRefundReason(const TRefundReasonArray &AReasons, std::string &AReason)
{
    return SelectRefundReason(AReasons, AReason);
}

bool TTillSaleDialogs::ChooseClockedInClerk(const TAttendanceShiftArray &AShifts, int32_t &AEntryId)
{
    return SelectClockedInUser(AShifts, AEntryId);
}

bool TTillSaleDialogs::ChooseTable(const TPosTableSummaryArray &ATables, int32_t &ATableId)
{
    return SelectTablePlan(ATables, FStore.CurrencyCode(), ATableId);
}

bool TTillSaleDialogs::ChooseLocation(const TOrderLocationArray &ALocations, int32_t &ALocationId,
                                      std::string &ALocationName)
{
    return SelectOrderLocation(ALocations, ALocationId, ALocationName);
}

bool TTillSaleDialogs::FinishBill(const TBillFinish &AFinish)
{
    // The printer failure scope lasts for the whole finish. The drawer opens before the receipt
    // prints, and only the receipt's result is returned.
    const TPrinterFailureScope PrinterFailures;
    if (AFinish.OpenDrawer)
        FScreen.OpenCashDrawerIfEnabled();
    return PrintCompletedBill(AFinish.FinalBalance, AFinish.KitchenTicket);
}

bool TTillSaleDialogs::PrintCompletedBill(Currency AFinalBalance, bool AKitchenTicket)
{
    const TCurrentBill &Bill = FSale.Bill();
    std::string PrintError;
    // Besides the balance, the false here and the true in PrintReceiptCopy are the only difference
    // between the two receipt calls.
    const bool ReceiptPrinted = FServices.Printing().PrintBillReceipt(
        Bill.Summary, Bill.Lines, Bill.Tenders, AFinalBalance, false, PrintError);
    // A kitchen ticket failure is dropped: its error text is discarded, and the receipt alone
    // decides the result.
    if (AKitchenTicket) {
        std::string KitchenError;
        FServices.Printing().PrintKitchenReceipt(Bill.Summary, Bill.Lines, Bill.KitchenMessages,
                                                 KitchenError);
    }
    return ReceiptPrinted;
}

bool TTillSaleDialogs::PrintReceiptCopy(const TPreviousReceipt &AReceipt, std::string &AError)
{
    // A copy prints with the receipt's own stored balance due rather than a final balance from the
    // session.
    return FServices.Printing().PrintBillReceipt(AReceipt.Summary, AReceipt.Lines, AReceipt.Tenders,
                                                 AReceipt.Summary.BalanceDue, true, AError);
}

void TTillSaleDialogs::ShowRead(const std::string &ATitle, const TPosReadSummary &ASummary)
{
    ShowReadSummaryDialog(ATitle, ASummary, FStore.CurrencyCode());
}

TManagerAction TTillSaleDialogs::ChooseManagerAction(bool ARestrictedEndOfDay)
{
    // At a restricted end of day, the shorter menu is shown and the store is not consulted; either
    // choice goes through the same translation.
    return SessionManagerAction(ARestrictedEndOfDay ? SelectEndOfDayManagerAction()
                                                    : SelectManagerAction(FStore));
}

bool TTillSaleDialogs::KeyNumber(const std::string &ATitle, const std::string &APrompt,
                                 std::string &AText)
{
    return InputNumberPrompt(ATitle, APrompt, AText);
}

bool TTillSaleDialogs::SignOn(TSignOnAnswer &AAnswer)
{
    // The login form has no parent and is freed on return. AAnswer is filled only when the form is
    // accepted and is left untouched on cancel.
    const auto Login = std::make_unique<TfrmLogin>(FStore, nullptr);
    if (Login->exec() != QDialog::Accepted)
        return false;
    AAnswer.UserId = Login->UserId();
    AAnswer.UserNumber = Login->UserNumber();
    AAnswer.Name = Login->DisplayName();
    AAnswer.IsManager = Login->IsManager();
    return true;
}

bool TTillSaleDialogs::KeyKitchenMessage(std::string &AMessageText)
{
    return InputKitchenMessage(AMessageText);
}

bool TTillSaleDialogs::CheckAge(TAgeCheckDetails &ADetails)
{
    // The age check measures dates on the store's clock.
    return InputAgeCheck(FStore.Clock(), ADetails);
}

bool TTillSaleDialogs::ChooseOpenBill(const TPosBillSummaryArray &ABills, int32_t &ABillId)
{
    return SelectOpenBill(ABills, FStore.CurrencyCode(), ABillId);
}

bool TTillSaleDialogs::ConfirmWarning(const std::string &ATitle, const std::string &AQuestion)
{
    return ShowTouchMessageBox(&FScreen.DialogParent(), QMessageBox::Warning,
                               QString::fromStdString(ATitle), QString::fromStdString(AQuestion),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

bool TTillSaleDialogs::PrintKitchenTicket(std::string &AError)
{
    const TCurrentBill &Bill = FSale.Bill();
    return FServices.Printing().PrintKitchenReceipt(Bill.Summary, Bill.Lines, Bill.KitchenMessages,
                                                    AError);
}

void TTillSaleDialogs::Draw(const TSaleDraw &ADraw)
{
    FScreen.DrawSale(ADraw);
}
