/*
 * Reads and writes attendance_entries rows in the attendance database for the attendance report
 * and the LAN shift sync. Each method runs its own statements through the owning store's SQL
 * helper. Only ApplyRemoteShift puts its lookup and write inside one write scope and commit. NULL
 * columns become empty text or 0 in SQL, and wherever the till group is read or filtered, a NULL
 * group counts as group 1. Every write here sets sync_pending to 1, the flag the back-office
 * outbox selects on, so a changed entry is queued to be sent again.
 */
#include "uAttendanceEntries.h"

#include "uAttendanceStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

// Every statement in this file targets the attendance database.
constexpr TDbKind ATTENDANCE = TDbKind::dbAttendance;

// The time an entry's current state occurred: its clock-out once closed, else its clock-in.
constexpr const char *STATE_TIME = "CASE WHEN TRIM(COALESCE(clock_out_at,''))='' THEN "
                                   "COALESCE(clock_in_at,'') ELSE clock_out_at END";
// These are the three state columns under the aliases ReadState reads. shift_id is trimmed and
// NULLs become empty text, so any query that selects these can hand its row straight to ReadState.
constexpr const char *STATE_COLUMNS =
    "TRIM(COALESCE(shift_id,'')) AS shift_id,COALESCE(clock_in_at,'') AS clock_in_at,"
    "COALESCE(clock_out_at,'') AS clock_out_at";

// Copies only the three STATE_COLUMNS aliases into AState. Id, IsOpen and OriginDeviceId are left
// untouched, so each caller sets those from its own columns.
void ReadState(const TSqlQuery &AQuery, TAttendanceShiftState &AState)
{
    AState.ShiftId = AQuery.AsString("shift_id");
    AState.ClockInAt = AQuery.AsString("clock_in_at");
    AState.ClockOutAt = AQuery.AsString("clock_out_at");
}

} // namespace

// Visits rows while the query is still open rather than building a list first. Rows are sorted by
// clerk number and then by clock-in text, so one clerk's entries arrive together.
void TAttendanceEntries::ForEachEntryOfGroup(
    int32_t ATillGroupNumber, const std::function<void(const TAttendanceReportRow &)> &AVisit)
{
    auto Query = FStore.Sql().OpenQuery(
        ATTENDANCE,
        "SELECT user_number, user_name, clock_in_at, clock_out_at FROM attendance_entries WHERE "
        "COALESCE(till_group_number,1)=:p1 ORDER BY user_number, clock_in_at;",
        {ATillGroupNumber});
    for (; !Query->Eof(); Query->Next())
        AVisit({Query->AsInt64("user_number"), Query->AsString("user_name"),
                Query->AsString("clock_in_at"), Query->AsString("clock_out_at")});
}

// Resets AState first, so a missing entry returns false with every field at its default. Only the
// id and the three state columns are filled. IsOpen and OriginDeviceId stay false and empty, even
// for an open entry.
bool TAttendanceEntries::LoadShiftState(int32_t AEntryId, TAttendanceShiftState &AState)
{
    AState = TAttendanceShiftState();
    auto Query = FStore.Sql().OpenQuery(ATTENDANCE,
                                        std::string("SELECT ") + STATE_COLUMNS +
                                            " FROM attendance_entries WHERE id=:p1;",
                                        {AEntryId});
    if (Query->Eof())
        return false;
    // The id comes from the argument, because this query selects no id column.
    AState.Id = AEntryId;
    ReadState(*Query, AState);
    return true;
}

// The filter compares text. STATE_TIME picks the clock-out for a closed entry and the clock-in for
// an open one, and that string must sort at or after ASince. So an entry opened before ASince but
// closed after it is returned. An entry that is still open and was opened before ASince is not
// returned.
std::vector<TAttendanceShiftState> TAttendanceEntries::ShiftStatesSince(int32_t ATillGroupNumber,
                                                                        const std::string &ASince)
{
    std::vector<TAttendanceShiftState> Result;
    auto Query = FStore.Sql().OpenQuery(
        ATTENDANCE,
        std::string("SELECT id,") + STATE_COLUMNS +
            ",TRIM(COALESCE(clock_out_at,''))='' AS is_open,"
            "TRIM(COALESCE(origin_device_id,'')) AS origin_device_id "
            "FROM attendance_entries WHERE COALESCE(till_group_number,1)=:p1 AND " +
            STATE_TIME + ">=:p2 ORDER BY id;",
        {ATillGroupNumber, ASince});
    for (; !Query->Eof(); Query->Next()) {
        TAttendanceShiftState State;
        State.Id = Query->AsInteger("id");
        ReadState(*Query, State);
        // is_open is the result of the SQL comparison: 1 when the clock-out is blank, 0 otherwise.
        State.IsOpen = Query->AsInteger("is_open") != 0;
        State.OriginDeviceId = Query->AsString("origin_device_id");
        Result.push_back(State);
    }
    return Result;
}

