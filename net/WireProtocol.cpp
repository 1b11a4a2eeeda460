/*
 * Turns a peer's unread bytes into at most one message per call. A flag held by the caller selects
 * the opening message, name or settings; once it is cleared, the same rule takes moves. Nothing is
 * remembered here between calls: a partial move or record stays unread in the source, while a
 * partial name gathers in the caller's string.
 */
#include "WireProtocol.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool TakeMove(TByteSource &Source, TMoveMsg &Move)
{
    if (Source.Available() < MoveMsgSize)
        return false; // the rest of the move is still on its way
    std::uint8_t bytes[MoveMsgSize];
    Source.Receive(bytes, MoveMsgSize);
    Move = TMoveMsg{bytes[0], bytes[1]};
    return true;
}

// Takes the leading name bytes that have arrived; true once a byte below FirstNameByte shows
// that the name is complete.
bool TakeName(TByteSource &Source, std::string &Name)
{
    std::array<std::uint8_t, 512> chunk;
    for (;;) {
        const std::size_t seen = Source.Peek(chunk.data(), chunk.size());
        const auto end = std::find_if(chunk.begin(), chunk.begin() + seen,
                                      [](std::uint8_t byte) { return byte < FirstNameByte; });
        const auto count = static_cast<std::size_t>(end - chunk.begin());
        // Takes only the name: of "Bob" followed by 3, 4, three bytes go and the move stays
        // unread. The call is made even for a count of 0, since it still counts as a receive.
        Source.Receive(chunk.data(), count);
        // The inner min keeps the unsigned subtraction from wrapping once Name is full.
        const std::size_t kept =
            std::min(count, KeptNameLength - std::min(KeptNameLength, Name.size()));
        Name.append(reinterpret_cast<const char *>(chunk.data()), kept);
        if (count < seen)
            return true;
        if (seen < chunk.size() || Source.Available() == 0)
            return false;
    }
}

} // namespace

bool ReceivedMoveAllowed(const T_X0_Field &Field, const TMoveMsg &Move, bool PeerTurn)
{
    // Move.X must be checked before it indexes Field; the coordinates are unsigned, so no test for
    // negatives is needed.
    return PeerTurn && Move.X < Field.size() && Move.Y < Field[Move.X].size() &&
           Field[Move.X][Move.Y] == fv_None;
}

TServerMessage ServerReadingRule(TByteSource &Source, bool &WaitName, std::string &Name,
                                 TMoveMsg &Move)
{
    if (WaitName) {
        if (TakeName(Source, Name))
            WaitName = false;
        // Also returned while the name is incomplete; WaitName tells the two apart.
        return TServerMessage::Name;
    }
    return TakeMove(Source, Move) ? TServerMessage::Move : TServerMessage::None;
}

TClientMessage ClientReadingRule(TByteSource &Source, bool &WaitSettings, TGameSettings &Settings,
                                 TMoveMsg &Move)
{
    if (WaitSettings) {
        if (Source.Available() < GameSettingsSize)
            return TClientMessage::None; // the rest of the record is still on its way
        WaitSettings = false;
        std::uint8_t bytes[GameSettingsSize];
        Source.Receive(bytes, GameSettingsSize);
        std::memcpy(&Settings, bytes, GameSettingsSize);
        return TClientMessage::Settings;
    }
    return TakeMove(Source, Move) ? TClientMessage::Move : TClientMessage::None;
}
