#include "EngineTable.h"

#include <algorithm>
#include <memory>

#if defined(__linux__)
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#endif

namespace {

// The data word: the score in the low 32 bits, then the move and the depth (each stored so
// that zero bits read as no move and depth -1, the empty slot's), then the bound.
constexpr int MoveShift = 32;
constexpr int DepthShift = 48;
constexpr int BoundShift = 56;

#if defined(__linux__)
constexpr std::size_t LargePage = std::size_t{2} << 20;
#endif

} // namespace

void TTranspositionTable::prepare(std::size_t wanted, std::size_t maxBytes)
{
    std::size_t wantedCount = 1024;
    while (wantedCount < wanted && (wantedCount * 2) * sizeof(TSlot) <= maxBytes)
        wantedCount *= 2;
    if (wantedCount <= count)
        return;
    // The old table goes before the new one comes, and is none if that cannot be had.
    slots.reset();
    count = 0;
    mask = 0;
#if defined(__linux__)
    // The size is a power of two, so a table of a large page or more fills whole pages.
    const std::size_t bytes = wantedCount * sizeof(TSlot);
    const std::size_t alignment = bytes >= LargePage ? LargePage : alignof(TSlot);
    void *memory = std::aligned_alloc(alignment, bytes);
    if (memory == nullptr)
        throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    if (alignment == LargePage)
        madvise(memory, bytes, MADV_HUGEPAGE); // a hint: the table works the same without it
#endif
    TSlot *const first = static_cast<TSlot *>(memory);
    std::uninitialized_value_construct_n(first, wantedCount);
    slots.reset(first);
#else
    slots.reset(new TSlot[wantedCount]());
#endif
    count = wantedCount;
    mask = count - 1;
}

TTranspositionTable::TEntry TTranspositionTable::read(const TSlot &slot)
{
    const std::uint64_t data = slot.Data.load(std::memory_order_relaxed);
    TEntry entry;
    entry.Key = slot.Check.load(std::memory_order_relaxed) ^ data;
    entry.Score = static_cast<std::int32_t>(static_cast<std::uint32_t>(data));
    entry.Move = static_cast<std::uint16_t>((data >> MoveShift) ^ NoMove);
    entry.Depth = static_cast<std::int8_t>(static_cast<int>((data >> DepthShift) & 0xFF) - 1);
    entry.Bound = static_cast<TBound>((data >> BoundShift) & 0x3);
    return entry;
}

void TTranspositionTable::store(std::uint64_t key, int score, int move, int depth, TBound bound)
{
    if (count == 0)
        return;
    TSlot &slot = slots[key & mask];
    const TEntry held = read(slot);
    // A deeper result of another position is kept unless this one is nearly as deep.
    if (held.Key != key && held.Depth > depth + 2)
        return;
    const std::uint16_t storedMove = move < 0 ? NoMove : static_cast<std::uint16_t>(move);
    const std::uint64_t data =
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(score)) |
        (static_cast<std::uint64_t>(storedMove ^ NoMove) << MoveShift) |
        (static_cast<std::uint64_t>(std::clamp(depth, -1, 127) + 1) << DepthShift) |
        (static_cast<std::uint64_t>(bound) << BoundShift);
    slot.Data.store(data, std::memory_order_relaxed);
    slot.Check.store(key ^ data, std::memory_order_relaxed);
}

void TTranspositionTable::TRelease::operator()(TSlot *first) const
{
#if defined(__linux__)
    std::free(first); // its slots need no destruction
#else
    delete[] first;
#endif
}
