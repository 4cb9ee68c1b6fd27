// Reads of the attendance database's entries beyond the clock-in screens' own operations.
#pragma once

#include "uStaffRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStore;

struct TAttendanceReportRow {
    int64_t UserNumber = 0;
    std::string UserName;
    // Local times as stored; an open entry's clock-out is empty.
    std::string ClockInAt;
    std::string ClockOutAt;
};

// An entry's shift and times, as the LAN sync compares what it has shared.
struct TAttendanceShiftState {
    int32_t Id = 0;
    // Trimmed; empty when the entry has none yet.
    std::string ShiftId;
    std::string ClockInAt;
    std::string ClockOutAt;
    bool IsOpen = false;
    // Trimmed.
    std::string OriginDeviceId;
};

class TAttendanceEntries {
public:
    explicit TAttendanceEntries(TStore &AStore) : FStore(AStore) {}

    // The group's entries (a missing group counts as 1) by clerk number and clock-in time.
    void ForEachEntryOfGroup(int32_t ATillGroupNumber,
                             const std::function<void(const TAttendanceReportRow &)> &AVisit);

    // The entry's shift and times; false when it is gone.
    bool LoadShiftState(int32_t AEntryId, TAttendanceShiftState &AState);
    // The group's entries whose latest change (clock-out once closed, else clock-in) is at or
    // after the stored local time, by id.
    std::vector<TAttendanceShiftState> ShiftStatesSince(int32_t ATillGroupNumber,
                                                        const std::string &ASince);
    // The entry as the LAN sync publishes it (its id left 0); blanks and NULLs read as empty
    // or 0, a missing group as 1. False when it is gone.
    bool LoadShift(int32_t AEntryId, TAttendanceShift &AShift);
    // A new shift id for the entry, now from this device, to be sent again.
    void AssignShift(int32_t AEntryId, const std::string &AShiftId, const std::string &ADeviceId);
    // The entry now from this device, to be sent again.
    void SetOrigin(int32_t AEntryId, const std::string &ADeviceId);
    // The group's open entries with no origin or one of the two, by id.
    std::vector<int32_t> OpenEntriesFrom(int32_t ATillGroupNumber, const std::string &ADeviceId,
                                         const std::string &AOtherDeviceId);
    // A peer's shift, in one commit: a new entry, or the known one's clock-out, name and forced
    // clock-out filled where still blank. Raises when the known entry's clerk, group or
    // clock-in differ, with nothing written.
    void ApplyRemoteShift(const TAttendanceShift &AShift);

private:
    TStore &FStore;
};
