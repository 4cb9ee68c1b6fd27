// Modifiers and option menus: add-ons and option items in one table, option menus listing
// their option items, the per-product lists the till asks for, and the comma-separated id
// lists that name them (deletes that clean those lists are the store's, uStoreCatalog.cpp).
#include "uModifierStore.h"
#include "uCatalogStore.h"
#include "uCatalogueRecords.h"
#include "uStoreSql.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace {

// Both the modifiers table and the option_menus table are reached through this database kind.
constexpr TDbKind MODIFIERS = TDbKind::dbModifiers;

// The select has no FROM, so every caller appends its own FROM/WHERE/ORDER tail after the trailing
// space. The stock columns are cast to REAL so AsFloat reads them as reals.
const char *const MODIFIER_SELECT =
    "SELECT id, modifier_type, modifier_code, name, price_delta, tax_rate, button_color, "
    "CAST(current_stock AS REAL) AS current_stock, "
    "CAST(minimum_stock_level AS REAL) AS minimum_stock_level, deduct_stock_when_sold, "
    "allow_negative_stock, allow_discount, sort_order, is_active ";

// Unlike MODIFIER_SELECT, this one already names its table, so callers append only a WHERE or
// ORDER BY tail.
const char *const OPTION_MENU_SELECT =
    "SELECT id, menu_code, name, option_item_ids, sort_order, is_active FROM option_menus ";

// Anything but an option item is an add-on.
std::string NormalizeModifierType(const std::string &AValue)
{
    // Trimming and upper-casing come first, so a lower-case option-item type still matches. A
    // blank, unknown or misspelt type is stored and queried as MODIFIER_TYPE_ADDON.
    const std::string Type = UpperText(TrimText(AValue));
    return Type == MODIFIER_TYPE_OPTION_ITEM ? Type : std::string(MODIFIER_TYPE_ADDON);
}

// Flag columns come back as integers, and any nonzero value counts as true. The price goes through
// FieldCurrency instead of AsFloat.
TPosModifier ReadModifier(const TSqlQuery &AQuery)
{
    TPosModifier Modifier;
    Modifier.Id = AQuery.AsInteger("id");
    Modifier.ModifierType = AQuery.AsString("modifier_type");
    Modifier.ModifierCode = AQuery.AsString("modifier_code");
    Modifier.Name = AQuery.AsString("name");
    Modifier.PriceDelta = FieldCurrency(AQuery, "price_delta");
    Modifier.TaxRate = AQuery.AsFloat("tax_rate");
    Modifier.ButtonColor = AQuery.AsString("button_color");
    Modifier.CurrentStock = AQuery.AsFloat("current_stock");
    Modifier.MinimumStockLevel = AQuery.AsFloat("minimum_stock_level");
    Modifier.DeductStockWhenSold = AQuery.AsInteger("deduct_stock_when_sold") != 0;
    Modifier.AllowNegativeStock = AQuery.AsInteger("allow_negative_stock") != 0;
    Modifier.AllowDiscount = AQuery.AsInteger("allow_discount") != 0;
    Modifier.SortOrder = AQuery.AsInteger("sort_order");
    Modifier.IsActive = AQuery.AsInteger("is_active") != 0;
    return Modifier;
}

TPosOptionMenu ReadOptionMenu(const TSqlQuery &AQuery)
{
    TPosOptionMenu Menu;
    Menu.Id = AQuery.AsInteger("id");
    Menu.MenuCode = AQuery.AsString("menu_code");
    Menu.Name = AQuery.AsString("name");
    Menu.OptionItemIds = AQuery.AsString("option_item_ids");
    Menu.SortOrder = AQuery.AsInteger("sort_order");
    Menu.IsActive = AQuery.AsInteger("is_active") != 0;
    return Menu;
}

// The tail supplies FROM, WHERE and ORDER BY. Rows are returned in the query's order with no
// further sorting.
TPosModifierArray LoadModifierList(TStore &AStore, const std::string &ATail,
                                   const TDbParams &AParams = {})
{
    TPosModifierArray Result;
    auto Query = AStore.Sql().OpenQuery(MODIFIERS, MODIFIER_SELECT + ATail, AParams);
    while (!Query->Eof()) {
        Result.push_back(ReadModifier(*Query));
        Query->Next();
    }
    return Result;
}

