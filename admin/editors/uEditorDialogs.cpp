// Entry procedures of the editors. The editors arrive one by one; until an editor is
// installed its entry procedure tells the clerk so and reports that nothing was stored, so
// the till carries on as after a cancel.
#include "uEditorDialogs.h"

#include "uAdminDialogs.h"

bool EditMenuLevels()
{
    return ScreenNotInstalled("Menu Levels");
}

bool EditPLUs()
{
    return ScreenNotInstalled("Edit PLUs");
}

bool EditAddons()
{
    return ScreenNotInstalled("Edit Addons");
}

bool EditOptionItems()
{
    return ScreenNotInstalled("Edit Option Items");
}

bool EditOptionMenus()
{
    return ScreenNotInstalled("Edit Option Menus");
}

bool EditRefundReasons()
{
    return ScreenNotInstalled("Refund Reasons");
}

bool EditOrderLocations()
{
    return ScreenNotInstalled("Order Locations");
}

bool EditTransferLocations()
{
    return ScreenNotInstalled("Transfer Locations");
}
