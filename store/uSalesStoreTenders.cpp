// Tenders: money taken against a bill, the provider tender recorded once per reference, the
// audited cancellation of manual tenders, and the card-payment and booking tests around them.
#include "uBillRecords.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <cstdlib>
#include <exception>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// Provider, reference, code and caption are cut to these byte lengths after trimming, never
// refused for length. Two references that differ only beyond 200 bytes therefore become one
// reference in the idempotency lookup.
constexpr size_t MAX_PROVIDER_BYTES = 40;
constexpr size_t MAX_REFERENCE_BYTES = 200;
constexpr size_t MAX_TENDER_CODE_BYTES = 80;
constexpr size_t MAX_TENDER_CAPTION_BYTES = 160;
constexpr size_t MAX_ERROR_BYTES = 400;

// Amounts closer than this are one amount (rounding of the provider's minor units).
constexpr int64_t SAME_AMOUNT_TOLERANCE_RAW = 40;
// A paid amount or balance at or below this is nothing.
constexpr int64_t NOTHING_OWED_RAW = 40;

// BillHasUnresolvedSumUpPayment spells the table name out in its count query, so this constant
// only governs the table and column existence checks.
const char *const CARD_JOURNAL_TABLE = "sumup_cloud_transactions";
const char *const BOOKING_ARRIVALS_TABLE = "booking_arrivals";

// Used by CancelPartialTenders when the bill has a locked card payment, is an online order, or
// holds any tender that is not plain cash or cheque.
const char *const CANNOT_CANCEL_PROVIDER_TENDER =
    "A card, online or pending payment cannot be cancelled here. Resolve or refund it through "
    "its payment provider first.";

// One line, so the message fits the till's message box and the journal.
std::string SingleLineError(const std::string &AMessage)
{
    // SingleLineText flattens the message first, and the result is then cut to MAX_ERROR_BYTES on
    // a UTF-8 boundary.
    return Utf8Truncate(SingleLineText(AMessage), MAX_ERROR_BYTES);
}

// Holds the matching row read by AddExternalBillTenderIdempotent. The query's scope can then end
// before any insert runs on the same connection.
struct TFoundTender {
    int64_t Id = 0;
    int32_t BillId = 0;
    std::string TenderCode;
    std::string TenderCaption;
    Currency Amount;
};

} // namespace

// Returns the new tender's id. It returns 0 for a non-positive bill id, for an amount not above a
// default Currency, and while a card payment on the bill is unresolved. Nothing checks that the
// bill is still open.
int32_t TSalesStore::AddBillTender(int32_t ABillId, const std::string &ATenderCode,
                                   const std::string &ATenderCaption, Currency AAmount)
{
    if (ABillId <= 0 || AAmount <= Currency())
        return 0;
    // A card payment whose fate is open must settle first, or the bill could be paid twice.
    if (BillHasUnresolvedSumUpPayment(ABillId))
        return 0;
    Sql().ExecSQL(SALES,
                  "INSERT INTO bill_tenders (bill_id, tender_code, tender_caption, amount) "
                  "VALUES (:p1,:p2,:p3,:p4);",
                  {ABillId, ATenderCode, ATenderCaption, AAmount});
    // The connection is the main thread's alone, so its last row is this one.
    return static_cast<int32_t>(Sql().GetConn(SALES).LastInsertRowId());
}

// Returns true while the card journal holds a row for this bill that is PENDING or UNKNOWN in any
// letter case, or one that is verified successful but not yet recorded as a tender. Without the
// journal table the result is false.
bool TSalesStore::BillHasUnresolvedSumUpPayment(int32_t ABillId)
{
    if (ABillId <= 0 || !Sql().TableExists(SALES, CARD_JOURNAL_TABLE))
        return false;
    // Journals written before the column existed cannot tell a recorded payment apart.
    if (!Sql().ColumnExists(SALES, CARD_JOURNAL_TABLE, "tender_recorded"))
        return BillHasLockedSumUpPayment(ABillId);
    // Example: a row with status 'successful', verified_successful 1 and tender_recorded 0 counts
    // and blocks new tenders. Once tender_recorded is set, that row no longer counts.
    return Sql().QueryInteger(
               SALES,
               "SELECT COUNT(*) FROM sumup_cloud_transactions WHERE bill_id=:p1 AND "
               "(UPPER(status) IN ('PENDING','UNKNOWN') OR (UPPER(status)='SUCCESSFUL' "
               "AND verified_successful<>0 AND tender_recorded=0));",
               {ABillId}, 0) > 0;
}

