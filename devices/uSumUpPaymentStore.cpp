#include "uSumUpPaymentStore.h"

#include "uDbManager.h"
#include "uSumUpRoutines.h"

#include <functional>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

const char *const SELECT_ROW =
    "SELECT id,bill_id,bill_no,amount_minor,currency,minor_unit,foreign_transaction_id,"
    "COALESCE(checkout_id,'') AS checkout_id,"
    "COALESCE(client_transaction_id,'') AS client_transaction_id,status,provider_status,message,"
    "verified_successful,tender_recorded,created_at,updated_at,verified_at "
    "FROM sumup_cloud_transactions WHERE ";

const char *const RECORD_NOT_FOUND = "The local SumUp payment record could not be found.";

bool LoadWhere(TDbManager &ADb, const std::string &ACondition, const TDbParam &AParam,
               TSumUpPaymentRecord &ARecord)
{
    ARecord = TSumUpPaymentRecord();
    auto Query =
        ADb.OpenQuery(SALES, SELECT_ROW + ACondition + " ORDER BY id DESC LIMIT 1;", {AParam});
    if (Query->Eof())
        return false;
    ARecord.Id = Query->AsInt64("id");
    ARecord.BillId = Query->AsInteger("bill_id");
    ARecord.BillNo = Query->AsInteger("bill_no");
    ARecord.AmountMinor = Query->AsInt64("amount_minor");
    ARecord.Currency = Query->AsString("currency");
    ARecord.MinorUnit = Query->AsInteger("minor_unit");
    ARecord.ForeignTransactionId = Query->AsString("foreign_transaction_id");
    ARecord.CheckoutId = Query->AsString("checkout_id");
    ARecord.ClientTransactionId = Query->AsString("client_transaction_id");
    ARecord.State = DbTextToState(Query->AsString("status"));
    ARecord.ProviderStatus = Query->AsString("provider_status");
    ARecord.MessageText = Query->AsString("message");
    ARecord.VerifiedSuccessful = Query->AsInt64("verified_successful") != 0;
    ARecord.TenderRecorded = Query->AsInt64("tender_recorded") != 0;
    ARecord.CreatedAt = Query->AsString("created_at");
    ARecord.UpdatedAt = Query->AsString("updated_at");
    ARecord.VerifiedAt = Query->AsString("verified_at");
    return true;
}

bool IsFinal(const TSumUpPaymentRecord &ARecord)
{
    return (ARecord.State == supsSuccessful && ARecord.VerifiedSuccessful) ||
           ARecord.State == supsFailed || ARecord.State == supsCancelled;
}

std::string DatabaseError(const std::exception &AError)
{
    return CleanSingleLine(AError.what(), 500);
}

// What a change does with the row it was given.
enum class TRowChange { Refused, Unchanged, Written };

// One change to the journal row saved under the reference: the row is read (ANotFound when
// there is none), AChange checks it and writes (setting AError when it refuses), and a written
// row is read back into ARecord (ANotReloaded when it cannot be). A database failure leaves
// ARecord empty with the failure's text in AError.
bool ChangeRow(TSumUpDbPaymentStore &AStore, const std::string &AForeignTransactionId,
               const char *ANotFound, const char *ANotReloaded, TSumUpPaymentRecord &ARecord,
               std::string &AError,
               const std::function<TRowChange(const TSumUpPaymentRecord &AExisting)> &AChange)
{
    const std::string Reference = TrimText(AForeignTransactionId);
    ARecord = TSumUpPaymentRecord();
    AError.clear();
    try {
        AStore.EnsureSchema();
        TSumUpPaymentRecord Existing;
        if (!AStore.LoadByForeignReference(Reference, Existing)) {
            AError = ANotFound;
            return false;
        }
        switch (AChange(Existing)) {
        case TRowChange::Refused:
            return false;
        case TRowChange::Unchanged:
            ARecord = Existing;
            return true;
        case TRowChange::Written:
            break;
        }
        if (!AStore.LoadByForeignReference(Reference, ARecord)) {
            AError = ANotReloaded;
            return false;
        }
        return true;
    } catch (const std::exception &Error) {
        ARecord = TSumUpPaymentRecord();
        AError = DatabaseError(Error);
        return false;
    }
}

std::string VerifiedStateMessage(TSumUpPaymentState AState)
{
    switch (AState) {
    case supsSuccessful:
        return "SumUp verified the payment as successful.";
    case supsFailed:
        return "SumUp reported that the payment failed.";
    case supsCancelled:
        return "SumUp reported that the payment was cancelled.";
    case supsPending:
        return "SumUp payment is still pending.";
    default:
        return "SumUp returned an unrecognised payment status; verification is required.";
    }
}

} // namespace

