// What the two reading-rule harnesses share: the layout of an input, a byte source that the
// chunks of the peer's stream are appended to, and the socket layer's way of raising read
// events over it.
#pragma once

#include "WireProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// A broken invariant: it is named on stderr, then the process aborts, which libFuzzer takes
// for a crash and keeps the input of.
[[noreturn]] inline void FuzzFailure(const char *What, const char *File, int Line)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", File, Line, What);
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            FuzzFailure(#condition, __FILE__, __LINE__);                                           \
    } while (false)

// Bytes of the peer's stream that arrive together, as one readyRead would bring them.
struct TChunk
{
    const std::uint8_t *Data;
    std::size_t Size;
};

// An input is a header and then the peer's stream. The header is the harness's own leading
// bytes (the server's settings; none on the client side), then a count byte (taken modulo
// MaxCuts + 1) and that many chunk lengths of one byte each. The stream arrives in chunks of
// those lengths, and what they leave over arrives last, as one chunk. A header cut short
// reads as zeros.
class TFuzzInput
{
public:
    static constexpr std::size_t MaxCuts = 32;

    TFuzzInput(const std::uint8_t *Data, std::size_t Size) : data(Data), size(Size) {}

    std::uint8_t Byte() { return pos < size ? data[pos++] : 0; }

    // Reads the cut lengths; what follows them is the stream.
    void ReadCuts()
    {
        const std::size_t count = Byte() % (MaxCuts + 1);
        for (std::size_t i = 0; i < count; ++i)
            cuts.push_back(Byte());
    }

    const std::uint8_t *Stream() const { return data + pos; }
    std::size_t StreamSize() const { return size - pos; }

    // The stream cut where the input says.
    std::vector<TChunk> FuzzerCut() const
    {
        std::vector<TChunk> chunks;
        std::size_t at = 0;
        for (const std::size_t length : cuts) {
            const std::size_t taken = std::min(length, StreamSize() - at);
            chunks.push_back({Stream() + at, taken});
            at += taken;
        }
        chunks.push_back({Stream() + at, StreamSize() - at});
        return chunks;
    }

    std::vector<TChunk> AllAtOnce() const { return {{Stream(), StreamSize()}}; }

    std::vector<TChunk> ByteByByte() const
    {
        std::vector<TChunk> chunks;
        for (std::size_t at = 0; at < StreamSize(); ++at)
            chunks.push_back({Stream() + at, 1});
        return chunks;
    }

private:
    const std::uint8_t *data;
    std::size_t size;
    std::size_t pos = 0;
    std::vector<std::size_t> cuts;
};

// The unread bytes of a connection, as the socket layer's TByteSource shows them, counting
// the receives as the layer does. As the layer does, it holds at most ReadWindow of them: the
// rest of what arrived waits outside (in the system's buffer, on the connection) until the
// reader has made room.
class TChunkSource : public TByteSource
{
public:
    void Append(const TChunk &Chunk)
    {
        waiting.insert(waiting.end(), Chunk.Data, Chunk.Data + Chunk.Size);
        Fill();
    }

    // Takes in what waits outside, as far as the window has room.
    void Fill()
    {
        const std::size_t room = ReadWindow - Available();
        const std::size_t count = std::min(room, waiting.size() - waitingTaken);
        bytes.insert(bytes.end(), waiting.begin() + static_cast<std::ptrdiff_t>(waitingTaken),
                     waiting.begin() + static_cast<std::ptrdiff_t>(waitingTaken + count));
        waitingTaken += count;
        FUZZ_CHECK(Available() <= ReadWindow);
    }

    std::size_t Waiting() const { return waiting.size() - waitingTaken; }

    std::size_t Available() const override { return bytes.size() - taken; }

    std::size_t Peek(std::uint8_t *Buf, std::size_t Count) const override
    {
        const std::size_t count = std::min(Count, Available());
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(taken), count, Buf);
        return count;
    }

    std::size_t Receive(std::uint8_t *Buf, std::size_t Count) override
    {
        const std::size_t count = std::min(Count, Available());
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(taken), count, Buf);
        taken += count;
        ++receives;
        return count;
    }

    std::size_t Taken() const { return taken; }
    std::size_t Receives() const { return receives; }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t taken = 0;
    std::size_t receives = 0;
    std::vector<std::uint8_t> waiting; // arrived, not yet in the window
    std::size_t waitingTaken = 0;
};

