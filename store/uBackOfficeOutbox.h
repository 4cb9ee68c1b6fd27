// What the till keeps for the back office until it is accepted: the sales of the upload
// queue with their lines and tenders, the bill audit, reconciliation sessions and cash
// movements of the sales database, the attendance entries still to send, and the stock
// movement lines after each accepted cursor. Rows come whole (uReadRow.h), so no read stays
// open while the caller builds what it sends.
#pragma once

#include "uReadRow.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TStore;

enum class TOutboxTable { otBillAudits, otAttendance, otSessions, otCashMovements };

// One stock movement's tables and columns; our own constants, never outside input.
struct TStockMovementColumns {
    std::string BatchTable;
    std::string LineTable;
    std::string DateColumn;
    std::string QuantityColumn;
    bool Transfer = false;
};

class TBackOfficeOutbox {
public:
    explicit TBackOfficeOutbox(TStore &AStore) : FStore(AStore) {}

    // Up to 50 queued sales after the id, in queue order, each with its bill's number,
    // payment method and currency; AVisit may read the sale's lines and tenders.
    void ForEachQueuedSale(int64_t AAfterSaleId,
                           const std::function<void(const TReadRow &)> &AVisit);
    TReadRows SaleLines(int64_t ASaleId);
    TReadRows BillTenders(int64_t ABillId);
    // The oldest pending rows of a table (100 bills, 50 attendance entries, 20 sessions,
    // 100 movements), in id order.
    TReadRows Pending(TOutboxTable ATable);
    // One row while it is still pending.
    std::optional<TReadRow> PendingRow(TOutboxTable ATable, int64_t AId);
    // In one write, each id for which AStillAsSent holds is no longer pending; true when any
    // was cleared. A failure clears none.
    bool ClearSent(TOutboxTable ATable, const std::vector<int64_t> &AIds,
                   const std::function<bool(int64_t)> &AStillAsSent);

    // Up to 50 movement lines after the cursor, in line order.
    TReadRows StockMovementLines(const TStockMovementColumns &AColumns, int64_t AAfterLineId);

    // The newest sale in the upload queue, 0 when it is empty.
    int64_t LastQueuedSaleId();
    void DeleteQueuedSalesThrough(int64_t ASaleId);

private:
    TStore &FStore;
};
