// What the till keeps for the back office until it is accepted: the sales of the upload
// queue with their lines and tenders, the bill audit, reconciliation sessions and cash
// movements of the sales database, the attendance entries still to send, and the stock
// movement lines after each accepted cursor. Rows come as records read whole, so no read stays
// open while the caller builds what it sends.
#pragma once

#include "uStockMovementTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TStore;

enum class TOutboxTable { otBillAudits, otAttendance, otSessions, otCashMovements };

// A queued sale with its bill's number, payment method and currency. Amounts as stored.
struct TOutboxSale {
    int64_t Id = 0;
    int64_t SaleNo = 0;
    // The bill's display number, else the sale's order number.
    int64_t OrderNo = 0;
    std::string SaleDateTime;
    int64_t UserId = 0;
    double Subtotal = 0.0;
    double Tax = 0.0;
    double Total = 0.0;
    double DiscountAmount = 0.0;
    int64_t LocationId = 0;
    std::string LocationName;
    std::string Status;
    std::string Notes;
    int64_t BillId = 0;
    std::string CurrencyCode;
    std::string PaymentMethod;
};

struct TOutboxSaleLine {
    int64_t Id = 0;
    std::string ProductId;
    std::string ProductName;
    double Quantity = 0.0;
    double UnitPrice = 0.0;
    double StockMultiplier = 0.0;
    double DiscountAmount = 0.0;
    std::string DiscountCaption;
    double LineTotal = 0.0;
};

struct TOutboxTender {
    int64_t Id = 0;
    std::string TenderCode;
    std::string TenderCaption;
    double Amount = 0.0;
};

struct TOutboxBillAudit {
    int64_t LocalBillId = 0;
    int64_t BillNo = 0;
    std::string BusinessDate;
    std::string OpenedAt;
    std::string ClosedAt;
    int64_t UserId = 0;
    std::string UserName;
    std::string TableName;
    std::string CustomerName;
    std::string LocationName;
    std::string Status;
    std::string PaymentMethod;
    std::string Notes;
    double Subtotal = 0.0;
    double Tax = 0.0;
    double Total = 0.0;
    int64_t SaleNo = 0;
    std::string CurrencyCode;
};

struct TOutboxAttendance {
    int64_t Id = 0;
    std::string ShiftId;
    int64_t UserId = 0;
    int64_t UserNumber = 0;
    std::string UserName;
    std::string ClockInAt;
    std::string ClockOutAt;
    int64_t TillGroupNumber = 0;
    std::string OriginDeviceId;
    int64_t ForcedClockOutByUserId = 0;
    std::string ForcedClockOutByUserName;
};

// A reconciliation session; the counts are the stored JSON texts.
struct TOutboxSession {
    int64_t Id = 0;
    std::string Status;
    std::string CurrencyCode;
    std::string OpenedAt;
    int64_t OpenedByUserId = 0;
    std::string OpenedByUserName;
    int64_t OpeningFloatPence = 0;
    std::string OpeningCountJson;
    int64_t OpeningSaleId = 0;
    std::string ClosedAt;
    int64_t ClosedByUserId = 0;
    std::string ClosedByUserName;
    int64_t NetCashSalesPence = 0;
    int64_t CashInPence = 0;
    int64_t CashOutPence = 0;
    int64_t ExpectedCashPence = 0;
    int64_t ClosingCountPence = 0;
    std::string ClosingCountJson;
    int64_t VariancePence = 0;
    int64_t RetainedFloatPence = 0;
    std::string RetainedCountJson;
    int64_t RemovedCashPence = 0;
    int64_t AddedFloatPence = 0;
};

struct TOutboxCashMovement {
    int64_t Id = 0;
    int64_t SessionId = 0;
    std::string MovementType;
    std::string MovementAt;
    int64_t UserId = 0;
    std::string UserName;
    int64_t AmountPence = 0;
    std::string CountJson;
    std::string Reason;
};

// One stock movement line with its batch; the location only for a transfer.
struct TOutboxStockLine {
    int64_t LineId = 0;
    int64_t BatchId = 0;
    std::string MovementDateTime;
    int64_t UserId = 0;
    std::string UserName;
    std::string ItemKind;
    int64_t ItemId = 0;
    std::string ItemCode;
    std::string ItemName;
    double Quantity = 0.0;
    double StockBefore = 0.0;
    double StockAfter = 0.0;
    int64_t LocationId = 0;
    std::string LocationName;
    std::string Notes;
};

// One pending row of a table, its kind set by the table read.
struct TOutboxRow {
    TOutboxTable Table = TOutboxTable::otBillAudits;
    TOutboxBillAudit BillAudit;
    TOutboxAttendance Attendance;
    TOutboxSession Session;
    TOutboxCashMovement Movement;
};

class TBackOfficeOutbox {
public:
    explicit TBackOfficeOutbox(TStore &AStore) : FStore(AStore) {}

    // Up to 50 queued sales after the id, in queue order, each with its bill's number,
    // payment method and currency; AVisit may read the sale's lines and tenders.
    void ForEachQueuedSale(int64_t AAfterSaleId,
                           const std::function<void(const TOutboxSale &)> &AVisit);
    std::vector<TOutboxSaleLine> SaleLines(int64_t ASaleId);
    std::vector<TOutboxTender> BillTenders(int64_t ABillId);
    // The oldest pending rows of a table (100 bills, 50 attendance entries, 20 sessions,
    // 100 movements), in id order.
    std::vector<TOutboxRow> Pending(TOutboxTable ATable);
    // One row while it is still pending.
    std::optional<TOutboxRow> PendingRow(TOutboxTable ATable, int64_t AId);
    // In one write, each id for which AStillAsSent holds is no longer pending; true when any
    // was cleared. A failure clears none.
    bool ClearSent(TOutboxTable ATable, const std::vector<int64_t> &AIds,
                   const std::function<bool(int64_t)> &AStillAsSent);

    // Up to 50 movement lines after the cursor, in line order.
    std::vector<TOutboxStockLine> StockMovementLines(TStockMovementTable AKind,
                                                     int64_t AAfterLineId);

    // The newest sale in the upload queue, 0 when it is empty.
    int64_t LastQueuedSaleId();
    void DeleteQueuedSalesThrough(int64_t ASaleId);

private:
    TStore &FStore;
};
