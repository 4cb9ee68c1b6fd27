/*
 * Reads amounts keyed on the keypad in the till's decimal format and writes quantities with its
 * decimal point. ReadKeyedAmount trims the text and tries it in the format, unless it holds the
 * group separator. It then tries a copy with commas turned to points. PlainNumber rewrites either
 * form for from_chars, and ReadInFormat bounds the result.
 */
#include "uNumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace {

bool IsDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

// The digits from APosition on, appended to AOut; how many there were.
size_t TakeDigits(const std::string &AText, size_t &APosition, std::string &AOut)
{
    const size_t First = APosition;
    while (APosition < AText.size() && IsDigit(AText[APosition]))
        AOut += AText[APosition++];
    return APosition - First;
}

// AText in the plain form from_chars reads, when it is a number with ADecimalPoint.
bool PlainNumber(const std::string &AText, const std::string &ADecimalPoint, std::string &APlain)
{
    size_t Position = 0;
    APlain.clear();
    // A leading "+" is dropped because from_chars does not accept one; a "-" is kept.
    if (Position < AText.size() && (AText[Position] == '+' || AText[Position] == '-')) {
        if (AText[Position] == '-')
            APlain += '-';
        ++Position;
    }
    size_t Digits = TakeDigits(AText, Position, APlain);
    if (!ADecimalPoint.empty() &&
        AText.compare(Position, ADecimalPoint.size(), ADecimalPoint) == 0) {
        Position += ADecimalPoint.size();
        APlain += '.';
        Digits += TakeDigits(AText, Position, APlain);
    }
    // Digits on either side of the point count, so ".5" passes while "." or "-" alone fail.
    if (Digits == 0)
        return false;
    if (Position < AText.size() && (AText[Position] == 'e' || AText[Position] == 'E')) {
        ++Position;
        APlain += 'e';
        if (Position < AText.size() && (AText[Position] == '+' || AText[Position] == '-'))
            APlain += AText[Position++];
        if (TakeDigits(AText, Position, APlain) == 0)
            return false;
    }
    return Position == AText.size();
}

bool ReadInFormat(const std::string &AText, const std::string &ADecimalPoint, double &AValue)
{
    std::string Plain;
    if (!PlainNumber(AText, ADecimalPoint, Plain))
        return false;
    const char *First = Plain.data();
    const char *Last = First + Plain.size();
    const auto [End, Error] = std::from_chars(First, Last, AValue);
    // Text out of range, such as "1e400", makes from_chars report an error. Amounts beyond
    // LARGEST_KEYED_AMOUNT either way are refused too.
    return Error == std::errc() && End == Last && std::isfinite(AValue) &&
           std::fabs(AValue) <= LARGEST_KEYED_AMOUNT;
}

} // namespace

bool ReadKeyedAmount(const std::string &AText, const TNumberFormat &AFormat, Currency &AAmount)
{
    const std::string Text = TrimText(AText);
    std::string WithPoints = Text;
    std::replace(WithPoints.begin(), WithPoints.end(), ',', '.');
    // With "." as point and "," as group, "1,50" holds the group separator. It skips the first try
    // and reads as 1.5 through the comma-to-point copy.
    const bool Grouped =
        !AFormat.GroupSeparator.empty() && Text.find(AFormat.GroupSeparator) != std::string::npos;
    double Value = 0.0;
    if ((!Grouped && ReadInFormat(Text, AFormat.DecimalPoint, Value)) ||
        ReadInFormat(WithPoints, AFormat.DecimalPoint, Value)) {
        AAmount = Currency::FromDouble(Value);
        return true;
    }
    return false;
}

std::string QuantityText(double AQuantity, const std::string &ADecimalPoint)
{
    char Buffer[64];
    // Rounds to two places, then trims. 2.5 gives "2.50", then "2.5", and "2,5" with "," as point;
    // 3.0 gives "3". -0.001 gives "-0.00", trimmed to "-0" and replaced by "0".
    std::snprintf(Buffer, sizeof Buffer, "%.2f", AQuantity);
    std::string Text = Buffer;
    const size_t Point = Text.find('.');
    if (Point != std::string::npos) {
        while (Text.back() == '0')
            Text.pop_back();
        if (Text.back() == '.')
            Text.pop_back();
        else
            Text.replace(Point, 1, ADecimalPoint);
    }
    if (Text == "-0")
        Text = "0";
    return Text;
}
