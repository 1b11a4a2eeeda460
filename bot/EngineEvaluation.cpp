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

int SideValue(const TBoard &Board, int Side)
{
    const auto &counts = Board.Counts(Side);
    int value = 0;
    for (int p = ptOne; p < PatternCount; ++p)
        value += counts[static_cast<std::size_t>(p)] * PositionValue[p];
    return value;
}

} // namespace

int Evaluate(const TBoard &Board, int Side)
{
    const int own = SideValue(Board, Side);
    const int other = SideValue(Board, 1 - Side);
    // The side to move is a tempo ahead: its lines are worth a little more.
    return std::clamp(own + own / 5 - other, -EvaluationLimit, EvaluationLimit);
}

int AttackScore(const TBoard &Board, int Cell, int Side)
{
    int score = 0;
    int fours = 0;
    int openThrees = 0;
    for (int d = 0; d < DirectionCount; ++d) {
        const TPattern p = Board.Pattern(Cell, d, Side);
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

int MoveScore(const TBoard &Board, int Cell, int Side)
{
    const int attack = AttackScore(Board, Cell, Side);
    const int defence = AttackScore(Board, Cell, 1 - Side);
    return attack + defence * 4 / 5;
}
