// Refund reasons, order and transfer locations: small lists on the core database shared by
// the till and the editors. The editors validate; the store only trims, normalises and stores.
#include "uCatalogueRecords.h"
#include "uCoreStore.h"
#include "uStoreSql.h"

namespace {

// The statements of one of the three simple lists (id, one text, active flag, sort order).
struct TSimpleListSql {
    // Insert and Update bind text, sort order and active flag as :p1 to :p3, and Update takes the
    // row id as :p4; Delete takes only the id.
    const char *LoadAll;
    const char *LoadActive;
    const char *Insert;
    const char *Update;
    const char *Delete;
};

// Rows with the same sort order fall back to alphabetical order of their text.
const TSimpleListSql REFUND_REASONS_SQL = {
    "SELECT id, reason_text, is_active FROM refund_reasons ORDER BY sort_order, reason_text;",
    "SELECT id, reason_text, is_active FROM refund_reasons WHERE is_active=1 "
    "ORDER BY sort_order, reason_text;",
    "INSERT INTO refund_reasons (reason_text, sort_order, is_active) VALUES (:p1,:p2,:p3);",
    "UPDATE refund_reasons SET reason_text=:p1, sort_order=:p2, is_active=:p3 WHERE id=:p4;",
    "DELETE FROM refund_reasons WHERE id=:p1;",
};

const TSimpleListSql ORDER_LOCATIONS_SQL = {
    "SELECT id, location_name, is_active FROM order_locations "
    "ORDER BY sort_order, location_name;",
    "SELECT id, location_name, is_active FROM order_locations WHERE is_active=1 "
    "ORDER BY sort_order, location_name;",
    "INSERT INTO order_locations (location_name, sort_order, is_active) VALUES (:p1,:p2,:p3);",
    "UPDATE order_locations SET location_name=:p1, sort_order=:p2, is_active=:p3 WHERE id=:p4;",
    "DELETE FROM order_locations WHERE id=:p1;",
};

const TSimpleListSql TRANSFER_LOCATIONS_SQL = {
    "SELECT id, location_name, is_active FROM transfer_locations "
    "ORDER BY sort_order, location_name;",
    "SELECT id, location_name, is_active FROM transfer_locations WHERE is_active=1 "
    "ORDER BY sort_order, location_name;",
    "INSERT INTO transfer_locations (location_name, sort_order, is_active) "
    "VALUES (:p1,:p2,:p3);",
    "UPDATE transfer_locations SET location_name=:p1, sort_order=:p2, is_active=:p3 "
    "WHERE id=:p4;",
    "DELETE FROM transfer_locations WHERE id=:p1;",
};

// Rows come back as id, text, is_active.
template <typename TRecord>
std::vector<TRecord> LoadSimpleList(TStore &AStore, const char *ASql, std::string TRecord::*AText)
{
    std::vector<TRecord> Result;
    // The statement must return id, text and is_active in that column order, since the loop reads
    // them by position.
    auto Query = AStore.Sql().OpenQuery(TDbKind::dbCore, ASql);
    while (!Query->Eof()) {
        TRecord Record;
        Record.Id = Query->AsIntegerAt(0);
        // The member pointer lets one template fill ReasonText for refund reasons and LocationName
        // for both location lists.
        Record.*AText = Query->AsStringAt(1);
        // Any nonzero is_active reads as active.
        Record.IsActive = Query->AsIntegerAt(2) != 0;
        Result.push_back(std::move(Record));
        Query->Next();
    }
    return Result;
}

// The position in the list is the sort order, so a skipped blank row leaves a gap.
template <typename TRecord>
void SaveSimpleList(TStore &AStore, const TSimpleListSql &ASql,
                    const std::vector<TRecord> &ARecords, std::string TRecord::*AText)
{
    // Rows missing from the list are not deleted here; removing a row goes through
    // DeleteSimpleListRow.
    for (size_t Index = 0; Index < ARecords.size(); ++Index) {
        const TRecord &Record = ARecords[Index];
        // The trimmed text is what gets stored, so "  Bar " is saved as "Bar".
        const std::string Text = TrimText(Record.*AText);
        // A blank row is skipped, not cleared, so an existing row blanked in the editor keeps its
        // old text in the table.
        if (Text.empty())
            continue;
        // The sort order is one-based: for ["Bar", " ", "Till"], Bar gets 1, the blank is skipped
        // and Till gets 3.
        const int32_t SortOrder = static_cast<int32_t>(Index) + 1;
        // Id 0 marks a row not yet stored and inserts it; any other id updates that row, and an id
        // with no row updates nothing.
        if (Record.Id == 0)
            AStore.Sql().ExecSQL(TDbKind::dbCore, ASql.Insert, {Text, SortOrder, Record.IsActive});
        else
            AStore.Sql().ExecSQL(TDbKind::dbCore, ASql.Update,
                                 {Text, SortOrder, Record.IsActive, Record.Id});
    }
}

void DeleteSimpleListRow(TStore &AStore, const TSimpleListSql &ASql, int32_t AId)
{
    // Ids below 1 are ignored, so deleting a row never saved (id 0) runs no statement.
    if (AId >= 1)
        AStore.Sql().ExecSQL(TDbKind::dbCore, ASql.Delete, {AId});
}

} // namespace

