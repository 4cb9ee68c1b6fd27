// A till identity of the fuzz run's own: a machine id and configuration folder in the run's
// store folder, and a sync account.
#pragma once

#include "uTillIdentity.h"

#include <cstdlib>
#include <fstream>
#include <string>

// The run's till identity, its machine id in the folder AFolder.
inline TTillIdentity FuzzTillIdentity(const std::string &AFolder)
{
    return TTillIdentity(AFolder + "machine-id");
}

inline void UseFuzzTillIdentity(const std::string &AFolder)
{
    setenv("XDG_CONFIG_HOME", (AFolder + "config").c_str(), 1);
    std::ofstream(AFolder + "machine-id") << "0123456789abcdef0123456789abcdef\n";
    FuzzTillIdentity(AFolder).SetTillSyncAccount("fuzz@example.com", "FUZZ-1");
}
