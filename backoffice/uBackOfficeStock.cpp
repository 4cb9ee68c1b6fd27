/*
 * Turns outbox stock lines into the movement objects a sync request carries, and runs the daily
 * archive poll through the back-office settings. TBackOfficeArchivePoll keeps its state in four
 * records: pending, target sale id, scheduled date and attempt date. Read decides from these and
 * the clock whether a request carries the poll, and Schedule writes them. Complete or Fail end the
 * poll through End, which leaves the attempt date so no new poll starts the same day.
 */
#include "uBackOfficeStock.h"

#include "uBackOfficeOutbox.h"
#include "uBackOfficeSettings.h"
#include "uClock.h"
#include "uCoreStore.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <algorithm>
#include <cstdio>

// Each kind's index matches HighestStockLine in the request facts and the loop in the response
// marks, so the order must stay stock in, waste, transfer.
const TBackOfficeStockKind STOCK_MOVEMENT_KINDS[3] = {
    {"STOCK_IN", TStockMovementTable::smtStockIn, "stock_in", TBackOfficeRecord::brStockInCursor},
    {"WASTE", TStockMovementTable::smtWaste, "waste", TBackOfficeRecord::brWasteCursor},
    {"TRANSFER", TStockMovementTable::smtTransfer, "transfer", TBackOfficeRecord::brTransferCursor},
};

namespace {

std::string NowHourMinute(const IClock &AClock)
{
    const TDateTimeParts Now = AClock.NowLocal();
    char Text[8];
    // Zero-padded "hh:mm", so Read's text comparison with the poll time orders like clock times
    // when the poll time has the same form.
    std::snprintf(Text, sizeof Text, "%02d:%02d", Now.Hour, Now.Minute);
    return Text;
}

} // namespace

void AppendStockMovements(nlohmann::ordered_json &AMovements, const std::string &AMovementType,
                          const std::vector<TOutboxStockLine> &ALines)
{
    for (const TOutboxStockLine &Line : ALines) {
        // An ordered object, so the keys go out in the order written here.
        nlohmann::ordered_json Movement = nlohmann::ordered_json::object();
        Movement["movement_type"] = AMovementType;
        Movement["local_line_id"] = Line.LineId;
        Movement["local_batch_id"] = Line.BatchId;
        Movement["movement_datetime"] = BackOfficeUtcDate(Line.MovementDateTime);
        Movement["user_id"] = Line.UserId;
        Movement["user_name"] = Line.UserName;
        Movement["item_kind"] = BackOfficeStockItemKind(Line.ItemKind);
        Movement["item_id"] = Line.ItemId;
        Movement["item_code"] = Line.ItemCode;
        Movement["item_name"] = Line.ItemName;
        Movement["quantity"] = Line.Quantity;
        Movement["stock_before"] = Line.StockBefore;
        Movement["stock_after"] = Line.StockAfter;
        Movement["location_id"] = Line.LocationId;
        Movement["location_name"] = Line.LocationName;
        Movement["notes"] = Line.Notes;
        AMovements.push_back(std::move(Movement));
    }
}

std::string BackOfficeStockItemKind(const std::string &AKind)
{
    const std::string Kind = UpperText(TrimText(AKind));
    return Kind == "PLU" ? "PRODUCT" : Kind;
}

void TBackOfficeArchivePoll::End() const
{
    // The attempt date is left as it is, which keeps Read from scheduling a new poll until the
    // local date changes.
    FSettings.Put(TBackOfficeRecord::brArchivePending, "0");
    FSettings.Put(TBackOfficeRecord::brArchiveTargetSaleId, "0");
    FSettings.Put(TBackOfficeRecord::brArchiveScheduledDate, "");
}

bool TBackOfficeArchivePoll::Pending() const
{
    return FSettings.Text(TBackOfficeRecord::brArchivePending, "0") == "1";
}

bool TBackOfficeArchivePoll::Prepare(int64_t &AThroughSaleId, std::string &AScheduledDate) const
{
    bool Due = false;
    // A pending poll is repeated with its stored target without any write; only a newly due poll
    // is scheduled.
    if (!Read(AThroughSaleId, AScheduledDate, Due))
        return false;
    if (Due)
        Schedule(AThroughSaleId, AScheduledDate);
    return true;
}

bool TBackOfficeArchivePoll::Read(int64_t &AThroughSaleId, std::string &AScheduledDate,
                                  bool &ASchedule) const
{
    AThroughSaleId = 0;
    AScheduledDate.clear();
    ASchedule = false;
    const std::string Today = TodayLocalText(FStore.Clock());
    // A pending poll takes precedence over the date and time checks, so it goes with every request
    // until it is completed or failed.
    if (Pending()) {
        AThroughSaleId = FSettings.Int64(TBackOfficeRecord::brArchiveTargetSaleId, 0);
        AScheduledDate = FSettings.Text(TBackOfficeRecord::brArchiveScheduledDate, Today);
        return true;
    }
    if (SameTextIgnoringCase(FSettings.Text(TBackOfficeRecord::brArchiveAttemptDate, ""), Today))
        return false;
    const std::string PollTime =
        NormalizeBackOfficePollTime(FStore.Core().LoadPreferences().BackOfficePollTime);
    if (NowHourMinute(FStore.Clock()) < PollTime)
        return false;

    // The target is the last sale queued now, so sales queued after this point fall outside this
    // poll.
    AThroughSaleId = FStore.Sales().Outbox().LastQueuedSaleId();
    AScheduledDate = Today;
    ASchedule = true;
    return true;
}

void TBackOfficeArchivePoll::Schedule(int64_t AThroughSaleId,
                                      const std::string &AScheduledDate) const
{
    // The scheduled date is today's: the day it is tried, and the day it is for.
    TDbWriteScope Write(FStore, TDbKind::dbCore);
    FSettings.Put(TBackOfficeRecord::brArchiveTargetSaleId, std::to_string(AThroughSaleId));
    FSettings.Put(TBackOfficeRecord::brArchiveScheduledDate, AScheduledDate);
    FSettings.Put(TBackOfficeRecord::brArchivePending, "1");
    // Writing the attempt date here is what stops a second poll the same day, even after Fail.
    FSettings.Put(TBackOfficeRecord::brArchiveAttemptDate, AScheduledDate);
    Write.Commit();
}

void TBackOfficeArchivePoll::Fail() const
{
    End();
}

void TBackOfficeArchivePoll::Complete(int64_t AThroughSaleId) const
{
    // The answer's id alone could reach sales queued after the poll or never uploaded.
    const int64_t Limit =
        std::min({AThroughSaleId, FSettings.Int64(TBackOfficeRecord::brArchiveTargetSaleId, 0),
                  FSettings.Int64(TBackOfficeRecord::brLastSaleId, 0)});
    // With an answer of 500, a target of 450 and a last accepted sale of 480, deletion runs
    // through 450. A target or accepted id of 0 deletes nothing, but the poll still ends.
    if (Limit > 0)
        FStore.Sales().Outbox().DeleteQueuedSalesThrough(Limit);
    End();
    FSettings.Put(TBackOfficeRecord::brArchiveLastCompletedAt, NowLocalText(FStore.Clock()));
}
