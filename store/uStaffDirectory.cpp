/*
 * Looks up a clerk's display name by row id, giving the empty default when no row matches.
 */
#include "uStaffDirectory.h"

#include "uStaffStore.h"
#include "uStore.h"
#include "uStoreSql.h"

std::string TStaffDirectory::DisplayName(int64_t AUserId)
{
    return FStore.Sql().QueryString(
        TDbKind::dbUsers, "SELECT display_name FROM users WHERE id=:p1 LIMIT 1;", {AUserId}, "");
}

TStaffDirectory TStaffStore::Directory()
{
    return TStaffDirectory(FStore);
}
