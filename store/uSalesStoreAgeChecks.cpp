// Age checks: one sales row per check, offered to the back office until it accepts them.
#include "uBillRecords.h"
#include "uSalesStore.h"
#include "uStockUnits.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <nlohmann/json.hpp>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

// "yyyy-mm-dd hh:nn:ss" (UTC) as ISO 8601.
std::string IsoUtcText(const std::string &AStoredUtc)
{
    std::string Text = AStoredUtc;
    // Only the first blank becomes 'T', so "yyyy-mm-dd hh:nn:ss" turns into
    // "yyyy-mm-ddThh:nn:ssZ", and a text without a blank just gains the trailing Z.
    const size_t Blank = Text.find(' ');
    if (Blank != std::string::npos)
        Text[Blank] = 'T';
    return Text + "Z";
}

nlohmann::ordered_json AgeCheckObject(const TSqlQuery &AQuery)
{
    // Members are added in a fixed order, and MarkAgeChecksAccepted builds this same object again
    // from the current row so that AStillAsSent can compare it with what was uploaded.
    nlohmann::ordered_json Row = nlohmann::ordered_json::object();
    Row["local_age_check_id"] = AQuery.AsInt64("id");
    Row["checked_at"] = IsoUtcText(AQuery.AsString("checked_at"));
    Row["date_of_birth"] = AQuery.AsString("date_of_birth");
    Row["age_years"] = AQuery.AsInt64("age_years");
    // The column is stored as an integer and sent as a JSON boolean, so any nonzero value reads as
    // true.
    Row["id_seen"] = AQuery.AsInt64("id_seen") != 0;
    Row["id_type"] = AQuery.AsString("id_type");
    Row["id_number"] = AQuery.AsString("id_number");
    Row["outcome"] = AQuery.AsString("outcome");
    Row["user_id"] = AQuery.AsInt64("user_id");
    Row["user_name"] = AQuery.AsString("user_name");
    Row["local_bill_id"] = AQuery.AsInt64("local_bill_id");
    return Row;
}

} // namespace

// Digits only, as the back office may send ids as numbers or as text.
bool ReadAcceptedId(const nlohmann::ordered_json &AValue, int64_t &AId)
{
    std::string Text;
    if (AValue.is_number_integer())
        Text = AValue.dump();
    else if (AValue.is_string())
        Text = TrimText(AValue.get<std::string>());
    else
        return false;
    // With at most 18 digits the running value below cannot overflow int64_t. A negative integer
    // fails at the digit check because its dump starts with '-'.
    if (Text.empty() || Text.size() > 18)
        return false;
    AId = 0;
    for (const char Char : Text) {
        if (Char < '0' || Char > '9')
            return false;
        AId = AId * 10 + (Char - '0');
    }
    // Text made only of zeros, such as "000", reads as 0 and is refused.
    return AId > 0;
}

int64_t TSalesStore::RecordAgeCheck(const TAgeCheckDetails &ADetails, int32_t AUserId,
                                    int32_t ABillId, const std::string &AUserName)
{
    // Validation and the stored age both use the till's local date.
    const TDateTimeParts Today = FStore.Clock().NowLocal();
    std::string Error;
    if (!ValidateAgeCheck(ADetails, Today, Error))
        throw EPosError(Error);
    // This check runs after validation, so invalid details report their own error first.
    if (AUserId <= 0 || TrimText(AUserName).empty())
        throw EPosError("Sign on before recording an age check.");

    {
        TDbWriteScope Write(FStore, SALES);
        // A bill id of 0 or below is stored as 0.
        Sql().ExecSalesTransactionSQL(
            "INSERT INTO age_checks (date_of_birth,age_years,id_seen,id_type,id_number,outcome,"
            "user_id,user_name,local_bill_id) VALUES (:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9);",
            {FormatDateText(ADetails.DateOfBirth), AgeOnDate(ADetails.DateOfBirth, Today),
             ADetails.IdSeen, ADetails.IdType, TrimText(ADetails.IdNumber), ADetails.Outcome,
             AUserId, AUserName, ABillId > 0 ? ABillId : 0});
        // This read runs inside the same write, so the row id is the one this insert created.
        const int64_t Id = Sql().QuerySalesTransactionInt64("SELECT last_insert_rowid();", {}, 0);
        Write.Commit();
        return Id;
    }
}

nlohmann::ordered_json TSalesStore::BuildPendingAgeChecks()
{
    nlohmann::ordered_json Result = nlohmann::ordered_json::array();
    // The oldest checks come first, and the cap of 100 spreads a long backlog over several
    // requests.
    auto Query = Sql().OpenQuery(
        SALES, "SELECT * FROM age_checks WHERE sync_pending=1 ORDER BY id LIMIT 100;");
    for (; !Query->Eof(); Query->Next())
        Result.push_back(AgeCheckObject(*Query));
    return Result;
}

void TSalesStore::MarkAgeChecksAccepted(
    const nlohmann::ordered_json &AIds,
    const std::function<bool(const nlohmann::ordered_json &ARow)> &AStillAsSent)
{
    // Anything but a non-empty array changes nothing.
    if (!AIds.is_array() || AIds.empty())
        return;
    // One write for the answer's list: a commit waits for the disk, and a failure keeps every
    // check pending for the next request.
    {
        TDbWriteScope Write(FStore, SALES);
        for (const auto &Element : AIds) {
            int64_t Id = 0;
            // An unreadable element is skipped without stopping the rest of the list.
            if (!ReadAcceptedId(Element, Id))
                continue;
            // A check changed since it was sent stays pending and goes with the next request.
            auto Query = Sql().OpenQuery(
                SALES, "SELECT * FROM age_checks WHERE id=:p1 AND sync_pending=1;", {Id});
            const bool Clear = !Query->Eof() && AStillAsSent(AgeCheckObject(*Query));
            // The read on this row is closed before the update writes to it.
            Query.reset();
            if (Clear)
                Sql().ExecSQLInTransaction(
                    SALES, "UPDATE age_checks SET sync_pending=0 WHERE id=:p1;", {Id});
        }
        Write.Commit();
    }
}
