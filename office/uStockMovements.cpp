/*
 * Supplies the stock movement screens: the list of stock-counted items, typed quantities, the
 * review text, the shortage check and the commit. Entries are lines from LoadStockInItems with
 * QtyReceived filled in, in the line's own measure, and every step turns them into stock units
 * through StockMovementBaseQuantity. CheckStockMovement sums the entries per item before comparing
 * them with the store's stock. CommitStockMovement carries each item's stock through the entries
 * in order, so each line records its own before and after, then hands the header, lines and
 * per-item changes to one WriteBatch call.
 */
#include "uStockMovements.h"

#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uPosError.h"
#include "uSalesStore.h"
#include "uStockMovementStore.h"
#include "uStore.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double STOCK_TOLERANCE = 0.0000001;

// Any kind other than waste or transfer is written to the stock-in table.
TStockMovementTable MovementTable(TStockMovementKind AKind)
{
    switch (AKind) {
    case smWaste:
        return TStockMovementTable::smtWaste;
    case smTransfer:
        return TStockMovementTable::smtTransfer;
    case smStockIn:
    default:
        return TStockMovementTable::smtStockIn;
    }
}

// The stock an item holds once the entries before it have moved it.
struct TRunningStock {
    int32_t ItemId = 0;
    double Stock = 0.0;
};

} // namespace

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

std::string StockMovementQtyHeading(TStockMovementKind AKind)
{
    return "Qty " + StockMovementQtyCaption(AKind);
}

std::string StockInKindText(TStockInItemKind AKind)
{
    return AKind == sikModifier ? "Modifier" : "PLU";
}

double StockMovementBaseQuantity(const TStockInLine &AEntry)
{
    return StockUnitsForQuantity(AEntry.QtyReceived, AEntry.StockMultiplier);
}

// Only stock in adds: a stock of 10 and 3 units gives 13 for stock in, and 7 for waste or
// transfer.
double StockMovementAfterStock(TStockMovementKind AKind, double ACurrentStock, double AQty)
{
    return AKind == smStockIn ? ACurrentStock + AQty : ACurrentStock - AQty;
}

