// One value the store writes or looks up, tagged by its kind so that it is stored as what it
// is: Booleans as 1/0, a character and text as text, reals and amounts as reals, integers as
// integers, anything empty as NULL.
#pragma once

#include "uCurrency.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TDbParam {
public:
    enum class TKind { dkNull, dkInteger, dkReal, dkText };

    TDbParam() = default;
    TDbParam(std::nullptr_t) {}
    TDbParam(int32_t AValue) : FKind(TKind::dkInteger), FInteger(AValue) {}
    TDbParam(int64_t AValue) : FKind(TKind::dkInteger), FInteger(AValue) {}
    TDbParam(bool AValue) : FKind(TKind::dkInteger), FInteger(AValue ? 1 : 0) {}
    TDbParam(char AValue) : FKind(TKind::dkText), FText(1, AValue) {}
    TDbParam(double AValue) : FKind(TKind::dkReal), FReal(AValue) {}
    TDbParam(Currency AValue) : FKind(TKind::dkReal), FReal(AValue.ToDouble()) {}
    TDbParam(const std::string &AValue) : FKind(TKind::dkText), FText(AValue) {}
    TDbParam(const char *AValue)
    {
        if (AValue) {
            FKind = TKind::dkText;
            FText = AValue;
        }
    }

    TKind Kind() const { return FKind; }
    bool IsNull() const { return FKind == TKind::dkNull; }
    int64_t Integer() const { return FInteger; }
    double Real() const { return FReal; }
    const std::string &Text() const { return FText; }

private:
    TKind FKind = TKind::dkNull;
    int64_t FInteger = 0;
    double FReal = 0.0;
    std::string FText;
};

using TDbParams = std::vector<TDbParam>;
