#include "EngineThreats.h"

#include "EngineEvaluation.h"

#include <algorithm>

namespace {

constexpr std::size_t SolvedEntries = std::size_t{1} << 18;
constexpr std::uint64_t AttackerKey[2] = {0x6A09E667F3BCC908ull, 0xBB67AE8584CAA73Bull};
constexpr std::uint64_t DefenceKey = 0x3C6EF372FE94F82Bull;

// A proof or disproof number that cannot be reached: the node is decided the other way.
constexpr std::uint32_t Infinite = std::uint32_t{1} << 30;

// The proof number a three starts with, before its answers are looked at.
constexpr std::uint32_t FreshThree = 3;

std::uint32_t sum(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(Infinite, std::uint64_t{a} + b));
}

// The threshold of the most proving child: a little above the second best, so that the search
// does not leave a subtree as soon as a sibling's numbers equal its own and come back to it a
// moment later.
std::uint32_t beyond(std::uint32_t second)
{
    return sum(second, 1 + second / 2);
}

} // namespace

int TThreatSearch::solve(TBoard &board, TSearchClock &clock, int attacker, TMode mode, int maxDepth,
                         std::int64_t positionCap)
{
    m_board = &board;
    m_clock = &clock;
    capEnd = clock.nodes() + positionCap;
    // The table grows with the positions a search may visit, up to its full size.
    std::size_t entries = 4096;
    while (entries < SolvedEntries && static_cast<std::int64_t>(entries) < positionCap)
        entries *= 2;
    // Every own move but the defender's counter-fours spends depth: four plies a move at most.
    if (static_cast<int>(movesAt.size()) < 4 * maxDepth + 8)
        movesAt.resize(static_cast<std::size_t>(4 * maxDepth + 8));
    rootMove = -1;
    if (mode == FoursAndThrees) {
        if (proofs.size() < entries)
            proofs.assign(entries, TProofEntry{});
        TProofNumbers root{1, 1, -1, 0};
        while (root.Proof != 0 && root.Disproof != 0 && !outOfPositions())
            root = prove(attacker, true, maxDepth, 0, Infinite, Infinite);
        if (root.Proof != 0 || root.Move < 0)
            return -1;
        m_length = root.Length;
        return root.Move;
    }
    if (solved.size() < entries)
        solved.assign(entries, TSolved{});
    const int moves = attack(attacker, maxDepth, 0);
    if (moves == Lost || rootMove < 0)
        return -1;
    m_length = moves;
    return rootMove;
}

void TThreatSearch::newMove()
{
    // A slot keeps the costlier of its two entries, by the positions spent below each. Entries
    // of earlier moves would keep theirs against every entry of this move's searches, and up to
    // half the table went on holding what those moves had spent most on: a search then worked
    // out again the nodes it could not keep, and ran out of positions before a win it finds in
    // a third of them from an empty table. Counted as costing nothing, they are the first to go.
    for (TProofEntry &entry : proofs)
        entry.Work = 0;
}

bool TThreatSearch::outOfPositions()
{
    return m_clock->aborted() || m_clock->nodes() >= capEnd;
}

TThreatSearch::TSolved *TThreatSearch::lookup(std::uint64_t key)
{
    TSolved &entry = solved[key & (solved.size() - 1)];
    return entry.Key == key ? &entry : nullptr;
}

void TThreatSearch::remember(std::uint64_t key, int depth, bool won, int move)
{
    TSolved &entry = solved[key & (solved.size() - 1)];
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

// Defender to move, after the attacker's four.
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
    return Lost;
}

std::uint64_t TThreatSearch::nodeKey(std::uint64_t hash, int attacker, bool attackerMoves) const
{
    return hash ^ AttackerKey[attacker] ^ (attackerMoves ? 0 : DefenceKey);
}

