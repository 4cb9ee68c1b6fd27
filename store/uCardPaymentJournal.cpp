/*
 * Journals card checkouts in the sumup_cloud_transactions table of the sales database, one row per
 * foreign transaction reference. A row starts as UNKNOWN through InsertUnknown. It moves to
 * PENDING once a checkout is accepted, or to FAILED when the checkout is refused before any
 * checkout id exists. SetVerifiedState records the checked outcome, and MarkTenderRecorded flags a
 * verified success once its tender is written. The Load... methods read back the newest matching
 * row through one shared SELECT. Status text is mapped to TSumUpPaymentState in both directions by
 * ClassifySumUpPaymentState and SumUpPaymentStateText.
 */
#include "uCardPaymentJournal.h"

#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// Ends in "WHERE " so each caller appends only its condition. COALESCE turns the nullable checkout
// and client ids into "" for the record.
const char *const SELECT_ROW =
    "SELECT id,bill_id,bill_no,amount_minor,currency,minor_unit,foreign_transaction_id,"
    "COALESCE(checkout_id,'') AS checkout_id,"
    "COALESCE(client_transaction_id,'') AS client_transaction_id,status,provider_status,message,"
    "verified_successful,tender_recorded,created_at,updated_at,verified_at "
    "FROM sumup_cloud_transactions WHERE ";

// Condition may use only :p1, since exactly one parameter is bound. ORDER BY id DESC LIMIT 1 picks
// the newest matching row when several match. The record is reset first, so false leaves it at its
// defaults.
bool LoadWhere(TStore &AStore, const std::string &ACondition, const TDbParam &AParam,
               TSumUpPaymentRecord &ARow)
{
    ARow = TSumUpPaymentRecord();
    auto Query = AStore.Sql().OpenQuery(
        SALES, SELECT_ROW + ACondition + " ORDER BY id DESC LIMIT 1;", {AParam});
    if (Query->Eof())
        return false;
    ARow.Id = Query->AsInt64("id");
    ARow.BillId = Query->AsInteger("bill_id");
    ARow.BillNo = Query->AsInteger("bill_no");
    ARow.AmountMinor = Query->AsInt64("amount_minor");
    ARow.Currency = Query->AsString("currency");
    ARow.MinorUnit = Query->AsInteger("minor_unit");
    ARow.ForeignTransactionId = Query->AsString("foreign_transaction_id");
    ARow.CheckoutId = Query->AsString("checkout_id");
    ARow.ClientTransactionId = Query->AsString("client_transaction_id");
    // Stored status text is classified, so any text outside the known set reads back as
    // supsUnknown.
    ARow.State = DbTextToState(Query->AsString("status"));
    ARow.ProviderStatus = Query->AsString("provider_status");
    ARow.MessageText = Query->AsString("message");
    ARow.VerifiedSuccessful = Query->AsInt64("verified_successful") != 0;
    ARow.TenderRecorded = Query->AsInt64("tender_recorded") != 0;
    ARow.CreatedAt = Query->AsString("created_at");
    ARow.UpdatedAt = Query->AsString("updated_at");
    ARow.VerifiedAt = Query->AsString("verified_at");
    return true;
}

} // namespace

TSumUpPaymentState ClassifySumUpPaymentState(const std::string &AStatus)
{
    // The status is trimmed and upper-cased before comparison. Several provider states collapse to
    // supsPending: for example "PROCESSING" classifies as pending and would be written back as
    // "PENDING" by SumUpPaymentStateText.
    const std::string Status = UpperText(TrimText(AStatus));
    if (Status == "SUCCESSFUL")
        return supsSuccessful;
    if (Status == "FAILED")
        return supsFailed;
    if (Status == "CANCELLED")
        return supsCancelled;
    if (Status == "PENDING" || Status == "PROCESSING" || Status == "ACCEPTED" ||
        Status == "IN_PROGRESS" || Status == "AWAITING_PAYMENT")
        return supsPending;
    return supsUnknown;
}

TSumUpPaymentState DbTextToState(const std::string &AText)
{
    return ClassifySumUpPaymentState(AText);
}

std::string SumUpPaymentStateText(TSumUpPaymentState AState)
{
    // supsUnknown, and any value not listed, falls through to "UNKNOWN", which classifies back to
    // supsUnknown.
    switch (AState) {
    case supsPending:
        return "PENDING";
    case supsSuccessful:
        return "SUCCESSFUL";
    case supsFailed:
        return "FAILED";
    case supsCancelled:
        return "CANCELLED";
    case supsUnknown:
        break;
    }
    return "UNKNOWN";
}

