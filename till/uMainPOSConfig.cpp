// The configuration menu's actions: each editor or stock entry the admin menu offers, and
// what the till brings up to date when one of them reports that something was stored.
#include "uMainPOS.h"

#include "uCatalogStore.h"
#include "uEditorDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

void TfrmMainPOS::RunAdminAction(TAdminMenuAction AAction)
{
    // A procedure that answers false stored nothing: the screen stays as it was.
    const auto Saved = [this](const char *ATitle) { ShowMessageBar(ATitle, ""); };
    // The catalogue changed under the grid and the bill.
    const auto ReloadPageAndBill = [this] {
        SetCurrentPage(FCurrentPageCode);
        RefreshCurrentBill();
    };
    switch (AAction) {
    case amaNone:
        return;
    case amaPreferences:
        if (!EditPreferences(FStore, FServices.BackOffice(), FServices.Presence()))
            return;
        RefreshCurrentBill();
        FServices.BackOffice().RequestSync();
        return Saved("PREFERENCES SAVED");
    case amaEditClerks:
        if (EditClerks(FStore) && RefreshSignedOnClerk())
            Saved("CLERKS UPDATED");
        return;
    case amaRefundReasons:
        if (EditRefundReasons(FStore))
            Saved("REFUND REASONS SAVED");
        return;
    case amaOrderLocations:
        if (EditOrderLocations(FStore))
            Saved("ORDER LOCATIONS SAVED");
        return;
    case amaMenuLevels:
        if (!EditMenuLevels(FStore))
            return;
        FCurrentPageCode = FStore.Catalog().GetDefaultPageCode();
        SetCurrentPage(FCurrentPageCode);
        return Saved("MENU LEVELS SAVED");
    case amaStockIn:
        if (!StockIn(FStore, FSale.Clerk().UserId, FSale.Clerk().UserName))
            return;
        ReloadPageAndBill();
        return Saved("STOCK IN COMMITTED");
    case amaWaste:
        if (!Waste(FStore, FSale.Clerk().UserId, FSale.Clerk().UserName))
            return;
        ReloadPageAndBill();
        return Saved("WASTE COMMITTED");
    case amaTransferStock:
        if (!TransferStock(FStore, FSale.Clerk().UserId, FSale.Clerk().UserName))
            return;
        ReloadPageAndBill();
        return Saved("TRANSFER COMMITTED");
    case amaTransferLocations:
        if (EditTransferLocations(FStore))
            Saved("TRANSFER LOCATIONS SAVED");
        return;
    case amaEditPLUs:
        if (!EditPLUs(FStore))
            return;
        ReloadPageAndBill();
        return Saved("PLUS UPDATED");
    case amaEditAddons:
        if (!EditAddons(FStore))
            return;
        ReloadPageAndBill();
        FServices.BackOffice().RequestSync();
        return Saved("ADDONS UPDATED");
    case amaEditOptionItems:
        if (!EditOptionItems(FStore))
            return;
        ReloadPageAndBill();
        FServices.BackOffice().RequestSync();
        return Saved("OPTION ITEMS UPDATED");
    case amaEditOptionMenus:
        if (!EditOptionMenus(FStore))
            return;
        ReloadPageAndBill();
        FServices.BackOffice().RequestSync();
        return Saved("OPTION MENUS UPDATED");
    case amaReceiptSettings:
        if (EditReceiptSettings(FStore, FServices.Printers()))
            Saved("RECEIPT SETTINGS SAVED");
        return;
    case amaTestReceiptPrinter:
        if (TestReceiptPrinter(FStore, FServices.Printers()))
            Saved("TEST RECEIPT PRINTED");
        return;
    case amaCardPayments:
        if (!EditCardPayments(FStore, FServices.SumUpTransport()))
            return;
        UpdateCardProviderFooter();
        FServices.BackOffice().RequestSync();
        return Saved("CARD PAYMENT SETTINGS SAVED");
    case amaKitchenPrinters:
        if (EditKitchenPrinters(FStore, FServices.Printers()))
            Saved("KITCHEN PRINTERS SAVED");
        return;
    case amaEditLayout:
        OpenLayoutEditor();
        return;
    }
}

bool TfrmMainPOS::RefreshSignedOnClerk()
{
    const TSaleOutcome Outcome = FSale.ReloadEditedClerk();
    ShowOutcome(Outcome);
    UpdateHeader();
    UpdateContext();
    return Outcome.Done;
}

void TfrmMainPOS::OpenLayoutEditor()
{
    if (!ShowRefusal(FSale.CheckLayoutEditor()))
        return;
    if (!EditPageLayout(FStore, FCurrentPageCode, FStore.Catalog().GetPageTitle(FCurrentPageCode)))
        return;
    ShowMessageBar("LAYOUT SAVED", FStore.Catalog().GetPageTitle(FCurrentPageCode));
    SetCurrentPage(FCurrentPageCode);
}
