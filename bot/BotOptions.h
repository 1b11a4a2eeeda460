// The computer opponent's command line: which side of a game it takes and how it plays.
#pragma once

#include "Engine.h"
#include "Used.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <optional>

enum class TBotRole
{
    Serve,   // listens like a server copy and chooses the rules
    Connect, // connects to a serving copy and plays by its rules
    Pbrain   // answers a tournament manager's brain protocol on stdin and stdout
};

// The rules' defaults are the setup window's start values (15 cells a side, five in a row, the
// serving side on crosses and moving first); the name is the bot's own, the port has none
// (--serve and --connect give it), and the level is the engine's strongest.
struct TBotOptions
{
    TBotRole Role = TBotRole::Serve;
    QString Host; // --connect only
    int Port = 0;
    // The rules, chosen by the serving side only.
    int FieldSize = 15;
    int WinLength = 5;
    bool BotPlaysX = true;
    bool BotMovesFirst = true;
    QString Name = QStringLiteral("Компьютер");
    bool NameGiven = false; // --name: a brain's own name does not replace it
    int Level = HighestLevel;
    std::chrono::milliseconds ThinkTime = DefaultThinkTime;
    // --memory-mb: the engine's table of positions.
    int MemoryMegabytes = DefaultMemoryMegabytes;
    int Threads = DefaultThreads;      // --threads: of the engine's search
    std::optional<std::uint32_t> Seed; // none: a fresh one each run
    bool Verbose = false;              // a line on stderr for every decision
    QString Brain; // --brain: the engine program, with its arguments, that decides the moves
};

struct TBotCommandLine
{
    enum TKind
    {
        Run,    // Options hold what to do
        Help,   // --help: print BotHelpText and exit 0
        Invalid // Error holds one line naming the option and what it allows
    };
    TKind Kind = Invalid;
    TBotOptions Options;
    QString Error;
};

// xo-bot's exit statuses.
inline constexpr int GamePlayedStatus = 0; // a game began, whatever its end
inline constexpr int NoGameStatus = 1;     // the network, or the server, let no game begin
inline constexpr int BadCommandLineStatus = 2;

// How long a peer may stay silent where a copy of ours would not: a server before its whole
// record, a client before its first byte, a client still there after the result.
std::chrono::milliseconds peerTimeLimit();

// Reads the arguments after the program's name.
TBotCommandLine parseBotCommandLine(const QStringList &arguments);

// What --help prints.
QString botHelpText();

// The record a serving bot sends: its name, mark, first move, run and board size.
TGameSettings serverRecord(const TBotOptions &options);
