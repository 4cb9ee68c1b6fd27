// Warnings about failures the till lives through without telling the clerk. They go to
// standard error, which the system journal keeps with the time and the process.
#pragma once

#include <string>

// Writes "Zelko EPOS warning: <AText>" as one line; line breaks in the text become spaces.
void LogWarning(const std::string &AText);

// The message of the exception being handled; call only inside a catch block.
std::string CurrentExceptionText();
