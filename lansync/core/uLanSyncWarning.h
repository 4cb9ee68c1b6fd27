// Warning lines of the LAN sync: refusals that the till lives through without telling the
// clerk. A line repeated within a minute is left out, so a peer that keeps failing does not
// flood the journal. Lines never carry key material.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

// What the LAN sync has written lately. One per till, owned by its presence and shared with
// the LAN sync; every thread of either may write.
class TLanSyncWarnings {
public:
    TLanSyncWarnings() = default;
    TLanSyncWarnings(const TLanSyncWarnings &) = delete;
    TLanSyncWarnings &operator=(const TLanSyncWarnings &) = delete;

    // Writes "LAN sync: <AText>" to the log unless the same line was written within a minute.
    void Write(const std::string &AText);

private:
    std::mutex FLock;
    std::map<std::string, int64_t> FLastWritten;
};
