// Sale sessions set up the way the till reaches them, through the session's own calls and the
// store's public face.
#pragma once

#include "uSaleSession.h"
#include "uStaffStore.h"
#include "uStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

// Ann, clerk 7, signed on: a standard clerk the store does not list, so she has no rights
// beyond selling; the clerk the sale fixtures' bills name.
inline void SignOnAnn(TSaleSession &ASale)
{
    TSignOnAnswer Ann;
    Ann.UserId = 7;
    Ann.Name = "Ann";
    ASale.Staff().SignOn(Ann, 1);
}

// A clerk as the store lists them; Manager is what the sign-on box says of them, and a manager
// who must clock in and has not is let in for the end of the day only.
struct TClerkSpec {
    std::string Name = "Sam";
    std::string Type = "STANDARD";
    bool Manager = false;
    bool AllowRefunds = false;
    bool AllowNoSale = false;
    bool MustClockIn = false;
};

// Adds the clerk to the store and signs them on at till group 1; their user id, 0 (and a
// failed test) when the session refused them.
inline int32_t SignOnClerk(TSaleSession &ASale, TStore &AStore, const TClerkSpec &AClerk)
{
    TPosUser User;
    User.DisplayName = AClerk.Name;
    User.UserType = AClerk.Type;
    User.IsManager = AClerk.Manager;
    User.IsActive = true;
    User.AllowRefunds = AClerk.AllowRefunds;
    User.AllowNoSale = AClerk.AllowNoSale;
    User.CompulsoryClockIn = AClerk.MustClockIn;
    const int32_t UserId = AStore.Staff().CreateUser(User);
    EXPECT_NE(UserId, 0);
    TSignOnAnswer Answer;
    Answer.UserId = UserId;
    // The guards find a clerk again by number, so the number is the stored one.
    for (const TPosUser &Stored : AStore.Staff().LoadUsers())
        if (Stored.Id == UserId)
            Answer.UserNumber = Stored.UserNumber;
    Answer.Name = AClerk.Name;
    Answer.IsManager = AClerk.Manager;
    const TSaleOutcome Outcome = ASale.Staff().SignOn(Answer, 1);
    EXPECT_TRUE(ASale.SignedOn() && ASale.Clerk().UserId == UserId)
        << "refused: " << Outcome.BarTitle << " " << Outcome.BarValue << " " << Outcome.Box;
    return ASale.Clerk().UserId == UserId ? UserId : 0;
}
