/*
 * Reads one member of a JSON object as text, as a 64-bit whole number or as a real. Each reader
 * takes its own type directly and takes any other kind only as the TJsonLeniency allows; otherwise
 * it hands the value to RefuseJsonValue. An absent or null member goes through PresentJsonValue
 * and gives the default before any kind is checked. JsonWithinDepth is separate and makes one
 * character scan of the raw text.
 */
#include "uJsonRead.h"

#include <limits>

bool JsonWithinDepth(const std::string &AText, int AMaxDepth)
{
    int Depth = 0;
    // Brackets inside a string are not nesting, and the escape flag keeps \" from ending the
    // string early.
    bool InString = false;
    bool Escaped = false;
    for (const char Character : AText) {
        if (InString) {
            if (Escaped)
                Escaped = false;
            else if (Character == '\\')
                Escaped = true;
            else if (Character == '"')
                InString = false;
        } else if (Character == '"') {
            InString = true;
        } else if (Character == '[' || Character == '{') {
            // The scan stops at the first level over the limit: with AMaxDepth 2, "[[[1]]]" is
            // refused at its third '['.
            if (++Depth > AMaxDepth)
                return false;
        } else if (Character == ']' || Character == '}') {
            --Depth;
        }
    }
    return true;
}

namespace {

// 2^63: the first real a 64-bit integer cannot hold.
constexpr double INT64_LIMIT = 9223372036854775808.0;

// std::to_chars without a format writes the shortest text that reads back as the same double, so
// 2.0 becomes "2" where dump writes "2.0".
std::string ShortestReal(double AValue)
{
    char Text[64];
    const auto Result = std::to_chars(Text, Text + sizeof Text, AValue);
    return std::string(Text, Result.ptr);
}

} // namespace

std::string LenientJsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                            const std::string &ADefault, const TJsonLeniency &ALeniency)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_string())
        return Value->get_ref<const std::string &>();
    if (ALeniency.ConvertsKinds) {
        if (Value->is_boolean() && ALeniency.BooleansAsValues)
            return Value->get<bool>() ? "true" : "false";
        // Unsigned is tested before integer because nlohmann also reports an unsigned number as
        // integer, so values above the int64 range stay exact.
        if (Value->is_number_unsigned())
            return std::to_string(Value->get<uint64_t>());
        if (Value->is_number_integer())
            return std::to_string(Value->get<int64_t>());
        if (Value->is_number_float())
            return ALeniency.ShortestRealText ? ShortestReal(Value->get<double>()) : Value->dump();
    }
    return RefuseJsonValue(ALeniency, AName, "a text", ADefault);
}

int64_t LenientJsonInt64(const nlohmann::ordered_json &AObject, const std::string &AName,
                         int64_t ADefault, const TJsonLeniency &ALeniency)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    // For the same reason this comes first: an unsigned value above INT64_MAX is refused rather
    // than wrapped to a negative.
    if (Value->is_number_unsigned()) {
        const uint64_t Unsigned = Value->get<uint64_t>();
        if (Unsigned > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return RefuseJsonValue(ALeniency, AName, "a whole number", ADefault);
        return static_cast<int64_t>(Unsigned);
    }
    if (Value->is_number_integer())
        return Value->get<int64_t>();
    if (Value->is_boolean() && ALeniency.BooleansAsValues)
        return Value->get<bool>() ? 1 : 0;
    if (Value->is_number_float()) {
        const double Real = Value->get<double>();
        // With jrWhole, 3.0 reads as 3, while 3.5 falls through and is refused, because the
        // rounded branch needs jrRounded.
        if (ALeniency.Reals == TJsonLeniency::jrWhole && std::trunc(Real) == Real &&
            Real >= -9.2e18 && Real <= 9.2e18)
            return static_cast<int64_t>(Real);
        // In the default rounding mode nearbyint rounds halves to even, so 2.5 gives 2 and 3.5
        // gives 4. The range is half-open because -2^63 is exact and fits, while 2^63 does not.
        const double Rounded = std::nearbyint(Real);
        // Checked before the cast: a real the integer cannot hold is undefined to convert.
        if (ALeniency.Reals == TJsonLeniency::jrRounded && Rounded >= -INT64_LIMIT &&
            Rounded < INT64_LIMIT)
            return static_cast<int64_t>(Rounded);
        return RefuseJsonValue(ALeniency, AName, "a whole number", ADefault);
    }
    int64_t Parsed = 0;
    // Only text is parsed: " +42 " reads as 42, while "4.0" is refused because the integer parse
    // stops at the '.'.
    if (ALeniency.ConvertsKinds && Value->is_string() &&
        ParseTrimmedNumber(Value->get_ref<const std::string &>(), Parsed))
        return Parsed;
    return RefuseJsonValue(ALeniency, AName, "a whole number", ADefault);
}

double LenientJsonNumber(const nlohmann::ordered_json &AObject, const std::string &AName,
                         double ADefault, const TJsonLeniency &ALeniency)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    // Signed, unsigned and real numbers all pass here, each converted to double.
    if (Value->is_number())
        return Value->get<double>();
    if (Value->is_boolean() && ALeniency.BooleansAsValues)
        return Value->get<bool>() ? 1.0 : 0.0;
    double Parsed = 0.0;
    // "1e3" reads as 1000, while "inf" and "nan" fail the finiteness check in ParseTrimmedNumber.
    if (ALeniency.ConvertsKinds && Value->is_string() &&
        ParseTrimmedNumber(Value->get_ref<const std::string &>(), Parsed))
        return Parsed;
    return RefuseJsonValue(ALeniency, AName, "a number", ADefault);
}
