// The "brain" protocol of five-in-a-row tournament managers (Gomocup, Piskvork): a manager
// starts an engine (the brain) as a program and writes it one command a line on its standard
// input; the brain answers a line at a time on its standard output. Coordinates are "x,y", x the
// column and y the row, both from 0, as the wire's moves are.
//
// The words and the reading of a line live here once, for both ends of the protocol: the brain
// end (TBrainSession, behind `xo-bot --pbrain`) and the manager end (TBrainLink, behind
// `xo-bot --brain` and the benchmark referee). Standard C++ only.
#pragma once

#include "Engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Brain {

// Manager to brain.
inline constexpr std::string_view Start = "START";         // START N: an empty N x N board
inline constexpr std::string_view RectStart = "RECTSTART"; // RECTSTART W,H
inline constexpr std::string_view Restart = "RESTART";     // a new game on the same board
inline constexpr std::string_view Begin = "BEGIN";         // the brain moves first
inline constexpr std::string_view Turn = "TURN";           // TURN x,y: the other side's move
inline constexpr std::string_view Board = "BOARD";         // a whole position, then "DONE"
inline constexpr std::string_view Done = "DONE";
inline constexpr std::string_view Takeback = "TAKEBACK"; // TAKEBACK x,y: the cell empties
inline constexpr std::string_view Info = "INFO";         // INFO key value
inline constexpr std::string_view End = "END";
inline constexpr std::string_view About = "ABOUT";

// INFO keys.
inline constexpr std::string_view TimeoutTurn = "timeout_turn";   // ms for one move
inline constexpr std::string_view TimeoutMatch = "timeout_match"; // ms for the game, 0 none
inline constexpr std::string_view TimeLeft = "time_left";         // ms left of timeout_match
inline constexpr std::string_view MaxMemory = "max_memory";       // bytes, 0 none
inline constexpr std::string_view Rule = "rule";                  // bits, below
inline constexpr std::string_view MaxNode = "max_node";           // positions for one move

// Bits of "INFO rule": 0 is freestyle, five or more in a row win.
inline constexpr int ExactFiveRule = 1;
inline constexpr int ContinuousRule = 2; // the game goes on after a five; nothing to judge here
inline constexpr int RenjuRule = 4;
inline constexpr int CaroRule = 8;

// Brain to manager.
inline constexpr std::string_view Ok = "OK";
inline constexpr std::string_view Error = "ERROR";
inline constexpr std::string_view Message = "MESSAGE";
inline constexpr std::string_view Debug = "DEBUG";
inline constexpr std::string_view Suggest = "SUGGEST";
inline constexpr std::string_view Unknown = "UNKNOWN";

// "who" of a BOARD line: the brain's own stone, the other side's, and a stone of a run already
// counted in a continuous game (some managers send it).
inline constexpr int OwnStone = 1;
inline constexpr int OtherStone = 2;
inline constexpr int WinningLineStone = 3;

// The protocol's run: every brain of it plays five in a row, and nothing in it says otherwise.
inline constexpr int ProtocolRun = 5;

// The first word of a line, and the rest with its spaces trimmed.
struct TCommand
{
    std::string Word; // in capitals: the protocol's words are read whatever their case
    std::string Rest;
};
TCommand splitCommand(std::string_view line);

// "x,y" with optional spaces; nothing for anything else (negative or huge numbers included).
std::optional<TCell> parseCell(std::string_view text);
// "x,y,who".
struct TBoardStone
{
    TCell Cell;
    int Who;
};
std::optional<TBoardStone> parseBoardStone(std::string_view text);
// A number of up to 18 digits, nothing else.
std::optional<std::int64_t> parseNumber(std::string_view text);

std::string cellText(TCell cell); // "x,y"
std::string turnLine(TCell cell);
std::string startLine(int size);
std::string infoLine(std::string_view key, std::int64_t value);
std::string boardStoneLine(const TBoardStone &stone);

// The value of key="value" in an ABOUT answer, or nothing.
std::optional<std::string> aboutField(std::string_view answer, std::string_view key);

// A line whose first word is MESSAGE, DEBUG, ERROR, SUGGEST or UNKNOWN: a remark, not a move.
bool isRemark(const TCommand &command);

} // namespace Brain
