// The text layout every management report shares: fixed-width columns for a monospaced font,
// the two date readers, the number formats and the date range of the date-bounded reports.
// Widths and cuts count bytes of the UTF-8 text. No widget is involved.
#pragma once

#include "uClock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using TReportLines = std::vector<std::string>;

// The lines as one text, a line feed between each two.
std::string JoinReportLines(const TReportLines &ALines);

// Blanks and control characters trimmed from both ends, cut to AWidth bytes; empty for a
// width of 0 or less.
std::string ReportFitText(const std::string &S, int32_t AWidth);
// Left-aligned column of exactly AWidth bytes.
std::string ReportPadRight(const std::string &S, int32_t AWidth);
// Right-aligned column of exactly AWidth bytes.
std::string ReportPadLeft(const std::string &S, int32_t AWidth);
// Either column appended to AOut: right-aligned when APadLeft, else left-aligned.
void AppendReportColumn(std::string &AOut, std::string_view S, int32_t AWidth, bool APadLeft);
// The same column written at AOut, which has room for AWidth bytes; returns the end.
char *WriteReportColumn(char *AOut, std::string_view S, int32_t AWidth, bool APadLeft);
// Two left-aligned and two right-aligned columns, two blanks apart.
std::string ReportLine(std::string_view A, std::string_view B, std::string_view C,
                       std::string_view D, int32_t AW, int32_t BW, int32_t CW, int32_t DW);

// "yyyy-mm-dd", or day/month/year with "/" (a lone day is in the current month, day and
// month in the current year, a two-digit year within 50 years of today on AClock). ADate is
// midnight.
bool TryParseReportDate(const IClock &AClock, const std::string &S, TDateTimeParts &ADate);
// A stored time "yyyy-mm-dd hh:nn:ss" (the 11th, 14th and 17th characters are not looked at,
// anything after the 19th is ignored), or a report date followed by "hh:nn" or "hh:nn:ss".
bool TryParseDbDateTime(const IClock &AClock, const std::string &S, TDateTimeParts &ADateTime);

// "dd/mm/yyyy" and "dd/mm/yyyy hh:nn".
std::string ReportDateText(const TDateTimeParts &ADate);
std::string ReportDateTimeText(const TDateTimeParts &AValue);
// "Generated: " and the current local time as "dd/mm/yyyy hh:nn".
std::string ReportGeneratedLine(const IClock &AClock);
// A stored UTC time ("yyyy-mm-dd hh:nn:ss") as the same text in local time; any other text
// comes back unchanged.
std::string ReportStoredTimeText(const std::string &AUtcText);

// The same conversion for the many times of one report: the zone is read once and each hour's
// offset from UTC is looked up once.
class TLocalTimeTexts {
public:
    TLocalTimeTexts();
    std::string Text(const std::string &AUtcText);
    // The same text without a copy, valid until the next call.
    std::string_view TextView(std::string_view AUtcText);

private:
    int64_t OffsetAt(int64_t AUtcSeconds);

    char FText[32] = {};
    // The last hour read whose local text differs only in its hour part ("yyyy-mm-dd hh"):
    // its minutes and seconds are copied rather than worked out again.
    char FHourUtc[13] = {};
    char FHourLocal[13] = {};
    bool FHourKnown = false;

    std::unordered_map<int64_t, int64_t> FHourOffsets;
};

// At most ADecimals decimals, trailing zeros and point dropped ("0.##" for 2).
std::string TrimmedDecimalText(double AValue, int ADecimals);
// Quantities sold: up to three decimals, trailing zeros dropped ("0.###").
std::string ReportSoldQuantityText(double AValue);
// Hours worked: two decimals ("0.00").
std::string ReportHoursText(double AValue);

// Today's local date (midnight) and the same day one calendar month earlier (that month's last
// day when it is shorter).
TDateTimeParts ReportToday(const IClock &AClock);
TDateTimeParts ReportMonthBefore(const TDateTimeParts &ADate);
// Seconds from 1970-01-01 00:00 to the date and time, with no zone applied.
int64_t ReportCalendarSeconds(const TDateTimeParts &AValue);
// -1, 0 or 1 as the calendar date of ALeft is before, on or after that of ARight.
int CompareReportDates(const TDateTimeParts &ALeft, const TDateTimeParts &ARight);

// Whole local days From to To as the stored UTC texts compared with ":p1" and ":p2".
struct TReportRange {
    std::string FromText;
    std::string ToExclusiveText;
};
TReportRange ReportRange(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate);
