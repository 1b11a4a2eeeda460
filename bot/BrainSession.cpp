#include "BrainSession.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>

namespace {

using namespace std::chrono_literals;

// With a clock for the whole game, a move takes at most this share of what is left of it, so
// that the moves to come keep time of their own.
constexpr int MovesLeftReckoned = 10;

std::vector<std::string> Lines(std::string Line)
{
    return {std::move(Line)};
}

std::vector<std::string> Refusal(const std::string &Why)
{
    return Lines(std::string(Brain::Error) + ' ' + Why);
}

std::string AboutText()
{
    return "name=\"xo-bot\", version=\"1.0\", author=\"xo-net developers\", country=\"RU\"";
}

} // namespace

TBrainSession::TBrainSession(const TBrainOptions &Options) : options(Options) {}

std::vector<std::string> TBrainSession::Answer(std::string_view Line)
{
    if (ended)
        return {};
    if (inBoard)
        return ReadBoardLine(Line);
    const Brain::TCommand command = Brain::SplitCommand(Line);
    const std::string &word = command.Word;
    if (word.empty())
        return {}; // an empty line says nothing
    if (word == Brain::Start)
        return StartGame(command.Rest);
    if (word == Brain::RectStart) {
        // A square board only: RECTSTART N,N is START N.
        const std::optional<TCell> sides = Brain::ParseCell(command.Rest);
        if (!sides)
            return Refusal("RECTSTART takes the board's width and height: RECTSTART W,H");
        if (sides->X != sides->Y)
            return Refusal("xo-bot plays square boards only");
        return StartGame(std::to_string(sides->X));
    }
    if (word == Brain::Info)
        return ReadInfo(command.Rest);
    if (word == Brain::About)
        return Lines(AboutText());
    if (word == Brain::End) {
        ended = true;
        return {};
    }
    const bool known = word == Brain::Restart || word == Brain::Begin || word == Brain::Turn ||
                       word == Brain::Board || word == Brain::Takeback;
    if (!known)
        return Refusal("unknown command " + word);
    if (size == 0)
        return Refusal(word + " before START: no board yet");
    if (word == Brain::Restart) {
        Clear();
        return Lines(std::string(Brain::Ok));
    }
    if (word == Brain::Begin) {
        if (std::any_of(stones.begin(), stones.end(), [](TStone S) { return S != NoStone; }))
            return Refusal("BEGIN on a board with stones: RESTART first");
        return Move();
    }
    if (word == Brain::Turn)
        return OtherMove(command.Rest);
    if (word == Brain::Takeback)
        return TakeBack(command.Rest);
    // BOARD: the position follows, a stone a line, and replaces the board's.
    Clear();
    inBoard = true;
    return {};
}

std::vector<std::string> TBrainSession::StartGame(std::string_view Size)
{
    const std::optional<std::int64_t> n = Brain::ParseNumber(Size);
    if (!n)
        return Refusal("START takes the board's size: START N");
    if (*n < SmallestBoard || *n > LargestBoard)
        return Refusal("unsupported size " + std::to_string(*n) + ": xo-bot plays boards of " +
                       std::to_string(SmallestBoard) + " to " + std::to_string(LargestBoard));
    size = static_cast<int>(*n);
    TGameSettings settings{};
    settings.FieldSize = static_cast<std::uint8_t>(size);
    settings.WinLength = static_cast<std::uint8_t>(options.RunLength);
    settings.HostPlaysX = 1;
    settings.HostMovesFirst = 1;
    engine.emplace(settings, options.Level, options.Seed);
    if (memoryBytes > 0)
        engine->SetMemoryLimit(MemoryMegabytes());
    stones.assign(static_cast<std::size_t>(size) * size, NoStone);
    inBoard = false;
    return Lines(std::string(Brain::Ok));
}

std::vector<std::string> TBrainSession::ReadInfo(std::string_view Rest)
{
    const Brain::TCommand info = Brain::SplitCommand(Rest);
    // Keys are lower case; SplitCommand gave the word in capitals.
    std::string key = info.Word;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char Ch) { return static_cast<char>(std::tolower(Ch)); });
    const bool numeric = key == Brain::TimeoutTurn || key == Brain::TimeoutMatch ||
                         key == Brain::TimeLeft || key == Brain::MaxMemory || key == Brain::Rule ||
                         key == Brain::MaxNode;
    if (key.empty())
        return Refusal("INFO takes a key and a value: INFO key value");
    if (!numeric)
        return {}; // game_type, folder, evaluate and the like are no business of the engine
    const std::optional<std::int64_t> value = Brain::ParseNumber(info.Rest);
    if (!value)
        return Refusal("INFO " + key + " takes a number, not \"" + info.Rest + "\"");
    if (key == Brain::TimeoutTurn)
        turnTime = *value;
    else if (key == Brain::TimeoutMatch)
        matchTime = *value;
    else if (key == Brain::TimeLeft)
        timeLeft = *value;
    else if (key == Brain::MaxMemory) {
        memoryBytes = *value;
        if (engine && memoryBytes > 0)
            engine->SetMemoryLimit(MemoryMegabytes());
    } else if (key == Brain::MaxNode)
        positionLimit = *value;
    else if ((*value & (Brain::ExactFiveRule | Brain::RenjuRule | Brain::CaroRule)) != 0)
        return Refusal("rule " + std::to_string(*value) + " is not played: xo-bot plays " +
                       "freestyle, a run of " + std::to_string(options.RunLength) +
                       " or longer wins");
    return {};
}

