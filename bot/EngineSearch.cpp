#include "EngineSearch.h"

#include "EngineEvaluation.h"
#include "EngineTypes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// The multi-cut: at a null-window node at least this deep, the first moves searched this many
// plies shallower, and how many of them must fail high.
constexpr int MultiCutDepth = 6;
constexpr std::size_t MultiCutMoves = 6;
constexpr int MultiCutFailHighs = 3;
constexpr int MultiCutReduction = 4;

constexpr std::uint64_t SideKey[2] = {0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full};

// A cell where either side would make an open three or more.
bool tactical(const TBoard &board, int cell, int side)
{
    return board.best(cell, side) >= ptOpenThree || board.best(cell, 1 - side) >= ptOpenThree;
}

// A cell where side would make lines one mark short of a four, or more, along two directions:
// from there its next marks make fours one after another, which may win the time to answer
// the other side's threats where no open three of either side's does.
bool twoLinesToFours(const TBoard &board, int cell, int side)
{
    int lines = 0;
    for (int direction = 0; direction < DirectionCount; ++direction)
        if (board.pattern(cell, direction, side) >= ptClosedThree)
            ++lines;
    return lines >= 2;
}

// Forced results are kept in the table by their distance from the position, not the root.
int toTable(int score, int ply)
{
    if (score > WinScore - DecidedMargin)
        return score + ply;
    if (score < -(WinScore - DecidedMargin))
        return score - ply;
    return score;
}
int fromTable(int score, int ply)
{
    if (score > WinScore - DecidedMargin)
        return score - ply;
    if (score < -(WinScore - DecidedMargin))
        return score + ply;
    return score;
}

bool doubleFourThreat(const TBoard &board, int side)
{
    return board.comboCounts(side)[cbFlexFour] > 0;
}

// Side to move makes two threats at once (a four and an open three, or two open threes) while
// the other side has no four to make: it answers one threat, the other becomes an open four or
// a win, and the answer itself cannot make a four (that needs three marks in a window, and
// those would have given the other side a four to make already).
bool twoThreatsWin(const TBoard &board, int side)
{
    if (!board.fours(1 - side).empty())
        return false;
    const auto &combos = board.comboCounts(side);
    return combos[cbFourThree] > 0 || combos[cbThreeThree] > 0;
}

// Plies a late quiet move is searched shallower first, growing with the depth left and the
// move's place in the order: 0.75 + ln(depth) ln(place) / 2.25.
int lateReduction(int depth, std::size_t place)
{
    static const auto table = [] {
        std::array<std::array<std::uint8_t, 32>, 64> plies{};
        for (std::size_t d = 1; d < plies.size(); ++d)
            for (std::size_t m = 1; m < plies[d].size(); ++m)
                plies[d][m] =
                    static_cast<std::uint8_t>(0.75 + std::log(static_cast<double>(d)) *
                                                         std::log(static_cast<double>(m)) / 2.25);
        return plies;
    }();
    return table[static_cast<std::size_t>(std::min(depth, 63))][std::min<std::size_t>(place, 31)];
}

// The cells that may stop side's threats of two wins at once (an open four, or two fours from
// one mark): each such cell, and every cell of the threat's lines where side would make a four
// along that line, since a defence must take a cell of a window the threat would complete.
// Several threats give the union of their cells: a cell that stops one is still searched.
void threatAnswers(const TBoard &board, int side, std::vector<int> &out)
{
    const auto add = [&out](int cell) {
        if (std::find(out.begin(), out.end(), cell) == out.end())
            out.push_back(cell);
    };
    const int reach = board.runLength() - 1;
    for (int threat : board.fours(side).items()) {
        if (!board.doubleFour(threat, side))
            continue;
        add(threat);
        for (int d = 0; d < DirectionCount; ++d) {
            if (board.pattern(threat, d, side) < ptFour)
                continue;
            for (int sign = -1; sign <= 1; sign += 2)
                for (int k = 1; k <= reach; ++k) {
                    const int cell = board.step(threat, d, sign * k);
                    if (cell < 0 || board.at(cell) == 2 - side)
                        break; // the board's edge or the defender's mark ends the line
                    if (board.empty(cell) && board.pattern(cell, d, side) >= ptFour)
                        add(cell);
                }
        }
    }
}

} // namespace

