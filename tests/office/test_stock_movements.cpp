// Stock in, waste and transfers without the window: the items a movement may name, the typed
// quantities, the review text, the stock check and the commit as one write.
#include "uCatalogStore.h"
#include "uCrashAtSync.h"
#include "uSaleTestSupport.h"
#include "uStockMovements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

class TStockMovementTest : public TClockedSaleStoreTest {
protected:
    void SetUp() override
    {
        TClockedSaleStoreTest::SetUp();
        // The fixed time appears as the second line of every review.
        FClock.Now = {2024, 6, 1, 17, 5, 0, 0, 6};
    }
    // A product button on page P1 selling the product in another measure.
    void AddMeasure(int32_t AProductId, const std::string &ACaption, double AMultiplier,
                    int32_t ACol)
    {
        TPosActionButton Button;
        Button.LayoutOrientation = MENU_LAYOUT_ORIENTATION;
        Button.ZoneCode = "LEFT";
        Button.RowIndex = 1;
        Button.ColIndex = ACol;
        Button.RowSpan = 1;
        Button.ColSpan = 1;
        Button.ActionKind = pakProduct;
        Button.Caption = ACaption;
        Button.ProductId = AProductId;
        // How many stock units one of this measure moves; the list shows it as "(x0.5 stock)".
        Button.StockMultiplier = AMultiplier;
        Button.ButtonColor = "#484848";
        Button.TextColor = "#FFFFFF";
        FButtons.push_back(Button);
        // The whole accumulated list is saved each time, so earlier measures stay on the page.
        Store().Catalog().SaveButtonsLayout("P1", FButtons);
    }
    TStockInLine Entry(TStockInItemKind AKind, int32_t AId, double AQty, double AMultiplier = 1,
                       double AStock = 0)
    {
        TStockInLine Line;
        Line.ItemKind = AKind;
        Line.ItemId = AId;
        // Code and name come from the id, so messages read "Item N" unless a test sets them.
        Line.Code = "C" + std::to_string(AId);
        Line.Name = "Item " + std::to_string(AId);
        Line.QtyReceived = AQty;
        Line.StockMultiplier = AMultiplier;
        // What the line claims the stock was; the review's Before column shows it.
        Line.CurrentStock = AStock;
        return Line;
    }
    bool Commit(TStockMovementKind AKind, const TStockInLineArray &AEntries)
    {
        TStockMovementBatch Batch;
        Batch.Kind = AKind;
        Batch.UserId = 9;
        Batch.UserName = "Mia";
        // The transfer location is set on every batch, but only transfer batches are checked for
        // it.
        Batch.TransferLocationId = 3;
        Batch.TransferLocationName = "Harbour Cafe";
        return TStockMovements(Store()).CommitStockMovement(Batch, AEntries);
    }
    std::vector<std::string> Rows(const std::string &ASql)
    {
        return QueryRows(Store(), SALES, ASql);
    }
    TPosActionButtonArray FButtons;
};

TEST_F(TStockMovementTest, TheListHoldsCountedProductsThenMeasuresThenAddOns)
{
    // Water and Syrup are not counted items, so they are left out of the list.
    const int32_t Latte = AddProduct(Counted("Latte", 10));
    AddProduct(Item("Water"));
    AddMeasure(Latte, "Half", 0.5, 1);
    AddMeasure(Latte, "Pack", 6, 2);
    const int32_t Oat = AddModifier(Counted("Oat milk", 4));
    AddModifier(Item("Syrup"));

    const TStockInLineArray Items = TStockMovements(Store()).LoadStockInItems();
    ASSERT_EQ(Items.size(), 4u);
    const struct {
        TStockInItemKind Kind;
        int32_t Id;
        const char *Name;
        double Multiplier;
        bool IsVariant;
    } Expected[] = {{sikProduct, Latte, "Latte", 1, false},
                    {sikProduct, Latte, "Latte - Half (x0.5 stock)", 0.5, true},
                    {sikProduct, Latte, "Latte - Pack (x6 stock)", 6, true},
                    {sikModifier, Oat, "Oat milk", 1, false}};
    for (size_t Index = 0; Index < Items.size(); ++Index) {
        SCOPED_TRACE(Index);
        EXPECT_EQ(Items[Index].ItemKind, Expected[Index].Kind);
        EXPECT_EQ(Items[Index].ItemId, Expected[Index].Id);
        EXPECT_EQ(Items[Index].Name, Expected[Index].Name);
        EXPECT_EQ(Items[Index].StockMultiplier, Expected[Index].Multiplier);
        EXPECT_EQ(Items[Index].IsVariant, Expected[Index].IsVariant);
        // A measure shows its product's stock unscaled: 10 for every Latte row and 4 for the
        // add-on.
        EXPECT_EQ(Items[Index].CurrentStock, Index == 3 ? 4 : 10);
    }
    EXPECT_EQ(Items[1].MeasureCaption, "Half");
}

