#include "uLanAttendanceSync.h"

// The coordinator (event store, workers, publishing) is not built yet: with no coordinator,
// starting and stopping have nothing to do.

void StartLanAttendanceSync()
{
}

void StopLanAttendanceSync()
{
}

void RestartLanAttendanceSync()
{
}

bool ApplyLanAttendanceProvisioning(const nlohmann::json &, int32_t, std::string &AError)
{
    // Nothing is stored until the coordinator can use it.
    AError = "LAN attendance sync is not available on this till yet.";
    return false;
}
