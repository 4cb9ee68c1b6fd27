// One injectable clock: local now, UTC now and a monotonic millisecond tick.
// The program hands the system clock to what reads the time; a test hands its own fixed clock
// to pin the date and move time.
#pragma once

#include <cstdint>
#include <string>

struct TDateTimeParts {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    int DayOfWeek = 0; // 0 = Sunday
};

class IClock {
public:
    virtual ~IClock() = default;
    virtual TDateTimeParts NowLocal() const = 0;
    virtual TDateTimeParts NowUtc() const = 0;
    virtual int64_t TickMs() const = 0;
};

// The machine's clock; it holds nothing, so one object serves every reader.
const IClock &SystemClock();

// The machine's own monotonic milliseconds, for time-outs of device and network I/O. Never
// the injected clock: a test's frozen tick must not stop a write deadline from running out.
int64_t SystemTickMs();

// The calendar date at midnight.
TDateTimeParts CalendarDate(int AYear, int AMonth, int ADay);

// "yyyy-mm-dd hh:nn:ss"
std::string FormatDateTimeText(const TDateTimeParts &AValue);
// "yyyy-mm-dd"
std::string FormatDateText(const TDateTimeParts &AValue);
std::string NowLocalText(const IClock &AClock);
std::string NowUtcText(const IClock &AClock);
std::string TodayLocalText(const IClock &AClock);

// Stored UTC times ("yyyy-mm-dd hh:nn:ss", as SQLite's datetime('now') writes them) and the
// machine's local times, converted by the zone's own rules, so a winter time read in summer
// keeps its winter offset. A text that is not such a time comes back unchanged.
std::string LocalTextFromUtcText(const std::string &AUtcText);
// A local time as the UTC text it is stored and compared as. Fields past their range roll
// over (day 32 of January is 1 February), so "the day after" needs no calendar of its own.
std::string UtcTextFromLocal(const TDateTimeParts &ALocal);

// Whole local days AFromDate to AToDate (their times are ignored) as the stored UTC texts a
// time must reach (AFromText) and stay below (AToExclusiveText): the UTC times of the From
// day's local midnight and of the local midnight after the To day.
void LocalDaysUtcRange(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                       std::string &AFromText, std::string &AToExclusiveText);
