// Request body bytes held, from each remote address and in all, against their allowances; and
// the log's limit for bodies let go, one line a minute from an address.
#pragma once

#include "uAddressLogThrottle.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class TBodyAllowance {
public:
    enum THold { bhHeld, bhAddressFull, bhAllFull };

    TBodyAllowance(uint64_t AAddressBytes, uint64_t AAllBytes)
        : FAddressLimit(AAddressBytes), FAllLimit(AAllBytes)
    {
    }

    // Counts ABytes more of a body from AAddressKey that holds AHeld already. When its address
    // or all of them together would hold too much, the body's AHeld go in the same step, so
    // another body of the address that fits alone is not refused too.
    THold Hold(const std::string &AAddressKey, uint64_t AHeld, uint64_t ABytes)
    {
        std::lock_guard<std::mutex> Guard(FLock);
        uint64_t &Address = FPerAddress[AAddressKey];
        THold Result = bhHeld;
        if (Address + ABytes > FAddressLimit)
            Result = bhAddressFull;
        else if (FAll + ABytes > FAllLimit)
            Result = bhAllFull;
        if (Result == bhHeld) {
            Address += ABytes;
            FAll += ABytes;
        } else {
            Address -= AHeld;
            FAll -= AHeld;
        }
        if (Address == 0)
            FPerAddress.erase(AAddressKey);
        return Result;
    }
    void Release(const std::string &AAddressKey, uint64_t ABytes)
    {
        std::lock_guard<std::mutex> Guard(FLock);
        const auto Found = FPerAddress.find(AAddressKey);
        if (Found != FPerAddress.end() && (Found->second -= ABytes) == 0)
            FPerAddress.erase(Found);
        FAll -= ABytes;
    }
    // True when a line about a body from AAddressKey let go may be logged now.
    bool MayLog(const std::string &AAddressKey)
    {
        std::lock_guard<std::mutex> Guard(FLock);
        return FLines.Allow(AAddressKey, std::chrono::steady_clock::now());
    }

private:
    const uint64_t FAddressLimit;
    const uint64_t FAllLimit;
    std::mutex FLock;                            // over what follows
    std::map<std::string, uint64_t> FPerAddress; // the addresses that hold any
    uint64_t FAll = 0;
    TAddressLogThrottle FLines;
};
