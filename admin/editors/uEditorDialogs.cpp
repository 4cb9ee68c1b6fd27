// Entry procedures of the editors. The editors arrive one by one; until an editor is
// installed its entry procedure tells the clerk so and reports that nothing was stored, so
// the till carries on as after a cancel.
#include "uEditorDialogs.h"

#include "uAdminDialogs.h"

namespace {

bool NotInstalled(const std::string &AScreenName)
{
    ShowScreenNotAvailable(AScreenName);
    return false;
}

} // namespace

bool EditPageLayout(const std::string &APageCode, const std::string &APageTitle)
{
    (void)APageCode;
    (void)APageTitle;
    return NotInstalled("Edit Layout");
}

bool EditClerks()
{
    return NotInstalled("Edit Clerks");
}

bool EditMenuLevels()
{
    return NotInstalled("Menu Levels");
}

bool EditPLUs()
{
    return NotInstalled("Edit PLUs");
}

bool EditAddons()
{
    return NotInstalled("Edit Addons");
}

bool EditOptionItems()
{
    return NotInstalled("Edit Option Items");
}

bool EditOptionMenus()
{
    return NotInstalled("Edit Option Menus");
}

bool EditRefundReasons()
{
    return NotInstalled("Refund Reasons");
}

bool EditOrderLocations()
{
    return NotInstalled("Order Locations");
}

bool EditTransferLocations()
{
    return NotInstalled("Transfer Locations");
}

bool EditReceiptSettings()
{
    return NotInstalled("Receipt Settings");
}

bool EditKitchenPrinters()
{
    return NotInstalled("Kitchen Printers");
}

bool EditCardPayments()
{
    return NotInstalled("Card Payments");
}

bool TestReceiptPrinter()
{
    return NotInstalled("Test Receipt Printer");
}
