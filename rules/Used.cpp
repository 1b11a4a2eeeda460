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

// Boards of up to 31 cells a side, every board of the game, are searched for both marks at
// once: a column is one word, its crosses in bits 0 to 30 and its noughts in bits 32 to 62.
// Bits 31 and 63 stay clear, so that no run of shifted bits reaches from one mark into the
// other: a run of L bits that would cross from bit 30 to bit 32 holds bit 31.
constexpr int PackedMaxSize = 31;
constexpr int NoughtShift = 32;
constexpr std::uint64_t BothHalves = 0x0000000100000001u;

// Crosses and noughts of eight cells, bit k of each half for cell k, when the cells hold
// fv_None, fv_X or fv_0 only: bit 0 of a cell is then a cross, bit 1 a nought.
std::uint64_t packedMarks(std::uint64_t bytes)
{
    constexpr std::uint64_t eachByte = 0x0101010101010101u;
    // As in matchingCells, the eight flags gathered by one product: byte k's bit 0 lands on
    // bit 56 + k, and with the factor halved, byte k's bit 1 as well.
    const std::uint64_t crosses = ((bytes & eachByte) * 0x0102040810204080u) >> 56;
    const std::uint64_t noughts = ((bytes & (eachByte << 1)) * 0x0081020408102040u) >> 56;
    return crosses | noughts << NoughtShift;
}

// The same of any eight bytes, each compared in full.
std::uint64_t packedAnyBytes(std::uint64_t bytes)
{
    return matchingCells(bytes, fv_X) | matchingCells(bytes, fv_0) << NoughtShift;
}

// Non-zero when a byte is 4 or more, which no cell of fv_None, fv_X or fv_0 is.
std::uint64_t noMarkBytes(std::uint64_t bytes)
{
    return bytes & 0xFCFCFCFCFCFCFCFCu;
}

template <std::uint64_t (*Pack)(std::uint64_t)>
std::uint64_t packedColumnOf(const TFieldValue *cells, int height, std::uint64_t &noMarks)
{
    std::uint64_t bits = 0;
    int y = 0;
    for (; y + 8 <= height; y += 8) {
        const std::uint64_t bytes = eightCells(&cells[y]);
        noMarks |= noMarkBytes(bytes);
        bits |= Pack(bytes) << y;
    }
    if (y < height) {
        // The last eight cells once more, of which those not read yet are the top ones.
        const int start = height - 8;
        const std::uint64_t bytes = eightCells(&cells[start]);
        noMarks |= noMarkBytes(bytes);
        const int seen = y - start;
        const std::uint64_t fresh = (0xFFu >> seen << seen) * BothHalves;
        bits |= (Pack(bytes) & fresh) << start;
    }
    return bits;
}

std::uint64_t packedColumn(const std::vector<TFieldValue> &column, int N)
{
    const int height = std::min(N, static_cast<int>(column.size()));
    std::uint64_t bits = 0;
    if (height < 8) {
        for (int y = 0; y < height; ++y)
            bits |=
                (std::uint64_t(column[y] == fv_X) | std::uint64_t(column[y] == fv_0) << NoughtShift)
                << y;
        return bits;
    }
    // Cells hold fv_None, fv_X or fv_0 but for bytes that came from elsewhere: a column with
    // any other byte is read once more, comparing every byte in full.
    std::uint64_t noMarks = 0;
    bits = packedColumnOf<packedMarks>(column.data(), height, noMarks);
    // A byte of 3 reads as a cross and a nought in the same cell.
    if (noMarks != 0 || (std::uint32_t(bits) & std::uint32_t(bits >> NoughtShift)) != 0)
        bits = packedColumnOf<packedAnyBytes>(column.data(), height, noMarks);
    return bits;
}

// The start rows from Y on, and those up to Y, in both halves of a packed column.
struct TStartRows
{
    std::array<std::uint64_t, PackedMaxSize> from;
    std::array<std::uint64_t, PackedMaxSize> upTo;
};

