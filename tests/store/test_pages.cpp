// Menu pages and the 16 x 10 button grid: the placement rule, whole-page layout saves that
// either land completely or not at all, buttons settled for drawing, and the page list.
#include "uCatalogStore.h"
#include "uMenuGrid.h"
#include "uModifierStore.h"
#include "uTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

TPosActionButton GridButton(const std::string &AZone, int32_t ARow, int32_t ACol,
                            int32_t ARowSpan = 1, int32_t AColSpan = 1)
{
    TPosActionButton Button;
    Button.LayoutOrientation = MENU_LAYOUT_ORIENTATION;
    Button.ZoneCode = AZone;
    Button.RowIndex = ARow;
    Button.ColIndex = ACol;
    Button.RowSpan = ARowSpan;
    Button.ColSpan = AColSpan;
    Button.ActionKind = pakFunction;
    Button.Caption = "B";
    Button.FunctionCode = "SUBTOTAL";
    Button.ButtonColor = "#484848";
    Button.TextColor = "#FFFFFF";
    return Button;
}

TPosActionButton WithOrientation(TPosActionButton AButton, const std::string &AOrientation)
{
    AButton.LayoutOrientation = AOrientation;
    return AButton;
}

class TPagesTest : public TStoreTest {
protected:
    // Returns every stored column of the page's rows in insertion (id) order, one "|"-joined text
    // row each, with SQL NULL shown as NULL. A test can then compare a whole page before and after
    // a call. The page code is matched exactly, so callers pass the upper-case form that the save
    // writes.
    std::vector<std::string> StoredLayout(const std::string &APageCode)
    {
        return QueryRows(Store(), CATALOG,
                         "SELECT zone_code, row_idx, col_idx, row_span, col_span, button_kind, "
                         "caption, product_id, price_override, stock_multiplier, target_page, "
                         "function_code, button_color, text_color, sort_order, is_visible, "
                         "source_button_id, layout_orientation FROM menu_layout_buttons "
                         "WHERE page_code=:p1 ORDER BY id;",
                         {APageCode});
    }

    // Returns the page's profile row, or an empty vector when the page has none. A deleted page
    // shows up here as empty.
    std::vector<std::string> StoredProfile(const std::string &APageCode)
    {
        return QueryRows(Store(), CATALOG,
                         "SELECT layout_orientation, grid_format, source_format, migration_state "
                         "FROM menu_layout_profiles WHERE page_code=:p1;",
                         {APageCode});
    }

    // Uses the name as both PLU code and name, then reads the new id back by that PLU code. If the
    // insert wrote nothing, the read returns 0.
    int32_t AddProduct(const std::string &AName, double APrice, bool AOpenPrice)
    {
        Store().Sql().ExecSQL(CATALOG,
                              "INSERT INTO products (plu_code, name, price, open_price) "
                              "VALUES (:p1,:p2,:p3,:p4);",
                              {AName, AName, APrice, AOpenPrice});
        return Store().Sql().QueryInteger(CATALOG, "SELECT id FROM products WHERE plu_code=:p1;",
                                          {AName}, 0);
    }

    // A stored button written straight into the canonical table, as a migration would.
    void InsertButton(const std::string &APageCode, int32_t ACol, const std::string &AKind,
                      const std::string &ACaption, int32_t AProductId, const TDbParam &APrice,
                      double AMultiplier, const std::string &AFunctionCode)
    {
        // Every row goes to zone LEFT, row 1, and only the column varies. Each case therefore gets
        // its own cell, and the load order follows the column. The price goes in as a TDbParam, so
        // nullptr stores SQL NULL and a string stores text.
        Store().Sql().ExecSQL(
            CATALOG,
            "INSERT INTO menu_layout_buttons (page_code, zone_code, row_idx, "
            "col_idx, button_kind, caption, product_id, price_override, "
            "stock_multiplier, function_code) "
            "VALUES (:p1,'LEFT',1,:p2,:p3,:p4,:p5,:p6,:p7,:p8);",
            {APageCode, ACol, AKind, ACaption, AProductId, APrice, AMultiplier, AFunctionCode});
    }

    // INSERT OR REPLACE lets a second call change the state of an existing profile. Only the page
    // code and the state are set, and the other profile columns keep their defaults. The loading
    // tests need this because a page whose profile is not READY loads empty.
    void AddReadyProfile(const std::string &APageCode, const std::string &AState = "READY")
    {
        Store().Sql().ExecSQL(CATALOG,
                              "INSERT OR REPLACE INTO menu_layout_profiles (page_code, "
                              "migration_state) VALUES (:p1,:p2);",
                              {APageCode, AState});
    }

