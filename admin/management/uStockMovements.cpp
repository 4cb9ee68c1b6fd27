/*
 * Builds the list of stock-counted items, reads the typed quantities, lays out the review, and
 * writes stock-in, waste and transfer movements to the sales database. LoadStockInItems gathers
 * products, their menu-button measures and modifiers into TStockInLine rows. TryParseStockQuantity
 * reads each typed quantity, and BuildStockMovementEntryReport turns the entries into the review
 * text. For waste and transfer, CheckStockMovement runs first and refuses shortages per item.
 * CommitStockMovement then works out the before and after stock in memory and hands a
 * batch-writing lambda, plus the per-item unit changes, to CommitSaleWithStock. The three kinds
 * differ only in the SQL that MovementTables picks and in whether units are added or subtracted.
 */
#include "uStockMovements.h"

#include "uDbStockWrites.h"
#include "uPosError.h"

#include <cmath>
#include <cstdlib>

namespace {

// A shortage smaller than this is ignored, so a requirement that equals the stock up to rounding
// still passes. For example, 3.0000000001 units against a stock of 3 differ by 1e-10 and are
// allowed.
constexpr double STOCK_TOLERANCE = 0.0000001;

// What differs between the three movements in the sales database.
struct TMovementTables {
    // Takes the user id, the user name and the notes as :p1 to :p3; for a transfer the location id
    // and name come before the notes, as :p3 and :p4.
    const char *BatchInsert;
    // Reads the highest id in the batch table, which is taken to be the batch just inserted inside
    // the same write.
    const char *BatchIdQuery;
    // Eleven parameters, in the order CommitStockMovement passes them: batch id, kind text, item
    // id, code, name, base units, caption, typed quantity, multiplier, before and after.
    const char *LineInsert;
    // Stored in the batch's notes column.
    const char *Notes;
};

// Any kind other than waste or transfer falls through to the stock-in tables.
TMovementTables MovementTables(TStockMovementKind AKind)
{
    switch (AKind) {
    case smWaste:
        return {"INSERT INTO waste_batches (waste_datetime, user_id, user_name, notes) VALUES "
                "(datetime('now'), :p1, :p2, :p3);",
                "SELECT id FROM waste_batches ORDER BY id DESC LIMIT 1;",
                "INSERT INTO waste_lines (batch_id, item_kind, item_id, item_code, item_name, "
                "qty_wasted, measure_caption, measure_quantity, stock_multiplier, stock_before, "
                "stock_after) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11);",
                "Waste"};
    case smTransfer:
        return {"INSERT INTO stock_transfer_batches (transfer_datetime, user_id, user_name, "
                "transfer_location_id, transfer_location_name, notes) VALUES (datetime('now'), "
                ":p1, :p2, :p3, :p4, :p5);",
                "SELECT id FROM stock_transfer_batches ORDER BY id DESC LIMIT 1;",
                "INSERT INTO stock_transfer_lines (batch_id, item_kind, item_id, item_code, "
                "item_name, qty_transferred, measure_caption, measure_quantity, "
                "stock_multiplier, stock_before, stock_after) VALUES "
                "(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,:p11);",
                "Transfer stock"};
    case smStockIn:
    default:
        return {"INSERT INTO stock_in_batches (stock_in_datetime, user_id, user_name, notes) "
                "VALUES (datetime('now'), :p1, :p2, :p3);",
                "SELECT id FROM stock_in_batches ORDER BY id DESC LIMIT 1;",
                "INSERT INTO stock_in_lines (batch_id, item_kind, item_id, item_code, item_name, "
                "qty_received, measure_caption, measure_quantity, stock_multiplier, "
                "stock_before, stock_after) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,"
                ":p11);",
                "Stock in"};
    }
}

// The batch id could not be read back inside the write: nothing is kept.
struct TBatchIdMissing {};

// The stock an item holds once the entries before it have moved it.
struct TRunningStock {
    // Matched against entries of one kind only, because products and modifiers are kept in
    // separate lists.
    int32_t ItemId = 0;
    double Stock = 0.0;
};

// Lists each distinct measure that a visible product button sells on a layout whose
// migration_state is 'READY'. A measure needs a price override, or a multiplier that differs from
// 1 by more than 0.000001, and its multiplier must be positive. The product must be active and
// deduct stock when sold. Each such measure becomes an extra row beside the product's own plain
// row.
const char *const PLU_MEASURES_SQL =
    "SELECT DISTINCT button.product_id, product.plu_code, product.name AS product_name, "
    "button.caption, button.stock_multiplier, CAST(product.current_stock AS REAL) AS "
    "current_stock, product.allow_negative_stock FROM menu_layout_buttons button JOIN "
    "menu_layout_profiles profile ON profile.page_code=button.page_code AND "
    "profile.layout_orientation=button.layout_orientation JOIN products product ON "
    "product.id=button.product_id WHERE profile.migration_state='READY' AND "
    "button.is_visible<>0 AND UPPER(button.button_kind)='PRODUCT' AND product.is_active<>0 AND "
    "product.deduct_stock_when_sold<>0 AND (button.price_override IS NOT NULL OR "
    "ABS(button.stock_multiplier-1)>0.000001) AND button.stock_multiplier>0 ORDER BY "
    "product.name, button.stock_multiplier, button.caption;";

} // namespace

