#include "EngineBoard.h"
#include "EngineTypes.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int StepX[DirectionCount] = {1, 0, 1, 1};
constexpr int StepY[DirectionCount] = {0, 1, 1, -1};
constexpr int NearRadius = 2;
// Bytes past the last cell of the marks and of the near counts: near() reads and writes both
// a word at a time from a column's first cell within reach.
constexpr std::size_t NearPadding = 8;
// The most slots one mark reclassifies: on each of its four lines, for each side, the cells
// within reach on either side of it.
constexpr std::size_t MaxChangesPerFlip = DirectionCount * 2 * 2 * (TBoard::RunMax - 1);
// The weight of a direction's class in a slot's index.
constexpr int Power[DirectionCount] = {1, PatternCount, PatternCount *PatternCount,
                                       PatternCount *PatternCount *PatternCount};

// Which of a side's cell sets holds a cell of this strongest class: 0 none, then wins, fours,
// threes.
constexpr std::uint8_t SetOf[PatternCount] = {0, 0, 0, 0, 0, 3, 2, 2, 1};

// What the four classes of a slot's index make: the strongest (the low four bits) and the set
// that holds the cell (the next two), as a slot keeps them; the combined class (bits 8 to 11)
// and whether a mark makes two wins at once (bit 12).
std::array<std::uint16_t, TBoard::ClassesIndexCount> makeSummaries()
{
    std::array<std::uint16_t, TBoard::ClassesIndexCount> table{};
    for (int index = 0; index < TBoard::ClassesIndexCount; ++index) {
        TPattern p[DirectionCount];
        int fourLines = 0;
        bool openFour = false;
        TPattern best = ptNone;
        for (int d = 0; d < DirectionCount; ++d) {
            p[d] = static_cast<TPattern>(index / Power[d] % PatternCount);
            best = std::max(best, p[d]);
            openFour = openFour || p[d] == ptOpenFour;
            fourLines += p[d] == ptFour;
        }
        const bool doubleFour = openFour || fourLines >= 2;
        table[static_cast<std::size_t>(index)] = static_cast<std::uint16_t>(
            best | SetOf[best] << 4 | combine(p[0], p[1], p[2], p[3]) << 8 |
            (doubleFour ? 1 << 12 : 0));
    }
    return table;
}

const std::array<std::uint16_t, TBoard::ClassesIndexCount> Summaries = makeSummaries();

// Eight bytes as one word, the first byte lowest, and back.
std::uint64_t bytesAt(const std::uint8_t *bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}
void setBytesAt(std::uint8_t *bytes, std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, sizeof word);
}

// The reach of the run of six, the longest the search meets most, which the reclassification
// has apart for the compiler to know.
constexpr int CodedReach = 5;

// The tables of the run of CodedReach + 1, shared, made on first use: the codes of a half-line
// of CodedReach cells (TPatternTable::leftCodes(), rightCodes()) for both sides at once, by
// crosses' marks (low) and noughts' there: crosses' code low, noughts' from bit 16; and the
// window gains and worths by the codes of a line's halves (TPatternTable::makeWindowGains(),
// makeWindowWorths()).
struct TCodedRunTables
{
    std::vector<std::uint32_t> Left;
    std::vector<std::uint32_t> Right;
    std::vector<std::uint16_t> Gains;
    std::vector<std::uint16_t> Worths;
};
const TCodedRunTables &codedRunTables()
{
    static const TCodedRunTables tables = [] {
        TCodedRunTables made;
        TPatternTable::makeCodePairs(CodedReach, made.Left, made.Right);
        TPatternTable::makeWindowGains(CodedReach + 1, made.Gains);
        TPatternTable::makeWindowWorths(CodedReach + 1, made.Worths);
        return made;
    }();
    return tables;
}

// Both sides' gains (low) and worths (high) from the tables, by both sides' codes of each
// half-line (crosses' low, noughts' from bit 16).
std::uint64_t windowsOf(const std::uint16_t *gains, const std::uint16_t *worths, std::uint32_t left,
                        std::uint32_t right)
{
    constexpr int Bits = CodedReach + 1;
    const std::size_t crosses = ((left & 0xFFFF) << Bits) | (right & 0xFFFF);
    const std::size_t noughts = ((left >> 16) << Bits) | (right >> 16);
    return gains[crosses] | std::uint64_t{gains[noughts]} << 16 |
           std::uint64_t{worths[crosses]} << 32 | std::uint64_t{worths[noughts]} << 48;
}