std::vector<std::string> TBrainSession::ReadBoardLine(std::string_view Line)
{
    const Brain::TCommand command = Brain::SplitCommand(Line);
    if (command.Word == Brain::Done) {
        inBoard = false;
        return Move();
    }
    const std::optional<Brain::TBoardStone> stone = Brain::ParseBoardStone(Line);
    if (!stone)
        return Refusal("a BOARD line is x,y,who (who 1, 2 or 3), or DONE: \"" + std::string(Line) +
                       "\"");
    const TCell cell = stone->Cell;
    if (cell.X >= size || cell.Y >= size)
        return Refusal("BOARD stone off the board: " + Brain::CellText(cell));
    if (stones[Index(cell)] != NoStone)
        return Refusal("BOARD stone on a taken cell: " + Brain::CellText(cell));
    stones[Index(cell)] = static_cast<TStone>(stone->Who);
    return {};
}

std::vector<std::string> TBrainSession::OtherMove(std::string_view Cell)
{
    if (!Brain::ParseCell(Cell))
        return Refusal("TURN takes a cell: TURN x,y");
    const std::optional<TCell> cell = BoardCell(Cell);
    if (!cell)
        return Refusal("TURN off the board: " + std::string(Cell));
    if (stones[Index(*cell)] != NoStone)
        return Refusal("TURN on a taken cell: " + Brain::CellText(*cell));
    stones[Index(*cell)] = Other;
    std::vector<std::string> answer = Move();
    // A refusal changes nothing: the board had no cell left for an answer.
    if (answer.empty() || answer.back().rfind(Brain::Error, 0) == 0)
        stones[Index(*cell)] = NoStone;
    return answer;
}

std::vector<std::string> TBrainSession::TakeBack(std::string_view Cell)
{
    const std::optional<TCell> cell = BoardCell(Cell);
    if (!cell)
        return Refusal("TAKEBACK takes a cell of the board: TAKEBACK x,y");
    if (stones[Index(*cell)] == NoStone)
        return Refusal("TAKEBACK of an empty cell: " + Brain::CellText(*cell));
    stones[Index(*cell)] = NoStone;
    return Lines(std::string(Brain::Ok));
}

std::vector<std::string> TBrainSession::Move()
{
    const auto own = std::count(stones.begin(), stones.end(), Own);
    const auto other = std::count(stones.begin(), stones.end(), Other);
    const TFieldValue ownMark = own >= other ? fv_X : fv_0;
    const TFieldValue otherMark = ownMark == fv_X ? fv_0 : fv_X;
    // The engine's board becomes the position as it stands. A stone of a run already counted
    // belongs to nobody, and the engine knows only two marks: it is given the other side's,
    // which takes the cell and can only hinder the engine's own lines.
    for (int x = 0; x < size; ++x)
        for (int y = 0; y < size; ++y) {
            const TStone stone = stones[Index({x, y})];
            const TFieldValue value = stone == NoStone ? fv_None
                                      : stone == Own   ? ownMark
                                                       : otherMark;
            if (engine->Field()[x][y] != value)
                engine->Set(x, y, value);
        }
    const std::optional<TThought> thought =
        engine->Think(ownMark, Budget(), nullptr, positionLimit);
    if (!thought)
        return Refusal("the board is full");
    stones[Index(thought->Move)] = Own;
    std::vector<std::string> lines;
    if (options.Verbose)
        lines.push_back(std::string(Brain::Message) + " depth " + std::to_string(thought->Depth) +
                        " nodes " + std::to_string(thought->Nodes) + " score " +
                        std::to_string(thought->Score) + " ms " +
                        std::to_string(thought->Spent.count()));
    lines.push_back(Brain::CellText(thought->Move));
    return lines;
}

void TBrainSession::Clear()
{
    // The engine's board follows at the next move.
    std::fill(stones.begin(), stones.end(), NoStone);
}

std::optional<TCell> TBrainSession::BoardCell(std::string_view Text) const
{
    const std::optional<TCell> cell = Brain::ParseCell(Text);
    if (!cell || cell->X >= size || cell->Y >= size)
        return std::nullopt;
    return cell;
}

int TBrainSession::MemoryMegabytes() const
{
    // The table is what grows with the game; the rest of the engine is a few hundred
    // kilobytes. Without INFO max_memory (or with 0, no limit) the engine keeps its own limit,
    // --memory-mb's.
    constexpr std::int64_t Megabyte = 1 << 20;
    constexpr std::int64_t Most = 65536; // --memory-mb's own ceiling
    return static_cast<int>(std::clamp<std::int64_t>(memoryBytes / Megabyte - 1, 1, Most));
}

std::chrono::milliseconds TBrainSession::Budget() const
{
    // timeout_turn 0 asks for a move as fast as the engine can give one.
    std::chrono::milliseconds budget =
        turnTime ? std::max(std::chrono::milliseconds(*turnTime), 1ms) : options.ThinkTime;
    if (matchTime && *matchTime > 0 && timeLeft)
        budget = std::min(budget,
                          std::max(std::chrono::milliseconds(*timeLeft / MovesLeftReckoned), 1ms));
    return budget;
}

int RunBrain(const TBrainOptions &Options, std::istream &In, std::ostream &Out)
{
    TBrainSession session(Options);
    std::string line;
    while (!session.Ended() && std::getline(In, line)) {
        for (const std::string &answer : session.Answer(line))
            Out << answer << '\n';
        Out.flush();
    }
    return 0;
}
