// The management screens as the till opens them: the admin, manager and end-of-day menus,
// the cash count, the read summary, the reports, the preferences editor and the stock
// entries. Each entry procedure creates its window, shows it modally and frees it.
#pragma once

#include "uMoneyText.h"
#include "uTillSessionRecords.h"

#include <string>

class TBackOfficeLink;
class TStore;
class TPeerPresence;
class TPrinterConnections;

// The choice of the manager menus.
enum TManagerMenuAction {
    mmaNone = 0,
    mmaOpenTill = 1,
    mmaCashIn = 2,
    mmaCashOut = 3,
    mmaCloseTill = 4,
    mmaRefund = 5,
    mmaXRead = 6,
    mmaZRead = 7,
    mmaReports = 8,
    mmaClockedInUsers = 9
};

// The choice of the admin menu, in the order of its buttons.
enum TAdminMenuAction {
    amaNone = 0,
    amaPreferences = 1,
    amaEditClerks = 2,
    amaRefundReasons = 3,
    amaOrderLocations = 4,
    amaMenuLevels = 5,
    amaStockIn = 6,
    amaWaste = 7,
    amaTransferStock = 8,
    amaTransferLocations = 9,
    amaEditPLUs = 10,
    amaEditAddons = 11,
    amaEditOptionItems = 12,
    amaEditOptionMenus = 13,
    amaReceiptSettings = 14,
    amaTestReceiptPrinter = 15,
    amaCardPayments = 16,
    amaKitchenPrinters = 17,
    amaEditLayout = 18
};

// The caption of the action's menu button; empty for amaNone and mmaNone.
std::string AdminMenuActionCaption(TAdminMenuAction AAction);
std::string ManagerMenuActionCaption(TManagerMenuAction AAction);

// amaNone when the menu is closed without a choice; checks no user rights.
TAdminMenuAction SelectAdminAction();
// mmaNone when the menu is closed without a choice.
TManagerMenuAction SelectManagerAction(TStore &AStore);
// The menu of a manager signed on without being clocked in: mmaClockedInUsers, mmaZRead or
// mmaNone.
TManagerMenuAction SelectEndOfDayManagerAction();
// True with ACount replaced by the confirmed count; false when cancelled.
bool EnterCashCount(const std::string &ATitle, const std::string &AIntroduction,
                    const std::string &ACurrencyCode, TCashCount &ACount);
// The amounts are shown in the base currency ACurrencyCode.
void ShowReadSummaryDialog(const std::string &ATitle, const TPosReadSummary &ASummary,
                           const std::string &ACurrencyCode);
// The reports print through APrinters.
void ShowReportsDialog(TStore &AStore, const TPrinterConnections &APrinters);
// True when the preferences were saved or the sales data was reset. The editor shows the state
// of ABackOffice and restarts APresence after a save.
bool EditPreferences(TStore &AStore, TBackOfficeLink &ABackOffice, TPeerPresence &APresence);
// Each true when an entry was committed under the clerk.
bool StockIn(TStore &AStore, int32_t AUserId, const std::string &AUserName);
bool Waste(TStore &AStore, int32_t AUserId, const std::string &AUserName);
bool TransferStock(TStore &AStore, int32_t AUserId, const std::string &AUserName);

// The information box a screen that has not been installed on this till shows in its place:
// AScreenName followed by " is not available on this till yet.".
void ShowScreenNotAvailable(const std::string &AScreenName);
// ShowScreenNotAvailable, then false: the answer of an entry procedure whose screen is not
// installed, as after a cancel.
bool ScreenNotInstalled(const std::string &AScreenName);
