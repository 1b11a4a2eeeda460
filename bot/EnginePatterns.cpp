#include "EnginePatterns.h"

#include <bit>

namespace {

// A line as bits: the usable cells of both sides and the cell itself, bit 0 the farthest cell
// on the left. Every cell of it can be used, so every window inside it can be completed.
struct TLine
{
    int Length; // cells
    int Centre; // the cell that is classified
    int Run;    // RunLength
    std::uint32_t Window;

    // The first and last window start that holds the centre.
    int FirstStart() const { return Centre - Run + 1 > 0 ? Centre - Run + 1 : 0; }
    int LastStart() const { return Centre < Length - Run ? Centre : Length - Run; }

    // Windows through the centre holding Count own marks: the union of their empty cells.
    std::uint32_t Gaps(std::uint32_t Own, int Count) const
    {
        std::uint32_t gaps = 0;
        for (int s = FirstStart(); s <= LastStart(); ++s) {
            const std::uint32_t window = Window << s;
            if (std::popcount(Own & window) == Count)
                gaps |= window & ~Own;
        }
        return gaps;
    }

    bool Won(std::uint32_t Own) const
    {
        for (int s = FirstStart(); s <= LastStart(); ++s)
            if ((Own & (Window << s)) == (Window << s))
                return true;
        return false;
    }

    // The class of the line once Own holds the centre: only what goes through the centre.
    TPattern Fours(std::uint32_t Own) const
    {
        if (Won(Own))
            return ptWin;
        const int winning = std::popcount(Gaps(Own, Run - 1));
        return winning >= 2 ? ptOpenFour : winning == 1 ? ptFour : ptNone;
    }

    TPattern Threes(std::uint32_t Own) const
    {
        const TPattern four = Fours(Own);
        if (four != ptNone)
            return four;
        if (Run < 3)
            return ptNone;
        std::uint32_t gaps = Gaps(Own, Run - 2);
        if (gaps == 0)
            return ptNone;
        for (; gaps != 0; gaps &= gaps - 1)
            if (Fours(Own | (gaps & -gaps)) == ptOpenFour)
                return ptOpenThree;
        return ptClosedThree;
    }

    TPattern Twos(std::uint32_t Own) const
    {
        const TPattern three = Threes(Own);
        if (three != ptNone)
            return three;
        if (Run < 4) {
            return FirstStart() <= LastStart() ? ptOne : ptNone;
        }
        std::uint32_t gaps = Gaps(Own, Run - 3);
        if (gaps == 0)
            return FirstStart() <= LastStart() ? ptOne : ptNone;
        for (; gaps != 0; gaps &= gaps - 1)
            if (Threes(Own | (gaps & -gaps)) == ptOpenThree)
                return ptOpenTwo;
        return ptClosedTwo;
    }
};

} // namespace

TPatternTable::TPatternTable(int RunLength)
    : runLength(RunLength), reach(RunLength - 1),
      classes(std::size_t{1} << (2 * (RunLength - 1 + 1)), Unknown)
{
}

std::uint8_t TPatternTable::Work(std::uint32_t Left, std::uint32_t Right) const
{
    // A code without its leading bit is not one a board makes; it has no class.
    if (Left == 0 || Right == 0)
        return ptNone;
    const int leftCells = std::bit_width(Left) - 1;
    const int rightCells = std::bit_width(Right) - 1;
    TLine line{leftCells + rightCells + 1, leftCells, runLength,
               (std::uint32_t{1} << runLength) - 1};
    if (line.Length < runLength)
        return ptNone;
    // Left's bits run from the farthest cell up to the nearest, which is where the line's
    // bits already run; Right's start at the nearest cell.
    std::uint32_t own = Left & ((std::uint32_t{1} << leftCells) - 1);
    own |= std::uint32_t{1} << leftCells;
    own |= (Right & ((std::uint32_t{1} << rightCells) - 1)) << (leftCells + 1);
    return line.Twos(own);
}