// Resets AShift first, so Id stays 0 and a missing entry returns false with all defaults. The
// shift and origin ids are trimmed, a NULL group reads as 1, and absent forced clock-out data
// reads as 0 and empty text.
bool TAttendanceEntries::LoadShift(int32_t AEntryId, TAttendanceShift &AShift)
{
    AShift = TAttendanceShift();
    auto Query = FStore.Sql().OpenQuery(
        ATTENDANCE,
        "SELECT TRIM(COALESCE(shift_id,'')) AS shift_id,user_id,user_number,"
        "COALESCE(user_name,'') AS user_name,COALESCE(clock_in_at,'') AS clock_in_at,"
        "COALESCE(clock_out_at,'') AS clock_out_at,"
        "COALESCE(till_group_number,1) AS till_group_number,"
        "TRIM(COALESCE(origin_device_id,'')) AS origin_device_id,"
        "COALESCE(forced_clock_out_by_user_id,0) AS forced_clock_out_by_user_id,"
        "COALESCE(forced_clock_out_by_user_name,'') AS forced_clock_out_by_user_name "
        "FROM attendance_entries WHERE id=:p1 LIMIT 1;",
        {AEntryId});
    if (Query->Eof())
        return false;
    AShift.ShiftId = Query->AsString("shift_id");
    AShift.UserId = Query->AsInteger("user_id");
    AShift.UserNumber = Query->AsInteger("user_number");
    AShift.UserName = Query->AsString("user_name");
    AShift.ClockInAt = Query->AsString("clock_in_at");
    AShift.ClockOutAt = Query->AsString("clock_out_at");
    AShift.TillGroupNumber = Query->AsInteger("till_group_number");
    AShift.ForcedByUserId = Query->AsInteger("forced_clock_out_by_user_id");
    AShift.ForcedByUserName = Query->AsString("forced_clock_out_by_user_name");
    AShift.OriginDeviceId = Query->AsString("origin_device_id");
    return true;
}

// Replaces the shift id and the origin in one statement and marks the row pending, so the outbox
// and the peers see the entry under its new id. An unknown AEntryId changes no row.
void TAttendanceEntries::AssignShift(int32_t AEntryId, const std::string &AShiftId,
                                     const std::string &ADeviceId)
{
    FStore.Sql().ExecSQL(ATTENDANCE,
                         "UPDATE attendance_entries SET shift_id=:p1,origin_device_id=:p2,"
                         "sync_pending=1 WHERE id=:p3;",
                         {AShiftId, ADeviceId, AEntryId});
}

// Also marks the row pending, so the new origin is sent on.
void TAttendanceEntries::SetOrigin(int32_t AEntryId, const std::string &ADeviceId)
{
    FStore.Sql().ExecSQL(ATTENDANCE,
                         "UPDATE attendance_entries SET origin_device_id=:p1,sync_pending=1 "
                         "WHERE id=:p2;",
                         {ADeviceId, AEntryId});
}

// An entry qualifies when it is open, is in the group (NULL counting as 1), and its trimmed origin
// is blank or equals either device id. Passing the same id twice simply matches that one device.
std::vector<int32_t> TAttendanceEntries::OpenEntriesFrom(int32_t ATillGroupNumber,
                                                         const std::string &ADeviceId,
                                                         const std::string &AOtherDeviceId)
{
    std::vector<int32_t> Ids;
    auto Query = FStore.Sql().OpenQuery(
        ATTENDANCE,
        "SELECT id FROM attendance_entries WHERE TRIM(COALESCE(clock_out_at,''))='' AND "
        "COALESCE(till_group_number,1)=:p1 AND (TRIM(COALESCE(origin_device_id,''))='' OR "
        "origin_device_id=:p2 OR origin_device_id=:p3) ORDER BY id;",
        {ATillGroupNumber, ADeviceId, AOtherDeviceId});
    for (; !Query->Eof(); Query->Next())
        Ids.push_back(Query->AsInteger("id"));
    return Ids;
}

