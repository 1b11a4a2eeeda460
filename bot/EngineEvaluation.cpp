#include "EngineEvaluation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// What an empty cell holding a class for a side is worth in the position: a cell where the
// side makes an open four stands for an open three already on the board, and so on down.
constexpr int PositionValue[PatternCount] = {0, 1, 3, 8, 10, 28, 24, 90, 200};

// A combined class the side to move can make now: its best one counts.
constexpr int MoverComboValue[ComboCount] = {0, 20, 0, 0, 30, 40, 700, 1800, 5000, 5000};
// ... that the side not to move holds: each counts (two at most), the mover answers one.
constexpr int WaitingComboValue[ComboCount] = {0, 5, 0, 0, 10, 10, 100, 150, 300, 0};

// On a run of five the same terms have a table for each side, the side to move's and the
// waiting side's apart, so that bench/tune_eval can fit them to the results of games. They are
// the values above, the mover's counted 1.2 times the other's, but for the cells where a side
// makes a closed three or a four: every fit to xo-bot's games against itself raised those, the
// first by about a third and the second to about twice. They are in fifths of a point, so the small
// classes, which an open board holds by the hundred, keep their fractions. The waiting side's
// are subtracted.
constexpr int FittedRun = 5;
constexpr int FittedUnit = 5;
constexpr int MoverCellValue[PatternCount] = {0, 6, 18, 48, 80, 168, 300, 540, 1200};
constexpr int WaitingCellValue[PatternCount] = {0, 5, 15, 40, 70, 140, 250, 450, 1000};
constexpr int MoverComboCellValue[ComboCount] = {0, 90, 0, 0, 150, 120, 360, 480, 0, 0};
constexpr int WaitingComboCellValue[ComboCount] = {0, 75, 0, 0, 125, 100, 300, 400, 0, 0};
constexpr int FittedMoverComboValue[ComboCount] = {0,   100,  0,    0,     150,
                                                   200, 3500, 9000, 25000, 25000};
constexpr int FittedWaitingComboValue[ComboCount] = {0, 25, 0, 0, 50, 50, 500, 750, 1500, 0};

// What making a class is worth when choosing a move.
constexpr int MoveValue[PatternCount] = {0, 1, 4, 12, 14, 60, 70, 2000, 20000};

// Two threats at once in one move.
constexpr int DoubleFourValue = 10000;
constexpr int FourThreeValue = 5000;
constexpr int ThreeThreeValue = 1500;

// What an empty cell where a side makes a combined class is worth in the position, on top of
// its lines: the cells that prepare two threats at once.
constexpr int ComboPositionValue[ComboCount] = {0, 15, 0, 0, 25, 20, 60, 80, 0, 0};

// Runs of six and more. The line classes tell apart only the last three marks before a run, so
// on a long run a line being built looks like empty space to them until it is nearly done, and
// neither side sees the other prepare. For those runs every window of runLength() cells that the
// other side has not entered counts too, by c * 2^c for its c marks: the windows a line lies in
// add up, so a line with room to grow both ways counts more than one pressed to an edge or to
// the other side's marks, and a mark where lines cross more than one on a single line.
constexpr int LongRunMin = 6;

// What a mark adds to the windows of a line through one cell, from the line's codes, the way the
// board reads them for its classes: on each side the cells up to the first one the side cannot use,
// a leading 1 bit over a bit for each, set for the side's own marks: on the left the farthest cell
// in bit 0, on the right the nearest.
//
// The table takes 2 << (2 * run) bytes and the codes of its halves 1 << (2 * run): 768 KB in
// all for a run of nine. A run of ten would take 3 MB, more than the program may spend beside
// the transposition table at the least memory allowed; there each line's windows are counted as
// they are asked for.
class TWindowTable
{
public:
    explicit TWindowTable(int run) : m_run(run), bits(run)
    {
        if (run > TabledRunMax)
            return;
        std::vector<std::uint16_t> gains;
        TPatternTable::makeWindowGains(run, gains);
        entries.resize(gains.size());
        for (std::size_t i = 0; i < gains.size(); ++i)
            entries[i].Gain = gains[i];
        TPatternTable::makeCodes(run - 1, leftCodes, rightCodes);
    }

