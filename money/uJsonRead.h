// The lenient JSON readers of deployments, online orders, LAN payloads and bookings: one reader
// of each kind, bent by a leniency that says what it takes besides its own type and what a
// value it cannot take does.
// Also the nesting check a body from outside passes before it is parsed.
#pragma once

#include "uMoneyText.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>
#include <type_traits>

// Whether the text nests arrays and objects no deeper than AMaxDepth, counted on the raw text so
// that a deeper one is refused before any tree is built (writing a value back recurses once a
// level). Exact for valid JSON; text that is not JSON is left for the parser to refuse.
bool JsonWithinDepth(const std::string &AText, int AMaxDepth);

// The member's value, or null when the object lacks it or holds null.
inline const nlohmann::ordered_json *PresentJsonValue(const nlohmann::ordered_json &AObject,
                                                      const std::string &AName)
{
    if (!AObject.is_object())
        return nullptr;
    const auto Found = AObject.find(AName);
    if (Found == AObject.end() || Found->is_null())
        return nullptr;
    return &*Found;
}

// The whole trimmed text as a number of the type; a leading '+' is allowed, as a sender may
// write one, but not before a '-'; a real must be finite.
template <typename TNumber> bool ParseTrimmedNumber(const std::string &AText, TNumber &AValue)
{
    const std::string Text = TrimText(AText);
    if (Text.empty())
        return false;
    const char *First = Text.data();
    if (*First == '+' && Text.size() > 1 && Text[1] != '-')
        ++First;
    const char *Last = Text.data() + Text.size();
    const auto Result = std::from_chars(First, Last, AValue);
    if constexpr (std::is_floating_point_v<TNumber>)
        if (!std::isfinite(AValue))
            return false;
    return Result.ec == std::errc() && Result.ptr == Last;
}

// Every reader gives the default when the object is no object or the member is absent or null.
struct TJsonLeniency {
    enum TReals { jrRefused, jrWhole, jrRounded };

    // Raises the message "The <Subject> \"<name>\" is not <kind>." as the reader's own error;
    // without it, a value the reader cannot take reads as the default.
    void (*Raise)(const std::string &AMessage);
    const char *Subject;
    // A number where a text is wanted reads as its text, a text holding a number as the number.
    bool ConvertsKinds;
    // true and false read as 1 and 0, and as the texts "true" and "false".
    bool BooleansAsValues;
    // A real where a whole number is wanted: refused, taken when whole (within 9.2e18 either
    // way), or rounded, halves to even, anywhere in the 64-bit range.
    TReals Reals;
    // A real read as text in its shortest round-trip form rather than as JSON writes it.
    bool ShortestRealText;
};

std::string LenientJsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                            const std::string &ADefault, const TJsonLeniency &ALeniency);
int64_t LenientJsonInt64(const nlohmann::ordered_json &AObject, const std::string &AName,
                         int64_t ADefault, const TJsonLeniency &ALeniency);
double LenientJsonNumber(const nlohmann::ordered_json &AObject, const std::string &AName,
                         double ADefault, const TJsonLeniency &ALeniency);

// The value a reader cannot take: raised when the leniency raises, else ADefault.
template <typename TValue>
TValue RefuseJsonValue(const TJsonLeniency &ALeniency, const std::string &AName, const char *AKind,
                       TValue ADefault)
{
    if (ALeniency.Raise)
        ALeniency.Raise(std::string("The ") + ALeniency.Subject + " \"" + AName + "\" is not " +
                        AKind + ".");
    return ADefault;
}
