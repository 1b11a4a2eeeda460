#include "Engine.h"

#include "EngineBook.h"
#include "EngineEvaluation.h"
#include "EngineLevels.h"

#include <algorithm>
#include <random>
#include <system_error>
#include <thread>

namespace {

// Positions a second the thinking time is planned for.
constexpr std::int64_t PositionsPerMillisecond = 400;

// The largest board where the first mover of five in a row at level 5 ranks blocks at their
// full worth (measured on 15 x 15 and 20 x 20).
constexpr int FullBlocksSizeMax = 15;

// Of TBoard::step's directions, the first two run along a row or a column, the other two are
// the diagonals.
constexpr int StraightDirections = 2;

int sideOf(TFieldValue mark)
{
    return mark == fv_X ? 0 : 1;
}

// What a helper thread may take beside the table: its board, threat tables and stack.
constexpr int HelperMegabytes = 4;

std::atomic<int> defaultMemoryMegabytes{DefaultMemoryMegabytes};
std::atomic<int> defaultThreads{DefaultThreads};

// Whether side, to move, has fewer marks on the board than the other: the other moved first.
bool movedSecond(const TBoard &board, int side)
{
    int own = 0;
    int theirs = 0;
    for (int cell = 0; cell < board.cellCount(); ++cell)
        if (!board.empty(cell))
            ++(board.at(cell) == side + 1 ? own : theirs);
    return own < theirs;
}

std::uint32_t jitter(std::uint32_t seed, int cell)
{
    std::uint64_t value =
        (static_cast<std::uint64_t>(seed) << 32) ^ static_cast<std::uint64_t>(cell);
    value = (value ^ (value >> 33)) * 0xFF51AFD7ED558CCDull;
    value = (value ^ (value >> 33)) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>(value >> 32);
}

} // namespace

TEngine::TEngine(const TGameSettings &Settings, int level, std::uint32_t seed)
    : m_settings(Settings), m_level(std::clamp(level, LowestLevel, HighestLevel)), m_seed(seed),
      size(Settings.FieldSize), cellCount(size * size),
      memoryMegabytes(defaultMemoryMegabytes.load()), threads(defaultThreads.load())
{
    InitField(m_field, size);
    const int run = Settings.WinLength;
    if (run >= TBoard::RunMin && run <= TBoard::RunMax && run <= size && size <= TBoard::SizeMax)
        core.emplace(TCore{TBoard(size, run), {}, {}, {}});
    else
        plain.emplace(Settings, level, seed);
}

void TEngine::setDefaultMemoryLimit(int megabytes)
{
    defaultMemoryMegabytes = megabytes;
}

void TEngine::setDefaultThreads(int count)
{
    defaultThreads = std::max(1, count);
}

bool TEngine::set(int X, int Y, TFieldValue value)
{
    if (X < 0 || Y < 0 || X >= size || Y >= size)
        return false;
    TFieldValue &cell = m_field[static_cast<std::size_t>(X)][static_cast<std::size_t>(Y)];
    if (value != fv_X && value != fv_0)
        value = fv_None;
    if (cell == value)
        return true;
    if (plain)
        plain->set(X, Y, value);
    const int index = X * size + Y;
    if (cell != fv_None) {
        --marks;
        if (core)
            core->Board.take(index);
    }
    if (value != fv_None) {
        ++marks;
        if (core)
            core->Board.put(index, sideOf(value));
    }
    cell = value;
    return true;
}

std::uint8_t TEngine::winner() const
{
    return FindWinner(m_field, m_settings);
}