    // Pages only; the first-run template's page is removed so each test starts with none.
    void RemoveTemplatePage() { Store().Catalog().DeleteMenuPage("MAIN"); }
};

// --- the grid rule ---

struct TPlacementCase {
    const char *Name;
    // The whole page as submitted, in order. Error messages number the buttons from 1 in this
    // order.
    TPosActionButtonArray Buttons;
    // The exact text the refused save must throw.
    const char *Message;
};

// Every case saves to "p1" while the checks read "P1", so a refusal is proved against the
// upper-cased page the first save wrote. Both the rows and the profile must be byte-for-byte
// unchanged, which shows a refused save writes nothing.
TEST_F(TPagesTest, EachBrokenRuleRefusesTheSaveAndKeepsTheOldPage)
{
    // A valid button put first makes the message name "Button 2", proving the count is positional
    // rather than always 1.
    const TPosActionButton Fine = GridButton("LEFT", 1, 1);
    // Spans are inclusive. For example, row 10 with span 2 ends at row 11 and is outside, and left
    // column 10 with span 2 reaches column 11. The span of 2147483647 checks that row plus span
    // does not wrap round into range. The zone "right" in the three-button case is matched
    // case-insensitively against "RIGHT". That is why button 3 clashes with button 1 while button
    // 2, in LEFT, does not.
    const std::vector<TPlacementCase> Cases = {
        {"orientation",
         {Fine, WithOrientation(GridButton("LEFT", 2, 1), "PORTRAIT")},
         "Button 2 uses an unsupported layout orientation."},
        {"orientation with blanks",
         {WithOrientation(GridButton("LEFT", 2, 1), " LANDSCAPE")},
         "Button 1 uses an unsupported layout orientation."},
        {"empty zone", {Fine, GridButton("", 2, 1)}, "Button 2 has an invalid layout zone."},
        {"unknown zone", {GridButton("MIDDLE", 2, 1)}, "Button 1 has an invalid layout zone."},
        {"row 0",
         {GridButton("LEFT", 0, 1)},
         "Button 1 is outside the canonical 16 x 10 menu layout."},
        {"no row span",
         {GridButton("LEFT", 2, 1, 0, 1)},
         "Button 1 is outside the canonical 16 x 10 menu layout."},
        {"below row 10",
         {GridButton("LEFT", 10, 1, 2, 1)},
         "Button 1 is outside the canonical 16 x 10 menu layout."},
        {"past left column 10",
         {Fine, GridButton("LEFT", 2, 10, 1, 2)},
         "Button 2 is outside the canonical 16 x 10 menu layout."},
        {"past right column 6",
         {GridButton("RIGHT", 10, 6, 1, 2)},
         "Button 1 is outside the canonical 16 x 10 menu layout."},
        {"huge span",
         {GridButton("LEFT", 2, 1, 2147483647, 1)},
         "Button 1 is outside the canonical 16 x 10 menu layout."},
        {"message bar",
         {GridButton("RIGHT", 1, 1)},
         "Button 1 overlaps the fixed message/register area."},
        {"register box at row 9",
         {GridButton("RIGHT", 9, 3, 1, 4)},
         "Button 1 overlaps the fixed message/register area."},
        {"three columns wide at row 2",
         {GridButton("RIGHT", 2, 1, 1, 3)},
         "Button 1 overlaps the fixed message/register area."},
        {"rising into the register box",
         {GridButton("RIGHT", 9, 4, 2, 1)},
         "Button 1 overlaps the fixed message/register area."},
        {"overlap",
         {GridButton("LEFT", 3, 2, 2, 2), GridButton("LEFT", 4, 3)},
         "Buttons 1 and 2 occupy the same menu cell."},
        {"overlap with the first of three",
         {GridButton("RIGHT", 2, 1, 3, 1), GridButton("LEFT", 3, 1), GridButton("right", 4, 1)},
         "Buttons 1 and 3 occupy the same menu cell."},
        // The earlier zone is compared as given; the stored layout check still refuses it.
        {"overlap behind an untrimmed zone",
         {GridButton(" left", 5, 5), GridButton("LEFT", 5, 5)},
         "The edited menu layout contains colliding visible buttons."},
    };

    // RIGHT row 10, column 3 is a legal cell below the fixed area, so this old page itself saves.
    const TPosActionButtonArray OldLayout = {GridButton("LEFT", 1, 1), GridButton("RIGHT", 10, 3)};
    Store().Catalog().SaveButtonsLayout("P1", OldLayout);
    const std::vector<std::string> OldRows = StoredLayout("P1");
    const std::vector<std::string> OldProfile = StoredProfile("P1");
    // ASSERT stops the test here. Otherwise an empty old page would make every "unchanged" check
    // pass trivially.
    ASSERT_EQ(OldRows.size(), 2u);

    // All cases run against the same stored page, one after another. This works only because each
    // refused save leaves P1 exactly as the first save wrote it.
    for (const TPlacementCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        try {
            Store().Catalog().SaveButtonsLayout("p1", Case.Buttons);
            // Reached only when the save returned without throwing.
            ADD_FAILURE() << "the save was accepted";
        } catch (const EPosError &AError) {
            EXPECT_EQ(std::string(AError.what()), Case.Message);
        }
        EXPECT_EQ(StoredLayout("P1"), OldRows);
        EXPECT_EQ(StoredProfile("P1"), OldProfile);
    }
}

