/*
 * Builds each office report as text lines appended to a TReportLines: current stock, the three
 * stock movement reports, a paged sales report, a period summary, stock requirements and time and
 * attendance. Rows come from TSalesReports and the other stores through per-row callbacks or
 * loaded arrays, and are laid out as padded columns joined by two spaces. For the sales sections,
 * the ids of a range's paid sales are gathered into a TIdSet and sealed. The sealed set then
 * filters the sale lines, and the ids of the lines kept become a second set that filters their
 * modifiers, so the item pass must run before the modifier pass. TSalesReportPages keeps its
 * progress in a TState between calls, so a long sales listing can be produced a page at a time
 * before its totals and sold sections are written.
 */
#include "uReportBuilders.h"

#include "uAttendanceEntries.h"
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uModifierStore.h"
#include "uSalesReports.h"
#include "uSoldItemGroups.h"
#include "uStore.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Each call makes a new TSalesReports over the store, so no object is shared from one query to the
// next.
TSalesReports Reports(TStore &AStore)
{
    return TSalesReports(AStore);
}

// Puts two spaces between neighbouring columns and none at the ends; for example {"ab", "cd",
// "ef"} gives "ab  cd  ef", and an empty list gives an empty string.
std::string Join(std::initializer_list<std::string> AColumns)
{
    std::string Result;
    bool First = true;
    for (const std::string &Column : AColumns) {
        if (!First)
            Result += "  ";
        Result += Column;
        First = false;
    }
    return Result;
}

// Short names for the padding helpers: R is used for text columns and L for number columns in
// every layout below.
std::string R(const std::string &S, int32_t AWidth)
{
    return ReportPadRight(S, AWidth);
}

std::string L(const std::string &S, int32_t AWidth)
{
    return ReportPadLeft(S, AWidth);
}

// A dash line drawn under a column heading; each caller passes the width of the heading it
// underlines.
std::string Rule(size_t ALength)
{
    return std::string(ALength, '-');
}

// For example, "From " and " to " around the two dates give the second line of the movement
// reports.
std::string RangeLine(const std::string &APrefix, const TDateTimeParts &AFromDate,
                      const std::string &AMiddle, const TDateTimeParts &AToDate)
{
    return APrefix + ReportDateText(AFromDate) + AMiddle + ReportDateText(AToDate);
}

// --- the three stock movement reports ---

struct TMovementReport {
    // The texts that differ between the three movement reports. The labels carry their own padding
    // so the colons line up, as in "Lines         : " and "Total Received: ", both 16 characters.
    const char *Title;
    const char *BatchPrefix;
    const char *QtyHeading;
    const char *LineCountLabel;
    const char *TotalLabel;
    const char *EmptyText;
    // Picks the table that is read, and whether a batch heading shows a clerk and a destination.
    TStockMovementTable Table;
};

const TMovementReport STOCK_IN_REPORT = {"Stock In",
                                         "Stock In #",
                                         "Received",
                                         "Lines         : ",
                                         "Total Received: ",
                                         "No stock in entries found for this date range.",
                                         TStockMovementTable::smtStockIn};

const TMovementReport WASTE_REPORT = {"Waste",
                                      "Waste #",
                                      "Wasted",
                                      "Lines       : ",
                                      "Total Wasted: ",
                                      "No waste entries found for this date range.",
                                      TStockMovementTable::smtWaste};

const TMovementReport TRANSFER_REPORT = {"Transfer Stock",
                                         "Transfer #",
                                         "Transfer",
                                         "Lines            : ",
                                         "Total Transferred: ",
                                         "No transfer stock entries found for this date range.",
                                         TStockMovementTable::smtTransfer};

// Rows that arrive one after another with the same BatchId are listed under a single batch
// heading. A batch id that came back after another batch would get a second heading, so this
// relies on the rows arriving grouped by batch.
void BuildMovementReport(TStore &AStore, const TMovementReport &AReport,
                         const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                         TReportLines &ALines)
{
    ALines.push_back(AReport.Title);
    ALines.push_back(RangeLine("From ", AFromDate, " to ", AToDate));
    ALines.emplace_back();
    // FromText and ToExclusiveText are the bounds handed to every range query in this file.
    const TReportRange Range = ReportRange(AFromDate, AToDate);
    const bool IsTransfer = AReport.Table == TStockMovementTable::smtTransfer;
    // A CurrentBatchId of 0 means no batch has been opened yet, so a row with batch id 0 never
    // opens a heading of its own.
    int64_t CurrentBatchId = 0;
    int64_t LineCount = 0;
    double Total = 0.0;
    Reports(AStore).ForEachMovementLine(
        AReport.Table, Range.FromText, Range.ToExclusiveText, [&](const TMovementReportRow &ARow) {
            const int64_t BatchId = ARow.BatchId;
            if (BatchId != CurrentBatchId) {
                // A blank line goes between batches, never before the first one.
                if (CurrentBatchId != 0)
                    ALines.emplace_back();
                CurrentBatchId = BatchId;
                std::string Batch = AReport.BatchPrefix + std::to_string(BatchId) + "  |  " +
                                    ReportStoredTimeText(ARow.DateTime);
                // A transfer heading names the clerk and the destination location; the other two
                // reports show only the user name.
                if (IsTransfer)
                    Batch += "  |  Clerk " + ARow.UserName + "  |  To " + ARow.LocationName;
                else
                    Batch += "  |  " + ARow.UserName;
                ALines.push_back(Batch);
                ALines.push_back(Join({R("Type", 10), R("Code", 10), R("Item", 34), L("Before", 8),
                                       L(AReport.QtyHeading, 8), L("After", 8)}));
                // 88 is the heading's width: 10 + 10 + 34 + 8 + 8 + 8 for the columns, plus five
                // two-space gaps.
                ALines.push_back(Rule(88));
            }
            const double Quantity = ARow.Quantity;
            ++LineCount;
            // Total runs over every batch in the range; for example, lines of 3 and 2.5 give 5.5.
            Total += Quantity;
            ALines.push_back(
                Join({R(ARow.ItemKind, 10), R(ARow.ItemCode, 10), R(ARow.ItemName, 34),
                      L(StockQuantityText(ARow.StockBefore), 8), L(StockQuantityText(Quantity), 8),
                      L(StockQuantityText(ARow.StockAfter), 8)}));
        });
    // The summary appears only when at least one line was read; otherwise only the empty text
    // follows the heading lines.
    if (LineCount > 0) {
        ALines.emplace_back();
        ALines.push_back(AReport.LineCountLabel + std::to_string(LineCount));
        ALines.push_back(AReport.TotalLabel + StockQuantityText(Total));
    } else {
        ALines.push_back(AReport.EmptyText);
    }
}