// Any kind other than waste or transfer reads as stock in; the text helpers below use the same
// fallback.
std::string StockMovementTitle(TStockMovementKind AKind)
{
    switch (AKind) {
    case smWaste:
        return "Waste";
    case smTransfer:
        return "Transfer Stock";
    default:
        return "Stock In";
    }
}

std::string StockMovementQtyCaption(TStockMovementKind AKind)
{
    switch (AKind) {
    case smWaste:
        return "Wasted";
    case smTransfer:
        return "Transferred";
    default:
        return "Received";
    }
}

std::string StockMovementHint(TStockMovementKind AKind)
{
    switch (AKind) {
    case smWaste:
        return "Enter wasted quantities for stock enabled PLUs and modifiers.";
    case smTransfer:
        return "Choose a transfer location and enter transferred quantities.";
    default:
        return "Enter received quantities for stock enabled PLUs and modifiers.";
    }
}

// For example, waste gives "Qty Wasted".
std::string StockMovementQtyHeading(TStockMovementKind AKind)
{
    return "Qty " + StockMovementQtyCaption(AKind);
}

std::string StockInKindText(TStockInItemKind AKind)
{
    return AKind == sikModifier ? "Modifier" : "PLU";
}

// QtyReceived holds the typed quantity for every kind. It is converted to stock units through the
// line's multiplier, so a measure row moves more or fewer base units than were typed.
double StockMovementBaseQuantity(const TStockInLine &AEntry)
{
    return StockUnitsForQuantity(AEntry.QtyReceived, AEntry.StockMultiplier);
}

// Stock in adds and the other kinds subtract. For example, a stock of 10 with 3 units gives 13 for
// stock in and 7 for waste.
double StockMovementAfterStock(TStockMovementKind AKind, double ACurrentStock, double AQty)
{
    return AKind == smStockIn ? ACurrentStock + AQty : ACurrentStock - AQty;
}

// Rows come in three groups, in this order: products that deduct stock, one extra row per measure
// from PLU_MEASURES_SQL (flagged IsVariant), then modifiers that deduct stock. A product with
// measures therefore shows up once as a plain row and once per measure, and all of those rows
// share the same ItemId.
TStockInLineArray LoadStockInItems(TDbManager &AStore)
{
    TStockInLineArray Items;
    for (const TPosProduct &Product : AStore.LoadActiveProducts()) {
        if (!Product.DeductStockWhenSold)
            continue;
        TStockInLine Line;
        Line.ItemKind = sikProduct;
        Line.ItemId = Product.Id;
        Line.Code = Product.PluCode;
        Line.Name = Product.Name;
        Line.CurrentStock = Product.CurrentStock;
        Line.AllowNegativeStock = Product.AllowNegativeStock;
        Items.push_back(Line);
    }
    {
        auto Query = AStore.OpenQuery(TDbKind::dbCatalog, PLU_MEASURES_SQL);
        for (; !Query->Eof(); Query->Next()) {
            TStockInLine Line;
            Line.ItemKind = sikProduct;
            Line.ItemId = Query->AsInteger("product_id");
            Line.Code = Query->AsString("plu_code");
            Line.MeasureCaption = Query->AsString("caption");
            Line.StockMultiplier = Query->AsFloat("stock_multiplier");
            // The caption and the multiplier go into the name so that rows for the same product
            // can be told apart in the grid and in the review.
            Line.Name = Query->AsString("product_name") + " - " + Line.MeasureCaption + " (x" +
                        TrimmedDecimalText(Line.StockMultiplier, 2) + " stock)";
            Line.CurrentStock = Query->AsFloat("current_stock");
            Line.IsVariant = true;
            Line.AllowNegativeStock = Query->AsInteger("allow_negative_stock") != 0;
            Items.push_back(Line);
        }
    }
    for (const TPosModifier &Modifier : AStore.LoadActiveModifiers()) {
        if (!Modifier.DeductStockWhenSold)
            continue;
        TStockInLine Line;
        Line.ItemKind = sikModifier;
        Line.ItemId = Modifier.Id;
        Line.Code = Modifier.ModifierCode;
        Line.Name = Modifier.Name;
        Line.CurrentStock = Modifier.CurrentStock;
        Line.AllowNegativeStock = Modifier.AllowNegativeStock;
        Items.push_back(Line);
    }
    return Items;
}

