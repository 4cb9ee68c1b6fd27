// What the lenient JSON readers of deployments and online orders share: a member that is there
// to read, and a number written as text.
#pragma once

#include "uposmodel.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <type_traits>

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
