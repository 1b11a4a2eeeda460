#include "EngineThreats.h"

#include "EngineEvaluation.h"

#include <algorithm>

namespace {

constexpr std::size_t SolvedEntries = std::size_t{1} << 18;
constexpr std::uint64_t AttackerKey[2] = {0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull};
constexpr std::uint64_t DefenceKey = 0x3C6EF372FE94F82Bull;

} // namespace

int TThreatSearch::solve(TBoard &board, TSearchClock &clock, int attacker, TMode mode, int maxDepth,
                         std::int64_t positionCap)
{
    m_board = &board;
    m_clock = &clock;
    m_mode = mode;
    capEnd = clock.nodes() + positionCap;
    // The table grows with the positions a search may visit, up to its full size.
    std::size_t entries = 4096;
    while (entries < SolvedEntries && static_cast<std::int64_t>(entries) < positionCap)
        entries *= 2;
    if (solved[m_mode].size() < entries)
        solved[m_mode].assign(entries, TSolved{});
    // Every own move but the defender's counter-fours spends depth: four plies a move at most.
    if (static_cast<int>(movesAt.size()) < 4 * maxDepth + 8)
        movesAt.resize(static_cast<std::size_t>(4 * maxDepth + 8));
    rootMove = -1;
    const int moves = attack(attacker, maxDepth, 0);
    if (moves == Lost || rootMove < 0)
        return -1;
    m_length = moves;
    return rootMove;
}

bool TThreatSearch::outOfPositions()
{
    return m_clock->aborted() || m_clock->nodes() >= capEnd;
}

TThreatSearch::TSolved *TThreatSearch::lookup(std::uint64_t key)
{
    TSolved &entry = solved[m_mode][key & (solved[m_mode].size() - 1)];
    return entry.Key == key ? &entry : nullptr;
}

void TThreatSearch::remember(std::uint64_t key, int depth, bool won, int move)
{
    TSolved &entry = solved[m_mode][key & (solved[m_mode].size() - 1)];
    entry = {key, static_cast<std::int8_t>(depth), won, move};
}

std::vector<TThreatSearch::TScored> &TThreatSearch::ordered(int ply, int side)
{
    std::vector<TScored> &moves = movesAt[static_cast<std::size_t>(ply)];
    for (TScored &move : moves)
        move.Score = attackScore(*m_board, move.Cell, side);
    std::sort(moves.begin(), moves.end(), [](const TScored &a, const TScored &b) {
        return a.Score != b.Score ? a.Score > b.Score : a.Cell < b.Cell;
    });
    return moves;
}

void TThreatSearch::collectThreats(int side)
{
    threatCells.clear();
    threatLines.clear();
    for (int cell : m_board->fours(side).items())
        if (m_board->doubleFour(cell, side)) {
            int lines = 0;
            for (int d = 0; d < DirectionCount; ++d)
                if (m_board->pattern(cell, d, side) >= ptFour)
                    lines |= 1 << d;
            threatCells.push_back(cell);
            threatLines.push_back(lines);
        }
}

bool TThreatSearch::touchesEveryThreat(int cell) const
{
    const int reach = m_board->runLength() - 1;
    for (std::size_t i = 0; i < threatCells.size(); ++i) {
        const int threat = threatCells[i];
        bool touches = cell == threat;
        for (int d = 0; d < DirectionCount && !touches; ++d) {
            if ((threatLines[i] & (1 << d)) == 0)
                continue;
            for (int k = 1; k <= reach && !touches; ++k)
                touches =
                    m_board->step(threat, d, k) == cell || m_board->step(threat, d, -k) == cell;
        }
        if (!touches)
            return false;
    }
    return true;
}