TEST_F(TStockMovementTest, QuantitiesMustBeFiniteDecimals)
{
    const struct {
        const char *Text;
        bool Valid;
        double Quantity;
    } Cases[] = {{"", true, 0},       {"  ", true, 0},   {"2", true, 2},     {" 2.5 ", true, 2.5},
                 {"-1", true, -1},    {"0", true, 0},    {".5", true, 0.5},  {"1e3", true, 1000},
                 {"abc", false, 0},   {"nan", false, 0}, {"inf", false, 0},  {"-INF", false, 0},
                 {"1e999", false, 0}, {"1,5", false, 0}, {"0x10", false, 0}, {".", false, 0},
                 {"1e", false, 0},    {"2 3", false, 0}};
    for (const auto &Case : Cases) {
        // Starting at 99 shows that every case sets the quantity: blank text gives 0, and so does
        // a refused text.
        double Quantity = 99;
        EXPECT_EQ(TryParseStockQuantity(Case.Text, Quantity), Case.Valid) << Case.Text;
        EXPECT_EQ(Quantity, Case.Quantity) << Case.Text;
    }
}

TEST_F(TStockMovementTest, TheReviewShowsTheMeasureAndMovesAfterByStockUnits)
{
    TStockInLine Half = Entry(sikProduct, 4, 4, 0.5, 10);
    Half.Code = "LAT";
    Half.Name = "Latte - Half (x0.5 stock)";
    Half.IsVariant = true;
    TStockInLine Oat = Entry(sikModifier, 2, 1.5, 1, 3);
    TReportLines Lines;
    // Before is the line's stock and After moves by quantity times multiplier: 10 - 4 × 0.5 = 8
    // and 3 - 1.5 = 1.5. The Wasted column shows the typed 4.
    BuildStockMovementEntryReport(FClock, smWaste, {Half, Oat}, "", Lines);
    EXPECT_EQ(
        Lines,
        (TReportLines{"Waste Review", "01/06/2024 17:05", "",
                      "Type        Code        Item                                  Before    "
                      "Wasted     After",
                      std::string(88, '-'),
                      "PLU         LAT         Latte - Half (x0.5 stock)                 10       "
                      "  4         8",
                      "Modifier    C2          Item 2                                     3       "
                      "1.5       1.5"}));
    // The same Lines is rebuilt, not appended to. For a transfer the third line names the location
    // instead of being blank.
    BuildStockMovementEntryReport(FClock, smTransfer, {}, "Harbour Cafe", Lines);
    EXPECT_EQ(Lines[2], "Transfer Location: Harbour Cafe");
    // The quantity heading is cut to its column.
    EXPECT_EQ(Lines[4].substr(62), "Before  Transfer     After");
}

