// Entry procedures of the editors. Until an editor is installed its entry procedure tells the
// clerk so and reports that nothing was stored, so the till carries on as after a cancel.
#include "uEditorDialogs.h"

#include "uAdminDialogs.h"
#include "uCatalogEditors.h"
#include "uDbManager.h"

bool EditMenuLevels(TDbManager &AStore)
{
    return ShowGridEditor<TfrmMenuLevelEditor>(AStore);
}

bool EditPLUs(TDbManager &AStore)
{
    return ShowGridEditor<TfrmPluEditor>(AStore);
}

bool EditAddons(TDbManager &AStore)
{
    return ShowGridEditor<TfrmModifierEditor>(AStore, MODIFIER_TYPE_ADDON, "Addon", "ADD");
}

bool EditOptionItems(TDbManager &AStore)
{
    return ShowGridEditor<TfrmModifierEditor>(AStore, MODIFIER_TYPE_OPTION_ITEM, "Option Item",
                                              "OPT");
}

bool EditOptionMenus(TDbManager &AStore)
{
    return ShowGridEditor<TfrmOptionMenuEditor>(AStore);
}

bool EditRefundReasons(TDbManager &AStore)
{
    return ShowGridEditor<TfrmRefundReasonEditor>(AStore);
}

bool EditOrderLocations(TDbManager &AStore)
{
    return ShowGridEditor<TfrmOrderLocationEditor>(AStore);
}

bool EditTransferLocations(TDbManager &AStore)
{
    return ShowGridEditor<TfrmTransferLocationEditor>(AStore);
}
