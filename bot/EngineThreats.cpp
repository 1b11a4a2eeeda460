#include "EngineThreats.h"

#include "EngineEvaluation.h"

#include <algorithm>

namespace {

constexpr std::size_t SolvedEntries = std::size_t{1} << 18;
constexpr std::uint64_t AttackerKey[2] = {0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull};
constexpr std::uint64_t DefenceKey = 0x3C6EF372FE94F82Bull;

} // namespace

int TThreatSearch::solve(TBoard &Board, TSearchClock &Clock, int attacker, TMode Mode, int maxDepth,
                         std::int64_t positionCap)
{
    board = &Board;
    clock = &Clock;
    mode = Mode;
    capEnd = Clock.nodes() + positionCap;
    // The table grows with the positions a search may visit, up to its full size.
    std::size_t entries = 4096;
    while (entries < SolvedEntries && static_cast<std::int64_t>(entries) < positionCap)
        entries *= 2;
    if (solved[mode].size() < entries)
        solved[mode].assign(entries, TSolved{});
    // Every own move but the defender's counter-fours spends depth: four plies a move at most.
    if (static_cast<int>(movesAt.size()) < 4 * maxDepth + 8)
        movesAt.resize(static_cast<std::size_t>(4 * maxDepth + 8));
    // Shallow first: the shortest win is found first and the deeper searches reuse the table.
    for (int depth = 1; depth <= maxDepth; ++depth) {
        rootMove = -1;
        if (attack(attacker, depth, 0) && rootMove >= 0) {
            m_length = depth;
            return rootMove;
        }
        if (outOfPositions())
            break;
    }
    return -1;
}

bool TThreatSearch::outOfPositions()
{
    return clock->aborted() || clock->nodes() >= capEnd;
}

TThreatSearch::TSolved *TThreatSearch::lookup(std::uint64_t key)
{
    TSolved &entry = solved[mode][key & (solved[mode].size() - 1)];
    return entry.Key == key ? &entry : nullptr;
}

void TThreatSearch::remember(std::uint64_t key, int depth, bool Won, int move)
{
    TSolved &entry = solved[mode][key & (solved[mode].size() - 1)];
    entry = {key, static_cast<std::int8_t>(depth), Won, move};
}

void TThreatSearch::sorted(std::vector<int> &out, int side) const
{
    std::vector<std::pair<int, int>> scored;
    scored.reserve(out.size());
    for (int cell : out)
        scored.emplace_back(-attackScore(*board, cell, side), cell);
    std::sort(scored.begin(), scored.end());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = scored[i].second;
}

// Attacker to move.
bool TThreatSearch::attack(int attacker, int depth, int ply)
{
    const int defender = 1 - attacker;
    if (!board->wins(attacker).empty()) {
        if (ply == 0)
            rootMove = board->wins(attacker).items().front();
        return true;
    }
    if (clock->tick() || outOfPositions())
        return false;
    if (!board->wins(defender).empty()) {
        // The defender's four: the attacker's block is forced, and must keep the attack going.
        if (board->wins(defender).size() >= 2 || depth <= 0)
            return false;
        const int block = board->wins(defender).items().front();
        board->put(block, attacker);
        const bool won = defend(attacker, depth - 1, ply + 1);
        board->take(block);
        if (won && ply == 0)
            rootMove = block;
        return won;
    }
    for (int cell : board->fours(attacker).items())
        if (board->doubleFour(cell, attacker)) {
            if (ply == 0)
                rootMove = cell;
            return true;
        }
    if (depth <= 0)
        return false;

    const std::uint64_t key = board->hash() ^ AttackerKey[attacker];
    if (const TSolved *known = lookup(key)) {
        if (known->Won && (ply > 0 || known->Move >= 0) && known->Depth <= depth) {
            if (ply == 0)
                rootMove = known->Move;
            return true;
        }
        if (!known->Won && known->Depth >= depth)
            return false;
    }

    if (ply >= static_cast<int>(movesAt.size()))
        return false;
    std::vector<int> &moves = movesAt[static_cast<std::size_t>(ply)];
    moves = board->fours(attacker).items();
    if (mode == FoursAndThrees)
        moves.insert(moves.end(), board->threes(attacker).items().begin(),
                     board->threes(attacker).items().end());
    sorted(moves, attacker);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const int cell = moves[i];
        board->put(cell, attacker);
        const bool won = defend(attacker, depth - 1, ply + 1);
        board->take(cell);
        if (won) {
            remember(key, depth, true, cell);
            if (ply == 0)
                rootMove = cell;
            return true;
        }
        if (outOfPositions())
            return false;
    }
    remember(key, depth, false, -1);
    return false;
}

// Defender to move, after the attacker's threat.
bool TThreatSearch::defend(int attacker, int depth, int ply)
{
    const int defender = 1 - attacker;
    if (!board->wins(defender).empty())
        return false; // the defender wins at once
    if (clock->tick() || outOfPositions())
        return false;
    const TCellSet &wins = board->wins(attacker);
    if (wins.size() >= 2)
        return true;
    if (wins.size() == 1) {
        const int block = wins.items().front();
        board->put(block, defender);
        const bool won = attack(attacker, depth, ply + 1);
        board->take(block);
        return won;
    }
    if (mode == FoursOnly)
        return false;
    bool threat = false;
    for (int cell : board->fours(attacker).items())
        if (board->doubleFour(cell, attacker)) {
            threat = true;
            break;
        }
    if (!threat)
        return false;
    for (int cell : board->fours(defender).items())
        if (board->doubleFour(cell, defender))
            return false; // the defender's open four comes first

    const std::uint64_t key = board->hash() ^ AttackerKey[attacker] ^ DefenceKey;
    if (const TSolved *known = lookup(key)) {
        if (known->Won && known->Depth <= depth)
            return true;
        if (!known->Won && known->Depth >= depth)
            return false;
    }
    if (ply >= static_cast<int>(movesAt.size()))
        return false;
    std::vector<int> &replies = movesAt[static_cast<std::size_t>(ply)];
    // Every cell where the attacker would make a four holds the threat's lines; the
    // defender's own fours win time.
    replies = board->fours(attacker).items();
    for (int cell : board->fours(defender).items())
        if (!board->fours(attacker).contains(cell))
            replies.push_back(cell);
    sorted(replies, defender);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const int cell = replies[i];
        board->put(cell, defender);
        const bool won = attack(attacker, depth, ply + 1);
        board->take(cell);
        if (!won) {
            if (!outOfPositions())
                remember(key, depth, false, -1);
            return false;
        }
    }
    remember(key, depth, true, -1);
    return true;
}
