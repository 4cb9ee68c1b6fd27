// Clerks across files: a clerk is deleted from the users file only when the attendance file
// holds no open entry of theirs.
#include "uStore.h"
#include "uStoreSql.h"

void TStore::DeleteUser(int32_t AUserId)
{
    if (AUserId <= 0)
        return;
    // An open entry in any till group blocks the delete; closed entries stay for the reports.
    if (Sql().QueryInteger(TDbKind::dbAttendance,
                           "SELECT COUNT(*) FROM attendance_entries WHERE user_id=:p1 AND "
                           "TRIM(COALESCE(clock_out_at,''))='';",
                           {AUserId}, 0) > 0)
        throw EPosError("Clock this user out before deleting the clerk.");
    Sql().ExecSQL(TDbKind::dbUsers, "DELETE FROM users WHERE id=:p1;", {AUserId});
}