// A repeat call with the same provider and reference returns true and the existing id, with
// AWasAdded false, if the details match. Different details produce an error. All three outputs are
// reset first, so a failure never leaves an earlier id behind.
bool TSalesStore::AddExternalBillTenderIdempotent(int32_t ABillId, const std::string &ATenderCode,
                                                  const std::string &ATenderCaption,
                                                  Currency AAmount, const std::string &AProvider,
                                                  const std::string &AExternalReference,
                                                  int64_t &ATenderId, bool &AWasAdded,
                                                  std::string &AError)
{
    ATenderId = 0;
    AWasAdded = false;
    AError.clear();
    // The provider is upper-cased before storing, so the UPPER(provider) lookup matches however
    // the caller spelled it.
    const std::string Provider = Utf8Truncate(UpperText(TrimText(AProvider)), MAX_PROVIDER_BYTES);
    const std::string Reference = Utf8Truncate(TrimText(AExternalReference), MAX_REFERENCE_BYTES);
    const std::string Code = Utf8Truncate(TrimText(ATenderCode), MAX_TENDER_CODE_BYTES);
    const std::string Caption = Utf8Truncate(TrimText(ATenderCaption), MAX_TENDER_CAPTION_BYTES);

    // The checks run in this order, and only the first failure's message is kept.
    if (ABillId <= 0)
        AError = "A valid bill is required.";
    else if (AAmount <= Currency())
        AError = "The tender amount must be greater than zero.";
    else if (Provider.empty())
        AError = "The payment provider is required.";
    else if (Reference.empty())
        AError = "The external payment reference is required.";
    else if (Code.empty())
        AError = "The tender code is required.";
    else if (Caption.empty())
        AError = "The tender caption is required.";
    if (!AError.empty())
        return false;

    // Every return before Commit leaves the write scope uncommitted. Any exception becomes a
    // single-line AError with AWasAdded false.
    try {
        TDbWriteScope Write(FStore, SALES);
        bool Found = false;
        TFoundTender Existing;
        {
            // The lookup ignores the bill. A provider reference identifies one tender across all
            // bills, so reusing it on another bill is an error.
            auto Query = Sql().OpenQuery(SALES,
                                         "SELECT id,bill_id,tender_code,tender_caption,amount FROM "
                                         "bill_tenders WHERE UPPER(provider)=:p1 AND "
                                         "external_reference=:p2 LIMIT 1;",
                                         {Provider, Reference});
            if (!Query->Eof()) {
                Found = true;
                Existing.Id = Query->AsInt64("id");
                Existing.BillId = Query->AsInteger("bill_id");
                Existing.TenderCode = Query->AsString("tender_code");
                Existing.TenderCaption = Query->AsString("tender_caption");
                Existing.Amount = FieldCurrency(*Query, "amount");
            }
        }

        if (Found) {
            ATenderId = Existing.Id;
            // The comparison uses raw Currency units. Example: a raw difference of 25 is the same
            // amount, while 41 exceeds SAME_AMOUNT_TOLERANCE_RAW and yields the mismatch error.
            const int64_t AmountDifference = std::llabs((Existing.Amount - AAmount).Raw());
            // Bill id must match exactly. Code and caption are compared without regard to letter
            // case, against the trimmed and truncated inputs.
            const bool SameTender = Existing.BillId == ABillId &&
                                    AmountDifference <= SAME_AMOUNT_TOLERANCE_RAW &&
                                    SameTextIgnoringCase(Existing.TenderCode, Code) &&
                                    SameTextIgnoringCase(Existing.TenderCaption, Caption);
            if (!SameTender)
                AError = "The external payment reference is already assigned to different "
                         "tender details.";
        } else if (Sql().QuerySalesTransactionInt64(
                       "SELECT COUNT(*) FROM bills WHERE id=:p1 AND UPPER(status)='OPEN';",
                       {ABillId}, 0) <= 0) {
            AError = "The bill is no longer open.";
        } else {
            Sql().ExecSQLInTransaction(
                SALES,
                "INSERT INTO bill_tenders (bill_id,tender_code,tender_caption,"
                "amount,provider,external_reference) "
                "VALUES (:p1,:p2,:p3,:p4,:p5,:p6);",
                {ABillId, Code, Caption, AAmount, Provider, Reference});
            // The id is read through the same transaction's query path as the insert, so
            // last_insert_rowid refers to this row.
            ATenderId = Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
            AWasAdded = ATenderId > 0;
            if (!AWasAdded)
                AError = "The SumUp tender could not be saved.";
        }

        if (!AError.empty())
            return false;
        // A matching existing tender also reaches here: nothing was written, and the call returns
        // true with AWasAdded false.
        Write.Commit();
        return true;
    } catch (const std::exception &E) {
        AWasAdded = false;
        AError = SingleLineError(E.what());
        return false;
    }
}

