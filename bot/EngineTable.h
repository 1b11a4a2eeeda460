// The transposition table: positions already searched, kept from move to move, in as much
// memory as the engine is given. Standard C++ only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TTranspositionTable
{
public:
    enum TBound : std::uint8_t
    {
        Exact,
        Lower, // the score is at least this
        Upper  // the score is at most this
    };
    struct TEntry
    {
        std::uint64_t Key = 0;
        std::int32_t Score = 0;
        std::uint16_t Move = NoMove;
        std::int8_t Depth = -1;
        TBound Bound = Exact;
    };
    static constexpr std::uint16_t NoMove = 0xFFFF;

    // Grows the table to the smallest power of two of entries at least Wanted, within
    // MaxBytes; what it held is kept only while it does not grow.
    void Prepare(std::size_t Wanted, std::size_t MaxBytes);
    std::size_t Bytes() const { return entries.size() * sizeof(TEntry); }

    // The entry of Key, or nullptr.
    const TEntry *Find(std::uint64_t Key) const
    {
        if (entries.empty())
            return nullptr;
        const TEntry &entry = entries[Key & mask];
        return entry.Key == Key ? &entry : nullptr;
    }
    void Store(std::uint64_t Key, int Score, int Move, int Depth, TBound Bound);

private:
    std::vector<TEntry> entries;
    std::size_t mask = 0;
};
