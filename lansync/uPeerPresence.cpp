#include "uPeerPresence.h"

#include <mutex>

// The presence thread (beacons, peer table) is not built yet; these entry points keep the
// start and stop contract so the program can rely on it.
namespace {
bool GRunning = false;
std::mutex *GPeerTableLock = nullptr;
std::mutex *GSyncConfigurationLock = nullptr;
} // namespace

void StartLanPeerPresence()
{
    GRunning = true;
}

void StopLanPeerPresence()
{
    GRunning = false;
}

bool LanPeerPresenceRunning()
{
    return GRunning;
}

void InitializePeerPresence()
{
    if (!GPeerTableLock)
        GPeerTableLock = new std::mutex();
    if (!GSyncConfigurationLock)
        GSyncConfigurationLock = new std::mutex();
}

void FinalizePeerPresence()
{
    delete GSyncConfigurationLock;
    GSyncConfigurationLock = nullptr;
    delete GPeerTableLock;
    GPeerTableLock = nullptr;
}
