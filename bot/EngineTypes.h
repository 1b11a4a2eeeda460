// What the engine's parts and its callers share: a cell, what one decision found, the levels.
#pragma once

#include <chrono>
#include <cstdint>

inline constexpr int LowestLevel = 1;
inline constexpr int HighestLevel = 5;
inline constexpr std::chrono::milliseconds DefaultThinkTime{1000};
// The transposition table's share of memory unless the caller sets another.
inline constexpr int DefaultMemoryMegabytes = 256;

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
