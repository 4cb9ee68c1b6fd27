#include "uClock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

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
    static TDateTimeParts Now(bool ALocal)
    {
        using namespace std::chrono;
        const auto Point = system_clock::now();
        const std::time_t Seconds = system_clock::to_time_t(Point);
        const int Millisecond = static_cast<int>(
            duration_cast<milliseconds>(Point.time_since_epoch()).count() % 1000);
        std::tm Tm{};
        if (ALocal)
            localtime_r(&Seconds, &Tm);
        else
            gmtime_r(&Seconds, &Tm);
        return PartsFromTm(Tm, Millisecond);
    }
};

TSystemClock GSystemClock;
IClock *GClock = &GSystemClock;

} // namespace

int64_t SystemTickMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

IClock &Clock()
{
    return *GClock;
}

void SetClock(IClock *AClock)
{
    GClock = AClock ? AClock : &GSystemClock;
}

std::string FormatDateTimeText(const TDateTimeParts &AValue)
{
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

std::string NowLocalText()
{
    return FormatDateTimeText(Clock().NowLocal());
}

std::string NowUtcText()
{
    return FormatDateTimeText(Clock().NowUtc());
}

std::string TodayLocalText()
{
    return FormatDateText(Clock().NowLocal());
}