void TMainSearch::generate(const TBoard &board, int side, int width, std::vector<int> &out)
{
    out.clear();
    const int other = 1 - side;
    // (minus the score, cell): totally ordered, so any exact selection of the best gives the
    // same list.
    using TScored = std::pair<int, int>;
    if (doubleFourThreat(board, other)) {
        // Only a cell of the threat's lines stops it, or a four of our own that wins time.
        std::vector<int> cells;
        threatAnswers(board, other, cells);
        for (int cell : board.fours(side).items())
            if (std::find(cells.begin(), cells.end(), cell) == cells.end())
                cells.push_back(cell);
        std::vector<TScored> scored;
        for (int cell : cells)
            scored.emplace_back(-moveScore(board, cell, side), cell);
        std::sort(scored.begin(), scored.end());
        for (const auto &[score, cell] : scored)
            out.push_back(cell);
        return;
    }
    const std::vector<int> &candidates = board.candidates().items();
    const std::size_t kept =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(width, 0)), candidates.size());
    if (kept > SmallWidth) {
        std::vector<TScored> scored;
        scored.reserve(candidates.size());
        for (int cell : candidates)
            scored.emplace_back(-moveScore(board, cell, side), cell);
        std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept),
                          scored.end());
        for (std::size_t i = 0; i < kept; ++i)
            out.push_back(scored[i].second);
        return;
    }
    // The search's widths are small: the best so far kept in order, most cells rejected by one
    // comparison with the last of them, the rest merged in with no branch to mispredict (a
    // place takes the larger of its neighbour before and the smaller of itself and the cell).
    // A pair is one number, minus the score high and the cell low, which orders as the pair
    // does; the places not yet taken hold one above every pair.
    thread_local std::vector<int> scores;
    moveScores(board, candidates, side, scores);
    std::array<std::int64_t, SmallWidth> best;
    std::fill_n(best.begin(), kept, std::numeric_limits<std::int64_t>::max());
    for (std::size_t i = 0; kept > 0 && i < candidates.size(); ++i) {
        const std::int64_t item =
            static_cast<std::int64_t>(-scores[i]) * (std::int64_t{1} << 32) + candidates[i];
        if (item >= best[kept - 1])
            continue;
        for (std::size_t at = kept - 1; at > 0; --at) {
            const std::int64_t before = best[at - 1];
            const std::int64_t here = best[at] < item ? best[at] : item;
            best[at] = before > here ? before : here;
        }
        best[0] = best[0] < item ? best[0] : item;
    }
    for (std::size_t i = 0; i < kept; ++i)
        out.push_back(static_cast<int>(best[i] & 0xFFFFFFFF));
}

void TMainSearch::widen(int side, std::vector<int> &moves,
                        const std::array<int, 2> *refutations) const
{
    const std::vector<int> &candidates = m_board->candidates().items();
    if (candidates.size() <= moves.size())
        return;
    // Only a cell where either side makes an open three or more, or side makes two lines to
    // fours where refutations are given: a quiet cell the width left out seldom saves a node
    // whose listed cells all lose, and searching every one of them took much of the time the
    // widening costs.
    thread_local std::vector<int> rest;
    generate(*m_board, side, static_cast<int>(candidates.size()), rest);
    for (int cell : rest)
        if ((tactical(*m_board, cell, side) ||
             (refutations && twoLinesToFours(*m_board, cell, side))) &&
            std::find(moves.begin(), moves.end(), cell) == moves.end())
            moves.push_back(cell);
    // Then the cells along the lines where one of the other side's answers that beat the
    // listed moves would make a line one mark short of a four or more: a mark there takes that
    // threat away before it is made.
    if (!refutations)
        return;
    const int other = 1 - side;
    for (int answer : *refutations) {
        if (answer < 0 || answer >= m_board->cellCount() || !m_board->empty(answer))
            continue;
        for (int direction = 0; direction < DirectionCount; ++direction) {
            if (m_board->pattern(answer, direction, other) < ptClosedThree)
                continue;
            for (int steps = -(m_board->runLength() - 1); steps < m_board->runLength(); ++steps) {
                const int cell = m_board->step(answer, direction, steps);
                if (steps != 0 && cell >= 0 && m_board->empty(cell) &&
                    std::find(moves.begin(), moves.end(), cell) == moves.end())
                    moves.push_back(cell);
            }
        }
    }
}

