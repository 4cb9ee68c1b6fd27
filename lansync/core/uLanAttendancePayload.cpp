/*
 * Converts between stored "yyyy-mm-dd hh:nn:ss" times and the wire form, checks wire texts against
 * the calendar, and decodes one attendance shift event. ReadUtcText is the single parser behind
 * IsUtcText and IsoUtcToUnixMs. DecodeAttendancePayload reads every member through the lenient
 * JSON readers and narrows the numbers to 32 bits, then accepts the event only when every rule
 * holds at once. No state is kept; IsoUtcToUnixMs reads the process time zone afresh on each call.
 */
#include "uLanAttendancePayload.h"

#include "uClock.h"
#include "uJsonRead.h"
#include "uMoneyText.h"

#include <ctime>
#include <limits>

namespace Lan {

namespace {

// A member of another type is missing; a real counts when it is a whole number.
const TJsonLeniency PAYLOAD_JSON{nullptr, "", false, false, TJsonLeniency::jrWhole, false};

// Digits only, with no sign; at most four digits are read, so the value stays below 10000 and
// cannot overflow.
bool ReadNumber(const std::string &AText, size_t AStart, size_t ALength, int &AValue)
{
    AValue = 0;
    for (size_t Index = AStart; Index < AStart + ALength; ++Index) {
        if (AText[Index] < '0' || AText[Index] > '9')
            return false;
        AValue = AValue * 10 + (AText[Index] - '0');
    }
    return true;
}

bool IsLeapYear(int AYear)
{
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
}

// The fields of a wire time text that passed the shape checks; false for no calendar time.
bool ReadUtcText(const std::string &AText, std::tm &AParts)
{
    // The separators sit at fixed positions; "2024-05-01T09:30:00Z" is 20 characters. Characters
    // between the seconds and the final "Z" are not read, so a fraction such as ".123" fits within
    // the 40-character bound.
    if (AText.size() < 20 || AText.size() > 40 || AText[4] != '-' || AText[7] != '-' ||
        AText[10] != 'T' || AText[13] != ':' || AText[16] != ':' || AText.back() != 'Z')
        return false;
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    if (!ReadNumber(AText, 0, 4, Year) || !ReadNumber(AText, 5, 2, Month) ||
        !ReadNumber(AText, 8, 2, Day) || !ReadNumber(AText, 11, 2, Hour) ||
        !ReadNumber(AText, 14, 2, Minute) || !ReadNumber(AText, 17, 2, Second))
        return false;
    static const int DaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Hour, minute and second cannot be negative, since only digits were read.
    if (Year < 1 || Month < 1 || Month > 12 || Day < 1 || Hour > 23 || Minute > 59 || Second > 59)
        return false;
    // February gets 29 days in a leap year, so 2023-02-29 is refused and 2024-02-29 is taken.
    const int MonthDays = DaysInMonth[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0);
    if (Day > MonthDays)
        return false;
    // Only the calendar fields are set; tm_isdst and the rest stay zero until a caller changes
    // them.
    AParts = std::tm{};
    AParts.tm_year = Year - 1900;
    AParts.tm_mon = Month - 1;
    AParts.tm_mday = Day;
    AParts.tm_hour = Hour;
    AParts.tm_min = Minute;
    AParts.tm_sec = Second;
    return true;
}

bool ToInt32(int64_t AValue, int32_t &AResult)
{
    // Refused instead of narrowed, so 2147483648 fails rather than wrapping to a negative number.
    if (AValue < std::numeric_limits<int32_t>::min() ||
        AValue > std::numeric_limits<int32_t>::max())
        return false;
    AResult = static_cast<int32_t>(AValue);
    return true;
}

bool HasLineBreak(const std::string &AValue)
{
    return AValue.find_first_of("\r\n") != std::string::npos;
}

} // namespace

std::string UtcNowText(const IClock &AClock)
{
    const TDateTimeParts Now = AClock.NowLocal();
    // The date text, then characters 11 to 18 of the date-time text, taken here as the time of
    // day; the clock's local time gets the "Z" unchanged.
    return FormatDateText(Now) + "T" + FormatDateTimeText(Now).substr(11, 8) + "Z";
}

std::string DbTimeToUtcText(const std::string &AValue)
{
    // Positions 0 to 9 are the date and 11 to 18 the time, and anything after them is dropped:
    // "2024-05-01 09:30:00.5" becomes "2024-05-01T09:30:00Z". The characters themselves are not
    // checked.
    const std::string Value = TrimText(AValue);
    if (Value.size() < 19)
        return Value;
    return Value.substr(0, 10) + "T" + Value.substr(11, 8) + "Z";
}

std::string UtcTextToDbTime(const std::string &AValue)
{
    const std::string Value = TrimText(AValue);
    if (Value.size() < 19)
        return Value;
    // The same positions in reverse: "2024-05-01T09:30:00Z" becomes "2024-05-01 09:30:00".
    return Value.substr(0, 10) + " " + Value.substr(11, 8);
}

bool IsUtcText(const std::string &AValue, bool AAllowEmpty)
{
    const std::string Value = TrimText(AValue);
    // A text that is blank after trimming passes only when AAllowEmpty is set.
    if (Value.empty())
        return AAllowEmpty;
    std::tm Parts{};
    return ReadUtcText(Value, Parts);
}

int64_t IsoUtcToUnixMs(const std::string &AValue, int64_t ADefault)
{
    std::tm Local{};
    if (!ReadUtcText(TrimText(AValue), Local))
        return ADefault;
    // Summer time or not is for the zone to say; the zone may have changed since the last call.
    Local.tm_isdst = -1;
    tzset();
    // mktime reads the parts as local time; the seconds are then scaled to milliseconds.
    const std::time_t Seconds = std::mktime(&Local);
    return static_cast<int64_t>(Seconds) * 1000;
}

std::string JsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                     const std::string &ADefault)
{
    return LenientJsonText(AObject, AName, ADefault, PAYLOAD_JSON);
}

