/*
 * Turns lines of the brain protocol into words, numbers, cells and stones, and builds the lines
 * that go the other way. The parsers share no state and report malformed text as an empty
 * optional, so the caller decides whether it is a fault. Cells and stones are split at commas, and
 * their parts pass through one strict digit parser. Board size and occupied cells are not known
 * here; TBrainLink checks those after parsing.
 */
#include "BrainProtocol.h"

#include <algorithm>
#include <cctype>

namespace Brain {

namespace {

constexpr std::size_t LongestNumber = 18; // fits std::int64_t whatever the digits

std::string_view trimmed(std::string_view text)
{
    // The cast matters because std::isspace is undefined for negative values, which bytes of UTF-8
    // text can be where char is signed.
    const auto space = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// The comma-separated fields of text, each trimmed.
std::vector<std::string_view> fieldsOf(std::string_view text)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = text.find(',');
        // At the last field comma is npos and substr takes all that is left. Empty fields are
        // kept, so "7,8," gives three and is refused as a cell.
        fields.push_back(trimmed(text.substr(0, comma)));
        if (comma == std::string_view::npos)
            return fields;
        text.remove_prefix(comma + 1);
    }
}

// A cell coordinate: the wire carries a byte, so no coordinate above 255 names a cell.
std::optional<int> coordinate(std::string_view text)
{
    const std::optional<std::int64_t> value = parseNumber(text);
    if (!value || *value > 255)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

TCommand splitCommand(std::string_view line)
{
    line = trimmed(line);
    const std::size_t space =
        std::find_if(line.begin(), line.end(),
                     [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; }) -
        line.begin();
    // With no blank in the line, space equals its length and the rest is empty. " turn 7,8" gives
    // the word TURN and the rest "7,8"; only the word changes case.
    TCommand command{std::string(line.substr(0, space)), std::string(trimmed(line.substr(space)))};
    for (char &ch : command.Word)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return command;
}

// Digits only: a sign, an inner blank or empty text is refused, so a result is never negative and
// coordinate() needs only its upper check.
std::optional<std::int64_t> parseNumber(std::string_view text)
{
    if (text.empty() || text.size() > LongestNumber ||
        !std::all_of(text.begin(), text.end(),
                     [](char ch) { return std::isdigit(static_cast<unsigned char>(ch)) != 0; }))
        return std::nullopt;
    std::int64_t value = 0;
    for (char ch : text)
        value = value * 10 + (ch - '0');
    return value;
}

std::optional<TCell> parseCell(std::string_view text)
{
    const std::vector<std::string_view> fields = fieldsOf(text);
    if (fields.size() != 2)
        return std::nullopt;
    const std::optional<int> x = coordinate(fields[0]);
    const std::optional<int> y = coordinate(fields[1]);
    if (!x || !y)
        return std::nullopt;
    return TCell{*x, *y};
}

std::optional<TBoardStone> parseBoardStone(std::string_view text)
{
    const std::vector<std::string_view> fields = fieldsOf(text);
    if (fields.size() != 3)
        return std::nullopt;
    const std::optional<int> x = coordinate(fields[0]);
    const std::optional<int> y = coordinate(fields[1]);
    const std::optional<std::int64_t> who = parseNumber(fields[2]);
    // The range test comes before the narrowing to int and relies on OwnStone and WinningLineStone
    // bounding the accepted values.
    if (!x || !y || !who || *who < OwnStone || *who > WinningLineStone)
        return std::nullopt;
    return TBoardStone{TCell{*x, *y}, static_cast<int>(*who)};
}

std::string cellText(TCell cell)
{
    return std::to_string(cell.X) + ',' + std::to_string(cell.Y);
}

std::string turnLine(TCell cell)
{
    return std::string(Turn) + ' ' + cellText(cell);
}

std::string startLine(int size)
{
    return std::string(Start) + ' ' + std::to_string(size);
}

std::string infoLine(std::string_view key, std::int64_t value)
{
    return std::string(Info) + ' ' + std::string(key) + ' ' + std::to_string(value);
}

std::string boardStoneLine(const TBoardStone &stone)
{
    return cellText(stone.Cell) + ',' + std::to_string(stone.Who);
}

std::optional<std::string> aboutField(std::string_view answer, std::string_view key)
{
    const std::string opening = std::string(key) + "=\"";
    // For key name, the answer nickname="A", name="B" first matches after the k, is skipped, and
    // yields B.
    for (std::size_t at = answer.find(opening); at != std::string_view::npos;
         at = answer.find(opening, at + 1)) {
        // The key must start a field, not end another key (name= inside a longer key).
        if (at > 0 && answer[at - 1] != ',' &&
            !std::isspace(static_cast<unsigned char>(answer[at - 1])))
            continue;
        const std::size_t first = at + opening.size();
        const std::size_t close = answer.find('"', first);
        if (close == std::string_view::npos)
            return std::nullopt;
        return std::string(answer.substr(first, close - first));
    }
    return std::nullopt;
}

// Error and Unknown count as remarks too, so a caller that takes them as a refusal must test for
// them first, as TBrainLink::readLine does while awaiting START's answer.
bool isRemark(const TCommand &command)
{
    return command.Word == Message || command.Word == Debug || command.Word == Error ||
           command.Word == Suggest || command.Word == Unknown;
}

} // namespace Brain
