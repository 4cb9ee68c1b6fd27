/*
 * Keeps the sales database's booking state: one identity row (id 1), the cached bookings keyed by
 * booking id, and one arrival row per identity, site and booking that ties a booking to the bill
 * reserved for it. ReserveArrival parks the bill and records the arrival as PENDING. The caller
 * then fills the bill through the "...InWrite" statements inside its own sales write and ends with
 * MarkArrivalImportedInWrite. If that import is refused, ReleaseEmptyArrival undoes a reservation
 * that never received lines or tenders, and RecordArrivalError keeps the reason.
 */
#include "uBookingArrivalsStore.h"

#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

} // namespace

// The arrival keys make a booking reservable once per identity and site. The UNIQUE bill_id lets a
// bill carry at most one arrival, and the UNIQUE arrival_key gives each arrival one key. New
// arrivals start as PENDING.
void TBookingArrivalsStore::EnsureSchema()
{
    FStore.Sql().ExecSQL(SALES, "CREATE TABLE IF NOT EXISTS booking_cache_meta (id INTEGER "
                                "PRIMARY KEY,identity_key TEXT NOT NULL,site_id INTEGER NOT NULL "
                                "DEFAULT 0);");
    FStore.Sql().ExecSQL(SALES, "CREATE TABLE IF NOT EXISTS booking_cache (booking_id INTEGER "
                                "PRIMARY KEY,booking_json TEXT NOT NULL,updated_at TEXT NOT NULL "
                                "DEFAULT (datetime('now')));");
    FStore.Sql().ExecSQL(
        SALES,
        "CREATE TABLE IF NOT EXISTS booking_arrivals (identity_key TEXT NOT NULL,site_id "
        "INTEGER NOT NULL,booking_id INTEGER NOT NULL,arrival_key TEXT NOT NULL,bill_id INTEGER "
        "NOT NULL,table_id INTEGER NOT NULL DEFAULT 0,table_name TEXT NOT NULL DEFAULT "
        "'',state TEXT NOT NULL DEFAULT 'PENDING',booking_json TEXT NOT NULL,last_error TEXT "
        "NOT NULL DEFAULT '',created_at TEXT NOT NULL DEFAULT (datetime('now')),PRIMARY "
        "KEY(identity_key,site_id,booking_id),UNIQUE(bill_id),UNIQUE(arrival_key));");
}

// Reads the single identity row at id 1 and falls back to "" when there is none.
std::string TBookingArrivalsStore::IdentityKey()
{
    return FStore.Sql().QueryString(
        SALES, "SELECT identity_key FROM booking_cache_meta WHERE id=1;", {}, "");
}

// Read as text, so the caller gets the stored site id without a numeric conversion here.
std::string TBookingArrivalsStore::SiteIdText()
{
    return FStore.Sql().QueryString(SALES, "SELECT site_id FROM booking_cache_meta WHERE id=1;", {},
                                    "");
}

bool TBookingArrivalsStore::HasIdentityRow()
{
    return FStore.Sql().QueryInteger(SALES, "SELECT COUNT(*) FROM booking_cache_meta WHERE id=1;",
                                     {}, 0) > 0;
}

std::string TBookingArrivalsStore::LastCacheUpdate()
{
    return FStore.Sql().QueryString(SALES, "SELECT MAX(updated_at) FROM booking_cache;", {}, "");
}

// The emptied cache and the new identity and site are committed together. INSERT OR REPLACE
// overwrites row 1 rather than adding a second identity row.
void TBookingArrivalsStore::ResetCache(const std::string &AIdentity, int64_t ASiteId)
{
    TDbWriteScope Write(FStore, SALES);
    FStore.Sql().ExecSQLInTransaction(SALES, "DELETE FROM booking_cache;");
    FStore.Sql().ExecSQLInTransaction(SALES,
                                      "INSERT OR REPLACE INTO booking_cache_meta(id,identity_key,"
                                      "site_id) VALUES (1,:p1,:p2);",
                                      {AIdentity, ASiteId});
    Write.Commit();
}

// Every cached row is deleted before the inserts, so an empty list leaves an empty cache.
// booking_id is the primary key, so the ids in the list must be distinct. Each row's updated_at
// comes from its column default, which is the time of this write.
void TBookingArrivalsStore::ReplaceCache(
    const std::vector<std::pair<int64_t, std::string>> &ABookings)
{
    TDbWriteScope Write(FStore, SALES);
    FStore.Sql().ExecSQLInTransaction(SALES, "DELETE FROM booking_cache;");
    for (const auto &[Id, Json] : ABookings)
        FStore.Sql().ExecSQLInTransaction(
            SALES, "INSERT INTO booking_cache(booking_id,booking_json) VALUES (:p1,:p2);",
            {Id, Json});
    Write.Commit();
}