int64_t JsonInteger(const nlohmann::ordered_json &AObject, const std::string &AName,
                    int64_t ADefault)
{
    return LenientJsonInt64(AObject, AName, ADefault, PAYLOAD_JSON);
}

bool DecodeAttendancePayload(const TLanSyncEvent &AEvent, int32_t AExpectedGroup,
                             TAttendanceEventPayload &APayload)
{
    // Reset so that any field not read for this event keeps its default.
    APayload = TAttendanceEventPayload();
    const nlohmann::ordered_json Object =
        nlohmann::ordered_json::parse(AEvent.PayloadJson, nullptr, false);
    if (!Object.is_object())
        return false;
    APayload.ShiftId = TrimText(JsonText(Object, "shift_id", ""));
    APayload.UserName = TrimText(JsonText(Object, "user_name", ""));
    APayload.ClockInAt = TrimText(JsonText(Object, "clock_in_at", ""));
    APayload.ClockOutAt = TrimText(JsonText(Object, "clock_out_at", ""));
    APayload.ForcedByUserName = TrimText(JsonText(Object, "forced_clock_out_by_user_name", ""));
    // The numbers are 32-bit fields: a value beyond them is refused, never cut down.
    const bool NumbersFit =
        ToInt32(JsonInteger(Object, "user_id", -1), APayload.UserId) &&
        ToInt32(JsonInteger(Object, "user_number", -1), APayload.UserNumber) &&
        ToInt32(JsonInteger(Object, "till_group_number", 0), APayload.TillGroupNumber) &&
        ToInt32(JsonInteger(Object, "forced_clock_out_by_user_id", 0), APayload.ForcedByUserId);
    // The event's entity id must equal the shift id inside it and the till group must equal
    // AExpectedGroup. The clock-out text may be empty but the clock-in text may not.
    return NumbersFit && AEvent.EventType == "ATTENDANCE_SHIFT_UPSERT" &&
           AEvent.EntityId == APayload.ShiftId &&
           LanSyncValidIdentifier(APayload.ShiftId, 16, 200) && APayload.UserId >= 0 &&
           APayload.UserNumber >= 0 && !APayload.UserName.empty() &&
           APayload.UserName.size() <= 160 && !HasLineBreak(APayload.UserName) &&
           APayload.TillGroupNumber == AExpectedGroup && IsUtcText(APayload.ClockInAt, false) &&
           IsUtcText(APayload.ClockOutAt, true) && APayload.ForcedByUserId >= 0 &&
           APayload.ForcedByUserName.size() <= 160;
}

} // namespace Lan