    // It fits 16 bits: a window gains at most 10 * 2^10 - 9 * 2^9, and a line has at most ten
    // windows through a cell. (The windows of the marks on the board are counted line by line.)
    struct TEntry
    {
        std::uint16_t Gain; // a mark of the side at the empty cell: what its windows gain
    };

    // The entry for a side with the marks mine of a line through a cell (TBoard::lineMarks())
    // against the other side's marks theirs.
    TEntry at(std::uint32_t mine, std::uint32_t theirs) const
    {
        const int reach = m_run - 1;
        const std::uint32_t blocked = theirs;
        const std::uint32_t own = mine & ~blocked;
        if (entries.empty())
            return count(own, blocked);
        // Each half of the line (reach cells, both sides' marks) to its code from a table.
        const std::uint32_t all = (std::uint32_t{1} << reach) - 1;
        const std::uint32_t right =
            rightCodes[((blocked >> (reach + 1)) << reach) | ((mine >> (reach + 1)) & all)];
        const std::uint32_t left = leftCodes[((blocked & all) << reach) | (mine & all)];
        return entries[(static_cast<std::size_t>(left) << bits) | right];
    }

private:
    static constexpr int TabledRunMax = 9;

    static std::int32_t value(int marks) { return marks * (std::int32_t{1} << marks); }

    // The windows through the cell (bit run - 1 of the masks) counted one by one.
    TEntry count(std::uint32_t own, std::uint32_t blocked) const
    {
        TEntry entry{0};
        const std::uint32_t window = (std::uint32_t{1} << m_run) - 1;
        for (int start = 0; start < m_run; ++start) {
            if ((blocked & (window << start)) != 0)
                continue;
            const int marks = std::popcount(own & (window << start));
            entry.Gain = static_cast<std::uint16_t>(entry.Gain + value(marks + 1) - value(marks));
        }
        return entry;
    }

    int m_run;
    int bits;                    // of a code: run - 1 cells and the leading bit
    std::vector<TEntry> entries; // by left << bits | right; none beyond TabledRunMax
    // The codes of the half of a line on either side of a cell from the other side's cells
    // (blocked, above) and the side's (below), reach() bits each, as lineMarks() holds them:
    // on the left the farthest cell lowest, on the right the nearest.
    std::vector<std::uint16_t> leftCodes;
    std::vector<std::uint16_t> rightCodes;
};

const TWindowTable &windowTable(int run)
{
    static std::once_flag made[TBoard::RunMax + 1];
    static std::unique_ptr<TWindowTable> tables[TBoard::RunMax + 1];
    std::call_once(made[run], [run] { tables[run] = std::make_unique<TWindowTable>(run); });
    return *tables[run];
}

// The windows of one line for the side of the word own (its marks only) against the word
// blocked, both from the line's first cell: each window of run cells free of blocked that holds
// c of own's marks, c * 2^c.
std::int64_t lineWindows(std::uint64_t own, std::uint64_t blocked, int run)
{
    // The first cells of the windows that hold a mark of own and those that hold a blocked
    // cell (a window running past the line's end holds its edge, which blocks): the words
    // shifted down by 0 to run - 1 cells and put together, in three or four shifts.
    const auto smear = [run](std::uint64_t bits) {
        bits |= bits >> 1;
        bits |= bits >> 2; // 0 to 3
        if (run <= 8)
            return bits | bits >> (run - 4);
        bits |= bits >> 4; // 0 to 7
        return bits | bits >> (run - 8);
    };
    const std::uint64_t starts = smear(own) & ~smear(blocked);
    if (starts == 0)
        return 0;
    // The windows from the first to the last start, their marks counted as they slide
    // (the machine may lack a population count).
    const int first = std::countr_zero(starts);
    const int last = 63 - std::countl_zero(starts);
    int marks = 0;
    for (std::uint64_t held = (own >> first) & ((std::uint64_t{1} << run) - 1); held != 0;
         held &= held - 1)
        ++marks;
    std::int64_t sum = 0;
    for (int start = first;; ++start) {
        if ((starts >> start) & 1)
            sum += std::int64_t{marks} << marks;
        if (start == last)
            return sum;
        marks +=
            static_cast<int>((own >> (start + run)) & 1) - static_cast<int>((own >> start) & 1);
    }
}

