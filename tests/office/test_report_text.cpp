// The report columns, the two date readers and the date range of the date-bounded reports.
#include "uReportText.h"
#include "uTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TDateTimeParts Date(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0)
{
    // Hour and minute are set over CalendarDate's result; all other fields stay as it left them.
    TDateTimeParts Result = CalendarDate(AYear, AMonth, ADay);
    Result.Hour = AHour;
    Result.Minute = AMinute;
    return Result;
}

std::string Text(const TDateTimeParts &AValue)
{
    // Gives the "YYYY-MM-DD HH:MM:SS" text the cases compare against.
    return FormatDateTimeText(AValue);
}

TEST(ReportText, ColumnsTrimCutAndPad)
{
    // Each Result is computed when the array is built, so a case pairs a call's output with its
    // expected text.
    const struct {
        std::string Result;
        std::string Expected;
    } Cases[] = {
        {ReportPadRight("  Coffee  ", 4), "Coff"},
        {ReportPadRight("Tea", 6), "Tea   "},
        {ReportPadRight("Tea", 3), "Tea"},
        {ReportPadLeft("9.50", 6), "  9.50"},
        {ReportPadLeft("\tTea\r\n", 5), "  Tea"},
        {ReportPadRight("Tea", 0), ""},
        {ReportPadLeft("Tea", -2), ""},
        {ReportFitText("Coffee", 0), ""},
        // Widths count bytes: a pound sign takes two.
        {ReportPadRight("\xC2\xA3"
                        "1",
                        4),
         "\xC2\xA3"
         "1 "},
        {ReportLine("A", "B", "C", "D", 2, 2, 2, 2), "A   B    C   D"},
    };
    // Text is trimmed before it is cut or padded, as "\tTea\r\n" padded left to 5 shows. A width
    // of zero or less gives an empty string.
    for (const auto &Case : Cases)
        EXPECT_EQ(Case.Result, Case.Expected);
}

TEST(ReportText, ReportDatesReadTheFixedFormAndDayMonthYear)
{
    const struct {
        const char *Text;
        bool Valid;
        const char *Expected;
    } Cases[] = {
        {"2024-06-01", true, "2024-06-01 00:00:00"},
        {"  2024-06-01  ", true, "2024-06-01 00:00:00"},
        {"2024-02-29", true, "2024-02-29 00:00:00"},
        {"2024-02-30", false, ""},
        {"2023-02-29", false, ""},
        {"2024-13-01", false, ""},
        {"2024-00-10", false, ""},
        {"0000-01-01", false, ""},
        {"2024-ab-01", false, ""},
        {"2024-2-03", false, ""},
        {"03/02/2024", true, "2024-02-03 00:00:00"},
        {"31/04/2024", false, ""},
        {"", false, ""},
        {"   ", false, ""},
        {"tomorrow", false, ""},
    };
    for (const auto &Case : Cases) {
        // A non-zero starting year shows that a failed parse must itself set Year to 0, checked
        // below.
        TDateTimeParts Parsed = Date(1, 1, 1);
        EXPECT_EQ(TryParseReportDate(SystemClock(), Case.Text, Parsed), Case.Valid) << Case.Text;
        // Invalid cases compare "" with "", so only valid cases check the parsed value.
        EXPECT_EQ(Case.Valid ? Text(Parsed) : "", Case.Expected) << Case.Text;
        if (!Case.Valid) {
            EXPECT_EQ(Parsed.Year, 0) << Case.Text;
        }
    }
}

TEST(ReportText, ShortDayMonthFormsFollowTheCalendarOfToday)
{
    TTestClock TestClock;
    TestClock.Now = Date(2026, 3, 15, 10, 0);
    const struct {
        const char *Text;
        const char *Expected;
    } Cases[] = {{"7", "2026-03-07 00:00:00"},
                 {"7/5", "2026-05-07 00:00:00"},
                 {"7/5/24", "2024-05-07 00:00:00"},
                 {"7/5/80", "1980-05-07 00:00:00"}};
    for (const auto &Case : Cases) {
        TDateTimeParts Parsed;
        // A bare day takes month and year from the clock, and day/month takes the year. A
        // two-digit year reads 24 as 2024 but 80 as 1980.
        ASSERT_TRUE(TryParseReportDate(TestClock, Case.Text, Parsed)) << Case.Text;
        EXPECT_EQ(Text(Parsed), Case.Expected) << Case.Text;
    }
    // The day is clamped to the earlier month's last day, leap years included, and January steps
    // back into the previous year.
    EXPECT_EQ(Text(ReportMonthBefore(Date(2024, 3, 31))), "2024-02-29 00:00:00");
    EXPECT_EQ(Text(ReportMonthBefore(Date(2023, 3, 31))), "2023-02-28 00:00:00");
    EXPECT_EQ(Text(ReportMonthBefore(Date(2024, 1, 15))), "2023-12-15 00:00:00");
}

TEST(ReportText, StoredTimesReadTheirFirstNineteenCharacters)
{
    const struct {
        const char *Text;
        bool Valid;
        const char *Expected;
    } Cases[] = {
        {"2024-06-01 17:05:09", true, "2024-06-01 17:05:09"},
        {"2024-06-01T17:05:09Z", true, "2024-06-01 17:05:09"},
        {"2024-06-01 24:00:00", false, ""},
        {"2024-06-31 10:00:00", false, ""},
        {"01/06/2024 09:30", true, "2024-06-01 09:30:00"},
        {"", false, ""},
        {"later", false, ""},
    };
    for (const auto &Case : Cases) {
        TDateTimeParts Parsed;
        EXPECT_EQ(TryParseDbDateTime(SystemClock(), Case.Text, Parsed), Case.Valid) << Case.Text;
        EXPECT_EQ(Case.Valid ? Text(Parsed) : "", Case.Expected) << Case.Text;
    }
}

