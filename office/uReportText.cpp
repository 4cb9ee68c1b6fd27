/*
 * These are the text helpers the reports share. They lay out fixed-width columns, parse dates
 * typed in ISO form or as day/month/year with a windowed two-digit year, and parse database
 * date-times. They also format dates, hours and quantities and do calendar arithmetic through day
 * counts since 1970-01-01. TLocalTimeTexts converts stored UTC "yyyy-mm-dd hh:mm:ss" text into
 * local time. It caches the zone offset of each UTC hour and the local prefix of the last hour
 * converted, so a run of rows within the same hour costs only a copy.
 */
#include "uReportText.h"

#include "uMoneyText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

bool IsBlankOrControl(unsigned char AByte)
{
    // Space, tab and other control bytes count, as does DEL; bytes of 0x80 and above are kept, so
    // UTF-8 text is never trimmed.
    return AByte <= 0x20 || AByte == 0x7F;
}

// A whole decimal number of the text, or -1.
int DecimalOrMinusOne(const std::string &S)
{
    // Nine digits at most keep 999,999,999 within int; signs, blanks and the empty text give -1.
    if (S.empty() || S.size() > 9)
        return -1;
    int Value = 0;
    for (const char Character : S) {
        if (Character < '0' || Character > '9')
            return -1;
        Value = Value * 10 + (Character - '0');
    }
    return Value;
}

// A fixed-position number: 0 when it is not one, so the date check refuses it.
int FixedNumber(const std::string &S, size_t AStart, size_t ALength)
{
    const int Value = DecimalOrMinusOne(S.substr(AStart, ALength));
    return Value < 0 ? 0 : Value;
}

bool IsLeapYear(int AYear)
{
    // 2000 is a leap year, 1900 is not.
    return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
}

int DaysInMonth(int AYear, int AMonth)
{
    static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return AMonth == 2 && IsLeapYear(AYear) ? 29 : Days[AMonth - 1];
}

bool ValidDate(int AYear, int AMonth, int ADay)
{
    // The month is checked before DaysInMonth indexes its table, and the && stops at the first
    // failure, so month 13 never reaches it.
    return AYear >= 1 && AYear <= 9999 && AMonth >= 1 && AMonth <= 12 && ADay >= 1 &&
           ADay <= DaysInMonth(AYear, AMonth);
}

bool ValidTime(int AHour, int AMinute, int ASecond)
{
    return AHour >= 0 && AHour < 24 && AMinute >= 0 && AMinute < 60 && ASecond >= 0 && ASecond < 60;
}

std::vector<std::string> SplitText(const std::string &S, char ASeparator)
{
    // There is always at least one part: "" gives one empty part, and "5//24" gives an empty
    // middle part, which DecimalOrMinusOne then refuses.
    std::vector<std::string> Parts(1);
    for (const char Character : S) {
        if (Character == ASeparator)
            Parts.emplace_back();
        else
            Parts.back().push_back(Character);
    }
    return Parts;
}

// Day, month and year written with "/", as the till's regional date reads them.
bool TryParseRegionalDate(const IClock &AClock, const std::string &S, TDateTimeParts &ADate)
{
    const std::vector<std::string> Parts = SplitText(S, '/');
    if (Parts.size() > 3)
        return false;
    const TDateTimeParts Today = ReportToday(AClock);
    // Parts that are left out take today's month and year: "5" is the 5th of this month, and "5/3"
    // is 5 March of this year.
    int Numbers[3] = {0, Today.Month, Today.Year};
    for (size_t Index = 0; Index < Parts.size(); ++Index) {
        Numbers[Index] = DecimalOrMinusOne(Parts[Index]);
        if (Numbers[Index] < 0)
            return false;
    }
    int Year = Numbers[2];
    // This applies only to a written year of one or two digits; "123" stays year 123.
    if (Parts.size() == 3 && Parts[2].size() <= 2) {
        // The century that puts the year within 50 years either side of today.
        Year += Today.Year - Today.Year % 100;
        if (Year > Today.Year + 50)
            Year -= 100;
        else if (Year <= Today.Year - 50)
            Year += 100;
    }
    if (!ValidDate(Year, Numbers[1], Numbers[0]))
        return false;
    ADate = CalendarDate(Year, Numbers[1], Numbers[0]);
    return true;
}

