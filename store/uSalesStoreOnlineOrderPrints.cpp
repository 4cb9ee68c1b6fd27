// Online orders after import: the kitchen ticket's print state, the outcomes owed to the back
// office, and what the till asks about an online bill. Each update is guarded by the state it
// expects, so a claim, a finish and a manual reprint never overwrite one another.
#include "uOnlineOrderJson.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

constexpr TDbKind SALES = TDbKind::dbSales;

// Stored texts may hold bytes that are not UTF-8 (written by other tools); the request must
// still serialise, so such bytes become U+FFFD.
std::string ValidUtf8(const std::string &AText)
{
    // The dump is only a test: with the default strict error handler, nlohmann::json throws
    // type_error when a string holds bytes that are not UTF-8, and text that dumps cleanly is
    // returned unchanged.
    try {
        TJson(AText).dump();
        return AText;
    } catch (const TJson::type_error &) {
    }
    // The replace handler turns each invalid byte sequence into U+FFFD, and ensure_ascii=false
    // keeps valid characters as raw UTF-8; parsing the quoted result back removes the quotes and
    // escapes and leaves the repaired text.
    const std::string Quoted = TJson(AText).dump(-1, ' ', false, TJson::error_handler_t::replace);
    return TJson::parse(Quoted).get<std::string>();
}

// Shared by IsPrepaidOnlineBill and OnlinePaymentCaption so both treat the same tenders as online:
// only positive amounts count, and the code is upper-cased first, so 'online' and 'Tender_Online'
// match too.
const char SQL_ONLINE_TENDER_FILTER[] = "FROM bill_tenders WHERE bill_id=:p1 AND amount>0 AND "
                                        "UPPER(tender_code) IN ('ONLINE','TENDER_ONLINE')";

} // namespace

bool TSalesStore::ClaimPendingOnlineOrderPrint(int64_t &ABillId, std::string &AOrderKey)
{
    // Cleared first so that a false return from an empty queue leaves 0 and an empty key; a false
    // return after the state check still leaves the key and bill filled in.
    ABillId = 0;
    AOrderKey.clear();
    {
        // Takes the oldest received order that has a bill, with ties broken by order key.
        // Rejections are stored with local_bill_id 0, so they never reach the printer. The query
        // is scoped so that it is closed before the update runs.
        auto Query =
            Sql().OpenQuery(SALES, "SELECT order_key,local_bill_id FROM online_order_receipts "
                                   "WHERE status='RECEIVED' AND print_state='PENDING' AND "
                                   "local_bill_id>0 ORDER BY received_at,order_key LIMIT 1;");
        if (Query->Eof())
            return false;
        AOrderKey = Query->AsString("order_key");
        ABillId = Query->AsInt64("local_bill_id");
    }
    // Committed at once: a claim survives a crash while its ticket prints.
    Sql().ExecSQL(
        SALES,
        "UPDATE online_order_receipts SET print_state='ATTEMPTING',print_message='Kitchen "
        "ticket printing started; outcome is not yet confirmed.',updated_at=datetime('now') "
        "WHERE order_key=:p1 AND print_state='PENDING';",
        {AOrderKey});
    // The result comes from reading the row again, not from the update. If the row left PENDING
    // for another state before the guarded update, the update changes nothing and this returns
    // false.
    return Sql().QueryString(SALES,
                             "SELECT print_state FROM online_order_receipts WHERE order_key=:p1 "
                             "LIMIT 1;",
                             {AOrderKey}, "") == "ATTEMPTING";
}

void TSalesStore::FinishOnlineOrderPrint(const std::string &AOrderKey, bool APrinted,
                                         const std::string &AMessage)
{
    // A blank key would match no row, so the call returns before touching the database.
    if (TrimText(AOrderKey).empty())
        return;
    // Only an ATTEMPTING row is finished, whether it came from an automatic claim or a manual
    // reprint. The text replaces print_message and is added to the running message after a space:
    // "Stored as bill 12." becomes "Stored as bill 12. <text>". ack_pending=1 queues the changed
    // outcome for the back office.
    Sql().ExecSQL(SALES,
                  "UPDATE online_order_receipts SET print_state=:p1,print_message=:p2,"
                  "message=CASE WHEN message='' THEN :p2 ELSE message || ' ' || :p2 END,"
                  "ack_pending=1,updated_at=datetime('now') WHERE order_key=:p3 AND "
                  "print_state='ATTEMPTING';",
                  {APrinted ? "PRINTED" : "FAILED", OnlineOrderMessage(AMessage), AOrderKey});
}