// Runs up to five read a cell's line, both sides' marks on both sides of it, in 16 bits or
// fewer: small enough for one table from those bits straight to the class.
constexpr int WindowTabledRunMax = 5;

// The classes by the bits of the cells around an empty cell, both sides' reach() cells along its
// line (without the cell): the own marks low, from the farthest cell before it up, then the
// cells the side cannot use the same way; the side's class low, the other side's (whose marks
// are the ones above) in the byte above it, so that one look-up serves both. One table a run
// length, shared, made on first use.
const std::uint16_t *windowClassTable(int runLength)
{
    if (runLength > WindowTabledRunMax)
        return nullptr;
    static std::once_flag made[WindowTabledRunMax + 1];
    static std::vector<std::uint16_t> tables[WindowTabledRunMax + 1];
    std::vector<std::uint16_t> &table = tables[runLength];
    std::call_once(made[runLength], [runLength, &table] {
        TPatternTable patterns(runLength);
        const int reach = patterns.reach();
        const int bits = 2 * reach;
        const std::uint32_t half = (std::uint32_t{1} << reach) - 1;
        const std::uint32_t oneSide = (std::uint32_t{1} << bits) - 1;
        const auto classOf = [&](std::uint32_t own, std::uint32_t blocked) {
            const std::size_t left = (own & half) | (blocked & half) << reach;
            const std::size_t right = (own >> reach) | (blocked >> reach) << reach;
            return patterns.classify(patterns.leftCodes()[left], patterns.rightCodes()[right]);
        };
        table.resize(std::size_t{1} << (2 * bits));
        for (std::uint32_t index = 0; index < table.size(); ++index) {
            const std::uint32_t own = index & oneSide;
            const std::uint32_t blocked = index >> bits;
            table[index] =
                static_cast<std::uint16_t>(classOf(own, blocked) | classOf(blocked, own) << 8);
        }
    });
    return table.data();
}

} // namespace

TBoard::TBoard(int size, int runLength)
    : m_size(size), m_cellCount(size * size), patterns(runLength),
      cells(static_cast<std::size_t>(m_cellCount) + NearPadding, 0),
      places(static_cast<std::size_t>(m_cellCount) * DirectionCount),
      slots(static_cast<std::size_t>(m_cellCount) * 2,
            TSlot{{ptNone, ptNone, ptNone, ptNone}, 0, ptNone, cbNone}),
      nearMarks(static_cast<std::size_t>(m_cellCount) + NearPadding, 0),
      lightMoves(MaxChangesPerFlip), windowClasses(windowClassTable(runLength)),
      m_logsLines(windowClasses == nullptr),
      lines(static_cast<std::size_t>(m_cellCount) * DirectionCount)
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
    // The lines one after another, each size() bits with reach() bits of edge on either side;
    // a window reaches 2 * reach() bits and a byte of shift below a cell, and a word above it.
    const int lineLength = m_size + 2 * reach;
    const int lineCount = 6 * m_size - 2;
    const std::uint32_t first = static_cast<std::uint32_t>(2 * reach + 8);
    const std::size_t bytes = (first + static_cast<std::size_t>(lineCount) * lineLength) / 8 + 16;
    lineBits[0].assign(bytes, 0xFF);
    lineBits[1].assign(bytes, 0xFF);
    for (int cell = 0; cell < m_cellCount; ++cell) {
        const int x = cell / m_size;
        const int y = cell % m_size;
        // Rows, columns, then both diagonals; a cell's bit counts along its line from the
        // backward end.
        const int line[DirectionCount] = {y, m_size + x, 2 * m_size + x - y + m_size - 1,
                                          4 * m_size - 1 + x + y};
        const int pos[DirectionCount] = {x, y, x, x};
        for (int d = 0; d < DirectionCount; ++d) {
            const std::uint32_t bit = first + static_cast<std::uint32_t>(line[d] * lineLength) +
                                      static_cast<std::uint32_t>(reach + pos[d]);
            places[static_cast<std::size_t>(cell) * DirectionCount + d] = bit;
            lines[static_cast<std::size_t>(cell) * DirectionCount + d] =
                static_cast<std::uint16_t>(line[d]);
            for (int side = 0; side < 2; ++side)
                lineBits[side][bit / 8] &= static_cast<std::uint8_t>(~(1u << (bit % 8)));
        }
    }
    if (windowClasses == nullptr && reach == CodedReach) {
        m_gains.assign(static_cast<std::size_t>(m_cellCount) * DirectionCount, 0);
        gainTable = codedRunTables().Gains.data();
        worthTable = codedRunTables().Worths.data();
    }
    for (int cell = 0; cell < m_cellCount; ++cell) {
        classifyCell(cell);
        summarise(cell, 0);
        summarise(cell, 1);
    }
}