// Every window of the board for both sides at once: sums[side], line by line. A search
// evaluates position after position that differ in a few lines, so the sums of each line and
// their totals are kept with the lines' cells they came from (each thread its own), and only
// the lines whose cells differ from those kept are worked out again: of the same board, the
// lines it noted changing since, else every line.
void windowSums(const TBoard &board, std::int64_t sums[2])
{
    struct TKept
    {
        int Run = 0;
        int Size = 0;
        std::uint64_t Board = 0;   // the board's identity()
        std::uint64_t Changes = 0; // and its lineChanges() when the lines were last compared
        std::vector<std::uint64_t> Cells[2]; // by line: the side's bits of the line's cells
        std::vector<std::int64_t> Sums[2];   // by line
        std::vector<std::uint8_t> Stale;     // by line: to be compared again
        std::vector<int> StaleLines;
        std::int64_t Totals[2] = {0, 0};
    };
    thread_local TKept kept;
    const int run = board.runLength();
    const std::size_t lines = static_cast<std::size_t>(board.lineCount());
    const std::uint64_t cells = (std::uint64_t{1} << board.size()) - 1;
    // The edges past a line's ends are the same for every board of a size: its windows
    // change only with its cells.
    const auto work = [&](int line) {
        const std::uint64_t marks[2] = {board.lineWord(line, 0), board.lineWord(line, 1)};
        const auto at = static_cast<std::size_t>(line);
        if ((marks[0] & cells) == kept.Cells[0][at] && (marks[1] & cells) == kept.Cells[1][at])
            return;
        for (int side = 0; side < 2; ++side) {
            kept.Cells[side][at] = marks[side] & cells;
            // A side's own marks: the cells set for both are none of theirs.
            const std::uint64_t own = marks[side] & ~marks[1 - side] & cells;
            const std::int64_t sum = own != 0 ? lineWindows(own, marks[1 - side], run) : 0;
            std::int64_t &known = kept.Sums[side][at];
            kept.Totals[side] += sum - known;
            known = sum;
        }
    };
    if (kept.Run != run || kept.Size != board.size()) {
        kept.Run = run;
        kept.Size = board.size();
        for (int side = 0; side < 2; ++side) {
            // No line's cells are all set for both sides: every line is worked out.
            kept.Cells[side].assign(lines, cells);
            kept.Sums[side].assign(lines, 0);
            kept.Totals[side] = 0;
        }
        kept.Stale.assign(lines, 0);
        for (std::size_t line = 0; line < lines; ++line)
            work(static_cast<int>(line));
    } else if (kept.Board != board.identity() ||
               board.lineChanges() - kept.Changes > TBoard::LineLogSize) {
        for (std::size_t line = 0; line < lines; ++line)
            work(static_cast<int>(line));
    } else {
        kept.StaleLines.clear();
        for (std::uint64_t change = kept.Changes; change != board.lineChanges(); ++change) {
            const int line = board.changedLine(change);
            if (!kept.Stale[static_cast<std::size_t>(line)]) {
                kept.Stale[static_cast<std::size_t>(line)] = 1;
                kept.StaleLines.push_back(line);
            }
        }
        for (int line : kept.StaleLines) {
            kept.Stale[static_cast<std::size_t>(line)] = 0;
            work(line);
        }
    }
    kept.Board = board.identity();
    kept.Changes = board.lineChanges();
    sums[0] = kept.Totals[0];
    sums[1] = kept.Totals[1];
}