void TCardPaymentJournal::EnsureSchema()
{
    // checkout_id and client_transaction_id are UNIQUE but nullable, so rows still without them
    // can coexist. foreign_transaction_id must be present and distinct for every row.
    FStore.Sql().ExecDirect(SALES, "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                   "bill_id INTEGER NOT NULL DEFAULT 0,"
                                   "bill_no INTEGER NOT NULL DEFAULT 0,"
                                   "provider TEXT NOT NULL DEFAULT 'SUMUP_CLOUD',"
                                   "amount_minor INTEGER NOT NULL DEFAULT 0,"
                                   "currency TEXT NOT NULL DEFAULT 'GBP',"
                                   "minor_unit INTEGER NOT NULL DEFAULT 2,"
                                   "foreign_transaction_id TEXT NOT NULL UNIQUE,"
                                   "checkout_id TEXT UNIQUE,"
                                   "client_transaction_id TEXT UNIQUE,"
                                   "status TEXT NOT NULL DEFAULT 'UNKNOWN',"
                                   "provider_status TEXT NOT NULL DEFAULT '',"
                                   "message TEXT NOT NULL DEFAULT '',"
                                   "verified_successful INTEGER NOT NULL DEFAULT 0,"
                                   "tender_recorded INTEGER NOT NULL DEFAULT 0,"
                                   "created_at TEXT NOT NULL DEFAULT (datetime('now')),"
                                   "updated_at TEXT NOT NULL DEFAULT (datetime('now')),"
                                   "verified_at TEXT NOT NULL DEFAULT '');");
    // CREATE TABLE IF NOT EXISTS leaves an existing table unchanged, so a table created without
    // tender_recorded gets the column added here. The query sits in its own block so it is
    // released before the ALTER runs.
    bool HasTenderRecorded = false;
    {
        auto Query = FStore.Sql().OpenQuery(SALES, "PRAGMA table_info(sumup_cloud_transactions);");
        for (; !Query->Eof(); Query->Next())
            if (SameTextIgnoringCase(Query->AsString("name"), "tender_recorded"))
                HasTenderRecorded = true;
    }
    if (!HasTenderRecorded)
        FStore.Sql().ExecDirect(SALES,
                                "ALTER TABLE sumup_cloud_transactions ADD COLUMN tender_recorded "
                                "INTEGER NOT NULL DEFAULT 0;");
    // One index serves the per-bill lookups ordered by creation; the other serves searches by
    // status and age.
    FStore.Sql().ExecDirect(SALES, "CREATE INDEX IF NOT EXISTS idx_sumup_cloud_bill ON "
                                   "sumup_cloud_transactions(bill_id, created_at);");
    FStore.Sql().ExecDirect(SALES, "CREATE INDEX IF NOT EXISTS idx_sumup_cloud_recoverable ON "
                                   "sumup_cloud_transactions(status, updated_at);");
}

bool TCardPaymentJournal::LoadByForeignReference(const std::string &AReference,
                                                 TSumUpPaymentRecord &ARow)
{
    return LoadWhere(FStore, "foreign_transaction_id=:p1", AReference, ARow);
}

bool TCardPaymentJournal::LoadUnfinishedForBill(int32_t ABillId, TSumUpPaymentRecord &ARow)
{
    // Unfinished means either no final outcome yet (PENDING or UNKNOWN), or a verified success
    // whose tender has not yet been recorded on the bill.
    return LoadWhere(FStore,
                     "bill_id=:p1 AND (status IN ('PENDING','UNKNOWN') OR "
                     "(status='SUCCESSFUL' AND verified_successful<>0 AND tender_recorded=0))",
                     ABillId, ARow);
}

bool TCardPaymentJournal::LoadLatestVerifiedForBill(int32_t ABillId, TSumUpPaymentRecord &ARow)
{
    return LoadWhere(FStore, "bill_id=:p1 AND status='SUCCESSFUL' AND verified_successful<>0",
                     ABillId, ARow);
}

int32_t TCardPaymentJournal::InsertUnknown(int32_t ABillId, int32_t ABillNo, int64_t AAmountMinor,
                                           const std::string &ACurrency, int32_t AMinorUnit,
                                           const std::string &AReference)
{
    // INSERT OR IGNORE relies on the UNIQUE reference, so a repeated reference adds nothing.
    // changes() then reports 1 for a new row and 0 for a reference already journalled.
    FStore.Sql().ExecSQL(
        SALES,
        "INSERT OR IGNORE INTO sumup_cloud_transactions (bill_id,bill_no,provider,"
        "amount_minor,currency,minor_unit,foreign_transaction_id,status,message,"
        "updated_at) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,'UNKNOWN',"
        "'Checkout request not yet accepted.',datetime('now'));",
        {ABillId, ABillNo, "SUMUP_CLOUD", AAmountMinor, ACurrency, AMinorUnit, AReference});
    return FStore.Sql().QueryInteger(SALES, "SELECT changes();", {}, 0);
}

