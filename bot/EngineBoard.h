// The engine's board: the marks, and for every empty cell the class of each of its four lines
// for each side, kept up to date as marks are placed and taken back. Standard C++ only.
//
// Side 0 is crosses, side 1 noughts. A cell is X * Size + Y. A line's neighbours are kept as
// bits: for every cell and direction, one mask a side of the marks within Reach cells on either
// side (bit Reach is the cell itself; cells off the board are set in both masks), so that a
// mark placed or taken changes a bit in each of the 8 * Reach cells around it and reclassifies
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
    void Resize(int Cells) { where.assign(static_cast<std::size_t>(Cells), -1); }
    bool Contains(int Cell) const { return where[static_cast<std::size_t>(Cell)] >= 0; }
    void Insert(int Cell)
    {
        if (Contains(Cell))
            return;
        where[static_cast<std::size_t>(Cell)] = static_cast<int>(items.size());
        items.push_back(Cell);
    }
    void Erase(int Cell)
    {
        const int at = where[static_cast<std::size_t>(Cell)];
        if (at < 0)
            return;
        const int last = items.back();
        items[static_cast<std::size_t>(at)] = last;
        where[static_cast<std::size_t>(last)] = at;
        items.pop_back();
        where[static_cast<std::size_t>(Cell)] = -1;
    }
    const std::vector<int> &Items() const { return items; }
    bool Empty() const { return items.empty(); }
    int Size() const { return static_cast<int>(items.size()); }

private:
    std::vector<int> items;
    std::vector<int> where; // by cell: its place in items, -1 when absent
};

class TBoard
{
public:
    TBoard(int Size, int RunLength);

    int Size() const { return size; }
    int RunLength() const { return patterns.RunLength(); }
    int CellCount() const { return cellCount; }
    int Marks() const { return marks; }
    // 0 empty, 1 crosses, 2 noughts.
    std::uint8_t At(int Cell) const { return cells[static_cast<std::size_t>(Cell)]; }
    bool Empty(int Cell) const { return At(Cell) == 0; }
    std::uint64_t Hash() const { return hash; }

    void Put(int Cell, int Side);
    void Take(int Cell);

    // What a mark of Side at the empty Cell would make along Direction.
    TPattern Pattern(int Cell, int Direction, int Side) const
    {
        return static_cast<TPattern>(
            lines[static_cast<std::size_t>(Cell) * DirectionCount + Direction].Class[Side]);
    }
    // The strongest of the four.
    TPattern Best(int Cell, int Side) const
    {
        return static_cast<TPattern>(summary[static_cast<std::size_t>(Cell) * 2 + Side]);
    }
    // A mark here makes two wins at once: an open four, or fours along two lines.
    bool DoubleFour(int Cell, int Side) const;

    // Empty cells where a mark of Side wins; makes a four or an open four (and does not win);
    // makes an open three (and no four).
    const TCellSet &Wins(int Side) const { return wins[Side]; }
    const TCellSet &Fours(int Side) const { return fours[Side]; }
    const TCellSet &Threes(int Side) const { return threes[Side]; }
    // Empty cells within two of a mark: the ones worth a look.
    const TCellSet &Candidates() const { return candidates; }

    // How many (empty cell, direction) pairs hold each class for Side.
    const std::array<int, PatternCount> &Counts(int Side) const { return counts[Side]; }

    // The cell Steps cells from Cell along Direction (negative: backwards), or -1 off the board.
    int Step(int Cell, int Direction, int Steps) const;

private:
    struct TLineBits
    {
        std::uint32_t Marks[2];
        std::uint8_t Class[2];
    };

    // Cells from Cell to the board's edge along Direction (Sign -1: backwards).
    int Room(int Cell, int Direction, int Sign) const;
    void Flip(int Cell, int Side);
    // Reclassifies both sides; true when a class changed.
    bool Classify(int Cell, int Direction);
    void Summarise(int Cell, int Side);
    void Near(int Cell, int Delta);

    int size;
    int cellCount;
    int marks = 0;
    std::uint64_t hash = 0;
    TPatternTable patterns;
    std::vector<std::uint8_t> cells;
    std::vector<TLineBits> lines;        // by cell * DirectionCount + direction
    std::vector<std::uint8_t> summary;   // by cell * 2 + side: the best class, ptNone when taken
    std::vector<std::uint8_t> nearMarks; // marks within two, by cell
    std::array<int, PatternCount> counts[2]{};
    TCellSet wins[2];
    TCellSet fours[2];
    TCellSet threes[2];
    TCellSet candidates;
};
