// The catalogue's operations whose statements span the catalog and modifiers files: an
// open-price product renamed on its buttons, a product, modifier or option menu deleted with
// its buttons and the id lists naming it, the menu and modifier pages listed together, and a
// page's layout saved with its renames in one commit.
#include "uCatalogStore.h"
#include "uCatalogueRecords.h"
#include "uStore.h"
#include "uStoreShared.h"
#include "uStoreSql.h"

#include <utility>
#include <vector>

namespace {

constexpr TDbKind CATALOG = TDbKind::dbCatalog;
constexpr TDbKind MODIFIERS = TDbKind::dbModifiers;

// An id list column: comma-separated ids of modifiers or option menus. Table and column are
// our own constants.
struct TIdList {
    TDbKind Kind;
    const char *Table;
    const char *Column;
};
constexpr TIdList PRODUCT_OPTION_MENUS = {CATALOG, "products", "option_menu_ids"};
constexpr TIdList PRODUCT_MODIFIERS = {CATALOG, "products", "modifier_ids"};
constexpr TIdList OPTION_MENU_ITEMS = {MODIFIERS, "option_menus", "option_item_ids"};

// Rewrites every row whose id list changes when cleaned of ARemovedId, in one atomic write.
void RemoveIdFromList(TStore &AStore, const TIdList &AList, int32_t ARemovedId)
{
    if (ARemovedId <= 0)
        return;

    struct TChangedRow {
        int32_t Id;
        std::string Ids;
    };
    std::vector<TChangedRow> Changed;
    {
        // Every row is read before the write: a commit ends the result set.
        auto Query =
            AStore.Sql().OpenQuery(AList.Kind, std::string("SELECT id,") + AList.Column +
                                                   " AS reference_ids FROM " + AList.Table + ";");
        while (!Query->Eof()) {
            const std::string Stored = Query->AsString("reference_ids");
            std::string Cleaned = TStore::CsvReferencesWithoutId(Stored, ARemovedId);
            if (Cleaned != Stored)
                Changed.push_back({Query->AsInteger("id"), std::move(Cleaned)});
            Query->Next();
        }
    }
    if (Changed.empty())
        return;

    const std::string Update =
        std::string("UPDATE ") + AList.Table + " SET " + AList.Column + "=:p1 WHERE id=:p2;";
    TDbWriteScope Write(AStore, AList.Kind);
    for (const TChangedRow &Row : Changed)
        AStore.Sql().ExecSQLInTransaction(AList.Kind, Update, {Row.Ids, Row.Id});
    Write.Commit();
}

} // namespace

// --- products ---

void TStore::RenameOpenPriceProduct(int32_t AProductId, const std::string &AName)
{
    const std::string Name = ProductNameForOpenPrice(AName);
    if (AProductId <= 0 || Name.empty())
        return;
    if (Sql().QueryInteger(CATALOG, "SELECT COUNT(*) FROM products WHERE id=:p1 AND open_price=1;",
                           {AProductId}, 0) == 0)
        return;

    Sql().ExecSQL(CATALOG,
                  "UPDATE products SET name=:p1,price=0,current_stock=0,minimum_stock_level=0,"
                  "deduct_stock_when_sold=0,available_online=0 WHERE id=:p2 AND open_price=1;",
                  {Name, AProductId});
    // The button caption is the product name; a misc item carries no price or multiplier.
    for (const char *Table : {"menu_layout_buttons", "menu_buttons"})
        Sql().ExecSQL(CATALOG,
                      std::string("UPDATE ") + Table +
                          " SET caption=:p1,price_override=NULL,stock_multiplier=1 "
                          "WHERE product_id=:p2 AND UPPER(button_kind)='PRODUCT' AND EXISTS "
                          "(SELECT 1 FROM products p WHERE p.id=:p2 AND p.open_price=1);",
                      {Name, AProductId});
    // Product buttons on the modifier pages keep the product id in modifier_id.
    Sql().ExecSQL(TDbKind::dbModifiers,
                  "UPDATE modifier_buttons SET caption=:p1 "
                  "WHERE modifier_id=:p2 AND UPPER(button_kind)='PRODUCT';",
                  {Name, AProductId});
}