// --- sales ---

// The ids of a range's paid sales, or of their lines. The sales are read once; each pass over
// the lines then keeps its rows by id, with no join: joining looked up every line's sale, and
// grouping in SQL sorted a year's lines on disk. Ids that come in rising runs, as a pass in
// stored order gives them, are kept as their runs alone: a whole period is one run.
class TIdSet {
public:
    // In run mode, an id one past the last run's High extends that run: after {5..7}, Add(8) gives
    // {5..8}, while Add(10) opens {10..10}. An id at or below the last High, for example Add(6),
    // or a new run past MAX_RUNS, spills every run into FIds, and the set never returns to run
    // mode after that.
    void Add(int64_t AId)
    {
        if (FInRuns) {
            if (!FRuns.empty() && AId == FRuns.back().High + 1) {
                FRuns.back().High = AId;
                return;
            }
            if ((FRuns.empty() || AId > FRuns.back().High + 1) && FRuns.size() < MAX_RUNS) {
                FRuns.push_back({AId, AId});
                return;
            }
            // Out of order, or too scattered for runs to pay: each id kept on its own.
            SpillRuns();
        }
        FIds.push_back(AId);
    }
    // Every id from ALow to AHigh, in rising order after the ids already added.
    void AddRange(int64_t ALow, int64_t AHigh)
    {
        // When the range starts after the last run, it is joined to that run or kept as one new
        // run without listing its ids. Otherwise each id goes through Add. A range with ALow above
        // AHigh adds nothing.
        if (FInRuns && ALow <= AHigh && (FRuns.empty() || ALow >= FRuns.back().High + 1)) {
            if (!FRuns.empty() && ALow == FRuns.back().High + 1)
                FRuns.back().High = AHigh;
            else
                FRuns.push_back({ALow, AHigh});
            return;
        }
        for (int64_t Id = ALow; Id <= AHigh; ++Id)
            Add(Id);
    }
    // Called once, after the last Add.
    void Seal()
    {
        // Runs are added in rising order, so the bounds are the first run's Low and the last run's
        // High, and a single run covers every id between them. With no runs, the defaults 1 and 0
        // stay, and Empty() reports true.
        if (FInRuns) {
            if (FRuns.empty())
                return;
            FLow = FRuns.front().Low;
            FHigh = FRuns.back().High;
            FWhole = FRuns.size() == 1;
            return;
        }
        if (FIds.empty())
            return;
        // After a spill, the ids may be in any order, so the bounds are found by scanning.
        const auto [Low, High] = std::minmax_element(FIds.begin(), FIds.end());
        FLow = *Low;
        FHigh = *High;
        const uint64_t Span = Offset(FHigh);
        // Every id of the bounds, each once (ids are keys): the bounds alone tell the set.
        FWhole = Span + 1 == FIds.size();
        // A bitmap is used when the span is small next to the count. For example, 1000 ids
        // spanning 10,000 give 10,000 < 8 × 1000 + 4096 = 12,096, so bits are used; 1000 ids
        // spanning 100,000 keep the sorted ids instead.
        if (Span < 8 * FIds.size() + 4096) {
            FBits.assign(Span + 1, false);
            for (const int64_t Id : FIds)
                FBits[Offset(Id)] = true;
            // The id vector is freed once the bits hold the set; Has then reads only the bits.
            FIds = std::vector<int64_t>();
        } else {
            // Ids far apart: a bit each would cost more than the ids themselves.
            std::sort(FIds.begin(), FIds.end());
        }
    }
    // The bounds start as 1 and 0, so the set reads as empty until Seal has seen at least one id.
    bool Empty() const { return FLow > FHigh; }
    // Every id from Low to High is in the set.
    bool Whole() const { return FWhole; }
    int64_t Low() const { return FLow; }
    int64_t High() const { return FHigh; }
    // Meant for after Seal, since before then the default bounds reject every id. It checks the
    // bounds first, then the runs, the bits or a binary search over the sorted ids, depending on
    // which form the set took.
    bool Has(int64_t AId) const
    {
        if (AId < FLow || AId > FHigh)
            return false;
        if (FInRuns) {
            // The last run starting at or before the id.
            const auto After = std::upper_bound(
                FRuns.begin(), FRuns.end(), AId,
                [](int64_t AValue, const TRun &ARun) { return AValue < ARun.Low; });
            return After != FRuns.begin() && AId <= std::prev(After)->High;
        }
        if (!FBits.empty())
            return FBits[Offset(AId)];
        return std::binary_search(FIds.begin(), FIds.end(), AId);
    }

private:
    struct TRun {
        int64_t Low;
        int64_t High;
    };
    // The most runs kept before the ids are spilled one by one.
    static constexpr size_t MAX_RUNS = 4096;

    // Each run is expanded to its ids, so the following Add appends after them in FIds.
    void SpillRuns()
    {
        for (const TRun &Run : FRuns)
            for (int64_t Id = Run.Low; Id <= Run.High; ++Id)
                FIds.push_back(Id);
        FRuns = std::vector<TRun>();
        FInRuns = false;
    }
    // The subtraction is done unsigned, so the distance from FLow to any id up to FHigh fits, even
    // when the two are far apart across zero.
    uint64_t Offset(int64_t AId) const
    {
        return static_cast<uint64_t>(AId) - static_cast<uint64_t>(FLow);
    }

