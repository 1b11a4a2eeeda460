// The transposition table: positions already searched, kept from move to move, in as much
// memory as the engine is given, shared by every thread of a search. Standard C++ only, but for
// one hint to the system on Linux (below).
//
// An entry is two 64-bit words written and read as relaxed atomics: its data, and the key
// combined with the data by exclusive or. A reader that meets halves of two different writes
// (threads storing into one slot at once) finds the key does not check and sees no entry, so
// no lock is needed and no thread waits for another.
//
// On Linux a table of 2 MB or more is asked to be kept in large pages (madvise): the search
// reads it at random, and in small pages nearly every read also missed the processor's page
// cache. Elsewhere, or where the system declines, the table works the same in small pages.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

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

    // Grows the table to the smallest power of two of entries at least wanted, within
    // maxBytes; what it held is kept only while it does not grow. Not while a search runs.
    void prepare(std::size_t wanted, std::size_t maxBytes);
    std::size_t bytes() const { return count * sizeof(TSlot); }

    // The entry of key, if the table holds it.
    std::optional<TEntry> find(std::uint64_t key) const
    {
        if (count == 0)
            return std::nullopt;
        const TEntry entry = read(slots[key & mask]);
        return entry.Key == key ? std::optional(entry) : std::nullopt;
    }
    void store(std::uint64_t key, int score, int move, int depth, TBound bound);
    // Starts bringing the slot of key into the cache, for a find() a little later: the table
    // is far larger than the caches, and a search reads it at every position.
    void prefetch(std::uint64_t key) const
    {
#if defined(__GNUC__)
        if (count != 0)
            __builtin_prefetch(&slots[key & mask]);
#else
        (void)key;
#endif
    }

private:
    struct TSlot
    {
        std::atomic<std::uint64_t> Check{0}; // the key ^ Data
        std::atomic<std::uint64_t> Data{0};  // an empty slot's data is all zero
    };

    static TEntry read(const TSlot &slot);

    // Frees what prepare() allocated, the way it was allocated.
    struct TRelease
    {
        void operator()(TSlot *first) const;
    };
    std::unique_ptr<TSlot[], TRelease> slots;
    std::size_t count = 0;
    std::size_t mask = 0;
};
