// The main search: negamax with principal-variation search and iterative deepening over the
// candidate cells, ordered by their pattern scores, the table's move, killer moves and the
// answer that last refuted the move before (the counter-move); late
// quiet moves searched shallower first, the more so the deeper the search and the later the move,
// and more for a cell that has never cut a search off (its history); fewer cells near the
// horizon; off the principal variation, a node six plies or more from the horizon where three of
// its first six moves fail high four plies shallower is cut off (multi-cut). Where the other side
// threatens two wins in one mark (an open four, or two fours) only the cells of the threat's lines
// and our own fours are searched, on the principal variation a ply deeper; a side that makes two
// threats at once with no four of the other side to answer has won. A node whose listed cells all
// lose tries the rest of its candidates where either side makes an open three or more, on the
// principal variation also those where it makes two lines to fours and the cells on the lines of
// the answers that beat its moves, before it calls itself lost. Standard C++ only.
#pragma once

#include "EngineBoard.h"
#include "EngineClock.h"
#include "EngineLevels.h"
#include "EngineTable.h"
#include "EngineThreats.h"

#include <array>
#include <cstdint>
#include <vector>

class TMainSearch
{
public:
    struct TResult
    {
        int Move = -1;
        int Score = 0;
        int Depth = 0; // of the deepest iteration that completed
    };

    // The best of moves (none empty) for side to move, deepening from firstDepth while the
    // clock allows.
    TResult run(TBoard &board, TTranspositionTable &table, TThreatSearch &threats,
                TSearchClock &clock, const TLevelPlan &plan, int side, std::vector<int> moves,
                int firstDepth = 1);

    // The cells worth searching for side to move (no win in one for either side is on the
    // board): those that meet an open-four threat when there is one, else the width best.
    static void generate(const TBoard &board, int side, int width, std::vector<int> &out);

    // Root moves after each of which the other side has the last scores of the search.
    const std::vector<std::pair<int, int>> &rootScores() const { return m_rootScores; }

private:
    static constexpr int MaxPly = 120;
    // The widest list generate() selects by insertion; wider ones are sorted.
    static constexpr std::size_t SmallWidth = 32;

    int negamax(int depth, int alpha, int beta, int side, int ply);
    bool multiCut(int depth, int beta, int side, int ply, const std::vector<int> &moves);
    int leaf(int side, int ply);
    // Appends to moves the candidates they lack where either side makes an open three or more,
    // best pattern first. Given refutations (the other side's answers that beat the moves, -1
    // for none), also those where side makes two lines to fours, then the empty cells on the
    // lines where one of the answers would make a line one mark short of a four or more.
    void widen(int side, std::vector<int> &moves, const std::array<int, 2> *refutations) const;
    void order(std::vector<int> &moves, int ply, int first, int side) const;
    void reward(int side, int ply, int move, int depth);

    TBoard *m_board = nullptr;
    TTranspositionTable *m_table = nullptr;
    TThreatSearch *m_threats = nullptr;
    TSearchClock *m_clock = nullptr;
    const TLevelPlan *m_plan = nullptr;
    int m_rootDepth = 0; // of the iteration under way
    std::array<std::array<int, 2>, MaxPly + 1> killers{};
    // By cell: how often a move there cut a search off; what a search of the game's previous
    // move found is kept at half its weight.
    std::vector<int> history[2];
    // By side and the cell of the move before: the answer that last cut a search off there.
    std::vector<int> counter[2];
    std::array<int, MaxPly + 2> m_path{}; // the cell played at each ply of the line searched
    int m_marksAtLastRun = -1; // on the board when run() was last called, -1 before
    std::vector<std::vector<int>> movesAt;
    std::vector<std::pair<int, int>> m_rootScores; // (score, move), best first
};