    bool FInRuns = true;
    std::vector<TRun> FRuns;
    std::vector<int64_t> FIds;
    std::vector<bool> FBits;
    // A Low above High marks the set as empty.
    int64_t FLow = 1;
    int64_t FHigh = 0;
    bool FWhole = false;
};

// The paid sales of a range, as the line passes need them.
struct TPaidSales {
    // Sealed by SealPaidSales before any line pass reads it.
    TIdSet Ids;
    // Many sales: the line passes read whole tables in stored order rather than seek each
    // sale's lines through an index, which is several times slower over most of a table.
    bool Wide = false;
};

// Called once the sales are read: the range is wide when its sales' ids span more than a
// quarter of all sales ever stored.
void SealPaidSales(TStore &AStore, TPaidSales &ASales)
{
    // Sealing comes first because Empty, Low and High depend on it.
    ASales.Ids.Seal();
    if (ASales.Ids.Empty())
        return;
    const int64_t LastSaleId = Reports(AStore).LastSaleId();
    // For example, sale ids 901..1000 with a last sale id of 1000 give a span of 100, and 400 is
    // not above 1000, so the range is not wide; ids 1..400 give 1600 > 1000, so it is wide. A
    // negative last id counts as 0, which makes any range with sales wide.
    const uint64_t Span =
        static_cast<uint64_t>(ASales.Ids.High()) - static_cast<uint64_t>(ASales.Ids.Low()) + 1;
    ASales.Wide = Span * 4 > static_cast<uint64_t>(std::max<int64_t>(LastSaleId, 0));
}

// Amount columns of a long report, read as FieldCurrency reads them, with their Money texts laid
// out as a right-aligned column: a stored amount repeats often, so its rounding and column are
// worked out once. Amounts stored as numbers are kept in an open table by their bits.
class TAmountReader {
public:
    struct TAmount {
        Currency Value;
        std::string Column;
    };

    TAmountReader(const std::string &ACurrencyCode, int32_t AColumnWidth)
        : FCurrencyCode(ACurrencyCode), FColumnWidth(AColumnWidth), FSlots(FIRST_SLOTS)
    {
    }

    // A text amount is parsed again on every call and stored under AIndex, replacing that column's
    // previous row; its reference holds until the same index is used again. A number amount is
    // looked up by the exact bits of its double in a linearly probed table, so a repeated value
    // reuses its rounding and column text.
    const TAmount &At(const TStoredAmount &AStored, int AIndex)
    {
        if (AStored.IsText) {
            TAmount &Amount = FTextAmounts[AIndex];
            Amount = Made(Currency::FromText(std::string(AStored.Text)));
            return Amount;
        }
        uint64_t Bits = 0;
        std::memcpy(&Bits, &AStored.Number, sizeof Bits);
        // The slot count starts at 4096 and only doubles, so it is always a power of two, and "&
        // Mask" wraps a probe around the end of the table.
        const size_t Mask = FSlots.size() - 1;
        size_t Index = SlotOf(Bits) & Mask;
        // The probe stops at a free slot, which always exists because no more than half the slots
        // are ever taken.
        for (; FSlots[Index].Amount != 0; Index = (Index + 1) & Mask)
            if (FSlots[Index].Bits == Bits)
                return FAmounts[FSlots[Index].Amount - 1];
        FAmounts.push_back(Made(Currency::FromDouble(AStored.Number)));
        // The slot stores the amount's place plus one, so that 0 can mark a free slot.
        FSlots[Index] = {Bits, FAmounts.size()};
        // At most half the slots taken.
        if (FAmounts.size() * 2 > FSlots.size())
            Grow();
        return FAmounts.back();
    }

private:
    static constexpr size_t FIRST_SLOTS = 4096;
    struct TSlot {
        uint64_t Bits = 0;
        // The amount's place in FAmounts plus one; 0 for a free slot.
        size_t Amount = 0;
    };

    // Spreads the bits of the double, so that nearby values do not pile into neighbouring slots.
    static size_t SlotOf(uint64_t ABits)
    {
        const uint64_t Mixed = (ABits ^ (ABits >> 29)) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(Mixed ^ (Mixed >> 32));
    }
    // The value and its padded Money column are made once per distinct amount.
    TAmount Made(Currency AValue) const
    {
        TAmount Amount{AValue, {}};
        AppendReportColumn(Amount.Column, Money(AValue, FCurrencyCode), FColumnWidth, true);
        return Amount;
    }
    void Grow()
    {
        // Old starts as the doubled table; after the swap, FSlots is the new table and Old holds
        // the previous slots for reinserting.
        std::vector<TSlot> Old(FSlots.size() * 2);
        Old.swap(FSlots);
        const size_t Mask = FSlots.size() - 1;
        // Only the slots move to their places under the new mask; FAmounts is untouched, so
        // references already handed out stay valid.
        for (const TSlot &Slot : Old) {
            if (Slot.Amount == 0)
                continue;
            size_t Index = SlotOf(Slot.Bits) & Mask;
            while (FSlots[Index].Amount != 0)
                Index = (Index + 1) & Mask;
            FSlots[Index] = Slot;
        }
    }

    std::string FCurrencyCode;
    int32_t FColumnWidth;
    std::vector<TSlot> FSlots;
    // Kept in a deque so an amount handed out stays where it is as more come.
    std::deque<TAmount> FAmounts;
    // An amount kept as text, by column, until the column's next row.
    std::unordered_map<int, TAmount> FTextAmounts;
};

// The widths of the Sales report's listing: time, sale number, subtotal and total.
constexpr int32_t LISTING_TIME_WIDTH = 18;
constexpr int32_t LISTING_SALE_WIDTH = 10;
constexpr int32_t LISTING_AMOUNT_WIDTH = 12;

