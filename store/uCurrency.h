// Fixed-point money: a 64-bit count of ten-thousandths. Never hold money in a double.
#pragma once

#include <cstdint>
#include <compare>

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
    // A real becomes an amount by scaling and rounding halves to even.
    static Currency FromDouble(double AValue);
    static constexpr Currency FromUnits(int64_t AUnits) { return FromRaw(AUnits * Scale); }
    // Minor units (pence) to an amount: 150 -> 1.50.
    static constexpr Currency FromMinorUnits(int64_t AMinor) { return FromRaw(AMinor * 100); }

    constexpr int64_t Raw() const { return FRaw; }
    double ToDouble() const { return static_cast<double>(FRaw) / Scale; }

    constexpr Currency operator+(Currency AOther) const { return FromRaw(FRaw + AOther.FRaw); }
    constexpr Currency operator-(Currency AOther) const { return FromRaw(FRaw - AOther.FRaw); }
    constexpr Currency operator-() const { return FromRaw(-FRaw); }
    Currency &operator+=(Currency AOther)
    {
        FRaw += AOther.FRaw;
        return *this;
    }
    Currency &operator-=(Currency AOther)
    {
        FRaw -= AOther.FRaw;
        return *this;
    }
    constexpr auto operator<=>(const Currency &) const = default;
    constexpr bool operator==(const Currency &) const = default;

    // Amount times amount: multiply the counts and divide by 10,000, truncating toward zero.
    Currency MultipliedBy(Currency AOther) const;
    // Quantity times amount: the quantity is first made an amount (halves to even).
    Currency MultipliedByQuantity(double AQuantity) const;

private:
    int64_t FRaw = 0;
};

// Rounds a real to the nearest integer, an exact half going to the even neighbour.
int64_t RoundHalfEven(double AValue);
