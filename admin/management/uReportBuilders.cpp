/*
 * Builds the management reports as lines of padded text appended to a TReportLines: current stock,
 * stock in, waste, transfers, sales, the period summary, stock requirements and time and
 * attendance. Each public Build function writes title and range lines, then runs queries through
 * DbManager, mostly on the sales database, and pads every column to a fixed width, joined by two
 * spaces. The three movement reports share one table-driven builder. The sales and period reports
 * first gather the ids of the paid sales in range into a TIdSet, then read sale_lines and
 * sale_line_modifiers by id bounds and filter the rows in memory. The item pass must run before
 * the modifier pass, because it gathers the line ids the modifier pass filters by.
 */
#include "uReportBuilders.h"

#include "uDbManager.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// Puts two spaces between columns and none before or after them; an empty list gives an empty
// string.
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

std::string R(const std::string &S, int32_t AWidth)
{
    return ReportPadRight(S, AWidth);
}

std::string L(const std::string &S, int32_t AWidth)
{
    return ReportPadLeft(S, AWidth);
}

std::string Rule(size_t ALength)
{
    return std::string(ALength, '-');
}

std::string RangeLine(const std::string &APrefix, const TDateTimeParts &AFromDate,
                      const std::string &AMiddle, const TDateTimeParts &AToDate)
{
    return APrefix + ReportDateText(AFromDate) + AMiddle + ReportDateText(AToDate);
}

// The range's two texts bind to :p1 and :p2. Every range query here tests >= :p1 and < :p2, so the
// end text itself is left out.
std::unique_ptr<TSqlQuery> OpenRangeQuery(const std::string &ASql, const TReportRange &ARange)
{
    return DbManager->OpenQuery(SALES, ASql, {ARange.FromText, ARange.ToExclusiveText});
}

// --- the three stock movement reports ---

struct TMovementReport {
    const char *Title;
    const char *BatchPrefix;
    const char *DateColumn;
    const char *QtyColumn;
    const char *QtyHeading;
    const char *LineCountLabel;
    const char *TotalLabel;
    const char *EmptyText;
    // The statement must return batch_id, user_name, item_kind, item_code, item_name,
    // stock_before, stock_after and the DateColumn and QtyColumn named above, ordered by date and
    // then batch id, so that each batch's lines come together.
    const char *Sql;
    // Transfers add the clerk and the destination to each batch header; only TRANSFER_REPORT's
    // statement selects transfer_location_name.
    bool IsTransfer;
};

const TMovementReport STOCK_IN_REPORT = {
    "Stock In", "Stock In #", "stock_in_datetime", "qty_received", "Received",
    "Lines         : ", "Total Received: ", "No stock in entries found for this date range.",
    "SELECT b.id AS batch_id, b.stock_in_datetime, b.user_name, l.item_kind, l.item_code, "
    "l.item_name, CAST(l.qty_received AS REAL) AS qty_received, CAST(l.stock_before AS REAL) "
    "AS stock_before, CAST(l.stock_after AS REAL) AS stock_after FROM stock_in_batches b JOIN "
    "stock_in_lines l ON l.batch_id = b.id WHERE b.stock_in_datetime >= :p1 AND "
    "b.stock_in_datetime < :p2 ORDER BY b.stock_in_datetime, b.id, l.item_kind, l.item_name;",
    false};

const TMovementReport WASTE_REPORT = {
    "Waste", "Waste #", "waste_datetime", "qty_wasted", "Wasted", "Lines       : ",
    "Total Wasted: ", "No waste entries found for this date range.",
    "SELECT b.id AS batch_id, b.waste_datetime, b.user_name, l.item_kind, l.item_code, "
    "l.item_name, CAST(l.qty_wasted AS REAL) AS qty_wasted, CAST(l.stock_before AS REAL) AS "
    "stock_before, CAST(l.stock_after AS REAL) AS stock_after FROM waste_batches b JOIN "
    "waste_lines l ON l.batch_id = b.id WHERE b.waste_datetime >= :p1 AND b.waste_datetime < "
    ":p2 ORDER BY b.waste_datetime, b.id, l.item_kind, l.item_name;",
    false};

const TMovementReport TRANSFER_REPORT = {
    "Transfer Stock", "Transfer #", "transfer_datetime", "qty_transferred", "Transfer",
    "Lines            : ", "Total Transferred: ",
    "No transfer stock entries found for this date range.",
    "SELECT b.id AS batch_id, b.transfer_datetime, b.user_name, b.transfer_location_name, "
    "l.item_kind, l.item_code, l.item_name, CAST(l.qty_transferred AS REAL) AS "
    "qty_transferred, CAST(l.stock_before AS REAL) AS stock_before, CAST(l.stock_after AS "
    "REAL) AS stock_after FROM stock_transfer_batches b JOIN stock_transfer_lines l ON "
    "l.batch_id = b.id WHERE b.transfer_datetime >= :p1 AND b.transfer_datetime < :p2 ORDER BY "
    "b.transfer_datetime, b.id, l.item_kind, l.item_name;",
    true};

