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

std::vector<std::string> lines(std::string line)
{
    return {std::move(line)};
}

std::vector<std::string> refusal(const std::string &why)
{
    return lines(std::string(Brain::Error) + ' ' + why);
}

std::string aboutText()
{
    return "name=\"xo-bot\", version=\"1.0\", author=\"xo-net developers\", country=\"RU\"";
}

} // namespace

TBrainSession::TBrainSession(const TBrainOptions &options) : m_options(options) {}

std::vector<std::string> TBrainSession::answer(std::string_view line)
{
    if (m_ended)
        return {};
    if (inBoard)
        return readBoardLine(line);
    const Brain::TCommand command = Brain::splitCommand(line);
    const std::string &word = command.Word;
    if (word.empty())
        return {}; // an empty line says nothing
    if (word == Brain::Start)
        return startGame(command.Rest);
    if (word == Brain::RectStart) {
        // A square board only: RECTSTART N,N is START N.
        const std::optional<TCell> sides = Brain::parseCell(command.Rest);
        if (!sides)
            return refusal("RECTSTART takes the board's width and height: RECTSTART W,H");
        if (sides->X != sides->Y)
            return refusal("xo-bot plays square boards only");
        return startGame(std::to_string(sides->X));
    }
    if (word == Brain::Info)
        return readInfo(command.Rest);
    if (word == Brain::About)
        return lines(aboutText());
    if (word == Brain::End) {
        m_ended = true;
        return {};
    }
    const bool known = word == Brain::Restart || word == Brain::Begin || word == Brain::Turn ||
                       word == Brain::Board || word == Brain::Takeback;
    if (!known)
        return refusal("unknown command " + word);
    if (m_size == 0)
        return refusal(word + " before START: no board yet");
    if (word == Brain::Restart) {
        clear();
        return lines(std::string(Brain::Ok));
    }
    if (word == Brain::Begin) {
        if (std::any_of(stones.begin(), stones.end(), [](TStone s) { return s != NoStone; }))
            return refusal("BEGIN on a board with stones: RESTART first");
        return move();
    }
    if (word == Brain::Turn)
        return otherMove(command.Rest);
    if (word == Brain::Takeback)
        return takeBack(command.Rest);
    // BOARD: the position follows, a stone a line, and replaces the board's.
    clear();
    inBoard = true;
    return {};
}

std::vector<std::string> TBrainSession::startGame(std::string_view size)
{
    const std::optional<std::int64_t> n = Brain::parseNumber(size);
    if (!n)
        return refusal("START takes the board's size: START N");
    if (*n < SmallestBoard || *n > LargestBoard)
        return refusal("unsupported size " + std::to_string(*n) + ": xo-bot plays boards of " +
                       std::to_string(SmallestBoard) + " to " + std::to_string(LargestBoard));
    m_size = static_cast<int>(*n);
    TGameSettings settings{};
    settings.FieldSize = static_cast<std::uint8_t>(m_size);
    settings.WinLength = static_cast<std::uint8_t>(m_options.RunLength);
    settings.HostPlaysX = 1;
    settings.HostMovesFirst = 1;
    engine.emplace(settings, m_options.Level, m_options.Seed);
    if (memoryBytes > 0)
        engine->setMemoryLimit(memoryMegabytes());
    stones.assign(static_cast<std::size_t>(m_size) * m_size, NoStone);
    inBoard = false;
    return lines(std::string(Brain::Ok));
}

std::vector<std::string> TBrainSession::readInfo(std::string_view rest)
{
    const Brain::TCommand info = Brain::splitCommand(rest);
    // Keys are lower case; splitCommand gave the word in capitals.
    std::string key = info.Word;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(ch)); });
    const bool numeric = key == Brain::TimeoutTurn || key == Brain::TimeoutMatch ||
                         key == Brain::TimeLeft || key == Brain::MaxMemory || key == Brain::Rule ||
                         key == Brain::MaxNode;
    if (key.empty())
        return refusal("INFO takes a key and a value: INFO key value");
    if (!numeric)
        return {}; // game_type, folder, evaluate and the like are no business of the engine
    const std::optional<std::int64_t> value = Brain::parseNumber(info.Rest);
    if (!value)
        return refusal("INFO " + key + " takes a number, not \"" + info.Rest + "\"");
    if (key == Brain::TimeoutTurn)
        turnTime = *value;
    else if (key == Brain::TimeoutMatch)
        matchTime = *value;
    else if (key == Brain::TimeLeft)
        timeLeft = *value;
    else if (key == Brain::MaxMemory) {
        memoryBytes = *value;
        if (engine && memoryBytes > 0)
            engine->setMemoryLimit(memoryMegabytes());
    } else if (key == Brain::MaxNode)
        positionLimit = *value;
    else if ((*value & (Brain::ExactFiveRule | Brain::RenjuRule | Brain::CaroRule)) != 0)
        return refusal("rule " + std::to_string(*value) + " is not played: xo-bot plays " +
                       "freestyle, a run of " + std::to_string(m_options.RunLength) +
                       " or longer wins");
    return {};
}