std::string TrimDecimals(std::string AText)
{
    if (AText.find('.') != std::string::npos) {
        // A point is present, so the loop stops at the point at the latest and back() never sees
        // an empty string.
        while (AText.back() == '0')
            AText.pop_back();
        if (AText.back() == '.')
            AText.pop_back();
    }
    // "12.500" gives "12.5", "3.000" gives "3", and "-0.000" reaches "-0", which becomes "0".
    return AText == "-0" ? "0" : AText;
}

} // namespace

// Writes exactly AWidth bytes when AWidth is positive and returns the position just past them; the
// caller must provide that room.
char *WriteReportColumn(char *AOut, std::string_view S, int32_t AWidth, bool APadLeft)
{
    if (AWidth <= 0)
        return AOut;
    size_t Start = 0;
    size_t End = S.size();
    while (Start < End && IsBlankOrControl(static_cast<unsigned char>(S[Start])))
        ++Start;
    while (End > Start && IsBlankOrControl(static_cast<unsigned char>(S[End - 1])))
        --End;
    // Over-long text keeps its left part, counted in bytes, so a cut can split a UTF-8 character.
    // With padding on the left, "  Tea " at width 5 becomes "  Tea".
    const size_t Length = std::min(End - Start, static_cast<size_t>(AWidth));
    const size_t Padding = static_cast<size_t>(AWidth) - Length;
    if (APadLeft) {
        std::memset(AOut, ' ', Padding);
        AOut += Padding;
    }
    if (Length > 0)
        std::memcpy(AOut, S.data() + Start, Length);
    AOut += Length;
    if (!APadLeft) {
        std::memset(AOut, ' ', Padding);
        AOut += Padding;
    }
    return AOut;
}

void AppendReportColumn(std::string &AOut, std::string_view S, int32_t AWidth, bool APadLeft)
{
    const size_t Size = AOut.size();
    // The string grows first so the column can be written in place; a negative width adds nothing.
    AOut.resize(Size + static_cast<size_t>(std::max(AWidth, 0)));
    WriteReportColumn(AOut.data() + Size, S, AWidth, APadLeft);
}

std::string JoinReportLines(const TReportLines &ALines)
{
    size_t Size = 0;
    for (const std::string &Line : ALines)
        Size += Line.size() + 1;
    std::string Text;
    Text.reserve(Size);
    for (size_t Index = 0; Index < ALines.size(); ++Index) {
        if (Index > 0)
            Text += '\n';
        Text += ALines[Index];
    }
    return Text;
}

std::string ReportFitText(const std::string &S, int32_t AWidth)
{
    // The right-aligned column without its padding: the fitted text starts with no blank.
    std::string Result;
    // "Tea" at width 6 pads to "   Tea" and comes back as "Tea"; "Coffee beans" at width 6 comes
    // back as "Coffee"; a text of only blanks comes back empty.
    AppendReportColumn(Result, S, AWidth, true);
    const size_t Start = Result.find_first_not_of(' ');
    return Start == std::string::npos ? std::string() : Result.substr(Start);
}

std::string ReportPadRight(const std::string &S, int32_t AWidth)
{
    std::string Result;
    AppendReportColumn(Result, S, AWidth, false);
    return Result;
}

std::string ReportPadLeft(const std::string &S, int32_t AWidth)
{
    std::string Result;
    AppendReportColumn(Result, S, AWidth, true);
    return Result;
}

std::string ReportLine(std::string_view A, std::string_view B, std::string_view C,
                       std::string_view D, int32_t AW, int32_t BW, int32_t CW, int32_t DW)
{
    std::string Result;
    // The added 6 is for the three two-space separators, so a line with non-negative widths is
    // always AW+BW+CW+DW+6 bytes long.
    Result.reserve(
        static_cast<size_t>(std::max(0, AW) + std::max(0, BW) + std::max(0, CW) + std::max(0, DW)) +
        6);
    AppendReportColumn(Result, A, AW, false);
    Result += "  ";
    AppendReportColumn(Result, B, BW, false);
    Result += "  ";
    // The first two columns are left-aligned and the last two right-aligned.
    AppendReportColumn(Result, C, CW, true);
    Result += "  ";
    AppendReportColumn(Result, D, DW, true);
    return Result;
}