// A sale's line of the listing, as ReportLine lays it out with the listing's widths, from
// amount columns already made.
std::string SaleListingLine(std::string_view ATime, int64_t ASaleNo,
                            const std::string &ASubtotalColumn, const std::string &ATotalColumn)
{
    // Room for the four columns at their widths plus three two-space gaps: 18 + 10 + 12 + 12 + 6 =
    // 58 bytes.
    constexpr size_t LINE_BYTES =
        LISTING_TIME_WIDTH + LISTING_SALE_WIDTH + 2 * LISTING_AMOUNT_WIDTH + 6;
    // 24 characters hold any int64 with its sign. to_chars writes no terminator, so its end
    // pointer gives the length.
    char Number[24];
    const char *const NumberEnd = std::to_chars(Number, Number + sizeof Number, ASaleNo).ptr;
    char Line[LINE_BYTES];
    char *Out = WriteReportColumn(Line, ATime, LISTING_TIME_WIDTH, false);
    const auto Put = [&Out](std::string_view AText) {
        std::memcpy(Out, AText.data(), AText.size());
        Out += AText.size();
    };
    Put("  ");
    Out = WriteReportColumn(Out, std::string_view(Number, static_cast<size_t>(NumberEnd - Number)),
                            LISTING_SALE_WIDTH, false);
    Put("  ");
    Put(ASubtotalColumn);
    Put("  ");
    Put(ATotalColumn);
    // The string is built from the bytes written, so the buffer needs no terminator.
    return std::string(Line, static_cast<size_t>(Out - Line));
}

// Count is the number of sales; the amounts are summed as Currency, as the rows are read.
struct TSalesTotals {
    int64_t Count = 0;
    Currency Subtotal;
    Currency Tax;
    Currency Total;
};

// The labels are padded so that all four colons line up.
void AddSalesTotals(const TSalesTotals &ATotals, const std::string &ACurrencyCode,
                    TReportLines &ALines)
{
    ALines.push_back("Transactions : " + std::to_string(ATotals.Count));
    ALines.push_back("Subtotal     : " + Money(ATotals.Subtotal, ACurrencyCode));
    ALines.push_back("Tax          : " + Money(ATotals.Tax, ACurrencyCode));
    ALines.push_back("Total Sales  : " + Money(ATotals.Total, ACurrencyCode));
}

// Products sold by name and unit price, as "GROUP BY name, unit price ORDER BY name, unit
// price" gives them (names in byte order); ANameWidth is the product column's width. The ids
// of the lines read go to ALineIds.
void AddItemsSold(TStore &AStore, const TPaidSales &ASales, TIdSet &ALineIds, int32_t ANameWidth,
                  const char *AEmptyText, TReportLines &ALines)
{
    // Groups key each line by product name and unit price. The ids of the lines kept are gathered
    // for the modifier pass.
    TSoldItemGroups Groups;
    if (!ASales.Ids.Empty()) {
        // A whole run of ids is picked out by the bounds alone; the sale ids need no reading.
        const bool Whole = ASales.Ids.Whole();
        Reports(AStore).ForEachSaleLine(ASales.Ids.Low(), ASales.Ids.High(), ASales.Wide, !Whole,
                                        [&](const TSoldLineRow &ARow) {
                                            // When the ids are not one whole run, lines of sales
                                            // that lie between the bounds but are not in the set
                                            // are dropped.
                                            if (!Whole && !ASales.Ids.Has(ARow.SaleId))
                                                return;
                                            ALineIds.Add(ARow.Id);
                                            // Each line's sales total is its quantity times its
                                            // unit price; for example, 3 × 2.50 gives 7.50.
                                            Groups.Add(ARow.ProductName, ARow.UnitPrice,
                                                       ARow.Quantity,
                                                       ARow.Quantity * ARow.UnitPrice);
                                        });
    }
    // Sealed even when there are no sales, so the modifier pass sees an empty set and reads
    // nothing.
    ALineIds.Seal();
    const std::vector<TSoldItem> Items = Groups.Sorted();
    if (Items.empty())
        ALines.push_back(AEmptyText);
    for (const TSoldItem &Item : Items)
        ALines.push_back(
            Join({R(Item.Name, ANameWidth),
                  L(Money(Currency::FromDouble(Item.UnitPrice), AStore.CurrencyCode()), 12),
                  L(ReportSoldQuantityText(Item.Totals.Quantity), 10),
                  L(Money(Currency::FromDouble(Item.Totals.Total), AStore.CurrencyCode()), 12)}));
}

// Modifiers sold by name, in name order, from the lines of ALineIds.
void AddModifiersSold(TStore &AStore, const TIdSet &ALineIds, bool AWide, int32_t ANameWidth,
                      const char *AEmptyText, TReportLines &ALines)
{
    // Grouped by name alone: every modifier has the same price here.
    TSoldItemGroups Groups;
    // The wide flag of the sales is reused for the line pass, since the lines follow from those
    // sales.
    if (!ALineIds.Empty()) {
        const bool Whole = ALineIds.Whole();
        Reports(AStore).ForEachSaleLineModifier(
            ALineIds.Low(), ALineIds.High(), AWide, [&](const TSoldModifierRow &ARow) {
                if (!Whole && !ALineIds.Has(ARow.SaleLineId))
                    return;
                // A price of 0 for every row makes the groups merge by name alone; the totals come
                // from each row's LineTotal.
                Groups.Add(ARow.Name, 0, ARow.Quantity, ARow.LineTotal);
            });
    }
    const std::vector<TSoldItem> Items = Groups.Sorted();
    if (Items.empty())
        ALines.push_back(AEmptyText);
    for (const TSoldItem &Item : Items)
        ALines.push_back(
            Join({R(Item.Name, ANameWidth), L(ReportSoldQuantityText(Item.Totals.Quantity), 10),
                  L(Money(Currency::FromDouble(Item.Totals.Total), AStore.CurrencyCode()), 12)}));
}

// How one report titles and lays out its products and modifiers sold.
struct TSoldSections {
    // Titles, column widths, rule lengths and empty texts for one report's items and modifiers
    // sections.
    const char *ItemsTitle;
    int32_t ProductWidth;
    const char *ItemsTotalHeading;
    size_t ItemsRule;
    const char *NoItems;
    const char *ModifiersTitle;
    int32_t ModifierWidth;
    size_t ModifiersRule;
    const char *NoModifiers;
};