TThreatSearch::TProofNumbers TThreatSearch::known(std::uint64_t key, int depth,
                                                  TProofNumbers fresh) const
{
    const std::size_t slot = (key & (proofs.size() - 1)) & ~std::size_t{1};
    for (std::size_t i = slot; i < slot + 2; ++i) {
        const TProofEntry &entry = proofs[i];
        if (entry.Key != key)
            continue;
        // A win in fewer moves than are left holds; a loss with more moves left holds too.
        if (entry.Proof == 0) {
            if (entry.Length <= depth)
                return {0, Infinite, entry.Move, entry.Length};
        } else if (entry.Disproof == 0) {
            if (entry.Depth >= depth)
                return {Infinite, 0, -1, 0};
        } else if (entry.Depth == depth) {
            return {entry.Proof, entry.Disproof, -1, 0};
        }
        break;
    }
    return fresh;
}

void TThreatSearch::store(std::uint64_t key, int depth, const TProofNumbers &numbers,
                          std::uint32_t work)
{
    const std::size_t slot = (key & (proofs.size() - 1)) & ~std::size_t{1};
    // The node's own entry, else the one of the two that cost less to find.
    TProofEntry *target = &proofs[slot];
    if (proofs[slot + 1].Key == key || (target->Key != key && proofs[slot + 1].Work < target->Work))
        target = &proofs[slot + 1];
    *target = {key,
               numbers.Proof,
               numbers.Disproof,
               work,
               static_cast<std::int16_t>(numbers.Move),
               static_cast<std::int8_t>(depth),
               static_cast<std::int8_t>(numbers.Length)};
}

TThreatSearch::TNodeKind TThreatSearch::expand(int attacker, bool attackerMoves, int depth, int ply,
                                               int &move)
{
    const int defender = 1 - attacker;
    if (ply + 1 >= static_cast<int>(movesAt.size()))
        return NodeLost;
    std::vector<TScored> &moves = movesAt[static_cast<std::size_t>(ply)];
    moves.clear();
    if (attackerMoves) {
        if (!m_board->wins(attacker).empty()) {
            move = m_board->wins(attacker).items().front();
            return NodeWon;
        }
        if (!m_board->wins(defender).empty()) {
            // The defender's four: the attacker's block is forced, and must keep the attack
            // going.
            if (m_board->wins(defender).size() >= 2 || depth <= 0)
                return NodeLost;
            moves.push_back({0, m_board->wins(defender).items().front()});
            return NodeOpen;
        }
        for (int cell : m_board->fours(attacker).items())
            if (m_board->doubleFour(cell, attacker)) {
                move = cell;
                return NodeWon;
            }
        if (depth <= 0)
            return NodeLost;
        for (int cell : m_board->fours(attacker).items())
            moves.push_back({0, cell});
        // Against the defender's own threat of two winning cells only a three that also stands
        // on its lines can work: the defender's open four comes first.
        collectThreats(defender);
        for (int cell : m_board->threes(attacker).items())
            if (touchesEveryThreat(cell))
                moves.push_back({0, cell});
        if (moves.empty())
            return NodeLost;
        ordered(ply, attacker);
        return NodeOpen;
    }
    if (!m_board->wins(defender).empty())
        return NodeLost; // the defender wins at once
    const TCellSet &wins = m_board->wins(attacker);
    if (wins.size() >= 2)
        return NodeWon;
    if (wins.size() == 1) {
        moves.push_back({0, wins.items().front()});
        return NodeOpen;
    }
    collectThreats(attacker);
    if (threatCells.empty())
        return NodeLost;
    for (int cell : m_board->fours(defender).items())
        if (m_board->doubleFour(cell, defender))
            return NodeLost; // the defender's open four comes first
    // A block stands on a line of every threat cell, and every such cell is one where the
    // attacker would make a four; the defender's own fours win time.
    for (int cell : m_board->fours(attacker).items())
        if (touchesEveryThreat(cell))
            moves.push_back({0, cell});
    for (int cell : m_board->fours(defender).items())
        if (!m_board->fours(attacker).contains(cell) || !touchesEveryThreat(cell))
            moves.push_back({0, cell});
    if (moves.empty())
        return NodeWon;
    ordered(ply, defender);
    return NodeOpen;
}