// Attacker to move.
int TThreatSearch::attack(int attacker, int depth, int ply)
{
    const int defender = 1 - attacker;
    if (!m_board->wins(attacker).empty()) {
        if (ply == 0)
            rootMove = m_board->wins(attacker).items().front();
        return 0;
    }
    if (m_clock->tick() || outOfPositions())
        return Lost;
    if (!m_board->wins(defender).empty()) {
        // The defender's four: the attacker's block is forced, and must keep the attack going.
        if (m_board->wins(defender).size() >= 2 || depth <= 0)
            return Lost;
        const int block = m_board->wins(defender).items().front();
        m_board->put(block, attacker);
        const int moves = defend(attacker, depth - 1, ply + 1);
        m_board->take(block);
        if (moves == Lost)
            return Lost;
        if (ply == 0)
            rootMove = block;
        return moves + 1;
    }
    for (int cell : m_board->fours(attacker).items())
        if (m_board->doubleFour(cell, attacker)) {
            if (ply == 0)
                rootMove = cell;
            return 0;
        }
    if (depth <= 0)
        return Lost;

    const std::uint64_t key = m_board->hash() ^ AttackerKey[attacker];
    if (const TSolved *known = lookup(key)) {
        if (known->Won && (ply > 0 || known->Move >= 0) && known->Depth <= depth) {
            if (ply == 0)
                rootMove = known->Move;
            return known->Depth;
        }
        if (!known->Won && known->Depth >= depth)
            return Lost;
    }

    if (ply >= static_cast<int>(movesAt.size()))
        return Lost;
    std::vector<TScored> &moves = movesAt[static_cast<std::size_t>(ply)];
    moves.clear();
    for (int cell : m_board->fours(attacker).items())
        moves.push_back({0, cell});
    if (m_mode == FoursAndThrees) {
        // Against the defender's own threat of two winning cells only a three that also
        // stands on its lines can work: the defender's open four comes first.
        collectThreats(defender);
        for (int cell : m_board->threes(attacker).items())
            if (touchesEveryThreat(cell))
                moves.push_back({0, cell});
    }
    ordered(ply, attacker);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const int cell = moves[i].Cell;
        m_board->put(cell, attacker);
        const int needed = defend(attacker, depth - 1, ply + 1);
        m_board->take(cell);
        if (needed != Lost) {
            remember(key, needed + 1, true, cell);
            if (ply == 0)
                rootMove = cell;
            return needed + 1;
        }
        if (outOfPositions())
            return Lost;
    }
    remember(key, depth, false, -1);
    return Lost;
}

// Defender to move, after the attacker's threat.
int TThreatSearch::defend(int attacker, int depth, int ply)
{
    const int defender = 1 - attacker;
    if (!m_board->wins(defender).empty())
        return Lost; // the defender wins at once
    if (m_clock->tick() || outOfPositions())
        return Lost;
    const TCellSet &wins = m_board->wins(attacker);
    if (wins.size() >= 2)
        return 0;
    if (wins.size() == 1) {
        const int block = wins.items().front();
        m_board->put(block, defender);
        const int needed = attack(attacker, depth, ply + 1);
        m_board->take(block);
        return needed;
    }
    if (m_mode == FoursOnly)
        return Lost;
    collectThreats(attacker);
    if (threatCells.empty())
        return Lost;
    for (int cell : m_board->fours(defender).items())
        if (m_board->doubleFour(cell, defender))
            return Lost; // the defender's open four comes first

    const std::uint64_t key = m_board->hash() ^ AttackerKey[attacker] ^ DefenceKey;
    if (const TSolved *known = lookup(key)) {
        if (known->Won && known->Depth <= depth)
            return known->Depth;
        if (!known->Won && known->Depth >= depth)
            return Lost;
    }
    if (ply >= static_cast<int>(movesAt.size()))
        return Lost;
    // A block stands on a line of every threat cell, and every such cell is one where the
    // attacker would make a four; the defender's own fours win time.
    std::vector<TScored> &replies = movesAt[static_cast<std::size_t>(ply)];
    replies.clear();
    for (int cell : m_board->fours(attacker).items())
        if (touchesEveryThreat(cell))
            replies.push_back({0, cell});
    for (int cell : m_board->fours(defender).items())
        if (!m_board->fours(attacker).contains(cell) || !touchesEveryThreat(cell))
            replies.push_back({0, cell});
    ordered(ply, defender);
    int deepest = 0;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const int cell = replies[i].Cell;
        m_board->put(cell, defender);
        const int needed = attack(attacker, depth, ply + 1);
        m_board->take(cell);
        if (needed == Lost) {
            if (!outOfPositions())
                remember(key, depth, false, -1);
            return Lost;
        }
        deepest = std::max(deepest, needed);
    }
    remember(key, deepest, true, -1);
    return deepest;
}