// The listed modifiers that exist, are active and have the wanted type, sorted for the till.
TPosModifierArray ActiveModifiersOfList(TStore &AStore, const std::string &AIdList,
                                        const char *AModifierType)
{
    // Each id costs one FindModifier query. Missing, inactive or wrong-type ids are dropped
    // without error, and ParseIdList has already removed duplicates.
    TPosModifierArray Result;
    for (const int32_t Id : ParseIdList(AIdList)) {
        TPosModifier Modifier;
        if (AStore.Modifiers().FindModifier(Id, Modifier) && Modifier.IsActive &&
            SameTextIgnoringCase(Modifier.ModifierType, AModifierType))
            Result.push_back(std::move(Modifier));
    }
    std::stable_sort(Result.begin(), Result.end(),
                     [](const TPosModifier &ALeft, const TPosModifier &ARight) {
                         if (ALeft.SortOrder != ARight.SortOrder)
                             return ALeft.SortOrder < ARight.SortOrder;
                         // Ties in sort order fall back to the lower-cased name. stable_sort keeps
                         // the list's own order for names that compare equal.
                         return LowerText(ALeft.Name) < LowerText(ARight.Name);
                     });
    return Result;
}

} // namespace

// --- id lists ---

std::vector<int32_t> ParseIdList(const std::string &AText)
{
    std::vector<int32_t> Result;
    size_t Start = 0;
    // The loop runs while Start is at most the size, so the entry after a trailing comma is also
    // visited. An empty text yields one empty entry, which is skipped.
    while (Start <= AText.size()) {
        size_t End = AText.find(',', Start);
        if (End == std::string::npos)
            End = AText.size();
        std::string Entry = TrimText(AText.substr(Start, End - Start));
        // Only one leading '+' is removed, so "++5" still fails to parse. Example: " 3,
        // +7,x,3,0,-2" gives {3,7}. Here "x" fails to parse, the second 3 is a duplicate, and 0
        // and -2 are not positive.
        if (!Entry.empty() && Entry.front() == '+')
            Entry.erase(0, 1);
        int32_t Id = 0;
        const char *First = Entry.data();
        const char *Last = First + Entry.size();
        const auto [Stop, Error] = std::from_chars(First, Last, Id);
        // Inner spaces ("7 8") leave Stop short of Last, and out-of-range numbers set Error, so
        // both entries are dropped instead of being partly read.
        const bool WholeNumber = !Entry.empty() && Error == std::errc() && Stop == Last;
        if (WholeNumber && Id > 0 && std::find(Result.begin(), Result.end(), Id) == Result.end())
            Result.push_back(Id);
        // When End is the text's size, Start passes it and the loop ends.
        Start = End + 1;
    }
    return Result;
}

// Ids are written as given, without spaces, dedupe or filtering, and an empty vector gives an
// empty string. ParseIdList reads the result back unchanged when the ids are positive and unique.
std::string JoinIdList(const std::vector<int32_t> &AIds)
{
    std::string Result;
    for (const int32_t Id : AIds) {
        if (!Result.empty())
            Result += ',';
        Result += std::to_string(Id);
    }
    return Result;
}

// --- reading ---

TPosModifierArray TModifierStore::LoadActiveModifiers()
{
    // Only active add-ons are returned, because option items are excluded by the literal type in
    // the WHERE clause.
    return LoadModifierList(FStore, "FROM modifiers WHERE modifier_type='ADDON' AND is_active=1 "
                                    "ORDER BY sort_order, name;");
}

TPosModifierArray TModifierStore::LoadAllModifiers()
{
    // Inactive add-ons are included, while option items never are.
    return LoadAllModifiersByType(MODIFIER_TYPE_ADDON);
}

TPosModifierArray TModifierStore::LoadAllModifiersByType(const std::string &AModifierType)
{
    // Normalising the type means any request that is not an option item lists add-ons.
    return LoadModifierList(FStore,
                            "FROM modifiers WHERE modifier_type=:p1 "
                            "ORDER BY sort_order, name;",
                            {NormalizeModifierType(AModifierType)});
}

