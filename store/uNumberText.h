// Whole numbers as a clerk or a settings row writes them.
#pragma once

#include <cstdint>
#include <string>

// A whole number in decimal, blanks around it and a leading '+' allowed; false for anything
// else, AValue then unchanged.
bool TryParseInt32(const std::string &AText, int32_t &AValue);
