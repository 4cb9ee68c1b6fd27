#include "uBackOfficeStock.h"

#include "uBackOfficeSettings.h"
#include "uClock.h"
#include "uDbManager.h"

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

TDbManager &Store()
{
    if (!DbManager)
        throw EPosError("The store is not open.");
    return *DbManager;
}

std::string StockMovementSql(const std::string &ABatchTable, const std::string &ALineTable,
                             const std::string &ADateColumn, const std::string &AQuantityColumn,
                             bool ATransfer)
{
    return "SELECT l.id AS local_line_id, l.batch_id AS local_batch_id, b." + ADateColumn +
           " AS movement_datetime, "
           "COALESCE(b.user_id,0) AS user_id, COALESCE(b.user_name,'') AS user_name, "
           "l.item_kind, l.item_id, COALESCE(l.item_code,'') AS item_code, "
           "COALESCE(l.item_name,'') AS item_name, "
           "CAST(l." +
           AQuantityColumn +
           " AS REAL) AS quantity, "
           "CAST(l.stock_before AS REAL) AS stock_before, "
           "CAST(l.stock_after AS REAL) AS stock_after, " +
           (ATransfer ? "COALESCE(b.transfer_location_id,0) AS location_id, "
                        "COALESCE(b.transfer_location_name,'') AS location_name, "
                      : "0 AS location_id, '' AS location_name, ") +
           "COALESCE(b.notes,'') AS notes "
           "FROM " +
           ALineTable + " l INNER JOIN " + ABatchTable +
           " b ON b.id=l.batch_id "
           "WHERE l.id>:p1 ORDER BY l.id LIMIT 50;";
}

std::string NowHourMinute()
{
    const TDateTimeParts Now = Clock().NowLocal();
    char Text[8];
    std::snprintf(Text, sizeof Text, "%02d:%02d", Now.Hour, Now.Minute);
    return Text;
}

void EndArchivePoll()
{
    PutCoreSetting("backoffice_archive_pending", "0");
    PutCoreSetting("backoffice_archive_target_sale_id", "0");
    PutCoreSetting("backoffice_archive_scheduled_date", "");
}

void AppendMovementRows(TDbManager &AStore, nlohmann::ordered_json &AMovements,
                        const std::string &AMovementType, const std::string &ABatchTable,
                        const std::string &ALineTable, const std::string &ADateColumn,
                        const std::string &AQuantityColumn, int64_t AAcceptedCursor, bool ATransfer,
                        int32_t &ACount)
{
    ACount = 0;
    auto Query = AStore.OpenQuery(
        TDbKind::dbSales,
        StockMovementSql(ABatchTable, ALineTable, ADateColumn, AQuantityColumn, ATransfer),
        {AAcceptedCursor});
    for (; !Query->Eof(); Query->Next()) {
        nlohmann::ordered_json Movement = nlohmann::ordered_json::object();
        Movement["movement_type"] = AMovementType;
        Movement["local_line_id"] = Query->AsInt64("local_line_id");
        Movement["local_batch_id"] = Query->AsInt64("local_batch_id");
        Movement["movement_datetime"] = BackOfficeUtcDate(Query->AsString("movement_datetime"));
        Movement["user_id"] = Query->AsInt64("user_id");
        Movement["user_name"] = Query->AsString("user_name");
        Movement["item_kind"] = BackOfficeStockItemKind(Query->AsString("item_kind"));
        Movement["item_id"] = Query->AsInt64("item_id");
        Movement["item_code"] = Query->AsString("item_code");
        Movement["item_name"] = Query->AsString("item_name");
        Movement["quantity"] = Query->AsFloat("quantity");
        Movement["stock_before"] = Query->AsFloat("stock_before");
        Movement["stock_after"] = Query->AsFloat("stock_after");
        Movement["location_id"] = Query->AsInt64("location_id");
        Movement["location_name"] = Query->AsString("location_name");
        Movement["notes"] = Query->AsString("notes");
        AMovements.push_back(std::move(Movement));
        ++ACount;
    }
}

} // namespace

void AppendStockMovements(nlohmann::ordered_json &AMovements, const std::string &AMovementType,
                          const std::string &ABatchTable, const std::string &ALineTable,
                          const std::string &ADateColumn, const std::string &AQuantityColumn,
                          int64_t AAcceptedCursor, bool ATransfer, int32_t &ACount)
{
    AppendMovementRows(Store(), AMovements, AMovementType, ABatchTable, ALineTable, ADateColumn,
                       AQuantityColumn, AAcceptedCursor, ATransfer, ACount);
}

void AppendStockMovements(TDbManager &AStore, nlohmann::ordered_json &AMovements,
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

bool PrepareArchivePoll(int64_t &AThroughSaleId, std::string &AScheduledDate)
{
    AThroughSaleId = 0;
    AScheduledDate.clear();
    const std::string Today = TodayLocalText();
    if (CoreSetting("backoffice_archive_pending", "0") == "1") {
        AThroughSaleId = CoreInt64Setting("backoffice_archive_target_sale_id", 0);
        AScheduledDate = CoreSetting("backoffice_archive_scheduled_date", Today);
        return true;
    }
    if (SameTextIgnoringCase(CoreSetting("backoffice_archive_attempt_date", ""), Today))
        return false;
    const std::string PollTime =
        NormalizeBackOfficePollTime(Store().LoadPreferences().BackOfficePollTime);
    if (NowHourMinute() < PollTime)
        return false;

    auto Query = Store().OpenQuery(TDbKind::dbSales,
                                   "SELECT COALESCE(MAX(sale_id),0) FROM backoffice_upload_queue;");
    AThroughSaleId = Query->Eof() ? 0 : Query->AsInt64At(0);
    Query.reset();
    AScheduledDate = Today;
    PutCoreSetting("backoffice_archive_target_sale_id", std::to_string(AThroughSaleId));
    PutCoreSetting("backoffice_archive_scheduled_date", Today);
    PutCoreSetting("backoffice_archive_pending", "1");
    PutCoreSetting("backoffice_archive_attempt_date", Today);
    return true;
}

void FailArchivePoll()
{
    EndArchivePoll();
}

void CompleteArchivePoll(int64_t AThroughSaleId)
{
    // The answer's id alone could reach sales queued after the poll or never uploaded.
    const int64_t Limit =
        std::min({AThroughSaleId, CoreInt64Setting("backoffice_archive_target_sale_id", 0),
                  CoreInt64Setting("backoffice_last_sale_id", 0)});
    if (Limit > 0)
        Store().ExecSQL(TDbKind::dbSales,
                        "DELETE FROM backoffice_upload_queue WHERE sale_id<=:p1;", {Limit});
    EndArchivePoll();
    PutCoreSetting("backoffice_archive_last_completed_at", NowLocalText());
}
