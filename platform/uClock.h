// One injectable clock: local now, UTC now and a monotonic millisecond tick.
// Tests install a fixed clock to pin the date and move time.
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

// The clock every part reads. The system clock unless a test installed another.
IClock &Clock();
// Installs a clock (nullptr restores the system clock). The caller keeps ownership.
void SetClock(IClock *AClock);

// The machine's own monotonic milliseconds, for time-outs of device and network I/O. Never
// the injected clock: a test's frozen tick must not stop a write deadline from running out.
int64_t SystemTickMs();

// "yyyy-mm-dd hh:nn:ss"
std::string FormatDateTimeText(const TDateTimeParts &AValue);
// "yyyy-mm-dd"
std::string FormatDateText(const TDateTimeParts &AValue);
std::string NowLocalText();
std::string NowUtcText();
std::string TodayLocalText();
