#include "uPeerPresence.h"

#include <mutex>

// The presence thread (beacons, peer table) is not built yet: with no thread, starting and
// stopping have nothing to do. The two locks are the process-wide set-up the thread will use.
namespace {
std::mutex *GPeerTableLock = nullptr;
std::mutex *GSyncConfigurationLock = nullptr;
} // namespace

void StartLanPeerPresence()
{
}

void StopLanPeerPresence()
{
}

void RestartLanPeerPresence()
{
    StopLanPeerPresence();
    StartLanPeerPresence();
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
