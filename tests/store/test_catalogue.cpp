// Products, departments and stock: reads, saves with their sales-department resolution,
// open-price products and their buttons, misc items, deletion and stock booked by measure.
#include "uCatalogStore.h"
#include "uTestSupport.h"

#include <string>

namespace {

class TCatalogueTest : public TStoreTest {
protected:
    // Gives an active product with price 3 units and tax rate 0.2, which each test then adjusts.
    static TPosProduct NewProduct(const std::string &APluCode, const std::string &AName)
    {
        TPosProduct Product;
        Product.PluCode = APluCode;
        Product.Name = AName;
        Product.Price = Currency::FromUnits(3);
        Product.TaxRate = 0.2;
        Product.IsActive = true;
        return Product;
    }

    // Looks the new id up by the trimmed PLU, because saving trims the code ("  P1 " is stored as
    // "P1"). Gives 0 when no row matches.
    int32_t AddProduct(const TPosProduct &AProduct)
    {
        Store().Catalog().SaveProducts({AProduct});
        return Store().Sql().QueryInteger(CATALOG, "SELECT id FROM products WHERE plu_code=:p1;",
                                          {TrimText(AProduct.PluCode)}, 0);
    }

    // A failed lookup is recorded as a test failure, but the default record is still returned so
    // the test can go on.
    TPosProduct Product(int32_t AId)
    {
        TPosProduct Result;
        EXPECT_TRUE(Store().Catalog().FindProduct(AId, Result));
        return Result;
    }

    void AddSalesDepartment(int32_t AId, const std::string &ACode, const std::string &AName,
                            int32_t ASortOrder, bool AActive)
    {
        Store().Sql().ExecSQL(
            CATALOG,
            "INSERT INTO sales_departments (id, department_code, department_name, "
            "sort_order, is_active) VALUES (:p1,:p2,:p3,:p4,:p5);",
            {AId, ACode, AName, ASortOrder, AActive});
    }

    // A grid button on the canonical or the legacy layout, with a price and multiplier.
    void AddGridButton(const std::string &ATable, const std::string &AKind, int32_t AId,
                       const std::string &ACaption)
    {
        // The table name is spliced into the SQL so one helper covers both grid layouts. Price
        // override 2.5 and multiplier 3 are non-default on purpose, so a later reset to NULL and 1
        // can be seen.
        Store().Sql().ExecSQL(CATALOG,
                              "INSERT INTO " + ATable +
                                  " (page_code, zone_code, row_idx, col_idx, button_kind, caption, "
                                  "product_id, price_override, stock_multiplier) "
                                  "VALUES ('P1','LEFT',1,1,:p1,:p2,:p3,2.5,3);",
                              {AKind, ACaption, AId});
    }

    // Page buttons live in the modifiers database, and modifier_id also carries the product id for
    // PRODUCT buttons.
    void AddModifierPageButton(const std::string &AKind, int32_t AId, const std::string &ACaption)
    {
        Store().Sql().ExecSQL(
            MODIFIERS,
            "INSERT INTO modifier_buttons (page_code, row_idx, col_idx, button_kind, "
            "caption, modifier_id) VALUES ('M1',1,1,:p1,:p2,:p3);",
            {AKind, ACaption, AId});
    }