void TMainSearch::order(std::vector<int> &moves, int ply, int first, int side) const
{
    // The table's move, then the killers, then the answer that last refuted the move before,
    // then the rest as generated (best pattern first); sorted by insertion, stably, as the
    // lists are short. The history does not reorder the generated cells (an order by it
    // measured no better): it decides how much a late move is reduced.
    const int before = ply >= 1 ? m_path[static_cast<std::size_t>(ply - 1)] : -1;
    const int answer = before >= 0 ? counter[side][static_cast<std::size_t>(before)] : -1;
    thread_local std::vector<std::pair<long long, int>> keyed;
    keyed.clear();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const int cell = moves[i];
        long long key = static_cast<long long>(i);
        if (cell == killers[static_cast<std::size_t>(ply)][0] ||
            cell == killers[static_cast<std::size_t>(ply)][1])
            key = std::min<long long>(key, -1'000'000 +
                                               (cell == killers[static_cast<std::size_t>(ply)][1]));
        if (cell == answer && key >= 0)
            key = -500'000;
        if (cell == first)
            key = -2'000'000;
        std::size_t at = keyed.size();
        keyed.emplace_back(key, cell);
        for (; at > 0 && key < keyed[at - 1].first; --at)
            keyed[at] = keyed[at - 1];
        keyed[at] = {key, cell};
    }
    for (std::size_t i = 0; i < moves.size(); ++i)
        moves[i] = keyed[i].second;
}

void TMainSearch::reward(int side, int ply, int move, int depth)
{
    const int before = m_path[static_cast<std::size_t>(ply - 1)];
    if (before >= 0)
        counter[side][static_cast<std::size_t>(before)] = move;
    auto &pair = killers[static_cast<std::size_t>(ply)];
    if (pair[0] != move) {
        pair[1] = pair[0];
        pair[0] = move;
    }
    int &h = history[side][static_cast<std::size_t>(move)];
    h = std::min(h + depth * depth, 1 << 20);
}

