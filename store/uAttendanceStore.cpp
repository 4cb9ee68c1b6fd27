// The attendance register: clock-in and clock-out per till group, the list of who is in, and
// forced clock-outs. Every committed change is announced to the one registered listener (the
// LAN coordinator), whose failures never touch the change itself.
#include "uAttendanceStore.h"
#include "uClock.h"
#include "uCoreStore.h"
#include "uLog.h"
#include "uStaffStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

// Open while clock_out_at is blank; NULL counts as blank.
constexpr const char *OPEN_ENTRY = "TRIM(COALESCE(clock_out_at,''))=''";

} // namespace

// The argument is normalised, but till_group_number is compared exactly, so a row whose group is
// NULL is not counted. Any open row for the clerk in that group makes the result true.
bool TAttendanceStore::IsUserClockedIn(int32_t AUserId, int32_t ATillGroupNumber)
{
    return Sql().QueryInteger(
               TDbKind::dbAttendance,
               std::string("SELECT COUNT(*) FROM attendance_entries WHERE user_id=:p1 "
                           "AND till_group_number=:p2 AND ") +
                   OPEN_ENTRY + ";",
               {AUserId, NormalizeTillGroupNumber(ATillGroupNumber)}, 0) > 0;
}

// The clerk must be found and active before the attendance database is touched. With no open entry
// in this till's group the clerk is clocked in; otherwise the newest open entry is closed. Either
// way the listener is told once, after the write.
bool TAttendanceStore::ToggleAttendanceByUserNumber(int32_t AUserNumber, std::string &ADisplayName,
                                                    bool &AClockedIn)
{
    ADisplayName.clear();
    AClockedIn = false;
    int32_t UserId = 0;
    bool IsManager = false;
    bool IsActive = false;
    if (!FStore.Staff().FindUserByNumber(AUserNumber, UserId, ADisplayName, IsManager, IsActive) ||
        !IsActive)
        return false;

    // The group comes from this till's preferences, not from any argument.
    const int32_t TillGroupNumber =
        NormalizeTillGroupNumber(FStore.Core().LoadPreferences().TillGroupNumber);
    // Only this group's entries count; when two are open (one copied from another till) the
    // newest is the one closed.
    int32_t OpenEntryId =
        Sql().QueryInteger(TDbKind::dbAttendance,
                           std::string("SELECT id FROM attendance_entries WHERE user_id=:p1 AND "
                                       "till_group_number=:p2 AND ") +
                               OPEN_ENTRY + " ORDER BY id DESC LIMIT 1;",
                           {UserId, TillGroupNumber}, 0);
    // One timestamp text from the store's clock, used for whichever of clock-in or clock-out is
    // written.
    const std::string TimeText = NowLocalText(FStore.Clock());

    if (OpenEntryId == 0) {
        // Both identifiers exist before the row is written, so a GUID failure writes nothing.
        const std::string ShiftId = NewStableGuid();
        const std::string DeviceId = FStore.Core().LocalAttendanceDeviceId();
        // The clock-out is written as empty text, which OPEN_ENTRY treats as open. sync_pending is
        // 1, so the outbox sends the row.
        Sql().ExecSQL(
            TDbKind::dbAttendance,
            "INSERT INTO attendance_entries (user_id, user_number, user_name, clock_in_at, "
            "clock_out_at, shift_id, till_group_number, origin_device_id, sync_pending) "
            "VALUES (:p1,:p2,:p3,:p4,'',:p5,:p6,:p7,1);",
            {UserId, AUserNumber, ADisplayName, TimeText, ShiftId, TillGroupNumber, DeviceId});
        // ExecSQL returns no id, so the new row is found again by its fresh shift id. If that
        // lookup yields 0, the notify below does nothing.
        OpenEntryId = Sql().QueryInteger(
            TDbKind::dbAttendance, "SELECT id FROM attendance_entries WHERE shift_id=:p1 LIMIT 1;",
            {ShiftId}, 0);
        AClockedIn = true;
    } else {
        Sql().ExecSQL(
            TDbKind::dbAttendance,
            "UPDATE attendance_entries SET clock_out_at=:p1, sync_pending=1 WHERE id=:p2;",
            {TimeText, OpenEntryId});
        AClockedIn = false;
    }
    NotifyAttendanceEntryChanged(OpenEntryId);
    return true;
}

