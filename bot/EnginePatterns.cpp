#include "EnginePatterns.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// A line as bits: the usable cells of both sides and the cell itself, bit 0 the farthest cell
// on the left. Every cell of it can be used, so every window inside it can be completed.
struct TLine
{
    int Length; // cells
    int Centre; // the cell that is classified
    int Run;    // the run length
    std::uint32_t Window;

    // The first and last window start that holds the centre.
    int firstStart() const { return Centre - Run + 1 > 0 ? Centre - Run + 1 : 0; }
    int lastStart() const { return Centre < Length - Run ? Centre : Length - Run; }

    // Windows through the centre holding count own marks: the union of their empty cells.
    std::uint32_t gapsOf(std::uint32_t own, int count) const
    {
        std::uint32_t gaps = 0;
        for (int s = firstStart(); s <= lastStart(); ++s) {
            const std::uint32_t window = Window << s;
            if (std::popcount(own & window) == count)
                gaps |= window & ~own;
        }
        return gaps;
    }

    bool won(std::uint32_t own) const
    {
        for (int s = firstStart(); s <= lastStart(); ++s)
            if ((own & (Window << s)) == (Window << s))
                return true;
        return false;
    }

    // The class of the line once own holds the centre: only what goes through the centre.
    TPattern fours(std::uint32_t own) const
    {
        if (won(own))
            return ptWin;
        const int winning = std::popcount(gapsOf(own, Run - 1));
        return winning >= 2 ? ptOpenFour : winning == 1 ? ptFour : ptNone;
    }

    TPattern threes(std::uint32_t own) const
    {
        const TPattern four = fours(own);
        if (four != ptNone)
            return four;
        if (Run < 3)
            return ptNone;
        std::uint32_t gaps = gapsOf(own, Run - 2);
        if (gaps == 0)
            return ptNone;
        for (; gaps != 0; gaps &= gaps - 1)
            if (fours(own | (gaps & -gaps)) == ptOpenFour)
                return ptOpenThree;
        return ptClosedThree;
    }

    TPattern twos(std::uint32_t own) const
    {
        const TPattern three = threes(own);
        if (three != ptNone)
            return three;
        if (Run < 4) {
            return firstStart() <= lastStart() ? ptOne : ptNone;
        }
        std::uint32_t gaps = gapsOf(own, Run - 3);
        if (gaps == 0)
            return firstStart() <= lastStart() ? ptOne : ptNone;
        for (; gaps != 0; gaps &= gaps - 1)
            if (threes(own | (gaps & -gaps)) == ptOpenThree)
                return ptOpenTwo;
        return ptClosedTwo;
    }
};

} // namespace

TPatternTable::TPatternTable(int runLength)
    : m_runLength(runLength), m_reach(runLength - 1),
      classes(std::size_t{1} << (2 * (runLength - 1 + 1)), Unknown)
{
    if (runLength <= MaxCodedRun)
        makeCodes(m_reach, m_leftCodes, m_rightCodes);
}

void TPatternTable::makeCodes(int reach, std::vector<std::uint16_t> &left,
                              std::vector<std::uint16_t> &right)
{
    const std::uint32_t all = (std::uint32_t{1} << reach) - 1;
    left.resize(std::size_t{1} << (2 * reach));
    right.resize(left.size());
    for (std::uint32_t index = 0; index < left.size(); ++index) {
        const std::uint32_t own = index & all;
        const std::uint32_t blocked = index >> reach;
        // The usable cells run up to the nearest blocked one.
        const int rightCells = blocked == 0 ? reach : std::countr_zero(blocked);
        right[index] = static_cast<std::uint16_t>((std::uint32_t{1} << rightCells) |
                                                  (own & ((std::uint32_t{1} << rightCells) - 1)));
        const int leftCells = reach - static_cast<int>(std::bit_width(blocked));
        left[index] = static_cast<std::uint16_t>(
            (std::uint32_t{1} << leftCells) |
            ((own >> (reach - leftCells)) & ((std::uint32_t{1} << leftCells) - 1)));
    }
}

void TPatternTable::makeCodePairs(int reach, std::vector<std::uint32_t> &left,
                                  std::vector<std::uint32_t> &right)
{
    std::vector<std::uint16_t> codes[2];
    makeCodes(reach, codes[0], codes[1]);
    const std::uint32_t all = (std::uint32_t{1} << reach) - 1;
    std::vector<std::uint32_t> *const pairs[2] = {&left, &right};
    for (int half = 0; half < 2; ++half) {
        const std::vector<std::uint16_t> &code = codes[half];
        pairs[half]->resize(code.size());
        for (std::uint32_t index = 0; index < code.size(); ++index) {
            const std::uint32_t crosses = index & all;
            const std::uint32_t noughts = index >> reach;
            (*pairs[half])[index] = code[(noughts << reach) | crosses] |
                                    std::uint32_t{code[(crosses << reach) | noughts]} << 16;
        }
    }
}