// Rows come ordered by date and then batch, so a change of batch_id starts a new header block with
// its own column heading and rule.
void BuildMovementReport(const TMovementReport &AReport, const TDateTimeParts &AFromDate,
                         const TDateTimeParts &AToDate, TReportLines &ALines)
{
    ALines.push_back(AReport.Title);
    ALines.push_back(RangeLine("From ", AFromDate, " to ", AToDate));
    ALines.emplace_back();
    auto Query = OpenRangeQuery(AReport.Sql, ReportRange(AFromDate, AToDate));
    // 0 stands for no batch yet, so the first row opens a header, and the blank separator goes
    // only between batches.
    int64_t CurrentBatchId = 0;
    int64_t LineCount = 0;
    double Total = 0.0;
    for (; !Query->Eof(); Query->Next()) {
        const int64_t BatchId = Query->AsInt64("batch_id");
        if (BatchId != CurrentBatchId) {
            if (CurrentBatchId != 0)
                ALines.emplace_back();
            CurrentBatchId = BatchId;
            std::string Batch = AReport.BatchPrefix + std::to_string(BatchId) + "  |  " +
                                ReportStoredTimeText(Query->AsString(AReport.DateColumn));
            if (AReport.IsTransfer)
                Batch += "  |  Clerk " + Query->AsString("user_name") + "  |  To " +
                         Query->AsString("transfer_location_name");
            else
                Batch += "  |  " + Query->AsString("user_name");
            ALines.push_back(Batch);
            ALines.push_back(Join({R("Type", 10), R("Code", 10), R("Item", 34), L("Before", 8),
                                   L(AReport.QtyHeading, 8), L("After", 8)}));
            ALines.push_back(Rule(88));
        }
        // Total sums the raw quantities, for example lines of 2, 3.5 and 1 give a line count of 3
        // and a total of 6.5, formatted by StockQuantityText only at the end.
        const double Quantity = Query->AsFloat(AReport.QtyColumn);
        ++LineCount;
        Total += Quantity;
        ALines.push_back(Join({R(Query->AsString("item_kind"), 10),
                               R(Query->AsString("item_code"), 10),
                               R(Query->AsString("item_name"), 34),
                               L(StockQuantityText(Query->AsFloat("stock_before")), 8),
                               L(StockQuantityText(Quantity), 8),
                               L(StockQuantityText(Query->AsFloat("stock_after")), 8)}));
    }
    // The count and total appear only when at least one row was read; otherwise the single
    // empty-range text replaces them.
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
// grouping in SQL sorted a year's lines on disk.
class TIdSet {
public:
    // Ids may come in any order; the bounds and the lookup structure are built only by Seal.
    void Add(int64_t AId) { FIds.push_back(AId); }
    // Called once, after the last Add.
    void Seal()
    {
        // An empty set keeps FLow at 1 and FHigh at 0, which is what Empty tests.
        if (FIds.empty())
            return;
        const auto [Low, High] = std::minmax_element(FIds.begin(), FIds.end());
        FLow = *Low;
        FHigh = *High;
        // Span is High minus Low, so the bounds hold Span + 1 possible ids.
        const uint64_t Span = Offset(FHigh);
        // Every id of the bounds, each once (ids are keys): the bounds alone tell the set.
        FWhole = Span + 1 == FIds.size();
        // A bitmap is used when the span is below eight bits per id plus 4096. For example, 1000
        // ids spanning 5000 use bits (5000 < 12096), while 1000 ids spanning 20000 keep a sorted
        // vector.
        if (Span < 8 * FIds.size() + 4096) {
            FBits.assign(Span + 1, false);
            for (const int64_t Id : FIds)
                FBits[Offset(Id)] = true;
            // Assigning a fresh vector rather than calling clear() also frees the ids' storage,
            // since the bitmap now answers Has.
            FIds = std::vector<int64_t>();
        } else {
            // Ids far apart: a bit each would cost more than the ids themselves.
            std::sort(FIds.begin(), FIds.end());
        }
    }
    // This is also true for a set that has ids but has not been sealed, because only Seal sets the
    // bounds.
    bool Empty() const { return FLow > FHigh; }
    // Every id from Low to High is in the set.
    bool Whole() const { return FWhole; }
    int64_t Low() const { return FLow; }
    int64_t High() const { return FHigh; }
    // Ids outside the bounds are refused at once. Inside them, the bitmap answers if one was
    // built, and otherwise a binary search over the ids sorted by Seal answers. Only meaningful
    // after Seal.
    bool Has(int64_t AId) const
    {
        if (AId < FLow || AId > FHigh)
            return false;
        if (!FBits.empty())
            return FBits[Offset(AId)];
        return std::binary_search(FIds.begin(), FIds.end(), AId);
    }

private:
    // Working in unsigned arithmetic keeps the subtraction defined even when the ids are far
    // apart; for any id from FLow up, the result is AId minus FLow.
    uint64_t Offset(int64_t AId) const
    {
        return static_cast<uint64_t>(AId) - static_cast<uint64_t>(FLow);
    }

    std::vector<int64_t> FIds;
    std::vector<bool> FBits;
    int64_t FLow = 1;
    int64_t FHigh = 0;
    bool FWhole = false;
};

// The paid sales of a range, as the line passes need them.
struct TPaidSales {
    // Filled by Add as the sales are read, then sealed by SealPaidSales before any line pass uses
    // it.
    TIdSet Ids;
    // Many sales: the line passes read whole tables in stored order rather than seek each
    // sale's lines through an index, which is several times slower over most of a table.
    bool Wide = false;
};

// Called once the sales are read: the range is wide when its sales' ids span more than a
// quarter of all sales ever stored.
void SealPaidSales(TPaidSales &ASales)
{
    ASales.Ids.Seal();
    if (ASales.Ids.Empty())
        return;
    // This is the highest id of any stored sale, paid or not, or 0 when the table is empty.
    const int64_t LastSaleId =
        DbManager->QueryInteger(SALES, "SELECT COALESCE(MAX(id),0) FROM sales;", {}, 0);
    const uint64_t Span =
        static_cast<uint64_t>(ASales.Ids.High()) - static_cast<uint64_t>(ASales.Ids.Low()) + 1;
    // For example, paid ids 100 to 400 give a span of 301; 301 × 4 = 1204 exceeds a last id of
    // 1000, so the range is wide. Ids 900 to 950 give 51 × 4 = 204, so it is not.
    ASales.Wide = Span * 4 > static_cast<uint64_t>(std::max<int64_t>(LastSaleId, 0));
}

// The rows of ATable whose AIdColumn lies within AIds' bounds; the caller keeps those in AIds.
std::unique_ptr<TSqlQuery> OpenIdRangeQuery(const std::string &AColumns, const char *ATable,
                                            const char *AIdColumn, const TIdSet &AIds,
                                            bool AWide)
{
    // "+" keeps a wide pass off the index, reading the table in its stored order.
    return DbManager->OpenQuery(SALES,
                                "SELECT " + AColumns + " FROM " + ATable + " WHERE " +
                                    (AWide ? "+" : "") + AIdColumn + " BETWEEN :p1 AND :p2;",
                                {AIds.Low(), AIds.High()});
}

// Amount columns of a long report, read as FieldCurrency reads them, with their Money texts:
// a stored amount repeats often, so its rounding and text are worked out once.
class TAmountReader {
public:
    struct TAmount {
        Currency Value;
        std::string Text;
    };

    // Text amounts are parsed on every call and kept per column, so their reference holds until
    // that column is read again. Numeric amounts are cached for the reader's life, and
    // unordered_map keeps references to its elements valid as it grows.
    const TAmount &At(const TSqlQuery &AQuery, int AIndex)
    {
        if (AQuery.IsTextAt(AIndex)) {
            const Currency Value = Currency::FromText(AQuery.AsStringAt(AIndex));
            TAmount &Amount = FTextAmounts[AIndex];
            Amount = {Value, Money(Value)};
            return Amount;
        }
        const double Value = AQuery.AsFloatAt(AIndex);
        uint64_t Bits = 0;
        // The double's bit pattern is the key, so equal stored values share one rounding and text;
        // 0.0 and -0.0 get separate entries.
        std::memcpy(&Bits, &Value, sizeof Bits);
        auto Found = FAmounts.find(Bits);
        if (Found == FAmounts.end()) {
            const Currency Rounded = Currency::FromDouble(Value);
            Found = FAmounts.emplace(Bits, TAmount{Rounded, Money(Rounded)}).first;
        }
        return Found->second;
    }

private:
    std::unordered_map<uint64_t, TAmount> FAmounts;
    // An amount kept as text, by column, until the column's next row.
    std::unordered_map<int, TAmount> FTextAmounts;
};

struct TSoldTotals {
    double Quantity = 0.0;
    double Total = 0.0;
};

// Equality and order compare the name, byte by byte through std::string::compare, and then the
// unit price, so one product at two prices forms two groups.
struct TItemKey {
    std::string Name;
    double UnitPrice = 0.0;
    bool operator==(const TItemKey &AOther) const
    {
        return Name == AOther.Name && UnitPrice == AOther.UnitPrice;
    }
    bool operator<(const TItemKey &AOther) const
    {
        const int Order = Name.compare(AOther.Name);
        return Order != 0 ? Order < 0 : UnitPrice < AOther.UnitPrice;
    }
};

// The same key over a row's own text, to look a group up without copying the name.
struct TItemView {
    std::string_view Name;
    double UnitPrice = 0.0;
};

// is_transparent lets Groups.find take a TItemView over the row's own text, so a name is copied
// only when its group is first made. Both overloads hash the same way, so a key and its view land
// in the same bucket.
struct TItemKeyHash {
    using is_transparent = void;
    size_t operator()(const TItemView &AKey) const
    {
        return std::hash<std::string_view>()(AKey.Name) ^
               (std::hash<double>()(AKey.UnitPrice) << 1);
    }
    size_t operator()(const TItemKey &AKey) const
    {
        return (*this)(TItemView{AKey.Name, AKey.UnitPrice});
    }
};

// The template compares any mix of TItemKey and TItemView, which the transparent find needs.
struct TItemKeyEqual {
    using is_transparent = void;
    template <typename TLeft, typename TRight>
    bool operator()(const TLeft &ALeft, const TRight &ARight) const
    {
        return ALeft.UnitPrice == ARight.UnitPrice &&
               std::string_view(ALeft.Name) == std::string_view(ARight.Name);
    }
};

// The groups of AGroups in key order.
template <typename TGroups>
std::vector<std::pair<typename TGroups::key_type, TSoldTotals>>
SortedGroups(const TGroups &AGroups)
{
    // The unordered groups are copied into a vector and sorted by the key's operator<; for
    // std::string keys that is byte order.
    std::vector<std::pair<typename TGroups::key_type, TSoldTotals>> Sorted(AGroups.begin(),
                                                                           AGroups.end());
    std::sort(Sorted.begin(), Sorted.end(),
              [](const auto &ALeft, const auto &ARight) { return ALeft.first < ARight.first; });
    return Sorted;
}

// COUNT with no GROUP BY always gives one row, and COALESCE turns the sums of an empty range into
// 0.
const char *const SALE_TOTALS_SQL =
    "SELECT COUNT(*) AS transaction_count, COALESCE(SUM(subtotal),0) AS subtotal, "
    "COALESCE(SUM(tax),0) AS tax, COALESCE(SUM(total),0) AS total FROM sales WHERE "
    "status='PAID' AND sale_datetime >= :p1 AND sale_datetime < :p2;";

struct TSalesTotals {
    int64_t Count = 0;
    Currency Subtotal;
    Currency Tax;
    Currency Total;
};

void AddSalesTotals(const TSalesTotals &ATotals, TReportLines &ALines)
{
    ALines.push_back("Transactions : " + std::to_string(ATotals.Count));
    ALines.push_back("Subtotal     : " + Money(ATotals.Subtotal));
    ALines.push_back("Tax          : " + Money(ATotals.Tax));
    ALines.push_back("Total Sales  : " + Money(ATotals.Total));
}

// Products sold by name and unit price, as "GROUP BY name, unit price ORDER BY name, unit
// price" gives them (names in byte order); ANameWidth is the product column's width. The ids
// of the lines read go to ALineIds.
void AddItemsSold(const TPaidSales &ASales, TIdSet &ALineIds, int32_t ANameWidth,
                  const char *AEmptyText, TReportLines &ALines)
{
    std::unordered_map<TItemKey, TSoldTotals, TItemKeyHash, TItemKeyEqual> Groups;
    if (!ASales.Ids.Empty()) {
        // A whole run of ids is picked out by the bounds alone; the sale ids need no reading.
        const bool Whole = ASales.Ids.Whole();
        // When the set is whole, every row within the bounds belongs, so sale_id is not selected;
        // otherwise it is column 4, which the Has check reads.
        auto Query = OpenIdRangeQuery(Whole ? "id, product_name, unit_price, qty"
                                            : "id, product_name, unit_price, qty, sale_id",
                                      "sale_lines", "sale_id", ASales.Ids, ASales.Wide);
        for (; !Query->Eof(); Query->Next()) {
            if (!Whole && !ASales.Ids.Has(Query->AsInt64At(4)))
                continue;
            // Only lines of the kept sales add their ids, so the modifier pass later sees only
            // modifiers of paid sales in range.
            ALineIds.Add(Query->AsInt64At(0));
            // The name view is used for this row only; emplace copies it into a TItemKey when a
            // new group is stored.
            const TItemView Key{Query->AsStringViewAt(1), Query->AsFloatAt(2)};
            const double Quantity = Query->AsFloatAt(3);
            auto Found = Groups.find(Key);
            if (Found == Groups.end())
                Found = Groups.emplace(TItemKey{std::string(Key.Name), Key.UnitPrice},
                                       TSoldTotals())
                            .first;
            Found->second.Quantity += Quantity;
            // The group total is quantity times unit price, summed as double and rounded to
            // Currency only when printed; for example, 3 at 2.50 adds 7.50.
            Found->second.Total += Quantity * Key.UnitPrice;
        }
    }
    // The set is sealed even when no line was read, so AddModifiersSold can test Empty on it.
    ALineIds.Seal();
    // With no groups, the empty text is the only line, since the loop below then adds nothing.
    if (Groups.empty())
        ALines.push_back(AEmptyText);
    for (const auto &[Key, Totals] : SortedGroups(Groups))
        ALines.push_back(Join({R(Key.Name, ANameWidth),
                               L(Money(Currency::FromDouble(Key.UnitPrice)), 12),
                               L(ReportSoldQuantityText(Totals.Quantity), 10),
                               L(Money(Currency::FromDouble(Totals.Total)), 12)}));
}

// Modifiers sold by name, in name order, from the lines of ALineIds.
void AddModifiersSold(const TIdSet &ALineIds, bool AWide, int32_t ANameWidth,
                      const char *AEmptyText, TReportLines &ALines)
{
    std::unordered_map<std::string, TSoldTotals> Groups;
    if (!ALineIds.Empty()) {
        // AWide is the paid sales' width; it is not worked out again for the line ids.
        auto Query = OpenIdRangeQuery("sale_line_id, modifier_name, qty, line_total",
                                      "sale_line_modifiers", "sale_line_id", ALineIds, AWide);
        const bool Whole = ALineIds.Whole();
        // Name is reused across rows to keep its buffer; Groups[Name] copies it into the map only
        // the first time a modifier name is met.
        std::string Name;
        for (; !Query->Eof(); Query->Next()) {
            if (!Whole && !ALineIds.Has(Query->AsInt64At(0)))
                continue;
            Name.assign(Query->AsStringViewAt(1));
            TSoldTotals &Totals = Groups[Name];
            Totals.Quantity += Query->AsFloatAt(2);
            // Modifier totals add the stored line_total, whereas item totals are worked out from
            // quantity and unit price.
            Totals.Total += Query->AsFloatAt(3);
        }
    }
    if (Groups.empty())
        ALines.push_back(AEmptyText);
    for (const auto &[Name, Totals] : SortedGroups(Groups))
        ALines.push_back(Join({R(Name, ANameWidth),
                               L(ReportSoldQuantityText(Totals.Quantity), 10),
                               L(Money(Currency::FromDouble(Totals.Total)), 12)}));
}

// How one report titles and lays out its products and modifiers sold.
struct TSoldSections {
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

// The rule lengths match the joined headings: 30 + 12 + 10 + 12 plus three two-space gaps is 70,
// and 38 + 10 + 12 plus two gaps is 64.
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
    "Sales By PLU", 32, "Sales", 72, "No sales found.", "Sales Modifiers", 42, 70,
    "No modifiers sold."};

// The item pass must come first: AddItemsSold fills and seals LineIds, which AddModifiersSold then
// filters by.
void AddSoldSections(const TSoldSections &ASections, const TPaidSales &ASales,
                     TReportLines &ALines)
{
    ALines.emplace_back();
    ALines.push_back(ASections.ItemsTitle);
    ALines.push_back(Join({R("Product", ASections.ProductWidth), L("Unit price", 12),
                           L("Qty", 10), L(ASections.ItemsTotalHeading, 12)}));
    ALines.push_back(Rule(ASections.ItemsRule));
    TIdSet LineIds;
    AddItemsSold(ASales, LineIds, ASections.ProductWidth, ASections.NoItems, ALines);
    ALines.emplace_back();
    ALines.push_back(ASections.ModifiersTitle);
    ALines.push_back(Join({R("Modifier", ASections.ModifierWidth), L("Qty", 10), L("Sales", 12)}));
    ALines.push_back(Rule(ASections.ModifiersRule));
    AddModifiersSold(LineIds, ASales.Wide, ASections.ModifierWidth, ASections.NoModifiers,
                     ALines);
}

// --- period summary ---

struct TMovementTables {
    const char *TotalsTitle;
    const char *ByItemTitle;
    const char *BatchTable;
    const char *LineTable;
    const char *DateColumn;
    const char *QtyColumn;
};

const TMovementTables STOCK_IN_TABLES = {"Stock In",         "Stock In By Item",
                                         "stock_in_batches", "stock_in_lines",
                                         "stock_in_datetime", "qty_received"};
const TMovementTables TRANSFER_TABLES = {"Transfers Out",          "Transfers Out By Item",
                                         "stock_transfer_batches", "stock_transfer_lines",
                                         "transfer_datetime",      "qty_transferred"};
const TMovementTables WASTE_TABLES = {"Wastage",       "Wastage By Item", "waste_batches",
                                      "waste_lines",   "waste_datetime",  "qty_wasted"};

void AddMovementTotals(const TMovementTables &ATables, const TReportRange &ARange,
                       TReportLines &ALines)
{
    // LEFT JOIN keeps batches that have no lines, so they count as batches and add 0 lines.
    // COUNT(DISTINCT b.id) counts each batch once, though it repeats on every line. The table and
    // column names come only from the constant TMovementTables values.
    const std::string Sql = std::string("SELECT COUNT(DISTINCT b.id) AS batch_count, "
                                        "COUNT(l.id) AS line_count, COALESCE(SUM(l.") +
                            ATables.QtyColumn + "),0) AS qty_total FROM " + ATables.BatchTable +
                            " b LEFT JOIN " + ATables.LineTable +
                            " l ON l.batch_id = b.id WHERE b." + ATables.DateColumn +
                            " >= :p1 AND b." + ATables.DateColumn + " < :p2;";
    auto Query = OpenRangeQuery(Sql, ARange);
    int64_t Batches = 0;
    int64_t Lines = 0;
    double Quantity = 0.0;
    // An aggregate with no GROUP BY returns one row, so the zeros above are kept only if no row
    // comes back.
    if (!Query->Eof()) {
        Batches = Query->AsInt64("batch_count");
        Lines = Query->AsInt64("line_count");
        Quantity = Query->AsFloat("qty_total");
    }
    ALines.push_back(R(ATables.TotalsTitle, 18) + "  " + L(std::to_string(Batches), 8) +
                     " batches  " + L(std::to_string(Lines), 8) + " lines  " +
                     L(StockQuantityText(Quantity), 8) + " items");
}

void AddMovementByItem(const TMovementTables &ATables, const TReportRange &ARange,
                       TReportLines &ALines)
{
    ALines.emplace_back();
    ALines.push_back(ATables.ByItemTitle);
    ALines.push_back(Join({R("Type", 10), R("Code", 10), R("Item", 38), L("Qty", 10)}));
    ALines.push_back(Rule(76));
    // The inner JOIN leaves out batches with no lines. Rows are grouped by kind, code and name,
    // but ordered by kind and name only.
    const std::string Sql =
        std::string("SELECT l.item_kind, l.item_code, l.item_name, COALESCE(SUM(l.") +
        ATables.QtyColumn + "),0) AS qty FROM " + ATables.BatchTable + " b JOIN " +
        ATables.LineTable + " l ON l.batch_id = b.id WHERE b." + ATables.DateColumn +
        " >= :p1 AND b." + ATables.DateColumn +
        " < :p2 GROUP BY l.item_kind, l.item_code, l.item_name ORDER BY l.item_kind, "
        "l.item_name;";
    auto Query = OpenRangeQuery(Sql, ARange);
    if (Query->Eof())
        ALines.push_back("No entries found.");
    for (; !Query->Eof(); Query->Next())
        ALines.push_back(Join({R(Query->AsString("item_kind"), 10),
                               R(Query->AsString("item_code"), 10),
                               R(Query->AsString("item_name"), 38),
                               L(StockQuantityText(Query->AsFloat("qty")), 10)}));
}

void AddTransfersByLocation(const TReportRange &ARange, TReportLines &ALines)
{
    ALines.emplace_back();
    ALines.push_back("Transfers Out By Location");
    ALines.push_back(Join({R("Location", 36), L("Batches", 8), L("Lines", 8), L("Qty", 10)}));
    ALines.push_back(Rule(70));
    // Each destination name forms one group; LEFT JOIN counts line-less transfer batches under
    // their location with 0 lines.
    auto Query = OpenRangeQuery(
        "SELECT b.transfer_location_name, COUNT(DISTINCT b.id) AS batch_count, COUNT(l.id) AS "
        "line_count, COALESCE(SUM(l.qty_transferred),0) AS qty FROM stock_transfer_batches b "
        "LEFT JOIN stock_transfer_lines l ON l.batch_id = b.id WHERE b.transfer_datetime >= :p1 "
        "AND b.transfer_datetime < :p2 GROUP BY b.transfer_location_name ORDER BY "
        "b.transfer_location_name;",
        ARange);
    if (Query->Eof())
        ALines.push_back("No transfers found.");
    for (; !Query->Eof(); Query->Next())
        ALines.push_back(Join({R(Query->AsString("transfer_location_name"), 36),
                               L(std::to_string(Query->AsInt64("batch_count")), 8),
                               L(std::to_string(Query->AsInt64("line_count")), 8),
                               L(StockQuantityText(Query->AsFloat("qty")), 10)}));
}

// --- stock requirements ---

std::string RequirementHeading(const std::string &ACodeHeading, const std::string &ANameHeading)
{
    return Join({R(ACodeHeading, 9), R(ANameHeading, 28), L("Last", 8), L("Stock", 7),
                 L("Forecast", 9), L("Need", 8), L("Min", 7), L("Total Req", 9)});
}

// The forecast is simply last month's quantity. For example, 20 sold, 8 in stock and a minimum of
// 5 give Need 12 and Total Req 17; with 30 in stock, both fall to 0, since 20 + 5 − 30 is
// negative.
std::string RequirementLine(const std::string &ACode, const std::string &AName,
                            double ALastMonthQty, double ACurrentStock, double AMinimumStock)
{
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
    // Whole seconds come from ReportCalendarSeconds, and the milliseconds add a fraction; for
    // example, 09:00 to 17:30 gives 8.5 hours.
    const auto Seconds = [](const TDateTimeParts &AValue) {
        return static_cast<double>(ReportCalendarSeconds(AValue)) + AValue.Millisecond / 1000.0;
    };
    return std::max(0.0, (Seconds(AEnd) - Seconds(AStart)) / 3600.0);
}

std::string TimeText(const TDateTimeParts &AValue)
{
    char Buffer[16];
    // Two-digit fields give texts such as 09:05; 16 bytes hold any hour and minute pair of this
    // form.
    std::snprintf(Buffer, sizeof Buffer, "%02d:%02d", AValue.Hour, AValue.Minute);
    return Buffer;
}

} // namespace

