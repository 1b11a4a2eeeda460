// The game rules shared by both sides: the settings record, the board and the win search.
// Standard C++ only: no window, socket or toolkit type may appear here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Capacity of the counted name inside the settings record.
inline constexpr int PlayerNameCapacity = 30;

// A counted string: a length byte followed by the character bytes (Windows-1251).
struct TPlayerName
{
    std::uint8_t Length;
    std::uint8_t Chars[PlayerNameCapacity];
};

// The settings record, the same byte for byte in memory and on the connection.
// Truth values are one byte, 1 true and 0 false; a received record may hold any byte,
// so they are kept as bytes and read as "non-zero is true".
struct TGameSettings
{
    TPlayerName PlayerName;      // offset 0: the server player's name
    std::uint8_t HostPlaysX;     // offset 31: 1 = the server player plays crosses
    std::uint8_t HostMovesFirst; // offset 32: 1 = the server player places the first mark
    std::uint8_t WinLength;      // offset 33: equal marks in a row that win
    std::uint8_t FieldSize;      // offset 34: cells per side of the square board
};

inline constexpr std::size_t GameSettingsSize = 35;
static_assert(sizeof(TGameSettings) == GameSettingsSize);
static_assert(offsetof(TGameSettings, PlayerName) == 0);
static_assert(offsetof(TGameSettings, HostPlaysX) == 31);
static_assert(offsetof(TGameSettings, HostMovesFirst) == 32);
static_assert(offsetof(TGameSettings, WinLength) == 33);
static_assert(offsetof(TGameSettings, FieldSize) == 34);

// One cell of the board, one byte.
enum TFieldValue : std::uint8_t
{
    fv_None = 0,
    fv_X = 1,
    fv_0 = 2
};
static_assert(sizeof(TFieldValue) == 1);

// The board: N columns of N cells, indexed Field[X][Y] (X the column, Y the row).
using T_X0_Field = std::vector<std::vector<TFieldValue>>;

// Sizes Field to N x N and empties every cell, whatever it held before. N <= 0 leaves no cells.
void InitField(T_X0_Field &Field, int N);

// The letter of a cell in a line's text: "X", "0" (digit zero) or "N" for anything else.
char FieldValueChar(TFieldValue Value);

// Count copies of Ch; empty for Count <= 0.
std::string RepeatChar(char Ch, int Count);

// Judges the whole board under the record: 0 no run, 1 crosses (fv_X), 2 noughts (fv_0).
// Of the six passes (columns, rows, the two diagonal and the two anti-diagonal families),
// the last pass that finds any run decides, and inside it noughts beat crosses.
// Reads FieldSize and WinLength only; cells missing from a smaller Field count as empty.
std::uint8_t FindWinner(const T_X0_Field &Field, const TGameSettings &Settings);

// The server player's mark (crosses when HostPlaysX is non-zero) and the client player's.
TFieldValue serverMark(const TGameSettings &Settings);
TFieldValue clientMark(const TGameSettings &Settings);

// Sets Field[X][Y] to Value when that cell exists and returns true; a cell outside the board
// is left unwritten and false returned.
bool placeMark(T_X0_Field &Field, int X, int Y, TFieldValue Value);
