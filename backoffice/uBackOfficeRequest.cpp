#include "uBackOfficeRequest.h"

#include "uBackOfficeConfiguration.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeStock.h"

#include <algorithm>

nlohmann::ordered_json BuildBackOfficeData(TBackOfficeRequestFacts &AFacts)
{
    using TJson = nlohmann::ordered_json;
    AFacts = TBackOfficeRequestFacts();
    TJson Request = TJson::object();
    Request["settings_snapshot"] = BuildBackOfficeConfiguration();

    TJson Cursors = TJson::object();
    int64_t CursorValues[3] = {0, 0, 0};
    for (int Kind = 0; Kind < 3; ++Kind) {
        CursorValues[Kind] = CoreInt64Setting(STOCK_MOVEMENT_KINDS[Kind].CursorSetting, 0);
        Cursors[STOCK_MOVEMENT_KINDS[Kind].CursorKey] = CursorValues[Kind];
    }
    Request["stock_cursors"] = Cursors;

    TJson Movements = TJson::array();
    for (int Kind = 0; Kind < 3; ++Kind) {
        const TStockMovementKind &Movement = STOCK_MOVEMENT_KINDS[Kind];
        const size_t First = Movements.size();
        int32_t Count = 0;
        AppendStockMovements(Movements, Movement.MovementType, Movement.BatchTable,
                             Movement.LineTable, Movement.DateColumn, Movement.QuantityColumn,
                             CursorValues[Kind], Movement.Transfer, Count);
        AFacts.StockMovementCount += Count;
        for (size_t Index = First; Index < Movements.size(); ++Index)
            AFacts.HighestStockLine[Kind] = std::max(
                AFacts.HighestStockLine[Kind], Movements[Index]["local_line_id"].get<int64_t>());
    }
    Request["stock_movements"] = std::move(Movements);

    int64_t ThroughSaleId = 0;
    std::string ScheduledDate;
    AFacts.ArchiveRequested = PrepareArchivePoll(ThroughSaleId, ScheduledDate);
    if (AFacts.ArchiveRequested) {
        TJson Poll = TJson::object();
        Poll["requested"] = true;
        Poll["through_sale_id"] = ThroughSaleId;
        Poll["scheduled_date"] = ScheduledDate;
        Request["archive_poll"] = Poll;
    }
    return Request;
}
