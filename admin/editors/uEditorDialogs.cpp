// Entry procedures of the editors. Until an editor is installed its entry procedure tells the
// clerk so and reports that nothing was stored, so the till carries on as after a cancel.
#include "uEditorDialogs.h"

#include "uAdminDialogs.h"
#include "uCatalogEditors.h"
#include "uStore.h"

bool EditMenuLevels(TStore &AStore)
{
    return ShowGridEditor<TfrmMenuLevelEditor>(AStore);
}

bool EditPLUs(TStore &AStore)
{
    return ShowGridEditor<TfrmPluEditor>(AStore);
}

bool EditAddons(TStore &AStore)
{
    return ShowGridEditor<TfrmModifierEditor>(AStore, MODIFIER_TYPE_ADDON, "Addon", "ADD");
}

bool EditOptionItems(TStore &AStore)
{
    return ShowGridEditor<TfrmModifierEditor>(AStore, MODIFIER_TYPE_OPTION_ITEM, "Option Item",
                                              "OPT");
}

bool EditOptionMenus(TStore &AStore)
{
    return ShowGridEditor<TfrmOptionMenuEditor>(AStore);
}

bool EditRefundReasons(TStore &AStore)
{
    return ShowGridEditor<TfrmRefundReasonEditor>(AStore);
}

bool EditOrderLocations(TStore &AStore)
{
    return ShowGridEditor<TfrmOrderLocationEditor>(AStore);
}

bool EditTransferLocations(TStore &AStore)
{
    return ShowGridEditor<TfrmTransferLocationEditor>(AStore);
}