// Blank text counts as a valid zero. Otherwise the whole trimmed text must be a decimal number
// with an optional sign and exponent, so "12abc", "." and "1e" fail. strtod runs only after that
// check, and an infinite result such as "1e999" also fails. Negative numbers pass here. AQuantity
// stays 0 on any failure.
bool TryParseStockQuantity(const std::string &AText, double &AQuantity)
{
    AQuantity = 0.0;
    const std::string Text = TrimText(AText);
    if (Text.empty())
        return true;
    // Digits with at most one point, an optional sign and exponent; nothing else.
    size_t Index = 0;
    if (Text[Index] == '+' || Text[Index] == '-')
        ++Index;
    size_t Digits = 0;
    bool Point = false;
    // Stops at the first character that is neither a digit nor the first point. For "1.2.3" the
    // second point ends the scan at index 3, and the length check below then rejects it.
    for (; Index < Text.size(); ++Index) {
        const char Character = Text[Index];
        if (Character >= '0' && Character <= '9')
            ++Digits;
        else if (Character == '.' && !Point)
            Point = true;
        else
            break;
    }
    // A lone sign or point, such as "-" or ".", has no digits.
    if (Digits == 0)
        return false;
    if (Index < Text.size() && (Text[Index] == 'e' || Text[Index] == 'E')) {
        ++Index;
        if (Index < Text.size() && (Text[Index] == '+' || Text[Index] == '-'))
            ++Index;
        const size_t ExponentStart = Index;
        while (Index < Text.size() && Text[Index] >= '0' && Text[Index] <= '9')
            ++Index;
        // An exponent needs at least one digit, so "2e" and "2e+" fail.
        if (Index == ExponentStart)
            return false;
    }
    if (Index != Text.size())
        return false;
    const double Value = std::strtod(Text.c_str(), nullptr);
    if (!std::isfinite(Value))
        return false;
    AQuantity = Value;
    return true;
}

// Clears ALines, then adds the title, the local time, the location (for transfers only), a blank
// line, a heading and an 88-dash rule, followed by one row per entry. The column widths
// 10+2+10+2+34+2+8+2+8+2+8 sum to 88, matching the rule. Before and After are in stock units,
// while the middle column shows the typed quantity.
void BuildStockMovementEntryReport(TStockMovementKind AKind, const TStockInLineArray &AEntries,
                                   const std::string &ATransferLocationName,
                                   TReportLines &ALines)
{
    ALines.clear();
    ALines.push_back(StockMovementTitle(AKind) + " Review");
    ALines.push_back(ReportDateTimeText(Clock().NowLocal()));
    if (AKind == smTransfer)
        ALines.push_back("Transfer Location: " + ATransferLocationName);
    ALines.emplace_back();
    ALines.push_back(ReportPadRight("Type", 10) + "  " + ReportPadRight("Code", 10) + "  " +
                     ReportPadRight("Item", 34) + "  " + ReportPadLeft("Before", 8) + "  " +
                     ReportPadLeft(StockMovementQtyCaption(AKind), 8) + "  " +
                     ReportPadLeft("After", 8));
    ALines.push_back(std::string(88, '-'));
    for (const TStockInLine &Entry : AEntries)
        ALines.push_back(
            ReportPadRight(StockInKindText(Entry.ItemKind), 10) + "  " +
            ReportPadRight(Entry.Code, 10) + "  " + ReportPadRight(Entry.Name, 34) + "  " +
            ReportPadLeft(StockQuantityText(Entry.CurrentStock), 8) + "  " +
            ReportPadLeft(StockQuantityText(Entry.QtyReceived), 8) + "  " +
            ReportPadLeft(StockQuantityText(StockMovementAfterStock(
                              AKind, Entry.CurrentStock, StockMovementBaseQuantity(Entry))),
                          8));
}