// Matches on shift id alone. A conflict is a differing clerk id, clerk number, group (NULL read as
// 1), or clock-in compared without case. A different name or clock-out is not a conflict. Example:
// a local row with group NULL and a peer shift with group 1 agree, while a peer clock-in one
// minute off raises.
void TAttendanceEntries::ApplyRemoteShift(const TAttendanceShift &AShift)
{
    // The lookup and the write run inside one write scope that is committed only at the end. The
    // conflict throw comes before any statement writes, so nothing is written.
    TDbWriteScope Write(FStore, ATTENDANCE);
    bool Found = false;
    int32_t Id = 0;
    bool Conflict = false;
    {
        // The query sits in its own block, so it is destroyed before the insert or update runs.
        auto Query = FStore.Sql().OpenQuery(
            ATTENDANCE,
            "SELECT id,user_id,user_number,clock_in_at,COALESCE(clock_out_at,'') AS "
            "clock_out_at,till_group_number FROM attendance_entries WHERE shift_id=:p1 LIMIT "
            "1;",
            {AShift.ShiftId});
        Found = !Query->Eof();
        if (Found) {
            Id = Query->AsInteger("id");
            const int32_t Group =
                Query->IsNull("till_group_number") ? 1 : Query->AsInteger("till_group_number");
            Conflict = Query->AsInteger("user_id") != AShift.UserId ||
                       Query->AsInteger("user_number") != AShift.UserNumber ||
                       Group != AShift.TillGroupNumber ||
                       !SameTextIgnoringCase(Query->AsString("clock_in_at"), AShift.ClockInAt);
        }
    }
    if (Conflict)
        throw EPosError("A LAN attendance shift conflicts with local history.");
    // A new shift is stored as sent, including its origin and forced clock-out. For a known shift,
    // only blanks are filled: the clock-out when the local one is blank, the forced id when it is
    // 0, and the forced name when it is blank. A local close or forced clock-out is therefore
    // kept. The name always takes the peer's value.
    if (!Found)
        FStore.Sql().ExecSQLInTransaction(
            ATTENDANCE,
            "INSERT INTO attendance_entries(user_id,user_number,user_name,clock_in_at,"
            "clock_out_at,shift_id,till_group_number,origin_device_id,"
            "forced_clock_out_by_user_id,forced_clock_out_by_user_name,sync_pending) "
            "VALUES(:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,1);",
            {AShift.UserId, AShift.UserNumber, AShift.UserName, AShift.ClockInAt, AShift.ClockOutAt,
             AShift.ShiftId, AShift.TillGroupNumber, AShift.OriginDeviceId, AShift.ForcedByUserId,
             AShift.ForcedByUserName});
    else
        FStore.Sql().ExecSQLInTransaction(
            ATTENDANCE,
            "UPDATE attendance_entries SET user_name=:p1,clock_out_at=CASE WHEN "
            "TRIM(COALESCE(clock_out_at,''))='' THEN :p2 ELSE clock_out_at END,"
            "forced_clock_out_by_user_id=CASE WHEN forced_clock_out_by_user_id=0 THEN :p3 "
            "ELSE forced_clock_out_by_user_id END,forced_clock_out_by_user_name=CASE WHEN "
            "TRIM(forced_clock_out_by_user_name)='' THEN :p4 ELSE "
            "forced_clock_out_by_user_name END,sync_pending=1 WHERE id=:p5;",
            {AShift.UserName, AShift.ClockOutAt, AShift.ForcedByUserId, AShift.ForcedByUserName,
             Id});
    // Commits the single insert or update; a throw above skips this.
    Write.Commit();
}

// Each call returns a new facet that holds a reference to the store, so the facet must not outlive
// the store.
TAttendanceEntries TAttendanceStore::Entries()
{
    return TAttendanceEntries(FStore);
}