// The rule lengths match the headings: 30 + 12 + 10 + 12 plus three gaps gives 70, and 38 + 10 +
// 12 plus two gaps gives 64.
const TSoldSections SALES_REPORT_SOLD = {"Items Sold",
                                         30,
                                         "Base Sales",
                                         70,
                                         "No items sold for this date range.",
                                         "Modifiers Sold",
                                         38,
                                         64,
                                         "No modifiers sold for this date range."};
const TSoldSections PERIOD_SUMMARY_SOLD = {
    "Sales By PLU",      32, "Sales", 72, "No sales found.", "Sales Modifiers", 42, 70,
    "No modifiers sold."};

// The items section must come first, because AddItemsSold fills and seals LineIds, which
// AddModifiersSold then filters by.
void AddSoldSections(TStore &AStore, const TSoldSections &ASections, const TPaidSales &ASales,
                     TReportLines &ALines)
{
    ALines.emplace_back();
    ALines.push_back(ASections.ItemsTitle);
    ALines.push_back(Join({R("Product", ASections.ProductWidth), L("Unit price", 12), L("Qty", 10),
                           L(ASections.ItemsTotalHeading, 12)}));
    ALines.push_back(Rule(ASections.ItemsRule));
    TIdSet LineIds;
    AddItemsSold(AStore, ASales, LineIds, ASections.ProductWidth, ASections.NoItems, ALines);
    ALines.emplace_back();
    ALines.push_back(ASections.ModifiersTitle);
    ALines.push_back(Join({R("Modifier", ASections.ModifierWidth), L("Qty", 10), L("Sales", 12)}));
    ALines.push_back(Rule(ASections.ModifiersRule));
    AddModifiersSold(AStore, LineIds, ASales.Wide, ASections.ModifierWidth, ASections.NoModifiers,
                     ALines);
}

// --- period summary ---

struct TMovementTables {
    // The headings one movement table uses in the period summary, and the table to read.
    const char *TotalsTitle;
    const char *ByItemTitle;
    TStockMovementTable Table;
};

const TMovementTables STOCK_IN_TABLES = {"Stock In", "Stock In By Item",
                                         TStockMovementTable::smtStockIn};
const TMovementTables TRANSFER_TABLES = {"Transfers Out", "Transfers Out By Item",
                                         TStockMovementTable::smtTransfer};
const TMovementTables WASTE_TABLES = {"Wastage", "Wastage By Item", TStockMovementTable::smtWaste};

// One aggregate row per table, giving the number of batches, the number of lines and the quantity
// moved within the range.
void AddMovementTotals(TStore &AStore, const TMovementTables &ATables, const TReportRange &ARange,
                       TReportLines &ALines)
{
    const TMovementTotalsRow Totals =
        Reports(AStore).MovementTotals(ATables.Table, ARange.FromText, ARange.ToExclusiveText);
    const int64_t Batches = Totals.Batches;
    const int64_t Lines = Totals.Lines;
    const double Quantity = Totals.Quantity;
    ALines.push_back(R(ATables.TotalsTitle, 18) + "  " + L(std::to_string(Batches), 8) +
                     " batches  " + L(std::to_string(Lines), 8) + " lines  " +
                     L(StockQuantityText(Quantity), 8) + " items");
}

// One row per item, as ForEachMovementByItem returns them. Any records whether a row arrived, so
// the empty text replaces an empty table.
void AddMovementByItem(TStore &AStore, const TMovementTables &ATables, const TReportRange &ARange,
                       TReportLines &ALines)
{
    ALines.emplace_back();
    ALines.push_back(ATables.ByItemTitle);
    ALines.push_back(Join({R("Type", 10), R("Code", 10), R("Item", 38), L("Qty", 10)}));
    ALines.push_back(Rule(76));
    bool Any = false;
    Reports(AStore).ForEachMovementByItem(
        ATables.Table, ARange.FromText, ARange.ToExclusiveText, [&](const TMovementItemRow &ARow) {
            Any = true;
            ALines.push_back(Join({R(ARow.ItemKind, 10), R(ARow.ItemCode, 10), R(ARow.ItemName, 38),
                                   L(StockQuantityText(ARow.Quantity), 10)}));
        });
    if (!Any)
        ALines.push_back("No entries found.");
}

// One row per destination location, with the same empty handling as the by-item tables.
void AddTransfersByLocation(TStore &AStore, const TReportRange &ARange, TReportLines &ALines)
{
    ALines.emplace_back();
    ALines.push_back("Transfers Out By Location");
    ALines.push_back(Join({R("Location", 36), L("Batches", 8), L("Lines", 8), L("Qty", 10)}));
    ALines.push_back(Rule(70));
    bool Any = false;
    Reports(AStore).ForEachTransferByLocation(
        ARange.FromText, ARange.ToExclusiveText, [&](const TTransferLocationRow &ARow) {
            Any = true;
            ALines.push_back(
                Join({R(ARow.LocationName, 36), L(std::to_string(ARow.Batches), 8),
                      L(std::to_string(ARow.Lines), 8), L(StockQuantityText(ARow.Quantity), 10)}));
        });
    if (!Any)
        ALines.push_back("No transfers found.");
}

// --- stock requirements ---

std::string RequirementHeading(const std::string &ACodeHeading, const std::string &ANameHeading)
{
    // The columns match RequirementLine: 9 + 28 + 8 + 7 + 9 + 8 + 7 + 9 plus seven gaps gives the
    // rule of 96.
    return Join({R(ACodeHeading, 9), R(ANameHeading, 28), L("Last", 8), L("Stock", 7),
                 L("Forecast", 9), L("Need", 8), L("Min", 7), L("Total Req", 9)});
}

std::string RequirementLine(const std::string &ACode, const std::string &AName,
                            double ALastMonthQty, double ACurrentStock, double AMinimumStock)
{
    // The forecast is last month's quantity. For example, with last month 20, stock 5 and minimum
    // 10, the need is 15 and the total requirement is 25. With stock 40, both are clamped to 0,
    // since 20 + 10 - 40 is negative.
    const double Predicted = ALastMonthQty;
    const double Need = std::max(0.0, Predicted - ACurrentStock);
    const double TotalRequirement = std::max(0.0, Predicted + AMinimumStock - ACurrentStock);
    return Join({R(ACode, 9), R(AName, 28), L(ReportSoldQuantityText(ALastMonthQty), 8),
                 L(StockQuantityText(ACurrentStock), 7), L(StockQuantityText(Predicted), 9),
                 L(StockQuantityText(Need), 8), L(StockQuantityText(AMinimumStock), 7),
                 L(StockQuantityText(TotalRequirement), 9)});
}