TMainSearch::TResult TMainSearch::run(TBoard &board, TTranspositionTable &table,
                                      TThreatSearch &threats, TSearchClock &clock,
                                      const TLevelPlan &plan, int side, std::vector<int> moves,
                                      int firstDepth)
{
    m_board = &board;
    m_table = &table;
    m_threats = &threats;
    m_clock = &clock;
    m_plan = &plan;
    // The cells that refuted moves a move ago mostly still do, so their history is kept at half
    // its weight while the game goes on; a board with no more marks than the last search's is
    // another game (or moves were taken back), which starts from none.
    const bool sameGame = board.marks() > m_marksAtLastRun &&
                          history[0].size() == static_cast<std::size_t>(board.cellCount());
    m_marksAtLastRun = board.marks();
    for (auto &h : history) {
        if (sameGame)
            for (int &weight : h)
                weight /= 2;
        else
            h.assign(static_cast<std::size_t>(board.cellCount()), 0);
    }
    for (auto &pair : killers)
        pair = {-1, -1};
    // The answers are kept as the history is, and start from none in another game (the same
    // game means a history of this board's size, which the run before gave the answers too).
    if (!sameGame)
        for (auto &answers : counter)
            answers.assign(static_cast<std::size_t>(board.cellCount()), -1);
    m_path.fill(-1);
    movesAt.resize(MaxPly + 1);
    TResult result;
    result.Move = moves.front();
    m_rootScores.clear();
    int previousBest = -1;
    int previousScore = 0;
    for (int depth = firstDepth; depth <= plan.MaxDepth; ++depth) {
        m_rootDepth = depth;
        int alpha = -WinScore - 1;
        const int beta = WinScore + 1;
        int best = -1;
        std::vector<std::pair<int, int>> scored;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const int cell = moves[i];
            m_path[0] = cell;
            board.put(cell, side);
            int score;
            if (i == 0) {
                score = -negamax(depth - 1, -beta, -alpha, 1 - side, 1);
            } else {
                score = -negamax(depth - 1, -alpha - 1, -alpha, 1 - side, 1);
                if (score > alpha && !clock.aborted())
                    score = -negamax(depth - 1, -beta, -alpha, 1 - side, 1);
            }
            board.take(cell);
            if (clock.aborted())
                break;
            scored.emplace_back(score, cell);
            if (score > alpha) {
                alpha = score;
                best = cell;
            }
        }
        if (clock.aborted() || best < 0) {
            // An iteration cut short still counts when its first (the previous best) move
            // was searched and another proved better.
            if (best >= 0 && best != result.Move && alpha > result.Score) {
                result.Move = best;
                result.Score = alpha;
            }
            break;
        }
        result.Move = best;
        result.Score = alpha;
        result.Depth = depth;
        std::stable_sort(scored.begin(), scored.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        m_rootScores = scored;
        for (std::size_t i = 0; i < scored.size(); ++i)
            moves[i] = scored[i].second;
        if (std::abs(alpha) > WinScore - DecidedMargin)
            break; // decided either way
        const bool critical = depth > 2 && (best != previousBest || alpha < previousScore - 60);
        previousBest = best;
        previousScore = alpha;
        if (!clock.nextDepthFits(critical))
            break;
    }
    return result;
}

int TMainSearch::leaf(int side, int ply)
{
    if (m_plan->LeafVcf > 0 && !m_board->fours(side).empty()) {
        const int first = m_threats->solve(*m_board, *m_clock, side, TThreatSearch::FoursOnly,
                                           m_plan->LeafVcf, 400);
        if (m_clock->aborted())
            return 0;
        if (first >= 0)
            return WinScore - ply - 2 * m_threats->length() - 1;
    }
    return evaluate(*m_board, side);
}

// A node that several of its first moves refute at a shallower depth in the null window
// (-beta, -beta + 1) most likely has a refutation at its own depth too: it fails high
// without the full search.
bool TMainSearch::multiCut(int depth, int beta, int side, int ply, const std::vector<int> &moves)
{
    int cuts = 0;
    for (std::size_t i = 0; i < std::min(MultiCutMoves, moves.size()); ++i) {
        const int cell = moves[i];
        m_path[static_cast<std::size_t>(ply)] = cell;
        m_board->put(cell, side);
        const int score = -negamax(depth - MultiCutReduction, -beta, -beta + 1, 1 - side, ply + 1);
        m_board->take(cell);
        if (m_clock->aborted())
            return false;
        if (score >= beta && ++cuts >= MultiCutFailHighs)
            return true;
    }
    return false;
}

