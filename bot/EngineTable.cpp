#include "EngineTable.h"

#include <algorithm>

namespace {

// The data word: the score in the low 32 bits, then the move and the depth (each stored so
// that zero bits read as no move and depth -1, the empty slot's), then the bound.
constexpr int MoveShift = 32;
constexpr int DepthShift = 48;
constexpr int BoundShift = 56;

} // namespace

void TTranspositionTable::prepare(std::size_t wanted, std::size_t maxBytes)
{
    std::size_t wantedCount = 1024;
    while (wantedCount < wanted && (wantedCount * 2) * sizeof(TSlot) <= maxBytes)
        wantedCount *= 2;
    if (wantedCount <= count)
        return;
    slots = std::make_unique<TSlot[]>(wantedCount);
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