// Hours between two local times read from the store; never negative.
double HoursBetween(const TDateTimeParts &AStart, const TDateTimeParts &AEnd)
{
    // Calendar seconds plus milliseconds; for example, 09:00 to 17:30 gives 8.5 hours, and an end
    // before the start gives 0.
    const auto Seconds = [](const TDateTimeParts &AValue) {
        return static_cast<double>(ReportCalendarSeconds(AValue)) + AValue.Millisecond / 1000.0;
    };
    return std::max(0.0, (Seconds(AEnd) - Seconds(AStart)) / 3600.0);
}

std::string TimeText(const TDateTimeParts &AValue)
{
    // HH:MM needs only 6 bytes with its terminator, so 16 leaves room.
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%02d:%02d", AValue.Hour, AValue.Minute);
    return Buffer;
}

} // namespace

// Lists the active products and then the active modifiers, each with its own heading and empty
// text.
void TReportBuilders::BuildCurrentStockReport(TReportLines &ALines) const
{
    ALines.push_back("Current Stock");
    ALines.push_back(ReportGeneratedLine(FStore.Clock()));
    ALines.emplace_back();
    ALines.push_back("PLUs");
    // "  Stock" is added outside Join because in the rows the stock is the last, unpadded column.
    ALines.push_back(Join({R("PLU", 10), R("Product", 32), R("Group", 18), R("Department", 10),
                           L("Price", 10)}) +
                     "  Stock");
    ALines.push_back(Rule(100));
    const TPosProductArray Products = FStore.Catalog().LoadActiveProducts();
    for (const TPosProduct &Product : Products) {
        // The department falls back from SalesDepartmentName to SalesDepartment, and then to
        // "Unassigned" when both are empty.
        std::string Department = Product.SalesDepartmentName;
        if (Department.empty())
            Department = Product.SalesDepartment;
        if (Department.empty())
            Department = "Unassigned";
        ALines.push_back(
            Join({R(Product.PluCode, 10), R(Product.Name, 32),
                  R(Product.DepartmentName.empty() ? "Unassigned" : Product.DepartmentName, 18),
                  R(Department, 10), L(Money(Product.Price, FStore.CurrencyCode()), 10),
                  StockQuantityText(Product.CurrentStock)}));
    }
    if (Products.empty())
        ALines.push_back("No active PLUs were found.");
    ALines.emplace_back();
    ALines.push_back("Modifiers");
    ALines.push_back(Join({R("No.", 10), R("Modifier", 42), L("Price", 10)}) + "  Stock");
    ALines.push_back(Rule(74));
    const TPosModifierArray Modifiers = FStore.Modifiers().LoadActiveModifiers();
    for (const TPosModifier &Modifier : Modifiers)
        ALines.push_back(Join({R(std::to_string(Modifier.Id), 10), R(Modifier.Name, 42),
                               L(Money(Modifier.PriceDelta, FStore.CurrencyCode()), 10),
                               StockQuantityText(Modifier.CurrentStock)}));
    if (Modifiers.empty())
        ALines.push_back("No active modifiers were found.");
}

// The three movement reports differ only in the TMovementReport passed.
void TReportBuilders::BuildStockInReport(const TDateTimeParts &AFromDate,
                                         const TDateTimeParts &AToDate, TReportLines &ALines) const
{
    BuildMovementReport(FStore, STOCK_IN_REPORT, AFromDate, AToDate, ALines);
}

void TReportBuilders::BuildWasteReport(const TDateTimeParts &AFromDate,
                                       const TDateTimeParts &AToDate, TReportLines &ALines) const
{
    BuildMovementReport(FStore, WASTE_REPORT, AFromDate, AToDate, ALines);
}

void TReportBuilders::BuildTransferStockReport(const TDateTimeParts &AFromDate,
                                               const TDateTimeParts &AToDate,
                                               TReportLines &ALines) const
{
    BuildMovementReport(FStore, TRANSFER_REPORT, AFromDate, AToDate, ALines);
}

// The sales report's progress between AppendNext calls, moving through head, listing, tail and
// done. Totals, sale ids and the amount cache build up across the pages.
struct TSalesReportPages::TState {
    enum TStage { ssHead, ssListing, ssTail, ssDone };

    TState(TStore &AStore, const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate)
        : Store(AStore), FromDate(AFromDate), ToDate(AToDate),
          Range(ReportRange(AFromDate, AToDate)),
          Amounts(AStore.CurrencyCode(), LISTING_AMOUNT_WIDTH)
    {
    }

    TStore &Store;
    const TDateTimeParts FromDate;
    const TDateTimeParts ToDate;
    const TReportRange Range;
    TStage Stage = ssHead;
    TSalesTotals Totals;
    TPaidSales Sales;
    TAmountReader Amounts;
    TLocalTimeTexts TimeTexts;
    // Listed becomes true once a page has read a sale. From then on, Last holds the key of the
    // last sale listed, so the next page can continue after it.
    bool Listed = false;
    TPaidSaleKey Last;
};

// The state is held behind F, and each instance builds one report.
TSalesReportPages::TSalesReportPages(TStore &AStore, const TDateTimeParts &AFromDate,
                                     const TDateTimeParts &AToDate)
    : F(std::make_unique<TState>(AStore, AFromDate, AToDate))
{
}

TSalesReportPages::~TSalesReportPages() = default;

