// users.db: the clerks.
// TStore owns this part; its statements run on the owner's single connection.
#pragma once

#include "uStaffRecords.h"
#include "uStore.h"

class TStaffDirectory;

class TStaffStore : public TStorePart {
public:
    explicit TStaffStore(TStore &AStore) : TStorePart(AStore) {}

    // facets of this file, each declared in its own header
    // Clerks' names by id.
    TStaffDirectory Directory();

    // clerks
    // Every out argument is cleared first; inactive clerks are found too.
    bool FindUserByNumber(int32_t AUserNumber, int32_t &AUserId, std::string &ADisplayName,
                          bool &AIsManager, bool &AIsActive);
    // A blank code is not looked up.
    bool FindUserByLoginCode(const std::string &ALoginCode, int32_t &AUserId, int32_t &AUserNumber,
                             std::string &ADisplayName, bool &AIsManager, bool &AIsActive);
    // Every clerk, active or not, by clerk number then name.
    TPosUserArray LoadUsers();
    // Number 0 takes the next free number; a blank login code becomes the number. Returns the
    // new row id. A number or code in use raises the engine's uniqueness error.
    int32_t CreateUser(const TPosUser &AUser);
    // Does nothing for Id 0; never changes the clerk number.
    void SaveUser(const TPosUser &AUser);
    bool UserRequiresClockIn(int32_t AUserId);
    // Either the row id or the clerk number may name the administrator.
    bool UserIsAdmin(int32_t AUserId, int32_t AUserNumber);
};