TSumUpDbPaymentStore::TSumUpDbPaymentStore(TDbManager *ADb) : FDb(ADb)
{
    if (!FDb)
        throw EPosError("The SumUp payment database is unavailable.");
}

void TSumUpDbPaymentStore::EnsureSchema()
{
    if (FSchemaReady)
        return;
    FDb->ExecDirect(SALES,
                    "CREATE TABLE IF NOT EXISTS sumup_cloud_transactions ("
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
    bool HasTenderRecorded = false;
    {
        auto Query = FDb->OpenQuery(SALES, "PRAGMA table_info(sumup_cloud_transactions);");
        for (; !Query->Eof(); Query->Next())
            if (SameTextIgnoringCase(Query->AsString("name"), "tender_recorded"))
                HasTenderRecorded = true;
    }
    if (!HasTenderRecorded)
        FDb->ExecDirect(SALES, "ALTER TABLE sumup_cloud_transactions ADD COLUMN tender_recorded "
                               "INTEGER NOT NULL DEFAULT 0;");
    FDb->ExecDirect(SALES, "CREATE INDEX IF NOT EXISTS idx_sumup_cloud_bill ON "
                           "sumup_cloud_transactions(bill_id, created_at);");
    FDb->ExecDirect(SALES, "CREATE INDEX IF NOT EXISTS idx_sumup_cloud_recoverable ON "
                           "sumup_cloud_transactions(status, updated_at);");
    FSchemaReady = true;
}

bool TSumUpDbPaymentStore::BeginPayment(int32_t ABillId, int32_t ABillNo, int64_t AAmountMinor,
                                        const std::string &ACurrency, int32_t AMinorUnit,
                                        const std::string &AForeignTransactionId,
                                        TSumUpPaymentRecord &ARecord, bool &AWasCreated,
                                        std::string &AError)
{
    const std::string Reference = TrimText(AForeignTransactionId);
    ARecord = TSumUpPaymentRecord();
    AWasCreated = false;
    AError.clear();
    if (ABillId <= 0)
        AError = "A valid bill is required for SumUp payment.";
    else if (AAmountMinor <= 0)
        AError = "The SumUp payment amount must be greater than zero.";
    else if (Reference.empty())
        AError = "The SumUp foreign transaction id is missing.";
    else if (AMinorUnit < 0 || AMinorUnit > 4)
        AError = "The SumUp currency minor unit is invalid.";
    if (!AError.empty())
        return false;
    const std::string Currency = NormalizeCurrency(ACurrency);
    try {
        EnsureSchema();
        TSumUpPaymentRecord Existing;
        if (LoadByForeignReference(Reference, Existing)) {
            if (Existing.BillId != ABillId || Existing.AmountMinor != AAmountMinor ||
                !SameTextIgnoringCase(Existing.Currency, Currency) ||
                Existing.MinorUnit != AMinorUnit) {
                AError = "That SumUp payment reference is already assigned to different bill "
                         "details.";
                return false;
            }
            ARecord = Existing;
            return true;
        }
        if (LoadUnfinishedForBill(ABillId, Existing)) {
            ARecord = Existing;
            AError = "This bill already has a SumUp payment that must be recovered before "
                     "taking another payment.";
            return false;
        }
        FDb->ExecSQL(SALES,
                     "INSERT OR IGNORE INTO sumup_cloud_transactions (bill_id,bill_no,provider,"
                     "amount_minor,currency,minor_unit,foreign_transaction_id,status,message,"
                     "updated_at) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,'UNKNOWN',"
                     "'Checkout request not yet accepted.',datetime('now'));",
                     {ABillId, ABillNo, "SUMUP_CLOUD", AAmountMinor, Currency, AMinorUnit,
                      Reference});
        const int32_t Changed = FDb->QueryInteger(SALES, "SELECT changes();", {}, 0);
        if (!LoadByForeignReference(Reference, ARecord)) {
            AError = "The pending SumUp payment could not be saved.";
            return false;
        }
        if (ARecord.BillId != ABillId || ARecord.AmountMinor != AAmountMinor) {
            AError = "The SumUp payment reference was saved with different bill details.";
            return false;
        }
        AWasCreated = Changed == 1;
        return true;
    } catch (const std::exception &Error) {
        AError = DatabaseError(Error);
        return false;
    }
}

bool TSumUpDbPaymentStore::RecordCheckoutAccepted(const std::string &AForeignTransactionId,
                                                  const TSumUpCheckout &ACheckout,
                                                  TSumUpPaymentRecord &ARecord,
                                                  std::string &AError)
{
    const std::string CheckoutId = TrimText(ACheckout.CheckoutId);
    const std::string ClientTransactionId = TrimText(ACheckout.ClientTransactionId);
    return ChangeRow(
        *this, AForeignTransactionId, RECORD_NOT_FOUND,
        "The accepted SumUp checkout could not be reloaded.", ARecord, AError,
        [&](const TSumUpPaymentRecord &AExisting) {
            if (CheckoutId.empty() || ClientTransactionId.empty()) {
                AError = "SumUp did not return all checkout identifiers.";
                return TRowChange::Refused;
            }
            if ((!AExisting.CheckoutId.empty() &&
                 !SameTextIgnoringCase(AExisting.CheckoutId, CheckoutId)) ||
                (!AExisting.ClientTransactionId.empty() &&
                 AExisting.ClientTransactionId != ClientTransactionId)) {
                AError = "The SumUp checkout identifiers conflict with the saved payment.";
                return TRowChange::Refused;
            }
            FDb->ExecSQL(SALES,
                         "UPDATE sumup_cloud_transactions SET checkout_id=:p1,"
                         "client_transaction_id=:p2,status='PENDING',provider_status=:p3,"
                         "message=:p4,verified_successful=0,verified_at='',"
                         "updated_at=datetime('now') WHERE foreign_transaction_id=:p5 AND "
                         "status IN ('UNKNOWN','PENDING');",
                         {CheckoutId, ClientTransactionId, TrimText(ACheckout.ProviderStatus),
                          "Checkout accepted; awaiting verified payment status.",
                          AExisting.ForeignTransactionId});
            return TRowChange::Written;
        });
}

bool TSumUpDbPaymentStore::RecordVerifiedState(const std::string &AForeignTransactionId,
                                               const TSumUpCheckout &ACheckout,
                                               TSumUpPaymentRecord &ARecord, std::string &AError)
{
    const std::string CheckoutId = TrimText(ACheckout.CheckoutId);
    const std::string ClientTransactionId = TrimText(ACheckout.ClientTransactionId);
    return ChangeRow(
        *this, AForeignTransactionId, RECORD_NOT_FOUND,
        "The verified SumUp status could not be reloaded.", ARecord, AError,
        [&](const TSumUpPaymentRecord &AExisting) {
            if (!AExisting.CheckoutId.empty() && !CheckoutId.empty() &&
                !SameTextIgnoringCase(AExisting.CheckoutId, CheckoutId)) {
                AError = "The SumUp status belongs to a different checkout.";
                return TRowChange::Refused;
            }
            if (!AExisting.ClientTransactionId.empty() && !ClientTransactionId.empty() &&
                !SameTextIgnoringCase(AExisting.ClientTransactionId, ClientTransactionId)) {
                AError = "The SumUp status belongs to a different client transaction.";
                return TRowChange::Refused;
            }
            if (IsFinal(AExisting))
                return TRowChange::Unchanged;
            const bool Verified = ACheckout.State == supsSuccessful;
            std::string Message = CleanSingleLine(ACheckout.MessageText, 500);
            if (Message.empty())
                Message = VerifiedStateMessage(ACheckout.State);
            FDb->ExecSQL(SALES,
                         "UPDATE sumup_cloud_transactions SET checkout_id=CASE WHEN TRIM(:p1)='' "
                         "THEN checkout_id ELSE :p1 END,client_transaction_id=CASE WHEN "
                         "TRIM(:p2)='' THEN client_transaction_id ELSE :p2 END,status=:p3,"
                         "provider_status=:p4,message=:p5,verified_successful=:p6,"
                         "verified_at=CASE WHEN :p6=1 THEN datetime('now') ELSE '' END,"
                         "updated_at=datetime('now') WHERE foreign_transaction_id=:p7;",
                         {CheckoutId, ClientTransactionId, SumUpPaymentStateText(ACheckout.State),
                          TrimText(ACheckout.ProviderStatus), Message,
                          int32_t(Verified ? 1 : 0), AExisting.ForeignTransactionId});
            return TRowChange::Written;
        });
}

bool TSumUpDbPaymentStore::MarkUnknown(const std::string &AForeignTransactionId,
                                       const std::string &AMessage, TSumUpPaymentRecord &ARecord,
                                       std::string &AError)
{
    return ChangeRow(
        *this, AForeignTransactionId, RECORD_NOT_FOUND,
        "The unknown SumUp status could not be reloaded.", ARecord, AError,
        [&](const TSumUpPaymentRecord &AExisting) {
            if (AExisting.State == supsSuccessful || AExisting.State == supsFailed ||
                AExisting.State == supsCancelled)
                return TRowChange::Unchanged;
            std::string Message = CleanSingleLine(AMessage, 500);
            if (Message.empty())
                Message = "The SumUp payment outcome is unknown and must be checked.";
            FDb->ExecSQL(SALES,
                         "UPDATE sumup_cloud_transactions SET status='UNKNOWN',message=:p1,"
                         "verified_successful=0,verified_at='',updated_at=datetime('now') "
                         "WHERE foreign_transaction_id=:p2;",
                         {Message, AExisting.ForeignTransactionId});
            return TRowChange::Written;
        });
}

bool TSumUpDbPaymentStore::MarkCheckoutRefused(const std::string &AForeignTransactionId,
                                               const std::string &AMessage,
                                               TSumUpPaymentRecord &ARecord, std::string &AError)
{
    return ChangeRow(
        *this, AForeignTransactionId, RECORD_NOT_FOUND,
        "The refused SumUp checkout could not be reloaded.", ARecord, AError,
        [&](const TSumUpPaymentRecord &AExisting) {
            if (AExisting.State != supsUnknown || !TrimText(AExisting.CheckoutId).empty()) {
                // The caller is shown the row that stays as it was.
                ARecord = AExisting;
                AError = "Only a SumUp payment that never reached a checkout can be marked as "
                         "refused.";
                return TRowChange::Refused;
            }
            std::string Message = CleanSingleLine(AMessage, 500);
            if (Message.empty())
                Message = "SumUp did not accept the checkout request.";
            // The guards repeat in the statement, so a row that moved on meanwhile stays as it
            // is.
            FDb->ExecSQL(SALES,
                         "UPDATE sumup_cloud_transactions SET status='FAILED',message=:p1,"
                         "verified_successful=0,verified_at='',updated_at=datetime('now') "
                         "WHERE foreign_transaction_id=:p2 AND status='UNKNOWN' AND "
                         "TRIM(COALESCE(checkout_id,''))='';",
                         {Message, AExisting.ForeignTransactionId});
            return TRowChange::Written;
        });
}

bool TSumUpDbPaymentStore::MarkTenderRecorded(const std::string &AForeignTransactionId,
                                              TSumUpPaymentRecord &ARecord, std::string &AError)
{
    const char *const NOT_SAVED = "The verified SumUp tender marker could not be saved.";
    const bool Changed = ChangeRow(
        *this, AForeignTransactionId, "The verified SumUp payment could not be found.", NOT_SAVED,
        ARecord, AError, [&](const TSumUpPaymentRecord &AExisting) {
            if (!CanFinalizeBill(AExisting)) {
                AError = "SumUp has not verified this payment as successful.";
                return TRowChange::Refused;
            }
            TDbWriteScope Write(*FDb, SALES);
            FDb->ExecSQLInTransaction(SALES,
                                      "UPDATE sumup_cloud_transactions SET tender_recorded=1,"
                                      "updated_at=datetime('now') WHERE id=:p1 AND "
                                      "status='SUCCESSFUL' AND verified_successful<>0;",
                                      {AExisting.Id});
            if (FDb->QuerySalesTransactionInt64("SELECT changes();", {}, 0) != 1) {
                AError = "The verified SumUp tender marker did not update exactly one "
                         "payment.";
                return TRowChange::Refused;
            }
            Write.Commit();
            return TRowChange::Written;
        });
    if (Changed && !ARecord.TenderRecorded) {
        AError = NOT_SAVED;
        return false;
    }
    return Changed;
}

bool TSumUpDbPaymentStore::LoadByForeignReference(const std::string &AForeignTransactionId,
                                                  TSumUpPaymentRecord &ARecord)
{
    EnsureSchema();
    return LoadWhere(*FDb, "foreign_transaction_id=:p1", TrimText(AForeignTransactionId),
                     ARecord);
}

bool TSumUpDbPaymentStore::LoadUnfinishedForBill(int32_t ABillId, TSumUpPaymentRecord &ARecord)
{
    EnsureSchema();
    return LoadWhere(*FDb,
                     "bill_id=:p1 AND (status IN ('PENDING','UNKNOWN') OR "
                     "(status='SUCCESSFUL' AND verified_successful<>0 AND tender_recorded=0))",
                     ABillId, ARecord);
}

bool TSumUpDbPaymentStore::LoadLatestVerifiedForBill(int32_t ABillId,
                                                     TSumUpPaymentRecord &ARecord)
{
    EnsureSchema();
    return LoadWhere(*FDb, "bill_id=:p1 AND status='SUCCESSFUL' AND verified_successful<>0",
                     ABillId, ARecord);
}

bool TSumUpDbPaymentStore::CanFinalizeBill(const TSumUpPaymentRecord &ARecord) const
{
    return SumUpStateAllowsBillFinalization(ARecord.State, ARecord.VerifiedSuccessful);
}
