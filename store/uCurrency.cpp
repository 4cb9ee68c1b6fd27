#include "uCurrency.h"

#include <cmath>

int64_t RoundHalfEven(double AValue)
{
    // nearbyint follows the default rounding mode, which is to nearest, ties to even.
    return static_cast<int64_t>(std::nearbyint(AValue));
}

Currency Currency::FromDouble(double AValue)
{
    return FromRaw(RoundHalfEven(AValue * static_cast<double>(Scale)));
}

Currency Currency::MultipliedBy(Currency AOther) const
{
    // 128-bit intermediate so large amounts times large quantities do not overflow.
    const __int128 Product = static_cast<__int128>(FRaw) * AOther.FRaw;
    return FromRaw(static_cast<int64_t>(Product / Scale));
}

Currency Currency::MultipliedByQuantity(double AQuantity) const
{
    return FromDouble(AQuantity).MultipliedBy(*this);
}
