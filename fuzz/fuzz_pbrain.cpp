// xo-bot as a brain (`--pbrain`) on any lines a tournament manager could write: the input is
// the text of the lines, its first byte the run length.
//
// Invariants: no sanitizer report; every answer is OK, an ERROR line, a MESSAGE, the ABOUT line
// or a move; a move is a cell of the board that no stone holds, as a manager that read the
// answers would know the board (a command answered with ERROR changed nothing); BOARD lines
// are answered only when refused, and DONE and each accepted TURN, BEGIN with one move.
#include "BrainSession.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace {

// A few positions a thought, whatever the input's INFO says: an input must cost little, and
// the same on every run.
const std::string Bounds = "INFO max_node 40";
constexpr int MostThoughts = 4;

void Check(bool Holds)
{
    if (!Holds)
        __builtin_trap();
}

bool StartsWith(const std::string &Text, std::string_view Prefix)
{
    return Text.compare(0, Prefix.size(), Prefix) == 0;
}

// The board as a manager knows it from its own lines and the answers.
struct TManagerView
{
    int size = 0;
    bool inBoard = false;
    std::set<std::pair<int, int>> stones;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    if (Size < 1)
        return 0;
    TBrainOptions options;
    options.RunLength = 3 + Data[0] % 8;
    options.ThinkTime = std::chrono::milliseconds(1);
    TBrainSession session(options);
    TManagerView view;
    session.answer(Bounds);
    const std::string_view text(reinterpret_cast<const char *>(Data + 1), Size - 1);
    int thoughts = 0;
    std::size_t at = 0;
    while (at <= text.size() && !session.ended()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string line(text.substr(at, end - at));
        at = end + 1;
        const Brain::TCommand command = Brain::splitCommand(line);
        // The input may not loosen the bounds of a thought; every other line goes in.
        if (!view.inBoard && command.Word == Brain::Info)
            continue;
        const bool asks = view.inBoard
                              ? command.Word == Brain::Done
                              : command.Word == Brain::Begin || command.Word == Brain::Turn;
        if (asks && ++thoughts > MostThoughts)
            break;

        const std::vector<std::string> answers = session.answer(line);
        bool refused = false;
        for (const std::string &answer : answers)
            refused = refused || StartsWith(answer, "ERROR ");

        // What the line did, as the manager reads it from the answers: an ERROR changed
        // nothing, but for a BOARD's own stone lines, of which it refuses only the one.
        if (view.inBoard) {
            if (command.Word == Brain::Done) {
                view.inBoard = false;
            } else {
                Check(answers.size() == (refused ? 1u : 0u));
                if (!refused) {
                    const auto stone = Brain::parseBoardStone(line);
                    Check(stone.has_value());
                    view.stones.insert({stone->Cell.X, stone->Cell.Y});
                }
            }
        } else if (!refused) {
            if (command.Word == Brain::Start || command.Word == Brain::RectStart) {
                const auto n = Brain::parseNumber(command.Rest);
                const auto sides = Brain::parseCell(command.Rest);
                Check(n || sides);
                view.size = n ? static_cast<int>(*n) : sides->X;
                view.stones.clear();
            } else if (command.Word == Brain::Restart) {
                view.stones.clear();
            } else if (command.Word == Brain::Board) {
                view.stones.clear();
                view.inBoard = true;
            } else if (command.Word == Brain::Takeback) {
                const auto cell = Brain::parseCell(command.Rest);
                Check(cell && view.stones.erase({cell->X, cell->Y}) == 1);
            } else if (command.Word == Brain::Turn) {
                const auto cell = Brain::parseCell(command.Rest);
                Check(cell && cell->X < view.size && cell->Y < view.size);
                Check(view.stones.insert({cell->X, cell->Y}).second);
            }
        }

        int moves = 0;
        for (const std::string &answer : answers) {
            if (StartsWith(answer, "ERROR ") || StartsWith(answer, "MESSAGE ") || answer == "OK" ||
                StartsWith(answer, "name="))
                continue;
            const std::optional<TCell> cell = Brain::parseCell(answer);
            Check(cell.has_value());
            Check(cell->X < view.size && cell->Y < view.size);
            Check(view.stones.insert({cell->X, cell->Y}).second);
            ++moves;
        }
        // A move answers exactly the lines that ask for one, unless refused.
        Check(moves == (asks && !refused ? 1 : 0));
    }
    return 0;
}
