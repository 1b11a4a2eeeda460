// The evaluation: what a position and a move are worth to a side, from the classes of the
// board's lines. Standard C++ only.
#pragma once

#include "EngineBoard.h"
#include "EngineTypes.h"

#include <cstdint>
#include <vector>

// The evaluation of a position stays well clear of the forced results.
inline constexpr int EvaluationLimit = WinScore / 4;

// The position for side to move, in points well clear of the forced results.
int evaluate(const TBoard &board, int side);

// The double threat side, to move, makes at once: its best combined class, but only a four-three
// or better while the other side has an open three, which binds it (cbNone if none).
TCombo realisedCombo(const TBoard &board, int side);

// How urgent a mark of side at the empty cell is: what it makes for side and what it takes
// from the other side, a cell that makes two threats at once above any that makes one.
int moveScore(const TBoard &board, int cell, int side);

// moveScore() of each of cells, into scores: the same figures, the board's settings read once.
void moveScores(const TBoard &board, const std::vector<int> &cells, int side,
                std::vector<int> &scores);

// What a mark of side at cell makes, for itself alone: the four classes together.
int attackScore(const TBoard &board, int cell, int side);

// On runs of six and more (0 on shorter ones): side's windows of runLength() cells in a line
// that the other side has not entered, each worth c * 2^c for the c marks of side in it. The
// line classes see only the last marks before a run; these see a long line being built.
std::int64_t windowValue(const TBoard &board, int side);

// ... what a mark of side at the empty cell adds to it.
int windowGain(const TBoard &board, int cell, int side);
