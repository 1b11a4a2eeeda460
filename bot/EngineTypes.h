// What the engine's parts and its callers share: a cell, what one decision found, the levels.
#pragma once

#include <chrono>
#include <cstdint>

inline constexpr int LowestLevel = 1;
inline constexpr int HighestLevel = 5;
inline constexpr std::chrono::milliseconds DefaultThinkTime{1000};
// The transposition table's share of memory unless the caller sets another.
inline constexpr int DefaultMemoryMegabytes = 256;
// Threads of the main search unless the caller sets more.
inline constexpr int DefaultThreads = 1;

struct TCell
{
    int X; // column
    int Y; // row
    friend bool operator==(const TCell &, const TCell &) = default;
};

// What one decision found.
struct TThought
{
    TCell Move;
    int Depth = 0;          // plies of the deepest search that completed
    std::int64_t Nodes = 0; // positions visited
    int Score = 0;          // from the mover's side; above WinScore - 1000 a forced win
    bool Forced = false;    // the move was the only one: a win in one or the one block
    std::chrono::milliseconds Spent{0};
};

inline constexpr int WinScore = 1'000'000;
// Scores this close to WinScore are forced results: a win or a loss in that many plies.
inline constexpr int DecidedMargin = 1000;

// The position key of a mark of side (0 crosses, 1 noughts) in a cell: a 64-bit mix of the two,
// so that the keys of a position's marks, combined with exclusive or, tell positions apart.
inline std::uint64_t mixKey(std::uint64_t value)
{
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

inline std::uint64_t cellKey(int cell, int side)
{
    return mixKey(static_cast<std::uint64_t>(cell) * 2 + static_cast<std::uint64_t>(side) + 1);
}