void TStore::DeleteProduct(int32_t AProductId)
{
    if (AProductId <= 0)
        return;
    // Its buttons in every file go with it in one commit.
    TDbWriteScope Write(*this, CATALOG);
    Sql().ExecSQL(CATALOG,
                  "DELETE FROM menu_layout_buttons WHERE product_id=:p1 "
                  "AND UPPER(button_kind)='PRODUCT';",
                  {AProductId});
    Sql().ExecSQL(CATALOG,
                  "DELETE FROM menu_buttons WHERE product_id=:p1 AND UPPER(button_kind)='PRODUCT';",
                  {AProductId});
    Sql().ExecSQL(TDbKind::dbModifiers,
                  "DELETE FROM modifier_buttons WHERE modifier_id=:p1 "
                  "AND UPPER(button_kind)='PRODUCT';",
                  {AProductId});
    // Bill and sale lines keep their own copies of the name and price.
    Sql().ExecSQL(CATALOG, "DELETE FROM products WHERE id=:p1;", {AProductId});
    Write.Commit();
}

// --- modifiers and option menus ---

std::string TStore::CsvReferencesWithoutId(const std::string &AValue, int32_t ARemovedId)
{
    std::vector<int32_t> Ids = ParseIdList(AValue);
    std::erase(Ids, ARemovedId);
    return JoinIdList(Ids);
}

void TStore::DeleteOptionMenu(int32_t AOptionMenuId)
{
    if (AOptionMenuId <= 0)
        return;
    // Its references in every file go with it in one commit.
    TDbWriteScope Write(*this, MODIFIERS);
    RemoveIdFromList(*this, PRODUCT_OPTION_MENUS, AOptionMenuId);
    Sql().ExecSQL(MODIFIERS, "DELETE FROM option_menus WHERE id=:p1;", {AOptionMenuId});
    Write.Commit();
}

void TStore::DeleteModifier(int32_t AModifierId)
{
    if (AModifierId <= 0)
        return;
    // Its references in every file go with it in one commit.
    TDbWriteScope Write(*this, MODIFIERS);
    // Both lists are cleaned whatever the type: an id may have been listed in the wrong one.
    RemoveIdFromList(*this, PRODUCT_MODIFIERS, AModifierId);
    RemoveIdFromList(*this, OPTION_MENU_ITEMS, AModifierId);
    // A modifier button keeps the modifier id in product_id.
    Sql().ExecSQL(TDbKind::dbCatalog,
                  "DELETE FROM menu_layout_buttons WHERE product_id=:p1 "
                  "AND UPPER(button_kind)='MODIFIER';",
                  {AModifierId});
    Sql().ExecSQL(
        TDbKind::dbCatalog,
        "DELETE FROM menu_buttons WHERE product_id=:p1 AND UPPER(button_kind)='MODIFIER';",
        {AModifierId});
    // Product buttons of the modifier pages share the modifier_id column and stay.
    Sql().ExecSQL(MODIFIERS,
                  "DELETE FROM modifier_buttons WHERE modifier_id=:p1 "
                  "AND UPPER(button_kind)='MODIFIER';",
                  {AModifierId});
    Sql().ExecSQL(MODIFIERS, "DELETE FROM modifiers WHERE id=:p1;", {AModifierId});
    Write.Commit();
}

// --- menu pages and the button grid ---

TPosMenuPageInfoArray TStore::LoadMenuPages()
{
    TPosMenuPageInfoArray Result;
    const std::pair<TDbKind, const char *> Sources[] = {
        {CATALOG, "SELECT page_code, title FROM menu_pages"},
        {TDbKind::dbModifiers, "SELECT page_code, title FROM modifier_pages"},
    };
    for (const auto &[Kind, Select] : Sources) {
        auto Query = Sql().OpenQuery(Kind, std::string(Select) + MENU_PAGE_ORDER + ";");
        while (!Query->Eof()) {
            Result.push_back({Query->AsString("page_code"), Query->AsString("title")});
            Query->Next();
        }
    }
    return Result;
}

void TStore::SaveButtonsLayoutWithRenames(const std::string &APageCode,
                                          const TPosActionButtonArray &AButtons,
                                          const TOpenPriceRenames &ARenames)
{
    Catalog().CheckButtonsLayout(APageCode, AButtons);
    TDbWriteScope Write(*this, CATALOG);
    for (const auto &[ProductId, Name] : ARenames)
        RenameOpenPriceProduct(ProductId, Name);
    Catalog().SaveButtonsLayout(APageCode, AButtons);
    Write.Commit();
}