// Each button sits exactly on a boundary the refusal cases overstep. Examples are the last left
// column, row 10 across nine columns, and the right-zone cells beside and below the fixed area.
// Loosely written zones and orientations are also accepted here.
TEST_F(TPagesTest, EdgePlacementsAreSavedWhole)
{
    const TPosActionButtonArray Buttons = {
        GridButton("RIGHT", 10, 3, 1, 4),  // under the register box
        GridButton("RIGHT", 2, 1, 8, 2),   // beside the register box
        GridButton("LEFT", 1, 10),         // last left column
        GridButton(" left ", 10, 1, 1, 9), // zone written loosely
        WithOrientation(GridButton("LEFT", 2, 10), ""),
        WithOrientation(GridButton("LEFT", 3, 10), "landscape"),
        GridButton("LEFT", 2, 1, 8, 9), // the right zone's cells, other zone
    };
    // The page code " p1 " is trimmed and upper-cased, which is why the checks read "P1".
    Store().Catalog().SaveButtonsLayout(" p1 ", Buttons);

    std::string Error;
    // Validation is also run on the raw, un-normalised array, so it too accepts " left " and
    // lower-case or empty orientations. On a refusal it returns false and fills Error, which is
    // streamed to show why.
    EXPECT_TRUE(ValidateMenuButtons(Buttons, Error)) << Error;
    // The columns follow StoredLayout's SELECT. The zone is stored trimmed and upper-cased, and
    // the orientation always as LANDSCAPE. sort_order is the 1-based array position, and
    // is_visible is 1. A function button stores product_id 0, a NULL price override and a
    // multiplier of 1.0.
    const std::vector<std::string> Expected = {
        "RIGHT|10|3|1|4|FUNCTION|B|0|NULL|1.0||SUBTOTAL|#484848|#FFFFFF|1|1|NULL|LANDSCAPE",
        "RIGHT|2|1|8|2|FUNCTION|B|0|NULL|1.0||SUBTOTAL|#484848|#FFFFFF|2|1|NULL|LANDSCAPE",
        "LEFT|1|10|1|1|FUNCTION|B|0|NULL|1.0||SUBTOTAL|#484848|#FFFFFF|3|1|NULL|LANDSCAPE",
        "LEFT|10|1|1|9|FUNCTION|B|0|NULL|1.0||SUBTOTAL|#484848|#FFFFFF|4|1|NULL|LANDSCAPE",
        "LEFT|2|10|1|1|FUNCTION|B|0|NULL|1.0||SUBTOTAL|#484848|#FFFFFF|5|1|NULL|LANDSCAPE",
        "LEFT|3|10|1|1|FUNCTION|B|0|NULL|1.0||SUBTOTAL|#484848|#FFFFFF|6|1|NULL|LANDSCAPE",
        "LEFT|2|1|8|9|FUNCTION|B|0|NULL|1.0||SUBTOTAL|#484848|#FFFFFF|7|1|NULL|LANDSCAPE",
    };
    EXPECT_EQ(StoredLayout("P1"), Expected);
    // A save from the editor leaves the page's profile READY with the canonical grid format and
    // source EDITOR.
    EXPECT_EQ(StoredProfile("P1"),
              std::vector<std::string>{"LANDSCAPE|ZELKO_GRID_16X10_V1|EDITOR|READY"});
    // All seven come back, because the save made the profile READY and left every button visible.
    EXPECT_EQ(Store().Catalog().LoadButtonsForPage("P1").size(), Buttons.size());
}

