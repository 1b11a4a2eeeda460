#include "EngineTable.h"

#include <algorithm>

void TTranspositionTable::Prepare(std::size_t Wanted, std::size_t MaxBytes)
{
    std::size_t count = 1024;
    while (count < Wanted && (count * 2) * sizeof(TEntry) <= MaxBytes)
        count *= 2;
    if (count <= entries.size())
        return;
    entries.assign(count, TEntry{});
    mask = count - 1;
}

void TTranspositionTable::Store(std::uint64_t Key, int Score, int Move, int Depth, TBound Bound)
{
    if (entries.empty())
        return;
    TEntry &entry = entries[Key & mask];
    // A deeper result of another position is kept unless this one is nearly as deep.
    if (entry.Key != Key && entry.Depth > Depth + 2)
        return;
    entry.Key = Key;
    entry.Score = Score;
    entry.Move = Move < 0 ? NoMove : static_cast<std::uint16_t>(Move);
    entry.Depth = static_cast<std::int8_t>(std::clamp(Depth, -1, 127));
    entry.Bound = Bound;
}
