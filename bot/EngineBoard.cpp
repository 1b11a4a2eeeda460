#include "EngineBoard.h"
#include "EngineTypes.h"

#include <algorithm>
#include <bit>

namespace {

constexpr int StepX[DirectionCount] = {1, 0, 1, 1};
constexpr int StepY[DirectionCount] = {0, 1, 1, -1};
constexpr int NearRadius = 2;

} // namespace

TBoard::TBoard(int size, int runLength)
    : m_size(size), m_cellCount(size * size), patterns(runLength),
      cells(static_cast<std::size_t>(m_cellCount), 0),
      lines(static_cast<std::size_t>(m_cellCount) * DirectionCount),
      summary(static_cast<std::size_t>(m_cellCount) * 2, ptNone),
      combos(static_cast<std::size_t>(m_cellCount) * 2, cbNone),
      nearMarks(static_cast<std::size_t>(m_cellCount), 0)
{
    for (int side = 0; side < 2; ++side) {
        m_wins[side].resize(m_cellCount);
        m_fours[side].resize(m_cellCount);
        m_threes[side].resize(m_cellCount);
    }
    m_candidates.resize(m_cellCount);
    m_counts[0][ptNone] = m_counts[1][ptNone] = m_cellCount * DirectionCount;
    m_comboCounts[0][cbNone] = m_comboCounts[1][cbNone] = m_cellCount;
    const int reach = patterns.reach();
    for (int cell = 0; cell < m_cellCount; ++cell)
        for (int d = 0; d < DirectionCount; ++d) {
            TLineBits &line = lines[static_cast<std::size_t>(cell) * DirectionCount + d];
            std::uint32_t edge = 0;
            for (int k = room(cell, d, 1) + 1; k <= reach; ++k)
                edge |= std::uint32_t{1} << (reach + k);
            for (int k = room(cell, d, -1) + 1; k <= reach; ++k)
                edge |= std::uint32_t{1} << (reach - k);
            line.Marks[0] = line.Marks[1] = edge;
            line.Class[0] = line.Class[1] = ptNone;
        }
    for (int cell = 0; cell < m_cellCount; ++cell) {
        for (int d = 0; d < DirectionCount; ++d)
            classify(cell, d);
        summarise(cell, 0);
        summarise(cell, 1);
    }
}

int TBoard::step(int cell, int direction, int steps) const
{
    const int x = cell / m_size + steps * StepX[direction];
    const int y = cell % m_size + steps * StepY[direction];
    if (x < 0 || y < 0 || x >= m_size || y >= m_size)
        return -1;
    return x * m_size + y;
}

int TBoard::room(int cell, int direction, int sign) const
{
    const int x = cell / m_size;
    const int y = cell % m_size;
    int room = m_size; // more than any reach
    const int dx = StepX[direction] * sign;
    const int dy = StepY[direction] * sign;
    if (dx > 0)
        room = std::min(room, m_size - 1 - x);
    else if (dx < 0)
        room = std::min(room, x);
    if (dy > 0)
        room = std::min(room, m_size - 1 - y);
    else if (dy < 0)
        room = std::min(room, y);
    return room;
}

bool TBoard::doubleFour(int cell, int side) const
{
    int fourLines = 0;
    for (int d = 0; d < DirectionCount; ++d) {
        const TPattern p = pattern(cell, d, side);
        if (p == ptOpenFour)
            return true;
        fourLines += p == ptFour;
    }
    return fourLines >= 2;
}