// The cache part is not filtered by identity. The pending arrivals are filtered by identity and
// site and skip any booking the cache still holds, so a booking in both appears once. Example:
// cache holds 5 and 7, and pending arrivals hold 7 and 9; the result has 5 and 7 from the cache
// and 9 from its arrival's stored JSON. Imported arrivals are never returned.
std::vector<std::string> TBookingArrivalsStore::CachedBookingTexts(const std::string &AIdentity,
                                                                   int64_t ASiteId)
{
    std::vector<std::string> Result;
    auto Query = FStore.Sql().OpenQuery(
        SALES,
        "SELECT booking_json FROM booking_cache UNION ALL SELECT booking_json FROM "
        "booking_arrivals WHERE identity_key=:p1 AND site_id=:p2 AND state='PENDING' AND "
        "booking_id NOT IN (SELECT booking_id FROM booking_cache);",
        {AIdentity, ASiteId});
    for (; !Query->Eof(); Query->Next())
        Result.push_back(Query->AsString("booking_json"));
    return Result;
}

bool TBookingArrivalsStore::LoadArrival(const std::string &AIdentity, int64_t ASiteId,
                                        int64_t ABookingId, TBookingArrivalRow &AArrival)
{
    // The record is reset first, so a false return leaves it at its defaults.
    AArrival = TBookingArrivalRow();
    auto Query = FStore.Sql().OpenQuery(
        SALES,
        "SELECT bill_id,table_id,table_name,arrival_key,state FROM booking_arrivals WHERE "
        "identity_key=:p1 AND site_id=:p2 AND booking_id=:p3;",
        {AIdentity, ASiteId, ABookingId});
    if (Query->Eof())
        return false;
    AArrival.BillId = Query->AsInt64("bill_id");
    AArrival.TableId = Query->AsInt64("table_id");
    AArrival.TableName = Query->AsString("table_name");
    AArrival.ArrivalKey = Query->AsString("arrival_key");
    AArrival.State = Query->AsString("state");
    return true;
}

// Both statements run in one sales write. NULLIF turns a table id of 0 into NULL, so 0 parks the
// bill without a table. A second reservation of the same booking, bill or key violates the arrival
// table's keys.
void TBookingArrivalsStore::ReserveArrival(int32_t ABillId, int32_t ATableId,
                                           const std::string &ACustomerName,
                                           const std::string &ANotes, const std::string &AIdentity,
                                           int64_t ASiteId, int64_t ABookingId,
                                           const std::string &AKey, const std::string &ATableName,
                                           const std::string &ABookingJson)
{
    TDbWriteScope Write(FStore, SALES);
    FStore.Sql().ExecSQLInTransaction(
        SALES,
        "UPDATE bills SET table_id=NULLIF(:p1,0),customer_name=:p2,notes=:p3 WHERE "
        "id=:p4;",
        {ATableId, ACustomerName, ANotes, ABillId});
    FStore.Sql().ExecSQLInTransaction(
        SALES,
        "INSERT INTO booking_arrivals(identity_key,site_id,booking_id,arrival_key,bill_id,"
        "table_id,table_name,booking_json) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8);",
        {AIdentity, ASiteId, ABookingId, AKey, ABillId, ATableId, ATableName, ABookingJson});
    Write.Commit();
}

void TBookingArrivalsStore::AddBillLineInWrite(int32_t ABillId, int32_t AProductId,
                                               const std::string &AName, double AQuantity,
                                               Currency AUnitPrice, double ATaxRate,
                                               Currency ATotal)
{
    // The stock multiplier is fixed at 1. Bill totals are not recomputed here; the caller sets
    // them with SetBillTotalsInWrite.
    FStore.Sql().ExecSQLInTransaction(
        SALES,
        "INSERT INTO bill_lines (bill_id,product_id,product_name,qty,unit_price,"
        "stock_multiplier,tax_rate,line_total) VALUES (:p1,:p2,:p3,:p4,:p5,1,:p6,:p7);",
        {ABillId, AProductId, AName, AQuantity, AUnitPrice, ATaxRate, ATotal});
}

