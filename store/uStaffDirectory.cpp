#include "uStaffDirectory.h"

#include "uStore.h"

std::string TStaffDirectory::DisplayName(int64_t AUserId)
{
    return FStore.QueryString(
        TDbKind::dbUsers, "SELECT display_name FROM users WHERE id=:p1 LIMIT 1;", {AUserId}, "");
}