// What a mark at the empty cell adds to the windows of both sides: gains[side] (on runs the
// board keeps them for, the same as its windowGains()).
void gainsOf(const TBoard &board, const TWindowTable &table, int cell, int gains[2])
{
    // Summed apart from gains: a store through it might change what the board and the table
    // hold, for all the compiler knows, and have the loop read them again.
    int crosses = 0;
    int noughts = 0;
    for (int d = 0; d < DirectionCount; ++d) {
        const std::uint32_t marks[2] = {board.lineMarks(cell, d, 0), board.lineMarks(cell, d, 1)};
        crosses += table.at(marks[0], marks[1]).Gain;
        noughts += table.at(marks[1], marks[0]).Gain;
    }
    gains[0] = crosses;
    gains[1] = noughts;
}

bool longRun(const TBoard &board)
{
    return board.runLength() >= LongRunMin;
}

// The sums grow by a factor of two a mark; beyond a run of seven they are scaled down so that
// the lines' classes and double threats still weigh as much beside them.
int windowShift(const TBoard &board)
{
    return std::max(0, board.runLength() - 7);
}

} // namespace

std::int64_t windowValue(const TBoard &board, int side)
{
    if (!longRun(board))
        return 0;
    if (board.keepsWindowGains())
        return board.windowSum(side);
    std::int64_t sums[2];
    windowSums(board, sums);
    return sums[side];
}

int windowGain(const TBoard &board, int cell, int side)
{
    if (!longRun(board))
        return 0;
    if (board.keepsWindowGains())
        return static_cast<int>((board.windowGains(cell) >> (16 * side)) & 0xFFFF);
    int gains[2];
    gainsOf(board, windowTable(board.runLength()), cell, gains);
    return gains[side];
}

namespace {

int sumOf(const TBoard &board, int side, const int (&cellValue)[PatternCount],
          const int (&comboCellValue)[ComboCount])
{
    const auto &counts = board.counts(side);
    int value = 0;
    for (int p = ptOne; p < PatternCount; ++p)
        value += counts[static_cast<std::size_t>(p)] * cellValue[p];
    const auto &combos = board.comboCounts(side);
    for (int c = cbTwoTwo; c < ComboCount; ++c)
        value += combos[static_cast<std::size_t>(c)] * comboCellValue[c];
    return value;
}

int sideValue(const TBoard &board, int side)
{
    return sumOf(board, side, PositionValue, ComboPositionValue);
}

// The double threats: of the side to move's the one it realises counts; of the waiting side's
// each counts, two of a class at most, since the mover may block one.
int comboBalance(const TBoard &board, int side, const int (&moverValue)[ComboCount],
                 const int (&waitingValue)[ComboCount])
{
    const auto &waiting = board.comboCounts(1 - side);
    const TCombo realised = realisedCombo(board, side);
    const int threat = realised == cbNone ? 0 : moverValue[realised];
    int danger = 0;
    for (int c = ComboCount - 1; c > cbNone; --c)
        danger += std::min(waiting[static_cast<std::size_t>(c)], 2) * waitingValue[c];
    return threat - danger;
}

// The evaluation with the fitted terms: the same terms as below, each side's with its own table.
int fittedEvaluate(const TBoard &board, int side)
{
    const int other = 1 - side;
    const int own = sumOf(board, side, MoverCellValue, MoverComboCellValue);
    const int theirs = sumOf(board, other, WaitingCellValue, WaitingComboCellValue);
    const int combos = comboBalance(board, side, FittedMoverComboValue, FittedWaitingComboValue);
    // Rounded down, as the points are everywhere else.
    const int sum = own - theirs + combos;
    const int points = sum >= 0 ? sum / FittedUnit : -((-sum + FittedUnit - 1) / FittedUnit);
    return std::clamp(points, -EvaluationLimit, EvaluationLimit);
}

} // namespace

TCombo realisedCombo(const TBoard &board, int side)
{
    const auto &mine = board.comboCounts(side);
    const bool bound = board.comboCounts(1 - side)[cbFlexFour] > 0;
    for (int c = ComboCount - 1; c > cbNone; --c)
        if (mine[static_cast<std::size_t>(c)] > 0 && (!bound || c >= cbFourThree))
            return static_cast<TCombo>(c);
    return cbNone;
}

