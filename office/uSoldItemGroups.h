// What a report's sold lines add up to, by name and unit price, as "GROUP BY name, price"
// gives it: names equal byte for byte, prices equal as numbers. A year's lines reach thousands
// of groups in no order, so each group lives in one slot of an open table, with its totals
// and the start of its name, and a line is added a few lines after it comes: its slot is
// fetched from memory while the lines between are read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TSoldTotals {
    double Quantity = 0.0;
    double Total = 0.0;
};

struct TSoldItem {
    std::string Name;
    double UnitPrice = 0.0;
    TSoldTotals Totals;
};

class TSoldItemGroups {
public:
    TSoldItemGroups();

    // Adds a line to its group, a new one the first time. Each group sums its lines in the
    // order they were added.
    void Add(std::string_view AName, double AUnitPrice, double AQuantity, double ATotal);
    // Every group by name in byte order, then by price.
    std::vector<TSoldItem> Sorted();

private:
    static constexpr size_t HEAD_BYTES = 24;
    // One cache line.
    struct alignas(64) TSlot {
        uint64_t Hash = 0;
        // The group's place in FNames plus one; 0 for a free slot.
        uint32_t Group = 0;
        uint32_t Length = 0;
        double UnitPrice = 0.0;
        TSoldTotals Totals;
        char Head[HEAD_BYTES] = {};
    };

    // A line waiting for its slot.
    struct TPending {
        std::string Name;
        // The name's start, padded with zeros.
        char Head[HEAD_BYTES] = {};
        uint64_t Hash = 0;
        double UnitPrice = 0.0;
        double Quantity = 0.0;
        double Total = 0.0;
    };
    static constexpr size_t PENDING_LINES = 8;

    static uint64_t HashOf(std::string_view AName, double AUnitPrice);
    bool Holds(const TSlot &ASlot, const TPending &ALine) const;
    void Settle(const TPending &ALine);
    void Grow();

    std::vector<TSlot> FSlots;
    size_t FMask = 0;
    // Each group's whole name, in the order the groups came.
    std::vector<std::string> FNames;
    // A ring of the lines not yet added, the oldest at FPendingStart.
    std::array<TPending, PENDING_LINES> FPending;
    size_t FPendingStart = 0;
    size_t FPendingCount = 0;
};
