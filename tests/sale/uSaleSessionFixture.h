// The session the sale tests ring up on.
#pragma once

#include "uSaleSession.h"

#include <memory>

// A session on AStore with clerk 7, Ann, signed on: the clerk the fixtures' bills name.
inline std::unique_ptr<TSaleSession> AnnsSession(TStore &AStore)
{
    auto Session = std::make_unique<TSaleSession>(AStore);
    Session->Clerk().UserId = 7;
    Session->Clerk().UserName = "Ann";
    Session->Clerk().UserType = "STANDARD";
    return Session;
}