std::uint64_t TBoard::lineGains(int cell, int direction) const
{
    // Both sides' codes of each half-line, as the reclassification reads them.
    constexpr std::uint64_t all = (std::uint64_t{1} << CodedReach) - 1;
    const std::uint32_t start = place(cell, direction) - static_cast<std::uint32_t>(CodedReach);
    const std::uint64_t marks[2] = {window(0, start), window(1, start)};
    const TCodedRunTables &pairs = codedRunTables();
    const std::uint32_t left = pairs.Left[(marks[0] & all) | (marks[1] & all) << CodedReach];
    const std::uint32_t right = pairs.Right[((marks[0] >> (CodedReach + 1)) & all) |
                                            ((marks[1] >> (CodedReach + 1)) & all) << CodedReach];
    return windowsOf(gainTable, worthTable, left, right);
}

std::uint64_t TBoard::TIdentity::next()
{
    static std::atomic<std::uint64_t> made{0};
    return ++made;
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
    return (Summaries[slots[static_cast<std::size_t>(cell) * 2 + side].Index] >> 12) != 0;
}

inline void TBoard::restore(const TChange &change)
{
    TSlot &slot = slots[static_cast<std::size_t>(change.At)];
    const std::uint8_t from = slot.BestSet >> 4;
    const std::uint8_t to = change.Was.BestSet >> 4;
    slot = change.Was;
    if (from != to)
        moveBetweenSets(change.At >> 1, change.At & 1, from, to);
}

