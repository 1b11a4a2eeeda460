#include "EngineEvaluation.h"

#include <algorithm>

namespace {

// What an empty cell holding a class for a side is worth in the position: a cell where the
// side makes an open four stands for an open three already on the board, and so on down.
constexpr int PositionValue[PatternCount] = {0, 1, 3, 8, 10, 28, 24, 90, 200};

// A combined class the side to move can make now: its best one counts.
constexpr int MoverComboValue[ComboCount] = {0, 20, 0, 0, 30, 40, 700, 1800, 5000, 5000};
// ... that the side not to move holds: each counts (two at most), the mover answers one.
constexpr int WaitingComboValue[ComboCount] = {0, 5, 0, 0, 10, 10, 100, 150, 300, 0};

// What making a class is worth when choosing a move.
constexpr int MoveValue[PatternCount] = {0, 1, 4, 12, 14, 60, 70, 2000, 20000};

// Two threats at once in one move.
constexpr int DoubleFourValue = 10000;
constexpr int FourThreeValue = 5000;
constexpr int ThreeThreeValue = 1500;

// What an empty cell where a side makes a combined class is worth in the position, on top of
// its lines: the cells that prepare two threats at once.
constexpr int ComboPositionValue[ComboCount] = {0, 15, 0, 0, 25, 20, 60, 80, 0, 0};

int sideValue(const TBoard &board, int side)
{
    const auto &counts = board.counts(side);
    int value = 0;
    for (int p = ptOne; p < PatternCount; ++p)
        value += counts[static_cast<std::size_t>(p)] * PositionValue[p];
    const auto &combos = board.comboCounts(side);
    for (int c = cbTwoTwo; c < ComboCount; ++c)
        value += combos[static_cast<std::size_t>(c)] * ComboPositionValue[c];
    return value;
}

} // namespace

int evaluate(const TBoard &board, int side)
{
    const int other = 1 - side;
    const int own = sideValue(board, side);
    const int theirs = sideValue(board, other);
    // The side to move is a tempo ahead: its lines are worth a little more, and of its double
    // threats it realises the best at once; the other side's wait a move, so the mover may
    // block one, and an open three of theirs binds the mover to answering it or to fours.
    const auto &mine = board.comboCounts(side);
    const auto &waiting = board.comboCounts(other);
    const bool bound = waiting[cbFlexFour] > 0;
    int threat = 0;
    for (int c = ComboCount - 1; c > cbNone; --c)
        if (mine[static_cast<std::size_t>(c)] > 0 && (!bound || c >= cbFourThree)) {
            threat = MoverComboValue[c];
            break;
        }
    int danger = 0;
    for (int c = ComboCount - 1; c > cbNone; --c)
        danger += std::min(waiting[static_cast<std::size_t>(c)], 2) * WaitingComboValue[c];
    return std::clamp(own + own / 5 - theirs + threat - danger, -EvaluationLimit, EvaluationLimit);
}

int attackScore(const TBoard &board, int cell, int side)
{
    int score = 0;
    int fours = 0;
    int openThrees = 0;
    for (int d = 0; d < DirectionCount; ++d) {
        const TPattern p = board.pattern(cell, d, side);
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
    return score;
}

int moveScore(const TBoard &board, int cell, int side)
{
    const int attack = attackScore(board, cell, side);
    const int defence = attackScore(board, cell, 1 - side);
    return attack + defence * 4 / 5;
}