void BuildCurrentStockReport(TReportLines &ALines)
{
    ALines.push_back("Current Stock");
    ALines.push_back(ReportGeneratedLine());
    ALines.emplace_back();
    ALines.push_back("PLUs");
    // Stock is the last column, so it is appended without padding.
    ALines.push_back(Join({R("PLU", 10), R("Product", 32), R("Group", 18), R("Department", 10),
                           L("Price", 10)}) +
                     "  Stock");
    ALines.push_back(Rule(100));
    const TPosProductArray Products = DbManager->LoadActiveProducts();
    for (const TPosProduct &Product : Products) {
        // The department shows its name, else its code, else Unassigned.
        std::string Department = Product.SalesDepartmentName;
        if (Department.empty())
            Department = Product.SalesDepartment;
        if (Department.empty())
            Department = "Unassigned";
        ALines.push_back(Join({R(Product.PluCode, 10), R(Product.Name, 32),
                               R(Product.DepartmentName.empty() ? "Unassigned"
                                                                : Product.DepartmentName,
                                 18),
                               R(Department, 10), L(Money(Product.Price), 10),
                               StockQuantityText(Product.CurrentStock)}));
    }
    if (Products.empty())
        ALines.push_back("No active PLUs were found.");
    ALines.emplace_back();
    ALines.push_back("Modifiers");
    ALines.push_back(Join({R("No.", 10), R("Modifier", 42), L("Price", 10)}) + "  Stock");
    ALines.push_back(Rule(74));
    const TPosModifierArray Modifiers = DbManager->LoadActiveModifiers();
    for (const TPosModifier &Modifier : Modifiers)
        ALines.push_back(Join({R(std::to_string(Modifier.Id), 10), R(Modifier.Name, 42),
                               L(Money(Modifier.PriceDelta), 10),
                               StockQuantityText(Modifier.CurrentStock)}));
    if (Modifiers.empty())
        ALines.push_back("No active modifiers were found.");
}

void BuildStockInReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                        TReportLines &ALines)
{
    BuildMovementReport(STOCK_IN_REPORT, AFromDate, AToDate, ALines);
}

void BuildWasteReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                      TReportLines &ALines)
{
    BuildMovementReport(WASTE_REPORT, AFromDate, AToDate, ALines);
}

void BuildTransferStockReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                              TReportLines &ALines)
{
    BuildMovementReport(TRANSFER_REPORT, AFromDate, AToDate, ALines);
}

void BuildSalesReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                      TReportLines &ALines)
{
    const TReportRange Range = ReportRange(AFromDate, AToDate);
    ALines.push_back("Sales Report");
    ALines.push_back(RangeLine("From: ", AFromDate, "   To: ", AToDate));
    ALines.emplace_back();
    ALines.push_back(ReportLine("Date/Time", "Sale", "Subtotal", "Total", 18, 10, 12, 12));
    ALines.push_back(Rule(60));
    TSalesTotals Totals;
    TPaidSales Sales;
    {
        auto Query = OpenRangeQuery(
            "SELECT id, sale_no, sale_datetime, subtotal, tax, total FROM sales WHERE "
            "status='PAID' AND sale_datetime >= :p1 AND sale_datetime < :p2 ORDER BY "
            "sale_datetime, sale_no;",
            Range);
        TAmountReader Amounts;
        TLocalTimeTexts TimeTexts;
        for (; !Query->Eof(); Query->Next()) {
            // Every listed sale's id is added, so the line passes cover exactly the sales in this
            // list.
            Sales.Ids.Add(Query->AsInt64At(0));
            // References into the reader, valid for the rest of this row.
            const TAmountReader::TAmount &Subtotal = Amounts.At(*Query, 3);
            Totals.Subtotal += Subtotal.Value;
            // Only the value of tax is used; the report shows no tax column per sale.
            Totals.Tax += Amounts.At(*Query, 4).Value;
            const TAmountReader::TAmount &Total = Amounts.At(*Query, 5);
            Totals.Total += Total.Value;
            ++Totals.Count;
            // Only the first 16 characters of the converted time fit the 18-wide column.
            const std::string_view Time = TimeTexts.TextView(Query->AsStringViewAt(2));
            ALines.push_back(ReportLine(Time.substr(0, 16), std::to_string(Query->AsInt64At(1)),
                                        Subtotal.Text, Total.Text, 18, 10, 12, 12));
        }
    }
    SealPaidSales(Sales);
    // The totals and sold sections still follow, showing zeros and their own empty texts.
    if (Totals.Count == 0)
        ALines.push_back("No paid sales found for this date range.");
    ALines.emplace_back();
    AddSalesTotals(Totals, ALines);
    AddSoldSections(SALES_REPORT_SOLD, Sales, ALines);
}

