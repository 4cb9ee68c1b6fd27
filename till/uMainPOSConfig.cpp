// The configuration menu's actions: each editor or stock entry the admin menu offers, and
// what the session says the till brings up to date when one of them reports that something
// was stored, or when the back office deployed a configuration.
#include "uMainPOS.h"

#include "uCatalogStore.h"
#include "uEditorDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QApplication>
#include <QTimer>

namespace {

// How often a deployment waits for the dialog in front of the screen to close.
constexpr int DEPLOYED_CONFIGURATION_RETRY_MS = 500;

} // namespace

void TfrmMainPOS::RunAdminAction(TAdminMenuAction AAction)
{
    // A procedure that answers false stored nothing: the screen stays as it was.
    const auto Saved = [this](bool AStored, TEditorKind AEditor) {
        if (AStored)
            ShowEditorSaved(AEditor);
    };
    const TClerkSession &Clerk = FSale.Clerk();
    switch (AAction) {
    case amaNone:
        return;
    case amaPreferences:
        return Saved(EditPreferences(FStore, FServices.BackOffice(), FServices.Presence()),
                     ekPreferences);
    case amaEditClerks:
        return Saved(FEditors.EditClerks() && RefreshSignedOnClerk(), ekClerks);
    case amaRefundReasons:
        return Saved(FEditors.EditRefundReasons(), ekRefundReasons);
    case amaOrderLocations:
        return Saved(FEditors.EditOrderLocations(), ekOrderLocations);
    case amaMenuLevels:
        return Saved(FEditors.EditMenuLevels(), ekMenuLevels);
    case amaStockIn:
        return Saved(StockIn(FStore, Clerk.UserId, Clerk.UserName), ekStockIn);
    case amaWaste:
        return Saved(Waste(FStore, Clerk.UserId, Clerk.UserName), ekWaste);
    case amaTransferStock:
        return Saved(TransferStock(FStore, Clerk.UserId, Clerk.UserName), ekTransferStock);
    case amaTransferLocations:
        return Saved(FEditors.EditTransferLocations(), ekTransferLocations);
    case amaEditPLUs:
        return Saved(FEditors.EditPLUs(), ekPlus);
    case amaEditAddons:
        return Saved(FEditors.EditAddons(), ekAddOns);
    case amaEditOptionItems:
        return Saved(FEditors.EditOptionItems(), ekOptionItems);
    case amaEditOptionMenus:
        return Saved(FEditors.EditOptionMenus(), ekOptionMenus);
    case amaReceiptSettings:
        return Saved(FEditors.EditReceiptSettings(), ekReceiptSettings);
    case amaTestReceiptPrinter:
        return Saved(FEditors.TestReceiptPrinter(), ekTestReceiptPrinter);
    case amaCardPayments:
        return Saved(FEditors.EditCardPayments(), ekCardPayments);
    case amaKitchenPrinters:
        return Saved(FEditors.EditKitchenPrinters(), ekKitchenPrinters);
    case amaEditLayout:
        OpenLayoutEditor();
        return;
    }
}

void TfrmMainPOS::ShowEditorSaved(TEditorKind AEditor)
{
    const TEditorSaved Saved = TSaleStaff::EditorSaved(AEditor);
    if (Saved.DefaultPage)
        FCurrentPageCode = FStore.Catalog().GetDefaultPageCode();
    if (Saved.ReloadPage)
        SetCurrentPage(FCurrentPageCode);
    if (Saved.ReloadBill)
        RefreshCurrentBill();
    if (Saved.CardFooter)
        UpdateCardProviderFooter();
    ObeyOutcome(Saved.Outcome);
}

bool TfrmMainPOS::RefreshSignedOnClerk()
{
    const TSaleOutcome Outcome = FSale.Staff().ReloadEditedClerk();
    ShowOutcome(Outcome);
    UpdateHeader();
    UpdateContext();
    return Outcome.Done;
}

void TfrmMainPOS::OpenLayoutEditor()
{
    const TSaleDraw Allowed = FSale.Staff().Check(scLayoutEditor, CurrentPreferences(), FDialogs);
    DrawSale(Allowed);
    if (!Allowed.Outcome.Done)
        return;
    if (!FEditors.EditPageLayout(FCurrentPageCode, FStore.Catalog().GetPageTitle(FCurrentPageCode)))
        return;
    ShowOutcome(TSaleStaff::LayoutSaved(FStore.Catalog().GetPageTitle(FCurrentPageCode)));
    SetCurrentPage(FCurrentPageCode);
}

void TfrmMainPOS::ShowDeployedConfigurationSoon()
{
    // The answer is applied inside a sync tick, which may run under an open dialog whose
    // tile or bill must not change beneath it.
    DeployedConfigurationTimer->start(0);
}

void TfrmMainPOS::ShowDeployedConfiguration()
{
    if (FDestroying)
        return;
    if (QApplication::activeModalWidget()) {
        DeployedConfigurationTimer->start(DEPLOYED_CONFIGURATION_RETRY_MS);
        return;
    }
    // Any page may be gone or changed: the menu starts again at its default page, as after
    // the menu levels were edited here, with the bill and captions read afresh.
    FCurrentPageCode = FStore.Catalog().GetDefaultPageCode();
    SetCurrentPage(FCurrentPageCode);
    RefreshCurrentBill();
    UpdateCardProviderFooter();
    UpdateHeader();
    UpdateContext();
}
