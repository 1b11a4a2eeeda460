#include "PlainEngine.h"

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <type_traits>

namespace {

using TClock = std::chrono::steady_clock;

// The four directions of a line: along a row, down a column, and the two diagonals.
constexpr int DirectionCount = 4;
constexpr int StepX[DirectionCount] = {1, 0, 1, 1};
constexpr int StepY[DirectionCount] = {0, 1, 1, -1};

// Cells this close (in either coordinate) to a mark are the ones worth a look.
constexpr int NearRadius = 2;

// The evaluation of a position stays well clear of the forced results.
constexpr std::int64_t EvaluationLimit = WinScore / 4;

// What each level may do. Depth: plies of the full search (the deepest search the time
// allows, up to this); Width: the most promising moves tried at a position; ThreatDepth: own
// moves of a sequence of fours searched for a forced win (0: none); LeafThreats: such
// sequences of this length are also looked for where the full search stops; Noise: how far
// below the best a beginner's move may be, in the moves' own ranking.
struct TLevelPlan
{
    int Depth;
    int Width;
    int ThreatDepth;
    int LeafThreats;
    bool GuardThreats; // refuse moves after which the opponent has a forced sequence of fours
    int Noise;
};

constexpr TLevelPlan Plans[HighestLevel] = {
    {1, 6, 0, 0, false, 3},   {2, 8, 0, 0, false, 0},   {4, 10, 6, 0, false, 0},
    {6, 12, 10, 2, false, 0}, {64, 14, 16, 3, true, 0},
};

const TLevelPlan &planOf(int level)
{
    return Plans[std::clamp(level, LowestLevel, HighestLevel) - 1];
}

const std::uint64_t SideKey = mixKey(0);

int sideOf(TFieldValue mark)
{
    return mark == fv_X ? 0 : 1;
}
TFieldValue markOf(int side)
{
    return side == 0 ? fv_X : fv_0;
}

// The value of a window that holds marks of one side only, by the cells it still lacks: each
// cell fewer is worth about eight times more. A window that lacks one cell is a threat to win.
std::int64_t windowValue(int missing)
{
    static constexpr std::int64_t Values[] = {20000, 1000, 120, 16, 3};
    return missing < static_cast<int>(std::size(Values)) ? Values[missing] : 1;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TPlainEngine::TPlainEngine(const TGameSettings &Settings, int level, std::uint32_t seed)
    : m_settings(Settings), m_level(std::clamp(level, LowestLevel, HighestLevel)),
      size(Settings.FieldSize), runLength(Settings.WinLength), cellCount(size * size),
      nearLowX(size), nearLowY(size), m_seed(seed)
{
    InitField(m_field, size);
    cells.assign(static_cast<std::size_t>(cellCount), 0);
    for (auto &counts : windowMarks)
        counts.assign(static_cast<std::size_t>(cellCount) * DirectionCount, 0);
    near.assign(static_cast<std::size_t>(cellCount), 0);
    for (auto &counts : fourMakers)
        counts.assign(static_cast<std::size_t>(cellCount), 0);
}

template <class TVisit> bool TPlainEngine::forEachWindow(int cell, TVisit &&visit) const
{
    if (runLength < 1 || runLength > size)
        return false; // no line of the board is long enough: nothing can be won
    const int x = cell / size;
    const int y = cell % size;
    const int last = runLength - 1;
    for (int d = 0; d < DirectionCount; ++d) {
        // The window that starts k cells back along the direction holds cell; those that stay
        // on the board are a range of k.
        int lowest = 0;
        int highest = last;
        if (StepX[d] != 0) {
            lowest = std::max(lowest, x + last - (size - 1));
            highest = std::min(highest, x);
        }
        if (StepY[d] > 0) {
            lowest = std::max(lowest, y + last - (size - 1));
            highest = std::min(highest, y);
        } else if (StepY[d] < 0) {
            lowest = std::max(lowest, last - y);
            highest = std::min(highest, size - 1 - y);
        }
        for (int k = lowest; k <= highest; ++k) {
            const int startX = x - k * StepX[d];
            const int startY = y - k * StepY[d];
            const int window = d * cellCount + index(startX, startY);
            if constexpr (std::is_same_v<decltype(visit(window, d, startX, startY)), bool>) {
                if (visit(window, d, startX, startY))
                    return true;
            } else {
                visit(window, d, startX, startY);
            }
        }
    }
    return false;
}

void TPlainEngine::count(int cell, int side, int delta)
{
    // A window one mark short of a threat, for side S: one more mark of S in it makes a four.
    // With runs shorter than 3 every empty window would be one; those boards go without.
    const bool keepMakers = runLength >= 3;
    const auto oneShort = [this](int window, int s) {
        return windowMarks[s][window] == runLength - 2 && windowMarks[1 - s][window] == 0;
    };
    forEachWindow(cell, [&](int window, int direction, int startX, int startY) {
        const bool wasShort[2] = {keepMakers && oneShort(window, 0),
                                  keepMakers && oneShort(window, 1)};
        countWindow(window, side, delta);
        for (int s = 0; s < 2; ++s) {
            if (!keepMakers || wasShort[s] == oneShort(window, s))
                continue;
            const int change = wasShort[s] ? -1 : 1;
            for (int k = 0; k < runLength; ++k) {
                auto &makers = fourMakers[s][static_cast<std::size_t>(
                    index(startX + k * StepX[direction], startY + k * StepY[direction]))];
                makers = static_cast<std::uint16_t>(makers + change);
            }
        }
    });
    const int x = cell / size;
    const int y = cell % size;
    const int lowX = std::max(0, x - NearRadius);
    const int highX = std::min(size - 1, x + NearRadius);
    const int lowY = std::max(0, y - NearRadius);
    const int highY = std::min(size - 1, y + NearRadius);
    for (int nx = lowX; nx <= highX; ++nx)
        for (int ny = lowY; ny <= highY; ++ny)
            near[static_cast<std::size_t>(index(nx, ny))] =
                static_cast<std::uint16_t>(near[static_cast<std::size_t>(index(nx, ny))] + delta);
    // The rectangle only grows: a taken mark leaves it larger than it need be, never smaller.
    nearLowX = std::min(nearLowX, lowX);
    nearHighX = std::max(nearHighX, highX);
    nearLowY = std::min(nearLowY, lowY);
    nearHighY = std::max(nearHighY, highY);
}

template <class TVisit> bool TPlainEngine::forEachNearbyCell(TVisit &&visit) const
{
    // visit may place and take marks, as long as it leaves the board as it found it.
    for (int x = nearLowX; x <= nearHighX; ++x)
        for (int cell = index(x, nearLowY); cell <= index(x, nearHighY); ++cell) {
            if (cells[static_cast<std::size_t>(cell)] != 0 ||
                near[static_cast<std::size_t>(cell)] == 0)
                continue;
            if constexpr (std::is_same_v<decltype(visit(cell)), bool>) {
                if (visit(cell))
                    return true;
            } else {
                visit(cell);
            }
        }
    return false;
}

// One mark of side more (delta +1) or fewer (-1) in window: the window's counts, its value to
// either side and the threats it makes.
void TPlainEngine::countWindow(int window, int side, int delta)
{
    std::uint8_t &own = windowMarks[side][window];
    const int other = windowMarks[1 - side][window];
    if (other == 0) {
        const auto before = own == 0 ? 0 : windowValue(runLength - own);
        if (own == runLength - 1)
            --fours[side];
        own = static_cast<std::uint8_t>(own + delta);
        if (own == runLength - 1)
            ++fours[side];
        lineValue[side] += (own == 0 ? 0 : windowValue(runLength - own)) - before;
        return;
    }
    // The other side's window closes with the first mark of this side, and opens again when
    // that mark goes.
    const auto otherValue = windowValue(runLength - other);
    const bool otherFour = other == runLength - 1;
    if (own == 0) {
        lineValue[1 - side] -= otherValue;
        fours[1 - side] -= otherFour;
    }
    own = static_cast<std::uint8_t>(own + delta);
    if (own == 0) {
        lineValue[1 - side] += otherValue;
        fours[1 - side] += otherFour;
    }
}

void TPlainEngine::put(int cell, int side)
{
    cells[static_cast<std::size_t>(cell)] = static_cast<std::uint8_t>(side + 1);
    m_field[static_cast<std::size_t>(cell / size)][static_cast<std::size_t>(cell % size)] =
        markOf(side);
    count(cell, side, +1);
    hash ^= cellKey(cell, side);
    ++marks;
}

void TPlainEngine::take(int cell, int side)
{
    cells[static_cast<std::size_t>(cell)] = 0;
    m_field[static_cast<std::size_t>(cell / size)][static_cast<std::size_t>(cell % size)] = fv_None;
    count(cell, side, -1);
    hash ^= cellKey(cell, side);
    --marks;
}

bool TPlainEngine::set(int X, int Y, TFieldValue value)
{
    if (X < 0 || Y < 0 || X >= size || Y >= size)
        return false;
    const int cell = index(X, Y);
    const int held = cells[static_cast<std::size_t>(cell)];
    const int wanted = value == fv_X || value == fv_0 ? value : fv_None;
    if (held == wanted)
        return true;
    if (held != 0)
        take(cell, held - 1);
    if (wanted != 0)
        put(cell, wanted - 1);
    return true;
}

std::uint8_t TPlainEngine::winner() const
{
    return FindWinner(m_field, m_settings);
}

// ---------------------------------------------------------------------------------------------

struct TPlainEngine::TSearch
{
    struct TCandidate
    {
        int Cell;
        std::int64_t Rank; // how promising the cell looks before any search
    };
    struct TMoves
    {
        std::vector<TCandidate> Candidates;
        std::vector<int> OwnWins; // cells that win at once for the side to move
        std::vector<int> Blocks;  // cells where the other side would win at once
    };

    TSearch(TPlainEngine &engine, TClock::time_point deadline, const std::atomic<bool> *stop,
            std::int64_t limit)
        : m_engine(engine), plan(planOf(engine.m_level)), m_deadline(deadline), m_stop(stop),
          m_limit(limit)
    {
    }

    // Every empty cell near a mark (every empty cell when none is near), with its rank and
    // what it wins or blocks for side.
    void generate(int side, TMoves &moves) const
    {
        moves.Candidates.clear();
        moves.OwnWins.clear();
        moves.Blocks.clear();
        m_engine.forEachNearbyCell([&](int cell) { consider(cell, side, moves); });
        if (moves.Candidates.empty() && m_engine.marks < m_engine.cellCount) {
            // Nothing is placed yet, or every cell near a mark is taken and empty ones remain
            // farther off.
            for (int cell = 0; cell < m_engine.cellCount; ++cell)
                if (m_engine.cells[static_cast<std::size_t>(cell)] == 0)
                    consider(cell, side, moves);
        }
    }

    void consider(int cell, int side, TMoves &moves) const
    {
        std::int64_t attack = 0;
        std::int64_t defence = 0;
        bool wins = false;
        bool blocks = false;
        m_engine.forEachWindow(cell, [&](int window, int, int, int) {
            const int own = m_engine.windowMarks[side][window];
            const int other = m_engine.windowMarks[1 - side][window];
            const int missing = m_engine.runLength - own;
            if (other == 0) {
                attack += windowValue(missing - 1) - (own == 0 ? 0 : windowValue(missing));
                wins = wins || missing == 1;
            }
            if (own == 0 && other > 0) {
                defence += windowValue(m_engine.runLength - other);
                blocks = blocks || other == m_engine.runLength - 1;
            }
        });
        if (wins)
            moves.OwnWins.push_back(cell);
        if (blocks)
            moves.Blocks.push_back(cell);
        moves.Candidates.push_back({cell, attack * 6 + defence * 5});
    }

    void order(TMoves &moves, int first) const
    {
        auto &list = moves.Candidates;
        std::stable_sort(list.begin(), list.end(),
                         [](const TCandidate &a, const TCandidate &b) { return a.Rank > b.Rank; });
        if (first >= 0) {
            const auto found = std::find_if(
                list.begin(), list.end(), [first](const TCandidate &c) { return c.Cell == first; });
            if (found != list.end())
                std::rotate(list.begin(), found, found + 1);
        }
    }

    bool outOfTime()
    {
        if (aborted)
            return true;
        ++nodes;
        // The clock is read every few hundred positions only.
        aborted = (m_stop != nullptr && m_stop->load(std::memory_order_relaxed)) ||
                  (m_limit > 0 && nodes >= m_limit) ||
                  ((nodes & 255) == 0 && TClock::now() >= m_deadline);
        return aborted;
    }

    // The win in one for side at cell, confirmed by the win search itself.
    bool winsAt(int cell, int side)
    {
        m_engine.put(cell, side);
        const bool won = m_engine.winner() == markOf(side);
        m_engine.take(cell, side);
        return won;
    }

    std::int64_t evaluate(int side) const
    {
        const std::int64_t own = m_engine.lineValue[side];
        const std::int64_t other = m_engine.lineValue[1 - side];
        // The side to move is a tempo ahead: its lines are worth a little more.
        return std::clamp(own + own / 4 - other, -EvaluationLimit, EvaluationLimit);
    }

    // The cells that would now win for side, each once.
    void winningCells(int cell, int side, std::vector<int> &found) const
    {
        found.clear();
        m_engine.forEachWindow(cell, [&](int window, int d, int startX, int startY) {
            if (m_engine.windowMarks[side][window] != m_engine.runLength - 1 ||
                m_engine.windowMarks[1 - side][window] != 0)
                return;
            for (int k = 0; k < m_engine.runLength; ++k) {
                const int gap = m_engine.index(startX + k * StepX[d], startY + k * StepY[d]);
                if (m_engine.cells[static_cast<std::size_t>(gap)] == 0 &&
                    std::find(found.begin(), found.end(), gap) == found.end())
                    found.push_back(gap);
            }
        });
    }

    // A forced win for side by a sequence of fours: each own move makes a threat to win at
    // once that the other side must block, until two threats stand at once. side is to move
    // and neither side has a win in one. Returns the first move of the sequence, or -1.
    int fours(int side, int depth, int ply)
    {
        if (depth <= 0 || outOfTime())
            return -1;
        const int other = 1 - side;
        std::vector<int> threats;
        int found = -1;
        m_engine.forEachNearbyCell([&](int cell) {
            const bool makesFour =
                m_engine.runLength >= 3
                    ? m_engine.fourMakers[side][static_cast<std::size_t>(cell)] > 0
                    : m_engine.forEachWindow(cell, [&](int window, int, int, int) {
                          return m_engine.windowMarks[side][window] == m_engine.runLength - 2 &&
                                 m_engine.windowMarks[other][window] == 0;
                      });
            if (!makesFour)
                return false;
            m_engine.put(cell, side);
            winningCells(cell, side, threats);
            int result = -1;
            if (threats.size() >= 2 && m_engine.fours[other] == 0) {
                result = cell; // two threats: one block cannot stop both
            } else if (threats.size() == 1 && m_engine.fours[other] == 0) {
                const int block = threats.front();
                m_engine.put(block, other);
                // A block that makes a threat of its own takes the initiative away.
                if (m_engine.fours[other] == 0 && fours(side, depth - 1, ply + 2) >= 0)
                    result = cell;
                m_engine.take(block, other);
            }
            m_engine.take(cell, side);
            if (aborted)
                return true;
            found = result;
            return result >= 0;
        });
        return found;
    }

    int negamax(int depth, int alpha, int beta, int side, int ply)
    {
        if (outOfTime())
            return 0;
        TMoves &moves = movesAt(ply);
        generate(side, moves);
        if (moves.Candidates.empty())
            return 0; // a full board: nobody has won
        for (int cell : moves.OwnWins)
            if (winsAt(cell, side))
                return WinScore - ply;
        if (moves.Blocks.size() >= 2)
            return -(WinScore - ply - 1); // two threats: the other side wins next
        const bool forced = moves.Blocks.size() == 1;
        if (depth <= 0 && !forced) {
            if (plan.LeafThreats > 0 && m_engine.fours[1 - side] == 0 &&
                fours(side, plan.LeafThreats, ply) >= 0)
                return WinScore - ply - 2 * plan.LeafThreats - 1;
            return static_cast<int>(evaluate(side));
        }

        const std::uint64_t key = m_engine.hash ^ (side ? SideKey : 0);
        TTable::TEntry &entry = m_engine.table->at(key);
        int first = -1;
        if (entry.Key == key) {
            first = entry.Move;
            if (entry.Depth >= depth) {
                const int stored = fromTable(entry.Score, ply);
                if (entry.Bound == TTable::Exact ||
                    (entry.Bound == TTable::Lower && stored >= beta) ||
                    (entry.Bound == TTable::Upper && stored <= alpha))
                    return stored;
            }
        }

        const int alphaAtStart = alpha;
        int best = std::numeric_limits<int>::min() + 1;
        int bestMove = -1;
        if (forced) {
            const int block = moves.Blocks.front();
            m_engine.put(block, side);
            best = -negamax(depth, -beta, -alpha, 1 - side, ply + 1); // no ply spent on it
            m_engine.take(block, side);
            bestMove = block;
        } else {
            order(moves, first);
            const int width = std::min<int>(plan.Width, static_cast<int>(moves.Candidates.size()));
            // The list is regenerated by the children at deeper plies; keep this one's cells.
            std::array<int, 64> tried{};
            const int count = std::min<int>(width, static_cast<int>(tried.size()));
            for (int i = 0; i < count; ++i)
                tried[static_cast<std::size_t>(i)] =
                    moves.Candidates[static_cast<std::size_t>(i)].Cell;
            for (int i = 0; i < count; ++i) {
                const int cell = tried[static_cast<std::size_t>(i)];
                m_engine.put(cell, side);
                const int score = -negamax(depth - 1, -beta, -alpha, 1 - side, ply + 1);
                m_engine.take(cell, side);
                if (aborted)
                    return 0;
                if (score > best) {
                    best = score;
                    bestMove = cell;
                }
                alpha = std::max(alpha, score);
                if (alpha >= beta)
                    break;
            }
        }
        if (aborted)
            return 0;
        entry.Key = key;
        entry.Depth = static_cast<std::int16_t>(depth);
        entry.Score = toTable(best, ply);
        entry.Move = bestMove;
        entry.Bound = best <= alphaAtStart ? TTable::Upper
                      : best >= beta       ? TTable::Lower
                                           : TTable::Exact;
        return best;
    }

    // Forced results are kept in the table by their distance from the position, not the root.
    static int toTable(int score, int ply)
    {
        if (score > WinScore - DecidedMargin)
            return score + ply;
        if (score < -(WinScore - DecidedMargin))
            return score - ply;
        return score;
    }
    static int fromTable(int score, int ply)
    {
        if (score > WinScore - DecidedMargin)
            return score - ply;
        if (score < -(WinScore - DecidedMargin))
            return score + ply;
        return score;
    }

    TMoves &movesAt(int ply)
    {
        while (static_cast<int>(movesByPly.size()) <= ply)
            movesByPly.emplace_back();
        return movesByPly[static_cast<std::size_t>(ply)];
    }

    TPlainEngine &m_engine;
    const TLevelPlan &plan;
    TClock::time_point m_deadline;
    const std::atomic<bool> *m_stop;
    std::int64_t m_limit;
    std::int64_t nodes = 0;
    bool aborted = false;
    std::vector<TMoves> movesByPly;
};

// ---------------------------------------------------------------------------------------------

std::optional<TThought> TPlainEngine::think(TFieldValue mark, std::chrono::milliseconds budget,
                                            const std::atomic<bool> *stop,
                                            std::int64_t positionLimit)
{
    if (full())
        return std::nullopt;
    const auto started = TClock::now();
    const int side = sideOf(mark);
    const TLevelPlan &plan = planOf(m_level);
    if (!table)
        table.emplace(m_level >= 3 ? 18 : 14);
    // A little of the budget is kept back for what follows the decision: the clock is read
    // only every few hundred positions.
    TSearch search(*this, started + budget - std::min(budget / 10, std::chrono::milliseconds(100)),
                   stop, positionLimit);
    std::mt19937 random(m_seed ^ static_cast<std::uint32_t>(hash) ^
                        static_cast<std::uint32_t>(marks));

    TThought thought;
    const auto finish = [&](int cell) {
        thought.Move = {cell / size, cell % size};
        thought.Nodes = search.nodes;
        thought.Spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - started);
        return thought;
    };

    if (marks == 0) {
        // The first mark goes to the middle, a beginner's anywhere near it.
        int x = size / 2;
        int y = size / 2;
        if (plan.Noise > 0 && size > 4) {
            std::uniform_int_distribution<int> shift(-1, 1);
            x += shift(random);
            y += shift(random);
        }
        return finish(index(x, y));
    }

    TSearch::TMoves &moves = search.movesAt(0);
    search.generate(side, moves);
    for (int cell : moves.OwnWins) {
        if (search.winsAt(cell, side)) {
            thought.Forced = true;
            thought.Score = WinScore;
            return finish(cell);
        }
    }
    // Cells that look equally good are tried in an order of the game's own, so that games
    // vary from one seed to another and repeat for the same one.
    std::shuffle(moves.Candidates.begin(), moves.Candidates.end(), random);
    search.order(moves, -1);
    if (!moves.Blocks.empty()) {
        // One threat is blocked; of two, the better placed block is the only hope.
        int block = moves.Blocks.front();
        for (const auto &candidate : moves.Candidates)
            if (std::find(moves.Blocks.begin(), moves.Blocks.end(), candidate.Cell) !=
                moves.Blocks.end()) {
                block = candidate.Cell;
                break;
            }
        thought.Forced = moves.Blocks.size() == 1;
        thought.Score = moves.Blocks.size() == 1 ? 0 : -(WinScore - 1);
        return finish(block);
    }
    if (plan.ThreatDepth > 0) {
        const int first = search.fours(side, plan.ThreatDepth, 0);
        if (first >= 0) {
            thought.Score = WinScore - 2 * plan.ThreatDepth;
            return finish(first);
        }
    }

    // The root moves, best first; the lower levels' noise is a shuffle of the ranking.
    std::vector<int> root;
    const int width = std::min<int>(plan.Width + 4, static_cast<int>(moves.Candidates.size()));
    for (int i = 0; i < width; ++i)
        root.push_back(moves.Candidates[static_cast<std::size_t>(i)].Cell);
    if (plan.GuardThreats && fours[side] == 0) {
        // A move that leaves the other side a forced sequence of fours loses; keep the others.
        std::vector<int> safe;
        for (int cell : root) {
            put(cell, side);
            if (fours[side] > 0 || search.fours(1 - side, plan.ThreatDepth / 2, 1) < 0)
                safe.push_back(cell);
            take(cell, side);
            if (search.aborted)
                break;
        }
        if (!safe.empty() && !search.aborted)
            root = safe;
        search.aborted = false;
    }
    int bestCell = root.front();
    int bestScore = 0;
    for (int depth = 1; depth <= plan.Depth; ++depth) {
        int alpha = -WinScore - 1;
        int iterationBest = -1;
        std::vector<std::pair<int, int>> scored;
        for (int cell : root) {
            put(cell, side);
            const int score = -search.negamax(depth - 1, -WinScore - 1, -alpha, 1 - side, 1);
            take(cell, side);
            if (search.aborted)
                break;
            scored.emplace_back(score, cell);
            if (score > alpha) {
                alpha = score;
                iterationBest = cell;
            }
        }
        if (search.aborted || iterationBest < 0)
            break;
        bestCell = iterationBest;
        bestScore = alpha;
        thought.Depth = depth;
        if (plan.Noise > 0) {
            // A beginner takes any of its first few ideas that does not lose at once.
            std::vector<int> fair;
            for (const auto &[score, cell] : scored)
                if (static_cast<int>(fair.size()) < plan.Noise &&
                    score > -(WinScore - DecidedMargin))
                    fair.push_back(cell);
            if (!fair.empty()) {
                bestCell =
                    fair[std::uniform_int_distribution<std::size_t>(0, fair.size() - 1)(random)];
                const auto chosen = std::find_if(scored.begin(), scored.end(), [&](const auto &p) {
                    return p.second == bestCell;
                });
                bestScore = chosen->first;
            }
            break;
        }
        // The next search starts with the best of this one.
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        for (std::size_t i = 0; i < scored.size(); ++i)
            root[i] = scored[i].second;
        if (std::abs(bestScore) > WinScore - DecidedMargin)
            break; // decided either way
        if (TClock::now() - started > budget / 3)
            break; // the next depth would not finish in time
    }
    thought.Score = bestScore;
    return finish(bestCell);
}
