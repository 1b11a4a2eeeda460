#include "EngineSearch.h"

#include "EngineEvaluation.h"

#include <algorithm>
#include <limits>

namespace {

constexpr std::uint64_t SideKey[2] = {0x510E527FADE682D1ull, 0x9B05688C2B3E6C1Full};

// Forced results are kept in the table by their distance from the position, not the root.
int ToTable(int Score, int Ply)
{
    if (Score > WinScore - DecidedMargin)
        return Score + Ply;
    if (Score < -(WinScore - DecidedMargin))
        return Score - Ply;
    return Score;
}
int FromTable(int Score, int Ply)
{
    if (Score > WinScore - DecidedMargin)
        return Score - Ply;
    if (Score < -(WinScore - DecidedMargin))
        return Score + Ply;
    return Score;
}

bool DoubleFourThreat(const TBoard &Board, int Side)
{
    for (int cell : Board.Fours(Side).Items())
        if (Board.DoubleFour(cell, Side))
            return true;
    return false;
}

} // namespace

void TMainSearch::Generate(const TBoard &Board, int Side, int Width, std::vector<int> &Out)
{
    Out.clear();
    const int other = 1 - Side;
    std::vector<std::pair<int, int>> scored;
    if (DoubleFourThreat(Board, other)) {
        // Only a cell of the threat's lines stops it, or a four of our own that wins time.
        for (int cell : Board.Fours(other).Items())
            scored.emplace_back(-MoveScore(Board, cell, Side), cell);
        for (int cell : Board.Fours(Side).Items())
            if (!Board.Fours(other).Contains(cell))
                scored.emplace_back(-MoveScore(Board, cell, Side), cell);
        std::sort(scored.begin(), scored.end());
        for (const auto &[score, cell] : scored)
            Out.push_back(cell);
        return;
    }
    scored.reserve(static_cast<std::size_t>(Board.Candidates().Size()));
    for (int cell : Board.Candidates().Items())
        scored.emplace_back(-MoveScore(Board, cell, Side), cell);
    const std::size_t width = std::min<std::size_t>(static_cast<std::size_t>(Width), scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(width),
                      scored.end());
    for (std::size_t i = 0; i < width; ++i)
        Out.push_back(scored[i].second);
}

void TMainSearch::Order(std::vector<int> &Moves, int Side, int Ply, int First) const
{
    // The table's move, then the killers, then the rest as generated (best pattern first),
    // history breaking near ties.
    std::vector<std::pair<long long, int>> keyed;
    keyed.reserve(Moves.size());
    for (std::size_t i = 0; i < Moves.size(); ++i) {
        const int cell = Moves[i];
        long long key = static_cast<long long>(i) * 4096 -
                        std::min(history[Side][static_cast<std::size_t>(cell)], 2000);
        if (cell == killers[static_cast<std::size_t>(Ply)][0] ||
            cell == killers[static_cast<std::size_t>(Ply)][1])
            key = std::min<long long>(key, -1'000'000 +
                                               (cell == killers[static_cast<std::size_t>(Ply)][1]));
        if (cell == First)
            key = -2'000'000;
        keyed.emplace_back(key, cell);
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i < Moves.size(); ++i)
        Moves[i] = keyed[i].second;
}

void TMainSearch::Reward(int Side, int Ply, int Move, int Depth)
{
    auto &pair = killers[static_cast<std::size_t>(Ply)];
    if (pair[0] != Move) {
        pair[1] = pair[0];
        pair[0] = Move;
    }
    int &h = history[Side][static_cast<std::size_t>(Move)];
    h = std::min(h + Depth * Depth, 1 << 20);
}

