// The computer opponent's engine: which cell to mark next. Standard C++ only.
//
// The board, the record and FindWinner of rules/ decide every game: a position is won when
// FindWinner says so, for the mark it names. Runs of 3 to 10 that fit the board are played by
// the pattern engine of the files beside this one:
//   EnginePatterns  the classes of a cell's line (a four, an open three...) for any run length
//   EngineBoard     the marks and every empty cell's classes, kept up to date mark by mark
//   EngineEvaluation  what a position and a move are worth, from those classes
//   EngineThreats   forced wins by fours (VCF) and by fours and threes (VCT), with their tables
//   EngineSearch    the main search (principal-variation negamax, iterative deepening)
//   EngineTable     the transposition table kept from move to move
//   EngineClock     the time manager
//   EngineLevels    what each level may do
//   EngineBook      the opening book of five in a row (its table made by bench/make-book.py)
// Other records (runs of 1 and 2, runs longer than ten or than the board) go to PlainEngine.
#pragma once

#include "EngineBoard.h"
#include "EngineSearch.h"
#include "EngineTable.h"
#include "EngineThreats.h"
#include "EngineTypes.h"
#include "PlainEngine.h"
#include "Used.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

class TEngine
{
public:
    // The board is Settings.FieldSize cells a side, empty; seed varies the play between games.
    TEngine(const TGameSettings &Settings, int level, std::uint32_t seed = 0);

    // A cell takes value (fv_None empties it; a mark may replace the other one, as a received
    // move does). Returns false, changing nothing, for a cell outside the board.
    bool set(int X, int Y, TFieldValue value);
    const T_X0_Field &field() const { return m_field; }
    const TGameSettings &settings() const { return m_settings; }
    int level() const { return m_level; }

    // FindWinner on the board: 0 no run, 1 crosses, 2 noughts.
    std::uint8_t winner() const;
    bool full() const { return marks == cellCount; }

    // The memory the transposition table may take, in megabytes (DefaultMemoryMegabytes
    // unless set); the table grows to it only as the thinking time needs.
    void setMemoryLimit(int megabytes) { memoryMegabytes = megabytes; }
    // The limit of every engine made after this call (xo-bot's --memory-mb).
    static void setDefaultMemoryLimit(int megabytes);
    // Threads of the main search (DefaultThreads unless set): helpers search the same position
    // beside the thinking thread, sharing its table, and the thinking thread's result is
    // played. Under a position limit each thread is held to it.
    void setThreads(int count) { threads = std::max(1, count); }
    int threadCount() const { return threads; }
    // The threads of every engine made after this call (xo-bot's --threads).
    static void setDefaultThreads(int count);

    // The cell for mark to take next: always an empty cell of the board, decided within
    // budget (iterative deepening: the deepest search that completed decides) or as soon as
    // stop is set. A positionLimit above 0 also ends the search after that many positions, so
    // that the decision is the same on any machine. Nothing on a full board.
    std::optional<TThought> think(TFieldValue mark, std::chrono::milliseconds budget,
                                  const std::atomic<bool> *stop = nullptr,
                                  std::int64_t positionLimit = 0);

private:
    // What the pattern engine keeps from move to move.
    struct TCore
    {
        TBoard Board;
        TTranspositionTable Table;
        TThreatSearch Threats;
        TMainSearch Search;
    };
    // A helper thread's own copies; the table is the core's.
    struct THelper
    {
        TBoard Board;
        TThreatSearch Threats;
        TMainSearch Search;
    };
    struct TDecision
    {
        int Cell = -1;
        int Score = 0;
        int Depth = 0;
        bool Forced = false;
    };

    bool openingMove(TDecision &decision) const;
    bool winAtOnce(int side, TDecision &decision);
    bool blockAtOnce(int side, TDecision &decision) const;
    bool fromBook(int side, TDecision &decision) const;
    bool winByThreats(int side, TSearchClock &clock, TDecision &decision);
    std::vector<int> rootMoves(int side, TSearchClock &clock);
    void mainSearch(int side, std::vector<int> roots, TSearchClock &clock, TDecision &decision);
    std::int64_t expectedPositions(const TSearchClock &clock) const;

    TGameSettings m_settings;
    int m_level;
    std::uint32_t m_seed;
    int size;
    int cellCount;
    int marks = 0;
    int memoryMegabytes;
    int threads;
    T_X0_Field m_field;
    std::optional<TCore> core;         // runs of 3 to 10 that fit the board
    std::optional<TPlainEngine> plain; // the other records
    std::vector<THelper> helpers;      // of the main search, made as they are first needed
};
