// The engine's board: the marks, and for every empty cell the class of each of its four lines
// for each side, kept up to date as marks are placed and taken back. Standard C++ only.
//
// Side 0 is crosses, side 1 noughts. A cell is X * size() + Y. Every line of the board (a row,
// a column, a diagonal) is kept as bits a side, a bit a cell along the line, with reach() cells
// past each end and the cells a diagonal lacks set for both sides, the lines one after another;
// a cell's neighbours along a line come as one word a side read around its bit, and are worked
// on with a few shifts. A mark placed reclassifies the empty cells within reach() of it on its
// four lines, as far as the mark can matter for each side (a mark of the other side in between
// cuts the line), and the board remembers what it changed, so that taking the last mark back
// restores those classes without working them out.
#pragma once

#include "EnginePatterns.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
    // The runs the board classifies, and the largest board it keeps: a line with the cells past
    // one end must fit in the bits lineWord() gives (at least 57), as the evaluation reads each
    // line whole. The game's boards are far smaller; larger ones come only from a peer's bad
    // settings.
    static constexpr int RunMin = 3;
    static constexpr int RunMax = 10;
    static constexpr int SizeMax = 32;
    static_assert(SizeMax + RunMax - 1 <= 57);

    TBoard(int size, int runLength);

    int size() const { return m_size; }
    int runLength() const { return patterns.runLength(); }
    int cellCount() const { return m_cellCount; }
    int marks() const { return m_marks; }
    // 0 empty, 1 crosses, 2 noughts.
    std::uint8_t at(int cell) const { return cells[static_cast<std::size_t>(cell)]; }
    bool empty(int cell) const { return at(cell) == 0; }
    std::uint64_t hash() const { return m_hash; }
    // What the other side's classes at a cell count for beside the side's own when moves are
    // ranked, in fifths.
    int defenceFifths() const { return m_defenceFifths; }
    void setDefenceFifths(int fifths) { m_defenceFifths = fifths; }

    void put(int cell, int side);
    void take(int cell);
    // A mark placed only to evaluate the position after it, and taken back by takeLight()
    // before anything else is placed: the marks, the counts, the combined-class counts and the
    // sets of wins, fours and threes are as put() leaves them, but the cells' classes are the
    // ones before the mark and the candidates are left as they were. The sets change and
    // change back in the order put() and take() would change them, so that nothing that reads
    // them later can tell the two apart.
    void putLight(int cell, int side);
    void takeLight(int cell);

    // What a mark of side at the empty cell would make along direction.
    TPattern pattern(int cell, int direction, int side) const
    {
        return static_cast<TPattern>(
            slots[static_cast<std::size_t>(cell) * 2 + side].Class[direction]);
    }
    // The marks of side within reach() cells of cell along direction, bit reach() the cell
    // itself, the cells before it below; cells off the board are set for both sides.
    std::uint32_t lineMarks(int cell, int direction, int side) const
    {
        return lineMarks(cell, direction, side, patterns.reach());
    }
    // ... where reach() is known to be reach.
    std::uint32_t lineMarks(int cell, int direction, int side, int reach) const
    {
        const std::uint64_t marks =
            window(side, place(cell, direction) - static_cast<std::uint32_t>(reach));
        return static_cast<std::uint32_t>(marks & ((std::uint64_t{2} << (2 * reach)) - 1) &
                                          ~(std::uint64_t{1} << reach));
    }
    // The board's lines (rows, columns, then both diagonals) and side's marks along one as a
    // word, its first cell in bit 0; the cells past its end, or a diagonal's missing ones, are
    // set for both sides.
    int lineCount() const { return 6 * m_size - 2; }
    std::uint64_t lineWord(int line, int side) const
    {
        const int lineLength = m_size + 2 * patterns.reach();
        return window(side, places[0] + static_cast<std::uint32_t>(line * lineLength));
    }
    // On runs of six and more, the lines that marks placed and taken back changed, one line
    // a direction a mark, the last LineLogSize of them kept: who knows what the lines held
    // at some count of lineChanges() finds the lines that may differ since. identity() tells
    // boards apart (a copy is another board), as their counts do not.
    static constexpr std::size_t LineLogSize = 256;
    std::uint64_t lineChanges() const { return m_lineChanges; }
    int changedLine(std::uint64_t change) const { return lineLog[change % LineLogSize]; }
    std::uint64_t identity() const { return m_identity.value(); }
    // The four classes as one number, the first direction lowest, PatternCount to a place.
    static constexpr int ClassesIndexCount =
        PatternCount * PatternCount * PatternCount * PatternCount;
    int classesIndex(int cell, int side) const
    {
        return slots[static_cast<std::size_t>(cell) * 2 + side].Index;
    }
    // The strongest of the four.
    TPattern best(int cell, int side) const
    {
        return static_cast<TPattern>(slots[static_cast<std::size_t>(cell) * 2 + side].BestSet & 15);
    }
    // What a mark of side here makes along the four lines together (cbNone when taken).
    TCombo combo(int cell, int side) const
    {
        return static_cast<TCombo>(slots[static_cast<std::size_t>(cell) * 2 + side].Combo);
    }
    // On the run of six (keepsWindowGains()): what a mark of each side at the empty cell adds
    // to the windows of runLength() cells along its four lines that the other side has not
    // entered, c * 2^c for the c marks of the side in each (the evaluation's windowGain()),
    // crosses' gain low and noughts' from bit 16; and the sum of those windows over the board
    // for side (the evaluation's windowValue()). Kept up to date with the classes by put() and
    // take(); putLight() keeps the sums but leaves the gains, as nothing reads them before
    // takeLight().
    bool keepsWindowGains() const { return !m_gains.empty(); }
    std::uint32_t windowGains(int cell) const
    {
        return static_cast<std::uint32_t>(windowsAt(cell));
    }
    std::int64_t windowSum(int side) const { return m_windowSums[side]; }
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
    int m_defenceFifths = 4;
    // The classes of a cell's four lines for one side, the same as one number (the first
    // direction lowest, PatternCount to a place), and what they make.
    struct alignas(8) TSlot
    {
        std::uint8_t Class[DirectionCount];
        std::uint16_t Index;
        std::uint8_t BestSet; // the strongest class, and above it the side's set that holds it
        std::uint8_t Combo;
    };
    // A cell's slot for a side as it was before a mark: restored when that mark is taken back.
    struct TChange
    {
        TSlot Was;
        std::int32_t At; // cell * 2 + side
    };
    // The changes of one mark still on the board, from First on in the list of changes, the
    // cells it moved between sets from FirstMove on in theirs, the window gains it changed
    // from FirstGains on in theirs, and the counts before it.
    struct TUndo
    {
        int Cell;
        int First;
        int FirstMove;
        int FirstGains;
        std::array<int, PatternCount> Counts[2];
        std::array<int, ComboCount> ComboCounts[2];
    };

    // Cells from cell to the board's edge along direction (sign -1: backwards).
    int room(int cell, int direction, int sign) const;
    // The bit of cell along its line of direction in lineBits.
    std::uint32_t place(int cell, int direction) const
    {
        return places[static_cast<std::size_t>(cell) * DirectionCount + direction];
    }
    // Side's marks along a line from bit start on, as one word (57 bits of it hold).
    std::uint64_t window(int side, std::uint32_t start) const
    {
        std::uint64_t word;
        std::memcpy(&word, lineBits[side].data() + start / 8, sizeof word);
        return word >> (start % 8);
    }
    // The class at the empty cell at bit pos of a line's words (from one window), for the side
    // of own against the side of blocked.
    TPattern lineClass(std::uint64_t own, std::uint64_t blocked, int pos);
    // ... from the pattern table's codes, for runs too long for windowClasses (reach is
    // reach(), given so that a caller's constant carries in).
    TPattern codedLineClass(std::uint64_t own, std::uint64_t blocked, int pos, int reach);
    // Sets one class, counting it; true when it changed.
    bool setClass(int cell, int direction, int side, TPattern found);
    // Puts back a slot as it was before the last mark (the counts are restored apart).
    void restore(const TChange &change);
    // Toggles side's mark at cell in its four lines; with reclassify, reclassifies the cells it
    // can change and records what changed.
    void flip(int cell, int side, bool reclassify);
    // ... with reclassify: Recorded, the slots changed and what they were recorded, else the
    // slots left and only the moves between sets recorded (for putLight()).
    template <bool Recorded> void reclassifyAround(int cell, int side);
    // ... by windowClasses for runs of Reach + 1, else by the pattern table's codes (for
    // runs of 1 - Reach, or of any length with 0).
    template <int Reach, bool Recorded> void flipAndReclassify(int cell, int side);
    // A cell's slot for a side that a mark moved between the side's sets (but the marked
    // cell's own, which restore() puts back).
    struct TSetMove
    {
        std::int32_t At; // cell * 2 + side
        std::uint8_t From;
        std::uint8_t To;
    };
    // A cell's window gains and worths along a line before a mark (cell * DirectionCount +
    // direction).
    struct TGainsChange
    {
        std::int32_t At;
        std::uint64_t Was;
    };
    // Makes room for more changes to be recorded past the ones held.
    void reserveChanges(std::size_t more)
    {
        if (gainsChanges.size() < gainsChangeCount + more)
            gainsChanges.resize(std::max(2 * gainsChanges.size(), gainsChangeCount + more));
        if (changes.size() < changeCount + more)
            changes.resize(std::max(2 * changes.size(), changeCount + more));
        if (setMoves.size() < setMoveCount + more)
            setMoves.resize(std::max(2 * setMoves.size(), setMoveCount + more));
    }
    // Records a slot before a change (room made).
    void record(int cell, int side)
    {
        changes[changeCount++] = {slots[static_cast<std::size_t>(cell) * 2 + side],
                                  cell * 2 + side};
    }
    void classifyCell(int cell);
    void summarise(int cell, int side);
    // A cell whose strongest class moved it from one of a side's sets to another (0: none, 1
    // wins, 2 fours, 3 threes).
    void moveBetweenSets(int cell, int side, int from, int to);
    void near(int cell, int delta);

    int m_size;
    int m_cellCount;
    int m_marks = 0;
    std::uint64_t m_hash = 0;
    TPatternTable patterns;
    std::vector<std::uint8_t> cells;
    std::vector<std::uint8_t> lineBits[2]; // every line one after another, edges set in both
    std::vector<std::uint32_t> places;     // by cell * DirectionCount + direction
    std::vector<TSlot> slots;              // by cell * 2 + side; ptNone, cbNone when taken
    std::vector<std::uint8_t> nearMarks;   // marks within two, by cell
    // Of the marks in undos, in the order made: the first changeCount; the rest is room, so
    // that the search records a mark's changes through a pointer, with no test of the room.
    std::vector<TChange> changes;
    std::size_t changeCount = 0;
    // ... and the few slots that moved between sets with them, the same way.
    std::vector<TSetMove> setMoves;
    std::size_t setMoveCount = 0;
    // ... and the window gains they changed.
    std::vector<TGainsChange> gainsChanges;
    std::size_t gainsChangeCount = 0;
    std::vector<TUndo> undos; // the marks that can be taken back by their changes
    // On the run of six, by cell * DirectionCount + direction: the window gains of both sides
    // along the line as windowGains() gives them, and above them what the windows through the
    // cell are worth to each side now, the same way (empty on other runs); their tables by the
    // half-lines' codes (shared); and the sums of the windows.
    std::vector<std::uint64_t> m_gains;
    const std::uint16_t *gainTable = nullptr;
    const std::uint16_t *worthTable = nullptr;
    std::int64_t m_windowSums[2] = {0, 0};
    // The gains and worths of the empty cell along direction, worked out from its line.
    std::uint64_t lineGains(int cell, int direction) const;
    // ... along its four lines, summed (no half overflows).
    std::uint64_t windowsAt(int cell) const
    {
        const std::uint64_t *const along = m_gains.data() + cell * DirectionCount;
        return along[0] + along[1] + along[2] + along[3];
    }
    // The window sums when side's mark at the empty cell is placed (by 1) or taken (by -1):
    // its windows through the cell gain, the other side's lose what they were worth.
    void countWindows(int cell, int side, int by)
    {
        const std::uint64_t at = windowsAt(cell);
        m_windowSums[side] += by * static_cast<std::int64_t>((at >> (16 * side)) & 0xFFFF);
        m_windowSums[1 - side] -=
            by * static_cast<std::int64_t>((at >> (32 + 16 * (1 - side))) & 0xFFFF);
    }
    // putLight()'s mark: the counts before it and the slots it moved between sets, in order.
    std::array<int, PatternCount> lightCounts[2]{};
    std::array<int, ComboCount> lightComboCounts[2]{};
    std::vector<TSetMove> lightMoves;
    std::size_t lightMoveCount = 0;
    std::array<int, PatternCount> m_counts[2]{};
    std::array<int, ComboCount> m_comboCounts[2]{};
    TCellSet m_wins[2];
    TCellSet m_fours[2];
    TCellSet m_threes[2];
    TCellSet m_candidates;
    // By the bits of both sides around a cell along a line, its classes for both, for short
    // runs (else null; shared, never freed).
    const std::uint16_t *windowClasses;
    // A number no other board has had, a copy's its own.
    class TIdentity
    {
    public:
        TIdentity() : m_value(next()) {}
        TIdentity(const TIdentity &) : m_value(next()) {}
        TIdentity &operator=(const TIdentity &)
        {
            m_value = next();
            return *this;
        }
        std::uint64_t value() const { return m_value; }

    private:
        static std::uint64_t next();
        std::uint64_t m_value;
    };
    // The lines marks changed (runs of six and more), by the count of changes at the time.
    bool m_logsLines;
    std::uint64_t m_lineChanges = 0;
    std::array<std::uint16_t, LineLogSize> lineLog{};
    std::vector<std::uint16_t> lines; // by cell * DirectionCount + direction
    TIdentity m_identity;
    // Notes that a mark at cell changed its line of direction.
    void logLine(int cell, int direction)
    {
        lineLog[m_lineChanges++ % LineLogSize] =
            lines[static_cast<std::size_t>(cell) * DirectionCount + direction];
    }
};
