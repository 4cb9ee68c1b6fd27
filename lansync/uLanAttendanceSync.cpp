#include "uLanAttendanceSync.h"

// The coordinator (event store, workers, publishing) is not built yet: with no coordinator,
// starting and stopping have nothing to do.

void StartLanAttendanceSync()
{
}

void StopLanAttendanceSync()
{
}