// The fixed-area test on buttons and the cell test the till draws with must agree.
TEST(TMenuGridTest, FixedAreaOfOneCellButtonsMatchesTheFixedCells)
{
    // Walks every grid row so that each right-zone cell is checked on its own.
    for (int32_t Row = 1; Row <= MENU_LAYOUT_ROWS; ++Row) {
        // A one-cell button covers the fixed area exactly when its screen cell is fixed.
        // MenuScreenColumn maps the zone-relative column to the screen column the till draws.
        for (int32_t Col = 1; Col <= MENU_LAYOUT_RIGHT_COLUMNS; ++Col) {
            SCOPED_TRACE("row " + std::to_string(Row) + " column " + std::to_string(Col));
            EXPECT_EQ(MenuButtonCoversFixedArea(GridButton("RIGHT", Row, Col)),
                      IsFixedTillAreaCell(Row, MenuScreenColumn("RIGHT", Col)));
        }
        // No left-zone cell is ever fixed. The zone is given in lower case, as the save path also
        // accepts.
        for (int32_t Col = 1; Col <= MENU_LAYOUT_LEFT_COLUMNS; ++Col)
            EXPECT_FALSE(IsFixedTillAreaCell(Row, MenuScreenColumn("left", Col)));
    }
}

// --- saving a page ---

TEST_F(TPagesTest, SaveStoresTheButtonsAsEdited)
{
    // Open price is false, so the override and the multiplier below are kept as edited rather than
    // brought into line.
    const int32_t ColaId = AddProduct("Cola", 2.5, false);
    TPosActionButton Product = GridButton("LEFT", 1, 1);
    Product.ActionKind = pakProduct;
    Product.Caption = "Cola Deal";
    Product.FunctionCode = "";
    Product.ProductId = ColaId;
    Product.HasPriceOverride = true;
    Product.ProductPrice = Currency::FromDouble(1.99);
    Product.StockMultiplier = 2;
    // Plain copies Product, so it keeps the caption and product id. Only the column, the override
    // and the multiplier differ.
    TPosActionButton Plain = Product;
    Plain.ColIndex = 2;
    Plain.HasPriceOverride = false;
    // A multiplier of 0 is stored as 1.0, as the second expected row shows.
    Plain.StockMultiplier = 0;
    TPosActionButton Menu = GridButton("LEFT", 1, 3);
    Menu.ActionKind = pakMenu;
    Menu.Caption = "Drinks";
    Menu.FunctionCode = "";
    // The target page is trimmed and upper-cased on save, so it is stored as DRINKS.
    Menu.TargetPage = " drinks ";
    TPosActionButton Function = GridButton("RIGHT", 10, 1);
    // The code is stored upper-cased as QUICK_5, while the caption "B" is kept. The save does not
    // rewrite quick-cash captions.
    Function.FunctionCode = "quick_5";
    Function.ButtonColor = "#800000";

    // "food" is stored under FOOD.
    Store().Catalog().SaveButtonsLayout("food", {Product, Plain, Menu, Function});

    const std::string Id = std::to_string(ColaId);
    // Product rows keep their caption and carry an empty target and function code. The menu row
    // has product_id 0. A price override is stored as a decimal only when HasPriceOverride is set;
    // otherwise it is NULL.
    EXPECT_EQ(StoredLayout("FOOD"),
              (std::vector<std::string>{
                  "LEFT|1|1|1|1|PRODUCT|Cola Deal|" + Id +
                      "|1.99|2.0|||#484848|#FFFFFF|1|1|NULL|LANDSCAPE",
                  "LEFT|1|2|1|1|PRODUCT|Cola Deal|" + Id +
                      "|NULL|1.0|||#484848|#FFFFFF|2|1|NULL|LANDSCAPE",
                  "LEFT|1|3|1|1|MENU|Drinks|0|NULL|1.0|DRINKS||#484848|#FFFFFF|3|1|NULL|"
                  "LANDSCAPE",
                  "RIGHT|10|1|1|1|FUNCTION|B|0|NULL|1.0||QUICK_5|#800000|#FFFFFF|4|1|NULL|"
                  "LANDSCAPE",
              }));
    // The empty default makes a missing catalog_meta key fail the comparison, rather than match.
    EXPECT_EQ(Store().Sql().QueryString(CATALOG,
                                        "SELECT v FROM catalog_meta WHERE "
                                        "k='canonical_menu_layout_format';",
                                        {}, ""),
              "ZELKO_GRID_16X10_V1");
}

