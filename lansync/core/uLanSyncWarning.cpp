/*
 * Keeps, under FLock, the tick at which each warning text was last logged, and calls LogWarning
 * only after the lock is released, so other writers are not held up by a slow log write.
 */
#include "uLanSyncWarning.h"

#include "uClock.h"
#include "uLog.h"

namespace {

constexpr int64_t REPEAT_INTERVAL_MS = 60000;
// Bounds the memory a stream of distinct lines can take.
constexpr size_t MAX_REMEMBERED_LINES = 256;

} // namespace

void TLanSyncWarnings::Write(const std::string &AText)
{
    const int64_t Now = SystemTickMs();
    {
        std::lock_guard<std::mutex> Guard(FLock);
        const auto Found = FLastWritten.find(AText);
        if (Found != FLastWritten.end() && Now - Found->second < REPEAT_INTERVAL_MS)
            return;
        // At the cap, entries older than a minute are dropped first; if every entry is still
        // recent, the whole map is cleared, so during a flood of distinct lines some lines may
        // repeat early.
        if (FLastWritten.size() >= MAX_REMEMBERED_LINES)
            std::erase_if(FLastWritten, [Now](const auto &AEntry) {
                return Now - AEntry.second >= REPEAT_INTERVAL_MS;
            });
        if (FLastWritten.size() >= MAX_REMEMBERED_LINES)
            FLastWritten.clear();
        FLastWritten[AText] = Now;
    }
    LogWarning("LAN sync: " + AText);
}
