// Sale sessions set up the way the till reaches them, through the session's own calls.
#pragma once

#include "uSaleSession.h"

// Ann, clerk 7, signed on: a standard clerk the store does not list, so she has no rights
// beyond selling; the clerk the sale fixtures' bills name.
inline void SignOnAnn(TSaleSession &ASale)
{
    TSignOnAnswer Ann;
    Ann.UserId = 7;
    Ann.Name = "Ann";
    ASale.Staff().SignOn(Ann, 1);
}