void TCardPaymentJournal::SetCheckoutAccepted(const std::string &AReference,
                                              const std::string &ACheckoutId,
                                              const std::string &AClientTransactionId,
                                              const std::string &AProviderStatus,
                                              const std::string &AMessage)
{
    // The status guard moves only UNKNOWN or PENDING rows to PENDING, so a row already SUCCESSFUL,
    // FAILED or CANCELLED is not reopened. Any earlier verification is cleared.
    FStore.Sql().ExecSQL(
        SALES,
        "UPDATE sumup_cloud_transactions SET checkout_id=:p1,"
        "client_transaction_id=:p2,status='PENDING',provider_status=:p3,"
        "message=:p4,verified_successful=0,verified_at='',"
        "updated_at=datetime('now') WHERE foreign_transaction_id=:p5 AND "
        "status IN ('UNKNOWN','PENDING');",
        {ACheckoutId, AClientTransactionId, AProviderStatus, AMessage, AReference});
}

void TCardPaymentJournal::SetVerifiedState(const std::string &AReference,
                                           const std::string &ACheckoutId,
                                           const std::string &AClientTransactionId,
                                           const std::string &AStatus,
                                           const std::string &AProviderStatus,
                                           const std::string &AMessage, bool AVerified)
{
    // A blank (after TRIM) checkout or client id keeps the stored one, so a partial reply does not
    // erase it. The status is stored as given, with no guard on the current status. verified_at is
    // stamped only when the row is marked verified, and emptied otherwise.
    FStore.Sql().ExecSQL(SALES,
                         "UPDATE sumup_cloud_transactions SET checkout_id=CASE WHEN TRIM(:p1)='' "
                         "THEN checkout_id ELSE :p1 END,client_transaction_id=CASE WHEN "
                         "TRIM(:p2)='' THEN client_transaction_id ELSE :p2 END,status=:p3,"
                         "provider_status=:p4,message=:p5,verified_successful=:p6,"
                         "verified_at=CASE WHEN :p6=1 THEN datetime('now') ELSE '' END,"
                         "updated_at=datetime('now') WHERE foreign_transaction_id=:p7;",
                         {ACheckoutId, AClientTransactionId, AStatus, AProviderStatus, AMessage,
                          int32_t(AVerified ? 1 : 0), AReference});
}

void TCardPaymentJournal::SetUnknown(const std::string &AReference, const std::string &AMessage)
{
    // Sets the row to UNKNOWN whatever its current status, and clears verification so the row
    // counts as unfinished again.
    FStore.Sql().ExecSQL(SALES,
                         "UPDATE sumup_cloud_transactions SET status='UNKNOWN',message=:p1,"
                         "verified_successful=0,verified_at='',updated_at=datetime('now') "
                         "WHERE foreign_transaction_id=:p2;",
                         {AMessage, AReference});
}

void TCardPaymentJournal::SetCheckoutRefused(const std::string &AReference,
                                             const std::string &AMessage)
{
    // The guards repeat in the statement, so a row that moved on meanwhile stays as it is.
    FStore.Sql().ExecSQL(SALES,
                         "UPDATE sumup_cloud_transactions SET status='FAILED',message=:p1,"
                         "verified_successful=0,verified_at='',updated_at=datetime('now') "
                         "WHERE foreign_transaction_id=:p2 AND status='UNKNOWN' AND "
                         "TRIM(COALESCE(checkout_id,''))='';",
                         {AMessage, AReference});
}

bool TCardPaymentJournal::MarkTenderRecorded(int64_t ARowId)
{
    // The row counts only if it is a verified SUCCESSFUL one. When the update touched anything
    // other than exactly one row, false is returned without committing. A row already flagged
    // still matches and returns true again.
    TDbWriteScope Write(FStore, SALES);
    FStore.Sql().ExecSQLInTransaction(SALES,
                                      "UPDATE sumup_cloud_transactions SET tender_recorded=1,"
                                      "updated_at=datetime('now') WHERE id=:p1 AND "
                                      "status='SUCCESSFUL' AND verified_successful<>0;",
                                      {ARowId});
    if (FStore.Sql().QuerySalesTransactionInt64("SELECT changes();", {}, 0) != 1)
        return false;
    Write.Commit();
    return true;
}

// Returns a journal bound to this sales store's TStore; the object holds only that reference.
TCardPaymentJournal TSalesStore::CardPayments()
{
    return TCardPaymentJournal(FStore);
}