void BuildPeriodSummaryReport(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                              TReportLines &ALines)
{
    const TReportRange Range = ReportRange(AFromDate, AToDate);
    ALines.push_back("Period Summary");
    ALines.push_back(RangeLine("From ", AFromDate, " to ", AToDate));
    ALines.push_back(ReportGeneratedLine());
    ALines.emplace_back();
    TSalesTotals Totals;
    {
        // Here the totals come from one aggregate query, read through FieldCurrency, rather than
        // sale by sale.
        auto Query = OpenRangeQuery(SALE_TOTALS_SQL, Range);
        if (!Query->Eof()) {
            Totals.Count = Query->AsInt64("transaction_count");
            Totals.Subtotal = FieldCurrency(*Query, "subtotal");
            Totals.Tax = FieldCurrency(*Query, "tax");
            Totals.Total = FieldCurrency(*Query, "total");
        }
    }
    TPaidSales Sales;
    {
        // Only the ids are needed for the sold sections, so no order is asked for; TIdSet sorts or
        // maps them itself.
        auto Query = OpenRangeQuery("SELECT id FROM sales WHERE status='PAID' AND "
                                    "sale_datetime >= :p1 AND sale_datetime < :p2;",
                                    Range);
        for (; !Query->Eof(); Query->Next())
            Sales.Ids.Add(Query->AsInt64At(0));
    }
    SealPaidSales(Sales);
    ALines.push_back("Sales");
    AddSalesTotals(Totals, ALines);
    ALines.emplace_back();
    ALines.push_back("Stock Movements");
    // The gaps line up with AddMovementTotals: 10 spaces match " batches  " and 8 match " lines
    // ", so the headings sit over the number columns.
    ALines.push_back(R("Movement", 18) + "  " + L("Batches", 8) + std::string(10, ' ') +
                     L("Lines", 8) + std::string(8, ' ') + L("Items", 8));
    ALines.push_back(Rule(64));
    AddMovementTotals(STOCK_IN_TABLES, Range, ALines);
    AddMovementTotals(TRANSFER_TABLES, Range, ALines);
    AddMovementTotals(WASTE_TABLES, Range, ALines);
    AddMovementByItem(STOCK_IN_TABLES, Range, ALines);
    AddTransfersByLocation(Range, ALines);
    AddMovementByItem(TRANSFER_TABLES, Range, ALines);
    AddMovementByItem(WASTE_TABLES, Range, ALines);
    AddSoldSections(PERIOD_SUMMARY_SOLD, Sales, ALines);
}

