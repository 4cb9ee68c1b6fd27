/*
 * Answers till-state questions with one scalar sales query each, and State() hands out a new
 * TSalesState bound to the same store.
 */
#include "uSalesState.h"

#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

bool TSalesState::TillSessionIsOpen()
{
    // Several open sessions still read as true.
    return FStore.Sql().QueryInteger(TDbKind::dbSales,
                                     "SELECT COUNT(*) FROM cash_reconciliation_sessions "
                                     "WHERE status=:p1;",
                                     {"OPEN"}, 0) > 0;
}

int32_t TSalesState::LastOnlineOrderReceipt()
{
    // COALESCE turns MAX over an empty table into 0.
    return FStore.Sql().QueryInteger(
        TDbKind::dbSales, "SELECT COALESCE(MAX(rowid),0) FROM online_order_receipts;", {}, 0);
}

TSalesState TSalesStore::State()
{
    return TSalesState(FStore);
}
