// The configuration snapshot every sync request carries.
#include "uBackOfficeConfiguration.h"
#include "uTestSupport.h"

#include <string>

namespace {

using TJson = nlohmann::ordered_json;

// Tests the configuration snapshot that TBackOfficeConfiguration::Build makes from the local
// store. The fixture trims the seeded store to a few rows and adds one of each reported thing:
// departments, a sales department, a product, a menu page, a layout profile and buttons,
// modifiers, and a modifier page and button. The result is small enough to compare byte for byte
// with a golden JSON file. Further tests check that sections reported under two names carry the
// same content, that preferences repeat the top-level values, and that a missing table makes Build
// throw instead of returning a partial snapshot.
const char SNAPSHOT_GOLDEN_FILE[] =
    ZELKO_TEST_SOURCE_DIR "/backoffice/data/configuration_snapshot.json";

// A fresh till trimmed to a few seeded rows, plus one of each thing the snapshot reports.
class TBackOfficeConfigurationTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        // Keeping only the first receipt line and the first two layout buttons holds the seeded
        // rows in the golden copy to a fixed few.
        Exec(TDbKind::dbPrinters, "DELETE FROM receipt_printer_lines WHERE line_order>1");
        Exec(TDbKind::dbCatalog, "DELETE FROM menu_layout_buttons WHERE id>2");
        // Department 3 is inserted before department 2, so the golden copy also fixes the order in
        // which they are listed.
        Exec(TDbKind::dbCatalog,
             "INSERT INTO product_departments (id, dept_code, dept_name, page_code, sort_order) "
             "VALUES (3, 'D3', 'Drinks', 'DRINKS', 2), (2, 'D2', 'Food', 'MAIN', 1)");
        Exec(TDbKind::dbCatalog, "INSERT INTO sales_departments (id, department_code, "
                                 "department_name) VALUES (1, 'SD1', 'Bar')");
        Exec(TDbKind::dbCatalog,
             "INSERT INTO products (id, department_id, plu_code, name, price, current_stock, "
             "minimum_stock_level, modifier_ids) VALUES (7, 3, 'P7', 'Cola', 2.5, 5, 1, '4')");
        Exec(TDbKind::dbCatalog,
             "INSERT INTO menu_pages (page_code, title, sort_order) VALUES ('DRINKS', "
             "'Drinks', 2)");
        Exec(TDbKind::dbCatalog,
             "INSERT INTO menu_layout_profiles (page_code, migration_state) VALUES ('DRINKS', "
             "'STAGING')");
        Exec(TDbKind::dbCatalog,
             "INSERT INTO menu_layout_buttons (page_code, zone_code, row_idx, col_idx, "
             "button_kind, caption, product_id) VALUES ('DRINKS', 'GRID', 1, 1, 'PRODUCT', "
             "'Cola', 7), ('MAIN', 'GRID', 1, 1, 'PRODUCT', 'Cola', 7)");
        // One ADDON and one OPTION_ITEM modifier, so the addons, modifiers and option_items
        // sections each have a known entry to check.
        Exec(TDbKind::dbModifiers,
             "INSERT INTO modifiers (id, modifier_code, modifier_type, name, price_delta, "
             "current_stock) VALUES (4, 'A4', 'ADDON', 'Ice', 0.1, 3), (5, 'O5', "
             "'OPTION_ITEM', 'Lemon', 0, 0)");
        Exec(TDbKind::dbModifiers,
             "INSERT INTO modifier_pages (page_code, title) VALUES ('MODS', 'Extras')");
        Exec(TDbKind::dbModifiers,
             "INSERT INTO modifier_buttons (page_code, zone_code, row_idx, col_idx, "
             "button_kind, caption) VALUES ('MODS', 'GRID', 1, 1, 'FUNCTION', 'Back')");
    }

    void Exec(TDbKind AKind, const std::string &ASql) { Store().Sql().ExecSQL(AKind, ASql); }
};

TEST_F(TBackOfficeConfigurationTest, TheSnapshotOfASmallTillMatchesItsGoldenCopyKeyForKey)
{
    // dump(1) indents by one space, and the added newline matches the golden file's final line
    // end.
    const std::string Snapshot = TBackOfficeConfiguration(Store()).Build().dump(1) + "\n";
    // Compared as text, so the order of every key counts.
    EXPECT_EQ(Snapshot, ReadFileText(SNAPSHOT_GOLDEN_FILE));
}

TEST_F(TBackOfficeConfigurationTest, RepeatedSectionsAndPreferencesAgree)
{
    const TJson Snapshot = TBackOfficeConfiguration(Store()).Build();
    // The groups and departments sections must be identical. Only the ADDON modifier appears under
    // addons, while modifiers starts with the same A4 record.
    EXPECT_EQ(Snapshot["groups"], Snapshot["departments"]);
    ASSERT_EQ(Snapshot["addons"].size(), 1u);
    TJson Addon = Snapshot["addons"][0];
    EXPECT_EQ(Addon["addon_code"], "A4");
    EXPECT_EQ(Snapshot["modifiers"][0]["modifier_code"], "A4");
    EXPECT_EQ(Snapshot["option_items"][0]["option_item_code"], "O5");
    // current_stock is inserted as the integer 5 but must be reported as a floating-point number.
    EXPECT_TRUE(Snapshot["products"][0]["current_stock"].is_number_float());

    // Every preference except current_sale_no is also repeated at the top level with the same
    // value; current_sale_no appears only inside preferences.
    const TJson &Preferences = Snapshot["preferences"];
    EXPECT_TRUE(Preferences.contains("current_sale_no"));
    EXPECT_FALSE(Snapshot.contains("current_sale_no"));
    for (const auto &[Key, Value] : Preferences.items())
        if (Key != "current_sale_no") {
            EXPECT_EQ(Snapshot[Key], Value) << Key;
        }
}

TEST_F(TBackOfficeConfigurationTest, AMissingTableFailsTheSnapshot)
{
    Exec(TDbKind::dbSales, "DROP TABLE restaurant_tables");
    EXPECT_THROW(TBackOfficeConfiguration(Store()).Build(), std::exception);
}

} // namespace