bool TryParseReportDate(const IClock &AClock, const std::string &S, TDateTimeParts &ADate)
{
    // The output is reset first, so a caller gets default parts whenever false is returned.
    ADate = TDateTimeParts();
    const std::string Text = TrimText(S);
    if (Text.empty())
        return false;
    // Only the exact ten-character "yyyy-mm-dd" form is read as ISO. "2024-1-5" goes to the
    // regional parser, where its single part is not a number and is refused.
    if (Text.size() == 10 && Text[4] == '-' && Text[7] == '-') {
        const int Year = FixedNumber(Text, 0, 4);
        const int Month = FixedNumber(Text, 5, 2);
        const int Day = FixedNumber(Text, 8, 2);
        if (!ValidDate(Year, Month, Day))
            return false;
        ADate = CalendarDate(Year, Month, Day);
        return true;
    }
    return TryParseRegionalDate(AClock, Text, ADate);
}

bool TryParseDbDateTime(const IClock &AClock, const std::string &S, TDateTimeParts &ADateTime)
{
    ADateTime = TDateTimeParts();
    const std::string Text = TrimText(S);
    if (Text.empty())
        return false;
    TDateTimeParts Result;
    // The time is read from fixed positions; characters after the nineteenth, such as fractions of
    // a second, are not read.
    if (Text.size() >= 19 && Text[4] == '-' && Text[7] == '-') {
        Result =
            CalendarDate(FixedNumber(Text, 0, 4), FixedNumber(Text, 5, 2), FixedNumber(Text, 8, 2));
        Result.Hour = FixedNumber(Text, 11, 2);
        Result.Minute = FixedNumber(Text, 14, 2);
        Result.Second = FixedNumber(Text, 17, 2);
        if (!ValidDate(Result.Year, Result.Month, Result.Day) ||
            !ValidTime(Result.Hour, Result.Minute, Result.Second))
            return false;
    } else {
        // Here the date is whatever comes before the first space, so "5/3/24 9:30" gives 5 March
        // 2024 at 09:30:00.
        const size_t Space = Text.find(' ');
        if (!TryParseReportDate(AClock, Text.substr(0, Space), Result))
            return false;
        if (Space != std::string::npos) {
            const std::vector<std::string> Parts = SplitText(TrimText(Text.substr(Space)), ':');
            if (Parts.size() < 2 || Parts.size() > 3)
                return false;
            // Seconds default to 0 when only hours and minutes are given.
            int Numbers[3] = {0, 0, 0};
            for (size_t Index = 0; Index < Parts.size(); ++Index) {
                Numbers[Index] = DecimalOrMinusOne(Parts[Index]);
                if (Numbers[Index] < 0)
                    return false;
            }
            if (!ValidTime(Numbers[0], Numbers[1], Numbers[2]))
                return false;
            Result.Hour = Numbers[0];
            Result.Minute = Numbers[1];
            Result.Second = Numbers[2];
        }
    }
    // The result is written only on success.
    ADateTime = Result;
    return true;
}

std::string ReportDateText(const TDateTimeParts &ADate)
{
    char Buffer[32];
    // For example, 5 March 2024 gives "05/03/2024".
    std::snprintf(Buffer, sizeof Buffer, "%02d/%02d/%04d", ADate.Day, ADate.Month, ADate.Year);
    return Buffer;
}

std::string ReportDateTimeText(const TDateTimeParts &AValue)
{
    char Buffer[48];
    // The time is shown without seconds: "05/03/2024 09:30".
    std::snprintf(Buffer, sizeof Buffer, "%02d/%02d/%04d %02d:%02d", AValue.Day, AValue.Month,
                  AValue.Year, AValue.Hour, AValue.Minute);
    return Buffer;
}

std::string ReportGeneratedLine(const IClock &AClock)
{
    return "Generated: " + ReportDateTimeText(AClock.NowLocal());
}

std::string ReportStoredTimeText(const std::string &AUtcText)
{
    // Each call builds a new converter, so nothing is cached between calls and tzset runs every
    // time. For many rows, one TLocalTimeTexts kept across them is cheaper.
    return TLocalTimeTexts().Text(AUtcText);
}

namespace {

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t AYear, int64_t AMonth, int64_t ADay)
{
    // Years are counted from March so that the leap day falls at the end; January and February
    // belong to the previous year here.
    AYear -= AMonth <= 2;
    // Rounds down for negative years so that eras of 400 years line up.
    const int64_t Era = (AYear >= 0 ? AYear : AYear - 399) / 400;
    const int64_t YearOfEra = AYear - Era * 400;
    // Day of the year counted from 1 March: March starts at 0 and February at 306.
    const int64_t DayOfYear = (153 * (AMonth + (AMonth > 2 ? -3 : 9)) + 2) / 5 + ADay - 1;
    const int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    // For 1970-01-01: year 1969, era 4, year of era 369 and day 306 give 135080 + 4*146097 =
    // 719468, so the result is 0.
    return Era * 146097 + DayOfEra - 719468;
}