TEST_F(TPagesTest, AnOpenPriceProductIsBroughtIntoLineOnBothLayouts)
{
    // An open-price product has price 0. Its buttons are expected to lose any override and
    // multiplier.
    const int32_t MiscId = AddProduct("Misc Food", 0, true);
    // The same stale row, with caption Old, override 4.5 and multiplier 3, goes into the canonical
    // table and into the older menu_buttons table, on page OTHER.
    for (const char *Table : {"menu_layout_buttons", "menu_buttons"})
        Store().Sql().ExecSQL(CATALOG,
                              std::string("INSERT INTO ") + Table +
                                  " (page_code, zone_code, row_idx, col_idx, button_kind, caption, "
                                  "product_id, price_override, stock_multiplier) "
                                  "VALUES ('OTHER','LEFT',1,1,'product','Old',:p1,4.5,3);",
                              {MiscId});
    TPosActionButton Button = GridButton("LEFT", 2, 2);
    Button.ActionKind = pakProduct;
    Button.Caption = "Anything";
    Button.ProductId = MiscId;
    Button.HasPriceOverride = true;
    Button.ProductPrice = Currency::FromDouble(3);
    Button.StockMultiplier = 2;

    // Saving a page that holds the open-price product also rewrites its rows on page OTHER in both
    // tables. Each gets the product name, no override and multiplier 1, whatever was edited.
    Store().Catalog().SaveButtonsLayout("P1", {Button});

    const std::string Sql = "SELECT page_code, caption, price_override, stock_multiplier FROM ";
    EXPECT_EQ(QueryRows(Store(), CATALOG,
                        Sql + "menu_layout_buttons WHERE product_id=:p1 "
                              "ORDER BY page_code;",
                        {MiscId}),
              (std::vector<std::string>{"OTHER|Misc Food|NULL|1.0", "P1|Misc Food|NULL|1.0"}));
    // menu_buttons holds only the OTHER row. The save writes the new page to the canonical table
    // alone.
    EXPECT_EQ(QueryRows(Store(), CATALOG, Sql + "menu_buttons WHERE product_id=:p1;", {MiscId}),
              std::vector<std::string>{"OTHER|Misc Food|NULL|1.0"});
}

TEST_F(TPagesTest, AnEmptySaveLeavesAReadyPageWithoutButtons)
{
    // A real button is stored first so that the empty save below has something to clear.
    Store().Catalog().SaveButtonsLayout("P1", {GridButton("LEFT", 1, 1)});
    // An empty array is a valid save. It removes every row of the page but still writes a READY
    // profile.
    Store().Catalog().SaveButtonsLayout("P1", {});
    EXPECT_TRUE(StoredLayout("P1").empty());
    EXPECT_EQ(StoredProfile("P1"),
              std::vector<std::string>{"LANDSCAPE|ZELKO_GRID_16X10_V1|EDITOR|READY"});

    try {
        // The page code is trimmed before it is checked, so all-blank text counts as missing.
        Store().Catalog().SaveButtonsLayout("  ", {GridButton("LEFT", 1, 1)});
        ADD_FAILURE() << "a blank page code was accepted";
    } catch (const EPosError &AError) {
        EXPECT_EQ(std::string(AError.what()), "A menu page code is required.");
    }
}

// --- loading a page ---