TPosModifierArray TModifierStore::LoadActiveModifiersForProduct(int32_t AProductId)
{
    TPosProduct Product;
    // An unknown product yields an empty list instead of an error.
    if (!FStore.Catalog().FindProduct(AProductId, Product))
        return {};
    return LoadActiveModifiersForProduct(Product);
}

TPosModifierArray TModifierStore::LoadActiveModifiersForProduct(const TPosProduct &AProduct)
{
    // The product's own ModifierIds list decides which add-ons appear; ActiveModifiersOfList
    // filters and sorts them.
    return ActiveModifiersOfList(FStore, AProduct.ModifierIds, MODIFIER_TYPE_ADDON);
}

TPosOptionMenuArray TModifierStore::LoadActiveOptionMenusForProduct(int32_t AProductId)
{
    TPosProduct Product;
    if (!FStore.Catalog().FindProduct(AProductId, Product))
        return {};
    return LoadActiveOptionMenusForProduct(Product);
}

TPosOptionMenuArray TModifierStore::LoadActiveOptionMenusForProduct(const TPosProduct &AProduct)
{
    TPosOptionMenuArray Result;
    for (const int32_t Id : ParseIdList(AProduct.OptionMenuIds)) {
        // One query runs per listed id, and a menu that is missing or inactive is skipped without
        // error.
        auto Query = Sql().OpenQuery(
            MODIFIERS, std::string(OPTION_MENU_SELECT) + "WHERE id=:p1 AND is_active=1 LIMIT 1;",
            {Id});
        if (!Query->Eof())
            Result.push_back(ReadOptionMenu(*Query));
    }
    // Menus are asked in a fixed order: by sort order, then by id (not by name).
    std::stable_sort(Result.begin(), Result.end(),
                     [](const TPosOptionMenu &ALeft, const TPosOptionMenu &ARight) {
                         if (ALeft.SortOrder != ARight.SortOrder)
                             return ALeft.SortOrder < ARight.SortOrder;
                         return ALeft.Id < ARight.Id;
                     });
    return Result;
}

TPosModifierArray TModifierStore::LoadActiveOptionItemsForMenu(int32_t AOptionMenuId)
{
    const std::string ItemIds = Sql().QueryString(MODIFIERS,
                                                  "SELECT option_item_ids FROM option_menus "
                                                  "WHERE id=:p1 AND is_active=1 LIMIT 1;",
                                                  {AOptionMenuId}, "");
    // A blank or whitespace-only list returns early, so no modifier lookups run.
    if (TrimText(ItemIds).empty())
        return {};
    return ActiveModifiersOfList(FStore, ItemIds, MODIFIER_TYPE_OPTION_ITEM);
}

bool TModifierStore::FindModifier(int32_t AModifierId, TPosModifier &AModifier)
{
    // The output is reset first, so on a false return the caller holds a default record, not stale
    // data.
    AModifier = TPosModifier();
    auto Query = Sql().OpenQuery(
        MODIFIERS, std::string(MODIFIER_SELECT) + "FROM modifiers WHERE id=:p1 LIMIT 1;",
        {AModifierId});
    if (Query->Eof())
        return false;
    AModifier = ReadModifier(*Query);
    return true;
}

TPosOptionMenuArray TModifierStore::LoadAllOptionMenus()
{
    TPosOptionMenuArray Result;
    auto Query =
        Sql().OpenQuery(MODIFIERS, std::string(OPTION_MENU_SELECT) + "ORDER BY sort_order, name;");
    while (!Query->Eof()) {
        Result.push_back(ReadOptionMenu(*Query));
        Query->Next();
    }
    return Result;
}

// --- saving ---