void CivilFromDays(int64_t ADays, int &AYear, int &AMonth, int &ADay)
{
    ADays += 719468;
    const int64_t Era = (ADays >= 0 ? ADays : ADays - 146096) / 146097;
    const int64_t DayOfEra = ADays - Era * 146097;
    const int64_t YearOfEra =
        (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const int64_t MonthIndex = (5 * DayOfYear + 2) / 153;
    ADay = static_cast<int>(DayOfYear - (153 * MonthIndex + 2) / 5 + 1);
    // Month index 0 is March, so indexes 10 and 11 are January and February of the following year.
    AMonth = static_cast<int>(MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9);
    AYear = static_cast<int>(YearOfEra + Era * 400 + (AMonth <= 2));
}

int64_t FloorDivide(int64_t AValue, int64_t ADivisor)
{
    // Rounds toward minus infinity for a positive divisor: -1 / 3600 gives -1 where C++ division
    // gives 0.
    return AValue / ADivisor - (AValue % ADivisor < 0 ? 1 : 0);
}

} // namespace

int64_t ReportCalendarSeconds(const TDateTimeParts &AValue)
{
    // Treats the parts as UTC, with no zone applied; 2000-01-01 00:00:00 gives 10957 * 86400 =
    // 946684800.
    return DaysFromCivil(AValue.Year, AValue.Month, AValue.Day) * 86400 + AValue.Hour * 3600 +
           AValue.Minute * 60 + AValue.Second;
}

TLocalTimeTexts::TLocalTimeTexts()
{
    // The zone may have changed since the last report (tests set TZ).
    tzset();
}

int64_t TLocalTimeTexts::OffsetAt(int64_t AUtcSeconds)
{
    const auto Offset = [](int64_t ASeconds) {
        const std::time_t Seconds = static_cast<std::time_t>(ASeconds);
        std::tm Local{};
        localtime_r(&Seconds, &Local);
        // tm_gmtoff is the zone's offset in seconds east of UTC at that moment.
        return static_cast<int64_t>(Local.tm_gmtoff);
    };
    const int64_t Hour = FloorDivide(AUtcSeconds, 3600);
    const auto Found = FHourOffsets.find(Hour);
    if (Found != FHourOffsets.end())
        return Found->second;
    // An hour in which the zone changes its offset is worked out time by time.
    const int64_t AtStart = Offset(Hour * 3600);
    // An offset that is the same at both ends of the hour is cached for the whole hour; otherwise
    // the exact moment is worked out and nothing is stored.
    if (Offset(Hour * 3600 + 3599) != AtStart)
        return Offset(AUtcSeconds);
    FHourOffsets.emplace(Hour, AtStart);
    return AtStart;
}

std::string TLocalTimeTexts::Text(const std::string &AUtcText)
{
    return std::string(TextView(AUtcText));
}

