// Values of a configuration document read leniently: ADefault when AObject is no object, the
// key is absent or the value null; a number where a text is wanted reads as its text, a text
// holding a number reads as the number; anything else raises EPosError naming the key.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

std::string ConfigJsonText(const nlohmann::ordered_json &AObject, const std::string &AName,
                           const std::string &ADefault);
// A real must be whole and within range.
int64_t ConfigJsonInt64(const nlohmann::ordered_json &AObject, const std::string &AName,
                        int64_t ADefault);
double ConfigJsonNumber(const nlohmann::ordered_json &AObject, const std::string &AName,
                        double ADefault);
// A Boolean, a number (on when not zero), or the texts "true", "false" or a number.
bool ConfigJsonFlag(const nlohmann::ordered_json &AObject, const std::string &AName, bool ADefault);
