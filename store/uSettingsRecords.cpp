/*
 * Checks and repairs settings values as they are read or entered. An out-of-range till group
 * number becomes the lowest valid one. A poll time that is not a trimmed, five-character, 24-hour
 * "HH:MM" becomes "03:00". A printer type is trimmed and upper-cased before it is mapped to one of
 * three words.
 */
#include "uSettingsRecords.h"

#include "uMoneyText.h"

namespace {

constexpr char BackOfficePollTimeDefault[] = "03:00";

// Two plain decimal digits; signs and radix prefixes are not accepted.
int TwoDigitValue(char AHigh, char ALow)
{
    // Any non-digit gives -1, which falls outside both of the caller's ranges, so "1a:00" is
    // rejected.
    if (AHigh < '0' || AHigh > '9' || ALow < '0' || ALow > '9')
        return -1;
    return (AHigh - '0') * 10 + (ALow - '0');
}

} // namespace

bool IsValidTillGroupNumber(int32_t AValue)
{
    return AValue >= MIN_TILL_GROUP_NUMBER && AValue <= MAX_TILL_GROUP_NUMBER;
}

int32_t NormalizeTillGroupNumber(int32_t AValue)
{
    return IsValidTillGroupNumber(AValue) ? AValue : MIN_TILL_GROUP_NUMBER;
}

bool IsValidBackOfficePollTime(const std::string &AValue)
{
    const std::string Value = TrimText(AValue);
    if (Value.size() != 5 || Value[2] != ':')
        return false;
    const int Hour = TwoDigitValue(Value[0], Value[1]);
    const int Minute = TwoDigitValue(Value[3], Value[4]);
    return Hour >= 0 && Hour <= 23 && Minute >= 0 && Minute <= 59;
}

std::string NormalizeBackOfficePollTime(const std::string &AValue)
{
    const std::string Value = TrimText(AValue);
    // The trimmed text is what comes back, so " 07:30 " is kept as "07:30".
    return IsValidBackOfficePollTime(Value) ? Value : BackOfficePollTimeDefault;
}

std::string NormalizedPrinterType(const std::string &APrinterType)
{
    const std::string Type = UpperText(TrimText(APrinterType));
    if (Type == "NETWORK")
        return "IP";
    if (Type == "IP" || Type == "MAC")
        return Type;
    return "USB";
}
