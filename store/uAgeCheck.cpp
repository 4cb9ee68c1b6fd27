/*
 * Reads and checks the details of an age check. TryAgeCheckDate turns typed day, month and year
 * text into a date, and AgeOnDate counts whole years up to a given day. ValidateAgeCheck tests a
 * filled record against the day it is made and returns the first rule broken as the error text.
 */
#include "uAgeCheck.h"

#include "uMoneyText.h"

namespace {

bool IsLeapYear(int AYear)
{
    // The Gregorian rule: 1900 is not a leap year, 2000 is.
    return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
}

int DaysInMonth(int AYear, int AMonth)
{
    static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // AMonth must be 1 to 12; TryAgeCheckDate tests the month before it calls this.
    return AMonth == 2 && IsLeapYear(AYear) ? 29 : Days[AMonth - 1];
}

// Digits only: no sign, no blank, no other character.
bool ReadDigits(const std::string &AText, size_t AStart, size_t ACount, int &AValue)
{
    AValue = 0;
    // The caller has already checked the length, so every index read here exists.
    for (size_t Index = AStart; Index < AStart + ACount; ++Index) {
        const char Char = AText[Index];
        if (Char < '0' || Char > '9')
            return false;
        AValue = AValue * 10 + (Char - '0');
    }
    return true;
}

int DayKey(const TDateTimeParts &ADate)
{
    // The date as the number yyyymmdd, so the numbers order as the dates do: 2001-03-05 gives
    // 20010305.
    return ADate.Year * 10000 + ADate.Month * 100 + ADate.Day;
}

} // namespace

int32_t AgeOnDate(const TDateTimeParts &ADateOfBirth, const TDateTimeParts &AOnDate)
{
    int32_t Age = AOnDate.Year - ADateOfBirth.Year;
    // One year less while the birthday has not come yet. Someone born on 10 May 2006 is 17 on 9
    // May 2024, and someone born on 29 February is not a year older on 28 February.
    if (AOnDate.Month < ADateOfBirth.Month ||
        (AOnDate.Month == ADateOfBirth.Month && AOnDate.Day < ADateOfBirth.Day))
        --Age;
    return Age;
}

bool TryAgeCheckDate(const std::string &AText, TDateTimeParts &ADate)
{
    ADate = TDateTimeParts();
    std::string Text = TrimText(AText);
    // Eight characters are read as ddmmyyyy, so "01022003" becomes "01/02/2003".
    if (Text.size() == 8)
        Text = Text.substr(0, 2) + "/" + Text.substr(2, 2) + "/" + Text.substr(4, 4);
    if (Text.size() != 10 || Text[2] != '/' || Text[5] != '/')
        return false;
    int Day = 0;
    int Month = 0;
    int Year = 0;
    if (!ReadDigits(Text, 0, 2, Day) || !ReadDigits(Text, 3, 2, Month) ||
        !ReadDigits(Text, 6, 4, Year))
        return false;
    // The month is tested before DaysInMonth is called, so 31/04 and 29/02/1900 are both refused.
    if (Year < 1900 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
        return false;
    ADate.Year = Year;
    ADate.Month = Month;
    ADate.Day = Day;
    return true;
}

size_t Utf8CharacterCount(const std::string &AText)
{
    size_t Count = 0;
    // Each byte that is not a continuation byte (10xxxxxx) starts a character.
    for (const unsigned char Char : AText)
        if ((Char & 0xC0) != 0x80)
            ++Count;
    return Count;
}

bool ValidateAgeCheck(const TAgeCheckDetails &ADetails, const TDateTimeParts &AOnDate,
                      std::string &AError)
{
    AError.clear();
    const std::string Number = TrimText(ADetails.IdNumber);
    // The rules are tested in order and only the first one broken is reported. A date of birth
    // left at zero fails here, and the length limit counts the untrimmed number.
    if (DayKey(ADetails.DateOfBirth) < 19000101 || DayKey(ADetails.DateOfBirth) > DayKey(AOnDate))
        AError = "Enter a valid date of birth that is not in the future.";
    else if (ADetails.Outcome != AGE_CHECK_APPROVED && ADetails.Outcome != AGE_CHECK_REFUSED)
        AError = "Choose service approved or service refused.";
    else if (!ADetails.IdType.empty() && ADetails.IdType != AGE_CHECK_ID_PASSPORT &&
             ADetails.IdType != AGE_CHECK_ID_DRIVING_LICENCE)
        AError = "Choose passport or driving licence.";
    else if (!ADetails.IdSeen && (!ADetails.IdType.empty() || !ADetails.IdNumber.empty()))
        AError = "ID details require ID seen to be Yes.";
    else if (!Number.empty() && ADetails.IdType.empty())
        AError = "Choose the type of ID for the number entered.";
    else if (Utf8CharacterCount(ADetails.IdNumber) > AGE_CHECK_ID_NUMBER_MAX_CHARS)
        AError = "The ID number must be 80 characters or fewer.";
    return AError.empty();
}
