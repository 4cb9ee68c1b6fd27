// The stock movements a sync request carries after the accepted cursor of each kind, and the
// daily archive poll by which the back office confirms the sales it holds. No Qt.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class TStore;

// One kind of stock movement: its tables and columns (our own constants) and its cursor key.
struct TStockMovementKind {
    const char *MovementType;
    const char *BatchTable;
    const char *LineTable;
    const char *DateColumn;
    const char *QuantityColumn;
    const char *CursorKey;     // key of "stock_cursors" and of the answer's cursors
    const char *CursorSetting; // "app_settings" key
    bool Transfer;
};

// Stock in, waste and transfer, in the order a request carries them.
extern const TStockMovementKind STOCK_MOVEMENT_KINDS[3];

// Appends up to 50 lines of one kind after AAcceptedCursor, in line order; ACount is their
// number. The table and column names must be our own constants.
void AppendStockMovements(TStore &AStore, nlohmann::ordered_json &AMovements,
                          const std::string &AMovementType, const std::string &ABatchTable,
                          const std::string &ALineTable, const std::string &ADateColumn,
                          const std::string &AQuantityColumn, int64_t AAcceptedCursor,
                          bool ATransfer, int32_t &ACount);
// The same through AStore, a worker's reader.
void AppendStockMovements(TStore &AStore, nlohmann::ordered_json &AMovements,
                          const TStockMovementKind &AKind, int64_t AAcceptedCursor,
                          int32_t &ACount);
// Trimmed and upper-cased; "PLU" is sent as "PRODUCT".
std::string BackOfficeStockItemKind(const std::string &AKind);

// Whether this request carries the daily poll; schedules it on the first request at or after
// the poll time each day, and repeats a pending one.
bool PrepareArchivePoll(TStore &AStore, int64_t &AThroughSaleId, std::string &AScheduledDate);
// Gives up the pending poll; no new one is scheduled before tomorrow.
void FailArchivePoll(TStore &AStore);
// Empties the upload queue up to the confirmed sale, never past the poll's target or the
// sales the back office has accepted, and ends the poll.
void CompleteArchivePoll(TStore &AStore, int64_t AThroughSaleId);