TEST_F(TStockMovementTest, WasteAndTransfersMayNotTakeStockBelowZero)
{
    const int32_t Two = AddProduct(Counted("Scone", 2));
    // Muffin is made with Item's flags, under which a transfer of 5 against a stock of 1 passes.
    const int32_t Loose = AddProduct(Item("Muffin", 1, true, true));
    const int32_t Oat = AddModifier(Counted("Oat milk", 1));
    const struct {
        const char *Name;
        TStockMovementKind Kind;
        TStockInLineArray Entries;
        bool Passes;
        const char *Message;
    } Cases[] = {
        {"all of it", smWaste, {Entry(sikProduct, Two, 2)}, true, ""},
        {"a little more",
         smWaste,
         {Entry(sikProduct, Two, 2.1)},
         false,
         "Scone does not have enough stock for waste quantity 2.1 stock units."},
        {"within the tolerance", smWaste, {Entry(sikProduct, Two, 2.00000005)}, true, ""},
        {"stock in", smStockIn, {Entry(sikProduct, Two, 500)}, true, ""},
        {"negative allowed", smTransfer, {Entry(sikProduct, Loose, 5)}, true, ""},
        {"two measures together",
         smTransfer,
         {Entry(sikProduct, Two, 3, 0.5), Entry(sikProduct, Two, 1)},
         false,
         "Scone does not have enough stock for transfer stock quantity 2.5 stock units."},
        {"add-on short",
         smWaste,
         {Entry(sikModifier, Oat, 1.5)},
         false,
         "Oat milk does not have enough stock for waste quantity 1.5 stock units."},
        {"missing product",
         smWaste,
         {Entry(sikProduct, 999, 1)},
         false,
         "A selected PLU could not be found."},
        {"missing add-on",
         smWaste,
         {Entry(sikModifier, 999, 1)},
         false,
         "A selected modifier could not be found."},
    };
    // Entries for one item add up in stock units: 3 × 0.5 + 1 = 2.5 against a stock of 2. A
    // quantity within 0.00000005 of the stock still passes.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Message;
        bool IsError = false;
        EXPECT_EQ(
            TStockMovements(Store()).CheckStockMovement(Case.Kind, Case.Entries, Message, IsError),
            Case.Passes);
        EXPECT_EQ(Message, Case.Message);
        // IsError is set only for a missing item; a shortage returns false with a message but no
        // error.
        EXPECT_EQ(IsError,
                  std::string(Case.Message).find("could not be found") != std::string::npos);
    }
    TStockRequirementArray Required;
    // An id of 0 is skipped, and repeats add into the id's first entry: 5 collects 0 + 1 + 0.5 =
    // 1.5, and 6 keeps 2.
    AddRequired(Required, 0, 4);
    AddRequired(Required, 5, 0);
    AddRequired(Required, 5, 1);
    AddRequired(Required, 6, 2);
    AddRequired(Required, 5, 0.5);
    ASSERT_EQ(Required.size(), 2u);
    EXPECT_EQ(Required[0].ItemId, 5);
    EXPECT_EQ(Required[0].Quantity, 1.5);
    EXPECT_EQ(Required[1].Quantity, 2);
}

TEST_F(TStockMovementTest, ACommitWritesTheBatchItsLinesAndTheStock)
{
    const int32_t Latte = AddProduct(Counted("Latte", 10));
    const int32_t Oat = AddModifier(Counted("Oat milk", 4));
    TStockInLine Half = Entry(sikProduct, Latte, 4, 0.5, 10);
    Half.MeasureCaption = "Half";
    const struct {
        TStockMovementKind Kind;
        const char *Batches;
        const char *Lines;
        const char *Notes;
        double LatteAfter;
        double OatAfter;
    } Cases[] = {
        {smStockIn, "stock_in_batches", "stock_in_lines", "Stock in|9|Mia", 13, 5},
        {smWaste, "waste_batches", "waste_lines", "Waste|9|Mia", 10, 4},
        {smTransfer, "stock_transfer_batches", "stock_transfer_lines",
         "Transfer stock|9|Mia|3|Harbour Cafe", 7, 3},
    };
    // The cases share one store and run in order. Each moves Latte by 4 × 0.5 + 1 = 3 units and
    // the add-on by 1: Latte goes 10 → 13 → 10 → 7 and the add-on 4 → 5 → 4 → 3.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Notes);
        ASSERT_TRUE(Commit(Case.Kind, {Half, Entry(sikProduct, Latte, 1, 1, 10),
                                       Entry(sikModifier, Oat, 1, 1, 4)}));
        const std::string Extra =
            Case.Kind == smTransfer ? ", transfer_location_id, transfer_location_name" : "";
        // Each kind has its own batch table, so every case sees exactly one batch.
        EXPECT_EQ(Rows("SELECT notes, user_id, user_name" + Extra + " FROM " + Case.Batches + ";"),
                  std::vector<std::string>{Case.Notes});
        const double Sign = Case.Kind == smStockIn ? 1 : -1;
        // The two Latte lines move 3 units together, so the stock before the batch is the stock
        // after minus 3 times the sign.
        const double Before = Case.LatteAfter - 3 * Sign;
        const auto Number = [](double AValue) { return StockQuantityText(AValue); };
        // Each line's stock_before is the previous line's stock_after for the same item. Whole
        // values print with ".0", which the expected text adds after StockQuantityText.
        EXPECT_EQ(Rows(std::string("SELECT batch_id, item_kind, item_id, measure_caption, "
                                   "measure_quantity, stock_multiplier, stock_before, "
                                   "stock_after FROM ") +
                       Case.Lines + " ORDER BY id;"),
                  (std::vector<std::string>{
                      "1|PRODUCT|" + std::to_string(Latte) + "|Half|4.0|0.5|" + Number(Before) +
                          ".0|" + Number(Before + 2 * Sign) + ".0",
                      "1|PRODUCT|" + std::to_string(Latte) + "||1.0|1.0|" +
                          Number(Before + 2 * Sign) + ".0|" + Number(Case.LatteAfter) + ".0",
                      "1|MODIFIER|" + std::to_string(Oat) + "||1.0|1.0|" +
                          Number(Case.OatAfter - Sign) + ".0|" + Number(Case.OatAfter) + ".0"}));
        EXPECT_EQ(ProductStock(Latte), Case.LatteAfter);
        EXPECT_EQ(ModifierStock(Oat), Case.OatAfter);
    }
}

