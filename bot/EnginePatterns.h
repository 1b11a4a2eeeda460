// The classes of a line through an empty cell: what one more mark of a side there would make
// along one direction, for any run length from 3 to 10. Standard C++ only.
//
// A cell's line is read outwards on both sides up to runLength() - 1 cells, and on each side only
// as far as the first cell the side cannot use (the other side's mark or the board's edge):
// past it no window of runLength() cells through the cell can reach. Each side is then a code:
// a leading 1 bit followed by one bit per usable cell, set for the side's own marks. The class
// of every pair of codes is worked out the first time it is asked for and kept for the game.
#pragma once

#include <cstdint>
#include <vector>

// Ordered by strength: a higher class is more urgent.
enum TPattern : std::uint8_t
{
    ptNone,        // no window of runLength() cells through the cell can be completed
    ptOne,         // a window can still be completed, but not soon
    ptClosedTwo,   // makes a line two marks short of a four
    ptOpenTwo,     // ... from which a mark makes an open three
    ptClosedThree, // makes a line one mark short of a four
    ptOpenThree,   // ... from which a mark makes an open four
    ptFour,        // makes a four: one cell left that wins
    ptOpenFour,    // makes two cells that win at once: unstoppable along this line
    ptWin,         // completes a run of runLength() or more
    PatternCount
};

// What one mark of a side at an empty cell makes along its four lines together, ordered by
// strength. The game is decided at the cells where a side makes two threats at once; below
// those, the cells that prepare them.
enum TCombo : std::uint8_t
{
    cbNone,       // nothing above a closed three along any line, nor two open twos
    cbTwoTwo,     // two open twos: the next mark there can make two open threes
    cbThree,      // one open three
    cbFour,       // one four (and nothing from which an open three comes)
    cbThreeTwo,   // an open three and an open two
    cbFourTwo,    // a four and an open two: after the block the two lines go on
    cbThreeThree, // two open threes
    cbFourThree,  // a four and an open three
    cbFlexFour,   // an open four or two fours: wins unless the other side wins first
    cbWin,        // completes a run
    ComboCount
};

// The combined class of a cell from the classes of its four lines.
TCombo combine(TPattern a, TPattern b, TPattern c, TPattern d);

class TPatternTable
{
public:
    explicit TPatternTable(int runLength);

    int runLength() const { return m_runLength; }
    // How far a line is read on each side: runLength() - 1.
    int reach() const { return m_reach; }
    // Bits a side code can take: reach() + 1.
    int codeBits() const { return m_reach + 1; }

    // The codes of the two sides of a cell from its reach() cells there, the side's own marks
    // as the low reach() bits of an index and the cells it cannot use as the high ones, bit 0
    // the farthest cell on the left and the nearest on the right. Kept for runs up to
    // MaxCodedRun (empty beyond, where the codes are worked out from the bits).
    static constexpr int MaxCodedRun = 7;
    const std::vector<std::uint16_t> &leftCodes() const { return m_leftCodes; }
    const std::vector<std::uint16_t> &rightCodes() const { return m_rightCodes; }
    // Those tables for a half-line of reach cells (the evaluation of long runs reads its
    // windows through the same codes).
    static void makeCodes(int reach, std::vector<std::uint16_t> &left,
                          std::vector<std::uint16_t> &right);
    // Both sides' codes of a half-line of reach cells at once, by crosses' marks there (low)
    // and noughts' (above them): crosses' code low, noughts' from bit 16.
    static void makeCodePairs(int reach, std::vector<std::uint32_t> &left,
                              std::vector<std::uint32_t> &right);
    // What a mark of a side adds to the windows of run cells along a line through the empty
    // cell, each window free of the other side's marks worth c * 2^c for the side's c marks in
    // it, by the codes of the two halves (run - 1 cells each, as makeCodes() gives them):
    // by left << run | right. 2 << (2 * run) bytes.
    static void makeWindowGains(int run, std::vector<std::uint16_t> &gains);
    // ... and what those windows are worth now, with the cell empty: what the side loses when
    // the other side takes the cell.
    static void makeWindowWorths(int run, std::vector<std::uint16_t> &worths);

    // The class for a side with left and right codes (the cells nearest the cell first).
    TPattern classify(std::uint32_t left, std::uint32_t right)
    {
        std::uint8_t &known = classes[(static_cast<std::size_t>(left) << codeBits()) | right];
        if (known == Unknown)
            known = work(left, right);
        return static_cast<TPattern>(known);
    }

private:
    static constexpr std::uint8_t Unknown = 0xFF;
    std::uint8_t work(std::uint32_t left, std::uint32_t right) const;

    int m_runLength;
    int m_reach;
    std::vector<std::uint8_t> classes; // by left << codeBits() | right
    std::vector<std::uint16_t> m_leftCodes;
    std::vector<std::uint16_t> m_rightCodes;
};