void TModifierStore::SaveModifiers(const TPosModifierArray &AModifiers)
{
    for (size_t Index = 0; Index < AModifiers.size(); ++Index) {
        const TPosModifier &Modifier = AModifiers[Index];
        const std::string Type = NormalizeModifierType(Modifier.ModifierType);
        const std::string Code = TrimText(Modifier.ModifierCode);
        const std::string Name = TrimText(Modifier.Name);
        if (Modifier.Id == 0) {
            int32_t SortOrder = Modifier.SortOrder;
            // A new modifier with a sort order below 1 takes one past the highest stored value,
            // and COALESCE makes this 1 on an empty table. The query reruns for each insert, so
            // two such rows after a stored maximum of 4 get 5 and 6.
            if (SortOrder < 1)
                SortOrder = Sql().QueryInteger(
                    MODIFIERS, "SELECT COALESCE(MAX(sort_order), 0) + 1 FROM modifiers;", {}, 1);
            // The default colour applies only to inserts; the UPDATE below never writes
            // button_color, so an edit keeps the stored colour.
            const std::string ButtonColor = TrimText(Modifier.ButtonColor).empty()
                                                ? std::string(PRODUCT_BUTTON_COLOR)
                                                : Modifier.ButtonColor;
            Sql().ExecSQL(
                MODIFIERS,
                "INSERT INTO modifiers (modifier_type, modifier_code, name, price_delta, "
                "tax_rate, button_color, current_stock, minimum_stock_level, "
                "deduct_stock_when_sold, allow_negative_stock, allow_discount, sort_order, "
                "is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11,:p12,:p13);",
                {Type, Code, Name, Modifier.PriceDelta, Modifier.TaxRate, ButtonColor,
                 Modifier.CurrentStock, Modifier.MinimumStockLevel, Modifier.DeductStockWhenSold,
                 Modifier.AllowNegativeStock, Modifier.AllowDiscount, SortOrder,
                 Modifier.IsActive});
            continue;
        }
        // An existing row with a sort order below 1 takes its 1-based array position instead, so
        // the third element with SortOrder 0 is saved as 3.
        const int32_t SortOrder =
            Modifier.SortOrder >= 1 ? Modifier.SortOrder : static_cast<int32_t>(Index) + 1;
        // The stock held moves only through sales and stock movements, never through an edit.
        Sql().ExecSQL(MODIFIERS,
                      "UPDATE modifiers SET modifier_type=:p1, modifier_code=:p2, name=:p3, "
                      "price_delta=:p4, tax_rate=:p5, minimum_stock_level=:p6, "
                      "deduct_stock_when_sold=:p7, allow_negative_stock=:p8, allow_discount=:p9, "
                      "sort_order=:p10, is_active=:p11 WHERE id=:p12;",
                      {Type, Code, Name, Modifier.PriceDelta, Modifier.TaxRate,
                       Modifier.MinimumStockLevel, Modifier.DeductStockWhenSold,
                       Modifier.AllowNegativeStock, Modifier.AllowDiscount, SortOrder,
                       Modifier.IsActive, Modifier.Id});
    }
}

void TModifierStore::SaveOptionMenus(const TPosOptionMenuArray &AMenus)
{
    for (size_t Index = 0; Index < AMenus.size(); ++Index) {
        const TPosOptionMenu &Menu = AMenus[Index];
        // Option menus use the position fallback for both inserts and updates. The item id list is
        // stored as trimmed text without being parsed or checked against the modifiers.
        const int32_t SortOrder =
            Menu.SortOrder >= 1 ? Menu.SortOrder : static_cast<int32_t>(Index) + 1;
        const std::string Code = UpperText(TrimText(Menu.MenuCode));
        const std::string Name = TrimText(Menu.Name);
        const std::string ItemIds = TrimText(Menu.OptionItemIds);
        if (Menu.Id == 0)
            Sql().ExecSQL(MODIFIERS,
                          "INSERT INTO option_menus (menu_code, name, option_item_ids, sort_order, "
                          "is_active) VALUES (:p1,:p2,:p3,:p4,:p5);",
                          {Code, Name, ItemIds, SortOrder, Menu.IsActive});
        else
            Sql().ExecSQL(MODIFIERS,
                          "UPDATE option_menus SET menu_code=:p1, name=:p2, option_item_ids=:p3, "
                          "sort_order=:p4, is_active=:p5 WHERE id=:p6;",
                          {Code, Name, ItemIds, SortOrder, Menu.IsActive, Menu.Id});
    }
}

bool TModifierStore::ModifierAllowsDiscount(int32_t AModifierId)
{
    // Any nonzero stored allow_discount counts as allowed.
    return Sql().QueryInteger(TDbKind::dbModifiers,
                              "SELECT allow_discount FROM modifiers WHERE id=:p1 LIMIT 1;",
                              {AModifierId}, 1) != 0;
}
