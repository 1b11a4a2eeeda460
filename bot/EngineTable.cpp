#include "EngineTable.h"

#include <algorithm>

void TTranspositionTable::prepare(std::size_t wanted, std::size_t maxBytes)
{
    std::size_t count = 1024;
    while (count < wanted && (count * 2) * sizeof(TEntry) <= maxBytes)
        count *= 2;
    if (count <= entries.size())
        return;
    entries.assign(count, TEntry{});
    mask = count - 1;
}

void TTranspositionTable::store(std::uint64_t key, int score, int move, int depth, TBound bound)
{
    if (entries.empty())
        return;
    TEntry &entry = entries[key & mask];
    // A deeper result of another position is kept unless this one is nearly as deep.
    if (entry.Key != key && entry.Depth > depth + 2)
        return;
    entry.Key = key;
    entry.Score = score;
    entry.Move = move < 0 ? NoMove : static_cast<std::uint16_t>(move);
    entry.Depth = static_cast<std::int8_t>(std::clamp(depth, -1, 127));
    entry.Bound = bound;
}