TStockInLineArray TStockMovements::LoadStockInItems() const
{
    TStockInLineArray Items;
    for (const TPosProduct &Product : FStore.Catalog().LoadActiveProducts()) {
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
    // Measures are not filtered by DeductStockWhenSold here and carry the product's id, so a
    // product and its measures share one ItemId. A multiplier of 1.5 on a measure captioned Pint
    // gives a name ending "- Pint (x1.5 stock)".
    for (const TPluMeasureRow &Measure : FStore.Sales().StockMovements().LoadPluMeasures()) {
        TStockInLine Line;
        Line.ItemKind = sikProduct;
        Line.ItemId = Measure.ProductId;
        Line.Code = Measure.PluCode;
        Line.MeasureCaption = Measure.Caption;
        Line.StockMultiplier = Measure.StockMultiplier;
        Line.Name = Measure.ProductName + " - " + Line.MeasureCaption + " (x" +
                    TrimmedDecimalText(Line.StockMultiplier, 2) + " stock)";
        Line.CurrentStock = Measure.CurrentStock;
        Line.IsVariant = true;
        Line.AllowNegativeStock = Measure.AllowNegativeStock;
        Items.push_back(Line);
    }
    for (const TPosModifier &Modifier : FStore.Modifiers().LoadActiveModifiers()) {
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

bool TryParseStockQuantity(const std::string &AText, double &AQuantity)
{
    // Set before any check, so a refused text leaves 0.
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
    for (; Index < Text.size(); ++Index) {
        const char Character = Text[Index];
        if (Character >= '0' && Character <= '9')
            ++Digits;
        else if (Character == '.' && !Point)
            Point = true;
        else
            break;
    }
    // Refuses a lone sign or point and words such as "nan" or "inf"; ".5" and "5." pass with their
    // one digit.
    if (Digits == 0)
        return false;
    // An exponent needs at least one digit, so "1e" and "1e+" are refused.
    if (Index < Text.size() && (Text[Index] == 'e' || Text[Index] == 'E')) {
        ++Index;
        if (Index < Text.size() && (Text[Index] == '+' || Text[Index] == '-'))
            ++Index;
        const size_t ExponentStart = Index;
        while (Index < Text.size() && Text[Index] >= '0' && Text[Index] <= '9')
            ++Index;
        if (Index == ExponentStart)
            return false;
    }
    // Anything left over, such as the second point in "1.2.3", refuses the whole text.
    if (Index != Text.size())
        return false;
    const double Value = std::strtod(Text.c_str(), nullptr);
    // Text that passes the syntax can still overflow: "1e999" reads as infinity and is refused
    // here.
    if (!std::isfinite(Value))
        return false;
    AQuantity = Value;
    return true;
}

void BuildStockMovementEntryReport(const IClock &AClock, TStockMovementKind AKind,
                                   const TStockInLineArray &AEntries,
                                   const std::string &ATransferLocationName, TReportLines &ALines)
{
    ALines.clear();
    ALines.push_back(StockMovementTitle(AKind) + " Review");
    ALines.push_back(ReportDateTimeText(AClock.NowLocal()));
    if (AKind == smTransfer)
        ALines.push_back("Transfer Location: " + ATransferLocationName);
    ALines.emplace_back();
    // Widths 10, 10, 34 and three of 8, plus five gaps of two, make 88, the width of the rule
    // below.
    ALines.push_back(ReportPadRight("Type", 10) + "  " + ReportPadRight("Code", 10) + "  " +
                     ReportPadRight("Item", 34) + "  " + ReportPadLeft("Before", 8) + "  " +
                     ReportPadLeft(StockMovementQtyCaption(AKind), 8) + "  " +
                     ReportPadLeft("After", 8));
    ALines.push_back(std::string(88, '-'));
    // Each row starts from its own entry's CurrentStock, so two entries for one item both show the
    // same Before here, while the commit carries the stock from one entry to the next. The
    // quantity column is in the entry's measure and After is in stock units.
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

void AddRequired(TStockRequirementArray &AList, int32_t AItemId, double AQuantity)
{
    // The negated test also drops a quantity that is not a number, since no comparison with NaN is
    // true.
    if (AItemId <= 0 || !(AQuantity > 0.0))
        return;
    // A linear search keeps first-appearance order: two calls for id 5 with 2 and 3 leave one
    // entry of 5.
    for (TStockRequirement &Item : AList)
        if (Item.ItemId == AItemId) {
            Item.Quantity += AQuantity;
            return;
        }
    AList.push_back({AItemId, AQuantity});
}

bool TStockMovements::CheckStockMovement(TStockMovementKind AKind,
                                         const TStockInLineArray &AEntries, std::string &AMessage,
                                         bool &AIsError) const
{
    AMessage.clear();
    AIsError = false;
    // Stock in only raises stock, so it passes with an empty message.
    if (AKind == smStockIn)
        return true;
    TStockRequirementArray Products;
    TStockRequirementArray Modifiers;
    // Summing per item first means a product line and its measure lines, which share the id, are
    // checked together against the product's stock as the store holds it now.
    for (const TStockInLine &Entry : AEntries)
        AddRequired(Entry.ItemKind == sikModifier ? Modifiers : Products, Entry.ItemId,
                    StockMovementBaseQuantity(Entry));
    const std::string Shortage =
        " does not have enough stock for " + LowerText(StockMovementTitle(AKind)) + " quantity ";
    // Products are checked before modifiers, and the first failing item ends the check, so only
    // one message is given.
    for (const TStockRequirement &Item : Products) {
        TPosProduct Product;
        if (!FStore.Catalog().FindProduct(Item.ItemId, Product)) {
            AMessage = "A selected PLU could not be found.";
            AIsError = true;
            return false;
        }
        // A shortage is a warning rather than an error, so AIsError stays false.
        if (!Product.AllowNegativeStock && Item.Quantity - Product.CurrentStock > STOCK_TOLERANCE) {
            AMessage = Product.Name + Shortage + StockQuantityText(Item.Quantity) + " stock units.";
            return false;
        }
    }
    for (const TStockRequirement &Item : Modifiers) {
        TPosModifier Modifier;
        if (!FStore.Modifiers().FindModifier(Item.ItemId, Modifier)) {
            AMessage = "A selected modifier could not be found.";
            AIsError = true;
            return false;
        }
        if (!Modifier.AllowNegativeStock &&
            Item.Quantity - Modifier.CurrentStock > STOCK_TOLERANCE) {
            AMessage =
                Modifier.Name + Shortage + StockQuantityText(Item.Quantity) + " stock units.";
            return false;
        }
    }
    return true;
}

bool TStockMovements::CommitStockMovement(const TStockMovementBatch &ABatch,
                                          const TStockInLineArray &AEntries) const
{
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
        // The pointer is used only within this entry's pass, since a later push_back may move the
        // vector's items.
        TRunningStock *Item = nullptr;
        for (TRunningStock &Candidate : Running)
            if (Candidate.ItemId == Entry.ItemId)
                Item = &Candidate;
        if (!Item) {
            bool Found = false;
            double Stock = 0.0;
            if (IsModifier) {
                TPosModifier Modifier;
                Found = FStore.Modifiers().FindModifier(Entry.ItemId, Modifier);
                Stock = Modifier.CurrentStock;
            } else if (Entry.ItemId > 0) {
                TPosProduct Product;
                Found = FStore.Catalog().FindProduct(Entry.ItemId, Product);
                Stock = Product.CurrentStock;
            }
            if (Found) {
                Running.push_back({Entry.ItemId, Stock});
                Item = &Running.back();
            }
        }
        const double Base = StockMovementBaseQuantity(Entry);
        // Without a running stock, the entry's own CurrentStock is recorded as Before and no stock
        // change is queued for it.
        const double Before = Item ? Item->Stock : Entry.CurrentStock;
        // A stock of 10 and two waste entries of 3 and 4 give rows from 10 to 7 and from 7 to 3,
        // and one change of 7 units for the item.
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
        // For a base quantity of 0, After equals Before.
        const double After = StockMovementAfterStock(ABatch.Kind, Before, Base);
        // The store holds any finite number; beyond that a stock would read as infinity.
        if (!std::isfinite(Base) || !std::isfinite(After))
            throw EPosError("The stock of " + Entry.Name + " would become too large to store.");
        StockBefore.push_back(Before);
        StockAfter.push_back(After);
    }

    TStockMovementHeader Header;
    Header.Table = MovementTable(ABatch.Kind);
    Header.UserId = ABatch.UserId;
    Header.UserName = ABatch.UserName;
    Header.TransferLocationId = ABatch.TransferLocationId;
    Header.TransferLocationName = ABatch.TransferLocationName;
    std::vector<TStockMovementLineRow> Lines;
    // Rows keep the entries' order and take the before and after stock worked out in the first
    // pass.
    for (size_t Index = 0; Index < AEntries.size(); ++Index) {
        const TStockInLine &Entry = AEntries[Index];
        Lines.push_back({Entry.ItemKind == sikModifier, Entry.ItemId, Entry.Code, Entry.Name,
                         StockMovementBaseQuantity(Entry), Entry.MeasureCaption, Entry.QtyReceived,
                         Entry.StockMultiplier, StockBefore[Index], StockAfter[Index]});
    }
    return FStore.Sales().StockMovements().WriteBatch(Header, Lines, ProductChanges,
                                                      ModifierChanges);
}
