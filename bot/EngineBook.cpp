#include "EngineBook.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

#include "EngineBookLines.h"

// A book position keeps every mark this many cells from the edges, as the games it comes from
// did: the edge plays no part in them.
constexpr int EdgeDistance = 4;
constexpr int SmallestBoard = 15;

using TCell = std::pair<int, int>;

// The board's eight turns and mirrors, in make-book.py's order, as the rows of their matrices
// (x, y) -> (xx x + xy y, yx x + yy y), and which undoes which.
constexpr std::array<std::array<int, 4>, 8> Turns = {{{1, 0, 0, 1},
                                                      {0, 1, 1, 0},
                                                      {-1, 0, 0, 1},
                                                      {1, 0, 0, -1},
                                                      {-1, 0, 0, -1},
                                                      {0, -1, 1, 0},
                                                      {0, 1, -1, 0},
                                                      {0, -1, -1, 0}}};
TCell turned(int symmetry, TCell cell)
{
    const auto &[xx, xy, yx, yy] = Turns[static_cast<std::size_t>(symmetry)];
    return {xx * cell.first + xy * cell.second, yx * cell.first + yy * cell.second};
}
constexpr std::array<int, 8> Undoes = {0, 1, 2, 3, 4, 6, 5, 7};

struct TBook
{
    std::unordered_map<std::string, TCell> Moves; // by the kind, "|" and the position
    int MarksMax = 0;
};

const TBook &book()
{
    static const TBook made = [] {
        TBook book;
        for (const TBookLine &line : BookLines) {
            const std::string position = line.Position;
            book.Moves.emplace(std::string(line.Kind) + "|" + position, TCell{line.X, line.Y});
            book.MarksMax = std::max(
                book.MarksMax, static_cast<int>(std::count(position.begin(), position.end(), ',')));
        }
        return book;
    }();
    return made;
}

// The least x and the least y of the marks: where a book position's frame has its corner.
TCell cornerOf(const std::vector<TCell> &first, const std::vector<TCell> &second)
{
    TCell corner{std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
    for (const auto &marks : {&first, &second})
        for (const auto &[x, y] : *marks)
            corner = {std::min(corner.first, x), std::min(corner.second, y)};
    return corner;
}

} // namespace

// About the origin; a coordinate the symmetry negates is moved back onto the board.
std::pair<int, int> turnedOnBoard(int symmetry, std::pair<int, int> cell, int size)
{
    const auto &[xx, xy, yx, yy] = Turns[static_cast<std::size_t>(symmetry)];
    const auto [x, y] = turned(symmetry, cell);
    return {xx + xy < 0 ? x + size - 1 : x, yx + yy < 0 ? y + size - 1 : y};
}

int undoing(int symmetry)
{
    return Undoes[static_cast<std::size_t>(symmetry)];
}

std::span<const TBookLine> bookLines()
{
    return BookLines;
}

std::string bookKey(const std::vector<TCell> &first, const std::vector<TCell> &second)
{
    const auto [left, top] = cornerOf(first, second);
    std::string key;
    for (const auto &marks : {&first, &second}) {
        std::vector<TCell> moved;
        for (const auto &[x, y] : *marks)
            moved.emplace_back(x - left, y - top);
        std::sort(moved.begin(), moved.end());
        if (marks == &second)
            key += '/';
        for (std::size_t i = 0; i < moved.size(); ++i) {
            if (i > 0)
                key += ' ';
            key.append(std::to_string(moved[i].first)).append(1, ',');
            key.append(std::to_string(moved[i].second));
        }
    }
    return key;
}

int bookMove(const TBoard &board, int side)
{
    const TBook &lines = book();
    const int size = board.size();
    if (board.runLength() != 5 || size < SmallestBoard || board.marks() == 0 ||
        board.marks() > lines.MarksMax)
        return -1;
    std::vector<TCell> marks[2];
    for (int cell = 0; cell < board.cellCount(); ++cell) {
        if (board.empty(cell))
            continue;
        const int x = cell / size;
        const int y = cell % size;
        if (std::min({x, y, size - 1 - x, size - 1 - y}) < EdgeDistance)
            return -1;
        marks[board.at(cell) - 1].emplace_back(x, y);
    }
    const int own = static_cast<int>(marks[side].size());
    const int theirs = static_cast<int>(marks[1 - side].size());
    if (own != theirs && own + 1 != theirs)
        return -1;
    const int first = own == theirs ? side : 1 - side;
    const std::string kind = size == SmallestBoard ? "15|" : "larger|";
    for (int symmetry = 0; symmetry < 8; ++symmetry) {
        std::vector<TCell> seen[2];
        for (int s = 0; s < 2; ++s)
            for (const TCell &cell : marks[s])
                seen[s].push_back(turned(symmetry, cell));
        const auto found = lines.Moves.find(kind + bookKey(seen[first], seen[1 - first]));
        if (found == lines.Moves.end())
            continue;
        // Back from the book's frame, whose corner is that of the turned marks.
        const auto [left, top] = cornerOf(seen[0], seen[1]);
        const auto [x, y] = turned(Undoes[static_cast<std::size_t>(symmetry)],
                                   {found->second.first + left, found->second.second + top});
        if (x < 0 || y < 0 || x >= size || y >= size || !board.empty(x * size + y))
            return -1;
        return x * size + y;
    }
    return -1;
}