    std::string ButtonsOf(TDbKind ADb, const std::string &ATable, const std::string &AIdColumn,
                          int32_t AId)
    {
        // Joins "kind:caption" pairs with '|', ordered by button_kind so the result is stable. The
        // ordering is case-sensitive, so "MODIFIER:Addon" sorts before "product:Special".
        return Store().Sql().QueryString(ADb,
                                         "SELECT group_concat(button_kind || ':' || caption, '|') "
                                         "FROM (SELECT * FROM " +
                                             ATable + " WHERE " + AIdColumn +
                                             "=:p1 ORDER BY button_kind);",
                                         {AId}, "");
    }
};

// A positive id that names a department wins, and its code replaces the given one: id 2 with
// "FOOD" stores "DRINK". Without an id, the code is trimmed and matched ignoring case: "  food "
// becomes 1/"FOOD". An unknown code is stored upper-cased with id 0, and an unknown id 9 is kept
// as given. A negative id with no code stores 0 and "".
TEST_F(TCatalogueTest, SaveResolvesTheSalesDepartmentByIdFirstThenByCode)
{
    AddSalesDepartment(1, "FOOD", "Food", 1, true);
    AddSalesDepartment(2, "DRINK", "Drink", 2, true);
    struct TCase {
        int32_t GivenId;
        const char *GivenCode;
        int32_t StoredId;
        const char *StoredCode;
    };
    const TCase Cases[] = {
        {0, "  food ", 1, "FOOD"}, {0, "snacks", 0, "SNACKS"},
        {2, "FOOD", 2, "DRINK"},   {9, " wine", 9, "WINE"},
        {-4, "", 0, ""},
    };
    // Each case gets its own PLU, S1 to S5, because AddProduct finds the new id by PLU.
    int32_t Number = 0;
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.GivenCode);
        TPosProduct Record = NewProduct("S" + std::to_string(++Number), "Item");
        Record.SalesDepartmentId = Case.GivenId;
        Record.SalesDepartment = Case.GivenCode;
        const int32_t Id = AddProduct(Record);
        EXPECT_EQ(Product(Id).SalesDepartmentId, Case.StoredId);
        // The "?" default tells a missing row apart from a stored empty code.
        EXPECT_EQ(Store().Sql().QueryString(
                      CATALOG, "SELECT sales_department FROM products WHERE id=:p1;", {Id}, "?"),
                  Case.StoredCode);
    }
}

// The existing row in department 3 has sort order 7, so the new product there gets 8 (the highest
// plus one). P2 has no department peers, so it gets 1. The blank colour becomes "#EEF1F4", and the
// PLU, name and modifier list are trimmed.
TEST_F(TCatalogueTest, InsertFillsDefaultsAndUpdateNeverMovesStock)
{
    Store().Sql().ExecSQL(CATALOG, "INSERT INTO products (department_id, plu_code, name, price, "
                                   "sort_order) VALUES (3, 'OLD', 'Old', 1, 7);");
    TPosProduct Record = NewProduct("  P1 ", "  Chips ");
    Record.DepartmentId = 3;
    Record.ButtonColor = "  ";
    Record.ModifierIds = " 1,2 ";
    Record.CurrentStock = 12;
    const int32_t Id = AddProduct(Record);
    TPosProduct Stored = Product(Id);
    EXPECT_EQ(Stored.PluCode, "P1");
    EXPECT_EQ(Stored.Name, "Chips");
    EXPECT_EQ(Stored.ButtonColor, "#EEF1F4");
    EXPECT_EQ(Stored.ModifierIds, "1,2");
    EXPECT_EQ(Stored.SortOrder, 8);
    EXPECT_DOUBLE_EQ(Stored.CurrentStock, 12.0);
    EXPECT_EQ(Product(AddProduct(NewProduct("P2", "Peas"))).SortOrder, 1);

    // An update with stock 99 keeps the stored 12, so saves never move stock. Sort order 0 is kept
    // as given on update, not refilled, and a raw price of 45000 reads back unchanged.
    Stored.CurrentStock = 99;
    Stored.SortOrder = 0;
    Stored.Price = Currency::FromRaw(45000);
    Store().Catalog().SaveProducts({Stored});
    const TPosProduct Updated = Product(Id);
    EXPECT_DOUBLE_EQ(Updated.CurrentStock, 12.0);
    EXPECT_EQ(Updated.SortOrder, 0);
    EXPECT_EQ(Updated.Price, Currency::FromRaw(45000));
}

