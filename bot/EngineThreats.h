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
// Wins by fours are searched depth first at the full depth at once, not deepened one move at a
// time: a deep line by fours is found in a few dozen positions where deepening searched every
// shorter tree first (thousands of positions for a line of 11), and where there is no win the
// one tree costs less than all the shallower ones too.
//
// Wins by fours and threes are searched best first, by proof and disproof numbers (depth-first
// proof-number search): a node's proof number is how many of its leaves at least must still be
// shown won for it to be won, its disproof number how many shown lost for it to be lost. The
// search follows the most proving node down, with thresholds so that it stays in one subtree
// while that one is the best, and keeps the numbers of the nodes it left in its table. A line
// of threes leaves the defender three or four answers each, where a four leaves one: the
// depth-first search tried every answer to every early three before it looked at a later one,
// the numbers steer it to the lines where the defender has the fewest answers. Every mark of the
// attacker spends one of its moves, so the moves left at a position follow from its marks and
// the table's numbers hold however the position was reached. The line found may be longer than
// the shortest.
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
    };

    // The first move of a forced win for attacker, who is to move, in at most maxDepth own moves,
    // or -1 if none is found within positionCap positions (or before clock ends the search).
    int solve(TBoard &board, TSearchClock &clock, int attacker, TMode mode, int maxDepth,
              std::int64_t positionCap);

    // Own moves of the last win found, before the one that makes two winning cells.
    int length() const { return m_length; }

    // Another move's searches begin: what the table of the search by fours and threes holds
    // from earlier ones stays there to be read, but gives way to what these store.
    void newMove();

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

    // A node's entry in the table of the search by fours and threes: its proof and disproof
    // numbers with the attacker's moves left, and once won, the move and the own moves to it.
    struct TProofEntry
    {
        std::uint64_t Key = 0;
        std::uint32_t Proof = 1;
        std::uint32_t Disproof = 1;
        std::uint32_t Work = 0; // positions spent below it, to keep the costlier of two
        std::int16_t Move = -1;
        std::int8_t Depth = -1;
        std::int8_t Length = 0;
    };
    // The numbers a search of a node ends with.
    struct TProofNumbers
    {
        std::uint32_t Proof;
        std::uint32_t Disproof;
        int Move;
        int Length;
    };
    // Whether a node is decided by its marks alone, or which moves it has.
    enum TNodeKind : std::uint8_t
    {
        NodeWon,
        NodeLost,
        NodeOpen
    };

    // The own moves the attacker needs to win (Lost if it cannot within depth).
    int attack(int attacker, int depth, int ply);
    int defend(int attacker, int depth, int ply);
    bool outOfPositions();

    // The search by proof numbers: searches the node (the attacker to move at an OR node, the
    // defender after the attacker's threat at an AND node) until its proof number reaches
    // proofLimit or its disproof number disproofLimit, or the positions run out.
    TProofNumbers prove(int attacker, bool attackerMoves, int depth, int ply,
                        std::uint32_t proofLimit, std::uint32_t disproofLimit);
    // The node's moves into movesAt[ply], or that it is decided (won at once: move is the
    // winning cell, if any).
    TNodeKind expand(int attacker, bool attackerMoves, int depth, int ply, int &move);
    // The numbers the table holds for a node with depth own moves left (fresh if none).
    TProofNumbers known(std::uint64_t key, int depth, TProofNumbers fresh) const;
    void store(std::uint64_t key, int depth, const TProofNumbers &numbers, std::uint32_t work);
    std::uint64_t nodeKey(std::uint64_t hash, int attacker, bool attackerMoves) const;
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
    std::int64_t capEnd = 0;
    int rootMove = -1;
    int m_length = 0;
    std::vector<TSolved> solved;               // the search by fours
    std::vector<TProofEntry> proofs;           // the search by fours and threes, two entries a slot
    std::vector<std::vector<TScored>> movesAt; // by ply, kept between searches
    std::vector<int> threatCells;              // the attacker's cells of two winning cells
    std::vector<int> threatLines;              // ... and the directions of their fours, as bits
};
