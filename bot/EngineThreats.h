// The threat search: a forced win by continuous fours (VCF) or by fours and open threes (VCT)
// for one side, the attacker, against every defence of the other. Each mode keeps its own
// table of solved positions from move to move. Standard C++ only.
//
// A position is searched as an AND/OR tree: the attacker tries each move that makes a four (or
// an open three), the defender answers a four with its one block and an open three with every
// cell that could stop it (every cell where the attacker would make a four) and with each of
// its own fours. A four of the defender's must be blocked at once by the attacker.
#pragma once

#include "EngineBoard.h"
#include "EngineClock.h"

#include <cstdint>
#include <vector>

class TThreatSearch
{
public:
    enum TMode : std::uint8_t
    {
        FoursOnly,      // VCF
        FoursAndThrees, // VCT
        ModeCount
    };

    // The first move of a forced win for Attacker, who is to move, in at most maxDepth own moves,
    // or -1 if none is found within PositionCap positions (or before Clock ends the search).
    int solve(TBoard &Board, TSearchClock &Clock, int attacker, TMode Mode, int maxDepth,
              std::int64_t positionCap);

    // Own moves of the last win found.
    int length() const { return m_length; }

private:
    struct TSolved
    {
        std::uint64_t Key = 0;
        std::int8_t Depth = -1; // searched to this many own moves
        bool Won = false;
        std::int32_t Move = -1;
    };

    bool attack(int attacker, int depth, int ply);
    bool defend(int attacker, int depth, int ply);
    bool outOfPositions();
    TSolved *lookup(std::uint64_t key);
    void remember(std::uint64_t key, int depth, bool Won, int move);

    // Cells of a set, best first for Side (ties by cell, so any board gives the same order).
    void sorted(std::vector<int> &out, int side) const;

    TBoard *board = nullptr;
    TSearchClock *clock = nullptr;
    TMode mode = FoursOnly;
    std::int64_t capEnd = 0;
    int rootMove = -1;
    int m_length = 0;
    std::vector<TSolved> solved[ModeCount];
    std::vector<std::vector<int>> movesAt; // by ply
};
