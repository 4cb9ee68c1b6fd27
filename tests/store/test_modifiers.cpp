// Modifiers and option menus: the id-list rule, the per-product lists the till asks for,
// saves, and deletes that clean every id list in one write per table.
#include "uModifierStore.h"
#include "uTestSupport.h"

#include <string>

namespace {

// Lists the records' ids in their returned order, joined as JoinIdList joins them, so that an
// order compares as text such as "4,2".
template <typename TRecord> std::string IdsOf(const std::vector<TRecord> &ARecords)
{
    std::vector<int32_t> Ids;
    for (const TRecord &Record : ARecords)
        Ids.push_back(Record.Id);
    return JoinIdList(Ids);
}

// Entries are trimmed. Text, zero, negatives, fractions such as "1.5", inner spaces such as "4 2",
// values beyond 32 bits and repeats of an id already taken are all dropped. A leading plus and a
// leading zero are accepted, so "+7, 08" gives "7,8".
TEST(TIdListTest, EntriesAreTrimmedAndOnlyNewPositiveWholeNumbersCount)
{
    const struct {
        const char *Text;
        const char *Ids;
    } Cases[] = {
        {"", ""},       {" 4, x,2,4 ,0,-1", "4,2"}, {",,9,", "9"},          {"1.5,3", "3"},
        {"4 2,5", "5"}, {"+7, 08", "7,8"},          {"99999999999,6", "6"},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(JoinIdList(ParseIdList(Case.Text)), Case.Ids) << '"' << Case.Text << '"';
}

// Every copy of the removed id goes. The rest is tidied the same way even when the id is absent,
// so "2, 3" becomes "2,3" and "x" is dropped from "3,5,5,x,7".
TEST(TIdListTest, CleaningDropsTheRemovedIdAndTidiesTheRest)
{
    const struct {
        const char *Text;
        int32_t Removed;
        const char *Cleaned;
    } Cases[] = {
        {"3,5,5,x,7", 5, "3,7"},
        {"5", 5, ""},
        {"1, 5,5,9", 5, "1,9"},
        {"2, 3", 5, "2,3"},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(TStore::CsvReferencesWithoutId(Case.Text, Case.Removed), Case.Cleaned)
            << '"' << Case.Text << '"';
}

class TModifiersTest : public TStoreTest {
protected:
    // Writes the row directly with an explicit id and the code "M" plus that id. This lets tests
    // plant lower-case types and inactive rows that a save would normalise.
    void AddModifier(int32_t AId, const std::string &AType, const std::string &AName,
                     int32_t ASortOrder, bool AActive = true)
    {
        Store().Sql().ExecSQL(MODIFIERS,
                              "INSERT INTO modifiers (id, modifier_type, modifier_code, name, "
                              "sort_order, is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p6);",
                              {AId, AType, "M" + std::to_string(AId), AName, ASortOrder, AActive});
    }

    void AddOptionMenu(int32_t AId, const std::string &AItemIds, int32_t ASortOrder,
                       bool AActive = true)
    {
        Store().Sql().ExecSQL(
            MODIFIERS,
            "INSERT INTO option_menus (id, menu_code, name, option_item_ids, "
            "sort_order, is_active) VALUES (:p1,:p2,:p3,:p4,:p5,:p6);",
            {AId, "MENU" + std::to_string(AId), "Menu", AItemIds, ASortOrder, AActive});
    }

    // The counter gives each product a unique PLU, which is used to look up its new id; 0 means
    // the row was not found.
    int32_t AddProduct(const std::string &AModifierIds, const std::string &AOptionMenuIds = "")
    {
        const std::string Code = "P" + std::to_string(++FProductCount);
        Store().Sql().ExecSQL(CATALOG,
                              "INSERT INTO products (plu_code, name, price, modifier_ids, "
                              "option_menu_ids) VALUES (:p1,'Item',1,:p2,:p3);",
                              {Code, AModifierIds, AOptionMenuIds});
        return Store().Sql().QueryInteger(CATALOG, "SELECT id FROM products WHERE plu_code=:p1;",
                                          {Code}, 0);
    }

    // The column name is pasted into the SQL, and "?" means there is no such product.
    std::string ProductList(int32_t AProductId, const std::string &AColumn = "modifier_ids")
    {
        return Store().Sql().QueryString(
            CATALOG, "SELECT " + AColumn + " FROM products WHERE id=:p1;", {AProductId}, "?");
    }

    std::string MenuList(int32_t AMenuId)
    {
        return Store().Sql().QueryString(
            MODIFIERS, "SELECT option_item_ids FROM option_menus WHERE id=:p1;", {AMenuId}, "?");
    }

    // Returns -1 when the query yields no value.
    int32_t Count(TDbKind ADb, const std::string &ASql)
    {
        return Store().Sql().QueryInteger(ADb, ASql, {}, -1);
    }

    int32_t FProductCount = 0;
};

TEST_F(TModifiersTest, ProductAddOnsSkipInvalidEntriesAndSortByOrderThenName)
{
    AddModifier(2, "ADDON", "Cheese", 5);
    AddModifier(4, "addon", "bacon", 5);
    AddModifier(3, "ADDON", "Onion", 1, false);
    AddModifier(6, "OPTION_ITEM", "Large", 0);
    // From " 4,x,2,4,0,-1,3,6,99" only 4 and 2 remain: 3 is inactive, 6 is an option item and 99
    // does not exist. The lower-case "addon" still counts. With equal order 5, "bacon" comes
    // before "Cheese", so names are compared without regard to case.
    const int32_t Id = AddProduct(" 4,x,2,4,0,-1,3,6,99");

    EXPECT_EQ(IdsOf(Store().Modifiers().LoadActiveModifiersForProduct(Id)), "4,2");
    // An unknown product has no add-ons.
    EXPECT_TRUE(Store().Modifiers().LoadActiveModifiersForProduct(Id + 1).empty());
}

TEST_F(TModifiersTest, ProductOptionMenusSortByOrderThenId)
{
    AddOptionMenu(1, "", 2);
    AddOptionMenu(2, "", 1);
    AddOptionMenu(3, "", 1);
    AddOptionMenu(4, "", 0, false);
    // Menu 4 is inactive and menu 7 does not exist. Menus 2 and 3 share order 1 and sort by id,
    // ahead of menu 1 at order 2, giving "2,3,1".
    const int32_t Id = AddProduct("", "3,4, 1,2,2,7");

    EXPECT_EQ(IdsOf(Store().Modifiers().LoadActiveOptionMenusForProduct(Id)), "2,3,1");
}

TEST_F(TModifiersTest, MenuOptionItemsAreActiveOptionItemsOfAnActiveMenu)
{
    AddModifier(10, "OPTION_ITEM", "b", 2);
    AddModifier(11, "ADDON", "Addon", 1);
    AddModifier(12, "OPTION_ITEM", "Off", 1, false);
    AddModifier(13, "option_item", "A", 2);
    // Of items 10 to 13, 11 is an add-on and 12 is inactive. Item 13, whose type is lower case, is
    // still taken, and at the same order 2 as item 10 it sorts first by name.
    AddOptionMenu(1, "10, 11,12,13", 1);
    AddOptionMenu(2, "10,13", 1, false);

    EXPECT_EQ(IdsOf(Store().Modifiers().LoadActiveOptionItemsForMenu(1)), "13,10");
    // An inactive menu yields nothing even though its items are active, and so does a menu that
    // does not exist.
    EXPECT_TRUE(Store().Modifiers().LoadActiveOptionItemsForMenu(2).empty());
    EXPECT_TRUE(Store().Modifiers().LoadActiveOptionItemsForMenu(3).empty());
}

TEST_F(TModifiersTest, DeletingAnAddOnOrOptionItemClearsEveryListAndItsButtons)
{
    AddModifier(5, "ADDON", "Bacon", 1);
    AddModifier(6, "OPTION_ITEM", "Large", 1);
    const int32_t OnlyFive = AddProduct("5");
    const int32_t Repeated = AddProduct(" 1, 5,5,9");
    const int32_t Untidy = AddProduct("2, 3");
    const int32_t Mixed = AddProduct("6,5");
    AddOptionMenu(1, "5,6,7", 1);
    AddOptionMenu(2, "", 2);
    // Each catalog table gets a modifier button, with its kind in lower case, and a product
    // button, both holding 5. The delete must tell them apart by kind.
    for (const char *Table : {"menu_layout_buttons", "menu_buttons"})
        Store().Sql().ExecSQL(CATALOG,
                              std::string("INSERT INTO ") + Table +
                                  " (page_code, zone_code, row_idx, col_idx, button_kind, caption, "
                                  "product_id) VALUES ('P','LEFT',1,1,'modifier','Bacon',5), "
                                  "('P','LEFT',1,2,'PRODUCT','P',5);");
    Store().Sql().ExecSQL(MODIFIERS,
                          "INSERT INTO modifier_buttons (page_code, row_idx, col_idx, button_kind, "
                          "caption, modifier_id) "
                          "VALUES ('M',1,1,'MODIFIER','Bacon',5), ('M',1,2,'PRODUCT','P',5);");

    Store().DeleteModifier(5);

    // Every copy of 5 leaves the product and menu lists, and lists without it are tidied, as "2,
    // 3" becomes "2,3".
    EXPECT_EQ(ProductList(OnlyFive), "");
    EXPECT_EQ(ProductList(Repeated), "1,9");
    EXPECT_EQ(ProductList(Untidy), "2,3");
    EXPECT_EQ(ProductList(Mixed), "6");
    EXPECT_EQ(MenuList(1), "6,7");
    EXPECT_EQ(MenuList(2), "");
    TPosModifier Gone;
    EXPECT_FALSE(Store().Modifiers().FindModifier(5, Gone));
    // A modifier button keeps the modifier id where a product button keeps its product id.
    for (const char *Table : {"menu_layout_buttons", "menu_buttons", "modifier_buttons"}) {
        const TDbKind Db = std::string(Table) == "modifier_buttons" ? MODIFIERS : CATALOG;
        const char *Column = Db == MODIFIERS ? "modifier_id" : "product_id";
        EXPECT_EQ(Store().Sql().QueryString(Db,
                                            std::string("SELECT group_concat(button_kind) FROM ") +
                                                Table + " WHERE " + Column + "=5;",
                                            {}, ""),
                  "PRODUCT")
            << Table;
    }

    // Deleting an option item cleans the same lists as deleting an add-on.
    Store().DeleteModifier(6);
    EXPECT_EQ(ProductList(Mixed), "");
    EXPECT_EQ(MenuList(1), "7");
}

TEST_F(TModifiersTest, DeletingAnOptionMenuClearsProductListsAndBadIdsChangeNothing)
{
    AddModifier(1, "ADDON", "Bacon", 1);
    AddOptionMenu(1, "", 1);
    AddOptionMenu(2, "", 1);
    const int32_t Id = AddProduct("1", "1,2");

    // Ids that cannot exist delete nothing and leave every list as it was.
    Store().DeleteModifier(0);
    Store().DeleteOptionMenu(-1);
    EXPECT_EQ(ProductList(Id), "1");
    EXPECT_EQ(ProductList(Id, "option_menu_ids"), "1,2");
    EXPECT_EQ(Count(MODIFIERS, "SELECT COUNT(*) FROM option_menus;"), 2);

    Store().DeleteOptionMenu(1);
    EXPECT_EQ(ProductList(Id, "option_menu_ids"), "2");
    EXPECT_EQ(IdsOf(Store().Modifiers().LoadAllOptionMenus()), "2");
}

TEST_F(TModifiersTest, ReferenceCleanupOfATableIsAllOrNothing)
{
    AddModifier(5, "ADDON", "Bacon", 1);
    const int32_t First = AddProduct("5,1");
    const int32_t Second = AddProduct("2,5");
    // The trigger refuses any update of the second product, so the cleanup of the products table
    // fails partway through.
    Store().Sql().ExecSQL(CATALOG, "CREATE TRIGGER refuse_second BEFORE UPDATE ON products "
                                   "WHEN NEW.id=" +
                                       std::to_string(Second) +
                                       " BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    // Afterwards both lists read as before and modifier 5 still exists, so the list cleanup and
    // the delete are undone together.
    EXPECT_ANY_THROW(Store().DeleteModifier(5));
    EXPECT_EQ(ProductList(First), "5,1");
    EXPECT_EQ(ProductList(Second), "2,5");
    TPosModifier Kept;
    EXPECT_TRUE(Store().Modifiers().FindModifier(5, Kept));
}

TEST_F(TModifiersTest, SaveModifiersNormalisesTypeAndSortOrderAndKeepsColourAndStock)
{
    AddModifier(1, "OPTION_ITEM", "Large", 4);
    AddModifier(2, "ADDON", "Bacon", 2);
    const struct {
        const char *Type;
        const char *Stored;
    } Types[] = {{" option_item ", "OPTION_ITEM"}, {"garnish", "ADDON"}, {"Addon", "ADDON"}};
    TPosModifierArray New;
    // Types are trimmed and upper-cased, and anything but OPTION_ITEM is stored as ADDON; codes
    // and names are trimmed.
    for (const auto &Case : Types) {
        TPosModifier Record;
        Record.ModifierType = Case.Type;
        Record.ModifierCode = std::string(" C-") + Case.Stored + std::to_string(New.size());
        Record.Name = " Name ";
        Record.CurrentStock = 7;
        Record.IsActive = true;
        New.push_back(Record);
    }
    // The three new rows get ids 3 to 5 and sort orders 5 to 7, the highest stored order
    // beforehand being 4. Their colour is stored as "#EEF1F4", and their stock of 7 is kept.
    Store().Modifiers().SaveModifiers(New);
    for (size_t Index = 0; Index < New.size(); ++Index) {
        TPosModifier Stored;
        ASSERT_TRUE(Store().Modifiers().FindModifier(3 + static_cast<int32_t>(Index), Stored));
        EXPECT_EQ(Stored.ModifierType, Types[Index].Stored);
        EXPECT_EQ(Stored.ModifierCode, TrimText(New[Index].ModifierCode));
        EXPECT_EQ(Stored.Name, "Name");
        EXPECT_EQ(Stored.ButtonColor, "#EEF1F4");
        EXPECT_DOUBLE_EQ(Stored.CurrentStock, 7.0);
        EXPECT_EQ(Stored.SortOrder, 5 + static_cast<int32_t>(Index));
    }

    TPosModifier Edited;
    ASSERT_TRUE(Store().Modifiers().FindModifier(2, Edited));
    Edited.ButtonColor = "#000000";
    Edited.CurrentStock = 99;
    Edited.SortOrder = 0;
    Edited.Name = "Streaky";
    TPosModifier Other;
    ASSERT_TRUE(Store().Modifiers().FindModifier(1, Other));
    // Modifier 2, saved third in the list, takes sort order 3 from its position and takes its new
    // name. Its stored colour and stock stay as they were, ignoring "#000000" and 99, and the
    // repeated record is accepted.
    Store().Modifiers().SaveModifiers({Other, Other, Edited});
    TPosModifier Stored;
    ASSERT_TRUE(Store().Modifiers().FindModifier(2, Stored));
    EXPECT_EQ(Stored.Name, "Streaky");
    EXPECT_EQ(Stored.SortOrder, 3);
    EXPECT_EQ(Stored.ButtonColor, "#EEF1F4");
    EXPECT_DOUBLE_EQ(Stored.CurrentStock, 0.0);

    // An unknown type reads as ADDON, and a type is trimmed and matched without case; the results
    // are listed by sort order.
    EXPECT_EQ(IdsOf(Store().Modifiers().LoadAllModifiersByType("bogus")), "2,4,5");
    EXPECT_EQ(IdsOf(Store().Modifiers().LoadAllModifiersByType(" option_item")), "1,3");
}

TEST_F(TModifiersTest, SaveOptionMenusUpperCasesCodesAndNumbersFromPosition)
{
    TPosOptionMenu Menu;
    Menu.MenuCode = " drinks ";
    Menu.Name = " Drinks ";
    Menu.OptionItemIds = " 1,2 ";
    Menu.IsActive = true;
    TPosOptionMenu Sides = Menu;
    Sides.MenuCode = "sides";
    Sides.SortOrder = 9;
    // Codes are trimmed and upper-cased, while names and id lists are trimmed. The first menu,
    // saved with no sort order set, is stored as 1, while an order of 9 is kept.
    Store().Modifiers().SaveOptionMenus({Menu, Sides});

    const TPosOptionMenuArray Stored = Store().Modifiers().LoadAllOptionMenus();
    ASSERT_EQ(Stored.size(), 2u);
    EXPECT_EQ(Stored[0].MenuCode, "DRINKS");
    EXPECT_EQ(Stored[0].Name, "Drinks");
    EXPECT_EQ(Stored[0].OptionItemIds, "1,2");
    EXPECT_EQ(Stored[0].SortOrder, 1);
    EXPECT_EQ(Stored[1].MenuCode, "SIDES");
    EXPECT_EQ(Stored[1].SortOrder, 9);

    TPosOptionMenu Renamed = Stored[1];
    Renamed.MenuCode = " hot sides";
    Renamed.SortOrder = 0;
    // A sort order of 0 in the second position becomes 2, and the inner space of " hot sides"
    // survives upper-casing.
    Store().Modifiers().SaveOptionMenus({Stored[0], Renamed});
    EXPECT_EQ(Store().Modifiers().LoadAllOptionMenus()[1].MenuCode, "HOT SIDES");
    EXPECT_EQ(Store().Modifiers().LoadAllOptionMenus()[1].SortOrder, 2);
}

} // namespace