TEST_F(TCatalogueTest, OpenPriceProductIsStoredWithoutPriceAndRenamesItsButtons)
{
    TPosProduct Record = NewProduct("OP", "Old name");
    Record.CurrentStock = 5;
    Record.MinimumStockLevel = 2;
    const int32_t Id = AddProduct(Record);
    const int32_t OtherId = AddProduct(NewProduct("X", "Other"));
    // The buttons point at the product under the kinds "product" and "PRODUCT" on both grid tables
    // and the modifier page. A MODIFIER button shares the same id, and another product has its own
    // button; these are the controls the rename must leave alone.
    AddGridButton("menu_layout_buttons", "product", Id, "Old name");
    AddGridButton("menu_buttons", "PRODUCT", Id, "Old name");
    AddGridButton("menu_layout_buttons", "MODIFIER", Id, "Addon");
    AddGridButton("menu_layout_buttons", "PRODUCT", OtherId, "Other");
    AddModifierPageButton("PRODUCT", Id, "Old name");
    AddModifierPageButton("MODIFIER", Id, "Addon");

    TPosProduct Edited = Product(Id);
    Edited.OpenPrice = true;
    Edited.Price = Currency::FromUnits(5);
    Edited.DeductStockWhenSold = true;
    Edited.AvailableOnline = true;
    Edited.Name = " Special ";
    // Saving as open price drops the price, the stock-deduction and online flags, and both stock
    // figures. It also renames every product-kind button for this id, in any letter case, across
    // both databases.
    Store().Catalog().SaveProducts({Edited});

    const TPosProduct Stored = Product(Id);
    EXPECT_EQ(Stored.Name, "Special");
    EXPECT_EQ(Stored.Price, Currency());
    EXPECT_FALSE(Stored.DeductStockWhenSold);
    EXPECT_FALSE(Stored.AvailableOnline);
    EXPECT_DOUBLE_EQ(Stored.CurrentStock, 0.0);
    EXPECT_DOUBLE_EQ(Stored.MinimumStockLevel, 0.0);
    EXPECT_EQ(ButtonsOf(CATALOG, "menu_layout_buttons", "product_id", Id),
              "MODIFIER:Addon|product:Special");
    EXPECT_EQ(ButtonsOf(CATALOG, "menu_buttons", "product_id", Id), "PRODUCT:Special");
    EXPECT_EQ(ButtonsOf(MODIFIERS, "modifier_buttons", "modifier_id", Id),
              "MODIFIER:Addon|PRODUCT:Special");
    EXPECT_EQ(ButtonsOf(CATALOG, "menu_layout_buttons", "product_id", OtherId), "PRODUCT:Other");
    // Exactly one of the two layout buttons carrying this id ends with a NULL price override and
    // multiplier 1. The other keeps 2.5 and 3.
    EXPECT_EQ(
        Store().Sql().QueryInteger(CATALOG,
                                   "SELECT COUNT(*) FROM menu_layout_buttons WHERE product_id=:p1 "
                                   "AND price_override IS NULL AND stock_multiplier=1;",
                                   {Id}, -1),
        1);
}

TEST_F(TCatalogueTest, RenameIgnoresFixedPriceProductsAndBlankNames)
{
    const int32_t FixedId = AddProduct(NewProduct("F", "Fixed"));
    AddGridButton("menu_layout_buttons", "PRODUCT", FixedId, "Fixed");
    // The rename applies only to open-price products, so a fixed-price product keeps both its name
    // and its button caption.
    Store().RenameOpenPriceProduct(FixedId, "New");
    EXPECT_EQ(Product(FixedId).Name, "Fixed");
    EXPECT_EQ(ButtonsOf(CATALOG, "menu_layout_buttons", "product_id", FixedId), "PRODUCT:Fixed");

    const int32_t MiscId = Store().Catalog().CreateMiscItemProduct("Misc");
    // A name that trims to nothing leaves the misc item's name as it was.
    Store().RenameOpenPriceProduct(MiscId, "   ");
    EXPECT_EQ(Product(MiscId).Name, "Misc");
}

