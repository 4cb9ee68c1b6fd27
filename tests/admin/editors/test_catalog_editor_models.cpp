// The grid editors' working copies on a real store: what a save checks and which row it
// names, what it stores (read back through a connection of its own), and that a save failing
// in the store leaves every table, the grid and the queue as they were, so a retry writes once.
#include "uCatalogEditorModels.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uTestSupport.h"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Returns the model as its base type so that each row of a table can hold a plain function pointer
// that creates one kind of list model on the store.
template <typename TModel> std::unique_ptr<TGridEditorModel> MakeModel(TStore &AStore)
{
    return std::make_unique<TModel>(AStore);
}

// Fixture helpers over the TStoreTest store: seeding rows with SQL or store calls, reading rows
// back, and checking that a save either succeeds or is refused.
class TEditorModelTest : public TStoreTest {
protected:
    // Rows read through a read-only connection of its own, columns joined by "|".
    std::vector<std::string> ReadBack(TDbKind AKind, const std::string &ASql)
    {
        // The store's own connection is not used here, so a read sees only what a save has
        // committed to the database file.
        std::vector<std::string> Rows;
        sqlite3 *Db = nullptr;
        const std::string Path = Store().DbPath(TStore::DbFileName(AKind));
        EXPECT_EQ(sqlite3_open_v2(Path.c_str(), &Db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        // A lock held by the store's connection makes the read wait up to the test ceiling instead
        // of failing with SQLITE_BUSY at once.
        sqlite3_busy_timeout(Db, static_cast<int>(TEST_WAIT_CEILING.count()));
        sqlite3_stmt *Statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(Db, ASql.c_str(), -1, &Statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(Db);
        // A failed prepare leaves Statement null, so the loop is skipped and the test fails on the
        // EXPECT above rather than crashing.
        while (Statement && sqlite3_step(Statement) == SQLITE_ROW) {
            std::string Row;
            for (int Column = 0; Column < sqlite3_column_count(Statement); ++Column) {
                const unsigned char *Text = sqlite3_column_text(Statement, Column);
                // SQL NULL shows as "NULL", and numbers come back as SQLite's text for them, so a
                // real zero reads "0.0" and an integer flag reads "0" or "1".
                Row += (Column ? "|" : "") +
                       std::string(Text ? reinterpret_cast<const char *>(Text) : "NULL");
            }
            Rows.push_back(Row);
        }
        sqlite3_finalize(Statement);
        sqlite3_close(Db);
        return Rows;
    }
    // Expects the model to refuse the save and returns the refusal text for the caller to compare.
    std::string SaveError(TGridEditorModel &AModel)
    {
        std::string Error;
        EXPECT_FALSE(AModel.Save(Error));
        return Error;
    }
    // Modified() stays false after edits and after a refused or failing save, so a true value here
    // means a save has reached the store.
    void SaveOk(TGridEditorModel &AModel)
    {
        std::string Error;
        EXPECT_TRUE(AModel.Save(Error)) << Error;
        EXPECT_TRUE(AModel.Modified());
    }
    void AddModifier(int32_t AId, const char *AType, const char *ACode)
    {
        // :p3 is bound twice, so each modifier's name equals its code, and its sort order equals
        // its id.
        Store().Sql().ExecSQL(MODIFIERS,
                              "INSERT INTO modifiers (id, modifier_type, modifier_code, name, "
                              "price_delta, sort_order) VALUES (:p1,:p2,:p3,:p3,0.5,:p1);",
                              {AId, AType, ACode});
    }
    void AddProduct(const std::string &ACode, const std::string &AModifierIds = "",
                    const std::string &AOptionMenuIds = "", double ATaxRate = 0.2)
    {
        TPosProduct Product;
        Product.PluCode = ACode;
        Product.Name = "Item " + ACode;
        Product.Price = Amount(2.5);
        Product.TaxRate = ATaxRate;
        Product.ModifierIds = AModifierIds;
        Product.OptionMenuIds = AOptionMenuIds;
        // Sorts each new product after those already stored: on an empty table the first gets 1
        // and the next gets 2.
        Product.SortOrder = static_cast<int32_t>(Store().Catalog().LoadAllProducts().size()) + 1;
        Product.IsActive = true;
        Store().Catalog().SaveProducts({Product});
    }
};

// --- the pattern, on the three simple lists ---

TEST_F(TEditorModelTest, AnEmptyListShowsOneBlankRowThatIsNoEntry)
{
    Store().Sql().ExecSQL(CORE, "DELETE FROM refund_reasons;");
    auto Model = std::make_unique<TRefundReasonGridModel>(Store());
    Model->Load();
    // An empty list still shows one grid row, but EntryCount reports 0 because that row holds no
    // entry.
    ASSERT_EQ(Model->Cells().size(), 1u);
    EXPECT_EQ(Model->EntryCount(), 0);
    // The blank row takes no text, so nothing is there to store.
    Model->SetCell(0, 1, "Damaged");
    EXPECT_EQ(Model->Cell(0, 1), "");
    SaveOk(*Model);
    EXPECT_TRUE(ReadBack(CORE, "SELECT * FROM refund_reasons;").empty());
}

TEST_F(TEditorModelTest, SimpleListsStoreTrimmedTextsInScreenOrderAndCheckEveryRow)
{
    // Each list is given with its table, text column, the default text of a new row and the
    // message for an empty text, so one loop checks all three models.
    const struct {
        std::unique_ptr<TGridEditorModel> (*Create)(TStore &);
        const char *Table;
        const char *Column;
        const char *NewText;
        const char *EmptyMessage;
    } Lists[] = {
        {MakeModel<TRefundReasonGridModel>, "refund_reasons", "reason_text", "New Refund Reason",
         "Each refund reason must have text."},
        {MakeModel<TOrderLocationGridModel>, "order_locations", "location_name",
         "New Order Location", "Each order location must have a name."},
        {MakeModel<TTransferLocationGridModel>, "transfer_locations", "location_name",
         "New Location", "Each transfer location must have a name."},
    };
    for (const auto &List : Lists) {
        SCOPED_TRACE(List.Table);
        Store().Sql().ExecSQL(CORE, std::string("DELETE FROM ") + List.Table + ";");
        auto Model = List.Create(Store());
        Model->Load();
        // Three adds give rows 0 to 2; the third keeps the default text and the Active cell "Yes".
        for (int Index = 0; Index < 3; ++Index)
            Model->Add();
        EXPECT_EQ(Model->Cell(2, 1), List.NewText);
        EXPECT_EQ(Model->Cell(2, 2), "Yes");
        // Adding rows alone is not a stored change.
        EXPECT_FALSE(Model->Modified());
        Model->SetCell(0, 1, "  First ");
        // A text of only spaces counts as empty, so row 2 is named by the refusal even though row
        // 1 is fine.
        Model->SetCell(1, 1, " ");
        EXPECT_EQ(SaveError(*Model), List.EmptyMessage);
        // The refused save stored nothing, so Modified() is still false.
        EXPECT_FALSE(Model->Modified());
        Model->SetCell(1, 1, "Second");
        Model->SetCell(1, 2, "No");
        // Only "Yes" makes a row active: both "No" and "maybe" store 0 in the expected rows below.
        Model->SetCell(2, 2, "maybe");
        SaveOk(*Model);
        // Sort orders follow the screen rows (1, 2, 3), and "  First " is stored trimmed as
        // "First".
        EXPECT_EQ(ReadBack(CORE, std::string("SELECT ") + List.Column +
                                     ", sort_order, is_active FROM " + List.Table +
                                     " ORDER BY sort_order;"),
                  (std::vector<std::string>{"First|1|1", "Second|2|0",
                                            std::string(List.NewText) + "|3|0"}));
        // The stored ids are shown after the save, in the hidden column.
        EXPECT_NE(Model->Cell(0, 0), "0");
    }
}

TEST_F(TEditorModelTest, DeletionsWaitForTheSaveAndAnUnsavedEntryQueuesNothing)
{
    Store().Sql().ExecSQL(CORE, "DELETE FROM refund_reasons;");
    Store().Core().SaveRefundReasons({{0, "Broken", true}, {0, "Late", true}});
    auto Model = std::make_unique<TRefundReasonGridModel>(Store());
    Model->Load();
    // The added row is row 2, which has no id, so deleting it queues no delete; row 0 ("Broken")
    // is queued; row 7 is past the end and changes nothing.
    Model->Add();
    Model->Delete(2);
    Model->Delete(0);
    Model->Delete(7);
    EXPECT_EQ(Model->EntryCount(), 1);
    EXPECT_FALSE(Model->Modified());
    // The queued delete has not reached the store yet, so both reasons are still there.
    EXPECT_EQ(ReadBack(CORE, "SELECT COUNT(*) FROM refund_reasons;")[0], "2");
    SaveOk(*Model);
    // After the save only "Late" is left, renumbered to sort order 1.
    EXPECT_EQ(ReadBack(CORE, "SELECT reason_text, sort_order FROM refund_reasons;"),
              (std::vector<std::string>{"Late|1"}));
}

TEST_F(TEditorModelTest, AFailingStoreChangesNothingAndARetryStoresEachRowOnce)
{
    Store().Sql().ExecSQL(CORE, "DELETE FROM refund_reasons;");
    Store().Core().SaveRefundReasons({{0, "Old", true}});
    // The trigger lets the insert of "First" through and aborts the insert of "Second", so the
    // save fails partway, after the delete of "Old" and the first insert.
    Store().Sql().ExecSQL(
        CORE, "CREATE TRIGGER refuse_second BEFORE INSERT ON refund_reasons "
              "WHEN NEW.reason_text='Second' BEGIN SELECT RAISE(ABORT,'refused'); END;");
    auto Model = std::make_unique<TRefundReasonGridModel>(Store());
    Model->Load();
    Model->Delete(0);
    Model->Add();
    Model->Add();
    Model->SetCell(0, 1, "First");
    Model->SetCell(1, 1, "Second");
    std::string Error;
    // A store failure comes out of Save as an exception, not as a false return with a message.
    EXPECT_ANY_THROW(Model->Save(Error));
    EXPECT_FALSE(Model->Modified());
    // "Old" is still stored and "First" is not, so the delete and the earlier insert were undone
    // with the failed one.
    EXPECT_EQ(ReadBack(CORE, "SELECT reason_text FROM refund_reasons;"),
              (std::vector<std::string>{"Old"}));
    // The grid and the queue are kept for the retry.
    EXPECT_EQ(Model->Cell(1, 1), "Second");

    Store().Sql().ExecSQL(CORE, "DROP TRIGGER refuse_second;");
    // With the trigger gone the same grid and queue are saved again: "Old" goes and each new row
    // is inserted once, in screen order.
    SaveOk(*Model);
    EXPECT_EQ(ReadBack(CORE, "SELECT reason_text, sort_order FROM refund_reasons ORDER BY id;"),
              (std::vector<std::string>{"First|1", "Second|2"}));
}

// --- menu levels ---

TEST_F(TEditorModelTest, MenuLevelsReuseADeletedCodeAndKeepOneDefaultPage)
{
    Store().Sql().ExecSQL(CATALOG, "DELETE FROM menu_pages;");
    // Two pages, where "Food" uses the code LEVEL03 and has a layout profile below.
    Store().Catalog().SaveMenuPages({{"DRINKS", "Drinks"}, {"LEVEL03", "Food"}});
    Store().Sql().ExecSQL(
        CATALOG, "INSERT OR REPLACE INTO menu_layout_profiles (page_code) VALUES ('LEVEL03');");
    TMenuLevelGridModel Model(Store());
    Model.Load();
    Model.Delete(1);
    // After "Food" is deleted from the working copy, its code LEVEL03 is free again and is given
    // to the new row.
    Model.Add();
    EXPECT_EQ(Model.Cell(1, 0), "LEVEL03");
    EXPECT_EQ(Model.Cell(1, 1), "New Menu Level");
    // An empty refusal means row 0 may be deleted while other levels remain; the third added row
    // gets LEVEL04.
    EXPECT_EQ(Model.DeleteRefusal(0), "");
    Model.Add();
    Model.SetCell(0, 1, " Bar ");
    Model.SetCell(2, 1, "");
    EXPECT_EQ(SaveError(Model), "Each menu level must have a title.");
    Model.SetCell(2, 1, "Wine");
    SaveOk(Model);
    // The first row is the default page, titles are stored trimmed, and sort orders follow the
    // screen.
    EXPECT_EQ(ReadBack(CATALOG, "SELECT page_code, title, sort_order, is_default FROM "
                                "menu_pages ORDER BY sort_order;"),
              (std::vector<std::string>{"DRINKS|Bar|1|1", "LEVEL03|New Menu Level|2|0",
                                        "LEVEL04|Wine|3|0"}));
    // The deleted page's layout profile is removed even though a new page now has the same code,
    // so the reused code starts without it.
    EXPECT_EQ(ReadBack(CATALOG, "SELECT COUNT(*) FROM menu_layout_profiles "
                                "WHERE page_code='LEVEL03';")[0],
              "0");

    // Deleting the first row makes the next the default; the last one stays.
    Model.Delete(0);
    SaveOk(Model);
    EXPECT_EQ(ReadBack(CATALOG, "SELECT page_code, is_default FROM menu_pages ORDER BY "
                                "sort_order;"),
              (std::vector<std::string>{"LEVEL03|1", "LEVEL04|0"}));
    // With one level left, a delete of the remaining row is refused with this message.
    Model.Delete(1);
    EXPECT_EQ(Model.DeleteRefusal(0), "At least one menu level is required.");
}

// --- PLUs ---

TEST_F(TEditorModelTest, PluRowsAreCheckedInOrderAndNamedInTheMessages)
{
    // Modifier 3 exists, so "3" is a valid add-on number and "x" is not.
    AddModifier(3, "ADDON", "A3");
    AddProduct("P1");
    TPluGridModel Model(Store());
    Model.Load();
    Model.Add();
    EXPECT_EQ(Model.Cell(1, TPluGridModel::pcCode), "NEW003");
    const struct {
        int32_t Row;
        int32_t Column;
        const char *Text;
        const char *Message;
    } Cases[] = {
        {1, TPluGridModel::pcCode, " ", "Each PLU must have a PLU code."},
        {1, TPluGridModel::pcName, "", "Each PLU must have an item name."},
        {1, TPluGridModel::pcPrice, "nan", "Invalid price on row 2."},
        {1, TPluGridModel::pcPrice, "1e30", "Invalid price on row 2."},
        {1, TPluGridModel::pcTaxRate, "abc", "Tax rate must be Standard Rate or None on row 2."},
        {0, TPluGridModel::pcAddons, "3,x", "Invalid modifier number \"x\" on row 1."},
        {0, TPluGridModel::pcOptionMenus, "4", "Invalid option menu number \"4\" on row 1."},
        {1, TPluGridModel::pcMinimumStock, "abc", "Invalid minimum stock on row 2."},
        {1, TPluGridModel::pcCode, "p1", "Duplicate PLU code on row 2."},
    };
    // Each case reloads the stored rows and adds a fresh row, so only that case's one bad cell is
    // in the grid; rows are named one-based, so index 1 is "row 2".
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Text);
        Model.Load();
        Model.Add();
        Model.SetCell(Case.Row, Case.Column, Case.Text);
        EXPECT_EQ(SaveError(Model), Case.Message);
    }
    // None of the refused saves stored the new row.
    EXPECT_EQ(ReadBack(CATALOG, "SELECT COUNT(*) FROM products;")[0], "1");
}

TEST_F(TEditorModelTest, PluSavesStoreWhatWasTypedAndKeepWhatWasNotTouched)
{
    TAppPreferences Preferences = Store().Core().LoadPreferences();
    // VAT charging is turned off for the whole test, which bears on how tax rates are shown and
    // stored.
    Preferences.ChargeVat = false;
    Store().SavePreferences(Preferences);
    Store().Sql().ExecSQL(CATALOG, "DELETE FROM products;");
    AddModifier(3, "ADDON", "A3");
    AddProduct("KEEP", "", "", 0.05);
    // A price with more decimals than the grid shows is stored directly, to check that a row that
    // is not touched keeps it.
    Store().Sql().ExecSQL(CATALOG, "UPDATE products SET price=1.999 WHERE plu_code='KEEP';");
    TPluGridModel Model(Store());
    Model.Load();
    for (int Index = 0; Index < 4; ++Index)
        Model.Add();
    // The grid shows 1.999 rounded to "2.00" and the tax 0.05 as "Standard Rate", yet the expected
    // row for KEEP keeps 1.999 and 0.05, because its cells are not rewritten from what is shown.
    EXPECT_EQ(Model.Cell(0, TPluGridModel::pcPrice), "2.00");
    EXPECT_EQ(Model.Cell(0, TPluGridModel::pcTaxRate), "Standard Rate");
    Model.SetCell(1, TPluGridModel::pcPrice, "-1.50");
    Model.SetCell(1, TPluGridModel::pcMinimumStock, "-3");
    Model.SetCell(1, TPluGridModel::pcAddons, "3,3");
    Model.SetCell(2, TPluGridModel::pcPrice, "1.999");
    Model.SetCell(4, TPluGridModel::pcOrder, "x");
    Model.SetCell(3, TPluGridModel::pcPrice, "4.00");
    Model.SetCell(3, TPluGridModel::pcAskPrice, "Yes");
    Model.SetCell(3, TPluGridModel::pcAvailableOnline, "Yes");
    Model.SetCell(3, TPluGridModel::pcDeductStock, "Yes");
    SaveOk(Model);
    // In the expected rows, "-1.50" is stored as -1.5, "-3" as a minimum stock of 0.0, "3,3" as
    // "3", the typed "1.999" as 1.999, and "Yes" in the ask-price cell as open_price 1. Sort
    // orders follow the screen rows even where "x" was typed in the order cell.
    EXPECT_EQ(
        ReadBack(CATALOG, "SELECT plu_code, price, tax_rate, minimum_stock_level, "
                          "modifier_ids, sort_order, open_price, available_online, "
                          "deduct_stock_when_sold FROM products ORDER BY id;"),
        (std::vector<std::string>{"KEEP|1.999|0.05|0.0||1|0|0|0", "NEW003|-1.5|0.0|0.0|3|2|0|0|0",
                                  "NEW004|1.999|0.0|0.0||3|0|0|0", "NEW005|0.0|0.0|0.0||4|1|0|0",
                                  "NEW006|0.0|0.0|0.0||5|0|0|0"}));
}

TEST_F(TEditorModelTest, TwoPlusSwappingCodesFailInTheStoreAndChangeNothing)
{
    Store().Sql().ExecSQL(CATALOG, "DELETE FROM products;");
    AddProduct("GONE");
    AddProduct("TOP");
    AddProduct("A");
    AddProduct("B");
    TPluGridModel Model(Store());
    Model.Load();
    // The working copy deletes GONE, renames TOP, and swaps the codes of A and B, so the store
    // refuses the save partway, after other changes have already run.
    Model.Delete(0);
    Model.SetCell(0, TPluGridModel::pcName, "Edited");
    Model.SetCell(1, TPluGridModel::pcCode, "B");
    Model.SetCell(2, TPluGridModel::pcCode, "A");
    const std::vector<std::string> Before =
        ReadBack(CATALOG, "SELECT plu_code, name FROM products ORDER BY id;");
    std::string Error;
    EXPECT_ANY_THROW(Model.Save(Error));
    EXPECT_EQ(ReadBack(CATALOG, "SELECT plu_code, name FROM products ORDER BY id;"), Before);
    // The grid keeps its three entries for a retry.
    EXPECT_EQ(Model.EntryCount(), 3);
}

// --- add-ons and option items ---

TEST_F(TEditorModelTest, ModifierRowsAreCheckedAgainstBothKindsOfCode)
{
    // An option item with code OPT001, which the add-on model does not list but which its
    // duplicate check must still see.
    AddModifier(9, "OPTION_ITEM", "OPT001");
    TModifierGridModel Addons(Store(), MODIFIER_TYPE_ADDON, "Addon", "ADD");
    Addons.Load();
    Addons.Add();
    EXPECT_EQ(Addons.Cell(0, TModifierGridModel::mcCode), "ADD002");
    const struct {
        int32_t Column;
        const char *Text;
        const char *Message;
    } Cases[] = {
        {TModifierGridModel::mcCode, "", "Each addon must have a code."},
        {TModifierGridModel::mcName, " ", "Each addon must have a name."},
        {TModifierGridModel::mcPriceIncrease, "-0.50", "Addon price increases cannot be negative."},
        {TModifierGridModel::mcPriceIncrease, "abc", "Invalid price increase on row 1."},
        {TModifierGridModel::mcTaxRate, "x", "Tax rate must be Standard Rate or None on row 1."},
        {TModifierGridModel::mcMinimumStock, "nan", "Invalid minimum stock on row 1."},
        // The store keeps one code per modifier of either kind.
        {TModifierGridModel::mcCode, "opt001", "Duplicate modifier code on row 1."},
    };
    // The add-on list is empty, so each fresh Add gives row 0 and each message names row 1.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Text);
        Addons.Load();
        Addons.Add();
        Addons.SetCell(0, Case.Column, Case.Text);
        EXPECT_EQ(SaveError(Addons), Case.Message);
    }

