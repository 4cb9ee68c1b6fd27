// Warning lines of the LAN sync: refusals that the till lives through without telling the
// clerk. A line repeated within a minute is left out, so a peer that keeps failing does not
// flood the journal. Lines never carry key material.
#pragma once

#include <string>

void LogLanSyncWarning(const std::string &AText);
// For tests: forgets which lines were written, so the next one is written again.
void ResetLanSyncWarnings();