// "misc001" already takes that number even in lower case, so the misc item gets MISC002. Its sort
// order is the highest existing order plus one (4 + 1 = 5), and a blank name becomes "Misc Item".
TEST_F(TCatalogueTest, MiscItemTakesTheFirstFreeCodeAndTheVatPreference)
{
    Store().Sql().ExecSQL(CATALOG, "INSERT INTO products (plu_code, name, price, sort_order) "
                                   "VALUES ('misc001', 'Typed', 1, 4);");
    const int32_t Id = Store().Catalog().CreateMiscItemProduct("  ");
    const TPosProduct Misc = Product(Id);
    EXPECT_EQ(Misc.PluCode, "MISC002");
    EXPECT_EQ(Misc.Name, "Misc Item");
    EXPECT_TRUE(Misc.OpenPrice);
    EXPECT_EQ(Misc.Price, Currency());
    EXPECT_EQ(Misc.SortOrder, 5);
    // With charge_vat left as seeded, the misc item takes rate 0.2. After charge_vat is set to
    // '0', the next item gets 0.0.
    EXPECT_DOUBLE_EQ(Misc.TaxRate, 0.2);

    Store().Sql().ExecSQL(TDbKind::dbCore, "UPDATE app_settings SET v='0' WHERE k='charge_vat';");
    // 200 two-byte characters: the cut counts characters, not bytes.
    std::string LongName;
    for (int Index = 0; Index < 200; ++Index)
        LongName += "é";
    const TPosProduct Second = Product(Store().Catalog().CreateMiscItemProduct(LongName));
    // MISC002 is now taken, so the next free code is MISC003.
    EXPECT_EQ(Second.PluCode, "MISC003");
    // The 400-byte input is stored as its first 320 bytes, which is 160 whole two-byte characters.
    EXPECT_EQ(Second.Name, LongName.substr(0, 320));
    EXPECT_DOUBLE_EQ(Second.TaxRate, 0.0);
}

TEST_F(TCatalogueTest, DeleteProductRemovesOnlyItsProductButtons)
{
    const int32_t Id = AddProduct(NewProduct("D", "Doomed"));
    const int32_t KeptId = AddProduct(NewProduct("K", "Kept"));
    for (const char *Table : {"menu_layout_buttons", "menu_buttons"}) {
        // The mixed-case "Product" kind must also count as a product button, so matching ignores
        // case.
        AddGridButton(Table, "Product", Id, "Doomed");
        AddGridButton(Table, "MODIFIER", Id, "Addon");
        AddGridButton(Table, "PRODUCT", KeptId, "Kept");
    }
    AddModifierPageButton("PRODUCT", Id, "Doomed");
    AddModifierPageButton("MODIFIER", Id, "Addon");

    // Deleting id 0 must neither throw nor touch any row; the checks below would fail otherwise.
    Store().DeleteProduct(0);
    Store().DeleteProduct(Id);

    TPosProduct Gone;
    EXPECT_FALSE(Store().Catalog().FindProduct(Id, Gone));
    for (const char *Table : {"menu_layout_buttons", "menu_buttons"}) {
        // Only product-kind buttons for the deleted id go. The MODIFIER button with the same
        // number stays, because it refers to a modifier.
        EXPECT_EQ(ButtonsOf(CATALOG, Table, "product_id", Id), "MODIFIER:Addon") << Table;
        EXPECT_EQ(ButtonsOf(CATALOG, Table, "product_id", KeptId), "PRODUCT:Kept") << Table;
    }
    EXPECT_EQ(ButtonsOf(MODIFIERS, "modifier_buttons", "modifier_id", Id), "MODIFIER:Addon");
    EXPECT_TRUE(Store().Catalog().FindProduct(KeptId, Gone));
}