    TModifierGridModel Items(Store(), MODIFIER_TYPE_OPTION_ITEM, "Option Item", "OPT");
    Items.Load();
    Items.Add();
    // The option item model lists OPT001 as row 0, so the new row is row 1.
    EXPECT_EQ(Items.Cell(1, TModifierGridModel::mcCode), "OPT003");
    Items.SetCell(1, TModifierGridModel::mcCode, "Opt001");
    EXPECT_EQ(SaveError(Items), "Duplicate modifier code on row 2.");
    // The code still duplicates OPT001, yet the price message is the one reported, so negative
    // price increases are checked before duplicate codes.
    Items.SetCell(1, TModifierGridModel::mcPriceIncrease, "-1");
    EXPECT_EQ(SaveError(Items), "Option Item price increases cannot be negative.");
}

TEST_F(TEditorModelTest, DeletedAddonsAndOptionMenusLeaveEveryProductList)
{
    AddModifier(3, "ADDON", "A3");
    AddModifier(4, "ADDON", "A4");
    AddModifier(7, "OPTION_ITEM", "O7");
    Store().Sql().ExecSQL(MODIFIERS,
                          "INSERT INTO option_menus (id, menu_code, name, option_item_ids, "
                          "sort_order) VALUES (1,'SIDES','Sides','7',1),"
                          "(2,'SAUCE','Sauce','',2);");
    // P1 lists both add-ons and both option menus, and P2 lists only the ones about to be deleted.
    AddProduct("P1", "3,4", "1,2");
    AddProduct("P2", "4", "2");

    TModifierGridModel Addons(Store(), MODIFIER_TYPE_ADDON, "Addon", "ADD");
    Addons.Load();
    // Row 1 is A4 (id 4). The add-on grid holds only ADDON rows, so O7 is not in it.
    Addons.Delete(1);
    Addons.SetCell(0, TModifierGridModel::mcPriceIncrease, "0");
    SaveOk(Addons);
    TOptionMenuGridModel Menus(Store());
    Menus.Load();
    // Row 1 is SAUCE (id 2).
    Menus.Delete(1);
    SaveOk(Menus);
    // The deleted ids leave every product's lists: P1 goes from "3,4" and "1,2" to "3" and "1",
    // and P2 is left with two empty lists.
    EXPECT_EQ(ReadBack(CATALOG, "SELECT modifier_ids, option_menu_ids FROM products ORDER BY id;"),
              (std::vector<std::string>{"3|1", "|"}));
    EXPECT_EQ(ReadBack(MODIFIERS, "SELECT modifier_code, price_delta FROM modifiers "
                                  "WHERE modifier_type='ADDON';"),
              (std::vector<std::string>{"A3|0.0"}));
}

