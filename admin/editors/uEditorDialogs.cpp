// Entry procedures of the editors. Until an editor is installed its entry procedure tells the
// clerk so and reports that nothing was stored, so the till carries on as after a cancel.
#include "uEditorDialogs.h"

#include "uAdminDialogs.h"
#include "uCatalogEditors.h"
#include "uDbManager.h"

bool EditMenuLevels()
{
    return ShowGridEditor<TfrmMenuLevelEditor>();
}

bool EditPLUs()
{
    return ShowGridEditor<TfrmPluEditor>();
}

bool EditAddons()
{
    return ShowGridEditor<TfrmModifierEditor>(MODIFIER_TYPE_ADDON, "Addon", "ADD");
}

bool EditOptionItems()
{
    return ShowGridEditor<TfrmModifierEditor>(MODIFIER_TYPE_OPTION_ITEM, "Option Item", "OPT");
}

bool EditOptionMenus()
{
    return ShowGridEditor<TfrmOptionMenuEditor>();
}

bool EditRefundReasons()
{
    return ShowGridEditor<TfrmRefundReasonEditor>();
}

bool EditOrderLocations()
{
    return ShowGridEditor<TfrmOrderLocationEditor>();
}

bool EditTransferLocations()
{
    return ShowGridEditor<TfrmTransferLocationEditor>();
}
