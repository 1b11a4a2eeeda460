#include "LiteralWinSearch.h"

#include <string>

namespace {

// The cells of line I of a pass, in visiting order, as (X, Y) = (X0 + k*DX, Y0 + k*DY).
struct TLine
{
    int X0, Y0, DX, DY, Length;
};

TLine LineOf(int Pass, int I, int N)
{
    switch (Pass) {
    case 0: // columns, from the left
        return {I, 0, 0, 1, N};
    case 1: // rows, from the top
        return {0, I, 1, 0, N};
    case 2: // diagonals starting on the left edge
        return {0, I, 1, 1, N - I};
    case 3: // diagonals starting on the top edge
        return {I, 0, 1, 1, N - I};
    case 4: // anti-diagonals X + Y = I, from the left edge upwards
        return {0, I, 1, -1, I + 1};
    default: // anti-diagonals X + Y = N - 1 + I, from the bottom edge upwards
        return {I, N - 1, 1, -1, N - I};
    }
}

} // namespace

TPassFinds LiteralPassFinds(const T_X0_Field &Field, const TGameSettings &Settings)
{
    const int N = Settings.FieldSize;
    const int L = Settings.WinLength;
    const std::string crossesRun = RepeatChar('X', L);
    const std::string noughtsRun = RepeatChar('0', L);

    TPassFinds finds;
    for (int pass = 0; pass < 6; ++pass) {
        for (int i = 0; i < N; ++i) {
            const TLine line = LineOf(pass, i, N);
            std::string text;
            for (int k = 0; k < line.Length; ++k)
                text += FieldValueChar(Field[line.X0 + k * line.DX][line.Y0 + k * line.DY]);
            // CheckLine. An empty run is no find, though find("") reports position 0.
            if (L > 0 && text.find(crossesRun) != std::string::npos)
                finds.Crosses[pass] = true;
            if (L > 0 && text.find(noughtsRun) != std::string::npos)
                finds.Noughts[pass] = true;
        }
    }
    return finds;
}

std::uint8_t LiteralFindWinner(const T_X0_Field &Field, const TGameSettings &Settings)
{
    const TPassFinds finds = LiteralPassFinds(Field, Settings);
    std::uint8_t result = 0;
    for (int pass = 0; pass < 6; ++pass) {
        if (finds.Crosses[pass])
            result = fv_X;
        if (finds.Noughts[pass])
            result = fv_0;
    }
    return result;
}
