// The stock movements a sync request carries after the accepted cursor of each kind, and the
// daily archive poll by which the back office confirms the sales it holds. No Qt.
#pragma once

#include "uBackOfficeSettings.h"
#include "uCoreSettings.h"
#include "uStockMovementTable.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

class TStore;
struct TOutboxStockLine;

// One kind of stock movement: what the request calls it, its table and its cursor.
struct TBackOfficeStockKind {
    const char *MovementType;
    TStockMovementTable Table;
    const char *CursorKey; // key of "stock_cursors" and of the answer's cursors
    TBackOfficeRecord CursorSetting;
};

// Stock in, waste and transfer, in the order a request carries them.
extern const TBackOfficeStockKind STOCK_MOVEMENT_KINDS[3];

// Appends each line, in its order, as the request carries it.
void AppendStockMovements(nlohmann::ordered_json &AMovements, const std::string &AMovementType,
                          const std::vector<TOutboxStockLine> &ALines);
// Trimmed and upper-cased; "PLU" is sent as "PRODUCT".
std::string BackOfficeStockItemKind(const std::string &AKind);

// The daily archive poll by which the back office confirms the sales it holds, kept in the
// core settings of the store it is built with.
class TBackOfficeArchivePoll {
public:
    explicit TBackOfficeArchivePoll(TStore &AStore) : FStore(AStore), FSettings(AStore) {}

    // Whether this request carries the daily poll; schedules it on the first request at or
    // after the poll time each day, and repeats a pending one.
    bool Prepare(int64_t &AThroughSaleId, std::string &AScheduledDate) const;
    // The same read without writing: ASchedule is set when the poll is due now and must be
    // scheduled (Schedule) before the request carries it.
    bool Read(int64_t &AThroughSaleId, std::string &AScheduledDate, bool &ASchedule) const;
    // Schedules the poll Read found due, in one commit.
    void Schedule(int64_t AThroughSaleId, const std::string &AScheduledDate) const;
    // Gives up the pending poll; no new one is scheduled before tomorrow.
    void Fail() const;
    // Empties the upload queue up to the confirmed sale, never past the poll's target or the
    // sales the back office has accepted, and ends the poll.
    void Complete(int64_t AThroughSaleId) const;
    // A poll is scheduled and not yet answered.
    bool Pending() const;

private:
    void End() const;

    TStore &FStore;
    const TBackOfficeSettings FSettings;
};