int TMainSearch::negamax(int depth, int alpha, int beta, int side, int ply)
{
    if (m_clock->tick())
        return 0;
    const int other = 1 - side;
    if (!m_board->wins(side).empty())
        return WinScore - ply;
    const TCellSet &threatsToUs = m_board->wins(other);
    if (threatsToUs.size() >= 2)
        return -(WinScore - ply - 1);
    if (m_board->marks() >= m_board->cellCount())
        return 0;
    if (threatsToUs.size() == 1) {
        // The one block; no ply is spent on it.
        const int block = threatsToUs.items().front();
        // (The ply is checked further on; a chain of blocks may run past it.)
        if (ply <= MaxPly)
            m_path[static_cast<std::size_t>(ply)] = block;
        // At the horizon the block leaves no win in one unless it makes a four itself, and
        // the child is only evaluated, as a light mark allows (see below).
        const bool light = depth <= 0 && beta - alpha == 1 && m_plan->LeafVcf == 0 &&
                           m_board->best(block, side) < ptFour;
        if (light)
            m_board->putLight(block, side);
        else
            m_board->put(block, side);
        const int score = -negamax(depth, -beta, -alpha, other, ply + 1);
        if (light)
            m_board->takeLight(block);
        else
            m_board->take(block);
        return score;
    }
    if (doubleFourThreat(*m_board, side))
        return WinScore - ply - 2;
    if (twoThreatsWin(*m_board, side))
        return WinScore - ply - 4;
    // On the principal variation the few answers to a threat of two wins (an open three, a
    // cell of two fours) are searched as deep as the threat was: a chain of threats is followed
    // to its end rather than cut off by the horizon, while the line stays within half again the
    // iteration's depth. Elsewhere a null window tests the line at its nominal depth: extended
    // there too, a depth took two to three times the positions.
    if (m_plan->Extensions && beta - alpha > 1 && ply + depth < m_rootDepth * 3 / 2 &&
        doubleFourThreat(*m_board, other))
        ++depth;
    if (depth <= 0 || ply >= MaxPly)
        return leaf(side, ply);

    const std::uint64_t key = m_board->hash() ^ SideKey[side];
    int first = -1;
    if (const auto entry = m_table->find(key)) {
        first = entry->Move == TTranspositionTable::NoMove ? -1 : entry->Move;
        if (entry->Depth >= depth) {
            const int stored = fromTable(entry->Score, ply);
            if (entry->Bound == TTranspositionTable::Exact ||
                (entry->Bound == TTranspositionTable::Lower && stored >= beta) ||
                (entry->Bound == TTranspositionTable::Upper && stored <= alpha))
                return stored;
        }
    }

    std::vector<int> &moves = movesAt[static_cast<std::size_t>(ply)];
    // Fewer cells near the horizon, where a late one seldom changes the result.
    const int width = m_plan->Reductions ? std::min(m_plan->Width, 4 + 2 * depth) : m_plan->Width;
    if (first >= 0 && (first >= m_board->cellCount() || !m_board->empty(first)))
        first = -1;
    // Off the principal variation, deep enough, with no threat of two wins to answer and no
    // decided bound, the node first tries the multi-cut on its listed moves.
    const bool tryMultiCut = m_plan->MultiCut && depth >= MultiCutDepth && beta - alpha == 1 &&
                             std::abs(beta) < WinScore - DecidedMargin &&
                             !doubleFourThreat(*m_board, other);
    // The table's move, which the order puts first, is searched before the rest are chosen:
    // most searches end with it. (Without a threat to answer the list is empty only with no
    // candidates.)
    bool listed = first < 0 || width <= 0 || doubleFourThreat(*m_board, other) || tryMultiCut;
    const auto list = [&] {
        generate(*m_board, side, width, moves);
        if (first >= 0 && !moves.empty() &&
            std::find(moves.begin(), moves.end(), first) == moves.end())
            moves.insert(moves.begin(), first);
        order(moves, ply, first, side);
    };
    if (listed) {
        list();
        if (moves.empty())
            return evaluate(*m_board, side);
    } else {
        if (m_board->candidates().empty())
            return evaluate(*m_board, side);
        moves.assign(1, first);
    }
    // The children generate theirs at deeper plies, so this list stays as it is.
    const std::vector<int> &tried = moves;
    if (tryMultiCut) {
        if (multiCut(depth, beta, side, ply, tried))
            return beta;
        if (m_clock->aborted())
            return 0;
    }

    const int alphaAtStart = alpha;
    const bool pv = beta - alpha > 1;
    int best = std::numeric_limits<int>::min() + 1;
    int bestMove = -1;
    bool widened = false;
    // On the principal variation, the first two answers that beat our moves, for the widening.
    std::array<int, 2> refutations{-1, -1};
    for (std::size_t i = 0; i < tried.size(); ++i) {
        const int cell = tried[i];
        const bool sharp = tactical(*m_board, cell, side);
        m_table->prefetch(m_board->hash() ^ cellKey(cell, side) ^ SideKey[other]);
        m_path[static_cast<std::size_t>(ply)] = cell;
        // A child at the horizon in a null window (no extension there) with no win in one for
        // either side (neither had one, and this mark makes no four) and no look for fours
        // only reads the counts and the sets: the board's light mark keeps those, not the
        // cells' classes, and the child is evaluated for less.
        const bool light =
            depth == 1 && !pv && m_plan->LeafVcf == 0 && m_board->best(cell, side) < ptFour;
        if (light)
            m_board->putLight(cell, side);
        else
            m_board->put(cell, side);
        int score;
        if (i == 0) {
            score = -negamax(depth - 1, -beta, -alpha, other, ply + 1);
        } else {
            // Less on the principal variation, more for a cell that never cut a search off.
            int reduction = 0;
            if (m_plan->Reductions && depth >= 3 && i >= 2 && !sharp) {
                reduction = lateReduction(depth, i);
                if (pv)
                    --reduction;
                if (history[side][static_cast<std::size_t>(cell)] == 0)
                    ++reduction;
                reduction = std::clamp(reduction, 0, depth - 2);
            }
            score = -negamax(depth - 1 - reduction, -alpha - 1, -alpha, other, ply + 1);
            if (score > alpha && reduction > 0 && !m_clock->aborted())
                score = -negamax(depth - 1, -alpha - 1, -alpha, other, ply + 1);
            if (score > alpha && score < beta && !m_clock->aborted())
                score = -negamax(depth - 1, -beta, -alpha, other, ply + 1);
        }
        if (pv && score < -(WinScore - DecidedMargin) && !m_clock->aborted() &&
            refutations[1] < 0) {
            if (const auto entry = m_table->find(m_board->hash() ^ SideKey[other]);
                entry && entry->Move != TTranspositionTable::NoMove &&
                entry->Move != refutations[0]) {
                refutations[refutations[0] < 0 ? 0 : 1] = entry->Move;
            }
        }
        if (light)
            m_board->takeLight(cell);
        else
            m_board->take(cell);
        if (m_clock->aborted())
            return 0;
        if (score > best) {
            best = score;
            bestMove = cell;
        }
        if (score > alpha)
            alpha = score;
        if (alpha >= beta) {
            reward(side, ply, cell, depth);
            break;
        }
        if (!listed) {
            list();
            listed = true;
        }
        // Every listed move loses: a cell the width left out may still hold, so the rest of the
        // candidates that make or stop an open three or more are tried (late ones searched
        // shallower first, as any late move) before the loss is returned or kept in the table
        // as proved. On the principal variation, whose result the root plays, so are those that
        // make two lines to fours and the cells on the lines of the other side's winning
        // answers: without them it called wins that a cell left out refuted, and stopped
        // deepening. Against a threat of two wins the list already holds every answer.
        if (i + 1 == tried.size() && !widened && best < -(WinScore - DecidedMargin) &&
            !doubleFourThreat(*m_board, other)) {
            widened = true;
            widen(side, moves, pv ? &refutations : nullptr);
        }
    }
    m_table->store(key, toTable(best, ply), bestMove, depth,
                   best <= alphaAtStart ? TTranspositionTable::Upper
                   : best >= beta       ? TTranspositionTable::Lower
                                        : TTranspositionTable::Exact);
    return best;
}
