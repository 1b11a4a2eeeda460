// Boards for the benchmarks, all 25 x 25, made the same way in every run.
#pragma once

#include "Used.h"

#include <cstdint>
#include <random>
#include <vector>

namespace bench {

inline constexpr int BoardSize = 25;
inline constexpr int RunLength = 5; // the setup window's default

inline TGameSettings Settings(int N = BoardSize, int L = RunLength)
{
    TGameSettings settings{};
    settings.HostPlaysX = 1;
    settings.HostMovesFirst = 1;
    settings.FieldSize = static_cast<std::uint8_t>(N);
    settings.WinLength = static_cast<std::uint8_t>(L);
    return settings;
}

// The mark that fills cell (X, Y) of a board on which no line holds more than three equal
// marks in a row: a column alternates at every cell, a row at every third; along either
// diagonal X / 3 + Y changes by one at every step but the one into the next group of three,
// so a diagonal holds at most two equal marks in a row.
inline TFieldValue NoRunMark(int X, int Y)
{
    return (X / 3 + Y) % 2 == 0 ? fv_X : fv_0;
}

inline T_X0_Field EmptyBoard()
{
    T_X0_Field field;
    InitField(field, BoardSize);
    return field;
}

// Every cell marked, no run of RunLength anywhere.
inline T_X0_Field FullBoardWithoutRun()
{
    T_X0_Field field = EmptyBoard();
    for (int x = 0; x < BoardSize; ++x)
        for (int y = 0; y < BoardSize; ++y)
            field[x][y] = NoRunMark(x, y);
    return field;
}

// The full board with one run of crosses on an anti-diagonal X + Y = N - 1 + 5, which only
// the last pass (anti-diagonals from the bottom edge) visits.
inline T_X0_Field RunInLastPassOnly()
{
    T_X0_Field field = FullBoardWithoutRun();
    for (int k = 0; k < RunLength; ++k)
        field[5 + k][BoardSize - 1 - k] = fv_X;
    return field;
}

// Boards of a game under way: 20 to 200 marks, crosses and noughts taking turns on cells
// drawn at random. Some hold a run, as real boards at the end of a game do.
inline std::vector<T_X0_Field> MidGameBoards(int Count)
{
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int> marks(20, 200);
    std::uniform_int_distribution<int> cell(0, BoardSize - 1);
    std::vector<T_X0_Field> boards;
    for (int b = 0; b < Count; ++b) {
        T_X0_Field field = EmptyBoard();
        const int count = marks(random);
        for (int m = 0; m < count;) {
            const int x = cell(random);
            const int y = cell(random);
            if (field[x][y] != fv_None)
                continue;
            field[x][y] = m % 2 == 0 ? fv_X : fv_0;
            ++m;
        }
        boards.push_back(std::move(field));
    }
    return boards;
}

} // namespace bench
