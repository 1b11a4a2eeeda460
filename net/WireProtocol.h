// The messages of the connection and the reading rules of both ends. Standard C++ only, so
// that the rules can be driven by any byte source: a socket, a test or a fuzzer.
//
// On the stream the server sends the 35-byte settings record, then its moves; the client sends
// its name as bare Windows-1251 text (no length, no terminator; an empty name is no bytes),
// then its moves. A move is two bytes, the column and then the row of the cell.
#pragma once

#include "Used.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct TMoveMsg
{
    std::uint8_t X; // column, counted from the left
    std::uint8_t Y; // row, counted from the top
};
inline constexpr std::size_t MoveMsgSize = 2;
static_assert(sizeof(TMoveMsg) == MoveMsgSize);

// A name is printable text, every byte 0x20 or above; a move's bytes are cell coordinates,
// below 25 on any board a server of ours offers. So the name ends at the first byte below this.
inline constexpr std::uint8_t FirstNameByte = 0x20;

// The name is kept only as far as a caption shows it.
inline constexpr std::size_t KeptNameLength = PlayerNameCapacity;

// The TCP ports a game is served on and connected to.
inline constexpr int LowestPort = 1;
inline constexpr int HighestPort = 65535;

// The most unread bytes held from a peer. A game never has more than a record or a name and
// a move in flight; past this the connection stops reading, and TCP holds the sender back. A
// reading rule always takes something from a full window (a record is 35 bytes, the name is
// taken as it comes), so a full window never stalls a game.
inline constexpr std::size_t ReadWindow = 4096;
static_assert(ReadWindow >= GameSettingsSize + MoveMsgSize);

// Whether a received move may be placed: it is the peer's turn and the cell is an empty cell of
// the board. A copy of ours sends no other move; any other is dropped whole, so that no peer
// can move out of turn or take a marked cell.
bool ReceivedMoveAllowed(const T_X0_Field &Field, const TMoveMsg &Move, bool PeerTurn);

// The bytes a read event finds: what has arrived and has not been read yet.
class TByteSource
{
public:
    virtual ~TByteSource() = default;
    virtual std::size_t Available() const = 0;
    // Copies up to Count unread bytes without taking them.
    virtual std::size_t Peek(std::uint8_t *Buf, std::size_t Count) const = 0;
    // Takes up to Count unread bytes; a Count of 0 takes nothing but still counts as a receive.
    virtual std::size_t Receive(std::uint8_t *Buf, std::size_t Count) = 0;
};

enum class TServerMessage
{
    None,
    Name,
    Move
};

// The server's reading rule, one message per read event. While WaitName is set the leading
// name bytes are taken and appended to Name (kept up to KeptNameLength, the rest dropped);
// the first byte below FirstNameByte ends the name and clears WaitName, and the bytes from it
// on are moves. Otherwise a whole move is taken into Move. A read event that finds less than
// a whole move takes nothing and returns None.
TServerMessage ServerReadingRule(TByteSource &Source, bool &WaitName, std::string &Name,
                                 TMoveMsg &Move);

enum class TClientMessage
{
    None,
    Settings,
    Move
};

// The client's reading rule, one message per read event. While WaitSettings is set and the
// whole record has arrived, WaitSettings is cleared and the 35 bytes are copied over Settings;
// otherwise a whole move is taken into Move. Fewer bytes than the message take nothing.
TClientMessage ClientReadingRule(TByteSource &Source, bool &WaitSettings, TGameSettings &Settings,
                                 TMoveMsg &Move);
