// At most one log line a minute for each remote address, so a client that is refused again and
// again cannot fill the log. It remembers only the addresses of the last minute.
#pragma once

#include <chrono>
#include <deque>
#include <set>
#include <string>
#include <utility>

class TAddressLogThrottle {
public:
    using TTime = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::minutes PERIOD{1};

    // True when a line for AAddressKey may be written at ANow, and then none more for it until
    // a minute has passed. ANow is monotonic and never earlier than at the last call.
    bool Allow(const std::string &AAddressKey, TTime ANow)
    {
        while (!FOrder.empty() && ANow - FOrder.front().first >= PERIOD) {
            FRecent.erase(FOrder.front().second);
            FOrder.pop_front();
        }
        if (!FRecent.insert(AAddressKey).second)
            return false;
        FOrder.emplace_back(ANow, AAddressKey);
        return true;
    }

private:
    std::set<std::string> FRecent;                    // given a line in the last minute
    std::deque<std::pair<TTime, std::string>> FOrder; // the same, oldest first, with when
};
