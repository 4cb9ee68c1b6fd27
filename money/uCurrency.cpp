#include "uCurrency.h"

#include "uPosError.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// The count is a signed 64-bit integer: [-2^63, 2^63).
constexpr double RAW_LIMIT = 9223372036854775808.0;

std::string ShownReal(double AValue)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.15g", AValue);
    return Text;
}

// AShown is how the amount appears in the message.
Currency FromReal(double AValue, const std::string &AShown)
{
    if (!std::isfinite(AValue))
        throw EPosError("The amount " + AShown + " is not a finite number.");
    // Checked before the cast: converting a real the count cannot hold is undefined.
    const double Rounded = std::nearbyint(AValue * static_cast<double>(Currency::Scale));
    if (!(Rounded >= -RAW_LIMIT && Rounded < RAW_LIMIT))
        RaiseMoneyOutOfRange(AShown);
    return Currency::FromRaw(static_cast<int64_t>(Rounded));
}

} // namespace

void RaiseMoneyOutOfRange(const std::string &AShown)
{
    const std::string Range = "the money range (-922337203685477.5808 to 922337203685477.5807)";
    if (AShown.empty())
        throw EPosError("A worked-out amount falls outside " + Range + ".");
    throw EPosError("The amount " + AShown + " is outside " + Range + ".");
}

int64_t RoundHalfEven(double AValue)
{
    // nearbyint follows the default rounding mode, which is to nearest, ties to even.
    return static_cast<int64_t>(std::nearbyint(AValue));
}

int64_t MinorFactor(int32_t AMinorUnit)
{
    if (AMinorUnit < 0 || AMinorUnit > 4)
        throw EPosError("The currency minor unit must be between 0 and 4.");
    int64_t Factor = 1;
    for (int32_t Step = 0; Step < AMinorUnit; ++Step)
        Factor *= 10;
    return Factor;
}

int64_t MajorToMinor(double AAmount, int32_t AMinorUnit)
{
    return RoundHalfEven(AAmount * static_cast<double>(MinorFactor(AMinorUnit)));
}

double MinorToMajor(int64_t AAmountMinor, int32_t AMinorUnit)
{
    return static_cast<double>(AAmountMinor) / static_cast<double>(MinorFactor(AMinorUnit));
}

Currency Currency::FromDouble(double AValue)
{
    return FromReal(AValue, ShownReal(AValue));
}

Currency Currency::FromText(const std::string &AText)
{
    const std::string Quoted = "\"" + AText + "\"";
    const char *First = AText.data();
    const char *Last = First + AText.size();
    while (First < Last && (*First == ' ' || *First == '\t'))
        ++First;
    while (Last > First && (Last[-1] == ' ' || Last[-1] == '\t'))
        --Last;
    // Only plain decimal and exponent forms; "nan" and "inf" are words, not amounts.
    const char *Digits = First < Last && (*First == '+' || *First == '-') ? First + 1 : First;
    const bool StartsLikeANumber =
        Digits < Last && (std::isdigit(static_cast<unsigned char>(*Digits)) || *Digits == '.');
    // from_chars takes a minus sign but no plus sign.
    if (First < Last && *First == '+')
        ++First;
    double Value = 0.0;
    const auto [Stop, Error] = std::from_chars(First, Last, Value, std::chars_format::general);
    if (Error == std::errc::result_out_of_range && StartsLikeANumber && Stop == Last)
        RaiseMoneyOutOfRange(Quoted);
    if (!StartsLikeANumber || Error != std::errc() || Stop != Last)
        throw EPosError("The amount " + Quoted + " is not a number.");
    return FromReal(Value, Quoted);
}

Currency Currency::MultipliedBy(Currency AOther) const
{
    // 128-bit intermediate so large amounts times large quantities do not overflow.
    const __int128 Product = static_cast<__int128>(FRaw) * AOther.FRaw / Scale;
    if (Product < std::numeric_limits<int64_t>::min() ||
        Product > std::numeric_limits<int64_t>::max())
        RaiseMoneyOutOfRange("");
    return FromRaw(static_cast<int64_t>(Product));
}

Currency Currency::MultipliedByQuantity(double AQuantity) const
{
    return FromDouble(AQuantity).MultipliedBy(*this);
}
