// The yardstick the engine's levels are measured against in the match table: a player that
// looks one move ahead and no further. It is built on the rules alone, so that a fault of the
// engine cannot hide in its opponent as well.
#pragma once

#include "Used.h"

#include <cstdint>
#include <random>
#include <vector>

struct TBaselineCell
{
    int X;
    int Y;
};

// Every empty cell where Mark would complete a run at once, as FindWinner judges it. Only
// cells within two of a mark are tried: a run needs marks beside it.
std::vector<TBaselineCell> WinningCells(const T_X0_Field &Field, const TGameSettings &Settings,
                                        TFieldValue Mark);

class TGreedyBaseline
{
public:
    // Seed decides among cells of equal value, so that games from one opening can differ.
    TGreedyBaseline(const TGameSettings &Settings, std::uint32_t Seed);

    void Set(int X, int Y, TFieldValue Value);

    // A run at once if there is one; else the opponent's one cell to a run blocked; else the
    // cell whose windows of WinLength cells gain the most: own lines lengthened, the
    // opponent's lines cut. Nothing is looked at beyond this one move.
    TBaselineCell Choose(TFieldValue Mark);

private:
    std::int64_t Value(int X, int Y, TFieldValue Mark) const;

    TGameSettings settings;
    int size;
    int runLength;
    T_X0_Field field;
    std::vector<std::int64_t> lineWeight; // by the marks a window already holds
    std::mt19937 tieBreak;
};