std::string_view TLocalTimeTexts::TextView(std::string_view AUtcText)
{
    // Text that is not exactly "yyyy-mm-dd hh:mm:ss" is returned unchanged.
    if (AUtcText.size() != 19 || AUtcText[4] != '-' || AUtcText[7] != '-' || AUtcText[10] != ' ' ||
        AUtcText[13] != ':' || AUtcText[16] != ':')
        return AUtcText;
    for (const size_t Index : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (AUtcText[Index] < '0' || AUtcText[Index] > '9')
            return AUtcText;
    // Minutes and seconds under 60 stay within the hour the first 13 characters name.
    const bool WithinHour = AUtcText[14] <= '5' && AUtcText[17] <= '5';
    // The hour matches the last one cached, so its local date and hour are reused and minutes and
    // seconds are copied as they are. The view points into FText and holds only until the next
    // call.
    if (WithinHour && FHourKnown && AUtcText.compare(0, 13, FHourUtc, 13) == 0) {
        std::memcpy(FText, FHourLocal, 13);
        std::memcpy(FText + 13, AUtcText.data() + 13, 6);
        FText[19] = '\0';
        return std::string_view(FText, 19);
    }
    const auto Number = [&AUtcText](size_t AStart, size_t ALength) {
        int64_t Value = 0;
        for (size_t Index = AStart; Index < AStart + ALength; ++Index)
            Value = Value * 10 + (AUtcText[Index] - '0');
        return Value;
    };
    TDateTimeParts Utc =
        CalendarDate(static_cast<int>(Number(0, 4)), static_cast<int>(Number(5, 2)),
                     static_cast<int>(Number(8, 2)));
    Utc.Hour = static_cast<int>(Number(11, 2));
    Utc.Minute = static_cast<int>(Number(14, 2));
    Utc.Second = static_cast<int>(Number(17, 2));
    const int64_t UtcSeconds = ReportCalendarSeconds(Utc);
    const int64_t Offset = OffsetAt(UtcSeconds);
    const int64_t LocalSeconds = UtcSeconds + Offset;
    // Rounding down keeps local times before 1970 on the right day, with SecondOfDay always from 0
    // to 86399.
    const int64_t Days = FloorDivide(LocalSeconds, 86400);
    const int64_t SecondOfDay = LocalSeconds - Days * 86400;
    TDateTimeParts Local;
    CivilFromDays(Days, Local.Year, Local.Month, Local.Day);
    Local.Hour = static_cast<int>(SecondOfDay / 3600);
    Local.Minute = static_cast<int>(SecondOfDay / 60 % 60);
    Local.Second = static_cast<int>(SecondOfDay % 60);
    std::snprintf(FText, sizeof FText, "%04d-%02d-%02d %02d:%02d:%02d", Local.Year, Local.Month,
                  Local.Day, Local.Hour, Local.Minute, Local.Second);
    // A whole-hour offset that holds all hour (OffsetAt keeps only such hours) moves the hour
    // part alone.
    FHourKnown = WithinHour && Offset % 3600 == 0 &&
                 FHourOffsets.count(FloorDivide(UtcSeconds, 3600)) > 0 && std::strlen(FText) == 19;
    if (FHourKnown) {
        std::memcpy(FHourUtc, AUtcText.data(), 13);
        std::memcpy(FHourLocal, FText, 13);
    }
    return FText;
}

std::string TrimmedDecimalText(double AValue, int ADecimals)
{
    char Buffer[400];
    // The buffer is large enough for the integer digits of the largest double written with %f.
    std::snprintf(Buffer, sizeof Buffer, "%.*f", ADecimals, AValue);
    return TrimDecimals(Buffer);
}

std::string ReportSoldQuantityText(double AValue)
{
    // Rounded to three decimals, then trimmed: 2.5 gives "2.5", and 4.0004 gives "4".
    return TrimmedDecimalText(AValue, 3);
}

std::string ReportHoursText(double AValue)
{
    char Buffer[64];
    // Hours always keep two decimals: 1.5 gives "1.50".
    std::snprintf(Buffer, sizeof Buffer, "%.2f", AValue);
    return Buffer;
}

TDateTimeParts ReportToday(const IClock &AClock)
{
    const TDateTimeParts Now = AClock.NowLocal();
    // The time of day is dropped.
    return CalendarDate(Now.Year, Now.Month, Now.Day);
}

TDateTimeParts ReportMonthBefore(const TDateTimeParts &ADate)
{
    int Year = ADate.Year;
    int Month = ADate.Month - 1;
    if (Month < 1) {
        Month = 12;
        --Year;
    }
    // The day is clamped to the shorter month: 31 March 2024 gives 29 February 2024, 31 March 2023
    // gives 28 February 2023, and January goes to December of the year before.
    return CalendarDate(Year, Month, std::min(ADate.Day, DaysInMonth(Year, Month)));
}

int CompareReportDates(const TDateTimeParts &ALeft, const TDateTimeParts &ARight)
{
    const auto Key = [](const TDateTimeParts &AValue) {
        // 5 March 2024 gives the key 20240305, so dates compare by year, then month, then day, and
        // the time is ignored.
        return (static_cast<int64_t>(AValue.Year) * 100 + AValue.Month) * 100 + AValue.Day;
    };
    return Key(ALeft) < Key(ARight) ? -1 : (Key(ALeft) > Key(ARight) ? 1 : 0);
}

TReportRange ReportRange(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate)
{
    TReportRange Range;
    LocalDaysUtcRange(AFromDate, AToDate, Range.FromText, Range.ToExclusiveText);
    return Range;
}