// Cancels every tender on the bill at once, never a single one. Each tender is first copied into
// tender_cancellation_audit with the cancelling user.
bool TSalesStore::CancelPartialTenders(int32_t ABillId, int32_t AUserId,
                                       const std::string &AUserName, std::string &AError)
{
    AError.clear();
    if (AUserId <= 0 || TrimText(AUserName).empty()) {
        AError = "Sign on before cancelling a tender.";
        return false;
    }

    try {
        TDbWriteScope Write(FStore, SALES);
        TPosBillSummary Bill;
        // The bill is loaded inside the write scope, so the status and amounts checked are the
        // ones the delete acts on.
        const bool BillFound = ABillId > 0 && LoadBillSummary(ABillId, Bill);
        if (!BillFound || !SameTextIgnoringCase(Bill.Status, "OPEN")) {
            AError = "Open a bill before cancelling a tender.";
        } else if (Bill.PaidAmount.Raw() <= NOTHING_OWED_RAW ||
                   Bill.BalanceDue.Raw() <= NOTHING_OWED_RAW) {
            AError = "This bill has no partial tender to cancel.";
        } else if (BillHasLockedSumUpPayment(ABillId) || IsOnlineOrderBill(ABillId) ||
                   Sql().QueryInteger(SALES,
                                      "SELECT COUNT(*) FROM bill_tenders WHERE bill_id=:p1 AND "
                                      "(TRIM(provider)<>'' OR TRIM(external_reference)<>'' OR "
                                      "UPPER(tender_code) NOT IN "
                                      "('CASH','TENDER_CASH','CHEQUE','TENDER_CHEQUE'));",
                                      {ABillId}, 0) > 0) {
            AError = CANNOT_CANCEL_PROVIDER_TENDER;
        }
        if (!AError.empty())
            return false;

        // The audit copy runs before the delete in the same transaction. Swapping the two would
        // audit nothing.
        Sql().ExecSQLInTransaction(SALES,
                                   "INSERT INTO tender_cancellation_audit (bill_id,tender_id,"
                                   "tender_code,tender_caption,amount,user_id,user_name) "
                                   "SELECT bill_id,id,tender_code,tender_caption,amount,:p1,:p2 "
                                   "FROM bill_tenders WHERE bill_id=:p3;",
                                   {AUserId, AUserName, ABillId});
        Sql().ExecSQLInTransaction(SALES, "DELETE FROM bill_tenders WHERE bill_id=:p1;", {ABillId});
        Write.Commit();
        return true;
    } catch (const std::exception &E) {
        // This message is not passed through SingleLineError, so it keeps the exception text at
        // full length.
        AError = std::string("The tender could not be cancelled: ") + E.what();
        return false;
    }
}

TPosBillTenderArray TSalesStore::LoadBillTenders(int32_t ABillId)
{
    TPosBillTenderArray Result;
    // Ordered by id, which is the order the tenders were inserted.
    auto Query =
        Sql().OpenQuery(SALES,
                        "SELECT id, bill_id, tender_code, tender_caption, amount, created_at "
                        "FROM bill_tenders WHERE bill_id=:p1 ORDER BY id;",
                        {ABillId});
    for (; !Query->Eof(); Query->Next()) {
        TPosBillTender Tender;
        Tender.Id = Query->AsInteger("id");
        Tender.BillId = Query->AsInteger("bill_id");
        Tender.TenderCode = Query->AsString("tender_code");
        Tender.TenderCaption = Query->AsString("tender_caption");
        Tender.Amount = FieldCurrency(*Query, "amount");
        Tender.CreatedAt = Query->AsString("created_at");
        Result.push_back(std::move(Tender));
    }
    return Result;
}

Currency TSalesStore::BillBookingDeposit(int32_t ABillId)
{
    // Sums only tenders coded TENDER_BOOKING_DEPOSIT. A bill with none yields zero.
    return Sql().QueryCurrency(
        SALES,
        "SELECT COALESCE(SUM(amount),0) FROM bill_tenders WHERE bill_id=:p1 AND "
        "tender_code='TENDER_BOOKING_DEPOSIT';",
        {ABillId}, Currency());
}

bool TSalesStore::BillHasBookingArrival(int32_t ABillId, bool APendingOnly)
{
    // The booking flow creates its table on first use; without it no bill has an arrival.
    if (ABillId <= 0 || !Sql().TableExists(SALES, BOOKING_ARRIVALS_TABLE))
        return false;
    // Only fixed text is appended to the statement; the bill id always stays a bound parameter.
    // With APendingOnly, only arrivals in state PENDING count.
    std::string Statement = "SELECT COUNT(*) FROM booking_arrivals WHERE bill_id=:p1";
    if (APendingOnly)
        Statement += " AND state='PENDING'";
    Statement += ";";
    return Sql().QueryInteger(SALES, Statement, {ABillId}, 0) > 0;
}