// The applied amount is quantity times multiplier (2 × 0.5 = 1), and a multiplier of 0 counts as 1
// (2 × 0 applies 2). A zero or negative quantity applies nothing. A removal can take stock below
// zero (10 − 15 = −5). An unknown product returns 0.
TEST_F(TCatalogueTest, StockMeasureChangeAppliesQuantityTimesMultiplier)
{
    struct TCase {
        double Quantity;
        double Multiplier;
        bool Add;
        double Applied;
        double StockAfter;
    };
    const TCase Cases[] = {
        {2, 0.5, true, 1, 11}, {2, 0.5, false, 1, 9}, {2, 0, true, 2, 12},
        {0, 1, true, 0, 10},   {-3, 1, false, 0, 10}, {15, 1, false, 15, -5},
    };
    TPosProduct Record = NewProduct("ST", "Stocked");
    const int32_t Id = AddProduct(Record);
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Quantity << " x " << Case.Multiplier);
        // Stock is reset to 10 before every case, so the cases do not add up.
        Store().Sql().ExecSQL(CATALOG, "UPDATE products SET current_stock=10 WHERE id=:p1;", {Id});
        EXPECT_DOUBLE_EQ(Store().Catalog().ApplyProductStockMeasureChange(
                             Id, Case.Quantity, Case.Multiplier, Case.Add),
                         Case.Applied);
        EXPECT_DOUBLE_EQ(Product(Id).CurrentStock, Case.StockAfter);
    }
    EXPECT_DOUBLE_EQ(Store().Catalog().ApplyProductStockMeasureChange(Id + 100, 1, 1, true), 0.0);
}

TEST_F(TCatalogueTest, ListsFilterAndOrderAndFindSeesInactiveProducts)
{
    Store().Sql().ExecSQL(CATALOG, "INSERT INTO product_departments (id, dept_code, dept_name, "
                                   "page_code, sort_order) VALUES (1,'HOT','Hot','HOT',1);");
    TPosProduct Soup = NewProduct("1", "Soup");
    Soup.DepartmentId = 1;
    Soup.SortOrder = 2;
    TPosProduct Pie = NewProduct("2", "Pie");
    Pie.DepartmentId = 1;
    Pie.SortOrder = 1;
    TPosProduct Loose = NewProduct("3", "Loose");
    TPosProduct Retired = NewProduct("4", "Retired");
    Retired.IsActive = false;
    Store().Catalog().SaveProducts({Soup, Pie, Loose, Retired});

    std::string Names;
    // Retired is left out of the active list. Loose, which has no department and so an empty
    // department name, comes first here, then the Hot products by sort order: Pie (1) before Soup
    // (2).
    for (const TPosProduct &Item : Store().Catalog().LoadActiveProducts())
        Names += Item.Name + "/" + Item.DepartmentName + " ";
    EXPECT_EQ(Names, "Loose/ Pie/Hot Soup/Hot ");
    EXPECT_EQ(Store().Catalog().LoadAllProducts().size(), 4u);

    TPosProduct Found;
    const int32_t RetiredId =
        Store().Sql().QueryInteger(CATALOG, "SELECT id FROM products WHERE plu_code='4';", {}, 0);
    EXPECT_TRUE(Store().Catalog().FindProduct(RetiredId, Found));
    EXPECT_FALSE(Found.IsActive);
    // A failed lookup resets the output record to its defaults instead of leaving the retired
    // product in it.
    EXPECT_FALSE(Store().Catalog().FindProduct(RetiredId + 100, Found));
    EXPECT_EQ(Found.Id, 0);
    EXPECT_EQ(Found.Name, "");
}

// Among active departments tied on sort order 1, Alpha comes before Beta by name, and the two
// Betas are split by id: 4 (B1) before 5 (B2). Inactive Z appears only when inactive departments
// are included, and there it leads with sort order 0.
TEST_F(TCatalogueTest, SalesDepartmentsTieBreakByNameThenId)
{
    AddSalesDepartment(5, "B2", "Beta", 1, true);
    AddSalesDepartment(4, "B1", "Beta", 1, true);
    AddSalesDepartment(3, "A", "Alpha", 1, true);
    AddSalesDepartment(1, "Z", "Zulu", 0, false);
    std::string Codes;
    for (const TPosSalesDepartment &Department : Store().Catalog().LoadSalesDepartments(true))
        Codes += Department.DepartmentCode + " ";
    EXPECT_EQ(Codes, "A B1 B2 ");
    EXPECT_EQ(Store().Catalog().LoadSalesDepartments(false).front().DepartmentCode, "Z");
}

} // namespace