// Sums quantities per item id. An id that is not positive, or a quantity that is not above zero
// (NaN included, since it fails the > test), is dropped. For example, entries of 2 and 3 units for
// item 7 leave a single requirement of 5.
void AddRequired(TStockRequirementArray &AList, int32_t AItemId, double AQuantity)
{
    if (AItemId <= 0 || !(AQuantity > 0.0))
        return;
    for (TStockRequirement &Item : AList)
        if (Item.ItemId == AItemId) {
            Item.Quantity += AQuantity;
            return;
        }
    AList.push_back({AItemId, AQuantity});
}

// Stock in is never checked. For waste and transfer, entries are summed per item in base units, so
// a product's plain row and its measure rows are tested together against a stock read fresh
// through FindProduct or FindModifier. Only the first failure is reported: a missing item sets
// AIsError, while a shortage leaves it false. For example, a stock of 5 with rows of 2 and 4 units
// gives 6 - 5 above the tolerance, which is refused unless negative stock is allowed.
bool CheckStockMovement(TDbManager &AStore, TStockMovementKind AKind,
                        const TStockInLineArray &AEntries, std::string &AMessage,
                        bool &AIsError)
{
    AMessage.clear();
    AIsError = false;
    if (AKind == smStockIn)
        return true;
    TStockRequirementArray Products;
    TStockRequirementArray Modifiers;
    for (const TStockInLine &Entry : AEntries)
        AddRequired(Entry.ItemKind == sikModifier ? Modifiers : Products, Entry.ItemId,
                    StockMovementBaseQuantity(Entry));
    // Shared message tail, with the movement title in lower case.
    const std::string Shortage = " does not have enough stock for " +
                                 LowerText(StockMovementTitle(AKind)) + " quantity ";
    for (const TStockRequirement &Item : Products) {
        TPosProduct Product;
        if (!AStore.FindProduct(Item.ItemId, Product)) {
            AMessage = "A selected PLU could not be found.";
            AIsError = true;
            return false;
        }
        if (!Product.AllowNegativeStock &&
            Item.Quantity - Product.CurrentStock > STOCK_TOLERANCE) {
            AMessage = Product.Name + Shortage + StockQuantityText(Item.Quantity) +
                       " stock units.";
            return false;
        }
    }
    for (const TStockRequirement &Item : Modifiers) {
        TPosModifier Modifier;
        if (!AStore.FindModifier(Item.ItemId, Modifier)) {
            AMessage = "A selected modifier could not be found.";
            AIsError = true;
            return false;
        }
        if (!Modifier.AllowNegativeStock &&
            Item.Quantity - Modifier.CurrentStock > STOCK_TOLERANCE) {
            AMessage = Modifier.Name + Shortage + StockQuantityText(Item.Quantity) +
                       " stock units.";
            return false;
        }
    }
    return true;
}

