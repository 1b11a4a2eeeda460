// The threat search: a forced win by continuous fours (VCF) or by fours and open threes (VCT)
// for one side, the attacker, against every defence of the other. Each mode keeps its own
// table of solved positions from move to move. Standard C++ only.
//
// A position is searched as an AND/OR tree: the attacker tries each move that makes a four (or
// an open three), the defender answers a four with its one block and an open three with every
// cell that could stop it and with each of its own fours. A four of the defender's must be
// blocked at once by the attacker. A win counts the attacker's moves before the one that makes
// two winning cells at once (an open four, two fours); a forced block counts as a move.
//
// Both are searched at the full depth at once, not deepened one move at a time: a deep line by
// fours is found in a few dozen positions where deepening searched every shorter tree first
// (thousands of positions for a line of 11), and where there is no win the one tree costs less
// than all the shallower ones too. The line found may be longer than the shortest.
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

    // The first move of a forced win for attacker, who is to move, in at most maxDepth own moves,
    // or -1 if none is found within positionCap positions (or before clock ends the search).
    int solve(TBoard &board, TSearchClock &clock, int attacker, TMode mode, int maxDepth,
              std::int64_t positionCap);

    // Own moves of the last win found, before the one that makes two winning cells.
    int length() const { return m_length; }

private:
    struct TSolved
    {
        std::uint64_t Key = 0;
        std::int8_t Depth = -1; // won: in this many own moves; lost: searched to this many
        bool Won = false;
        std::int32_t Move = -1;
    };
    // A move and its promise, for ordering.
    struct TScored
    {
        int Score;
        int Cell;
    };
    static constexpr int Lost = -1;

    // The own moves the attacker needs to win (Lost if it cannot within depth).
    int attack(int attacker, int depth, int ply);
    int defend(int attacker, int depth, int ply);
    bool outOfPositions();
    TSolved *lookup(std::uint64_t key);
    void remember(std::uint64_t key, int depth, bool won, int move);

    // The moves of ply, best first for side (ties by cell, so any board gives the same order).
    std::vector<TScored> &ordered(int ply, int side);
    // The cells where side would make two winning cells, and the lines of their fours.
    void collectThreats(int side);
    // Whether a defender's mark at cell changes a line of every threat cell, so that it may
    // stop the threat; a mark anywhere else leaves the attacker its open four.
    bool touchesEveryThreat(int cell) const;

    TBoard *m_board = nullptr;
    TSearchClock *m_clock = nullptr;
    TMode m_mode = FoursOnly;
    std::int64_t capEnd = 0;
    int rootMove = -1;
    int m_length = 0;
    std::vector<TSolved> solved[ModeCount];
    std::vector<std::vector<TScored>> movesAt; // by ply, kept between searches
    std::vector<int> threatCells;              // the attacker's cells of two winning cells
    std::vector<int> threatLines;              // ... and the directions of their fours, as bits
};
