/*
 * Formats money, currency symbols and stock quantities, maps the three supported currency codes to
 * their cash denominations, and supplies byte-level ASCII and UTF-8 text helpers. Currency codes
 * pass through NormalizeCurrencyCode, which turns anything other than GBP, USD or EUR into the
 * default, so the denomination functions index one of the three tables. Money rounds on the
 * fixed-point count rather than on a double. StockQuantityText builds its decimal text digit by
 * digit from a 15-digit scientific rendering.
 */
#include "uMoneyText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::array<int64_t, 12> GbpDenominations = {5000, 2000, 1000, 500, 200, 100,
                                                      50,   20,   10,   5,   2,   1};
constexpr std::array<int64_t, 12> UsdDenominations = {10000, 5000, 2000, 1000, 500, 200,
                                                      100,   50,   25,   10,   5,   1};
constexpr std::array<int64_t, 15> EurDenominations = {
    50000, 20000, 10000, 5000, 2000, 1000, 500, 200, 100, 50, 20, 10, 5, 2, 1};

bool IsTrimmedByte(char AChar)
{
    // The unsigned cast keeps bytes of 0x80 and above, which are negative where char is signed,
    // from being taken as blanks.
    return static_cast<unsigned char>(AChar) <= 0x20;
}

char UpperChar(char AChar)
{
    return (AChar >= 'a' && AChar <= 'z') ? static_cast<char>(AChar - 'a' + 'A') : AChar;
}

char LowerChar(char AChar)
{
    return (AChar >= 'A' && AChar <= 'Z') ? static_cast<char>(AChar - 'A' + 'a') : AChar;
}

// Length of the UTF-8 sequence starting at AIndex, or 1 for a byte that starts none.
size_t Utf8SequenceLength(const std::string &AText, size_t AIndex)
{
    const auto Lead = static_cast<unsigned char>(AText[AIndex]);
    size_t Length = 1;
    // These are the UTF-8 lead-byte ranges: 0xC2–0xDF start two bytes, 0xE0–0xEF three and
    // 0xF0–0xF4 four. Any other byte, including a stray continuation byte, counts alone.
    if (Lead >= 0xC2 && Lead <= 0xDF)
        Length = 2;
    else if (Lead >= 0xE0 && Lead <= 0xEF)
        Length = 3;
    else if (Lead >= 0xF0 && Lead <= 0xF4)
        Length = 4;
    // A sequence cut off by the end of the text, or missing a continuation byte, also counts as
    // one byte, so the caller always moves forward.
    if (AIndex + Length > AText.size())
        return 1;
    for (size_t Offset = 1; Offset < Length; ++Offset) {
        if ((static_cast<unsigned char>(AText[AIndex + Offset]) & 0xC0) != 0x80)
            return 1;
    }
    return Length;
}