void TBookingArrivalsStore::AddDepositTenderInWrite(int32_t ABillId, Currency ADeposit,
                                                    const std::string &AReference)
{
    // The tender code, caption and provider are fixed, so a deposit can be told apart from other
    // tenders. The booking reference goes in external_reference.
    FStore.Sql().ExecSQLInTransaction(
        SALES,
        "INSERT INTO bill_tenders (bill_id,tender_code,tender_caption,amount,provider,"
        "external_reference) VALUES (:p1,'TENDER_BOOKING_DEPOSIT','Booking deposit',"
        ":p2,'BOOKING_DEPOSIT',:p3);",
        {ABillId, ADeposit, AReference});
}

void TBookingArrivalsStore::SetBillTotalsInWrite(int32_t ABillId, Currency ASubtotal, Currency ATax,
                                                 Currency ATotal, const std::string &ACustomerName,
                                                 const std::string &ANotes)
{
    // Stores the totals exactly as given; nothing is summed from the bill's lines or tenders.
    FStore.Sql().ExecSQLInTransaction(
        SALES,
        "UPDATE bills SET subtotal=:p1,tax=:p2,total=:p3,customer_name=:p4,notes=:p5 WHERE "
        "id=:p6;",
        {ASubtotal, ATax, ATotal, ACustomerName, ANotes, ABillId});
}

void TBookingArrivalsStore::MarkArrivalImportedInWrite(const std::string &ABookingJson,
                                                       const std::string &AIdentity,
                                                       int64_t ASiteId, int64_t ABookingId)
{
    // Sets the arrival to IMPORTED, which ends its pending life: CachedBookingTexts and
    // ReleaseEmptyArrival both act only on PENDING rows. It also refreshes the stored JSON and
    // clears any earlier error.
    FStore.Sql().ExecSQLInTransaction(
        SALES,
        "UPDATE booking_arrivals SET state='IMPORTED',booking_json=:p1,last_error='' "
        "WHERE identity_key=:p2 AND site_id=:p3 AND booking_id=:p4;",
        {ABookingJson, AIdentity, ASiteId, ABookingId});
}

bool TBookingArrivalsStore::ReleaseEmptyArrival(int32_t ABillId, const std::string &AIdentity,
                                                int64_t ASiteId, int64_t ABookingId)
{
    TDbWriteScope Write(FStore, SALES);
    // The && chain short-circuits, so the tender count and status are read only after the earlier
    // tests pass. The bill is empty only when it has no lines, no tenders and is still OPEN.
    const bool Empty =
        FStore.Sql().QuerySalesTransactionInt64(
            "SELECT COUNT(*) FROM bill_lines WHERE bill_id=:p1;", {ABillId}, 0) == 0 &&
        FStore.Sql().QuerySalesTransactionInt64(
            "SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1;", {ABillId}, 0) == 0 &&
        FStore.Sql().QueryString(SALES, "SELECT status FROM bills WHERE id=:p1;", {ABillId}, "") ==
            "OPEN";
    // A bill that is not empty is left alone. The scope is committed with nothing written, and
    // false is returned.
    if (!Empty) {
        Write.Commit();
        return false;
    }
    // Closing the bill and setting table_id to NULL frees its table. The appended text keeps the
    // reason visible in the bill's notes.
    FStore.Sql().ExecSQLInTransaction(
        SALES,
        "UPDATE bills SET status='CLOSED',table_id=NULL,closed_at=datetime('now'),notes=notes "
        "|| ' - server rejected arrival; empty reservation released' WHERE id=:p1;",
        {ABillId});
    // Only a PENDING reservation is removed, so an arrival already marked IMPORTED stays even
    // after its bill is closed here.
    FStore.Sql().ExecSQLInTransaction(SALES,
                                      "DELETE FROM booking_arrivals WHERE identity_key=:p1 AND "
                                      "site_id=:p2 AND booking_id=:p3 AND state='PENDING';",
                                      {AIdentity, ASiteId, ABookingId});
    Write.Commit();
    return true;
}

void TBookingArrivalsStore::RecordArrivalError(const std::string &AError,
                                               const std::string &AIdentity, int64_t ASiteId,
                                               int64_t ABookingId)
{
    // Runs as its own statement outside any write scope, and keeps the arrival's state whatever it
    // is.
    FStore.Sql().ExecSQL(SALES,
                         "UPDATE booking_arrivals SET last_error=:p1 WHERE identity_key=:p2 AND "
                         "site_id=:p3 AND booking_id=:p4;",
                         {AError, AIdentity, ASiteId, ABookingId});
}

// Returns a store bound to this sales store's TStore; the object holds only that reference.
TBookingArrivalsStore TSalesStore::BookingArrivals()
{
    return TBookingArrivalsStore(FStore);
}
