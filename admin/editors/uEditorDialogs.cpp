// The editors as the till opens them: each creates its window, shows it modally and frees it.
#include "uEditorDialogs.h"

#include "uAdminDialogs.h"
#include "uCardPaymentsEditor.h"
#include "uCatalogEditors.h"
#include "uClerkEditor.h"
#include "uKitchenPrinterEditor.h"
#include "uLayoutEditor.h"
#include "uPosDialogs.h"
#include "uReceiptSettingsEditor.h"
#include "uStore.h"

#include <QMessageBox>

namespace {

// Creates the editor with no owner, shows it modally and frees it; returns Modified.
template <typename TForm, typename... TArgs> bool ShowGridEditor(TStore &AStore, TArgs &&...AArgs)
{
    // The editor lives on the stack with no owner; the extra arguments follow the owner, matching
    // the modifier editor's constructor.
    TForm Editor(AStore, nullptr, std::forward<TArgs>(AArgs)...);
    // Blocks until the window is closed.
    Editor.exec();
    // Read while the editor still exists; it is destroyed when the function returns.
    return Editor.Modified();
}

} // namespace

TEditorDialogs::TEditorDialogs(TStore &AStore, const TPrinterConnections &APrinters,
                               const TSumUpTransportFactory &ASumUpTransport)
    : FStore(AStore), FPrinters(APrinters), FSumUpTransport(ASumUpTransport),
      FPrinting(AStore, APrinters)
{
}

bool TEditorDialogs::EditPageLayout(const std::string &APageCode,
                                    const std::string &APageTitle) const
{
    // The std::unique_ptr frees the window when this call returns.
    const std::unique_ptr<TfrmLayoutEditor> Editor =
        TfrmLayoutEditor::CreateEditor(FStore, APageCode, APageTitle);
    Editor->exec();
    // A stop of the till may hide the window without closing it; what was saved still counts.
    return Editor->SavedAny();
}

bool TEditorDialogs::EditClerks() const
{
    // Built with no owner, like the grid editors, and freed on return.
    TfrmClerkEditor Editor(FStore);
    Editor.exec();
    return Editor.Modified();
}

bool TEditorDialogs::EditReceiptSettings() const
{
    TfrmReceiptSettingsEditor Editor(FStore, FPrinters);
    Editor.exec();
    return Editor.Modified();
}

bool TEditorDialogs::EditKitchenPrinters() const
{
    TfrmKitchenPrinterEditor Editor(FStore, FPrinters);
    Editor.exec();
    return Editor.Modified();
}

bool TEditorDialogs::EditCardPayments() const
{
    TfrmCardPaymentsEditor Editor(FStore, FSumUpTransport);
    Editor.exec();
    return Editor.Modified();
}

bool TEditorDialogs::TestReceiptPrinter() const
{
    std::string Error;
    // When this fails, Error holds the message shown in the box below.
    if (FPrinting.PrintReceiptConnectionTest(Error)) {
        ShowTouchMessageBox(nullptr, QMessageBox::Information, "Test Receipt Printer",
                            "Test receipt printed.", QMessageBox::Ok);
        // True only when the test receipt printed.
        return true;
    }
    ShowTouchMessageBox(nullptr, QMessageBox::Critical, "Test Receipt Printer",
                        QString::fromStdString(Error), QMessageBox::Ok);
    return false;
}

bool TEditorDialogs::EditMenuLevels() const
{
    return ShowGridEditor<TfrmMenuLevelEditor>(FStore);
}

bool TEditorDialogs::EditPLUs() const
{
    return ShowGridEditor<TfrmPluEditor>(FStore);
}

bool TEditorDialogs::EditAddons() const
{
    // Add-ons and option items share one editor and model; the type, the caption "Addon" and the
    // prefix "ADD" are what set them apart.
    return ShowGridEditor<TfrmModifierEditor>(FStore, MODIFIER_TYPE_ADDON, "Addon", "ADD");
}

bool TEditorDialogs::EditOptionItems() const
{
    // Same editor as for add-ons, with its own type, caption and prefix.
    return ShowGridEditor<TfrmModifierEditor>(FStore, MODIFIER_TYPE_OPTION_ITEM, "Option Item",
                                              "OPT");
}

bool TEditorDialogs::EditOptionMenus() const
{
    return ShowGridEditor<TfrmOptionMenuEditor>(FStore);
}

bool TEditorDialogs::EditRefundReasons() const
{
    return ShowGridEditor<TfrmRefundReasonEditor>(FStore);
}

bool TEditorDialogs::EditOrderLocations() const
{
    return ShowGridEditor<TfrmOrderLocationEditor>(FStore);
}

bool TEditorDialogs::EditTransferLocations() const
{
    return ShowGridEditor<TfrmTransferLocationEditor>(FStore);
}