int64_t DenominationAt(int32_t AIndex, const std::string &ACurrencyCode)
{
    const std::string Code = NormalizeCurrencyCode(ACurrencyCode);
    // This one bound serves every table, since USD and GBP both have 12 entries. A code that is
    // not EUR or USD, unknown ones included, reaches the GBP table.
    if (AIndex < 0 || AIndex >= CashDenominationCount(Code))
        return 0;
    const auto Index = static_cast<size_t>(AIndex);
    if (Code == CURRENCY_CODE_EUR)
        return EurDenominations[Index];
    if (Code == CURRENCY_CODE_USD)
        return UsdDenominations[Index];
    return GbpDenominations[Index];
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text helpers

std::string TrimText(const std::string &AText)
{
    size_t First = 0;
    size_t Last = AText.size();
    while (First < Last && IsTrimmedByte(AText[First]))
        ++First;
    while (Last > First && IsTrimmedByte(AText[Last - 1]))
        --Last;
    return AText.substr(First, Last - First);
}

std::string UpperText(const std::string &AText)
{
    std::string Result = AText;
    for (char &Char : Result)
        Char = UpperChar(Char);
    return Result;
}

std::string LowerText(const std::string &AText)
{
    std::string Result = AText;
    for (char &Char : Result)
        Char = LowerChar(Char);
    return Result;
}

bool SameTextIgnoringCase(const std::string &ALeft, const std::string &ARight)
{
    if (ALeft.size() != ARight.size())
        return false;
    for (size_t Index = 0; Index < ALeft.size(); ++Index) {
        if (UpperChar(ALeft[Index]) != UpperChar(ARight[Index]))
            return false;
    }
    return true;
}

std::string Utf8Truncate(const std::string &AText, size_t AMaxBytes)
{
    if (AText.size() <= AMaxBytes)
        return AText;
    size_t Index = 0;
    while (Index < AText.size()) {
        const size_t Length = Utf8SequenceLength(AText, Index);
        // A character that would cross the limit ends the text before it: "aé" (three bytes) cut
        // to 2 gives "a".
        if (Index + Length > AMaxBytes)
            break;
        Index += Length;
    }
    return AText.substr(0, Index);
}

std::string Utf8FirstCharacters(const std::string &AText, int32_t ACount)
{
    size_t Index = 0;
    for (int32_t Characters = 0; Index < AText.size() && Characters < ACount; ++Characters) {
        // Each step takes one byte and then every continuation byte after it, so a stray
        // continuation byte at the start stays with the first character.
        ++Index;
        while (Index < AText.size() && (static_cast<unsigned char>(AText[Index]) & 0xC0) == 0x80)
            ++Index;
    }
    return AText.substr(0, Index);
}

std::string SingleLineText(const std::string &AText)
{
    std::string Text = AText;
    // Each inner break becomes its own blank, so "a\r\nb" gives "a  b" with two blanks.
    for (char &Character : Text)
        if (Character == '\r' || Character == '\n')
            Character = ' ';
    return TrimText(Text);
}

// ---------------------------------------------------------------------------------------------
// Currency

std::string NormalizeCurrencyCode(const std::string &AValue)
{
    const std::string Code = UpperText(TrimText(AValue));
    if (Code == CURRENCY_CODE_GBP || Code == CURRENCY_CODE_USD || Code == CURRENCY_CODE_EUR)
        return Code;
    // An unknown or empty code becomes the default here, unlike in CurrencySymbol, which shows an
    // unknown code itself.
    return DEFAULT_CURRENCY_CODE;
}

bool IsSupportedCurrencyCode(const std::string &AValue)
{
    const std::string Code = UpperText(TrimText(AValue));
    return Code == CURRENCY_CODE_GBP || Code == CURRENCY_CODE_USD || Code == CURRENCY_CODE_EUR;
}

std::string CurrencySymbol(const std::string &ACurrencyCode)
{
    std::string Code = UpperText(TrimText(ACurrencyCode));
    // Only an empty code falls back to the pound. An unknown code such as "chf" is shown
    // upper-cased with a trailing blank, as in "CHF 1.00".
    if (Code.empty())
        Code = CURRENCY_CODE_GBP;
    if (Code == CURRENCY_CODE_USD)
        return "$";
    if (Code == CURRENCY_CODE_EUR)
        return "€";
    if (Code == CURRENCY_CODE_GBP)
        return POUND_SIGN;
    return Code + " ";
}

std::string Money(Currency AValue, const std::string &ACurrencyCode)
{
    // Rounded on the fixed-point count, half away from zero at the hundredths, so no binary
    // fraction can tip a value; the unsigned magnitude keeps the most negative amount defined.
    const int64_t Raw = AValue.Raw();
    // Negating in unsigned arithmetic gives the magnitude even for INT64_MIN, whose negation as
    // int64 would overflow.
    const uint64_t Magnitude =
        Raw < 0 ? 0 - static_cast<uint64_t>(Raw) : static_cast<uint64_t>(Raw);
    // The last two digits of the count lie below the hundredths and round half away from zero:
    // 12350 gives 124 hundredths ("1.24"), and -12349 gives "-1.23".
    const uint64_t Hundredths = Magnitude / 100 + (Magnitude % 100 >= 50 ? 1 : 0);
    char Buffer[48];
    // The minus is dropped when the amount rounds to zero, so -49 shows as "0.00", not "-0.00".
    std::snprintf(Buffer, sizeof Buffer, "%s%llu.%02llu", (Raw < 0 && Hundredths > 0) ? "-" : "",
                  static_cast<unsigned long long>(Hundredths / 100),
                  static_cast<unsigned long long>(Hundredths % 100));
    return CurrencySymbol(ACurrencyCode) + Buffer;
}

// ---------------------------------------------------------------------------------------------
// Cash denominations

int32_t CashDenominationCount(const std::string &ACurrencyCode)
{
    return NormalizeCurrencyCode(ACurrencyCode) == CURRENCY_CODE_EUR
               ? static_cast<int32_t>(EurDenominations.size())
               : static_cast<int32_t>(GbpDenominations.size());
}

int64_t CashDenominationMinorUnits(int32_t AIndex, const std::string &ACurrencyCode)
{
    return DenominationAt(AIndex, ACurrencyCode);
}

std::string CashDenominationLabel(int32_t AIndex, const std::string &ACurrencyCode)
{
    const std::string Code = NormalizeCurrencyCode(ACurrencyCode);
    const int64_t MinorUnits = DenominationAt(AIndex, Code);
    if (MinorUnits <= 0)
        return {};
    // Every denomination of 100 or more is a whole number of major units, so the division is
    // exact: 5000 in GBP shows as "£50". Smaller ones take "p" in GBP and "c" otherwise, so 25 in
    // USD shows as "25c".
    if (MinorUnits >= 100)
        return CurrencySymbol(Code) + std::to_string(MinorUnits / 100);
    return std::to_string(MinorUnits) + (Code == CURRENCY_CODE_GBP ? "p" : "c");
}

int64_t CashCountTotalPence(const TCashCount &ACount)
{
    int64_t Total = 0;
    for (const int64_t Amount : ACount.AmountsPence) {
        // Zero and negative slots add nothing to the total.
        if (Amount <= 0)
            continue;
        // A corrupt count must not overflow; the total stops at the largest value.
        if (__builtin_add_overflow(Total, Amount, &Total))
            return std::numeric_limits<int64_t>::max();
    }
    return Total;
}

// ---------------------------------------------------------------------------------------------
// Stock quantities

double StockUnitsForQuantity(double AQuantity, double AStockMultiplier)
{
    // Written as !(> 0) so that a NaN quantity also gives 0.
    if (!(AQuantity > 0.0))
        return 0.0;
    // A zero, negative or NaN multiplier counts as 1.
    const double Multiplier = AStockMultiplier > 0.0 ? AStockMultiplier : 1.0;
    return AQuantity * Multiplier;
}

std::string StockQuantityText(double AQuantity)
{
    if (std::isnan(AQuantity))
        return "NAN";
    if (std::isinf(AQuantity))
        return AQuantity > 0.0 ? "INF" : "-INF";

    // A double carries 15 significant decimal digits; beyond them is binary noise
    // (0.1 + 0.2 reads as 0.3), so take those digits first, then at most 15 decimals.
    constexpr int SignificantDigits = 15;
    constexpr size_t MaxDecimals = 15;
    char Buffer[64];
    // "%.*e" with 14 decimals gives one digit, a point, 14 more digits and the exponent: 0.1 + 0.2
    // prints as "3.00000000000000e-01".
    std::snprintf(Buffer, sizeof Buffer, "%.*e", SignificantDigits - 1, std::fabs(AQuantity));
    std::string Digits(1, Buffer[0]);
    Digits.append(Buffer + 2, SignificantDigits - 1);
    // The exponent plus one is the count of digits before the point: e+03 gives 4 and e-01 gives
    // 0.
    const int IntegerDigitCount = std::atoi(std::strchr(Buffer, 'e') + 1) + 1;

    std::string IntegerPart;
    std::string Fraction;
    // The three cases: 1e20 has 21 integer digits, so the 15 digits are padded with six zeros.
    // 1234.5 splits into "1234" and "50000000000". 0.3 gets "0" and a fraction of
    // -IntegerDigitCount leading zeros followed by the digits.
    if (IntegerDigitCount >= SignificantDigits) {
        IntegerPart =
            Digits + std::string(static_cast<size_t>(IntegerDigitCount) - SignificantDigits, '0');
    } else if (IntegerDigitCount > 0) {
        IntegerPart = Digits.substr(0, static_cast<size_t>(IntegerDigitCount));
        Fraction = Digits.substr(static_cast<size_t>(IntegerDigitCount));
    } else {
        IntegerPart = "0";
        Fraction = std::string(static_cast<size_t>(-IntegerDigitCount), '0') + Digits;
    }

    // Only an exponent below -1 can give more than 15 decimals, and then the 16th digit decides
    // the rounding: 5e-16 becomes "0.000000000000001".
    if (Fraction.size() > MaxDecimals) {
        const bool RoundUp = Fraction[MaxDecimals] >= '5';
        Fraction.resize(MaxDecimals);
        if (RoundUp) {
            std::string All = IntegerPart + Fraction;
            size_t Position = All.size();
            // The carry turns trailing nines into zeros and adds one to the first digit from the
            // right that is not a nine.
            while (Position > 0) {
                --Position;
                if (All[Position] != '9') {
                    ++All[Position];
                    break;
                }
                All[Position] = '0';
                if (Position == 0)
                    All.insert(All.begin(), '1');
            }
            IntegerPart = All.substr(0, All.size() - MaxDecimals);
            Fraction = All.substr(All.size() - MaxDecimals);
        }
    }

    // Trailing zeros are removed, so a whole value prints without a point: 2.0 gives "2".
    while (!Fraction.empty() && Fraction.back() == '0')
        Fraction.pop_back();
    const bool IsZero = IntegerPart == "0" && Fraction.empty();
    // A negative that prints as zero, such as -1e-20, gets no minus sign.
    std::string Result = (AQuantity < 0.0 && !IsZero) ? "-" : "";
    Result += IntegerPart;
    if (!Fraction.empty())
        Result += "." + Fraction;
    return Result;
}
