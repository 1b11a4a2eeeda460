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
    void prepare(std::size_t wanted, std::size_t maxBytes);
    std::size_t bytes() const { return entries.size() * sizeof(TEntry); }

    // The entry of Key, or nullptr.
    const TEntry *find(std::uint64_t key) const
    {
        if (entries.empty())
            return nullptr;
        const TEntry &entry = entries[key & mask];
        return entry.Key == key ? &entry : nullptr;
    }
    void store(std::uint64_t key, int score, int move, int depth, TBound bound);

private:
    std::vector<TEntry> entries;
    std::size_t mask = 0;
};
