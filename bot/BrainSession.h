// The brain end of the protocol (`xo-bot --pbrain`): the engine answers a tournament manager's
// commands. Standard C++ only, so that a table of exchanges tests it line by line.
//
// Which mark the engine plays is not a thing of the protocol, which knows only the brain's own
// stones and the other side's: the side that has as many stones as the other when it is to move
// moved first, and plays crosses. The engine's board follows that reading before every thought,
// so a BOARD with either side having begun is played as it stands.
#pragma once

#include "BrainProtocol.h"
#include "Engine.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TBrainOptions
{
    int RunLength = Brain::ProtocolRun; // a run of this or longer wins
    int Level = HighestLevel;
    std::chrono::milliseconds ThinkTime = DefaultThinkTime; // until INFO timeout_turn says
    std::uint32_t Seed = 0;
    bool Verbose = false; // a MESSAGE line with the search's figures before every move
};

class TBrainSession
{
public:
    explicit TBrainSession(const TBrainOptions &options);

    // The lines to write back for one line of the manager's, in order (often none).
    std::vector<std::string> answer(std::string_view line);
    // END has come: nothing more is read.
    bool ended() const { return m_ended; }

    // Boards the session plays.
    static constexpr int SmallestBoard = 5;
    static constexpr int LargestBoard = 25;

private:
    enum TStone : std::uint8_t
    {
        NoStone = 0,
        Own = Brain::OwnStone,
        Other = Brain::OtherStone,
        Counted = Brain::WinningLineStone
    };

    std::vector<std::string> startGame(std::string_view size);
    std::vector<std::string> readInfo(std::string_view rest);
    std::vector<std::string> readBoardLine(std::string_view line);
    std::vector<std::string> otherMove(std::string_view text);
    std::vector<std::string> takeBack(std::string_view text);
    // The engine's move for the position as it stands: its cell, or an ERROR.
    std::vector<std::string> move();
    void clear();
    // The cell named by text when it lies on the board.
    std::optional<TCell> boardCell(std::string_view text) const;
    int index(TCell cell) const { return cell.X * m_size + cell.Y; }
    std::chrono::milliseconds budget() const;
    // The engine's table within INFO max_memory, when one above 0 was given.
    int memoryMegabytes() const;

    TBrainOptions m_options;
    int m_size = 0;             // 0 until START
    std::vector<TStone> stones; // by index()
    std::optional<TEngine> engine;
    bool inBoard = false; // between BOARD and DONE
    bool m_ended = false;

    // What INFO has said.
    std::optional<std::int64_t> turnTime;  // ms
    std::optional<std::int64_t> matchTime; // ms, 0 none
    std::optional<std::int64_t> timeLeft;  // ms
    std::int64_t positionLimit = 0;        // 0 none
    std::int64_t memoryBytes = 0;          // 0: the engine's own default
};

// Reads the manager's lines from in and writes the answers to out, flushed line by line, until
// END or the end of in. Returns the exit status, 0.
int runBrain(const TBrainOptions &options, std::istream &in, std::ostream &out);