// Returns false only when the batch id cannot be read back; every other failure leaves as an
// exception. For each entry it finds the item's running stock, loading it the first time the item
// is seen, records the before and after values, and adds the base units to that item's change. The
// lambda then writes the batch, reads its id and writes one line per entry, while
// CommitSaleWithStock applies the changes with the add or subtract update.
bool CommitStockMovement(TDbManager &AStore, const TStockMovementBatch &ABatch,
                         const TStockInLineArray &AEntries)
{
    const bool AddToStock = ABatch.Kind == smStockIn;
    const TMovementTables Tables = MovementTables(ABatch.Kind);

    // Each line records the stock as the entries before it left it; the stock is read once
    // and moved in memory, then written beside the lines in the same atomic writes.
    std::vector<TRunningStock> Products;
    std::vector<TRunningStock> Modifiers;
    TStockUnitsArray ProductChanges;
    TStockUnitsArray ModifierChanges;
    std::vector<double> StockBefore;
    std::vector<double> StockAfter;
    for (const TStockInLine &Entry : AEntries) {
        const bool IsModifier = Entry.ItemKind == sikModifier;
        std::vector<TRunningStock> &Running = IsModifier ? Modifiers : Products;
        TRunningStock *Item = nullptr;
        // Products and modifiers are matched in separate lists, so a product and a modifier with
        // the same id never share a running stock.
        for (TRunningStock &Candidate : Running)
            if (Candidate.ItemId == Entry.ItemId)
                Item = &Candidate;
        if (!Item) {
            bool Found = false;
            double Stock = 0.0;
            if (IsModifier) {
                TPosModifier Modifier;
                Found = AStore.FindModifier(Entry.ItemId, Modifier);
                Stock = Modifier.CurrentStock;
            } else if (Entry.ItemId > 0) {
                TPosProduct Product;
                Found = AStore.FindProduct(Entry.ItemId, Product);
                Stock = Product.CurrentStock;
            }
            if (Found) {
                Running.push_back({Entry.ItemId, Stock});
                // Item points into Running and is only used before the next entry's push_back,
                // which may move the vector's storage.
                Item = &Running.back();
            }
        }
        const double Base = StockMovementBaseQuantity(Entry);
        // For example, product 7 at 10 units with two waste entries of 2 and 3 units records 10 to
        // 8 and then 8 to 5, and leaves one change of 5 units for product 7.
        const double Before = Item ? Item->Stock : Entry.CurrentStock;
        // When Base is zero or negative, the running stock and the changes are left alone, but the
        // entry still gets a line whose After is worked out from Before.
        if (Item && Base > 0.0) {
            Item->Stock = StockMovementAfterStock(ABatch.Kind, Item->Stock, Base);
            TStockUnitsArray &Changes = IsModifier ? ModifierChanges : ProductChanges;
            bool Added = false;
            for (TStockUnits &Change : Changes)
                if (Change.ItemId == Entry.ItemId) {
                    Change.Units += Base;
                    Added = true;
                }
            if (!Added)
                Changes.push_back({Entry.ItemId, Base});
        }
        const double After = StockMovementAfterStock(ABatch.Kind, Before, Base);
        // The store holds any finite number; beyond that a stock would read as infinity.
        if (!std::isfinite(Base) || !std::isfinite(After))
            throw EPosError("The stock of " + Entry.Name + " would become too large to store.");
        // Kept by entry index, so the line writes below can pair each entry with its own before
        // and after values.
        StockBefore.push_back(Before);
        StockAfter.push_back(After);
    }

    // Runs inside CommitSaleWithStock. The batch is inserted first because every line needs its
    // id. Throwing TBatchIdMissing ends the write, and the handler below turns it into a false
    // return.
    const auto WriteBatch = [&] {
        constexpr TDbKind SALES = TDbKind::dbSales;
        if (ABatch.Kind == smTransfer)
            AStore.ExecSQLInTransaction(SALES, Tables.BatchInsert,
                                        {ABatch.UserId, ABatch.UserName,
                                         ABatch.TransferLocationId, ABatch.TransferLocationName,
                                         Tables.Notes});
        else
            AStore.ExecSQLInTransaction(SALES, Tables.BatchInsert,
                                        {ABatch.UserId, ABatch.UserName, Tables.Notes});
        // 0 is the value used when no row comes back, which the check below turns into
        // TBatchIdMissing.
        const int64_t BatchId = AStore.QuerySalesTransactionInt64(Tables.BatchIdQuery, {}, 0);
        if (BatchId <= 0)
            throw TBatchIdMissing();
        for (size_t Index = 0; Index < AEntries.size(); ++Index) {
            const TStockInLine &Entry = AEntries[Index];
            // The moved quantity column gets base units and measure_quantity gets the typed
            // quantity, so a measure row can be traced back to what the clerk entered.
            AStore.ExecSQLInTransaction(
                SALES, Tables.LineInsert,
                {BatchId, Entry.ItemKind == sikModifier ? "MODIFIER" : "PRODUCT", Entry.ItemId,
                 Entry.Code, Entry.Name, StockMovementBaseQuantity(Entry), Entry.MeasureCaption,
                 Entry.QtyReceived, Entry.StockMultiplier, StockBefore[Index],
                 StockAfter[Index]});
        }
    };
    try {
        // The UPDATE statements are picked by kind: stock in adds and the other kinds subtract.
        // Each statement is applied with the units collected in ProductChanges or ModifierChanges.
        CommitSaleWithStock(
            AStore, WriteBatch,
            AddToStock ? "UPDATE products SET current_stock=current_stock+:p1 WHERE id=:p2;"
                       : "UPDATE products SET current_stock=current_stock-:p1 WHERE id=:p2;",
            ProductChanges,
            AddToStock ? "UPDATE modifiers SET current_stock=current_stock + :p1 WHERE id=:p2;"
                       : "UPDATE modifiers SET current_stock=current_stock - :p1 WHERE id=:p2;",
            ModifierChanges);
    } catch (const TBatchIdMissing &) {
        return false;
    }
    return true;
}