void BuildStockRequirementReport(TReportLines &ALines)
{
    // The sales history runs from a month before today up to today, both turned into a range by
    // ReportRange.
    const TDateTimeParts ToDate = ReportToday();
    const TDateTimeParts FromDate = ReportMonthBefore(ToDate);
    const TReportRange Range = ReportRange(FromDate, ToDate);

    // One grouped pass per kind instead of one query per item: the same sums, keyed as the
    // per-item queries would match them (product ids are stored as text).
    std::map<std::string, double> ProductQuantities;
    {
        // A missing stock_multiplier counts as 1; for example, qty 2 with multiplier 6 uses 12
        // units of stock.
        auto Query = OpenRangeQuery(
            "SELECT sl.product_id, COALESCE(SUM(sl.qty * COALESCE(sl.stock_multiplier,1)),0) AS "
            "qty FROM sale_lines sl JOIN sales s ON s.id = sl.sale_id WHERE s.status='PAID' AND "
            "s.sale_datetime >= :p1 AND s.sale_datetime < :p2 GROUP BY sl.product_id;",
            Range);
        for (; !Query->Eof(); Query->Next())
            ProductQuantities[Query->AsString("product_id")] += Query->AsFloat("qty");
    }
    std::map<int64_t, double> ModifierQuantities;
    {
        // Each modifier's use is the line quantity times the modifier quantity; for example, 3
        // lines' worth with 2 of a modifier each use 6.
        auto Query = OpenRangeQuery(
            "SELECT slm.modifier_id, COALESCE(SUM(sl.qty * slm.qty),0) AS qty FROM "
            "sale_line_modifiers slm JOIN sale_lines sl ON sl.id = slm.sale_line_id JOIN sales s "
            "ON s.id = sl.sale_id WHERE s.status='PAID' AND s.sale_datetime >= :p1 AND "
            "s.sale_datetime < :p2 GROUP BY slm.modifier_id;",
            Range);
        for (; !Query->Eof(); Query->Next())
            if (!Query->IsText("modifier_id"))
                ModifierQuantities[Query->AsInt64("modifier_id")] += Query->AsFloat("qty");
    }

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
    // Only active products marked Deduct Stock when Sold are listed; a product with no sales last
    // month shows 0 sold.
    for (const TPosProduct &Product : DbManager->LoadActiveProducts()) {
        if (!Product.DeductStockWhenSold)
            continue;
        Any = true;
        const auto Found = ProductQuantities.find(std::to_string(Product.Id));
        ALines.push_back(RequirementLine(
            Product.PluCode, Product.Name,
            Found == ProductQuantities.end() ? 0.0 : Found->second, Product.CurrentStock,
            Product.MinimumStockLevel));
    }
    if (!Any)
        ALines.push_back("No active stock-tracked PLUs were found.");
    ALines.emplace_back();
    ALines.push_back("Modifiers");
    ALines.push_back(RequirementHeading("No.", "Modifier"));
    ALines.push_back(Rule(96));
    Any = false;
    for (const TPosModifier &Modifier : DbManager->LoadActiveModifiers()) {
        if (!Modifier.DeductStockWhenSold)
            continue;
        Any = true;
        const auto Found = ModifierQuantities.find(Modifier.Id);
        ALines.push_back(RequirementLine(
            std::to_string(Modifier.Id), Modifier.Name,
            Found == ModifierQuantities.end() ? 0.0 : Found->second, Modifier.CurrentStock,
            Modifier.MinimumStockLevel));
    }
    if (!Any)
        ALines.push_back("No active stock-tracked modifiers were found.");
}