int evaluate(const TBoard &board, int side)
{
    if (board.runLength() == FittedRun)
        return fittedEvaluate(board, side);
    const int other = 1 - side;
    int own = sideValue(board, side);
    int theirs = sideValue(board, other);
    if (longRun(board)) {
        const int shift = windowShift(board);
        std::int64_t sums[2] = {board.windowSum(0), board.windowSum(1)};
        if (!board.keepsWindowGains())
            windowSums(board, sums);
        own += static_cast<int>(std::min<std::int64_t>(sums[side] >> shift, EvaluationLimit));
        theirs += static_cast<int>(std::min<std::int64_t>(sums[other] >> shift, EvaluationLimit));
    }
    // The side to move is a tempo ahead: its lines are worth a little more, and of its double
    // threats it realises the best at once; the other side's wait a move, so the mover may
    // block one, and an open three of theirs binds the mover to answering it or to fours.
    const int combos = comboBalance(board, side, MoverComboValue, WaitingComboValue);
    return std::clamp(own + own / 5 - theirs + combos, -EvaluationLimit, EvaluationLimit);
}

namespace {

// What the four classes make, worked out once for every index: the moves are scored at
// every node of the search.
struct TAttackTable
{
    std::array<int, TBoard::ClassesIndexCount> Score{};

    constexpr TAttackTable()
    {
        for (int index = 0; index < TBoard::ClassesIndexCount; ++index) {
            int score = 0;
            int fours = 0;
            int openThrees = 0;
            for (int d = 0, rest = index; d < DirectionCount; ++d, rest /= PatternCount) {
                const int p = rest % PatternCount;
                score += MoveValue[p];
                fours += p == ptFour || p == ptOpenFour;
                openThrees += p == ptOpenThree;
            }
            if (fours >= 2)
                score += DoubleFourValue;
            else if (fours == 1 && openThrees >= 1)
                score += FourThreeValue;
            else if (openThrees >= 2)
                score += ThreeThreeValue;
            Score[static_cast<std::size_t>(index)] = score;
        }
    }
};

constexpr TAttackTable AttackTable;

} // namespace

int attackScore(const TBoard &board, int cell, int side)
{
    return AttackTable.Score[static_cast<std::size_t>(board.classesIndex(cell, side))];
}

namespace {

// A move's score from its threat scores for both sides and what blocks count, in fifths.
int ranked(int attack, int defence, int fifths)
{
    // The threat scores and the share are never negative: divided as unsigned numbers, which
    // is cheaper for the same result.
    return attack + static_cast<int>(static_cast<unsigned>(defence * fifths) / 5u);
}

// A move's score, with what it needs of the board's settings read once for any number of
// cells: the windows' table and shift on runs of six and more (no table on shorter runs), and
// the share at which the other side's classes count.
class TMoveScoring
{
public:
    explicit TMoveScoring(const TBoard &board)
        : windows(longRun(board) ? &windowTable(board.runLength()) : nullptr),
          shift(windows != nullptr ? windowShift(board) : 0), fifths(board.defenceFifths()),
          kept(board.keepsWindowGains())
    {
    }
    int operator()(const TBoard &board, int cell, int side) const
    {
        int attack = attackScore(board, cell, side);
        int defence = attackScore(board, cell, 1 - side);
        if (windows != nullptr) {
            int gains[2];
            if (kept) {
                const std::uint32_t both = board.windowGains(cell);
                gains[0] = static_cast<int>(both & 0xFFFF);
                gains[1] = static_cast<int>(both >> 16);
            } else {
                gainsOf(board, *windows, cell, gains);
            }
            attack += gains[side] >> shift;
            defence += gains[1 - side] >> shift;
        }
        return ranked(attack, defence, fifths);
    }

private:
    const TWindowTable *windows;
    int shift;
    int fifths;
    bool kept; // the board keeps the gains
};

} // namespace

int moveScore(const TBoard &board, int cell, int side)
{
    return TMoveScoring(board)(board, cell, side);
}

void moveScores(const TBoard &board, const std::vector<int> &cells, int side,
                std::vector<int> &scores)
{
    scores.resize(cells.size());
    const TMoveScoring score(board);
    for (std::size_t i = 0; i < cells.size(); ++i)
        scores[i] = score(board, cells[i], side);
}
