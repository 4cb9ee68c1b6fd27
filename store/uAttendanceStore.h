// attendance.db: clocking in and out.
// TStore owns this part; its statements run on the owner's single connection.
#pragma once

#include "uStaffRecords.h"
#include "uStore.h"

class TAttendanceEntries;

class TAttendanceStore : public TStorePart {
public:
    explicit TAttendanceStore(TStore &AStore) : TStorePart(AStore) {}

    // facets of this file, each declared in its own header
    // The attendance entries and their shifts.
    TAttendanceEntries Entries();

    // clocking in and out
    bool IsUserClockedIn(int32_t AUserId, int32_t ATillGroupNumber);
    // Clocks an active clerk in or out in this till's group; false for an unknown or inactive
    // clerk, with nothing written.
    bool ToggleAttendanceByUserNumber(int32_t AUserNumber, std::string &ADisplayName,
                                      bool &AClockedIn);
    // The open entries of the group (copies from other tills too), by name, number, time in.
    TAttendanceShiftArray LoadClockedInUsers(int32_t ATillGroupNumber);
    int32_t CountClockedInNonAdminUsers(int32_t ATillGroupNumber);
    // False when the entry is unknown or already closed.
    bool ForceClockOutAttendance(int32_t AEntryId, int32_t AManagerUserId,
                                 const std::string &AManagerName);
    // An empty handler clears it.
    void SetAttendanceEntryChangedHandler(TAttendanceEntryChangedHandler AHandler);
    // Calls the handler after a committed change; whatever it throws is swallowed.
    void NotifyAttendanceEntryChanged(int32_t AEntryId);

private:
    TAttendanceEntryChangedHandler FAttendanceEntryChangedHandler;
};
