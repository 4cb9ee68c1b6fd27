#include "uConfigJson.h"

#include "uJsonRead.h"
#include "uPosError.h"
#include "uposmodel.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

[[noreturn]] void FailConversion(const std::string &AName, const char *AKind)
{
    throw EPosError("The configuration value \"" + AName + "\" is not " + AKind + ".");
}

} // namespace

std::string ConfigJsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                           const std::string &ADefault)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_string())
        return Value->get<std::string>();
    if (Value->is_number_integer())
        return Value->is_number_unsigned() ? std::to_string(Value->get<uint64_t>())
                                           : std::to_string(Value->get<int64_t>());
    if (Value->is_number())
        return Value->dump();
    FailConversion(AName, "a text");
}

int64_t ConfigJsonInt64(const nlohmann::ordered_json &AObject, const std::string &AName,
                        int64_t ADefault)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_number_unsigned()) {
        if (Value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            FailConversion(AName, "a whole number");
        return static_cast<int64_t>(Value->get<uint64_t>());
    }
    if (Value->is_number_integer())
        return Value->get<int64_t>();
    if (Value->is_number_float()) {
        const double Number = Value->get<double>();
        // Only a whole value inside the range converts; anything else is no id or count.
        if (std::trunc(Number) == Number && Number >= -9.2e18 && Number <= 9.2e18)
            return static_cast<int64_t>(Number);
        FailConversion(AName, "a whole number");
    }
    int64_t Parsed = 0;
    if (Value->is_string() && ParseTrimmedNumber(Value->get<std::string>(), Parsed))
        return Parsed;
    FailConversion(AName, "a whole number");
}

double ConfigJsonNumber(const nlohmann::ordered_json &AObject, const std::string &AName,
                        double ADefault)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_number())
        return Value->get<double>();
    double Parsed = 0.0;
    if (Value->is_string() && ParseTrimmedNumber(Value->get<std::string>(), Parsed))
        return Parsed;
    FailConversion(AName, "a number");
}

bool ConfigJsonFlag(const nlohmann::ordered_json &AObject, const std::string &AName, bool ADefault)
{
    const nlohmann::ordered_json *Value = PresentJsonValue(AObject, AName);
    if (!Value)
        return ADefault;
    if (Value->is_boolean())
        return Value->get<bool>();
    if (Value->is_number())
        return Value->get<double>() != 0.0;
    if (Value->is_string()) {
        const std::string Text = LowerText(TrimText(Value->get<std::string>()));
        if (Text == "true")
            return true;
        if (Text == "false")
            return false;
        double Parsed = 0.0;
        if (ParseTrimmedNumber(Text, Parsed))
            return Parsed != 0.0;
    }
    FailConversion(AName, "true or false");
}