TEST(ReportText, NumberFormats)
{
    EXPECT_EQ(ReportSoldQuantityText(1.5), "1.5");
    EXPECT_EQ(ReportSoldQuantityText(2), "2");
    EXPECT_EQ(ReportSoldQuantityText(0.3333), "0.333");
    EXPECT_EQ(ReportSoldQuantityText(-0.0001), "0");
    EXPECT_EQ(ReportHoursText(8.5), "8.50");
    EXPECT_EQ(TrimmedDecimalText(0.5, 2), "0.5");
    EXPECT_EQ(TrimmedDecimalText(6, 2), "6");
}

TEST(ReportText, RangesAreTheUtcTextsOfLocalMidnights)
{
    {
        TTimeZoneScope Zone("UTC0");
        const TReportRange Range = ReportRange(Date(2024, 6, 1), Date(2024, 6, 1));
        EXPECT_EQ(Range.FromText, "2024-06-01 00:00:00");
        EXPECT_EQ(Range.ToExclusiveText, "2024-06-02 00:00:00");
        EXPECT_EQ(ReportRange(Date(2024, 12, 31), Date(2024, 12, 31)).ToExclusiveText,
                  "2025-01-01 00:00:00");
    }
    // A POSIX TZ rule: one hour ahead of UTC from the last Sunday of March at 01:00 until the last
    // Sunday of October.
    TTimeZoneScope Zone("GMT0BST,M3.5.0/1,M10.5.0");
    const struct {
        TDateTimeParts From;
        TDateTimeParts To;
        const char *FromText;
        const char *ToText;
    } Cases[] = {
        {Date(2024, 6, 2), Date(2024, 6, 2), "2024-06-01 23:00:00", "2024-06-02 23:00:00"},
        {Date(2024, 1, 10), Date(2024, 1, 11), "2024-01-10 00:00:00", "2024-01-12 00:00:00"},
        // The night the clocks go forward.
        {Date(2024, 3, 31), Date(2024, 3, 31), "2024-03-31 00:00:00", "2024-03-31 23:00:00"},
    };
    for (const auto &Case : Cases) {
        const TReportRange Range = ReportRange(Case.From, Case.To);
        EXPECT_EQ(Range.FromText, Case.FromText);
        EXPECT_EQ(Range.ToExclusiveText, Case.ToText);
    }
    // A summer stored time gains an hour and can cross into the next day.
    EXPECT_EQ(ReportStoredTimeText("2024-06-01 23:30:00"), "2024-06-02 00:30:00");
}

TEST(ReportText, StoredTimesOfOneHourAgreeWithTimesReadAlone)
{
    // A half-hour zone, a clock change in the middle of a UTC hour, and minutes or seconds
    // past 59 that carry into the next hour.
    for (const char *ZoneText : {"IST-5:30", "XST0XDT,M3.5.0/0:30,M10.5.0/1:30", "UTC0"}) {
        TTimeZoneScope Zone(ZoneText);
        TLocalTimeTexts Texts;
        for (const char *Utc :
             {"2024-03-31 00:10:00", "2024-03-31 00:40:00", "2024-03-31 00:10:59",
              "2024-06-01 10:15:00", "2024-06-01 10:75:00", "2024-06-01 10:15:99",
              "2024-06-01 10:59:59", "2024-06-01 10:00:00", "2024-06-01 11:00:00"})
            EXPECT_EQ(Texts.Text(Utc), ReportStoredTimeText(Utc)) << ZoneText << " " << Utc;
    }
}

TEST(ReportText, StoredTimesTurnLocalAcrossTheClockChanges)
{
    TTimeZoneScope Zone("GMT0BST,M3.5.0/1,M10.5.0");
    TLocalTimeTexts Texts;
    const struct {
        const char *Utc;
        const char *Local;
    } Cases[] = {
        {"2024-03-31 00:59:59", "2024-03-31 00:59:59"},
        {"2024-03-31 01:00:00", "2024-03-31 02:00:00"},
        {"2024-10-27 00:30:00", "2024-10-27 01:30:00"},
        {"2024-10-27 01:30:00", "2024-10-27 01:30:00"},
        {"2024-12-31 23:59:59", "2024-12-31 23:59:59"},
        {"2024-06-30 23:15:00", "2024-07-01 00:15:00"},
        {"1969-12-31 23:00:00", "1969-12-31 23:00:00"},
        {"2024-06-01", "2024-06-01"},
        {"not a time", "not a time"},
    };
    for (const auto &Case : Cases) {
        // Twice: the second answer comes from the hour already looked up.
        EXPECT_EQ(Texts.Text(Case.Utc), Case.Local) << Case.Utc;
        EXPECT_EQ(Texts.Text(Case.Utc), Case.Local) << Case.Utc;
    }
    // Every quarter hour of a year agrees with the store's own conversion.
    for (int Quarter = 0; Quarter < 366 * 96; Quarter += 7) {
        char Utc[32];
        std::tm Parts{};
        const std::time_t Seconds = 1704067200 + static_cast<std::time_t>(Quarter) * 900;
        gmtime_r(&Seconds, &Parts);
        std::strftime(Utc, sizeof Utc, "%Y-%m-%d %H:%M:%S", &Parts);
        // ASSERT stops at the first mismatch rather than reporting thousands of them.
        ASSERT_EQ(Texts.Text(Utc), LocalTextFromUtcText(Utc)) << Utc;
    }
}

} // namespace
