// Age checks: one sales row per check, offered to the back office until it accepts them.
#include "uDbManager.h"
#include "uDbStockWrites.h"

#include <nlohmann/json.hpp>

namespace {

// Every statement in this unit uses the sales database.
constexpr TDbKind SALES = TDbKind::dbSales;

// Digits only, as the back office may send ids as numbers or as text.
bool ReadAcceptedId(const nlohmann::ordered_json &AValue, int64_t &AId)
{
    // An integer is turned into its decimal text so both forms go through the same digit check; a
    // negative integer keeps its '-' and is refused there, and a real, Boolean or null is refused
    // at once.
    std::string Text;
    if (AValue.is_number_integer())
        Text = AValue.dump();
    else if (AValue.is_string())
        Text = TrimText(AValue.get<std::string>());
    else
        return false;
    // Eighteen digits at most means the largest accepted value, 999,999,999,999,999,999, is below
    // the int64_t limit, so the loop below cannot overflow.
    if (Text.empty() || Text.size() > 18)
        return false;
    AId = 0;
    for (const char Char : Text) {
        if (Char < '0' || Char > '9')
            return false;
        AId = AId * 10 + (Char - '0');
    }
    // Zero is not a row id, so "0" or "000" reads as refused.
    return AId > 0;
}

// "yyyy-mm-dd hh:nn:ss" (UTC) as ISO 8601.
std::string IsoUtcText(const std::string &AStoredUtc)
{
    std::string Text = AStoredUtc;
    // Only the first blank becomes 'T'; text with no blank just gets "Z" appended.
    const size_t Blank = Text.find(' ');
    if (Blank != std::string::npos)
        Text[Blank] = 'T';
    return Text + "Z";
}

} // namespace

int64_t TDbManager::RecordAgeCheck(const TAgeCheckDetails &ADetails, int32_t AUserId,
                                   int32_t ABillId, const std::string &AUserName)
{
    // Both checks run before the atomic write starts, so a refusal throws with nothing to roll
    // back.
    const TDateTimeParts Today = Clock().NowLocal();
    std::string Error;
    if (!ValidateAgeCheck(ADetails, Today, Error))
        throw EPosError(Error);
    if (AUserId <= 0 || TrimText(AUserName).empty())
        throw EPosError("Sign on before recording an age check.");

    BeginAtomicWrite(SALES);
    try {
        // The insert and the rowid read share one transaction, so the id returned is this row's; a
        // bill id of zero or below is stored as 0.
        ExecSalesTransactionSQL(
            "INSERT INTO age_checks (date_of_birth,age_years,id_seen,id_type,id_number,outcome,"
            "user_id,user_name,local_bill_id) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9);",
            {FormatDateText(ADetails.DateOfBirth), AgeOnDate(ADetails.DateOfBirth, Today),
             ADetails.IdSeen, ADetails.IdType, TrimText(ADetails.IdNumber), ADetails.Outcome,
             AUserId, AUserName, ABillId > 0 ? ABillId : 0});
        const int64_t Id = QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
        CommitAtomicWrite(SALES);
        return Id;
    } catch (...) {
        // The rollback must not hide the original error, which is re-raised unchanged.
        RollbackQuietly(*this, SALES);
        throw;
    }
}

nlohmann::ordered_json TDbManager::BuildPendingAgeChecks()
{
    nlohmann::ordered_json Result = nlohmann::ordered_json::array();
    // At most 100 rows, oldest first; later rows are offered once these are accepted and lose
    // their pending flag.
    auto Query = OpenQuery(
        SALES, "SELECT * FROM age_checks WHERE sync_pending=1 ORDER BY id LIMIT 100;");
    for (; !Query->Eof(); Query->Next()) {
        nlohmann::ordered_json Row = nlohmann::ordered_json::object();
        Row["local_age_check_id"] = Query->AsInt64("id");
        Row["checked_at"] = IsoUtcText(Query->AsString("checked_at"));
        Row["date_of_birth"] = Query->AsString("date_of_birth");
        Row["age_years"] = Query->AsInt64("age_years");
        // The stored 0/1 becomes a JSON Boolean.
        Row["id_seen"] = Query->AsInt64("id_seen") != 0;
        Row["id_type"] = Query->AsString("id_type");
        Row["id_number"] = Query->AsString("id_number");
        Row["outcome"] = Query->AsString("outcome");
        Row["user_id"] = Query->AsInt64("user_id");
        Row["user_name"] = Query->AsString("user_name");
        Row["local_bill_id"] = Query->AsInt64("local_bill_id");
        Result.push_back(std::move(Row));
    }
    return Result;
}

void TDbManager::MarkAgeChecksAccepted(const nlohmann::ordered_json &AIds)
{
    // Each accepted id is committed by its own ExecSQL, so a failure part way keeps earlier marks;
    // ids that are malformed or match no row change nothing.
    if (!AIds.is_array())
        return;
    for (const auto &Element : AIds) {
        int64_t Id = 0;
        if (ReadAcceptedId(Element, Id))
            ExecSQL(SALES, "UPDATE age_checks SET sync_pending=0 WHERE id=:p1;", {Id});
    }
}