TEST_F(TPagesTest, LoadingSettlesCaptionsAndPrices)
{
    // The product price is 2.5, so it loads as raw 25000 in ten-thousandths.
    const int32_t ColaId = AddProduct("Cola", 2.5, false);
    // Open price, so it loads as price 0 despite the stored 9, and ignores any override.
    const int32_t MiscId = AddProduct("Misc", 9, true);
    const int32_t TeaId = AddProduct("Tea", 1.8, false);
    // The name is stored with blanks and loads trimmed, as "Tea" in the expected caption.
    Store().Sql().ExecSQL(CATALOG, "UPDATE products SET name=' Tea ' WHERE id=:p1;", {TeaId});
    // Saved through the modifier store so that SHOT exists with a delta of 0.4, which loads as raw
    // 4000.
    Store().Modifiers().SaveModifiers({[] {
        TPosModifier Modifier;
        Modifier.ModifierCode = "SHOT";
        Modifier.Name = "Extra Shot";
        Modifier.PriceDelta = Currency::FromDouble(0.4);
        Modifier.IsActive = true;
        return Modifier;
    }()});
    const int32_t ShotId = Store().Sql().QueryInteger(
        TDbKind::dbModifiers, "SELECT id FROM modifiers WHERE modifier_code='SHOT';", {}, 0);

    struct TLoadCase {
        const char *Kind;
        const char *StoredCaption;
        int32_t ProductId;
        // A TDbParam, so nullptr writes SQL NULL and a double writes a stored override.
        TDbParam Price;
        double Multiplier;
        const char *FunctionCode;
        // caption | price in ten-thousandths | has override | multiplier
        const char *Expected;
    };
    // A product caption is kept only when it is not blank and the button has a price override or a
    // multiplier other than 1. Otherwise the product name is used, so "Old" becomes "Cola" and a
    // blank caption becomes "Cola". A stored multiplier of 0 loads as 1, which is why "Tea Double"
    // becomes "Tea". A missing product or modifier keeps its caption at price 0. The listed
    // function codes get fixed captions, matched case-insensitively, while SUBTOTAL keeps "SUB".
    const std::vector<TLoadCase> Cases = {
        {"PRODUCT", "Old", ColaId, nullptr, 1, "", "Cola|25000|0|1"},
        {"product", "Cola Deal", ColaId, 1.99, 1, "", "Cola Deal|19900|1|1"},
        {"PRODUCT", "Double", ColaId, nullptr, 2, "", "Double|25000|0|2"},
        {"PRODUCT", "  ", ColaId, 1.99, 1, "", "Cola|19900|1|1"},
        {"PRODUCT", "Custom", MiscId, 3.0, 2, "", "Misc|0|0|1"},
        {"PRODUCT", "Tea Double", TeaId, nullptr, 0, "", "Tea|18000|0|1"},
        {"PRODUCT", "Gone", 999, nullptr, 1, "", "Gone|0|0|1"},
        {"MODIFIER", "Old", ShotId, nullptr, 1, "", "Extra Shot|4000|0|1"},
        {"MODIFIER", "Lost", 999, nullptr, 1, "", "Lost|0|0|1"},
        {"FUNCTION", "x", 0, nullptr, 1, "config_menu", "ADMIN|0|0|1"},
        {"FUNCTION", "x", 0, nullptr, 1, "MANAGER_MENU", "MANAGER|0|0|1"},
        {"FUNCTION", "x", 0, nullptr, 1, "CANCEL", "CANCEL ORDER|0|0|1"},
        {"FUNCTION", "x", 0, nullptr, 1, "QUICK_20", "€20|0|0|1"},
        {"FUNCTION", "x", 0, nullptr, 1, "quick_5", "€5|0|0|1"},
        {"FUNCTION", "SUB", 0, nullptr, 1, "SUBTOTAL", "SUB|0|0|1"},
        {"MENU", "Drinks", 0, nullptr, 1, "", "Drinks|0|0|1"},
    };
    // Case Index goes into column Index + 1. All rows share row 1, so the load returns them in
    // column order and ColIndex identifies each case.
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const TLoadCase &Case = Cases[Index];
        InsertButton("P1", static_cast<int32_t>(Index) + 1, Case.Kind, Case.StoredCaption,
                     Case.ProductId, Case.Price, Case.Multiplier, Case.FunctionCode);
    }
    // Without a READY profile the page would load empty.
    AddReadyProfile("P1");
    // Quick-cash captions are settled in the store's current currency, so EUR yields the euro
    // sign.
    Store().UseCurrencyCode("EUR");

    // The page code is trimmed and upper-cased on load as on save.
    const TPosActionButtonArray Buttons = Store().Catalog().LoadButtonsForPage(" p1 ");
    ASSERT_EQ(Buttons.size(), Cases.size());
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        const TPosActionButton &Button = Buttons[Index];
        SCOPED_TRACE(std::string(Cases[Index].Kind) + " " + Cases[Index].StoredCaption);
        char Multiplier[32];
        // %g prints 1 and 2 rather than 1.000000, to match the expected text.
        std::snprintf(Multiplier, sizeof(Multiplier), "%g", Button.StockMultiplier);
        EXPECT_EQ(Button.Caption + "|" + std::to_string(Button.ProductPrice.Raw()) + "|" +
                      (Button.HasPriceOverride ? "1" : "0") + "|" + Multiplier,
                  Cases[Index].Expected);
        EXPECT_EQ(Button.ColIndex, static_cast<int32_t>(Index) + 1);
    }
}

// Each bad stored price sets the price to 0 and fills PriceError on its own button only. The load
// itself does not throw, and the neighbouring "Tea" still loads at 18000.
TEST_F(TPagesTest, AStoredPriceThatIsNotMoneyMarksOnlyItsOwnButton)
{
    const int32_t ColaId = AddProduct("Cola", 2.5, false);
    const int32_t TeaId = AddProduct("Tea", 1.8, false);
    // 'NaN' is not numeric, so it stays stored as text in the price column.
    Store().Sql().ExecSQL(CATALOG, "UPDATE products SET price='NaN' WHERE id=:p1;", {ColaId});
    // The literal 1e999 overflows to infinity when read as a real, hence "inf" in the expected
    // message.
    Store().Sql().ExecSQL(TDbKind::dbModifiers,
                          "INSERT INTO modifiers (modifier_code, name, price_delta) "
                          "VALUES ('SHOT','Shot',1e999);");
    const int32_t ShotId = Store().Sql().QueryInteger(
        TDbKind::dbModifiers, "SELECT id FROM modifiers WHERE modifier_code='SHOT';", {}, 0);
    InsertButton("P1", 1, "PRODUCT", "Cola", ColaId, nullptr, 1, "");
    // A text override, "abc", on an otherwise valid product is reported as the button's own price
    // error.
    InsertButton("P1", 2, "PRODUCT", "Tea Deal", TeaId, "abc", 1, "");
    InsertButton("P1", 3, "PRODUCT", "Tea", TeaId, nullptr, 1, "");
    InsertButton("P1", 4, "MODIFIER", "Shot", ShotId, nullptr, 1, "");
    AddReadyProfile("P1");

    std::vector<std::string> Loaded;
    for (const TPosActionButton &Button : Store().Catalog().LoadButtonsForPage("P1"))
        Loaded.push_back(Button.Caption + "|" + std::to_string(Button.ProductPrice.Raw()) + "|" +
                         Button.PriceError);
    EXPECT_EQ(Loaded, (std::vector<std::string>{
                          "Cola|0|The amount \"NaN\" is not a number.",
                          "Tea Deal|0|The amount \"abc\" is not a number.",
                          "Tea|18000|",
                          "Shot|0|The amount inf is not a finite number.",
                      }));
    // Every other reader of the price refuses it the same way.
    TPosProduct Product;
    // Outside the page load, the bad price throws rather than being marked.
    EXPECT_THROW(Store().Catalog().FindProduct(ColaId, Product), EPosError);
    EXPECT_THROW(Store().Sql().QueryCurrency(CATALOG, "SELECT price FROM products WHERE id=:p1;",
                                             {ColaId}, Currency()),
                 EPosError);
}

