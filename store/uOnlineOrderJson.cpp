/*
 * Reads named values from an online order's JSON object leniently, turning whatever JSON kind is
 * present into the text, whole number, real or money the caller asks for. Each reader asks
 * PresentJsonValue for the member and returns the caller's default when it yields nothing. When a
 * present value cannot be read in the wanted form, the reader throws EOnlineOrderRefused naming
 * the member, so the order is refused rather than the process failing. The remaining helpers trim
 * the order key, cut messages to one line of bounded size, and join lines or parts while dropping
 * blank ones.
 */
#include "uOnlineOrderJson.h"

#include "uJsonRead.h"
#include "uposmodel.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

namespace {

// A cap in bytes, not characters, handed to Utf8Truncate after the message has been made a single
// line.
constexpr size_t ONLINE_MESSAGE_BYTES = 500;
// 2^63: the first real a 64-bit integer cannot hold.
constexpr double INT64_LIMIT = 9223372036854775808.0;

[[noreturn]] void RaiseNotText(const std::string &AName)
{
    throw EOnlineOrderRefused("The online order value \"" + AName + "\" is not a text.");
}

[[noreturn]] void RaiseNotNumber(const std::string &AName)
{
    throw EOnlineOrderRefused("The online order value \"" + AName + "\" is not a number.");
}

[[noreturn]] void RaiseNotWholeNumber(const std::string &AName)
{
    throw EOnlineOrderRefused("The online order value \"" + AName +
                              "\" is not a whole number.");
}

std::string ShortestReal(double AValue)
{
    char Text[64];
    const auto Result = std::to_chars(Text, Text + sizeof Text, AValue);
    return std::string(Text, Result.ptr);
}

} // namespace

// Numbers and booleans are turned into text rather than refused: true gives "true", 12 gives "12",
// 2.5 gives "2.5". An array or an object raises.
std::string OnlineJsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                           const std::string &ADefault)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_string())
        return Value->get_ref<const std::string &>();
    if (Value->is_boolean())
        return Value->get<bool>() ? "true" : "false";
    if (Value->is_number_unsigned())
        return std::to_string(Value->get<uint64_t>());
    if (Value->is_number_integer())
        return std::to_string(Value->get<int64_t>());
    if (Value->is_number_float())
        return ShortestReal(Value->get<double>());
    RaiseNotText(AName);
}

// Booleans read as 1 or 0, reals are rounded, and text goes through ParseTrimmedNumber, so " 42 "
// reads as 42. An unsigned value above the int64 maximum is refused rather than wrapped to a
// negative.
int64_t OnlineJsonInt64(const nlohmann::ordered_json &AObject, const std::string &AName,
                        int64_t ADefault)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_number_unsigned()) {
        const uint64_t Unsigned = Value->get<uint64_t>();
        if (Unsigned > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            RaiseNotWholeNumber(AName);
        return static_cast<int64_t>(Unsigned);
    }
    if (Value->is_number_integer())
        return Value->get<int64_t>();
    if (Value->is_boolean())
        return Value->get<bool>() ? 1 : 0;
    if (Value->is_number_float()) {
        // nearbyint rounds in the current rounding mode, which by default sends halves to even:
        // 2.5 gives 2 and 3.5 gives 4.
        const double Rounded = std::nearbyint(Value->get<double>());
        // Checked before the cast: a real the integer cannot hold is undefined to convert.
        if (!(Rounded >= -INT64_LIMIT && Rounded < INT64_LIMIT))
            RaiseNotWholeNumber(AName);
        return static_cast<int64_t>(Rounded);
    }
    int64_t Result = 0;
    if (Value->is_string() && ParseTrimmedNumber(Value->get_ref<const std::string &>(), Result))
        return Result;
    RaiseNotWholeNumber(AName);
}

// Any JSON number, integer or real, is widened to double, so integers beyond 2^53 may lose their
// last digits. Booleans read as 1.0 or 0.0, and text goes through ParseTrimmedNumber.
double OnlineJsonNumber(const nlohmann::ordered_json &AObject, const std::string &AName,
                        double ADefault)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_number())
        return Value->get<double>();
    if (Value->is_boolean())
        return Value->get<bool>() ? 1.0 : 0.0;
    double Result = 0.0;
    if (Value->is_string() && ParseTrimmedNumber(Value->get_ref<const std::string &>(), Result))
        return Result;
    RaiseNotNumber(AName);
}

Currency OnlineJsonCurrency(const nlohmann::ordered_json &AObject, const std::string &AName,
                            Currency ADefault)
{
    // The default goes through the same double path, so it is converted back by FromDouble just
    // like a value that was read.
    const double Value = OnlineJsonNumber(AObject, AName, ADefault.ToDouble());
    try {
        return Currency::FromDouble(Value);
    } catch (const EPosError &Error) {
        // Too large for money: the order is refused, not the database.
        throw EOnlineOrderRefused(Error.what());
    }
}

std::string OnlineOrderKey(const nlohmann::ordered_json &AObject)
{
    // A missing key, or one holding only blanks, gives empty text.
    return TrimText(OnlineJsonText(AObject, "order_key", ""));
}

std::string OnlineOrderMessage(const std::string &AValue)
{
    return Utf8Truncate(SingleLineText(AValue), ONLINE_MESSAGE_BYTES);
}

// Lines are joined with CRLF and blank ones are dropped: " A " appended to "" gives "A", then "B"
// gives "A\r\nB".
void AppendOnlineLine(std::string &AValue, const std::string &ALine)
{
    const std::string Line = TrimText(ALine);
    if (Line.empty())
        return;
    if (!AValue.empty())
        AValue += "\r\n";
    AValue += Line;
}

// Parts are joined with ", ": appending "x", then "  ", then "y" gives "x, y".
void AppendOnlinePart(std::string &AValue, const std::string &APart)
{
    const std::string Part = TrimText(APart);
    if (Part.empty())
        return;
    if (!AValue.empty())
        AValue += ", ";
    AValue += Part;
}
