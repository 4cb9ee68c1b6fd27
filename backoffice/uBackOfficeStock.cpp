#include "uBackOfficeStock.h"

#include "uBackOfficeOutbox.h"
#include "uBackOfficeSettings.h"
#include "uClock.h"
#include "uCoreStore.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <algorithm>
#include <cstdio>

const TStockMovementKind STOCK_MOVEMENT_KINDS[3] = {
    {"STOCK_IN", "stock_in_batches", "stock_in_lines", "stock_in_datetime", "qty_received",
     "stock_in", "backoffice_stock_in_cursor", false},
    {"WASTE", "waste_batches", "waste_lines", "waste_datetime", "qty_wasted", "waste",
     "backoffice_waste_cursor", false},
    {"TRANSFER", "stock_transfer_batches", "stock_transfer_lines", "transfer_datetime",
     "qty_transferred", "transfer", "backoffice_transfer_cursor", true},
};

namespace {

std::string NowHourMinute(const IClock &AClock)
{
    const TDateTimeParts Now = AClock.NowLocal();
    char Text[8];
    std::snprintf(Text, sizeof Text, "%02d:%02d", Now.Hour, Now.Minute);
    return Text;
}

void EndArchivePoll(TStore &AStore)
{
    PutCoreSetting(AStore, "backoffice_archive_pending", "0");
    PutCoreSetting(AStore, "backoffice_archive_target_sale_id", "0");
    PutCoreSetting(AStore, "backoffice_archive_scheduled_date", "");
}

void AppendMovementRows(TStore &AStore, nlohmann::ordered_json &AMovements,
                        const std::string &AMovementType, const std::string &ABatchTable,
                        const std::string &ALineTable, const std::string &ADateColumn,
                        const std::string &AQuantityColumn, int64_t AAcceptedCursor, bool ATransfer,
                        int32_t &ACount)
{
    ACount = 0;
    const TStockMovementColumns Columns{ABatchTable, ALineTable, ADateColumn, AQuantityColumn,
                                        ATransfer};
    for (const TReadRow &Row :
         AStore.Sales().Outbox().StockMovementLines(Columns, AAcceptedCursor)) {
        nlohmann::ordered_json Movement = nlohmann::ordered_json::object();
        Movement["movement_type"] = AMovementType;
        Movement["local_line_id"] = Row.AsInt64("local_line_id");
        Movement["local_batch_id"] = Row.AsInt64("local_batch_id");
        Movement["movement_datetime"] = BackOfficeUtcDate(Row.AsString("movement_datetime"));
        Movement["user_id"] = Row.AsInt64("user_id");
        Movement["user_name"] = Row.AsString("user_name");
        Movement["item_kind"] = BackOfficeStockItemKind(Row.AsString("item_kind"));
        Movement["item_id"] = Row.AsInt64("item_id");
        Movement["item_code"] = Row.AsString("item_code");
        Movement["item_name"] = Row.AsString("item_name");
        Movement["quantity"] = Row.AsFloat("quantity");
        Movement["stock_before"] = Row.AsFloat("stock_before");
        Movement["stock_after"] = Row.AsFloat("stock_after");
        Movement["location_id"] = Row.AsInt64("location_id");
        Movement["location_name"] = Row.AsString("location_name");
        Movement["notes"] = Row.AsString("notes");
        AMovements.push_back(std::move(Movement));
        ++ACount;
    }
}

} // namespace

void AppendStockMovements(TStore &AStore, nlohmann::ordered_json &AMovements,
                          const std::string &AMovementType, const std::string &ABatchTable,
                          const std::string &ALineTable, const std::string &ADateColumn,
                          const std::string &AQuantityColumn, int64_t AAcceptedCursor,
                          bool ATransfer, int32_t &ACount)
{
    AppendMovementRows(AStore, AMovements, AMovementType, ABatchTable, ALineTable, ADateColumn,
                       AQuantityColumn, AAcceptedCursor, ATransfer, ACount);
}

void AppendStockMovements(TStore &AStore, nlohmann::ordered_json &AMovements,
                          const TStockMovementKind &AKind, int64_t AAcceptedCursor, int32_t &ACount)
{
    AppendMovementRows(AStore, AMovements, AKind.MovementType, AKind.BatchTable, AKind.LineTable,
                       AKind.DateColumn, AKind.QuantityColumn, AAcceptedCursor, AKind.Transfer,
                       ACount);
}

std::string BackOfficeStockItemKind(const std::string &AKind)
{
    const std::string Kind = UpperText(TrimText(AKind));
    return Kind == "PLU" ? "PRODUCT" : Kind;
}

bool PrepareArchivePoll(TStore &AStore, int64_t &AThroughSaleId, std::string &AScheduledDate)
{
    AThroughSaleId = 0;
    AScheduledDate.clear();
    const std::string Today = TodayLocalText(AStore.Clock());
    if (CoreSetting(AStore, "backoffice_archive_pending", "0") == "1") {
        AThroughSaleId = CoreInt64Setting(AStore, "backoffice_archive_target_sale_id", 0);
        AScheduledDate = CoreSetting(AStore, "backoffice_archive_scheduled_date", Today);
        return true;
    }
    if (SameTextIgnoringCase(CoreSetting(AStore, "backoffice_archive_attempt_date", ""), Today))
        return false;
    const std::string PollTime =
        NormalizeBackOfficePollTime(AStore.Core().LoadPreferences().BackOfficePollTime);
    if (NowHourMinute(AStore.Clock()) < PollTime)
        return false;

    AThroughSaleId = AStore.Sales().Outbox().LastQueuedSaleId();
    AScheduledDate = Today;
    PutCoreSetting(AStore, "backoffice_archive_target_sale_id", std::to_string(AThroughSaleId));
    PutCoreSetting(AStore, "backoffice_archive_scheduled_date", Today);
    PutCoreSetting(AStore, "backoffice_archive_pending", "1");
    PutCoreSetting(AStore, "backoffice_archive_attempt_date", Today);
    return true;
}

void FailArchivePoll(TStore &AStore)
{
    EndArchivePoll(AStore);
}

void CompleteArchivePoll(TStore &AStore, int64_t AThroughSaleId)
{
    // The answer's id alone could reach sales queued after the poll or never uploaded.
    const int64_t Limit =
        std::min({AThroughSaleId, CoreInt64Setting(AStore, "backoffice_archive_target_sale_id", 0),
                  CoreInt64Setting(AStore, "backoffice_last_sale_id", 0)});
    if (Limit > 0)
        AStore.Sales().Outbox().DeleteQueuedSalesThrough(Limit);
    EndArchivePoll(AStore);
    PutCoreSetting(AStore, "backoffice_archive_last_completed_at", NowLocalText(AStore.Clock()));
}