std::optional<TThought> TEngine::think(TFieldValue mark, std::chrono::milliseconds budget,
                                       const std::atomic<bool> *stop, std::int64_t positionLimit)
{
    if (full())
        return std::nullopt;
    if (plain)
        return plain->think(mark, budget, stop, positionLimit);
    TSearchClock clock(budget, stop, positionLimit);
    const int side = sideOf(mark);
    // At full strength on five in a row the other side's lines count at their full worth beside
    // our own threats. The first mover keeps four fifths on boards larger than 15 a side, where
    // the full worth lost games that four fifths won (the sizes between were not measured). The
    // second mover counts them in full on every board: at three fifths, answering the first
    // mover's lead with threats of its own, it held fewer games against a strong engine.
    const bool fullFive = m_level == HighestLevel && core->Board.runLength() == 5;
    const bool blocksInFull = fullFive && (movedSecond(core->Board, side) ||
                                           core->Board.size() <= FullBlocksSizeMax);
    core->Board.setDefenceFifths(blocksInFull ? 5 : 4);
    TDecision decision;
    if (!(openingMove(decision) || winAtOnce(side, decision) || blockAtOnce(side, decision) ||
          fromBook(side, decision) || winByThreats(side, clock, decision))) {
        clock.resume();
        mainSearch(side, rootMoves(side, clock), clock, decision);
    }
    TThought thought;
    thought.Move = {decision.Cell / size, decision.Cell % size};
    thought.Score = decision.Score;
    thought.Depth = decision.Depth;
    thought.Forced = decision.Forced;
    thought.Nodes = clock.nodes();
    thought.Spent = clock.spent();
    return thought;
}

std::int64_t TEngine::expectedPositions(const TSearchClock &clock) const
{
    if (clock.limit() > 0)
        return clock.limit();
    return std::max<std::int64_t>(1, clock.budget().count()) * PositionsPerMillisecond;
}

// The first mark goes to the middle, a beginner's anywhere near it.
bool TEngine::openingMove(TDecision &decision) const
{
    if (marks > 0)
        return false;
    int x = size / 2;
    int y = size / 2;
    if (planOf(m_level).Noise > 0 && size > 4) {
        std::mt19937 random(m_seed);
        std::uniform_int_distribution<int> shift(-1, 1);
        x += shift(random);
        y += shift(random);
    }
    decision.Cell = x * size + y;
    return true;
}

// At full strength the first marks of five in a row may come from the book.
bool TEngine::fromBook(int side, TDecision &decision) const
{
    if (m_level != HighestLevel)
        return false;
    decision.Cell = bookMove(core->Board, side);
    return decision.Cell >= 0;
}