// Raises read events as the socket layer does: one when a chunk arrives, and another after
// every event that made a receive while unread bytes remain; an event that made no receive
// waits for the next chunk. ReadEvent(Source) handles one event and returns whether it moved
// its reader to the next kind of message.
//
// The unread bytes never exceed the window, and a full window is always read from: a reader
// that took nothing from it would wait for bytes that the window keeps out, for ever.
template <class TReadEvent> void Deliver(const std::vector<TChunk> &Chunks, TReadEvent &&ReadEvent)
{
    TChunkSource source;
    for (const TChunk &chunk : Chunks) {
        if (chunk.Size == 0)
            continue; // no bytes, no readyRead
        source.Append(chunk);
        while (source.Available() > 0) {
            const std::size_t receives = source.Receives();
            const std::size_t taken = source.Taken();
            const bool full = source.Available() == ReadWindow;
            const bool moved = ReadEvent(source);
            FUZZ_CHECK(source.Available() <= ReadWindow);
            if (source.Receives() == receives) {
                FUZZ_CHECK(!full);
                break;
            }
            // A receive re-raises the event; one that took no byte and left the reader where
            // it was would be raised for ever.
            FUZZ_CHECK(source.Taken() > taken || moved);
            source.Fill();
        }
        FUZZ_CHECK(source.Waiting() == 0);
    }
}

// The turn of a game window against its peer: a received move is placed only in the peer's
// turn onto an empty cell of the board, and the window's own player then answers at once in
// the first empty cell (column by column), so that the turns go on. Checks that no move is
// placed out of turn or onto a taken cell: each placed move changes one empty cell, in the
// peer's turn, and the peer has never more moves on the board than its turns allowed.
struct TTurns
{
    bool PeerTurn;
    TFieldValue PeerMark;
    TFieldValue OwnMark;
    int PeerMarks = 0;
    int OwnMarks = 0;
    int PeerStarts; // 1 when the peer moved first, else 0

    TTurns(bool PeerFirst, TFieldValue Peer, TFieldValue Own)
        : PeerTurn(PeerFirst), PeerMark(Peer), OwnMark(Own), PeerStarts(PeerFirst ? 1 : 0)
    {
    }

    // The window's handling of a received move; true when it was placed.
    bool Receive(T_X0_Field &Field, const TMoveMsg &Move)
    {
        const bool wasPeerTurn = PeerTurn;
        const bool wasEmpty = Move.X < Field.size() && Move.Y < Field[Move.X].size() &&
                              Field[Move.X][Move.Y] == fv_None;
        if (!ReceivedMoveAllowed(Field, Move, PeerTurn))
            return false;
        FUZZ_CHECK(wasPeerTurn && wasEmpty);
        placeMark(Field, Move.X, Move.Y, PeerMark);
        ++PeerMarks;
        PeerTurn = false;
        FUZZ_CHECK(PeerMarks <= OwnMarks + PeerStarts);
        Answer(Field);
        return true;
    }

    // The window's player presses the first empty cell, if there is one. Cells only ever
    // fill, so the search goes on from where the last one ended.
    void Answer(T_X0_Field &Field)
    {
        for (; nextAnswer < Field.size() * Field.size(); ++nextAnswer) {
            TFieldValue &cell = Field[nextAnswer / Field.size()][nextAnswer % Field.size()];
            if (cell == fv_None) {
                cell = OwnMark;
                ++OwnMarks;
                PeerTurn = true;
                return;
            }
        }
    }

private:
    std::size_t nextAnswer = 0;
};

// Every cell holds one of the three values and the board is Size x Size.
inline void CheckBoard(const T_X0_Field &Field, std::size_t Size)
{
    FUZZ_CHECK(Field.size() == Size);
    for (const auto &column : Field) {
        FUZZ_CHECK(column.size() == Size);
        for (const TFieldValue cell : column)
            FUZZ_CHECK(cell == fv_None || cell == fv_X || cell == fv_0);
    }
}
