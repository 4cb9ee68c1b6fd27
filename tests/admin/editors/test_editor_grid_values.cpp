// The editors' cell texts: yes/no cells, the tax choice, the id lists checked against the
// stored catalogue, amounts and generated codes.
#include "uCoreStore.h"
#include "uEditorGridValues.h"
#include "uGridEditorModel.h"
#include "uTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Yes-words are read after trimming and without regard to case. Near misses such as "yess" count
// as no. Toggling turns any non-yes text into "Yes", and turns "Yes" into an empty cell rather
// than "No".
TEST(TEditorGridValuesTest, YesNoCellsReadEveryWrittenFormAndToggle)
{
    for (const char *Yes : {" yes ", "y", "1", "Active", "TRUE"})
        EXPECT_TRUE(ParseActiveCell(Yes)) << Yes;
    for (const char *No : {"No", "0", "X", "", "yess"})
        EXPECT_FALSE(ParseActiveCell(No)) << No;
    EXPECT_EQ(ToggleBooleanCellText("No"), "Yes");
    EXPECT_EQ(ToggleBooleanCellText(""), "Yes");
    EXPECT_EQ(ToggleBooleanCellText("Yes"), "");
}

TEST(TEditorGridValuesTest, ATaxChoiceIsTheStandardRateOrNone)
{
    // A sentinel that shows whether a rejected text left the output untouched.
    const double Unset = -1.0;
    const struct {
        const char *Text;
        bool Accepted;
        double Rate;
    } Cases[] = {
        {"std", true, 0.2},     {"", true, 0.2},
        {"12", true, 0.2},      {"0", true, 0.0},
        {"0.00001", true, 0.0}, {"zero", true, 0.0},
        {"0.5", true, 0.2},     {" Standard Rate ", true, 0.2},
        {"none", true, 0.0},    {"abc", false, Unset},
        {"nan", false, Unset},
    };
    for (const auto &Case : Cases) {
        double Rate = Unset;
        // A rejected text returns false and leaves Rate at the sentinel. Any number that rounds to
        // zero, such as 0.00001, means none. Every other number, whether 12 or 0.5, selects the
        // passed standard rate 0.2.
        EXPECT_EQ(TryParseTaxRateChoice(Case.Text, 0.2, Rate), Case.Accepted) << Case.Text;
        EXPECT_DOUBLE_EQ(Rate, Case.Rate) << Case.Text;
    }
    // The display reduces every nonzero rate to "Standard Rate" and a near-zero rate to "None".
    EXPECT_EQ(TaxRateDisplay(0.05), "Standard Rate");
    EXPECT_EQ(TaxRateDisplay(0.00001), "None");
}

// Accepted texts are trimmed, and negative amounts are allowed. 1e30 is rejected as outside the
// money range, and so are nan, inf and empty text.
TEST(TEditorGridValuesTest, AmountsReadOnlyFiniteNumbersWithinTheMoneyRange)
{
    const struct {
        const char *Text;
        bool Accepted;
        double Value;
    } Cases[] = {
        {"-1.50", true, -1.5}, {" 1.999 ", true, 1.999}, {"0", true, 0.0},    {"abc", false, 0.0},
        {"nan", false, 0.0},   {"1e30", false, 0.0},     {"inf", false, 0.0}, {"", false, 0.0},
    };
    for (const auto &Case : Cases) {
        Currency Value;
        EXPECT_EQ(TryReadAmountCell(Case.Text, Value), Case.Accepted) << Case.Text;
        if (Case.Accepted) {
            EXPECT_EQ(Value, Amount(Case.Value)) << Case.Text;
        }
    }
    // The cell text rounds to two decimals, so 1.999 becomes "2.00". Negative amounts keep their
    // sign, even below one: "-0.50".
    EXPECT_EQ(AmountCellText(Amount(1.999)), "2.00");
    EXPECT_EQ(AmountCellText(Amount(-1.5)), "-1.50");
    EXPECT_EQ(AmountCellText(Amount(-0.5)), "-0.50");
    // A cell that is not a number, or is negative, gives the passed default 5. Padding is trimmed,
    // so " 7 " gives 7.
    EXPECT_EQ(SortOrderFromCell("x", 5), 5);
    EXPECT_EQ(SortOrderFromCell("-2", 5), 5);
    EXPECT_EQ(SortOrderFromCell(" 7 ", 5), 7);
}

TEST(TEditorGridValuesTest, GeneratedCodesSkipTakenOnesAndGrowPastTheirDigits)
{
    // In each case here the counter is the list size plus one, zero-padded to the given digits:
    // one entry gives NEW002, and two entries give LEVEL03.
    EXPECT_EQ(GenerateListCode("NEW", 3, {""}), "NEW002");
    EXPECT_EQ(GenerateListCode("NEW", 3, {" new002 ", ""}), "NEW003");
    EXPECT_EQ(GenerateListCode("LEVEL", 2, {"DRINKS", ""}), "LEVEL03");
    // 999 entries give 1000, which grows past the three digits instead of wrapping.
    EXPECT_EQ(GenerateListCode("OM", 3, std::vector<std::string>(999)), "OM1000");
}

class TEditorIdListTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        // Seeds an active and an inactive ADDON (3, 5), an active and an inactive OPTION_ITEM (7,
        // 8), and option menus 1 (active) and 2 (inactive). The accepted cases show that inactive
        // ids still count as known.
        Store().Sql().ExecSQL(
            TDbKind::dbModifiers,
            "INSERT INTO modifiers (id, modifier_type, modifier_code, name, "
            "price_delta, tax_rate, button_color, current_stock, minimum_stock_level, "
            "deduct_stock_when_sold, allow_negative_stock, allow_discount, sort_order, "
            "is_active) VALUES (3,'ADDON','A3','Shot',0.5,0,'',0,0,0,1,1,1,1),"
            "(5,'ADDON','A5','Syrup',0,0,'',0,0,0,1,1,2,0),"
            "(7,'OPTION_ITEM','O7','Chips',0,0,'',0,0,0,1,1,1,1),"
            "(8,'OPTION_ITEM','O8','Salad',0,0,'',0,0,0,1,1,2,0);");
        Store().Sql().ExecSQL(TDbKind::dbModifiers,
                              "INSERT INTO option_menus (id, menu_code, name, option_item_ids, "
                              "sort_order, is_active) VALUES (1,'SIDES','Sides','7',1,1),"
                              "(2,'SAUCE','Sauce','',2,0);");
    }
};

TEST_F(TEditorIdListTest, ListsKeepEachKnownIdOnceAndNameTheFirstBadToken)
{
    using TNormalizer =
        bool (TEditorGridValues::*)(const std::string &, std::string &, std::string &) const;
    const struct {
        TNormalizer Normalize;
        const char *Text;
        bool Accepted;
        const char *Result;
    } Cases[] = {
        {&TEditorGridValues::NormalizeModifierIdList, " 3, 5 ,3", true, "3,5"},
        {&TEditorGridValues::NormalizeModifierIdList, "3,,5", false, ""},
        {&TEditorGridValues::NormalizeModifierIdList, "3,5,", false, ""},
        {&TEditorGridValues::NormalizeModifierIdList, "0", false, "0"},
        {&TEditorGridValues::NormalizeModifierIdList, "3,x", false, "x"},
        {&TEditorGridValues::NormalizeModifierIdList, "007,7", true, "7"},
        {&TEditorGridValues::NormalizeModifierIdList, "4", false, "4"},
        {&TEditorGridValues::NormalizeModifierIdList, "  ", true, ""},
        {&TEditorGridValues::NormalizeOptionMenuIdList, "1, 2, 1", true, "1,2"},
        {&TEditorGridValues::NormalizeOptionMenuIdList, "01", false, "01"},
        {&TEditorGridValues::NormalizeOptionItemIdList, "8, 7 ,8", true, "8,7"},
        {&TEditorGridValues::NormalizeOptionItemIdList, "7,3", false, "3"},
    };
    for (const auto &Case : Cases) {
        std::string Normalized;
        std::string Invalid;
        EXPECT_EQ((TEditorGridValues(Store()).*Case.Normalize)(Case.Text, Normalized, Invalid),
                  Case.Accepted)
            << Case.Text;
        // A success is checked by its normalized list, and a failure by the token it names.
        EXPECT_EQ(Case.Accepted ? Normalized : Invalid, Case.Result) << Case.Text;
    }
    std::vector<std::string> Ticked = {"5"};
    // "3" and "9" are appended. "x" and "0" are skipped, and "05" matches the "5" already there. 9
    // is not in the catalogue, so this helper makes no catalogue check.
    AddModifierIdsToList(" 3, x, 05 ,0,9", &Ticked);
    EXPECT_EQ(Ticked, (std::vector<std::string>{"5", "3", "9"}));
    // A null list is accepted as a call with nothing to fill.
    AddModifierIdsToList("3", nullptr);
}

TEST_F(TEditorIdListTest, TheStandardRateComesFromThePreferences)
{
    // VatRate is a percentage, so 17.5 gives 0.175. Zero or negative rates fall back to 0.2. Each
    // preference is saved before TEditorGridValues is built, so it is read back from the store.
    for (const auto &[Vat, Standard] : {std::pair{0.0, 0.2}, {-5.0, 0.2}, {17.5, 0.175}}) {
        TAppPreferences Preferences = Store().Core().LoadPreferences();
        Preferences.VatRate = Vat;
        Store().SavePreferences(Preferences);
        EXPECT_DOUBLE_EQ(TEditorGridValues(Store()).StandardTaxRateFraction(), Standard) << Vat;
    }
}

} // namespace
