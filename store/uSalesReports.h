// The reports' reads of the sales database: paid sales, their lines and modifiers, and the
// stock-in, waste and transfer batches. Ranges are stored times, from inclusive to exclusive.
// Long reads hand each row to a visitor; texts in a row seen by a visitor are valid only
// during that call. Nothing here writes.
#pragma once

#include "uCurrency.h"
#include "uStockMovementTable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TStore;

// An amount column as stored: a number, or text that the reader rounds by its own rule.
struct TStoredAmount {
    bool IsText = false;
    double Number = 0.0;
    std::string_view Text;
};

struct TMovementReportRow {
    int64_t BatchId = 0;
    std::string DateTime;
    std::string UserName;
    // Transfers only.
    std::string LocationName;
    std::string ItemKind;
    std::string ItemCode;
    std::string ItemName;
    double Quantity = 0.0;
    double StockBefore = 0.0;
    double StockAfter = 0.0;
};

struct TMovementTotalsRow {
    int64_t Batches = 0;
    int64_t Lines = 0;
    double Quantity = 0.0;
};

struct TMovementItemRow {
    std::string ItemKind;
    std::string ItemCode;
    std::string ItemName;
    double Quantity = 0.0;
};

struct TTransferLocationRow {
    std::string LocationName;
    int64_t Batches = 0;
    int64_t Lines = 0;
    double Quantity = 0.0;
};

struct TPaidSaleTotalsRow {
    int64_t Count = 0;
    Currency Subtotal;
    Currency Tax;
    Currency Total;
    // The lowest and highest id of the sales counted; 0 when none.
    int64_t LowId = 0;
    int64_t HighId = 0;
};

struct TPaidSaleRow {
    int64_t Id = 0;
    int64_t SaleNo = 0;
    std::string_view DateTime;
    TStoredAmount Subtotal;
    TStoredAmount Tax;
    TStoredAmount Total;
};

// Where a paged read of the paid sales stopped: the last sale it handed over.
struct TPaidSaleKey {
    std::string DateTime;
    int64_t SaleNo = 0;
    int64_t Id = 0;
};

struct TSoldLineRow {
    int64_t Id = 0;
    std::string_view ProductName;
    double UnitPrice = 0.0;
    double Quantity = 0.0;
    // Only when asked for.
    int64_t SaleId = 0;
};

struct TSoldModifierRow {
    int64_t SaleLineId = 0;
    std::string_view Name;
    double Quantity = 0.0;
    double LineTotal = 0.0;
};

// Stock units sold by item; product ids as stored (text).
struct TProductUsageRow {
    std::string ProductId;
    double Quantity = 0.0;
};

struct TModifierUsageRow {
    int64_t ModifierId = 0;
    double Quantity = 0.0;
};

class TSalesReports {
public:
    explicit TSalesReports(TStore &AStore) : FStore(AStore) {}

    // --- stock movements ---
    // Every line of the range's batches by batch time, batch, item kind and name.
    void ForEachMovementLine(TStockMovementTable ATable, const std::string &AFrom,
                             const std::string &ATo,
                             const std::function<void(const TMovementReportRow &)> &AVisit);
    TMovementTotalsRow MovementTotals(TStockMovementTable ATable, const std::string &AFrom,
                                      const std::string &ATo);
    // Quantities summed by item, by kind and name.
    void ForEachMovementByItem(TStockMovementTable ATable, const std::string &AFrom,
                               const std::string &ATo,
                               const std::function<void(const TMovementItemRow &)> &AVisit);
    void ForEachTransferByLocation(const std::string &AFrom, const std::string &ATo,
                                   const std::function<void(const TTransferLocationRow &)> &AVisit);

    // --- paid sales ---
    // The totals and the id bounds in one read.
    TPaidSaleTotalsRow PaidSaleTotals(const std::string &AFrom, const std::string &ATo);
    // By sale time, number and id: those after AAfter when given, at most ALimit of them
    // (every one when ALimit is 0), each page a read of its own.
    void ForEachPaidSale(const std::string &AFrom, const std::string &ATo,
                         const TPaidSaleKey *AAfter, int64_t ALimit,
                         const std::function<void(const TPaidSaleRow &)> &AVisit);
    void ForEachPaidSaleId(const std::string &AFrom, const std::string &ATo,
                           const std::function<void(int64_t)> &AVisit);
    // The highest sale id ever stored, 0 when none.
    int64_t LastSaleId();
    // The sale lines whose sale id lies from ALow to AHigh, in stored order; AWide reads the
    // whole table rather than seek through the index.
    void ForEachSaleLine(int64_t ALow, int64_t AHigh, bool AWide, bool AWithSaleId,
                         const std::function<void(const TSoldLineRow &)> &AVisit);
    // The line modifiers whose line id lies from ALow to AHigh.
    void ForEachSaleLineModifier(int64_t ALow, int64_t AHigh, bool AWide,
                                 const std::function<void(const TSoldModifierRow &)> &AVisit);
    // The stock units the range's paid sales took, by product and by modifier; modifier ids
    // stored as text are left out.
    std::vector<TProductUsageRow> ProductUsage(const std::string &AFrom, const std::string &ATo);
    std::vector<TModifierUsageRow> ModifierUsage(const std::string &AFrom, const std::string &ATo);

private:
    TStore &FStore;
};
