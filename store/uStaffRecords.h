// Clerks and their attendance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TPosUser {
    int32_t Id = 0;
    int32_t UserNumber = 0;
    std::string LoginCode;
    std::string DisplayName;
    std::string UserType;
    bool IsManager = false;
    bool IsActive = false;
    bool AllowRefunds = false;
    bool AllowXRead = false;
    bool AllowYRead = false;
    bool AllowNoSale = false;
    bool CompulsoryClockIn = false;
};
using TPosUserArray = std::vector<TPosUser>;

// One attendance entry; times are local "yyyy-mm-dd hh:nn:ss".
struct TAttendanceShift {
    int32_t Id = 0;
    std::string ShiftId;
    int32_t UserId = 0;
    int32_t UserNumber = 0;
    std::string UserName;
    std::string ClockInAt;
    std::string ClockOutAt;
    int32_t TillGroupNumber = 0;
    std::string OriginDeviceId;
    // Who forced the clock-out; 0 and empty when the clerk clocked out.
    int32_t ForcedByUserId = 0;
    std::string ForcedByUserName;
};
using TAttendanceShiftArray = std::vector<TAttendanceShift>;

bool UserTypeHasManagerAccess(const std::string &AUserType);
