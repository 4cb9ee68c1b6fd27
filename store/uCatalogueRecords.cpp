/*
 * Converts catalogue values between their stored text and in-memory forms. "#RRGGBB" text becomes
 * the toolkit's colour value, and a grid button's action kind moves between stored text and
 * TPosActionKind. Malformed input never fails: it falls back to a default colour or to a product
 * button.
 */
#include "uCatalogueRecords.h"

namespace {

// -1 marks any non-hex character, so HexToColorDef can return the default.
int HexDigitValue(char AChar)
{
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0';
    if (AChar >= 'a' && AChar <= 'f')
        return AChar - 'a' + 10;
    if (AChar >= 'A' && AChar <= 'F')
        return AChar - 'A' + 10;
    return -1;
}

} // namespace

TColor HexToColorDef(const std::string &AValue, TColor ADefaultColor)
{
    if (AValue.size() != 7 || AValue[0] != '#')
        return ADefaultColor;
    TColor Result = 0;
    for (int Part = 0; Part < 3; ++Part) {
        const int High = HexDigitValue(AValue[static_cast<size_t>(1 + Part * 2)]);
        const int Low = HexDigitValue(AValue[static_cast<size_t>(2 + Part * 2)]);
        if (High < 0 || Low < 0)
            return ADefaultColor;
        // The first pair goes to the lowest byte: "#102030" gives 0x302010.
        Result |= static_cast<TColor>(High * 16 + Low) << (8 * Part);
    }
    return Result;
}

TPosActionKind ActionKindFromDb(const std::string &AValue)
{
    if (SameTextIgnoringCase(AValue, "MENU"))
        return pakMenu;
    if (SameTextIgnoringCase(AValue, "FUNCTION"))
        return pakFunction;
    if (SameTextIgnoringCase(AValue, "MODIFIER"))
        return pakModifier;
    // Empty or unrecognised text reads as a product button.
    return pakProduct;
}

std::string ActionKindToDb(TPosActionKind AKind)
{
    switch (AKind) {
    case pakMenu:
        return "MENU";
    case pakModifier:
        return "MODIFIER";
    case pakFunction:
        return "FUNCTION";
    case pakProduct:
        break;
    }
    return "PRODUCT";
}
