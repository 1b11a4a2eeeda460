// The computer opponent's engine on anything a server could send: the settings record, any
// byte of it, then any moves. A move is placed as the bot places a received one: only onto an
// empty cell of the board, any other dropped. The moves follow one another without the
// engine's answer to each (the bot takes them only in turn), so that the engine meets any
// position; now and then it is asked for its answer, which is placed too.
//
// Invariants: no sanitizer report; no move is placed onto a taken cell; the engine's board is
// the board that the rules' own placeMark makes of the same moves; its judgement is
// FindWinner's; every answer is an empty cell of the board, and there is no answer only on a
// full board.
#include "Engine.h"

#include <chrono>
#include <cstdint>
#include <cstring>

namespace {

// A few positions a thought: a fuzzed input must cost little, and the same on every run.
constexpr std::int64_t PositionsAThought = 40;
constexpr int ThoughtsAnInput = 2;

void Check(bool Holds)
{
    if (!Holds)
        __builtin_trap();
}

bool Full(const T_X0_Field &Field)
{
    for (const auto &column : Field)
        for (TFieldValue cell : column)
            if (cell == fv_None)
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    if (Size < GameSettingsSize + 1)
        return 0;
    TGameSettings settings;
    std::memcpy(&settings, Data, GameSettingsSize);
    const int level = LowestLevel + Data[GameSettingsSize] % HighestLevel;
    TEngine engine(settings, level, 1);
    T_X0_Field board;
    InitField(board, settings.FieldSize);
    const TFieldValue own = clientMark(settings);
    const TFieldValue peer = serverMark(settings);

    int thoughts = 0;
    for (std::size_t i = GameSettingsSize + 1; i + 1 < Size; i += 2) {
        const int x = Data[i];
        const int y = Data[i + 1];
        const bool empty =
            x < settings.FieldSize && y < settings.FieldSize &&
            board[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == fv_None;
        if (!empty)
            continue; // off the board or onto a taken cell: dropped, as the bot drops it
        Check(engine.field()[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == fv_None);
        Check(engine.set(x, y, peer) && placeMark(board, x, y, peer));
        // An odd cell asks for an answer, so the fuzzer chooses when the engine thinks.
        if (thoughts == ThoughtsAnInput || ((x ^ y) & 1) == 0)
            continue;
        ++thoughts;
        const auto thought = engine.think(own, std::chrono::hours(1), nullptr, PositionsAThought);
        Check(thought.has_value() == !Full(board));
        if (!thought)
            continue;
        const auto [X, Y] = thought->Move;
        Check(X >= 0 && Y >= 0 && X < settings.FieldSize && Y < settings.FieldSize);
        Check(board[static_cast<std::size_t>(X)][static_cast<std::size_t>(Y)] == fv_None);
        Check(engine.set(X, Y, own) && placeMark(board, X, Y, own));
    }
    Check(engine.field() == board);
    Check(engine.winner() == FindWinner(board, settings));
    return 0;
}