namespace {

// A table by the codes of a line's halves about an empty cell (run - 1 cells each, by
// left << run | right) of what each window of run cells through the cell, within the cells
// the side can use, counts for: of (the side's marks in it).
template <typename F> void makeWindowTable(int run, std::vector<std::uint16_t> &table, F of)
{
    table.assign(std::size_t{1} << (2 * run), 0);
    for (std::uint32_t left = 1; left < (1u << run); ++left)
        for (std::uint32_t right = 1; right < (1u << run); ++right) {
            const int leftCells = std::bit_width(left) - 1;
            const int rightCells = std::bit_width(right) - 1;
            // Cells of the line from the farthest on the left; the cell itself at leftCells.
            const std::uint32_t own = (left & ((1u << leftCells) - 1)) |
                                      ((right & ((1u << rightCells) - 1)) << (leftCells + 1));
            const int length = leftCells + rightCells + 1;
            int sum = 0;
            for (int start = std::max(0, leftCells - run + 1);
                 start <= leftCells && start + run <= length; ++start)
                sum += of(std::popcount(own & (((1u << run) - 1) << start)));
            table[(static_cast<std::size_t>(left) << run) | right] =
                static_cast<std::uint16_t>(sum);
        }
}

std::int32_t windowWorth(int marks)
{
    return marks * (std::int32_t{1} << marks);
}

} // namespace

void TPatternTable::makeWindowGains(int run, std::vector<std::uint16_t> &gains)
{
    // It fits 16 bits: a window gains at most 10 * 2^10 - 9 * 2^9, and a line has at most ten
    // windows through a cell.
    makeWindowTable(run, gains,
                    [](int marks) { return windowWorth(marks + 1) - windowWorth(marks); });
}

void TPatternTable::makeWindowWorths(int run, std::vector<std::uint16_t> &worths)
{
    // At most ten windows of 9 * 2^9 each.
    makeWindowTable(run, worths, windowWorth);
}

std::uint8_t TPatternTable::work(std::uint32_t left, std::uint32_t right) const
{
    // A code without its leading bit is not one a board makes; it has no class.
    if (left == 0 || right == 0)
        return ptNone;
    const int leftCells = std::bit_width(left) - 1;
    const int rightCells = std::bit_width(right) - 1;
    TLine line{leftCells + rightCells + 1, leftCells, m_runLength,
               (std::uint32_t{1} << m_runLength) - 1};
    if (line.Length < m_runLength)
        return ptNone;
    // The bits of left run from the farthest cell up to the nearest, which is where the line's
    // bits already run; those of right start at the nearest cell.
    std::uint32_t own = left & ((std::uint32_t{1} << leftCells) - 1);
    own |= std::uint32_t{1} << leftCells;
    own |= (right & ((std::uint32_t{1} << rightCells) - 1)) << (leftCells + 1);
    return line.twos(own);
}

namespace {

constexpr TCombo combineWork(int a, int b, int c, int d)
{
    int count[PatternCount] = {};
    ++count[a];
    ++count[b];
    ++count[c];
    ++count[d];
    if (count[ptWin] > 0)
        return cbWin;
    const int fours = count[ptFour] + count[ptOpenFour];
    if (count[ptOpenFour] > 0 || fours >= 2)
        return cbFlexFour;
    const int threes = count[ptOpenThree];
    if (fours == 1)
        return threes > 0 ? cbFourThree : count[ptOpenTwo] > 0 ? cbFourTwo : cbFour;
    if (threes >= 2)
        return cbThreeThree;
    if (threes == 1)
        return count[ptOpenTwo] > 0 ? cbThreeTwo : cbThree;
    return count[ptOpenTwo] >= 2 ? cbTwoTwo : cbNone;
}

// Every combination of four classes, worked out when the program is built.
constexpr auto Combined = [] {
    std::array<TCombo, PatternCount * PatternCount * PatternCount * PatternCount> table{};
    for (int a = 0; a < PatternCount; ++a)
        for (int b = 0; b < PatternCount; ++b)
            for (int c = 0; c < PatternCount; ++c)
                for (int d = 0; d < PatternCount; ++d)
                    table[static_cast<std::size_t>(
                        ((a * PatternCount + b) * PatternCount + c) * PatternCount + d)] =
                        combineWork(a, b, c, d);
    return table;
}();

} // namespace

TCombo combine(TPattern a, TPattern b, TPattern c, TPattern d)
{
    return Combined[static_cast<std::size_t>(
        ((a * PatternCount + b) * PatternCount + c) * PatternCount + d)];
}
