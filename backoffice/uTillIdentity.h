// The till's identity as the back office knows it: the computer's name and the till location
// stored with the identity.
#pragma once

#include <string>

// "COMPUTERNAME" trimmed; else the host name; else "Windows till".
std::string ZelkoEposMachineName();
// The location stored with this computer's identity; empty while none is stored.
std::string GetTillLocation();
// Stores the location, trimmed and cut to 160 bytes, with this computer's identity.
void SetTillLocation(const std::string &ALocationName);