void BuildAttendanceReport(TReportLines &ALines)
{
    // Only entries of this till's group are listed, so every till sharing the group sees the same
    // report.
    const TAppPreferences Preferences = DbManager->LoadPreferences();
    ALines.push_back("Time & Attendance");
    ALines.push_back("Till group: " + std::to_string(Preferences.TillGroupNumber) +
                     " (all synchronised tills)");
    ALines.push_back(ReportGeneratedLine());
    ALines.emplace_back();
    std::string CurrentClerk;
    double ClerkTotal = 0.0;
    // Nothing is written before the first clerk, since CurrentClerk starts empty.
    const auto AddClerkTotal = [&] {
        if (CurrentClerk.empty())
            return;
        ALines.push_back("Total hours worked: " + ReportHoursText(ClerkTotal));
        ALines.emplace_back();
    };
    // A NULL group counts as group 1. Rows are ordered by user number, so each clerk's shifts come
    // together in clock-in order.
    auto Query = DbManager->OpenQuery(
        TDbKind::dbAttendance,
        "SELECT user_number, user_name, clock_in_at, clock_out_at FROM attendance_entries WHERE "
        "COALESCE(till_group_number,1)=:p1 ORDER BY user_number, clock_in_at;",
        {Preferences.TillGroupNumber});
    for (; !Query->Eof(); Query->Next()) {
        // The first row always differs from the empty CurrentClerk and so opens the first clerk's
        // block.
        const std::string Clerk = std::to_string(Query->AsInt64("user_number"));
        if (Clerk != CurrentClerk) {
            AddClerkTotal();
            CurrentClerk = Clerk;
            ClerkTotal = 0.0;
            ALines.push_back("Clerk " + Clerk + " - " + Query->AsString("user_name"));
            ALines.push_back(
                Join({R("Date", 12), R("Clock In", 10), R("Clock Out", 10), L("Hours", 8)}));
            ALines.push_back(Rule(48));
        }
        TDateTimeParts ClockIn;
        // A row whose clock-in cannot be parsed adds nothing, though its clerk's header may
        // already have been written.
        if (!TryParseDbDateTime(Query->AsString("clock_in_at"), ClockIn))
            continue;
        TDateTimeParts ClockOut;
        std::string ClockOutText;
        if (TryParseDbDateTime(Query->AsString("clock_out_at"), ClockOut)) {
            ClockOutText = TimeText(ClockOut);
        } else {
            // An open shift counts up to the current local time and shows OPEN in place of a
            // clock-out time.
            ClockOut = Clock().NowLocal();
            ClockOutText = "OPEN";
        }
        const double Hours = HoursBetween(ClockIn, ClockOut);
        ClerkTotal += Hours;
        ALines.push_back(Join({R(ReportDateText(ClockIn), 12), R(TimeText(ClockIn), 10),
                               R(ClockOutText, 10), L(ReportHoursText(Hours), 8)}));
    }
    // The last clerk's total is written here, since no later change of clerk triggers it.
    AddClerkTotal();
    // CurrentClerk stays empty only when the query returned no rows.
    if (CurrentClerk.empty())
        ALines.push_back("No time and attendance entries were found.");
}
