#include "Used.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <cstring>
#include <type_traits>

void InitField(T_X0_Field &Field, int N)
{
    const auto size = static_cast<std::size_t>(std::max(N, 0));
    Field.resize(size);
    for (auto &column : Field)
        column.assign(size, fv_None); // resizing alone would keep the marks that remain
}

char FieldValueChar(TFieldValue Value)
{
    switch (Value) {
    case fv_X:
        return 'X';
    case fv_0:
        return '0';
    default:
        return 'N';
    }
}

std::string RepeatChar(char Ch, int Count)
{
    return Count > 0 ? std::string(static_cast<std::size_t>(Count), Ch) : std::string();
}

namespace {

// The six passes, in the order in which their finds are written to the result.
enum TPass
{
    ColumnsPass,
    RowsPass,
    DiagonalsLeftPass,
    DiagonalsTopPass,
    AntiDiagonalsLeftPass,
    AntiDiagonalsBottomPass,
    PassCount
};

struct TFinds
{
    bool Crosses[PassCount] = {};
    bool Noughts[PassCount] = {};
};

// A line of the board is searched as a bit mask: bit Y of column X's mask is set where that
// column holds the mark. A run of L marks along a direction is the AND of L shifted masks,
// which is what searching the line's text for L equal letters amounts to.
template <class TMask> bool any(const TMask &mask)
{
    if constexpr (std::is_integral_v<TMask>)
        return mask != 0;
    else
        return mask.any();
}

// Bit Y of the result is set where bits Y .. Y + L - 1 of mask are all set.
template <class TMask> TMask runStarts(TMask mask, int L)
{
    int length = 1;
    for (; length * 2 <= L; length *= 2)
        mask &= mask >> length;
    if (length < L)
        mask &= mask >> (L - length);
    return mask;
}

template <class TMask, std::size_t Capacity>
void searchMark(const std::array<TMask, Capacity> &columns, int N, int L, bool (&found)[PassCount])
{
    constexpr int Width = static_cast<int>(sizeof(TMask) * 8 <= 64 ? sizeof(TMask) * 8 : Capacity);

    // The runs of each pass, gathered over its lines in a mask of their own (a set bit is a
    // run) and tested once at the end, which is cheaper than testing and writing a find for
    // every line.
    TMask runs[PassCount] = {};
    // CheckLine notes the runs of a line for the pass that the line belongs to.
    auto CheckLine = [&runs](TPass pass, const TMask &lineRuns) { runs[pass] |= lineRuns; };

    for (int x = 0; x < N; ++x)
        CheckLine(ColumnsPass, runStarts(columns[x], L));

    for (int x = 0; x + L <= N; ++x) {
        TMask across = columns[x];
        TMask down = columns[x]; // runs towards (X + 1, Y + 1), bit Y = start row
        TMask up = columns[x];   // runs towards (X + 1, Y - 1), bit Y = start row
        for (int k = 1; k < L; ++k) {
            across &= columns[x + k];
            down &= columns[x + k] >> k;
            up &= columns[x + k] << k;
        }
        CheckLine(RowsPass, across);
        // A diagonal run starting at (x, Y) lies on the line Y - x: the left-edge family
        // holds Y >= x, the top-edge family Y <= x (the main diagonal is in both).
        CheckLine(DiagonalsLeftPass, down >> x);
        CheckLine(DiagonalsTopPass, down << (Width - 1 - x));
        // An anti-diagonal run starting at (x, Y) lies on X + Y = x + Y: the left-edge family
        // holds sums up to N - 1, the bottom-edge family sums from N - 1 (both hold N - 1).
        CheckLine(AntiDiagonalsLeftPass, up << (Width - N + x));
        CheckLine(AntiDiagonalsBottomPass, up >> (N - 1 - x));
    }

    for (int pass = 0; pass < PassCount; ++pass)
        found[pass] = any(runs[pass]);
}

// The eight cells from cells on, cell k in byte k.
std::uint64_t eightCells(const TFieldValue *cells)
{
    std::uint64_t bytes = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bytes, cells, sizeof bytes);
    } else {
        for (int k = 0; k < 8; ++k)
            bytes |= std::uint64_t(cells[k]) << (8 * k);
    }
    return bytes;
}

// Bit k of the result is set where byte k of bytes equals Value: the bytes of bytes ^ Value
// that are zero are found all at once, and their eight flags gathered into the low byte.
std::uint64_t matchingCells(std::uint64_t bytes, TFieldValue Value)
{
    constexpr std::uint64_t eachByte = 0x0101010101010101u;
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t difference = bytes ^ (eachByte * Value);
    const std::uint64_t nonZero = ((difference & low7) + low7) | difference; // top bit per byte
    const std::uint64_t zero = (~nonZero >> 7) & eachByte;
    return (zero * 0x0102040810204080u) >> 56; // byte k's flag lands on bit 56 + k
}

template <class TMask, std::size_t Capacity> TFinds search(const T_X0_Field &Field, int N, int L)
{
    std::array<TMask, Capacity> crosses{};
    std::array<TMask, Capacity> noughts{};
    for (int x = 0; x < N && static_cast<std::size_t>(x) < Field.size(); ++x) {
        const auto &column = Field[x];
        const int height = std::min(N, static_cast<int>(column.size()));
        TMask cross{};
        TMask nought{};
        int y = 0;
        if constexpr (std::is_integral_v<TMask>) {
            // Cell by cell, building the masks took most of a search on a 25 x 25 board.
            for (; y + 8 <= height; y += 8) {
                const std::uint64_t cells = eightCells(&column[y]);
                cross |= TMask(matchingCells(cells, fv_X)) << y;
                nought |= TMask(matchingCells(cells, fv_0)) << y;
            }
        }
        for (; y < height; ++y) {
            if constexpr (std::is_integral_v<TMask>) {
                cross |= TMask(column[y] == fv_X) << y;
                nought |= TMask(column[y] == fv_0) << y;
            } else {
                cross[y] = column[y] == fv_X;
                nought[y] = column[y] == fv_0;
            }
        }
        crosses[x] = cross;
        noughts[x] = nought;
    }
    TFinds finds;
    searchMark(crosses, N, L, finds.Crosses);
    searchMark(noughts, N, L, finds.Noughts);
    return finds;
}

} // namespace

std::uint8_t FindWinner(const T_X0_Field &Field, const TGameSettings &Settings)
{
    const int N = Settings.FieldSize;
    const int L = Settings.WinLength;
    // No line is longer than N, and a run of no marks is no run.
    if (L == 0 || L > N)
        return 0;

    const TFinds finds = N <= 64 ? search<std::uint64_t, 64>(Field, N, L)
                                 : search<std::bitset<256>, 256>(Field, N, L);

    // Each pass overwrites the result, crosses before noughts: the last pass with a find wins.
    for (int pass = PassCount - 1; pass >= 0; --pass) {
        if (finds.Noughts[pass])
            return fv_0;
        if (finds.Crosses[pass])
            return fv_X;
    }
    return 0;
}

TFieldValue serverMark(const TGameSettings &Settings)
{
    return Settings.HostPlaysX ? fv_X : fv_0;
}

TFieldValue clientMark(const TGameSettings &Settings)
{
    return Settings.HostPlaysX ? fv_0 : fv_X;
}

bool placeMark(T_X0_Field &Field, int X, int Y, TFieldValue Value)
{
    if (X < 0 || Y < 0 || static_cast<std::size_t>(X) >= Field.size() ||
        static_cast<std::size_t>(Y) >= Field[X].size())
        return false;
    Field[X][Y] = Value;
    return true;
}