std::string TSalesStore::ManualOnlineOrderPrintWarning(int64_t ABillId)
{
    if (ABillId <= 0)
        return "";
    // Prefers the print-specific message and falls back to the order's message when print_message
    // is empty. Returns an empty string when the bill has no failed or unknown received print.
    return Sql().QueryString(
        SALES,
        "SELECT COALESCE(NULLIF(print_message,''),message) FROM "
        "online_order_receipts WHERE local_bill_id=:p1 AND status='RECEIVED' AND "
        "print_state IN ('FAILED','FAILED_UNKNOWN') LIMIT 1;",
        {ABillId}, "");
}

bool TSalesStore::BeginManualOnlineOrderPrint(int64_t ABillId, std::string &AOrderKey)
{
    AOrderKey.clear();
    if (ABillId <= 0)
        return false;
    // Looks up a received order on this bill whose print failed or whose outcome is unknown; any
    // other state leaves the key empty and returns false.
    AOrderKey =
        Sql().QueryString(SALES,
                          "SELECT order_key FROM online_order_receipts WHERE local_bill_id=:p1 "
                          "AND status='RECEIVED' AND print_state IN ('FAILED','FAILED_UNKNOWN') "
                          "LIMIT 1;",
                          {ABillId}, "");
    if (AOrderKey.empty())
        return false;
    // Guarded by the same states as the lookup, so a row that changed in between is left alone.
    // ATTEMPTING is the only state FinishOnlineOrderPrint accepts, so that call can later record
    // this reprint's outcome. The reprint note is also appended to the message and queued for
    // acknowledgement.
    Sql().ExecSQL(
        SALES,
        "UPDATE online_order_receipts SET print_state='ATTEMPTING',print_message=:p1,"
        "message=CASE WHEN message='' THEN :p1 ELSE message || ' ' || :p1 END,"
        "ack_pending=1,updated_at=datetime('now') WHERE order_key=:p2 AND "
        "status='RECEIVED' AND print_state IN ('FAILED','FAILED_UNKNOWN');",
        {"Manual kitchen ticket reprint started; outcome is not yet confirmed.", AOrderKey});
    // True only when the row reads ATTEMPTING afterwards, compared without regard to case.
    return SameTextIgnoringCase(Sql().QueryString(SALES,
                                                  "SELECT print_state FROM online_order_receipts "
                                                  "WHERE order_key=:p1 LIMIT 1;",
                                                  {AOrderKey}, ""),
                                "ATTEMPTING");
}

std::string TSalesStore::ConsumeUnknownOnlinePrintWarnings()
{
    std::vector<std::string> Keys;
    std::string Result;
    {
        // The reference is the bill's external order number when it is not empty, otherwise the
        // confirmation code. Unlike the manual-print queries, this one does not filter on status.
        // The results are collected before any update, and the scope closes the query first.
        auto Query = Sql().OpenQuery(
            SALES, "SELECT r.order_key,COALESCE(NULLIF(b.external_order_number,''),"
                   "r.confirmation_code) AS order_reference FROM online_order_receipts r "
                   "LEFT JOIN bills b ON b.id=r.local_bill_id WHERE "
                   "r.print_state='FAILED_UNKNOWN' ORDER BY r.received_at,r.order_key;");
        for (; !Query->Eof(); Query->Next()) {
            const std::string Key = Query->AsString("order_key");
            std::string Reference = TrimText(Query->AsString("order_reference"));
            // A row with neither reference still gets a warning, named by its order key.
            if (Reference.empty())
                Reference = Key;
            AppendOnlineLine(Result, "Online order " + Reference +
                                         ": the previous automatic print outcome is unknown. "
                                         "The order remains in Open Bills and will not be "
                                         "printed again automatically.");
            Keys.push_back(Key);
        }
    }
    // Each row is demoted to FAILED so that its warning appears once. FAILED still satisfies
    // ManualOnlineOrderPrintWarning and BeginManualOnlineOrderPrint, so the bill can still be
    // reprinted by hand. The guard skips any row whose state changed after it was listed.
    for (const std::string &Key : Keys)
        Sql().ExecSQL(
            SALES,
            "UPDATE online_order_receipts SET print_state='FAILED',updated_at=datetime('now') "
            "WHERE order_key=:p1 AND print_state='FAILED_UNKNOWN';",
            {Key});
    return TrimText(Result);
}

