/*
 * Reads typed configuration values through the shared lenient JSON readers, all with one leniency
 * setting whose refusal handler throws EPosError. The flag reader is handled here by hand, so it
 * accepts Booleans, numbers and the texts "true", "false" or a number.
 */
#include "uConfigJson.h"

#include "uJsonRead.h"
#include "uMoneyText.h"
#include "uPosError.h"

namespace {

// Given as the refusal handler, so a refused value ends the read with an exception instead of
// returning.
[[noreturn]] void RaiseConfigurationError(const std::string &AMessage)
{
    throw EPosError(AMessage);
}

const TJsonLeniency CONFIGURATION_JSON{
    RaiseConfigurationError, "configuration value", true, false, TJsonLeniency::jrWhole, false};

} // namespace

std::string ConfigJsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                           const std::string &ADefault)
{
    return LenientJsonText(AObject, AName, ADefault, CONFIGURATION_JSON);
}

int64_t ConfigJsonInt64(const nlohmann::ordered_json &AObject, const std::string &AName,
                        int64_t ADefault)
{
    return LenientJsonInt64(AObject, AName, ADefault, CONFIGURATION_JSON);
}

double ConfigJsonNumber(const nlohmann::ordered_json &AObject, const std::string &AName,
                        double ADefault)
{
    return LenientJsonNumber(AObject, AName, ADefault, CONFIGURATION_JSON);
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
        // The text is trimmed and lowercased, so " TRUE " is true. "1" and "0" then parse as
        // numbers, while "yes" falls through to refusal.
        const std::string Text = LowerText(TrimText(Value->get<std::string>()));
        if (Text == "true")
            return true;
        if (Text == "false")
            return false;
        double Parsed = 0.0;
        if (ParseTrimmedNumber(Text, Parsed))
            return Parsed != 0.0;
    }
    // An array, an object or unparsable text is refused with the expectation "true or false" and
    // the key's name.
    return RefuseJsonValue(CONFIGURATION_JSON, AName, "true or false", ADefault);
}