std::vector<std::string> TBrainSession::readBoardLine(std::string_view line)
{
    const Brain::TCommand command = Brain::splitCommand(line);
    if (command.Word == Brain::Done) {
        inBoard = false;
        return move();
    }
    const std::optional<Brain::TBoardStone> stone = Brain::parseBoardStone(line);
    if (!stone)
        return refusal("a BOARD line is x,y,who (who 1, 2 or 3), or DONE: \"" + std::string(line) +
                       "\"");
    const TCell cell = stone->Cell;
    if (cell.X >= m_size || cell.Y >= m_size)
        return refusal("BOARD stone off the board: " + Brain::cellText(cell));
    if (stones[index(cell)] != NoStone)
        return refusal("BOARD stone on a taken cell: " + Brain::cellText(cell));
    stones[index(cell)] = static_cast<TStone>(stone->Who);
    return {};
}

std::vector<std::string> TBrainSession::otherMove(std::string_view text)
{
    if (!Brain::parseCell(text))
        return refusal("TURN takes a cell: TURN x,y");
    const std::optional<TCell> cell = boardCell(text);
    if (!cell)
        return refusal("TURN off the board: " + std::string(text));
    if (stones[index(*cell)] != NoStone)
        return refusal("TURN on a taken cell: " + Brain::cellText(*cell));
    stones[index(*cell)] = Other;
    std::vector<std::string> answer = move();
    // A refusal changes nothing: the board had no cell left for an answer.
    if (answer.empty() || answer.back().rfind(Brain::Error, 0) == 0)
        stones[index(*cell)] = NoStone;
    return answer;
}

std::vector<std::string> TBrainSession::takeBack(std::string_view text)
{
    const std::optional<TCell> cell = boardCell(text);
    if (!cell)
        return refusal("TAKEBACK takes a cell of the board: TAKEBACK x,y");
    if (stones[index(*cell)] == NoStone)
        return refusal("TAKEBACK of an empty cell: " + Brain::cellText(*cell));
    stones[index(*cell)] = NoStone;
    return lines(std::string(Brain::Ok));
}

std::vector<std::string> TBrainSession::move()
{
    const auto own = std::count(stones.begin(), stones.end(), Own);
    const auto other = std::count(stones.begin(), stones.end(), Other);
    const TFieldValue ownMark = own >= other ? fv_X : fv_0;
    const TFieldValue otherMark = ownMark == fv_X ? fv_0 : fv_X;
    // The engine's board becomes the position as it stands. A stone of a run already counted
    // belongs to nobody, and the engine knows only two marks: it is given the other side's,
    // which takes the cell and can only hinder the engine's own lines.
    for (int x = 0; x < m_size; ++x)
        for (int y = 0; y < m_size; ++y) {
            const TStone stone = stones[index({x, y})];
            const TFieldValue value = stone == NoStone ? fv_None
                                      : stone == Own   ? ownMark
                                                       : otherMark;
            if (engine->field()[x][y] != value)
                engine->set(x, y, value);
        }
    const std::optional<TThought> thought =
        engine->think(ownMark, budget(), nullptr, positionLimit);
    if (!thought)
        return refusal("the board is full");
    stones[index(thought->Move)] = Own;
    std::vector<std::string> lines;
    if (m_options.Verbose)
        lines.push_back(std::string(Brain::Message) + " depth " + std::to_string(thought->Depth) +
                        " nodes " + std::to_string(thought->Nodes) + " score " +
                        std::to_string(thought->Score) + " ms " +
                        std::to_string(thought->Spent.count()));
    lines.push_back(Brain::cellText(thought->Move));
    return lines;
}

void TBrainSession::clear()
{
    // The engine's board follows at the next move.
    std::fill(stones.begin(), stones.end(), NoStone);
}

std::optional<TCell> TBrainSession::boardCell(std::string_view text) const
{
    const std::optional<TCell> cell = Brain::parseCell(text);
    if (!cell || cell->X >= m_size || cell->Y >= m_size)
        return std::nullopt;
    return cell;
}

int TBrainSession::memoryMegabytes() const
{
    // The table is what grows with the game; the rest of the engine is a few hundred
    // kilobytes. Without INFO max_memory (or with 0, no limit) the engine keeps its own limit,
    // --memory-mb's.
    constexpr std::int64_t Megabyte = 1 << 20;
    constexpr std::int64_t Most = 65536; // --memory-mb's own ceiling
    return static_cast<int>(std::clamp<std::int64_t>(memoryBytes / Megabyte - 1, 1, Most));
}

std::chrono::milliseconds TBrainSession::budget() const
{
    // timeout_turn 0 asks for a move as fast as the engine can give one.
    std::chrono::milliseconds budget =
        turnTime ? std::max(std::chrono::milliseconds(*turnTime), 1ms) : m_options.ThinkTime;
    if (matchTime && *matchTime > 0 && timeLeft)
        budget = std::min(budget,
                          std::max(std::chrono::milliseconds(*timeLeft / MovesLeftReckoned), 1ms));
    return budget;
}

int runBrain(const TBrainOptions &options, std::istream &in, std::ostream &out)
{
    TBrainSession session(options);
    std::string line;
    while (!session.ended() && std::getline(in, line)) {
        for (const std::string &answer : session.answer(line))
            out << answer << '\n';
        out.flush();
    }
    return 0;
}