// --- option menus ---

TEST_F(TEditorModelTest, OptionMenuCodesAreUpperCasedAndItemsMustBeOptionItems)
{
    AddModifier(5, "OPTION_ITEM", "O5");
    AddModifier(7, "OPTION_ITEM", "O7");
    AddModifier(9, "ADDON", "A9");
    TOptionMenuGridModel Model(Store());
    Model.Load();
    Model.Add();
    Model.Add();
    EXPECT_EQ(Model.Cell(1, 1), "OM003");
    // Stored as "SIDES": trimmed and upper-cased.
    Model.SetCell(0, 1, " sides ");
    // Spaces around the numbers are dropped and the repeated 5 is stored once, as "5,7".
    Model.SetCell(0, 3, "5, 5 ,7");
    // Modifier 9 is an add-on, so it is refused as an option item number.
    Model.SetCell(1, 3, "5,9");
    EXPECT_EQ(SaveError(Model), "Invalid option item number \"9\" on row 2.");
    Model.SetCell(1, 3, "");
    // "Sides" upper-cases to the code already on row 1, so it is a duplicate.
    Model.SetCell(1, 1, "Sides");
    EXPECT_EQ(SaveError(Model), "Duplicate option menu code on row 2.");
    Model.SetCell(1, 1, "");
    EXPECT_EQ(SaveError(Model), "Each option menu must have a code.");
    Model.SetCell(1, 1, "dips");
    // An empty Active cell stores the menu as inactive.
    Model.SetCell(1, 5, "");
    SaveOk(Model);
    EXPECT_EQ(ReadBack(MODIFIERS, "SELECT menu_code, option_item_ids, sort_order, is_active "
                                  "FROM option_menus ORDER BY sort_order;"),
              (std::vector<std::string>{"SIDES|5,7|1|1", "DIPS||2|0"}));
    // An inactive menu shows an empty cell and stays inactive when saved untouched.
    EXPECT_EQ(Model.Cell(1, 5), "");
    // A second save with the empty cell untouched keeps the menu inactive.
    SaveOk(Model);
    EXPECT_EQ(ReadBack(MODIFIERS, "SELECT is_active FROM option_menus WHERE menu_code='DIPS';")[0],
              "0");
}

} // namespace
