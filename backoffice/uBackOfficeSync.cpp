#include "uBackOfficeSync.h"

// The manager's cycle (request building, HTTPS worker, response processing) is not built
// yet; these entry points keep the start and stop contract so the program can rely on it.
namespace {
bool GRunning = false;
}

void StartBackOfficeSync()
{
    GRunning = true;
}

void StopBackOfficeSync()
{
    GRunning = false;
}

void RequestBackOfficeSync()
{
}

bool BackOfficeSyncRunning()
{
    return GRunning;
}
