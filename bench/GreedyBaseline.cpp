#include "GreedyBaseline.h"

#include <algorithm>

namespace {

// How far from a mark a cell is still worth a try.
constexpr int NearDistance = 2;

// A window that holds one more mark is worth this many times more: a line one short of a run
// outweighs any spread of shorter ones.
constexpr std::int64_t WeightStep = 10;

// Lengthening its own lines counts a little more than cutting the opponent's, as a player who
// only looks at the next move plays: it attacks when it can.
constexpr std::int64_t AttackShare = 5;
constexpr std::int64_t DefenceShare = 4;

constexpr int Directions[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};

TFieldValue Other(TFieldValue Mark)
{
    return Mark == fv_X ? fv_0 : fv_X;
}

bool Inside(int X, int Y, int N)
{
    return X >= 0 && Y >= 0 && X < N && Y < N;
}

bool NearAMark(const T_X0_Field &Field, int X, int Y, int N)
{
    for (int dx = -NearDistance; dx <= NearDistance; ++dx)
        for (int dy = -NearDistance; dy <= NearDistance; ++dy)
            if (Inside(X + dx, Y + dy, N) && Field[X + dx][Y + dy] != fv_None)
                return true;
    return false;
}

// The empty cells near the marks; the centre on an empty board.
std::vector<TBaselineCell> Candidates(const T_X0_Field &Field, int N)
{
    std::vector<TBaselineCell> cells;
    for (int x = 0; x < N; ++x)
        for (int y = 0; y < N; ++y)
            if (Field[x][y] == fv_None && NearAMark(Field, x, y, N))
                cells.push_back({x, y});
    if (cells.empty() && N > 0 && Field[N / 2][N / 2] == fv_None)
        cells.push_back({N / 2, N / 2});
    return cells;
}

} // namespace

std::vector<TBaselineCell> WinningCells(const T_X0_Field &Field, const TGameSettings &Settings,
                                        TFieldValue Mark)
{
    const int n = Settings.FieldSize;
    std::vector<TBaselineCell> wins;
    T_X0_Field trial = Field;
    for (const TBaselineCell &cell : Candidates(Field, n)) {
        trial[cell.X][cell.Y] = Mark;
        if (FindWinner(trial, Settings) == Mark)
            wins.push_back(cell);
        trial[cell.X][cell.Y] = fv_None;
    }
    return wins;
}

TGreedyBaseline::TGreedyBaseline(const TGameSettings &Settings, std::uint32_t Seed)
    : settings(Settings), size(Settings.FieldSize), runLength(Settings.WinLength), tieBreak(Seed)
{
    InitField(field, size);
    std::int64_t weight = 1;
    for (int marks = 0; marks < runLength; ++marks) {
        lineWeight.push_back(weight);
        weight *= WeightStep;
    }
}

void TGreedyBaseline::Set(int X, int Y, TFieldValue Value)
{
    placeMark(field, X, Y, Value);
}

TBaselineCell TGreedyBaseline::Choose(TFieldValue Mark)
{
    std::vector<TBaselineCell> choice = WinningCells(field, settings, Mark);
    // When the opponent has two cells to a run, both cannot be blocked: any one will do.
    if (choice.empty())
        choice = WinningCells(field, settings, Other(Mark));
    if (choice.empty()) {
        std::int64_t best = -1;
        for (const TBaselineCell &cell : Candidates(field, size)) {
            const std::int64_t value = Value(cell.X, cell.Y, Mark);
            if (value > best) {
                best = value;
                choice.clear();
            }
            if (value == best)
                choice.push_back(cell);
        }
    }
    if (choice.empty())
        return {-1, -1}; // a full board
    return choice[std::uniform_int_distribution<std::size_t>(0, choice.size() - 1)(tieBreak)];
}

// Over every window of WinLength cells through (X, Y): one that holds only Mark's marks is a
// line the move lengthens, one that holds only the opponent's is a line it cuts.
std::int64_t TGreedyBaseline::Value(int X, int Y, TFieldValue Mark) const
{
    std::int64_t attack = 0;
    std::int64_t defence = 0;
    for (const auto &direction : Directions) {
        const int dx = direction[0];
        const int dy = direction[1];
        for (int back = 0; back < runLength; ++back) {
            const int startX = X - back * dx;
            const int startY = Y - back * dy;
            const int endX = startX + (runLength - 1) * dx;
            const int endY = startY + (runLength - 1) * dy;
            if (!Inside(startX, startY, size) || !Inside(endX, endY, size))
                continue;
            int own = 0;
            int theirs = 0;
            for (int step = 0; step < runLength; ++step) {
                const TFieldValue value = field[startX + step * dx][startY + step * dy];
                own += value == Mark;
                theirs += value == Other(Mark);
            }
            if (theirs == 0)
                attack += lineWeight[own];
            if (own == 0)
                defence += lineWeight[theirs];
        }
    }
    return AttackShare * attack + DefenceShare * defence;
}
