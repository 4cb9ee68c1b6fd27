// Fixed-point money: a 64-bit count of ten-thousandths. Never hold money in a double.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

// Raises EPosError for an amount the 64-bit count cannot hold: AShown is the amount as given,
// or empty for one the till worked out itself.
[[noreturn]] void RaiseMoneyOutOfRange(const std::string &AShown);

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;

    // Whole ten-thousandths, so 1.2345 is FromRaw(12345).
    static constexpr Currency FromRaw(int64_t ARaw)
    {
        Currency Result;
        Result.FRaw = ARaw;
        return Result;
    }
    // A real becomes an amount by scaling and rounding halves to even. A value that is not
    // finite, or that the count cannot hold, raises EPosError instead.
    static Currency FromDouble(double AValue);
    // A decimal number written as text ("2.50", "1e3"), blanks around it allowed. Anything
    // else ("abc", "NaN", "") and anything out of range raises EPosError.
    static Currency FromText(const std::string &AText);
    static constexpr Currency FromUnits(int64_t AUnits) { return Scaled(AUnits, Scale); }
    // Minor units (pence) to an amount: 150 -> 1.50.
    static constexpr Currency FromMinorUnits(int64_t AMinor) { return Scaled(AMinor, 100); }
    Currency Absolute() const { return *this < Currency() ? -*this : *this; }

    constexpr int64_t Raw() const { return FRaw; }
    double ToDouble() const { return static_cast<double>(FRaw) / Scale; }

    // Sums and differences that would leave the range raise rather than wrap.
    constexpr Currency operator+(Currency AOther) const
    {
        int64_t Result = 0;
        if (__builtin_add_overflow(FRaw, AOther.FRaw, &Result))
            RaiseMoneyOutOfRange("");
        return FromRaw(Result);
    }
    constexpr Currency operator-(Currency AOther) const
    {
        int64_t Result = 0;
        if (__builtin_sub_overflow(FRaw, AOther.FRaw, &Result))
            RaiseMoneyOutOfRange("");
        return FromRaw(Result);
    }
    constexpr Currency operator-() const { return Currency() - *this; }
    Currency &operator+=(Currency AOther) { return *this = *this + AOther; }
    Currency &operator-=(Currency AOther) { return *this = *this - AOther; }
    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool operator==(const Currency &) const = default;

    // Amount times amount: multiply the counts and divide by 10,000, truncating toward zero.
    Currency MultipliedBy(Currency AOther) const;
    // Quantity times amount: the quantity is first made an amount (halves to even).
    Currency MultipliedByQuantity(double AQuantity) const;

private:
    static constexpr Currency Scaled(int64_t AValue, int64_t AFactor)
    {
        int64_t Result = 0;
        if (__builtin_mul_overflow(AValue, AFactor, &Result))
            RaiseMoneyOutOfRange(std::to_string(AValue) + (AFactor == Scale ? "" : " minor units"));
        return FromRaw(Result);
    }

    int64_t FRaw = 0;
};

// Rounds a real to the nearest integer, an exact half going to the even neighbour.
int64_t RoundHalfEven(double AValue);

// A card reader's amounts are whole minor units of the currency.
// 10 to the power AMinorUnit; throws EPosError "The currency minor unit must be between 0 and
// 4." outside 0 to 4.
int64_t MinorFactor(int32_t AMinorUnit);
// Rounded to the nearest minor unit, an exact half to the even neighbour.
int64_t MajorToMinor(double AAmount, int32_t AMinorUnit);
double MinorToMajor(int64_t AAmountMinor, int32_t AMinorUnit);
