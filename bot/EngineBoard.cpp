#include "EngineBoard.h"
#include "EngineTypes.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int StepX[DirectionCount] = {1, 0, 1, 1};
constexpr int StepY[DirectionCount] = {0, 1, 1, -1};
constexpr int NearRadius = 2;

} // namespace

TBoard::TBoard(int Size, int RunLength)
    : size(Size), cellCount(Size * Size), patterns(RunLength),
      cells(static_cast<std::size_t>(cellCount), 0),
      lines(static_cast<std::size_t>(cellCount) * DirectionCount),
      summary(static_cast<std::size_t>(cellCount) * 2, ptNone),
      nearMarks(static_cast<std::size_t>(cellCount), 0)
{
    for (int side = 0; side < 2; ++side) {
        wins[side].Resize(cellCount);
        fours[side].Resize(cellCount);
        threes[side].Resize(cellCount);
    }
    candidates.Resize(cellCount);
    counts[0][ptNone] = counts[1][ptNone] = cellCount * DirectionCount;
    const int reach = patterns.Reach();
    for (int cell = 0; cell < cellCount; ++cell)
        for (int d = 0; d < DirectionCount; ++d) {
            TLineBits &line = lines[static_cast<std::size_t>(cell) * DirectionCount + d];
            std::uint32_t edge = 0;
            for (int k = Room(cell, d, 1) + 1; k <= reach; ++k)
                edge |= std::uint32_t{1} << (reach + k);
            for (int k = Room(cell, d, -1) + 1; k <= reach; ++k)
                edge |= std::uint32_t{1} << (reach - k);
            line.Marks[0] = line.Marks[1] = edge;
            line.Class[0] = line.Class[1] = ptNone;
        }
    for (int cell = 0; cell < cellCount; ++cell) {
        for (int d = 0; d < DirectionCount; ++d)
            Classify(cell, d);
        Summarise(cell, 0);
        Summarise(cell, 1);
    }
}

int TBoard::Step(int Cell, int Direction, int Steps) const
{
    const int x = Cell / size + Steps * StepX[Direction];
    const int y = Cell % size + Steps * StepY[Direction];
    if (x < 0 || y < 0 || x >= size || y >= size)
        return -1;
    return x * size + y;
}

int TBoard::Room(int Cell, int Direction, int Sign) const
{
    const int x = Cell / size;
    const int y = Cell % size;
    int room = size; // more than any reach
    const int dx = StepX[Direction] * Sign;
    const int dy = StepY[Direction] * Sign;
    if (dx > 0)
        room = std::min(room, size - 1 - x);
    else if (dx < 0)
        room = std::min(room, x);
    if (dy > 0)
        room = std::min(room, size - 1 - y);
    else if (dy < 0)
        room = std::min(room, y);
    return room;
}

bool TBoard::DoubleFour(int Cell, int Side) const
{
    int fourLines = 0;
    for (int d = 0; d < DirectionCount; ++d) {
        const TPattern p = Pattern(Cell, d, Side);
        if (p == ptOpenFour)
            return true;
        fourLines += p == ptFour;
    }
    return fourLines >= 2;
}

void TBoard::Put(int Cell, int Side)
{
    cells[static_cast<std::size_t>(Cell)] = static_cast<std::uint8_t>(Side + 1);
    ++marks;
    hash ^= CellKey(Cell, Side);
    // A taken cell has no classes of its own.
    for (int d = 0; d < DirectionCount; ++d) {
        TLineBits &line = lines[static_cast<std::size_t>(Cell) * DirectionCount + d];
        for (int s = 0; s < 2; ++s) {
            --counts[s][line.Class[s]];
            line.Class[s] = ptNone;
            ++counts[s][ptNone];
        }
    }
    Summarise(Cell, 0);
    Summarise(Cell, 1);
    candidates.Erase(Cell);
    Flip(Cell, Side);
    Near(Cell, 1);
}

void TBoard::Take(int Cell)
{
    const int side = cells[static_cast<std::size_t>(Cell)] - 1;
    cells[static_cast<std::size_t>(Cell)] = 0;
    --marks;
    hash ^= CellKey(Cell, side);
    Flip(Cell, side);
    Near(Cell, -1);
    for (int d = 0; d < DirectionCount; ++d)
        Classify(Cell, d);
    Summarise(Cell, 0);
    Summarise(Cell, 1);
    if (nearMarks[static_cast<std::size_t>(Cell)] > 0)
        candidates.Insert(Cell);
}

