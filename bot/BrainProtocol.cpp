#include "BrainProtocol.h"

#include <algorithm>
#include <cctype>

namespace Brain {

namespace {

constexpr std::size_t LongestNumber = 18; // fits std::int64_t whatever the digits

std::string_view Trimmed(std::string_view Text)
{
    const auto space = [](char Ch) { return std::isspace(static_cast<unsigned char>(Ch)) != 0; };
    while (!Text.empty() && space(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && space(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// The comma-separated fields of Text, each trimmed.
std::vector<std::string_view> Fields(std::string_view Text)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = Text.find(',');
        fields.push_back(Trimmed(Text.substr(0, comma)));
        if (comma == std::string_view::npos)
            return fields;
        Text.remove_prefix(comma + 1);
    }
}

// A cell coordinate: the wire carries a byte, so no coordinate above 255 names a cell.
std::optional<int> Coordinate(std::string_view Text)
{
    const std::optional<std::int64_t> value = ParseNumber(Text);
    if (!value || *value > 255)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

TCommand SplitCommand(std::string_view Line)
{
    Line = Trimmed(Line);
    const std::size_t space =
        std::find_if(Line.begin(), Line.end(),
                     [](char Ch) { return std::isspace(static_cast<unsigned char>(Ch)) != 0; }) -
        Line.begin();
    TCommand command{std::string(Line.substr(0, space)), std::string(Trimmed(Line.substr(space)))};
    for (char &ch : command.Word)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return command;
}

std::optional<std::int64_t> ParseNumber(std::string_view Text)
{
    if (Text.empty() || Text.size() > LongestNumber ||
        !std::all_of(Text.begin(), Text.end(),
                     [](char Ch) { return std::isdigit(static_cast<unsigned char>(Ch)) != 0; }))
        return std::nullopt;
    std::int64_t value = 0;
    for (char ch : Text)
        value = value * 10 + (ch - '0');
    return value;
}

std::optional<TCell> ParseCell(std::string_view Text)
{
    const std::vector<std::string_view> fields = Fields(Text);
    if (fields.size() != 2)
        return std::nullopt;
    const std::optional<int> x = Coordinate(fields[0]);
    const std::optional<int> y = Coordinate(fields[1]);
    if (!x || !y)
        return std::nullopt;
    return TCell{*x, *y};
}

std::optional<TBoardStone> ParseBoardStone(std::string_view Text)
{
    const std::vector<std::string_view> fields = Fields(Text);
    if (fields.size() != 3)
        return std::nullopt;
    const std::optional<int> x = Coordinate(fields[0]);
    const std::optional<int> y = Coordinate(fields[1]);
    const std::optional<std::int64_t> who = ParseNumber(fields[2]);
    if (!x || !y || !who || *who < OwnStone || *who > WinningLineStone)
        return std::nullopt;
    return TBoardStone{TCell{*x, *y}, static_cast<int>(*who)};
}

std::string CellText(TCell Cell)
{
    return std::to_string(Cell.X) + ',' + std::to_string(Cell.Y);
}

std::string TurnLine(TCell Cell)
{
    return std::string(Turn) + ' ' + CellText(Cell);
}

std::string StartLine(int Size)
{
    return std::string(Start) + ' ' + std::to_string(Size);
}

std::string InfoLine(std::string_view Key, std::int64_t Value)
{
    return std::string(Info) + ' ' + std::string(Key) + ' ' + std::to_string(Value);
}

std::string BoardStoneLine(const TBoardStone &Stone)
{
    return CellText(Stone.Cell) + ',' + std::to_string(Stone.Who);
}

std::optional<std::string> AboutField(std::string_view Answer, std::string_view Key)
{
    const std::string opening = std::string(Key) + "=\"";
    for (std::size_t at = Answer.find(opening); at != std::string_view::npos;
         at = Answer.find(opening, at + 1)) {
        // The key must start a field, not end another key (name= inside a longer key).
        if (at > 0 && Answer[at - 1] != ',' &&
            !std::isspace(static_cast<unsigned char>(Answer[at - 1])))
            continue;
        const std::size_t first = at + opening.size();
        const std::size_t close = Answer.find('"', first);
        if (close == std::string_view::npos)
            return std::nullopt;
        return std::string(Answer.substr(first, close - first));
    }
    return std::nullopt;
}

bool IsRemark(const TCommand &Command)
{
    return Command.Word == Message || Command.Word == Debug || Command.Word == Error ||
           Command.Word == Suggest || Command.Word == Unknown;
}

} // namespace Brain