TEST_F(TPagesTest, OnlyVisibleButtonsOfAReadyPageAreLoadedInGridOrder)
{
    // Writes visible or hidden MENU buttons straight into the table, with a chosen sort order, so
    // only the load's ordering and filtering are tested.
    const auto Insert = [&](const std::string &APage, const std::string &AZone, int32_t ARow,
                            int32_t ACol, int32_t ASortOrder, bool AVisible,
                            const std::string &ACaption) {
        Store().Sql().ExecSQL(CATALOG,
                              "INSERT INTO menu_layout_buttons (page_code, zone_code, row_idx, "
                              "col_idx, button_kind, caption, sort_order, is_visible) "
                              "VALUES (:p1,:p2,:p3,:p4,'MENU',:p5,:p6,:p7);",
                              {APage, AZone, ARow, ACol, ACaption, ASortOrder, AVisible});
    };
    // Inserted first and with the lowest sort order, yet expected last. The LEFT zone comes before
    // RIGHT.
    Insert("P1", "RIGHT", 2, 1, 1, true, "right");
    // The same cell as the next row. Within one cell, sort_order decides, so "early" (3) comes
    // before "late" (9) despite insertion order.
    Insert("P1", "LEFT", 2, 1, 9, true, "left 2/1 late");
    Insert("P1", "LEFT", 2, 1, 3, true, "left 2/1 early");
    // Row 1 comes before row 2 whatever the sort orders, so this loads first in LEFT.
    Insert("P1", "LEFT", 1, 5, 5, true, "left 1/5");
    // is_visible false keeps it out of the loaded list.
    Insert("P1", "LEFT", 1, 4, 8, false, "hidden");
    Insert("P2", "LEFT", 1, 1, 1, true, "staging page");
    AddReadyProfile("P1");
    // A page whose profile is STAGING loads no buttons even though it has a visible row.
    AddReadyProfile("P2", "STAGING");

    std::vector<std::string> Captions;
    for (const TPosActionButton &Button : Store().Catalog().LoadButtonsForPage("p1"))
        Captions.push_back(Button.Caption);
    EXPECT_EQ(Captions,
              (std::vector<std::string>{"left 1/5", "left 2/1 early", "left 2/1 late", "right"}));
    EXPECT_TRUE(Store().Catalog().LoadButtonsForPage("P2").empty());
    // A page with no rows and no profile loads empty rather than throwing.
    EXPECT_TRUE(Store().Catalog().LoadButtonsForPage("NOPE").empty());
}

// --- pages ---

TEST_F(TPagesTest, WithoutPagesTheDefaultIsDrinks)
{
    // With no pages stored, the default code falls back to DRINKS and the title falls back to the
    // code itself.
    RemoveTemplatePage();
    EXPECT_EQ(Store().Catalog().GetDefaultPageCode(), "DRINKS");
    EXPECT_EQ(Store().Catalog().GetPageTitle("DRINKS"), "DRINKS");
    EXPECT_TRUE(Store().LoadMenuPages().empty());
}

