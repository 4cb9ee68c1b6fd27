#include "uTillSaleDialogs.h"

#include "uAdminDialogs.h"
#include "uAgeCheckDialog.h"
#include "uEscPosPrinter.h"
#include "uLoginForm.h"
#include "uMainPOS.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <memory>

namespace {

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
    return InputOpenPrice(AProductName, FForm.FStore.CurrencyCode(), APrice);
}

bool TTillSaleDialogs::ChooseOption(const std::string &AItemName, const TPosOptionMenu &AMenu,
                                    const TPosModifierArray &AItems, int32_t &AItemId)
{
    return SelectOptionItem(AItemName, AMenu.Name, AItems, FForm.FStore.CurrencyCode(), AItemId);
}

bool TTillSaleDialogs::PickAddOns(const TAddOnPick &APick)
{
    // The picker's event runs inside its own loop: a failure there is shown, not thrown.
    const TModifierAddedEvent Changed = [this, &APick](int32_t) {
        FForm.RunGuarded([&APick] {
            if (APick.Added)
                APick.Added();
        });
    };
    return ShowModifierMenu(PickerLinks(APick, FForm.FStore.CurrencyCode()), APick.ItemName,
                            APick.AddOns, APick.BillLineId, Changed, APick.Persist);
}

void TTillSaleDialogs::QueryAddOns(const TAddOnPick &APick)
{
    ShowModifierQueryMenu(PickerLinks(APick, FForm.FStore.CurrencyCode()), APick.ItemName,
                          APick.AddOns, [this, &APick](const TPosModifier &AModifier) {
                              FForm.RunGuarded([&APick, &AModifier] {
                                  if (APick.Report)
                                      APick.Report(AModifier);
                              });
                          });
}

bool TTillSaleDialogs::Confirm(const std::string &AQuestion)
{
    return FForm.ConfirmBox(AQuestion);
}

bool TTillSaleDialogs::ConfirmTitled(const std::string &ATitle, const std::string &AQuestion)
{
    return ShowTouchMessageBox(&FForm, QMessageBox::Question, QString::fromStdString(ATitle),
                               QString::fromStdString(AQuestion),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

bool TTillSaleDialogs::CountCash(const std::string &ATitle, const std::string &AText,
                                 TCashCount &ACount)
{
    return EnterCashCount(ATitle, AText, FForm.FStore.CurrencyCode(), ACount);
}

bool TTillSaleDialogs::KeyReason(const std::string &ATitle, const std::string &AText,
                                 std::string &AReason)
{
    return FForm.InputTextBox(ATitle, AText, AReason);
}

bool TTillSaleDialogs::KeyCashAmount(Currency ADue, Currency &AAmount)
{
    return InputCashTender(ADue, FForm.FStore.CurrencyCode(), AAmount);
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
    return SelectTablePlan(ATables, FForm.FStore.CurrencyCode(), ATableId);
}

bool TTillSaleDialogs::ChooseLocation(const TOrderLocationArray &ALocations, int32_t &ALocationId,
                                      std::string &ALocationName)
{
    return SelectOrderLocation(ALocations, ALocationId, ALocationName);
}

bool TTillSaleDialogs::FinishBill(const TBillFinish &AFinish)
{
    const TPrinterFailureScope PrinterFailures;
    if (AFinish.OpenDrawer)
        FForm.OpenCashDrawerIfEnabled();
    return FForm.PrintCompletedBill(AFinish.FinalBalance, AFinish.KitchenTicket);
}

bool TTillSaleDialogs::PrintReceiptCopy(const TPreviousReceipt &AReceipt, std::string &AError)
{
    return FForm.FServices.Printing().PrintBillReceipt(AReceipt.Summary, AReceipt.Lines,
                                                       AReceipt.Tenders,
                                                       AReceipt.Summary.BalanceDue, true, AError);
}

void TTillSaleDialogs::ShowRead(const std::string &ATitle, const TPosReadSummary &ASummary)
{
    ShowReadSummaryDialog(ATitle, ASummary, FForm.FStore.CurrencyCode());
}

TManagerAction TTillSaleDialogs::ChooseManagerAction(bool ARestrictedEndOfDay)
{
    return SessionManagerAction(ARestrictedEndOfDay ? SelectEndOfDayManagerAction()
                                                    : SelectManagerAction(FForm.FStore));
}

bool TTillSaleDialogs::KeyNumber(const std::string &ATitle, const std::string &APrompt,
                                 std::string &AText)
{
    return FForm.InputNumberBox(ATitle, APrompt, AText);
}

bool TTillSaleDialogs::SignOn(TSignOnAnswer &AAnswer)
{
    const auto Login = std::make_unique<TfrmLogin>(FForm.FStore, nullptr);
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
    return InputAgeCheck(FForm.FStore.Clock(), ADetails);
}

bool TTillSaleDialogs::ChooseOpenBill(const TPosBillSummaryArray &ABills, int32_t &ABillId)
{
    return SelectOpenBill(ABills, FForm.FStore.CurrencyCode(), ABillId);
}

bool TTillSaleDialogs::ConfirmWarning(const std::string &ATitle, const std::string &AQuestion)
{
    return ShowTouchMessageBox(&FForm, QMessageBox::Warning, QString::fromStdString(ATitle),
                               QString::fromStdString(AQuestion),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

bool TTillSaleDialogs::PrintKitchenTicket(std::string &AError)
{
    const TCurrentBill &Bill = FForm.FSale.Bill();
    return FForm.FServices.Printing().PrintKitchenReceipt(Bill.Summary, Bill.Lines,
                                                          Bill.KitchenMessages, AError);
}

void TTillSaleDialogs::Draw(const TSaleDraw &ADraw)
{
    if (ADraw.Bill)
        FForm.ShowCurrentBill();
    if (ADraw.Rows)
        FForm.ApplyRegisterRowsToGrid();
    if (ADraw.Totals)
        FForm.UpdateTotals();
    if (ADraw.Clerk)
        FForm.ShowClerkOutcome(ADraw.Outcome);
    else
        FForm.ObeyOutcome(ADraw.Outcome);
    if (ADraw.PriceQueryRows) {
        FForm.ApplyRegisterRowsToGrid();
        FForm.UpdateTotals();
        FForm.UpdateContext();
    }
    if (ADraw.ActionPage)
        FForm.RedrawActionPage();
    if (ADraw.Header)
        FForm.UpdateHeader();
    if (ADraw.Context)
        FForm.UpdateContext();
    if (ADraw.SelectLineId != 0)
        FForm.SelectRegisterRowForBillLine(ADraw.SelectLineId);
}
