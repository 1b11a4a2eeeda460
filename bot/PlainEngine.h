// The engine for the records the pattern engine does not play: runs of 1 and 2, runs longer
// than ten or than the board. Standard C++ only.
//
// The board, the record and FindWinner of rules/ decide every game: a position is won when
// FindWinner says so, for the mark it names. The search looks at the board through the
// windows of WinLength cells along the four directions; a window that holds marks of one side
// only is a line that side can still complete, and a window filled by one mark is a run that
// FindWinner finds (a longer run holds such a window too).
#pragma once

#include "EngineTypes.h"
#include "Used.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TPlainEngine
{
public:
    // The board is Settings.FieldSize cells a side, empty; seed varies the lower levels' play.
    TPlainEngine(const TGameSettings &Settings, int level, std::uint32_t seed = 0);

    // A cell takes value (fv_None empties it; a mark may replace the other one, as a received
    // move does). Returns false, changing nothing, for a cell outside the board.
    bool set(int X, int Y, TFieldValue value);
    const T_X0_Field &field() const { return m_field; }
    const TGameSettings &settings() const { return m_settings; }
    int level() const { return m_level; }

    // FindWinner on the board: 0 no run, 1 crosses, 2 noughts.
    std::uint8_t winner() const;
    bool full() const { return marks == cellCount; }

    // The cell for mark to take next: always an empty cell of the board, decided within
    // budget (iterative deepening: the deepest search that completed decides) or as soon as
    // stop is set. A positionLimit above 0 also ends the search after that many positions, so
    // that the decision is the same on any machine. Nothing on a full board.
    std::optional<TThought> think(TFieldValue mark, std::chrono::milliseconds budget,
                                  const std::atomic<bool> *stop = nullptr,
                                  std::int64_t positionLimit = 0);

private:
    struct TSearch;
    friend struct TSearch;
    // Positions already searched, kept from move to move.
    struct TTable
    {
        enum TBound : std::uint8_t
        {
            Exact,
            Lower,
            Upper
        };
        struct TEntry
        {
            std::uint64_t Key = 0;
            std::int32_t Score = 0;
            std::int16_t Depth = -1;
            TBound Bound = Exact;
            std::int32_t Move = -1;
        };
        explicit TTable(std::size_t bits)
            : entries(std::size_t{1} << bits), mask(entries.size() - 1)
        {
        }
        TEntry &at(std::uint64_t key) { return entries[key & mask]; }

        std::vector<TEntry> entries;
        std::size_t mask;
    };

    int index(int X, int Y) const { return X * size + Y; }
    // Calls visit(window, direction, startX, startY) for every window through cell; a visit
    // that returns true stops the walk, and then so does this, with true.
    template <class TVisit> bool forEachWindow(int cell, TVisit &&visit) const;
    // Side 0 is crosses, 1 noughts.
    void put(int cell, int side);
    void take(int cell, int side);
    void count(int cell, int side, int delta);
    void countWindow(int window, int side, int delta);
    // visit(cell) for each empty cell near a mark, in the order of index(); a visitor that
    // returns true stops the walk, and then so does this, with true.
    template <class TVisit> bool forEachNearbyCell(TVisit &&visit) const;

    TGameSettings m_settings;
    int m_level;
    int size;      // cells a side
    int runLength; // WinLength
    int cellCount;
    int marks = 0;
    T_X0_Field m_field;
    std::vector<std::uint8_t> cells; // 0 empty, 1 crosses, 2 noughts, by index()
    // Marks of each side in each window, by direction * cellCount + the window's first cell.
    std::vector<std::uint8_t> windowMarks[2];
    // Marks within two cells, by index(): the cells worth looking at.
    std::vector<std::uint16_t> near;
    // Rows and columns that hold every cell ever near a mark, so that the cells worth looking
    // at are found without walking the whole board (empty while nothing has been placed).
    int nearLowX, nearHighX = -1, nearLowY, nearHighY = -1;
    // Windows through each cell, by side, that one more mark of the side would make a threat
    // to win at once (kept for runs of 3 and more).
    std::vector<std::uint16_t> fourMakers[2];
    std::int64_t lineValue[2] = {0, 0}; // sum of the value of every open window, by side
    // Windows that lack one mark of a side and hold none of the other's: threats to win at
    // once. (With a run length of 1 every empty cell wins, and the count is not used.)
    int fours[2] = {0, 0};
    std::uint64_t hash = 0;
    std::uint32_t m_seed;
    std::optional<TTable> table;
};
