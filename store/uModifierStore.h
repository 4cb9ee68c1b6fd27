// modifiers.db: add-ons and option menus.
// TStore owns this part; its statements run on the owner's single connection.
#pragma once

#include "uCatalogueRecords.h"
#include "uStore.h"

class TModifierStore : public TStorePart {
public:
    explicit TModifierStore(TStore &AStore) : TStorePart(AStore) {}

    // discounts
    bool ModifierAllowsDiscount(int32_t AModifierId);

    // modifiers and option menus
    // The active add-ons only.
    TPosModifierArray LoadActiveModifiers();
    // Every add-on, active or not.
    TPosModifierArray LoadAllModifiers();
    // An unknown type lists the add-ons.
    TPosModifierArray LoadAllModifiersByType(const std::string &AModifierType);
    // The product's active add-ons, by sort order then name ignoring case.
    TPosModifierArray LoadActiveModifiersForProduct(int32_t AProductId);
    // The product's active option menus, by sort order then id.
    TPosOptionMenuArray LoadActiveOptionMenusForProduct(int32_t AProductId);
    // The same for a product already read, which is not read again.
    TPosModifierArray LoadActiveModifiersForProduct(const TPosProduct &AProduct);
    TPosOptionMenuArray LoadActiveOptionMenusForProduct(const TPosProduct &AProduct);
    // The active option items of an active menu, by sort order then name ignoring case.
    TPosModifierArray LoadActiveOptionItemsForMenu(int32_t AOptionMenuId);
    bool FindModifier(int32_t AModifierId, TPosModifier &AModifier);
    // An update leaves the button colour and the stock held as they are.
    void SaveModifiers(const TPosModifierArray &AModifiers);
    TPosOptionMenuArray LoadAllOptionMenus();
    void SaveOptionMenus(const TPosOptionMenuArray &AMenus);
};
