#include "uLanSyncWarning.h"

#include "uClock.h"
#include "uLog.h"

#include <map>
#include <mutex>

namespace {

constexpr int64_t REPEAT_INTERVAL_MS = 60000;
// Bounds the memory a stream of distinct lines can take.
constexpr size_t MAX_REMEMBERED_LINES = 256;

std::mutex GWarningLock;
std::map<std::string, int64_t> GLastWritten;

} // namespace

void LogLanSyncWarning(const std::string &AText)
{
    const int64_t Now = SystemTickMs();
    {
        std::lock_guard<std::mutex> Guard(GWarningLock);
        const auto Found = GLastWritten.find(AText);
        if (Found != GLastWritten.end() && Now - Found->second < REPEAT_INTERVAL_MS)
            return;
        if (GLastWritten.size() >= MAX_REMEMBERED_LINES)
            std::erase_if(GLastWritten, [Now](const auto &AEntry) {
                return Now - AEntry.second >= REPEAT_INTERVAL_MS;
            });
        if (GLastWritten.size() >= MAX_REMEMBERED_LINES)
            GLastWritten.clear();
        GLastWritten[AText] = Now;
    }
    LogWarning("LAN sync: " + AText);
}

void ResetLanSyncWarnings()
{
    std::lock_guard<std::mutex> Guard(GWarningLock);
    GLastWritten.clear();
}