void TBoard::put(int cell, int side)
{
    cells[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(side + 1);
    ++m_marks;
    m_hash ^= cellKey(cell, side);
    // A taken cell has no classes of its own.
    for (int d = 0; d < DirectionCount; ++d) {
        TLineBits &line = lines[static_cast<std::size_t>(cell) * DirectionCount + d];
        for (int s = 0; s < 2; ++s) {
            --m_counts[s][line.Class[s]];
            line.Class[s] = ptNone;
            ++m_counts[s][ptNone];
        }
    }
    summarise(cell, 0);
    summarise(cell, 1);
    m_candidates.erase(cell);
    flip(cell, side);
    near(cell, 1);
}

void TBoard::take(int cell)
{
    const int side = cells[static_cast<std::size_t>(cell)] - 1;
    cells[static_cast<std::size_t>(cell)] = 0;
    --m_marks;
    m_hash ^= cellKey(cell, side);
    flip(cell, side);
    near(cell, -1);
    for (int d = 0; d < DirectionCount; ++d)
        classify(cell, d);
    summarise(cell, 0);
    summarise(cell, 1);
    if (nearMarks[static_cast<std::size_t>(cell)] > 0)
        m_candidates.insert(cell);
}

// Toggles side's mark at cell in the masks of the cells around it and reclassifies them.
void TBoard::flip(int cell, int side)
{
    const int reach = patterns.reach();
    for (int d = 0; d < DirectionCount; ++d)
        for (int sign = -1; sign <= 1; sign += 2) {
            const int offset = sign * (StepX[d] * m_size + StepY[d]);
            const int steps = std::min(reach, room(cell, d, sign));
            int other = cell;
            for (int k = 1; k <= steps; ++k) {
                other += offset;
                // Seen from the other cell, cell lies k cells the opposite way.
                const int bit = reach - sign * k;
                lines[static_cast<std::size_t>(other) * DirectionCount + d].Marks[side] ^=
                    std::uint32_t{1} << bit;
                if (cells[static_cast<std::size_t>(other)] == 0 && classify(other, d)) {
                    summarise(other, 0);
                    summarise(other, 1);
                }
            }
        }
}

bool TBoard::classify(int cell, int direction)
{
    bool changed = false;
    TLineBits &line = lines[static_cast<std::size_t>(cell) * DirectionCount + direction];
    const int reach = patterns.reach();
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
        const TPattern found = patterns.classify(left, right);
        if (found == line.Class[s])
            continue;
        changed = true;
        --m_counts[s][line.Class[s]];
        line.Class[s] = found;
        ++m_counts[s][found];
    }
    return changed;
}

void TBoard::summarise(int cell, int side)
{
    TPattern best = ptNone;
    TCombo combo = cbNone;
    if (cells[static_cast<std::size_t>(cell)] == 0) {
        for (int d = 0; d < DirectionCount; ++d)
            best = std::max(best, pattern(cell, d, side));
        combo = combine(pattern(cell, 0, side), pattern(cell, 1, side), pattern(cell, 2, side),
                        pattern(cell, 3, side));
    }
    std::uint8_t &keptCombo = combos[static_cast<std::size_t>(cell) * 2 + side];
    if (keptCombo != combo) {
        --m_comboCounts[side][keptCombo];
        keptCombo = combo;
        ++m_comboCounts[side][combo];
    }
    std::uint8_t &kept = summary[static_cast<std::size_t>(cell) * 2 + side];
    if (kept == best)
        return;
    kept = best;
    if (best == ptWin)
        m_wins[side].insert(cell);
    else
        m_wins[side].erase(cell);
    if (best == ptFour || best == ptOpenFour)
        m_fours[side].insert(cell);
    else
        m_fours[side].erase(cell);
    if (best == ptOpenThree)
        m_threes[side].insert(cell);
    else
        m_threes[side].erase(cell);
}

void TBoard::near(int cell, int delta)
{
    const int x = cell / m_size;
    const int y = cell % m_size;
    for (int nx = std::max(0, x - NearRadius); nx <= std::min(m_size - 1, x + NearRadius); ++nx)
        for (int ny = std::max(0, y - NearRadius); ny <= std::min(m_size - 1, y + NearRadius);
             ++ny) {
            const int other = nx * m_size + ny;
            auto &count = nearMarks[static_cast<std::size_t>(other)];
            count = static_cast<std::uint8_t>(count + delta);
            if (cells[static_cast<std::size_t>(other)] != 0)
                continue;
            if (count > 0)
                m_candidates.insert(other);
            else
                m_candidates.erase(other);
        }
}