// --- refund reasons ---

TRefundReasonArray TCoreStore::LoadRefundReasons()
{
    // Loads every row, active or not, for the editors; LoadActiveRefundReasons gives only active
    // ones.
    return LoadSimpleList(FStore, REFUND_REASONS_SQL.LoadAll, &TRefundReason::ReasonText);
}

TRefundReasonArray TCoreStore::LoadActiveRefundReasons()
{
    return LoadSimpleList(FStore, REFUND_REASONS_SQL.LoadActive, &TRefundReason::ReasonText);
}

void TCoreStore::SaveRefundReasons(const TRefundReasonArray &AReasons)
{
    SaveSimpleList(FStore, REFUND_REASONS_SQL, AReasons, &TRefundReason::ReasonText);
}

void TCoreStore::DeleteRefundReason(int32_t AReasonId)
{
    DeleteSimpleListRow(FStore, REFUND_REASONS_SQL, AReasonId);
}

// --- order locations ---

TOrderLocationArray TCoreStore::LoadOrderLocations()
{
    return LoadSimpleList(FStore, ORDER_LOCATIONS_SQL.LoadAll, &TOrderLocation::LocationName);
}

TOrderLocationArray TCoreStore::LoadActiveOrderLocations()
{
    return LoadSimpleList(FStore, ORDER_LOCATIONS_SQL.LoadActive, &TOrderLocation::LocationName);
}

void TCoreStore::SaveOrderLocations(const TOrderLocationArray &ALocations)
{
    SaveSimpleList(FStore, ORDER_LOCATIONS_SQL, ALocations, &TOrderLocation::LocationName);
}

void TCoreStore::DeleteOrderLocation(int32_t ALocationId)
{
    DeleteSimpleListRow(FStore, ORDER_LOCATIONS_SQL, ALocationId);
}

// --- transfer locations ---

TTransferLocationArray TCoreStore::LoadTransferLocations()
{
    return LoadSimpleList(FStore, TRANSFER_LOCATIONS_SQL.LoadAll, &TTransferLocation::LocationName);
}

TTransferLocationArray TCoreStore::LoadActiveTransferLocations()
{
    return LoadSimpleList(FStore, TRANSFER_LOCATIONS_SQL.LoadActive,
                          &TTransferLocation::LocationName);
}

void TCoreStore::SaveTransferLocations(const TTransferLocationArray &ALocations)
{
    SaveSimpleList(FStore, TRANSFER_LOCATIONS_SQL, ALocations, &TTransferLocation::LocationName);
}

void TCoreStore::DeleteTransferLocation(int32_t ALocationId)
{
    DeleteSimpleListRow(FStore, TRANSFER_LOCATIONS_SQL, ALocationId);
}
