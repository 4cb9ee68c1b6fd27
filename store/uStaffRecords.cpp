/*
 * Manager access means a user type of ADMIN or MANAGER, trimmed and compared ignoring case.
 */
#include "uStaffRecords.h"

#include "uMoneyText.h"

bool UserTypeHasManagerAccess(const std::string &AUserType)
{
    const std::string UserType = TrimText(AUserType);
    return SameTextIgnoringCase(UserType, "ADMIN") || SameTextIgnoringCase(UserType, "MANAGER");
}