TMainSearch::TResult TMainSearch::Run(TBoard &Board, TTranspositionTable &Table,
                                      TThreatSearch &Threats, TSearchClock &Clock,
                                      const TLevelPlan &Plan, int Side, std::vector<int> Moves)
{
    board = &Board;
    table = &Table;
    threats = &Threats;
    clock = &Clock;
    plan = &Plan;
    for (auto &h : history) {
        h.assign(static_cast<std::size_t>(Board.CellCount()), 0);
    }
    for (auto &pair : killers)
        pair = {-1, -1};
    movesAt.resize(MaxPly + 1);
    TResult result;
    result.Move = Moves.front();
    rootScores.clear();
    int previousBest = -1;
    int previousScore = 0;
    for (int depth = 1; depth <= Plan.MaxDepth; ++depth) {
        int alpha = -WinScore - 1;
        const int beta = WinScore + 1;
        int best = -1;
        std::vector<std::pair<int, int>> scored;
        for (std::size_t i = 0; i < Moves.size(); ++i) {
            const int cell = Moves[i];
            Board.Put(cell, Side);
            int score;
            if (i == 0) {
                score = -Negamax(depth - 1, -beta, -alpha, 1 - Side, 1);
            } else {
                score = -Negamax(depth - 1, -alpha - 1, -alpha, 1 - Side, 1);
                if (score > alpha && !Clock.Aborted())
                    score = -Negamax(depth - 1, -beta, -alpha, 1 - Side, 1);
            }
            Board.Take(cell);
            if (Clock.Aborted())
                break;
            scored.emplace_back(score, cell);
            if (score > alpha) {
                alpha = score;
                best = cell;
            }
        }
        if (Clock.Aborted() || best < 0) {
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
        rootScores = scored;
        for (std::size_t i = 0; i < scored.size(); ++i)
            Moves[i] = scored[i].second;
        if (std::abs(alpha) > WinScore - DecidedMargin)
            break; // decided either way
        const bool critical = depth > 2 && (best != previousBest || alpha < previousScore - 60);
        previousBest = best;
        previousScore = alpha;
        if (!Clock.NextDepthFits(critical))
            break;
    }
    return result;
}

int TMainSearch::Leaf(int Side, int Ply)
{
    if (plan->LeafVcf > 0 && !board->Fours(Side).Empty()) {
        const int first =
            threats->Solve(*board, *clock, Side, TThreatSearch::FoursOnly, plan->LeafVcf, 400);
        if (clock->Aborted())
            return 0;
        if (first >= 0)
            return WinScore - Ply - 2 * threats->Length() - 1;
    }
    return Evaluate(*board, Side);
}

int TMainSearch::Negamax(int Depth, int Alpha, int Beta, int Side, int Ply)
{
    if (clock->Tick())
        return 0;
    const int other = 1 - Side;
    if (!board->Wins(Side).Empty())
        return WinScore - Ply;
    const TCellSet &threatsToUs = board->Wins(other);
    if (threatsToUs.Size() >= 2)
        return -(WinScore - Ply - 1);
    if (board->Marks() >= board->CellCount())
        return 0;
    if (threatsToUs.Size() == 1) {
        // The one block; no ply is spent on it.
        const int block = threatsToUs.Items().front();
        board->Put(block, Side);
        const int score = -Negamax(Depth, -Beta, -Alpha, other, Ply + 1);
        board->Take(block);
        return score;
    }
    if (DoubleFourThreat(*board, Side))
        return WinScore - Ply - 2;
    if (Depth <= 0 || Ply >= MaxPly)
        return Leaf(Side, Ply);

    const std::uint64_t key = board->Hash() ^ SideKey[Side];
    int first = -1;
    if (const auto *entry = table->Find(key)) {
        first = entry->Move == TTranspositionTable::NoMove ? -1 : entry->Move;
        if (entry->Depth >= Depth) {
            const int stored = FromTable(entry->Score, Ply);
            if (entry->Bound == TTranspositionTable::Exact ||
                (entry->Bound == TTranspositionTable::Lower && stored >= Beta) ||
                (entry->Bound == TTranspositionTable::Upper && stored <= Alpha))
                return stored;
        }
    }

    std::vector<int> &moves = movesAt[static_cast<std::size_t>(Ply)];
    Generate(*board, Side, plan->Width, moves);
    if (moves.empty())
        return Evaluate(*board, Side);
    if (first >= 0 && (first >= board->CellCount() || !board->Empty(first)))
        first = -1;
    if (first >= 0 && std::find(moves.begin(), moves.end(), first) == moves.end())
        moves.insert(moves.begin(), first);
    Order(moves, Side, Ply, first);
    // The children regenerate the lists at deeper plies; this one's cells are kept apart.
    const std::vector<int> tried = moves;

    const int alphaAtStart = Alpha;
    int best = std::numeric_limits<int>::min() + 1;
    int bestMove = -1;
    for (std::size_t i = 0; i < tried.size(); ++i) {
        const int cell = tried[i];
        const bool tactical =
            board->Best(cell, Side) >= ptOpenThree || board->Best(cell, other) >= ptOpenThree;
        board->Put(cell, Side);
        int score;
        if (i == 0) {
            score = -Negamax(Depth - 1, -Beta, -Alpha, other, Ply + 1);
        } else {
            int reduction = 0;
            if (plan->Reductions && Depth >= 3 && i >= 3 && !tactical)
                reduction = i >= 8 ? 2 : 1;
            score = -Negamax(Depth - 1 - reduction, -Alpha - 1, -Alpha, other, Ply + 1);
            if (score > Alpha && reduction > 0 && !clock->Aborted())
                score = -Negamax(Depth - 1, -Alpha - 1, -Alpha, other, Ply + 1);
            if (score > Alpha && score < Beta && !clock->Aborted())
                score = -Negamax(Depth - 1, -Beta, -Alpha, other, Ply + 1);
        }
        board->Take(cell);
        if (clock->Aborted())
            return 0;
        if (score > best) {
            best = score;
            bestMove = cell;
        }
        if (score > Alpha)
            Alpha = score;
        if (Alpha >= Beta) {
            Reward(Side, Ply, cell, Depth);
            break;
        }
    }
    table->Store(key, ToTable(best, Ply), bestMove, Depth,
                 best <= alphaAtStart ? TTranspositionTable::Upper
                 : best >= Beta       ? TTranspositionTable::Lower
                                      : TTranspositionTable::Exact);
    return best;
}
