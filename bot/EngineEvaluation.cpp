#include "EngineEvaluation.h"

#include <algorithm>

namespace {

// What an empty cell holding a class for a side is worth in the position: a cell where the
// side makes an open four stands for an open three already on the board, and so on down.
constexpr int PositionValue[PatternCount] = {0, 1, 3, 8, 10, 28, 24, 90, 200};

// What making a class is worth when choosing a move.
constexpr int MoveValue[PatternCount] = {0, 1, 4, 12, 14, 60, 70, 2000, 20000};

// Two threats at once in one move.
constexpr int DoubleFourValue = 10000;
constexpr int FourThreeValue = 5000;
constexpr int ThreeThreeValue = 1500;

int sideValue(const TBoard &board, int side)
{
    const auto &counts = board.counts(side);
    int value = 0;
    for (int p = ptOne; p < PatternCount; ++p)
        value += counts[static_cast<std::size_t>(p)] * PositionValue[p];
    return value;
}

} // namespace

int evaluate(const TBoard &board, int side)
{
    const int own = sideValue(board, side);
    const int other = sideValue(board, 1 - side);
    // The side to move is a tempo ahead: its lines are worth a little more.
    return std::clamp(own + own / 5 - other, -EvaluationLimit, EvaluationLimit);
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