// Returns true when a full page was read and more sales may follow; returns false once the tail is
// written. Calls after that append nothing, because the stage is done.
bool TSalesReportPages::AppendNext(TReportLines &ALines, int64_t AMaxSales)
{
    TState &S = *F;
    if (S.Stage == TState::ssHead) {
        ALines.push_back("Sales Report");
        ALines.push_back(RangeLine("From: ", S.FromDate, "   To: ", S.ToDate));
        ALines.emplace_back();
        ALines.push_back(ReportLine("Date/Time", "Sale", "Subtotal", "Total", LISTING_TIME_WIDTH,
                                    LISTING_SALE_WIDTH, LISTING_AMOUNT_WIDTH,
                                    LISTING_AMOUNT_WIDTH));
        ALines.push_back(Rule(60));
        S.Stage = TState::ssListing;
    }
    if (S.Stage == TState::ssListing) {
        int64_t Read = 0;
        // The first page passes no key; later pages pass Last, so the read continues after the
        // sale listed last.
        Reports(S.Store).ForEachPaidSale(
            S.Range.FromText, S.Range.ToExclusiveText, S.Listed ? &S.Last : nullptr, AMaxSales,
            [&](const TPaidSaleRow &ARow) {
                S.Sales.Ids.Add(ARow.Id);
                // References into the reader, valid for the rest of this row.
                const TAmountReader::TAmount &Subtotal = S.Amounts.At(ARow.Subtotal, 3);
                S.Totals.Subtotal += Subtotal.Value;
                S.Totals.Tax += S.Amounts.At(ARow.Tax, 4).Value;
                const TAmountReader::TAmount &Total = S.Amounts.At(ARow.Total, 5);
                S.Totals.Total += Total.Value;
                ++S.Totals.Count;
                const std::string_view Time = S.TimeTexts.TextView(ARow.DateTime);
                // The first 16 characters of the time text go into the 18-wide time column.
                ALines.push_back(SaleListingLine(Time.substr(0, 16), ARow.SaleNo, Subtotal.Column,
                                                 Total.Column));
                ++Read;
                S.Last.DateTime.assign(ARow.DateTime);
                S.Last.SaleNo = ARow.SaleNo;
                S.Last.Id = ARow.Id;
            });
        S.Listed = S.Listed || Read > 0;
        // A full page may have more behind it.
        if (AMaxSales > 0 && Read == AMaxSales)
            return true;
        S.Stage = TState::ssTail;
    }
    if (S.Stage == TState::ssTail) {
        // The sale ids are sealed only after the last page, once no more sales will be added.
        SealPaidSales(S.Store, S.Sales);
        if (S.Totals.Count == 0)
            ALines.push_back("No paid sales found for this date range.");
        ALines.emplace_back();
        AddSalesTotals(S.Totals, S.Store.CurrencyCode(), ALines);
        AddSoldSections(S.Store, SALES_REPORT_SOLD, S.Sales, ALines);
        S.Stage = TState::ssDone;
    }
    return false;
}

void TReportBuilders::BuildSalesReport(const TDateTimeParts &AFromDate,
                                       const TDateTimeParts &AToDate, TReportLines &ALines) const
{
    // AppendNext is called with no page size and repeated until it returns false, giving the whole
    // report in one TReportLines.
    TSalesReportPages Pages(FStore, AFromDate, AToDate);
    while (Pages.AppendNext(ALines, 0)) {
    }
}

void TReportBuilders::BuildPeriodSummaryReport(const TDateTimeParts &AFromDate,
                                               const TDateTimeParts &AToDate,
                                               TReportLines &ALines) const
{
    const TReportRange Range = ReportRange(AFromDate, AToDate);
    ALines.push_back("Period Summary");
    ALines.push_back(RangeLine("From ", AFromDate, " to ", AToDate));
    ALines.push_back(ReportGeneratedLine(FStore.Clock()));
    ALines.emplace_back();
    TSalesTotals Totals;
    // The totals come from one aggregate read, which also returns the lowest and highest sale ids.
    const TPaidSaleTotalsRow Stored =
        Reports(FStore).PaidSaleTotals(Range.FromText, Range.ToExclusiveText);
    Totals.Count = Stored.Count;
    Totals.Subtotal = Stored.Subtotal;
    Totals.Tax = Stored.Tax;
    Totals.Total = Stored.Total;
    TPaidSales Sales;
    // For example, 500 sales with ids 1001 to 1500 give 1500 - 1001 + 1 = 500, so the ids are
    // added as a single run; otherwise the ids are read one by one.
    if (Stored.Count > 0 && Stored.HighId - Stored.LowId + 1 == Stored.Count)
        // The totals' own read found every id between its bounds: the ids need no second read.
        Sales.Ids.AddRange(Stored.LowId, Stored.HighId);
    else
        Reports(FStore).ForEachPaidSaleId(Range.FromText, Range.ToExclusiveText,
                                          [&](int64_t AId) { Sales.Ids.Add(AId); });
    // Sealed before AddSoldSections, which reads the bounds, the whole flag and the wide flag.
    SealPaidSales(FStore, Sales);
    ALines.push_back("Sales");
    AddSalesTotals(Totals, FStore.CurrencyCode(), ALines);
    ALines.emplace_back();
    ALines.push_back("Stock Movements");
    // The heading lines up with AddMovementTotals' rows: 18 + 2, then 8 followed by the 10
    // characters of " batches  ", then 8 followed by the 8 of " lines  ", then 8.
    ALines.push_back(R("Movement", 18) + "  " + L("Batches", 8) + std::string(10, ' ') +
                     L("Lines", 8) + std::string(8, ' ') + L("Items", 8));
    ALines.push_back(Rule(64));
    // The totals come first for all three tables, then the by-item and by-location tables, and
    // finally the products and modifiers sold.
    AddMovementTotals(FStore, STOCK_IN_TABLES, Range, ALines);
    AddMovementTotals(FStore, TRANSFER_TABLES, Range, ALines);
    AddMovementTotals(FStore, WASTE_TABLES, Range, ALines);
    AddMovementByItem(FStore, STOCK_IN_TABLES, Range, ALines);
    AddTransfersByLocation(FStore, Range, ALines);
    AddMovementByItem(FStore, TRANSFER_TABLES, Range, ALines);
    AddMovementByItem(FStore, WASTE_TABLES, Range, ALines);
    AddSoldSections(FStore, PERIOD_SUMMARY_SOLD, Sales, ALines);
}