TEST_F(TStockMovementTest, AFailingLineWritesNothingAndSavingAgainWritesOnce)
{
    const int32_t Latte = AddProduct(Counted("Latte", 10));
    const int32_t Oat = AddModifier(Counted("Oat milk", 4));
    const TStockInLineArray Entries = {Entry(sikProduct, Latte, 2, 1, 10),
                                       Entry(sikModifier, Oat, 1, 1, 4)};
    // Only inserts into waste_lines are counted; the injected failure strikes the watched write
    // with the number set below.
    WatchWrites(Store(), SALES, {"INSERT ON waste_lines"});
    FailWriteNumber(Store(), SALES, 2);
    EXPECT_EQ(ErrorOf([&] { Commit(smWaste, Entries); }), "Injected write failure.");
    // Nothing from the failed commit remains: no batch, no lines and the stock unchanged.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM waste_batches;"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM waste_lines;"), 0);
    EXPECT_EQ(ProductStock(Latte), 10);
    EXPECT_EQ(ModifierStock(Oat), 4);

    // A number of 0 turns the injected failure off.
    FailWriteNumber(Store(), SALES, 0);
    ASSERT_TRUE(Commit(smWaste, Entries));
    // Exactly one batch means the failed attempt left nothing to duplicate.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM waste_batches;"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM waste_lines;"), 2);
    EXPECT_EQ(ProductStock(Latte), 8);
    EXPECT_EQ(ModifierStock(Oat), 3);
}

