#include "EngineThreats.h"

#include "EngineEvaluation.h"

#include <algorithm>

namespace {

constexpr std::size_t SolvedEntries = std::size_t{1} << 18;
constexpr std::uint64_t AttackerKey[2] = {0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull};
constexpr std::uint64_t DefenceKey = 0x3C6EF372FE94F82Bull;

} // namespace

int TThreatSearch::Solve(TBoard &Board, TSearchClock &Clock, int Attacker, TMode Mode, int Depth,
                         std::int64_t PositionCap)
{
    board = &Board;
    clock = &Clock;
    mode = Mode;
    capEnd = Clock.Nodes() + PositionCap;
    // The table grows with the positions a search may visit, up to its full size.
    std::size_t entries = 4096;
    while (entries < SolvedEntries && static_cast<std::int64_t>(entries) < PositionCap)
        entries *= 2;
    if (solved[mode].size() < entries)
        solved[mode].assign(entries, TSolved{});
    // Every own move but the defender's counter-fours spends depth: four plies a move at most.
    if (static_cast<int>(movesAt.size()) < 4 * Depth + 8)
        movesAt.resize(static_cast<std::size_t>(4 * Depth + 8));
    // Shallow first: the shortest win is found first and the deeper searches reuse the table.
    for (int depth = 1; depth <= Depth; ++depth) {
        rootMove = -1;
        if (Attack(Attacker, depth, 0) && rootMove >= 0) {
            length = depth;
            return rootMove;
        }
        if (OutOfPositions())
            break;
    }
    return -1;
}

bool TThreatSearch::OutOfPositions()
{
    return clock->Aborted() || clock->Nodes() >= capEnd;
}

TThreatSearch::TSolved *TThreatSearch::Lookup(std::uint64_t Key)
{
    TSolved &entry = solved[mode][Key & (solved[mode].size() - 1)];
    return entry.Key == Key ? &entry : nullptr;
}

void TThreatSearch::Remember(std::uint64_t Key, int Depth, bool Won, int Move)
{
    TSolved &entry = solved[mode][Key & (solved[mode].size() - 1)];
    entry = {Key, static_cast<std::int8_t>(Depth), Won, Move};
}

void TThreatSearch::Sorted(std::vector<int> &Out, int Side) const
{
    std::vector<std::pair<int, int>> scored;
    scored.reserve(Out.size());
    for (int cell : Out)
        scored.emplace_back(-AttackScore(*board, cell, Side), cell);
    std::sort(scored.begin(), scored.end());
    for (std::size_t i = 0; i < Out.size(); ++i)
        Out[i] = scored[i].second;
}

// Attacker to move.
bool TThreatSearch::Attack(int Attacker, int Depth, int Ply)
{
    const int defender = 1 - Attacker;
    if (!board->Wins(Attacker).Empty()) {
        if (Ply == 0)
            rootMove = board->Wins(Attacker).Items().front();
        return true;
    }
    if (clock->Tick() || OutOfPositions())
        return false;
    if (!board->Wins(defender).Empty()) {
        // The defender's four: the attacker's block is forced, and must keep the attack going.
        if (board->Wins(defender).Size() >= 2 || Depth <= 0)
            return false;
        const int block = board->Wins(defender).Items().front();
        board->Put(block, Attacker);
        const bool won = Defend(Attacker, Depth - 1, Ply + 1);
        board->Take(block);
        if (won && Ply == 0)
            rootMove = block;
        return won;
    }
    for (int cell : board->Fours(Attacker).Items())
        if (board->DoubleFour(cell, Attacker)) {
            if (Ply == 0)
                rootMove = cell;
            return true;
        }
    if (Depth <= 0)
        return false;

    const std::uint64_t key = board->Hash() ^ AttackerKey[Attacker];
    if (const TSolved *known = Lookup(key)) {
        if (known->Won && (Ply > 0 || known->Move >= 0) && known->Depth <= Depth) {
            if (Ply == 0)
                rootMove = known->Move;
            return true;
        }
        if (!known->Won && known->Depth >= Depth)
            return false;
    }

    if (Ply >= static_cast<int>(movesAt.size()))
        return false;
    std::vector<int> &moves = movesAt[static_cast<std::size_t>(Ply)];
    moves = board->Fours(Attacker).Items();
    if (mode == FoursAndThrees)
        moves.insert(moves.end(), board->Threes(Attacker).Items().begin(),
                     board->Threes(Attacker).Items().end());
    Sorted(moves, Attacker);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const int cell = moves[i];
        board->Put(cell, Attacker);
        const bool won = Defend(Attacker, Depth - 1, Ply + 1);
        board->Take(cell);
        if (won) {
            Remember(key, Depth, true, cell);
            if (Ply == 0)
                rootMove = cell;
            return true;
        }
        if (OutOfPositions())
            return false;
    }
    Remember(key, Depth, false, -1);
    return false;
}

// Defender to move, after the attacker's threat.
bool TThreatSearch::Defend(int Attacker, int Depth, int Ply)
{
    const int defender = 1 - Attacker;
    if (!board->Wins(defender).Empty())
        return false; // the defender wins at once
    if (clock->Tick() || OutOfPositions())
        return false;
    const TCellSet &wins = board->Wins(Attacker);
    if (wins.Size() >= 2)
        return true;
    if (wins.Size() == 1) {
        const int block = wins.Items().front();
        board->Put(block, defender);
        const bool won = Attack(Attacker, Depth, Ply + 1);
        board->Take(block);
        return won;
    }
    if (mode == FoursOnly)
        return false;
    bool threat = false;
    for (int cell : board->Fours(Attacker).Items())
        if (board->DoubleFour(cell, Attacker)) {
            threat = true;
            break;
        }
    if (!threat)
        return false;
    for (int cell : board->Fours(defender).Items())
        if (board->DoubleFour(cell, defender))
            return false; // the defender's open four comes first

    const std::uint64_t key = board->Hash() ^ AttackerKey[Attacker] ^ DefenceKey;
    if (const TSolved *known = Lookup(key)) {
        if (known->Won && known->Depth <= Depth)
            return true;
        if (!known->Won && known->Depth >= Depth)
            return false;
    }
    if (Ply >= static_cast<int>(movesAt.size()))
        return false;
    std::vector<int> &replies = movesAt[static_cast<std::size_t>(Ply)];
    // Every cell where the attacker would make a four holds the threat's lines; the
    // defender's own fours win time.
    replies = board->Fours(Attacker).Items();
    for (int cell : board->Fours(defender).Items())
        if (!board->Fours(Attacker).Contains(cell))
            replies.push_back(cell);
    Sorted(replies, defender);
    for (std::size_t i = 0; i < replies.size(); ++i) {
        const int cell = replies[i];
        board->Put(cell, defender);
        const bool won = Attack(Attacker, Depth, Ply + 1);
        board->Take(cell);
        if (!won) {
            if (!OutOfPositions())
                Remember(key, Depth, false, -1);
            return false;
        }
    }
    Remember(key, Depth, true, -1);
    return true;
}