void TBoard::put(int cell, int side)
{
    cells[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(side + 1);
    ++m_marks;
    m_hash ^= cellKey(cell, side);
    reserveChanges(2 + MaxChangesPerFlip);
    undos.push_back({cell,
                     static_cast<int>(changeCount),
                     static_cast<int>(setMoveCount),
                     static_cast<int>(gainsChangeCount),
                     {m_counts[0], m_counts[1]},
                     {m_comboCounts[0], m_comboCounts[1]}});
    // A taken cell has no classes of its own; its two slots are the first changes recorded.
    // Its four classes leave their counts for ptNone's (a class already ptNone stays), with no
    // test for each.
    for (int s = 0; s < 2; ++s) {
        record(cell, s);
        TSlot &slot = slots[static_cast<std::size_t>(cell) * 2 + s];
        for (int d = 0; d < DirectionCount; ++d) {
            --m_counts[s][slot.Class[d]];
            ++m_counts[s][ptNone];
            slot.Class[d] = ptNone;
        }
        slot.Index = 0;
    }
    summarise(cell, 0);
    summarise(cell, 1);
    m_candidates.erase(cell);
    if (keepsWindowGains())
        countWindows(cell, side, 1);
    flip(cell, side, true);
    near(cell, 1);
}

void TBoard::take(int cell)
{
    const int side = cells[static_cast<std::size_t>(cell)] - 1;
    cells[static_cast<std::size_t>(cell)] = 0;
    --m_marks;
    m_hash ^= cellKey(cell, side);
    if (!undos.empty() && undos.back().Cell == cell) {
        // The last mark placed: the board goes back to what it was before it, the cells around
        // it first, in the order reclassifying them would take.
        const TUndo &undo = undos.back();
        const std::size_t first = static_cast<std::size_t>(undo.First);
        const std::size_t firstMove = static_cast<std::size_t>(undo.FirstMove);
        const std::size_t firstGains = static_cast<std::size_t>(undo.FirstGains);
        for (int s = 0; s < 2; ++s) {
            m_counts[s] = undo.Counts[s];
            m_comboCounts[s] = undo.ComboCounts[s];
        }
        undos.pop_back();
        flip(cell, side, false);
        // The slots go back as they were; the few cells that moved between sets move back, in
        // the order they moved.
        TSlot *const slotBase = slots.data();
        const TChange *const end = changes.data() + changeCount;
        for (const TChange *change = changes.data() + first + 2; change != end; ++change)
            slotBase[change->At] = change->Was;
        for (std::size_t i = firstMove; i < setMoveCount; ++i) {
            const TSetMove &move = setMoves[i];
            moveBetweenSets(move.At >> 1, move.At & 1, move.To, move.From);
        }
        setMoveCount = firstMove;
        for (std::size_t i = firstGains; i < gainsChangeCount; ++i)
            m_gains[static_cast<std::size_t>(gainsChanges[i].At)] = gainsChanges[i].Was;
        gainsChangeCount = firstGains;
        // The cell's own gains stayed as they were while it was taken.
        if (keepsWindowGains())
            countWindows(cell, side, -1);
        near(cell, -1);
        restore(changes[first]);
        restore(changes[first + 1]);
        changeCount = first;
    } else {
        // Another mark: what was recorded since it was placed no longer holds.
        undos.clear();
        changeCount = 0;
        setMoveCount = 0;
        gainsChangeCount = 0;
        reserveChanges(MaxChangesPerFlip);
        flip(cell, side, true);
        changeCount = 0;
        setMoveCount = 0;
        gainsChangeCount = 0;
        near(cell, -1);
        classifyCell(cell);
        summarise(cell, 0);
        summarise(cell, 1);
        if (keepsWindowGains())
            countWindows(cell, side, -1);
    }
    if (nearMarks[static_cast<std::size_t>(cell)] > 0)
        m_candidates.insert(cell);
}

template <bool Recorded> inline void TBoard::reclassifyAround(int cell, int side)
{
    static_assert(TBoard::RunMin == 3 && WindowTabledRunMax == 5, "the reaches tabled below");
    if (windowClasses == nullptr && patterns.reach() == CodedReach)
        flipAndReclassify<-CodedReach, Recorded>(cell, side);
    else if (windowClasses == nullptr)
        flipAndReclassify<0, Recorded>(cell, side);
    else if (patterns.reach() == 4)
        flipAndReclassify<4, Recorded>(cell, side);
    else if (patterns.reach() == 3)
        flipAndReclassify<3, Recorded>(cell, side);
    else
        flipAndReclassify<2, Recorded>(cell, side);
}

void TBoard::putLight(int cell, int side)
{
    cells[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(side + 1);
    ++m_marks;
    m_hash ^= cellKey(cell, side);
    for (int s = 0; s < 2; ++s) {
        lightCounts[s] = m_counts[s];
        lightComboCounts[s] = m_comboCounts[s];
    }
    lightMoveCount = 0;
    // The marked cell's classes leave their counts and its sets as with put(), its slots kept.
    const std::uint16_t taken = Summaries[0];
    for (int s = 0; s < 2; ++s) {
        const TSlot &slot = slots[static_cast<std::size_t>(cell) * 2 + s];
        for (int d = 0; d < DirectionCount; ++d) {
            --m_counts[s][slot.Class[d]];
            ++m_counts[s][ptNone];
        }
        --m_comboCounts[s][slot.Combo];
        ++m_comboCounts[s][(taken >> 8) & 15];
        const std::uint8_t from = slot.BestSet >> 4;
        const std::uint8_t to = (taken >> 4) & 3;
        if (from != to)
            moveBetweenSets(cell, s, from, to);
    }
    if (keepsWindowGains())
        countWindows(cell, side, 1);
    reclassifyAround<false>(cell, side);
}

void TBoard::takeLight(int cell)
{
    const int side = cells[static_cast<std::size_t>(cell)] - 1;
    cells[static_cast<std::size_t>(cell)] = 0;
    --m_marks;
    m_hash ^= cellKey(cell, side);
    flip(cell, side, false);
    if (keepsWindowGains())
        countWindows(cell, side, -1);
    for (int s = 0; s < 2; ++s) {
        m_counts[s] = lightCounts[s];
        m_comboCounts[s] = lightComboCounts[s];
    }
    // The cells around it first, then its own slots, as take() moves them.
    for (std::size_t i = 0; i < lightMoveCount; ++i) {
        const TSetMove &move = lightMoves[i];
        moveBetweenSets(move.At >> 1, move.At & 1, move.To, move.From);
    }
    const std::uint8_t taken = (Summaries[0] >> 4) & 3;
    for (int s = 0; s < 2; ++s) {
        const std::uint8_t to = slots[static_cast<std::size_t>(cell) * 2 + s].BestSet >> 4;
        if (taken != to)
            moveBetweenSets(cell, s, taken, to);
    }
}

inline TPattern TBoard::lineClass(std::uint64_t own, std::uint64_t blocked, int pos)
{
    const int reach = patterns.reach();
    if (windowClasses != nullptr) {
        // The cell's own bit (empty for both) is left out.
        const std::uint64_t half = (std::uint64_t{1} << reach) - 1;
        const std::uint64_t mine = own >> (pos - reach);
        const std::uint64_t theirs = blocked >> (pos - reach);
        const std::size_t index = (mine & half) | ((mine >> 1) & (half << reach)) |
                                  ((theirs & half) | ((theirs >> 1) & (half << reach)))
                                      << (2 * reach);
        return static_cast<TPattern>(windowClasses[index] & 0xFF);
    }
    return codedLineClass(own, blocked, pos, reach);
}

inline TPattern TBoard::codedLineClass(std::uint64_t own, std::uint64_t blocked, int pos, int reach)
{
    if (!patterns.rightCodes().empty()) {
        const std::uint64_t all = (std::uint64_t{1} << reach) - 1;
        const std::size_t right = ((own >> (pos + 1)) & all) | ((blocked >> (pos + 1)) & all)
                                                                   << reach;
        const std::size_t left = ((own >> (pos - reach)) & all) | ((blocked >> (pos - reach)) & all)
                                                                      << reach;
        return patterns.classify(patterns.leftCodes()[left], patterns.rightCodes()[right]);
    }
    // Each side of the cell up to the nearest cell the side cannot use (the edge's bits stop
    // both), nearest cell first.
    const int rightCells = std::min(reach, std::countr_zero(blocked >> (pos + 1)));
    const std::uint32_t right =
        (std::uint32_t{1} << rightCells) |
        static_cast<std::uint32_t>((own >> (pos + 1)) & ((std::uint64_t{1} << rightCells) - 1));
    const std::uint64_t below = blocked & ((std::uint64_t{1} << pos) - 1);
    const int leftCells = std::min(reach, pos - static_cast<int>(std::bit_width(below)));
    const std::uint32_t left = (std::uint32_t{1} << leftCells) |
                               static_cast<std::uint32_t>((own >> (pos - leftCells)) &
                                                          ((std::uint64_t{1} << leftCells) - 1));
    return patterns.classify(left, right);
}

inline void TBoard::summarise(int cell, int side)
{
    // Counted without a test: the classes change with no pattern a branch could follow.
    TSlot &slot = slots[static_cast<std::size_t>(cell) * 2 + side];
    const std::uint16_t now = Summaries[slot.Index];
    const std::uint8_t bestSet = now & 0xFF;
    const std::uint8_t combo = (now >> 8) & 15;
    --m_comboCounts[side][slot.Combo];
    ++m_comboCounts[side][combo];
    slot.Combo = combo;
    const std::uint8_t from = slot.BestSet >> 4;
    const std::uint8_t to = bestSet >> 4;
    slot.BestSet = bestSet;
    if (from != to)
        moveBetweenSets(cell, side, from, to);
}

inline void TBoard::moveBetweenSets(int cell, int side, int from, int to)
{
    const auto set = [this, side](int which) -> TCellSet & {
        return which == 1 ? m_wins[side] : which == 2 ? m_fours[side] : m_threes[side];
    };
    if (from != 0)
        set(from).erase(cell);
    if (to != 0)
        set(to).insert(cell);
}

inline bool TBoard::setClass(int cell, int direction, int side, TPattern found)
{
    TSlot &slot = slots[static_cast<std::size_t>(cell) * 2 + side];
    const std::uint8_t kept = slot.Class[direction];
    if (kept == found)
        return false;
    --m_counts[side][kept];
    ++m_counts[side][found];
    slot.Index = static_cast<std::uint16_t>(slot.Index + (found - kept) * Power[direction]);
    slot.Class[direction] = found;
    return true;
}

void TBoard::flip(int cell, int side, bool reclassify)
{
    if (!reclassify) {
        for (int d = 0; d < DirectionCount; ++d) {
            const std::uint32_t bit = place(cell, d);
            lineBits[side][bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            if (m_logsLines)
                logLine(cell, d);
        }
    } else {
        reclassifyAround<true>(cell, side);
    }
}

template <int Reach, bool Recorded> void TBoard::flipAndReclassify(int cell, int side)
{
    constexpr bool Tabled = Reach > 0;
    // With the table, and for the run of CodedReach + 1 (Reach negative), reach() is known
    // to the compiler: the shifts and masks below are constants.
    const int reach = Reach != 0 ? std::abs(Reach) : patterns.reach();
    const int centre = 2 * reach;
    // What the loops work on is held apart from the members, set once: the stores of classes
    // (bytes) would otherwise make the compiler read every member again after each, and a line
    // has only a few cells to reclassify for each side.
    TChange *out = changes.data() + changeCount; // room made by the caller
    // Room for every change, made by the caller.
    TSetMove *moved = Recorded ? setMoves.data() + setMoveCount : lightMoves.data();
    // On the run of CodedReach + 1 a placed mark's cells have their window gains worked out
    // from the same codes, each cell's recorded (room made by the caller).
    TGainsChange *gainsOut = Recorded ? gainsChanges.data() + gainsChangeCount : nullptr;
    std::uint64_t *const gainsBase = m_gains.data();
    const std::uint16_t *const gainsTable = gainTable;
    const std::uint16_t *const worthsTable = worthTable;
    TSlot *const slotBase = slots.data();
    int *const counts[2] = {m_counts[0].data(), m_counts[1].data()};
    int *const comboCounts[2] = {m_comboCounts[0].data(), m_comboCounts[1].data()};
    // With the table of short runs, crosses' bits and noughts' as one word, crosses' low and
    // noughts' from bit 32: the reach() cells on each side of a cell come out of it for both
    // at once, and the halves meet in the table's index by one shift, crosses' window low,
    // whose entry holds both sides' classes. A cell's window reaches 2 * centre + 1 bits, 17
    // at most with a table.
    const std::uint16_t *const table = windowClasses;
    const TCodedRunTables *const pairs = Reach == -CodedReach ? &codedRunTables() : nullptr;
    const std::uint64_t span = (std::uint64_t{1} << (2 * centre + 1)) - 1;
    const std::uint64_t halves = ((std::uint64_t{1} << reach) - 1) * ((std::uint64_t{1} << 32) | 1);
    const int down = 32 - centre;
    // The slot of s is now found along direction: counted, its summary worked out, recorded.
    const auto reclassify = [&](TSlot *slot, int s, int direction, int power, unsigned found) {
        const std::uint8_t kept = slot->Class[direction];
        if (kept == found)
            return;
        const TSlot was = *slot;
        // The slot's new class, counted, and what its four classes make now.
        --counts[s][kept];
        ++counts[s][found];
        const auto index = static_cast<std::uint16_t>(was.Index + (found - kept) * power);
        const std::uint16_t now = Summaries[index];
        const std::uint8_t bestSet = now & 0xFF;
        const std::uint8_t combo = (now >> 8) & 15;
        // Most changes leave the combined class as it was.
        if (combo != was.Combo) {
            --comboCounts[s][was.Combo];
            ++comboCounts[s][combo];
        }
        const std::uint8_t from = was.BestSet >> 4;
        const std::uint8_t to = bestSet >> 4;
        const auto at = static_cast<std::int32_t>(slot - slotBase);
        if constexpr (Recorded) {
            slot->Class[direction] = static_cast<std::uint8_t>(found);
            slot->Index = index;
            slot->BestSet = bestSet;
            slot->Combo = combo;
            out->Was = was;
            out->At = at;
            ++out;
        }
        if (from != to) {
            *moved++ = {at, from, to};
            moveBetweenSets(at >> 1, s, from, to);
        }
    };
    for (int d = 0; d < DirectionCount; ++d) {
        const std::uint32_t bit = place(cell, d);
        lineBits[side][bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        if constexpr (!Tabled)
            logLine(cell, d);
        const std::ptrdiff_t step = 2 * (StepX[d] * m_size + StepY[d]);
        const int power = Power[d];
        const std::uint64_t marks[2] = {window(0, bit - centre), window(1, bit - centre)};
        const std::uint64_t empty = ~(marks[0] | marks[1]);
        const std::uint64_t both = (marks[0] & span) | (marks[1] & span) << 32;
        // For each side the mark changes the empty cells within reach() up to the first cell
        // that side cannot use (before it and after it): past it no window of the side's holds
        // both. With the table, and with the codes of the run of CodedReach + 1, every empty
        // cell within reach() is looked up for both sides, as past that cell the look-up gives
        // the class kept (a code ends at it); else each side's reach is found.
        int before[2] = {reach, reach};
        int after[2] = {reach, reach};
        if constexpr (Reach == 0) {
            for (int s = 0; s < 2; ++s) {
                const std::uint64_t below = marks[1 - s] & ((std::uint64_t{1} << centre) - 1);
                before[s] = std::min(reach, centre - static_cast<int>(std::bit_width(below)));
                after[s] = std::min(reach, std::countr_zero(marks[1 - s] >> (centre + 1)));
            }
        }
        // Reclassifies the empty cell k cells from the mark (at bit pos) for the sides that can
        // use it, crosses first; usable is each side's reach that way.
        const auto reclassifyCell = [&](int pos, int k, const int(&usable)[2]) {
            TSlot *const slot = slotBase + cell * 2 + (pos - centre) * step;
            if constexpr (Tabled) {
                // The cell's own bit (empty for both) is left out.
                const std::uint64_t around = both >> (pos - reach);
                const std::uint64_t sides = (around & halves) | ((around >> 1) & (halves << reach));
                const std::uint16_t found =
                    table[static_cast<std::uint32_t>(sides | sides >> down)];
                reclassify(slot, 0, d, power, found & 0xFFu);
                reclassify(slot + 1, 1, d, power, found >> 8);
            } else if constexpr (Reach == -CodedReach) {
                // Both sides' codes of each half-line by one look-up.
                constexpr std::uint64_t all = (std::uint64_t{1} << CodedReach) - 1;
                const std::uint32_t left =
                    pairs->Left[((marks[0] >> (pos - CodedReach)) & all) |
                                ((marks[1] >> (pos - CodedReach)) & all) << CodedReach];
                const std::uint32_t right =
                    pairs->Right[((marks[0] >> (pos + 1)) & all) | ((marks[1] >> (pos + 1)) & all)
                                                                       << CodedReach];
                reclassify(slot, 0, d, power, patterns.classify(left & 0xFFFF, right & 0xFFFF));
                reclassify(slot + 1, 1, d, power, patterns.classify(left >> 16, right >> 16));
                if constexpr (Recorded) {
                    const auto at =
                        static_cast<std::int32_t>(((slot - slotBase) >> 1) * DirectionCount + d);
                    std::uint64_t &gains = gainsBase[at];
                    *gainsOut++ = {at, gains};
                    gains = windowsOf(gainsTable, worthsTable, left, right);
                }
            } else {
                if (k <= usable[0])
                    reclassify(slot, 0, d, power, codedLineClass(marks[0], marks[1], pos, reach));
                if (k <= usable[1])
                    reclassify(slot + 1, 1, d, power,
                               codedLineClass(marks[1], marks[0], pos, reach));
            }
        };
        // Each way nearest first, both sides at once: a side's sets see its cells' moves in
        // the same order as one side at a time would make them. With the table the cells are
        // visited one place after another, each place a constant, so that the shifts that
        // read a cell's window are too.
        if constexpr (Tabled) {
#pragma GCC unroll 4
            for (int k = 1; k <= Reach; ++k)
                if ((empty >> (centre - k)) & 1)
                    reclassifyCell(centre - k, k, before);
#pragma GCC unroll 4
            for (int k = 1; k <= Reach; ++k)
                if ((empty >> (centre + k)) & 1)
                    reclassifyCell(centre + k, k, after);
        } else {
            const int farBefore = std::max(before[0], before[1]);
            for (std::uint64_t open = empty & ((std::uint64_t{1} << centre) - 1) &
                                      ~((std::uint64_t{1} << (centre - farBefore)) - 1);
                 open != 0;) {
                const int pos = 63 - std::countl_zero(open);
                open ^= std::uint64_t{1} << pos;
                reclassifyCell(pos, centre - pos, before);
            }
            const int farAfter = std::max(after[0], after[1]);
            for (std::uint64_t open =
                     (empty >> (centre + 1)) & ((std::uint64_t{1} << farAfter) - 1);
                 open != 0; open &= open - 1) {
                const int k = std::countr_zero(open) + 1;
                reclassifyCell(centre + k, k, after);
            }
        }
    }
    if constexpr (Recorded) {
        changeCount = static_cast<std::size_t>(out - changes.data());
        setMoveCount = static_cast<std::size_t>(moved - setMoves.data());
        if (gainsOut != nullptr)
            gainsChangeCount = static_cast<std::size_t>(gainsOut - gainsChanges.data());
    } else {
        lightMoveCount = static_cast<std::size_t>(moved - lightMoves.data());
    }
}

void TBoard::classifyCell(int cell)
{
    const int reach = patterns.reach();
    for (int d = 0; d < DirectionCount; ++d) {
        const std::uint32_t start = place(cell, d) - static_cast<std::uint32_t>(reach);
        const std::uint64_t marks[2] = {window(0, start), window(1, start)};
        for (int s = 0; s < 2; ++s)
            setClass(cell, d, s, lineClass(marks[s], marks[1 - s], reach));
        if (keepsWindowGains())
            m_gains[static_cast<std::size_t>(cell) * DirectionCount + d] = lineGains(cell, d);
    }
}

inline void TBoard::near(int cell, int delta)
{
    const int x = cell / m_size;
    const int y = cell % m_size;
    const int top = std::max(0, y - NearRadius);
    const int height = std::min(m_size - 1, y + NearRadius) - top + 1;
    const int left = std::max(0, x - NearRadius);
    const int right = std::min(m_size - 1, x + NearRadius);
    // An empty cell is a candidate while a mark is near it; the cell taken back is the one
    // empty cell that was not. A column's counts, at most five, change by one word, each
    // count a byte (none overflows: at most 24 marks are near a cell), and the cells that
    // join or leave are found from bits, in the order of the cells.
    const std::uint64_t ones = ~std::uint64_t{0} / 255 >> (8 * (8 - height));
    const std::uint64_t low7 = ~std::uint64_t{0} / 255 * 0x7F;
    const std::uint64_t high = ~std::uint64_t{0} / 255 * 0x80 & ones * 0x80;
    for (int nx = left; nx <= right; ++nx) {
        const int first = nx * m_size + top;
        std::uint64_t counts = bytesAt(nearMarks.data() + first);
        const std::uint64_t marks = bytesAt(cells.data() + first);
        counts = delta > 0 ? counts + ones : counts - ones;
        setBytesAt(nearMarks.data() + first, counts);
        // The high bit of each byte where the count now holds one (placed) or none (taken)
        // and the cell is empty: of those bytes the word below is zero.
        const std::uint64_t probe = (delta > 0 ? counts ^ ones : counts) | marks;
        std::uint64_t changed = ~(((probe & low7) + low7) | probe) & high;
        if (delta < 0 && cell >= first && cell < first + height) {
            const int shift = 8 * (cell - first);
            if (((counts >> shift) & 0xFF) != 0)
                changed |= std::uint64_t{0x80} << shift;
            else
                changed &= ~(std::uint64_t{0x80} << shift);
        }
        for (; changed != 0; changed &= changed - 1) {
            const int other = first + std::countr_zero(changed) / 8;
            if (delta < 0 && other != cell)
                m_candidates.erase(other);
            else
                m_candidates.insert(other);
        }
    }
}
