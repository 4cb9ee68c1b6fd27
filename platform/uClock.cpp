/*
 * Reads the machine's wall clock into broken-down local or UTC fields, formats those fields as
 * fixed-width text, and converts such texts between UTC and local time using the C library's zone
 * rules. SystemClock() hands out one shared, stateless object whose reads go through Now().
 * SystemTickMs() reads the steady clock instead, which changes to the wall clock do not move. The
 * conversions pass through std::tm with timegm, localtime_r, mktime and gmtime_r, and every
 * formatted result drops the milliseconds.
 */
#include "uClock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// tm_year counts years since 1900 and tm_mon counts months from 0, so both are shifted here;
// tm_wday already counts from Sunday as 0, matching DayOfWeek.
TDateTimeParts PartsFromTm(const std::tm &ATm, int AMillisecond)
{
    TDateTimeParts Parts;
    Parts.Year = ATm.tm_year + 1900;
    Parts.Month = ATm.tm_mon + 1;
    Parts.Day = ATm.tm_mday;
    Parts.Hour = ATm.tm_hour;
    Parts.Minute = ATm.tm_min;
    Parts.Second = ATm.tm_sec;
    Parts.Millisecond = AMillisecond;
    Parts.DayOfWeek = ATm.tm_wday;
    return Parts;
}

class TSystemClock : public IClock {
public:
    TDateTimeParts NowLocal() const override { return Now(true); }
    TDateTimeParts NowUtc() const override { return Now(false); }
    int64_t TickMs() const override { return SystemTickMs(); }

private:
    // The seconds and the milliseconds come from one time point, so the fraction belongs to the
    // very second that is broken down; ALocal picks the machine's zone rules or UTC.
    static TDateTimeParts Now(bool ALocal)
    {
        using namespace std::chrono;
        const auto Point = system_clock::now();
        const std::time_t Seconds = system_clock::to_time_t(Point);
        // The remainder of the epoch milliseconds after whole seconds: 5123 ms since the epoch
        // gives 123.
        const int Millisecond =
            static_cast<int>(duration_cast<milliseconds>(Point.time_since_epoch()).count() % 1000);
        std::tm Tm{};
        if (ALocal)
            localtime_r(&Seconds, &Tm);
        else
            gmtime_r(&Seconds, &Tm);
        return PartsFromTm(Tm, Millisecond);
    }
};

// It holds no state, so one const object at namespace scope serves every caller of SystemClock().
const TSystemClock SYSTEM_CLOCK{};

} // namespace

int64_t SystemTickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

const IClock &SystemClock()
{
    return SYSTEM_CLOCK;
}

TDateTimeParts CalendarDate(int AYear, int AMonth, int ADay)
{
    // Only the date is set; hour, minute, second, millisecond and DayOfWeek keep their zero
    // defaults, and DayOfWeek is not worked out from the date.
    TDateTimeParts Result;
    Result.Year = AYear;
    Result.Month = AMonth;
    Result.Day = ADay;
    return Result;
}

std::string FormatDateTimeText(const TDateTimeParts &AValue)
{
    // Room for the 19 characters and the terminator; snprintf truncates rather than overruns if a
    // field prints more digits than its width.
    char Text[32];
    std::snprintf(Text, sizeof(Text), "%04d-%02d-%02d %02d:%02d:%02d", AValue.Year, AValue.Month,
                  AValue.Day, AValue.Hour, AValue.Minute, AValue.Second);
    return Text;
}

std::string FormatDateText(const TDateTimeParts &AValue)
{
    char Text[16];
    std::snprintf(Text, sizeof(Text), "%04d-%02d-%02d", AValue.Year, AValue.Month, AValue.Day);
    return Text;
}

std::string NowLocalText(const IClock &AClock)
{
    return FormatDateTimeText(AClock.NowLocal());
}

std::string NowUtcText(const IClock &AClock)
{
    return FormatDateTimeText(AClock.NowUtc());
}

std::string TodayLocalText(const IClock &AClock)
{
    return FormatDateText(AClock.NowLocal());
}

namespace {

bool ReadDateTimeText(const std::string &AText, std::tm &ATm)
{
    // Only the exact 19-character shape "yyyy-mm-dd hh:nn:ss" is accepted, with a digit at every
    // other position; field ranges are not checked, and timegm later rolls over values past their
    // range.
    if (AText.size() != 19 || AText[4] != '-' || AText[7] != '-' || AText[10] != ' ' ||
        AText[13] != ':' || AText[16] != ':')
        return false;
    for (size_t Index : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (AText[Index] < '0' || AText[Index] > '9')
            return false;
    // stoi sees only characters already checked to be digits, and at most four of them, so it
    // neither throws nor overflows here.
    const auto Number = [&AText](size_t AStart, size_t ALength) {
        return std::stoi(AText.substr(AStart, ALength));
    };
    // Cleared so that no field from an earlier use of ATm, such as tm_isdst, reaches timegm.
    ATm = std::tm{};
    ATm.tm_year = Number(0, 4) - 1900;
    ATm.tm_mon = Number(5, 2) - 1;
    ATm.tm_mday = Number(8, 2);
    ATm.tm_hour = Number(11, 2);
    ATm.tm_min = Number(14, 2);
    ATm.tm_sec = Number(17, 2);
    return true;
}

} // namespace

std::string LocalTextFromUtcText(const std::string &AUtcText)
{
    std::tm Utc{};
    if (!ReadDateTimeText(AUtcText, Utc))
        return AUtcText;
    const std::time_t Seconds = timegm(&Utc);
    // The zone may have been changed since the last conversion (tests set TZ).
    tzset();
    std::tm Local{};
    if (!localtime_r(&Seconds, &Local))
        return AUtcText;
    return FormatDateTimeText(PartsFromTm(Local, 0));
}

std::string UtcTextFromLocal(const TDateTimeParts &ALocal)
{
    std::tm Local{};
    Local.tm_year = ALocal.Year - 1900;
    Local.tm_mon = ALocal.Month - 1;
    Local.tm_mday = ALocal.Day;
    Local.tm_hour = ALocal.Hour;
    Local.tm_min = ALocal.Minute;
    Local.tm_sec = ALocal.Second;
    // Whether summer time applies is for the zone to say.
    Local.tm_isdst = -1;
    const std::time_t Seconds = std::mktime(&Local);
    std::tm Utc{};
    gmtime_r(&Seconds, &Utc);
    return FormatDateTimeText(PartsFromTm(Utc, 0));
}

void LocalDaysUtcRange(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                       std::string &AFromText, std::string &AToExclusiveText)
{
    // Only the dates are copied, so both ends fall at local midnight whatever times the inputs
    // carry.
    TDateTimeParts From;
    From.Year = AFromDate.Year;
    From.Month = AFromDate.Month;
    From.Day = AFromDate.Day;
    TDateTimeParts DayAfter;
    DayAfter.Year = AToDate.Year;
    DayAfter.Month = AToDate.Month;
    // Day + 1 may pass the month's end: for a To date of 31 January it is 32, which mktime inside
    // UtcTextFromLocal rolls over to 1 February.
    DayAfter.Day = AToDate.Day + 1;
    AFromText = UtcTextFromLocal(From);
    AToExclusiveText = UtcTextFromLocal(DayAfter);
}