// Lists open entries whose group equals the normalised argument. Shift and origin ids are read
// untrimmed. The forced clock-out fields are not selected, so they keep their defaults.
TAttendanceShiftArray TAttendanceStore::LoadClockedInUsers(int32_t ATillGroupNumber)
{
    TAttendanceShiftArray Result;
    auto Query = Sql().OpenQuery(
        TDbKind::dbAttendance,
        std::string("SELECT id, COALESCE(shift_id,'') AS shift_id, user_id, user_number, "
                    "user_name, clock_in_at, COALESCE(clock_out_at,'') AS clock_out_at, "
                    "COALESCE(till_group_number,1) AS till_group_number, "
                    "COALESCE(origin_device_id,'') AS origin_device_id FROM attendance_entries "
                    "WHERE till_group_number=:p1 AND ") +
            OPEN_ENTRY + " ORDER BY user_name, user_number, clock_in_at;",
        {NormalizeTillGroupNumber(ATillGroupNumber)});
    // Each row is copied while the query is open and then moved into the result.
    while (!Query->Eof()) {
        TAttendanceShift Shift;
        Shift.Id = Query->AsInteger("id");
        Shift.ShiftId = Query->AsString("shift_id");
        Shift.UserId = Query->AsInteger("user_id");
        Shift.UserNumber = Query->AsInteger("user_number");
        Shift.UserName = Query->AsString("user_name");
        Shift.ClockInAt = Query->AsString("clock_in_at");
        Shift.ClockOutAt = Query->AsString("clock_out_at");
        Shift.TillGroupNumber = Query->AsInteger("till_group_number");
        Shift.OriginDeviceId = Query->AsString("origin_device_id");
        Result.push_back(std::move(Shift));
        Query->Next();
    }
    return Result;
}

// Loads the full open list first, then runs one admin lookup in the staff part for each open
// entry.
int32_t TAttendanceStore::CountClockedInNonAdminUsers(int32_t ATillGroupNumber)
{
    int32_t Count = 0;
    for (const TAttendanceShift &Shift : LoadClockedInUsers(ATillGroupNumber)) {
        if (!FStore.Staff().UserIsAdmin(Shift.UserId, Shift.UserNumber))
            ++Count;
    }
    return Count;
}

// A zero or negative id, or an entry already closed, returns false without writing. The update
// repeats the open test in its WHERE, so an existing clock-out is left as it is. The manager name
// is stored trimmed, and the time comes from the store's clock.
bool TAttendanceStore::ForceClockOutAttendance(int32_t AEntryId, int32_t AManagerUserId,
                                               const std::string &AManagerName)
{
    if (AEntryId <= 0)
        return false;
    if (Sql().QueryInteger(
            TDbKind::dbAttendance,
            std::string("SELECT COUNT(*) FROM attendance_entries WHERE id=:p1 AND ") + OPEN_ENTRY +
                ";",
            {AEntryId}, 0) == 0)
        return false;
    Sql().ExecSQL(TDbKind::dbAttendance,
                  std::string("UPDATE attendance_entries SET clock_out_at=:p1, sync_pending=1, "
                              "forced_clock_out_by_user_id=:p2, forced_clock_out_by_user_name=:p3 "
                              "WHERE id=:p4 AND ") +
                      OPEN_ENTRY + ";",
                  {NowLocalText(FStore.Clock()), AManagerUserId, TrimText(AManagerName), AEntryId});
    NotifyAttendanceEntryChanged(AEntryId);
    return true;
}

// Replaces any earlier handler; only one is held at a time.
void TAttendanceStore::SetAttendanceEntryChangedHandler(TAttendanceEntryChangedHandler AHandler)
{
    FAttendanceEntryChangedHandler = std::move(AHandler);
}

// An id below 1, such as the 0 a failed id lookup yields, or an unset handler makes this a no-op.
void TAttendanceStore::NotifyAttendanceEntryChanged(int32_t AEntryId)
{
    if (AEntryId < 1 || !FAttendanceEntryChangedHandler)
        return;
    // A copy, so a handler that replaces or clears itself does not free the call it runs in.
    const TAttendanceEntryChangedHandler Handler = FAttendanceEntryChangedHandler;
    try {
        Handler(AEntryId);
    } catch (...) {
        // The entry is already committed; the listener's trouble is its own.
        LogWarning("Attendance entry " + std::to_string(AEntryId) +
                   " was saved, but its listener failed: " + CurrentExceptionText());
    }
}