constexpr TStartRows StartRows = [] {
    TStartRows rows{};
    for (int Y = 0; Y < PackedMaxSize; ++Y) {
        rows.from[Y] = (std::uint32_t(~0u) << Y) * BothHalves;
        rows.upTo[Y] = (std::uint32_t(~0u) >> (31 - Y)) * BothHalves;
    }
    return rows;
}();

// FixedL is the run length when it is known at compile time, 0 when it is L.
template <int FixedL> TFinds searchPacked(const T_X0_Field &Field, int N, int runLength)
{
    const int L = FixedL > 0 ? FixedL : runLength;
    std::array<std::uint64_t, PackedMaxSize> columns;
    const int present = std::min(N, static_cast<int>(Field.size()));
    for (int x = 0; x < present; ++x)
        columns[x] = packedColumn(Field[x], N);
    for (int x = present; x < N; ++x)
        columns[x] = 0;

    std::uint64_t runs[PassCount] = {};
    auto CheckLine = [&runs](TPass pass, std::uint64_t lineRuns) { runs[pass] |= lineRuns; };
    const auto from = [](int Y) { return StartRows.from[Y]; };
    const auto upTo = [](int Y) { return StartRows.upTo[Y]; };

    for (int x = 0; x < N; ++x)
        CheckLine(ColumnsPass, runStarts(columns[x], L));

    for (int x = 0; x + L <= N; ++x) {
        std::uint64_t across = columns[x];
        std::uint64_t down = columns[x]; // runs towards (X + 1, Y + 1), bit Y = start row
        std::uint64_t up = columns[x];   // runs towards (X + 1, Y - 1), bit Y = start row
        for (int k = 1; k < L; ++k) {
            across &= columns[x + k];
            down &= columns[x + k] >> k;
            up &= columns[x + k] << k;
        }
        CheckLine(RowsPass, across);
        // The families as in searchMark: diagonals from the left edge hold Y >= x, from the
        // top edge Y <= x; anti-diagonals from the left edge Y <= N - 1 - x, from the bottom
        // edge Y >= N - 1 - x.
        CheckLine(DiagonalsLeftPass, down & from(x));
        CheckLine(DiagonalsTopPass, down & upTo(x));
        CheckLine(AntiDiagonalsLeftPass, up & upTo(N - 1 - x));
        CheckLine(AntiDiagonalsBottomPass, up & from(N - 1 - x));
    }

    TFinds finds;
    for (int pass = 0; pass < PassCount; ++pass) {
        finds.Crosses[pass] = std::uint32_t(runs[pass]) != 0;
        finds.Noughts[pass] = (runs[pass] >> NoughtShift) != 0;
    }
    return finds;
}

// The run lengths of the game, 3 to 10, with the loops over a run's cells unrolled.
TFinds searchPackedFor(const T_X0_Field &Field, int N, int L)
{
    switch (L) {
    case 3:
        return searchPacked<3>(Field, N, L);
    case 4:
        return searchPacked<4>(Field, N, L);
    case 5:
        return searchPacked<5>(Field, N, L);
    case 6:
        return searchPacked<6>(Field, N, L);
    case 7:
        return searchPacked<7>(Field, N, L);
    case 8:
        return searchPacked<8>(Field, N, L);
    case 9:
        return searchPacked<9>(Field, N, L);
    case 10:
        return searchPacked<10>(Field, N, L);
    default:
        return searchPacked<0>(Field, N, L);
    }
}

} // namespace

std::uint8_t FindWinner(const T_X0_Field &Field, const TGameSettings &Settings)
{
    const int N = Settings.FieldSize;
    const int L = Settings.WinLength;
    // No line is longer than N, and a run of no marks is no run.
    if (L == 0 || L > N)
        return 0;

    const TFinds finds = N <= PackedMaxSize ? searchPackedFor(Field, N, L)
                         : N <= 64          ? search<std::uint64_t, 64>(Field, N, L)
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