// A cell that completes a run, as FindWinner judges it (a run of the other side's already on
// the board may overrule some).
bool TEngine::winAtOnce(int side, TDecision &decision)
{
    std::vector<int> wins = core->Board.wins(side).items();
    std::sort(wins.begin(), wins.end());
    const TFieldValue mark = side == 0 ? fv_X : fv_0;
    for (int cell : wins) {
        const int x = cell / size;
        const int y = cell % size;
        m_field[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = mark;
        const bool won = FindWinner(m_field, m_settings) == mark;
        m_field[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = fv_None;
        if (won) {
            decision = {cell, WinScore, 1, true};
            return true;
        }
    }
    return false;
}

// The other side's win in one is blocked; of two, the better placed block is the only hope.
bool TEngine::blockAtOnce(int side, TDecision &decision) const
{
    const TBoard &board = core->Board;
    const auto &threats = board.wins(1 - side).items();
    if (threats.empty())
        return false;
    int best = -1;
    int bestScore = 0;
    for (int cell : threats) {
        const int score = moveScore(board, cell, side);
        if (best < 0 || score > bestScore || (score == bestScore && cell < best)) {
            best = cell;
            bestScore = score;
        }
    }
    decision = {best, threats.size() == 1 ? 0 : -(WinScore - 2), 0, threats.size() == 1};
    return true;
}

// A forced win by fours, then by fours and threes, for the side to move.
bool TEngine::winByThreats(int side, TSearchClock &clock, TDecision &decision)
{
    const TLevelPlan &plan = planOf(m_level);
    const std::int64_t expected = expectedPositions(clock);
    core->Threats.newMove();
    if (plan.VcfDepth > 0) {
        const int first =
            core->Threats.solve(core->Board, clock, side, TThreatSearch::FoursOnly, plan.VcfDepth,
                                std::max<std::int64_t>(expected / 4, 5000));
        if (first >= 0) {
            decision = {first, WinScore - 2 * core->Threats.length(), 0, false};
            return true;
        }
    }
    if (plan.VctDepth > 0) {
        // Up to a third of the positions planned for the move: a win by threes found now is
        // worth more than the main search's depth, which seldom sees one as long.
        clock.resume();
        const int first =
            core->Threats.solve(core->Board, clock, side, TThreatSearch::FoursAndThrees,
                                plan.VctDepth, std::max<std::int64_t>(expected / 3, 2000));
        if (first >= 0) {
            decision = {first, WinScore - 2 * core->Threats.length(), 0, false};
            return true;
        }
    }
    return false;
}

// The cells the main search starts from, best first: when the other side has a forced win
// should it move now, only the cells after which it has none (if there are any).
std::vector<int> TEngine::rootMoves(int side, TSearchClock &clock)
{
    const TLevelPlan &plan = planOf(m_level);
    TBoard &board = core->Board;
    TThreatSearch &threats = core->Threats;
    const int other = 1 - side;
    std::vector<int> all;
    TMainSearch::generate(board, side, board.cellCount(), all);
    // Cells of equal promise are tried in an order of the game's own, so that games vary from
    // one seed to another and repeat for the same one.
    std::vector<std::pair<std::pair<int, std::uint32_t>, int>> keyed;
    for (int cell : all)
        keyed.push_back({{-moveScore(board, cell, side), jitter(m_seed, cell)}, cell});
    std::sort(keyed.begin(), keyed.end());
    all.clear();
    for (const auto &entry : keyed)
        all.push_back(entry.second);
    if (all.empty()) {
        // No mark near any cell of the board can happen only on a board full but for far
        // cells; take the first empty one.
        for (int cell = 0; cell < board.cellCount(); ++cell)
            if (board.empty(cell)) {
                all.push_back(cell);
                break;
            }
        return all;
    }
    if (board.marks() == 1 && board.runLength() == 5 && plan.Noise == 0) {
        // Against a lone first mark of five in a row the reply stands next to it in its row or
        // column: a reply a cell or more away leaves the first mover a freer hand, a diagonal
        // one lost more games than the straight ones did, and the search cannot yet tell these
        // cells apart.
        std::vector<int> near;
        for (int cell : all)
            for (int d = 0; d < StraightDirections; ++d)
                for (int sign = -1; sign <= 1; sign += 2) {
                    const int next = board.step(cell, d, sign);
                    if (next >= 0 && !board.empty(next))
                        near.push_back(cell);
                }
        if (!near.empty())
            return near;
    }
    const std::int64_t expected = expectedPositions(clock);
    // A move that leaves the other side a forced win is refused. A quick look at each cell
    // finds most of those (nine in ten, in games against a strong engine); the cells that pass
    // are looked at again, longer, best first, while the time allows, since the few that
    // really hold are hidden among others whose loss takes longer to find.
    const auto guard = [&](TThreatSearch::TMode mode, int depth, std::int64_t cap,
                           std::int64_t longCap, std::int64_t longBudget) {
        clock.resume();
        if (threats.solve(board, clock, other, mode, depth, cap) < 0)
            return;
        const auto loses = [&](int cell, std::int64_t positions) {
            board.put(cell, side);
            const bool lost = threats.solve(board, clock, other, mode, depth, positions) >= 0;
            board.take(cell);
            return lost;
        };
        std::vector<int> passed;
        for (int cell : all) {
            const bool lost = loses(cell, cap / 4);
            if (clock.aborted())
                break;
            if (!lost)
                passed.push_back(cell);
            if (static_cast<int>(passed.size()) >= plan.RootWidth)
                break;
        }
        clock.resume();
        std::vector<int> held;
        const std::int64_t longEnd = clock.nodes() + longBudget;
        std::size_t looked = 0;
        for (; longCap > 0 && looked < passed.size() && clock.nodes() + longCap <= longEnd;
             ++looked) {
            const bool lost = loses(passed[looked], longCap);
            if (clock.aborted())
                break;
            if (!lost)
                held.push_back(passed[looked]);
        }
        clock.resume();
        // The cells not looked at again are kept only if none of the others held.
        if (held.empty())
            held.assign(passed.begin() + static_cast<std::ptrdiff_t>(looked), passed.end());
        if (!held.empty())
            all = held;
    };
    if (plan.Guard)
        guard(TThreatSearch::FoursOnly, plan.VcfDepth, std::max<std::int64_t>(expected / 40, 500),
              0, 0);
    if (plan.GuardThrees)
        guard(TThreatSearch::FoursAndThrees, plan.VctDepth,
              std::max<std::int64_t>(expected / 40, 500), expected / 16, expected / 4);
    if (static_cast<int>(all.size()) > plan.RootWidth)
        all.resize(static_cast<std::size_t>(plan.RootWidth));
    return all;
}

void TEngine::mainSearch(int side, std::vector<int> roots, TSearchClock &clock, TDecision &decision)
{
    const TLevelPlan &plan = planOf(m_level);
    // The table is made (or grown) only for a move that needs the main search; the rest of the
    // program (the toolkit, the threat tables, the line classes, the helpers' copies) stays
    // within the other part.
    const int helperCount = threads - 1;
    core->Table.prepare(
        static_cast<std::size_t>(expectedPositions(clock)) * 4,
        std::size_t(std::max(1, memoryMegabytes * 7 / 8 - 16 - helperCount * HelperMegabytes))
            << 20);
    // Lazy SMP: each helper searches the same roots on its own board into the shared table, half
    // of them a depth ahead of the thinking thread, so that they fill the table with what the
    // thinking thread is about to need; timing makes the rest part ways.
    while (static_cast<int>(helpers.size()) < helperCount)
        helpers.push_back({core->Board, {}, {}});
    std::atomic<bool> decided{false};
    std::vector<TSearchClock> clocks;
    clocks.reserve(static_cast<std::size_t>(helperCount));
    std::vector<std::thread> workers;
    for (int i = 0; i < helperCount; ++i) {
        THelper &helper = helpers[static_cast<std::size_t>(i)];
        helper.Board = core->Board;
        clocks.push_back(clock.helper(&decided));
        TSearchClock &helperClock = clocks.back();
        const int firstDepth = 1 + (i + 1) % 2;
        try {
            workers.emplace_back([&helper, &helperClock, &plan, this, side, &roots, firstDepth] {
                helper.Search.run(helper.Board, core->Table, helper.Threats, helperClock, plan,
                                  side, roots, firstDepth);
            });
        } catch (const std::system_error &) {
            break; // no more threads to be had: fewer helpers
        }
    }
    // A move is critical from the start when the other side threatens two wins at once (an
    // open three, or two lines of fours through one cell).
    const TBoard &board = core->Board;
    for (int cell : board.fours(1 - side).items())
        if (board.doubleFour(cell, 1 - side)) {
            clock.setUrgent();
            break;
        }
    clock.beginDepths();
    const TMainSearch::TResult result =
        core->Search.run(core->Board, core->Table, core->Threats, clock, plan, side, roots);
    decided = true;
    for (std::thread &worker : workers)
        worker.join();
    for (const TSearchClock &helperClock : clocks)
        clock.addNodes(helperClock.nodes());
    decision = {result.Move, result.Score, result.Depth, roots.size() == 1};
    if (plan.Noise > 0) {
        // A beginner takes any of its first few ideas that does not lose at once.
        std::vector<int> fair;
        for (const auto &[score, cell] : core->Search.rootScores())
            if (static_cast<int>(fair.size()) < plan.Noise && score > -(WinScore - DecidedMargin))
                fair.push_back(cell);
        if (!fair.empty()) {
            std::mt19937 random(m_seed ^ static_cast<std::uint32_t>(core->Board.hash()));
            decision.Cell =
                fair[std::uniform_int_distribution<std::size_t>(0, fair.size() - 1)(random)];
        }
    }
}