TThreatSearch::TProofNumbers TThreatSearch::prove(int attacker, bool attackerMoves, int depth,
                                                  int ply, std::uint32_t proofLimit,
                                                  std::uint32_t disproofLimit)
{
    const std::uint64_t key = nodeKey(m_board->hash(), attacker, attackerMoves);
    const std::int64_t started = m_clock->nodes();
    if (m_clock->tick() || outOfPositions())
        return known(key, depth, {1, 1, -1, 0});
    int move = -1;
    const TNodeKind kind = expand(attacker, attackerMoves, depth, ply, move);
    if (kind != NodeOpen) {
        const TProofNumbers decided = kind == NodeWon ? TProofNumbers{0, Infinite, move, 0}
                                                      : TProofNumbers{Infinite, 0, -1, 0};
        store(key, depth, decided, 1);
        return decided;
    }
    const int mover = attackerMoves ? attacker : 1 - attacker;
    const int childDepth = attackerMoves ? depth - 1 : depth;
    const std::vector<TScored> &moves = movesAt[static_cast<std::size_t>(ply)];
    TProofNumbers numbers{1, 1, -1, 0};
    for (;;) {
        // At the attacker's node the proof number is its children's least, the disproof number
        // their sum; at the defender's the other way round. The first of equals is taken, so
        // the order of the moves decides ties.
        std::uint32_t best = Infinite;
        std::uint32_t second = Infinite;
        std::uint32_t others = 0;
        std::uint32_t bestOther = 0;
        std::size_t chosen = 0;
        int provedMove = -1;
        int provedLength = 0;
        int deepest = 0;
        for (std::size_t i = 0; i < moves.size(); ++i) {
            // A four leaves the defender one answer, a three about three.
            const std::uint32_t answers =
                attackerMoves && !m_board->fours(attacker).contains(moves[i].Cell) ? FreshThree : 1;
            const TProofNumbers child = known(
                nodeKey(m_board->hash() ^ cellKey(moves[i].Cell, mover), attacker, !attackerMoves),
                childDepth, {answers, 1, -1, 0});
            const std::uint32_t mine = attackerMoves ? child.Proof : child.Disproof;
            const std::uint32_t other = attackerMoves ? child.Disproof : child.Proof;
            others = sum(others, other);
            if (attackerMoves && child.Proof == 0 &&
                (provedMove < 0 || child.Length < provedLength)) {
                provedMove = moves[i].Cell;
                provedLength = child.Length;
            }
            deepest = std::max(deepest, child.Length);
            if (mine < best) {
                second = best;
                best = mine;
                bestOther = other;
                chosen = i;
            } else if (mine < second) {
                second = mine;
            }
        }
        if (attackerMoves)
            numbers = best == 0 ? TProofNumbers{0, Infinite, provedMove, provedLength + 1}
                                : TProofNumbers{best, others, -1, 0};
        else
            numbers = best == 0 ? TProofNumbers{Infinite, 0, -1, 0}
                                : TProofNumbers{others, best, -1, deepest};
        if (numbers.Proof >= proofLimit || numbers.Disproof >= disproofLimit || outOfPositions())
            break;
        // The child's thresholds: below the second best for the number it shares the least of,
        // and what is left of the parent's for the one the children add up to.
        const std::uint32_t shared = attackerMoves ? numbers.Disproof : numbers.Proof;
        const std::uint32_t sharedLimit = attackerMoves ? disproofLimit : proofLimit;
        const std::uint32_t least =
            std::min(attackerMoves ? proofLimit : disproofLimit, beyond(second));
        const std::uint32_t rest = sum(sharedLimit - shared, bestOther);
        const int cell = moves[chosen].Cell;
        m_board->put(cell, mover);
        if (attackerMoves)
            prove(attacker, false, childDepth, ply + 1, least, rest);
        else
            prove(attacker, true, childDepth, ply + 1, rest, least);
        m_board->take(cell);
    }
    store(key, depth, numbers,
          static_cast<std::uint32_t>(std::min<std::int64_t>(m_clock->nodes() - started, Infinite)));
    return numbers;
}