TEST_F(TStockMovementTest, NoMovementLeavesAStockBeyondTheLargestNumber)
{
    // Two stock-ins of 1e308: the second is refused and the stock stays as the first left it.
    const int32_t Latte = AddProduct(Item("Latte", 0, true, true));
    ASSERT_TRUE(Commit(smStockIn, {Entry(sikProduct, Latte, 1e308)}));
    // 1e308 + 1e308 passes the largest double, so the whole commit is refused and the first
    // stock-in stays.
    EXPECT_EQ(ErrorOf([&] { Commit(smStockIn, {Entry(sikProduct, Latte, 1e308)}); }),
              "The stock of Item " + std::to_string(Latte) + " would become too large to store.");
    EXPECT_EQ(ProductStock(Latte), 1e308);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM stock_in_lines;"), 1);

    const struct {
        const char *Name;
        TStockMovementKind Kind;
        TStockInItemKind ItemKind;
        double Stock;
        std::vector<double> Quantities;
        double Multiplier;
        bool Refused;
    } Cases[] = {
        {"stock in within the range", smStockIn, sikProduct, 1e308, {7e307}, 1, false},
        {"stock in past it", smStockIn, sikProduct, 1e308, {1e308}, 1, true},
        {"the second entry past it", smStockIn, sikProduct, 1e308, {6e307, 6e307}, 1, true},
        {"a measure of too many units", smStockIn, sikProduct, 0, {1e308}, 10, true},
        {"waste below it", smWaste, sikProduct, -1e308, {1e308}, 1, true},
        {"an add-on transferred below it", smTransfer, sikModifier, -1e308, {1e308}, 1, true},
        {"an add-on stocked in past it", smStockIn, sikModifier, 1e308, {1e308}, 1, true},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TTestItem Tracked = Item("Tracked", Case.Stock, true, true);
        const bool IsModifier = Case.ItemKind == sikModifier;
        const int32_t Id = IsModifier ? AddModifier(Tracked) : AddProduct(Tracked);
        TStockInLineArray Entries;
        for (const double Quantity : Case.Quantities)
            Entries.push_back(Entry(Case.ItemKind, Id, Quantity, Case.Multiplier, Case.Stock));
        const auto Stock = [&] { return IsModifier ? ModifierStock(Id) : ProductStock(Id); };
        // All three batch tables are counted, so a refused commit of any kind must add no batch
        // anywhere.
        const auto Batches = [&] {
            return Count("SELECT (SELECT COUNT(*) FROM stock_in_batches)+(SELECT COUNT(*) FROM "
                         "waste_batches)+(SELECT COUNT(*) FROM stock_transfer_batches);");
        };
        const int32_t BatchesBefore = Batches();

        // ErrorOf gives an empty text when the commit throws nothing, as the accepted case
        // expects.
        const std::string Error = ErrorOf([&] { Commit(Case.Kind, Entries); });
        EXPECT_EQ(Error, Case.Refused ? "The stock of Item " + std::to_string(Id) +
                                            " would become too large to store."
                                      : "");
        EXPECT_EQ(Batches(), BatchesBefore + (Case.Refused ? 0 : 1));
        EXPECT_TRUE(std::isfinite(Stock()));
        if (Case.Refused)
            EXPECT_EQ(Stock(), Case.Stock);
        else
            EXPECT_GT(Stock(), Case.Stock);
    }
}

} // namespace

namespace {

class TStockInCrashTest : public TCrashTest {};

} // namespace

// Killed at each disk sync of a stock-in, the restarted till holds the delivery with its stock or
// neither: the Stock In report never shows a delivery that never reached stock.
TEST_F(TStockInCrashTest, ADeliveryIsStoredWithItsStockOrNotAtAll)
{
    int32_t ProductId = 0;
    // The first function seeds the store and the second is the stock-in killed at each sync. The
    // third reads what the restarted till holds.
    KillAtEverySync(
        [&](TStore &AStore) {
            AStore.Sql().ExecSQL(TDbKind::dbCatalog,
                                 "INSERT INTO products (plu_code, name, price, current_stock, "
                                 "deduct_stock_when_sold) VALUES ('MILK','Milk',1,9,1);");
            // The id is captured by reference so the later functions use the product the seeding
            // made.
            ProductId = AStore.Sql().QueryInteger(
                TDbKind::dbCatalog, "SELECT id FROM products WHERE plu_code='MILK';", {}, 0);
        },
        [&](TStore &AStore) {
            TStockInLine Line;
            Line.ItemId = ProductId;
            Line.Code = "MILK";
            Line.Name = "Milk";
            Line.CurrentStock = 9;
            Line.QtyReceived = 5;
            // Kind is left at its default, and the check below looks for the line in
            // stock_in_lines.
            TStockMovementBatch Batch;
            Batch.UserId = 9;
            Batch.UserName = "Mia";
            TStockMovements(AStore).CommitStockMovement(Batch, {Line});
        },
        [&](TStore &AStore) {
            const int32_t Lines =
                AStore.Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM stock_in_lines;", {}, -1);
            auto Query = AStore.Sql().OpenQuery(TDbKind::dbCatalog,
                                                "SELECT current_stock FROM products WHERE id=:p1;",
                                                {ProductId});
            const double Stock = Query->AsFloatAt(0);
            // Each pair lists one allowed state: no line with the stock still 9, or one line with
            // the stock at 9 + 5 = 14.
            return SeenOf({{Lines == 0, Lines == 1}, {Stock == 9.0, Stock == 14.0}});
        });
}