void TReportBuilders::BuildStockRequirementReport(TReportLines &ALines) const
{
    // The sales history runs from a month before today up to today.
    const TDateTimeParts ToDate = ReportToday(FStore.Clock());
    const TDateTimeParts FromDate = ReportMonthBefore(ToDate);
    const TReportRange Range = ReportRange(FromDate, ToDate);

    // One grouped pass per kind instead of one query per item: the same sums, keyed as the
    // per-item queries would match them (product ids are stored as text).
    std::map<std::string, double> ProductQuantities;
    for (const TProductUsageRow &Row :
         Reports(FStore).ProductUsage(Range.FromText, Range.ToExclusiveText))
        ProductQuantities[Row.ProductId] += Row.Quantity;
    std::map<int64_t, double> ModifierQuantities;
    for (const TModifierUsageRow &Row :
         Reports(FStore).ModifierUsage(Range.FromText, Range.ToExclusiveText))
        ModifierQuantities[Row.ModifierId] += Row.Quantity;

    ALines.push_back("Stock Requirements");
    ALines.push_back(RangeLine("Sales history: ", FromDate, " to ", ToDate));
    ALines.push_back("Predicted next month uses the last month sales quantity.");
    ALines.push_back("Refund records are ignored; the original paid sale is still counted "
                     "because stock was used.");
    ALines.push_back("Only active items with Deduct Stock when Sold enabled are included.");
    ALines.emplace_back();
    ALines.push_back("PLUs");
    ALines.push_back(RequirementHeading("PLU", "Product"));
    ALines.push_back(Rule(96));
    bool Any = false;
    for (const TPosProduct &Product : FStore.Catalog().LoadActiveProducts()) {
        // Only products that deduct stock when sold are listed; Any stays false if none does.
        if (!Product.DeductStockWhenSold)
            continue;
        Any = true;
        // The product id is turned into text to match how ProductUsage keys its rows. A product
        // with no usage gets 0.
        const auto Found = ProductQuantities.find(std::to_string(Product.Id));
        ALines.push_back(RequirementLine(Product.PluCode, Product.Name,
                                         Found == ProductQuantities.end() ? 0.0 : Found->second,
                                         Product.CurrentStock, Product.MinimumStockLevel));
    }
    if (!Any)
        ALines.push_back("No active stock-tracked PLUs were found.");
    ALines.emplace_back();
    ALines.push_back("Modifiers");
    ALines.push_back(RequirementHeading("No.", "Modifier"));
    ALines.push_back(Rule(96));
    Any = false;
    for (const TPosModifier &Modifier : FStore.Modifiers().LoadActiveModifiers()) {
        if (!Modifier.DeductStockWhenSold)
            continue;
        Any = true;
        const auto Found = ModifierQuantities.find(Modifier.Id);
        ALines.push_back(RequirementLine(std::to_string(Modifier.Id), Modifier.Name,
                                         Found == ModifierQuantities.end() ? 0.0 : Found->second,
                                         Modifier.CurrentStock, Modifier.MinimumStockLevel));
    }
    if (!Any)
        ALines.push_back("No active stock-tracked modifiers were found.");
}

void TReportBuilders::BuildAttendanceReport(TReportLines &ALines) const
{
    // The till group number selects the entries read, and it is also shown in the heading.
    const TAppPreferences Preferences = FStore.Core().LoadPreferences();
    ALines.push_back("Time & Attendance");
    ALines.push_back("Till group: " + std::to_string(Preferences.TillGroupNumber) +
                     " (all synchronised tills)");
    ALines.push_back(ReportGeneratedLine(FStore.Clock()));
    ALines.emplace_back();
    std::string CurrentClerk;
    double ClerkTotal = 0.0;
    // Writes the previous clerk's total only when a clerk has been opened. It runs on each change
    // of clerk and once after the last row.
    const auto AddClerkTotal = [&] {
        if (CurrentClerk.empty())
            return;
        ALines.push_back("Total hours worked: " + ReportHoursText(ClerkTotal));
        ALines.emplace_back();
    };
    FStore.Attendance().Entries().ForEachEntryOfGroup(
        Preferences.TillGroupNumber, [&](const TAttendanceReportRow &ARow) {
            // Rows are grouped by consecutive user number. to_string never gives an empty string,
            // so an empty CurrentClerk means no clerk has been opened yet.
            const std::string Clerk = std::to_string(ARow.UserNumber);
            if (Clerk != CurrentClerk) {
                AddClerkTotal();
                CurrentClerk = Clerk;
                ClerkTotal = 0.0;
                ALines.push_back("Clerk " + Clerk + " - " + ARow.UserName);
                ALines.push_back(
                    Join({R("Date", 12), R("Clock In", 10), R("Clock Out", 10), L("Hours", 8)}));
                ALines.push_back(Rule(48));
            }
            TDateTimeParts ClockIn;
            // A row whose clock-in time cannot be parsed is skipped, though its clerk's heading
            // may already have been written.
            if (!TryParseDbDateTime(FStore.Clock(), ARow.ClockInAt, ClockIn))
                return;
            TDateTimeParts ClockOut;
            std::string ClockOutText;
            if (TryParseDbDateTime(FStore.Clock(), ARow.ClockOutAt, ClockOut)) {
                ClockOutText = TimeText(ClockOut);
            } else {
                // A shift with no readable clock-out counts up to the current local time and is
                // shown as OPEN.
                ClockOut = FStore.Clock().NowLocal();
                ClockOutText = "OPEN";
            }
            const double Hours = HoursBetween(ClockIn, ClockOut);
            ClerkTotal += Hours;
            ALines.push_back(Join({R(ReportDateText(ClockIn), 12), R(TimeText(ClockIn), 10),
                                   R(ClockOutText, 10), L(ReportHoursText(Hours), 8)}));
        });
    AddClerkTotal();
    // An empty CurrentClerk here means the group had no entries at all.
    if (CurrentClerk.empty())
        ALines.push_back("No time and attendance entries were found.");
}
