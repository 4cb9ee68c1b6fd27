/*
 * Sums sold lines per name and unit price in a linear-probing table whose slots hold the totals
 * and the first 24 name bytes, with the whole names kept in FNames. Add only queues a line in an
 * eight-place ring and prefetches its slot. A line is settled when the ring is full or when Sorted
 * drains it, so the groups are complete only after Sorted.
 */
#include "uSoldItemGroups.h"

#include <algorithm>
#include <cstring>

namespace {

// Slot indexes are Hash & FMask, so the table size must stay a power of two; Grow only doubles it.
constexpr size_t FIRST_SLOTS = 1024;

void Mix(uint64_t &AHash, uint64_t AWord)
{
    AHash = (AHash ^ AWord) * 0xBF58476D1CE4E5B9ull;
    AHash ^= AHash >> 31;
}

} // namespace

TSoldItemGroups::TSoldItemGroups() : FSlots(FIRST_SLOTS), FMask(FIRST_SLOTS - 1)
{
}

uint64_t TSoldItemGroups::HashOf(std::string_view AName, double AUnitPrice)
{
    // The length seeds the hash, so names that differ only by trailing zero bytes, whose padded
    // last words match, still hash apart.
    uint64_t Hash = 0x9E3779B97F4A7C15ull ^ AName.size();
    size_t At = 0;
    for (; At + 8 <= AName.size(); At += 8) {
        uint64_t Word = 0;
        std::memcpy(&Word, AName.data() + At, 8);
        Mix(Hash, Word);
    }
    if (At < AName.size()) {
        uint64_t Word = 0;
        std::memcpy(&Word, AName.data() + At, AName.size() - At);
        Mix(Hash, Word);
    }
    // 0 and -0 are the same price, so they must land together.
    const double Price = AUnitPrice == 0.0 ? 0.0 : AUnitPrice;
    uint64_t Bits = 0;
    std::memcpy(&Bits, &Price, sizeof Bits);
    Mix(Hash, Bits);
    Hash *= 0x94D049BB133111EBull;
    return Hash ^ (Hash >> 32);
}

bool TSoldItemGroups::Holds(const TSlot &ASlot, const TPending &ALine) const
{
    // Both heads are padded with zeros: whole heads compare at once.
    if (ASlot.Hash != ALine.Hash || ASlot.UnitPrice != ALine.UnitPrice ||
        ASlot.Length != ALine.Name.size() || std::memcmp(ASlot.Head, ALine.Head, HEAD_BYTES) != 0)
        return false;
    // Lengths already match, so a name over 24 bytes needs only its bytes from the 24th on checked
    // against the stored name.
    return ALine.Name.size() <= HEAD_BYTES ||
           FNames[ASlot.Group - 1].compare(HEAD_BYTES, std::string::npos, ALine.Name, HEAD_BYTES) ==
               0;
}

void TSoldItemGroups::Add(std::string_view AName, double AUnitPrice, double AQuantity,
                          double ATotal)
{
    // A full ring settles its oldest line first, so the ninth Add settles the first line.
    if (FPendingCount == PENDING_LINES) {
        Settle(FPending[FPendingStart]);
        FPendingStart = (FPendingStart + 1) % PENDING_LINES;
        --FPendingCount;
    }
    TPending &Line = FPending[(FPendingStart + FPendingCount) % PENDING_LINES];
    ++FPendingCount;
    Line.Name.assign(AName);
    std::memset(Line.Head, 0, HEAD_BYTES);
    std::memcpy(Line.Head, AName.data(), std::min(AName.size(), HEAD_BYTES));
    Line.Hash = HashOf(AName, AUnitPrice);
    Line.UnitPrice = AUnitPrice;
    Line.Quantity = AQuantity;
    Line.Total = ATotal;
    __builtin_prefetch(&FSlots[Line.Hash & FMask]);
}

// The line's quantity and total go to its group, made now when it is new.
void TSoldItemGroups::Settle(const TPending &ALine)
{
    size_t Index = ALine.Hash & FMask;
    for (; FSlots[Index].Group != 0; Index = (Index + 1) & FMask)
        if (Holds(FSlots[Index], ALine)) {
            FSlots[Index].Totals.Quantity += ALine.Quantity;
            FSlots[Index].Totals.Total += ALine.Total;
            return;
        }
    // At most seven slots in ten taken keeps the runs short.
    if ((FNames.size() + 1) * 10 > FSlots.size() * 7) {
        Grow();
        for (Index = ALine.Hash & FMask; FSlots[Index].Group != 0; Index = (Index + 1) & FMask) {
        }
    }
    FNames.push_back(ALine.Name);
    TSlot &Slot = FSlots[Index];
    Slot.Hash = ALine.Hash;
    // The name's index plus one, so a taken slot never holds 0.
    Slot.Group = static_cast<uint32_t>(FNames.size());
    Slot.Length = static_cast<uint32_t>(ALine.Name.size());
    Slot.UnitPrice = ALine.UnitPrice;
    std::memcpy(Slot.Head, ALine.Head, HEAD_BYTES);
    Slot.Totals = {ALine.Quantity, ALine.Total};
}

void TSoldItemGroups::Grow()
{
    // Old is made twice as large and swapped in, so it then holds the previous slots; their stored
    // hashes place them again without rehashing any name.
    std::vector<TSlot> Old(FSlots.size() * 2);
    Old.swap(FSlots);
    FMask = FSlots.size() - 1;
    for (const TSlot &Slot : Old) {
        if (Slot.Group == 0)
            continue;
        size_t Index = Slot.Hash & FMask;
        while (FSlots[Index].Group != 0)
            Index = (Index + 1) & FMask;
        FSlots[Index] = Slot;
    }
}

std::vector<TSoldItem> TSoldItemGroups::Sorted()
{
    // Waiting lines are settled first, oldest first, so every added line is counted before the
    // groups are read.
    for (; FPendingCount > 0; --FPendingCount) {
        Settle(FPending[FPendingStart]);
        FPendingStart = (FPendingStart + 1) % PENDING_LINES;
    }
    std::vector<TSoldItem> Items;
    Items.reserve(FNames.size());
    for (const TSlot &Slot : FSlots)
        if (Slot.Group != 0)
            Items.push_back({FNames[Slot.Group - 1], Slot.UnitPrice, Slot.Totals});
    std::sort(Items.begin(), Items.end(), [](const TSoldItem &ALeft, const TSoldItem &ARight) {
        const int Order = ALeft.Name.compare(ARight.Name);
        return Order != 0 ? Order < 0 : ALeft.UnitPrice < ARight.UnitPrice;
    });
    return Items;
}
