// The engine's board: the marks, and for every empty cell the class of each of its four lines
// for each side, kept up to date as marks are placed and taken back. Standard C++ only.
//
// Side 0 is crosses, side 1 noughts. A cell is X * size() + Y. A line's neighbours are kept as
// bits: for every cell and direction, one mask a side of the marks within reach() cells on either
// side (bit reach() is the cell itself; cells off the board are set in both masks), so that a
// mark placed or taken changes a bit in each of the 8 * reach() cells around it and reclassifies
// them with one look-up each.
#pragma once

#include "EnginePatterns.h"

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int DirectionCount = 4;

// Cells in no particular order with insertion, removal and a membership test in constant time.
class TCellSet
{
public:
    void resize(int cells) { where.assign(static_cast<std::size_t>(cells), -1); }
    bool contains(int cell) const { return where[static_cast<std::size_t>(cell)] >= 0; }
    void insert(int cell)
    {
        if (contains(cell))
            return;
        where[static_cast<std::size_t>(cell)] = static_cast<int>(m_items.size());
        m_items.push_back(cell);
    }
    void erase(int cell)
    {
        const int at = where[static_cast<std::size_t>(cell)];
        if (at < 0)
            return;
        const int last = m_items.back();
        m_items[static_cast<std::size_t>(at)] = last;
        where[static_cast<std::size_t>(last)] = at;
        m_items.pop_back();
        where[static_cast<std::size_t>(cell)] = -1;
    }
    const std::vector<int> &items() const { return m_items; }
    bool empty() const { return m_items.empty(); }
    int size() const { return static_cast<int>(m_items.size()); }

private:
    std::vector<int> m_items;
    std::vector<int> where; // by cell: its place in items, -1 when absent
};

class TBoard
{
public:
    TBoard(int size, int runLength);

    int size() const { return m_size; }
    int runLength() const { return patterns.runLength(); }
    int cellCount() const { return m_cellCount; }
    int marks() const { return m_marks; }
    // 0 empty, 1 crosses, 2 noughts.
    std::uint8_t at(int cell) const { return cells[static_cast<std::size_t>(cell)]; }
    bool empty(int cell) const { return at(cell) == 0; }
    std::uint64_t hash() const { return m_hash; }

    void put(int cell, int side);
    void take(int cell);

    // What a mark of side at the empty cell would make along direction.
    TPattern pattern(int cell, int direction, int side) const
    {
        return static_cast<TPattern>(
            lines[static_cast<std::size_t>(cell) * DirectionCount + direction].Class[side]);
    }
    // The marks of side within reach() cells of cell along direction, bit reach() the cell
    // itself, the cells before it below; cells off the board are set for both sides.
    std::uint32_t lineMarks(int cell, int direction, int side) const
    {
        return lines[static_cast<std::size_t>(cell) * DirectionCount + direction].Marks[side];
    }
    // The strongest of the four.
    TPattern best(int cell, int side) const
    {
        return static_cast<TPattern>(summary[static_cast<std::size_t>(cell) * 2 + side]);
    }
    // What a mark of side here makes along the four lines together (cbNone when taken).
    TCombo combo(int cell, int side) const
    {
        return static_cast<TCombo>(combos[static_cast<std::size_t>(cell) * 2 + side]);
    }
    // How many empty cells hold each combined class for side.
    const std::array<int, ComboCount> &comboCounts(int side) const { return m_comboCounts[side]; }
    // A mark here makes two wins at once: an open four, or fours along two lines.
    bool doubleFour(int cell, int side) const;

    // Empty cells where a mark of side wins; makes a four or an open four (and does not win);
    // makes an open three (and no four).
    const TCellSet &wins(int side) const { return m_wins[side]; }
    const TCellSet &fours(int side) const { return m_fours[side]; }
    const TCellSet &threes(int side) const { return m_threes[side]; }
    // Empty cells within two of a mark: the ones worth a look.
    const TCellSet &candidates() const { return m_candidates; }

    // How many (empty cell, direction) pairs hold each class for side.
    const std::array<int, PatternCount> &counts(int side) const { return m_counts[side]; }

    // The cell steps cells away from cell along direction (negative: backwards); -1 off the board.
    int step(int cell, int direction, int steps) const;

private:
    struct TLineBits
    {
        std::uint32_t Marks[2];
        std::uint8_t Class[2];
    };

    // Cells from cell to the board's edge along direction (sign -1: backwards).
    int room(int cell, int direction, int sign) const;
    void flip(int cell, int side);
    // Reclassifies both sides; true when a class changed.
    bool classify(int cell, int direction);
    void summarise(int cell, int side);
    void near(int cell, int delta);

    int m_size;
    int m_cellCount;
    int m_marks = 0;
    std::uint64_t m_hash = 0;
    TPatternTable patterns;
    std::vector<std::uint8_t> cells;
    std::vector<TLineBits> lines;        // by cell * DirectionCount + direction
    std::vector<std::uint8_t> summary;   // by cell * 2 + side: the best class, ptNone when taken
    std::vector<std::uint8_t> combos;    // by cell * 2 + side
    std::vector<std::uint8_t> nearMarks; // marks within two, by cell
    std::array<int, PatternCount> m_counts[2]{};
    std::array<int, ComboCount> m_comboCounts[2]{};
    TCellSet m_wins[2];
    TCellSet m_fours[2];
    TCellSet m_threes[2];
    TCellSet m_candidates;
};
