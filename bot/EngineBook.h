// The opening book of five in a row: the moves that scored best in the first marks of
// xo-bot's own games, on boards of 15 a side and larger (bench/make-book.py makes the table).
#pragma once

#include "EngineBoard.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

struct TBookLine
{
    const char *Kind;     // the board: "15" a side, or "larger"
    const char *Position; // the first mover's cells, then "/" and the second's, as bookKey() gives
    int X;                // the move, in the position's frame
    int Y;
};

// The book's cell for side to move, or -1 where it has none: only on a run of five, on a
// board of 15 or more, with the first mover's marks one more than the second's or as many, and
// no mark within four cells of an edge. The position is found in any of the board's eight
// turns and mirrors, anywhere on the board.
int bookMove(const TBoard &board, int side);

// Every line of the book.
std::span<const TBookLine> bookLines();

// The board's eight turns and mirrors, numbered as the book and bench/make-book.py number them:
// where a cell of a board of size cells a side goes under one of them, and the symmetry that
// undoes each.
std::pair<int, int> turnedOnBoard(int symmetry, std::pair<int, int> cell, int size);
int undoing(int symmetry);

// The text the book keeps a position by: each side's cells "x,y" in order and apart by a space,
// the first mover's, "/", the second's, moved so that the least x and the least y of all of
// them are 0.
std::string bookKey(const std::vector<std::pair<int, int>> &first,
                    const std::vector<std::pair<int, int>> &second);
