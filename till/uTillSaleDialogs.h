// The sale session's dialog port on the till screen: each question is one of the touch
// dialogs, the receipts go to the till's printers, and what the session draws goes to the
// screen's own drawing.
#pragma once

#include "uBillRecords.h"
#include "uCatalogueRecords.h"
#include "uSaleDialogPort.h"
#include "uStaffRecords.h"
#include "uTillScreenActions.h"
#include "uTillSessionRecords.h"

class TSaleSession;
class TStore;
class TTillServices;

class TTillSaleDialogs : public ISaleDialogPort {
public:
    // ASale is the session whose bill is printed; all four outlive the dialogs.
    TTillSaleDialogs(TStore &AStore, const TSaleSession &ASale, TTillServices &AServices,
                     ITillScreenActions &AScreen)
        : FStore(AStore), FSale(ASale), FServices(AServices), FScreen(AScreen)
    {
    }

    bool KeyPrice(const std::string &AProductName, Currency &APrice) override;
    bool ChooseOption(const std::string &AItemName, const TPosOptionMenu &AMenu,
                      const TPosModifierArray &AItems, int32_t &AItemId) override;
    bool PickAddOns(const TAddOnPick &APick) override;
    void QueryAddOns(const TAddOnPick &APick) override;
    bool Confirm(const std::string &AQuestion) override;
    bool ConfirmTitled(const std::string &ATitle, const std::string &AQuestion) override;
    bool CountCash(const std::string &ATitle, const std::string &AText,
                   TCashCount &ACount) override;
    bool KeyReason(const std::string &ATitle, const std::string &AText,
                   std::string &AReason) override;
    bool KeyCashAmount(Currency ADue, Currency &AAmount) override;
    bool ChooseRefundReason(const TRefundReasonArray &AReasons, std::string &AReason) override;
    bool ChooseClockedInClerk(const TAttendanceShiftArray &AShifts, int32_t &AEntryId) override;
    bool ChooseTable(const TPosTableSummaryArray &ATables, int32_t &ATableId) override;
    bool ChooseLocation(const TOrderLocationArray &ALocations, int32_t &ALocationId,
                        std::string &ALocationName) override;
    bool FinishBill(const TBillFinish &AFinish) override;
    bool PrintReceiptCopy(const TPreviousReceipt &AReceipt, std::string &AError) override;
    void ShowRead(const std::string &ATitle, const TPosReadSummary &ASummary) override;
    bool KeyNumber(const std::string &ATitle, const std::string &APrompt,
                   std::string &AText) override;
    bool SignOn(TSignOnAnswer &AAnswer) override;
    bool KeyKitchenMessage(std::string &AMessageText) override;
    bool CheckAge(TAgeCheckDetails &ADetails) override;
    TManagerAction ChooseManagerAction(bool ARestrictedEndOfDay) override;
    bool ChooseOpenBill(const TPosBillSummaryArray &ABills, int32_t &ABillId) override;
    bool ConfirmWarning(const std::string &ATitle, const std::string &AQuestion) override;
    bool PrintKitchenTicket(std::string &AError) override;
    void Draw(const TSaleDraw &ADraw) override;

private:
    // The receipt and, when asked, the kitchen ticket of the completed bill; true when the
    // receipt printed.
    bool PrintCompletedBill(Currency AFinalBalance, bool AKitchenTicket);

    TStore &FStore;
    const TSaleSession &FSale;
    TTillServices &FServices;
    ITillScreenActions &FScreen;
};