nlohmann::ordered_json TSalesStore::BuildOnlineOrderAcknowledgements()
{
    TJson Result = TJson::array();
    // At most 100 outcomes per batch, oldest update first, so a long backlog goes up over several
    // batches.
    auto Query = Sql().OpenQuery(SALES, "SELECT order_key,status,local_bill_id,message FROM "
                                        "online_order_receipts WHERE ack_pending<>0 "
                                        "ORDER BY updated_at,order_key LIMIT 100;");
    for (; !Query->Eof(); Query->Next()) {
        TJson Element = TJson::object();
        // Each text is repaired so that the request can be serialised.
        // MarkOnlineOrderAcknowledgementsAccepted repairs the stored values the same way before
        // comparing them with what was sent.
        Element["order_key"] = ValidUtf8(Query->AsString("order_key"));
        Element["status"] = ValidUtf8(Query->AsString("status"));
        Element["local_bill_id"] = Query->AsInt64("local_bill_id");
        Element["message"] = ValidUtf8(Query->AsString("message"));
        Result.push_back(std::move(Element));
    }
    return Result;
}

void TSalesStore::MarkOnlineOrderAcknowledgementsAccepted(const nlohmann::ordered_json &AData,
                                                          const nlohmann::ordered_json &ASent)
{
    if (!AData.is_array() || !ASent.is_array())
        return;
    for (const TJson &Element : AData) {
        std::string Key;
        try {
            // The element is wrapped as field "k" so that OnlineJsonText can read it. An element
            // it refuses is skipped, as is a blank key.
            Key = TrimText(OnlineJsonText(TJson::object({{"k", Element}}), "k", ""));
        } catch (const EOnlineOrderRefused &) {
            continue;
        }
        if (Key.empty())
            continue;
        // Only the outcome that went up may be cleared: one recorded since goes up again.
        const TJson *Sent = nullptr;
        // No break: if several sent entries share the key, the last one is compared.
        for (const TJson &Candidate : ASent)
            if (Candidate.is_object() && Candidate.value("order_key", "") == Key)
                Sent = &Candidate;
        if (!Sent)
            continue;
        std::string Status;
        int64_t BillId = 0;
        std::string Message;
        std::string StoredKey;
        {
            // The row is read afresh, because its outcome may have changed since the batch was
            // built.
            auto Query = Sql().OpenQuery(SALES,
                                         "SELECT order_key,status,local_bill_id,message FROM "
                                         "online_order_receipts WHERE order_key=:p1 LIMIT 1;",
                                         {Key});
            if (Query->Eof())
                continue;
            StoredKey = Query->AsString("order_key");
            Status = Query->AsString("status");
            BillId = Query->AsInt64("local_bill_id");
            Message = Query->AsString("message");
        }
        // The stored values are repaired before comparing because the sent copy was repaired. A
        // missing local_bill_id in the sent copy reads as -1 and so does not match a stored 0 or
        // positive bill id. Any difference leaves ack_pending set, so the newer outcome goes up
        // again.
        if (ValidUtf8(Status) != Sent->value("status", "") ||
            BillId != Sent->value("local_bill_id", int64_t(-1)) ||
            ValidUtf8(Message) != Sent->value("message", ""))
            continue;
        // The update compares the raw stored values rather than the repaired ones, so it matches
        // the row exactly. A change made between the read and this update makes it match nothing,
        // and the row stays pending.
        Sql().ExecSQL(SALES,
                      "UPDATE online_order_receipts SET ack_pending=0,updated_at=datetime('now') "
                      "WHERE order_key=:p1 AND status=:p2 AND local_bill_id=:p3 AND message=:p4;",
                      {StoredKey, Status, BillId, Message});
    }
}

bool TSalesStore::IsPrepaidOnlineBill(int32_t ABillId)
{
    // A bill counts as prepaid only when it is an online order bill and has at least one positive
    // online tender; the count query is skipped when the first test fails.
    return IsOnlineOrderBill(ABillId) &&
           Sql().QueryInteger(SALES,
                              std::string("SELECT COUNT(*) ") + SQL_ONLINE_TENDER_FILTER + ";",
                              {ABillId}, 0) > 0;
}

std::string TSalesStore::OnlinePaymentCaption(int32_t ABillId)
{
    // Uses the caption of the earliest online tender by id, trimmed; without one, or with a blank
    // caption, it falls back to "Online payment". This does not check whether the bill is an
    // online order.
    const std::string Caption = TrimText(Sql().QueryString(
        SALES,
        std::string("SELECT tender_caption ") + SQL_ONLINE_TENDER_FILTER + " ORDER BY id LIMIT 1;",
        {ABillId}, ""));
    return Caption.empty() ? "Online payment" : Caption;
}