// Toggles Side's mark at Cell in the masks of the cells around it and reclassifies them.
void TBoard::Flip(int Cell, int Side)
{
    const int reach = patterns.Reach();
    for (int d = 0; d < DirectionCount; ++d)
        for (int sign = -1; sign <= 1; sign += 2) {
            const int offset = sign * (StepX[d] * size + StepY[d]);
            const int steps = std::min(reach, Room(Cell, d, sign));
            int other = Cell;
            for (int k = 1; k <= steps; ++k) {
                other += offset;
                // Seen from the other cell, Cell lies k cells the opposite way.
                const int bit = reach - sign * k;
                lines[static_cast<std::size_t>(other) * DirectionCount + d].Marks[Side] ^=
                    std::uint32_t{1} << bit;
                if (cells[static_cast<std::size_t>(other)] == 0 && Classify(other, d)) {
                    Summarise(other, 0);
                    Summarise(other, 1);
                }
            }
        }
}

bool TBoard::Classify(int Cell, int Direction)
{
    bool changed = false;
    TLineBits &line = lines[static_cast<std::size_t>(Cell) * DirectionCount + Direction];
    const int reach = patterns.Reach();
    const std::uint32_t nearHalf = (std::uint32_t{1} << reach) - 1;
    for (int s = 0; s < 2; ++s) {
        const std::uint32_t blocked = line.Marks[1 - s];
        const std::uint32_t own = line.Marks[s] & ~blocked;
        // Right: bits above the cell, nearest first.
        const std::uint32_t rightBlocked = blocked >> (reach + 1);
        const int rightCells = std::min(reach, std::countr_zero(rightBlocked | (1u << reach)));
        const std::uint32_t right = (std::uint32_t{1} << rightCells) |
                                    ((own >> (reach + 1)) & ((std::uint32_t{1} << rightCells) - 1));
        // Left: bits below the cell, the nearest at reach - 1.
        const std::uint32_t leftBlocked = blocked & nearHalf;
        const int leftCells = leftBlocked == 0 ? reach : reach - std::bit_width(leftBlocked);
        const std::uint32_t left =
            (std::uint32_t{1} << leftCells) |
            ((own >> (reach - leftCells)) & ((std::uint32_t{1} << leftCells) - 1));
        const TPattern found = patterns.Classify(left, right);
        if (found == line.Class[s])
            continue;
        changed = true;
        --counts[s][line.Class[s]];
        line.Class[s] = found;
        ++counts[s][found];
    }
    return changed;
}

void TBoard::Summarise(int Cell, int Side)
{
    TPattern best = ptNone;
    if (cells[static_cast<std::size_t>(Cell)] == 0)
        for (int d = 0; d < DirectionCount; ++d)
            best = std::max(best, Pattern(Cell, d, Side));
    std::uint8_t &kept = summary[static_cast<std::size_t>(Cell) * 2 + Side];
    if (kept == best)
        return;
    kept = best;
    if (best == ptWin)
        wins[Side].Insert(Cell);
    else
        wins[Side].Erase(Cell);
    if (best == ptFour || best == ptOpenFour)
        fours[Side].Insert(Cell);
    else
        fours[Side].Erase(Cell);
    if (best == ptOpenThree)
        threes[Side].Insert(Cell);
    else
        threes[Side].Erase(Cell);
}

void TBoard::Near(int Cell, int Delta)
{
    const int x = Cell / size;
    const int y = Cell % size;
    for (int nx = std::max(0, x - NearRadius); nx <= std::min(size - 1, x + NearRadius); ++nx)
        for (int ny = std::max(0, y - NearRadius); ny <= std::min(size - 1, y + NearRadius); ++ny) {
            const int other = nx * size + ny;
            auto &count = nearMarks[static_cast<std::size_t>(other)];
            count = static_cast<std::uint8_t>(count + Delta);
            if (cells[static_cast<std::size_t>(other)] != 0)
                continue;
            if (count > 0)
                candidates.Insert(other);
            else
                candidates.Erase(other);
        }
}
