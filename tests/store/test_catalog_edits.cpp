// The editors' writes inside one write scope over both databases: a failure on either
// database undoes both, and the same operations outside a scope commit by themselves.
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uTestSupport.h"

#include <string>
#include <vector>

namespace {

// Every test starts with add-ons 3 and 4 in the modifiers database and product P1 in the catalog
// database listing both as "3,4". Deleting a modifier therefore has to write to both databases.
class TCatalogEditsTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        Store().Sql().ExecSQL(MODIFIERS,
                              "INSERT INTO modifiers (id, modifier_type, modifier_code, "
                              "name) VALUES (3,'ADDON','A3','Shot'),(4,'ADDON','A4','Milk');");
        TPosProduct Product;
        Product.PluCode = "P1";
        Product.Name = "Latte";
        Product.ModifierIds = "3,4";
        Store().Catalog().SaveProducts({Product});
    }
    // Returns the catalog's product rows first, then the modifiers in id order, as pipe-joined
    // columns such as "P1|3,4" and "3|Shot". Comparing two snapshots checks both databases at
    // once.
    std::vector<std::string> State()
    {
        std::vector<std::string> Rows =
            QueryRows(Store(), CATALOG, "SELECT plu_code, modifier_ids FROM products;");
        for (const std::string &Row :
             QueryRows(Store(), MODIFIERS, "SELECT id, name FROM modifiers ORDER BY id;"))
            Rows.push_back(Row);
        return Rows;
    }
};

TEST_F(TCatalogEditsTest, AFailureOnEitherDatabaseUndoesBoth)
{
    const std::vector<std::string> Before = State();
    // Deleting modifier 3 changes both databases, and then a save reusing modifier 4's code "A4"
    // is expected to throw before Commit runs. The scope is left uncommitted, so the delete must
    // vanish from both databases.
    EXPECT_ANY_THROW({
        TDbWriteScope Write(Store(), CATALOG);
        Store().DeleteModifier(3);
        TPosModifier Clash;
        Clash.ModifierCode = "A4";
        Clash.Name = "Clash";
        Store().Modifiers().SaveModifiers({Clash});
        Write.Commit();
    });
    EXPECT_EQ(State(), Before);

    {
        TDbWriteScope Write(Store(), CATALOG);
        Store().DeleteModifier(3);
        Write.Commit();
    }
    // Once committed, the delete removes modifier 3 and strips its id from P1's list: "3,4"
    // becomes "4".
    EXPECT_EQ(State(), (std::vector<std::string>{"P1|4", "4|Milk"}));
}

TEST_F(TCatalogEditsTest, TheStoresOwnFormsStillCommitByThemselves)
{
    // With no write scope open, DeleteModifier commits its edits to both databases by itself.
    Store().DeleteModifier(4);
    EXPECT_EQ(State(), (std::vector<std::string>{"P1|3", "3|Shot"}));
}

} // namespace