TEST_F(TPagesTest, SavedPagesTakeTheirOrderAndTheFirstIsTheDefault)
{
    RemoveTemplatePage();
    // Codes are trimmed and upper-cased, and titles are trimmed. Entries with a blank code or a
    // blank title are dropped. sort_order is the 1-based position in the submitted list, counting
    // dropped entries, so the result is FOOD 1, DRINKS 3, BAR 5. The first kept entry becomes the
    // default.
    Store().Catalog().SaveMenuPages({{" food ", " Food "},
                                     {"", "Skipped"},
                                     {"drinks", "Drinks"},
                                     {"cakes", "  "},
                                     {"BAR", "Bar"}});
    const std::string Sql = "SELECT page_code, title, sort_order, is_default FROM menu_pages "
                            "ORDER BY sort_order, page_code;";
    EXPECT_EQ(QueryRows(Store(), CATALOG, Sql),
              (std::vector<std::string>{"FOOD|Food|1|1", "DRINKS|Drinks|3|0", "BAR|Bar|5|0"}));
    EXPECT_EQ(Store().Catalog().GetDefaultPageCode(), "FOOD");
    EXPECT_EQ(Store().Catalog().GetPageTitle("DRINKS"), "Drinks");
    // The title lookup matches the code exactly. "drinks" finds no page and falls back to the code
    // as given.
    EXPECT_EQ(Store().Catalog().GetPageTitle("drinks"), "drinks");

    // A new order updates the pages in place; with the first entry skipped, the first page by
    // sort order becomes the default.
    Store().Catalog().SaveMenuPages({{"", ""}, {"bar", "Bar Menu"}, {"FOOD", "Food"}});
    // DRINKS, absent from the new list, keeps its row and its old order of 3. FOOD now also has
    // order 3, and the query's page_code tie-break places DRINKS first.
    EXPECT_EQ(QueryRows(Store(), CATALOG, Sql),
              (std::vector<std::string>{"BAR|Bar Menu|2|1", "DRINKS|Drinks|3|0", "FOOD|Food|3|0"}));
}

TEST_F(TPagesTest, PageListShowsMenuPagesThenModifierPages)
{
    RemoveTemplatePage();
    // Menu pages come back in their saved order, so FOOD (1) comes before DRINKS (2).
    Store().Catalog().SaveMenuPages({{"FOOD", "Food"}, {"DRINKS", "Drinks"}});
    // The modifier page lives in the modifiers database and is listed after all menu pages,
    // whatever its own sort order.
    Store().Sql().ExecSQL(TDbKind::dbModifiers,
                          "INSERT INTO modifier_pages (page_code, title, sort_order) "
                          "VALUES ('MODS','Modifiers',1);");
    std::vector<std::string> Pages;
    for (const TPosMenuPageInfo &Page : Store().LoadMenuPages())
        Pages.push_back(Page.PageCode + "|" + Page.Title);
    EXPECT_EQ(Pages, (std::vector<std::string>{"FOOD|Food", "DRINKS|Drinks", "MODS|Modifiers"}));
}

TEST_F(TPagesTest, DeletingAPageRemovesItsButtonsAndEveryButtonThatOpensIt)
{
    RemoveTemplatePage();
    Store().Catalog().SaveMenuPages({{"FOOD", "Food"}, {"DRINKS", "Drinks"}});
    Store().Catalog().SaveButtonsLayout("FOOD", {GridButton("LEFT", 1, 1)});
    TPosActionButton OpensFood = GridButton("LEFT", 1, 1);
    OpensFood.ActionKind = pakMenu;
    OpensFood.TargetPage = "FOOD";
    // DRINKS holds one button that opens FOOD and one plain button. Only the first is expected to
    // go.
    Store().Catalog().SaveButtonsLayout("DRINKS", {OpensFood, GridButton("LEFT", 2, 1)});
    // The older menu_buttons table gets a FOOD row. The count check below shows the delete leaves
    // it in place.
    Store().Sql().ExecSQL(CATALOG,
                          "INSERT INTO menu_buttons (page_code, row_idx, col_idx, button_kind, "
                          "caption) VALUES ('FOOD',1,1,'FUNCTION','Legacy');");

    // The code is trimmed and upper-cased before the delete.
    Store().Catalog().DeleteMenuPage(" food ");

    EXPECT_TRUE(StoredLayout("FOOD").empty());
    EXPECT_TRUE(StoredProfile("FOOD").empty());
    EXPECT_EQ(StoredLayout("DRINKS").size(), 1u);
    // DRINKS becomes the default once the default page is deleted.
    EXPECT_EQ(QueryRows(Store(), CATALOG, "SELECT page_code, is_default FROM menu_pages;"),
              std::vector<std::string>{"DRINKS|1"});
    EXPECT_EQ(Store().Sql().QueryInteger(CATALOG, "SELECT COUNT(*) FROM menu_buttons;", {}, 0), 1);

    // A blank code is ignored without an error, and the default stays DRINKS.
    Store().Catalog().DeleteMenuPage("  ");
    EXPECT_EQ(Store().Catalog().GetDefaultPageCode(), "DRINKS");
}

} // namespace
