#include "uLanAttendanceSync.h"

// The coordinator itself (event store, workers, publishing) is not built yet; these entry
// points keep the start and stop contract so the program can rely on it.
namespace {
bool GRunning = false;
}

void StartLanAttendanceSync()
{
    GRunning = true;
}

void StopLanAttendanceSync()
{
    GRunning = false;
}

bool LanAttendanceSyncRunning()
{
    return GRunning;
}
