// The client's reading rule against any stream a server may send, in any cutting of it.
//
// Input: the cuts and the server's stream (FuzzDelivery.h). Each read event is handled as the
// client window's read handler does: a record sizes and empties the board and sets who moves
// first, a move in the server's turn onto an empty cell is placed with the server's mark and
// the board judged, and the client's player answers it (FuzzDelivery.h's TTurns); any other
// move is dropped whole.
#include "FuzzDelivery.h"

#include <cstring>
#include <vector>

namespace {

// What the client window keeps and has read, for one delivery of the stream.
struct TClientSide
{
    TGameSettings Settings{};
    T_X0_Field Field;
    bool WaitSettings = true;        // set once connected, before the first byte
    TTurns Turns{false, fv_X, fv_0}; // set by the record
    int Records = 0;
    std::vector<std::uint8_t> Moves; // X, Y of every move read, in order

    const std::uint8_t *Stream;
    std::size_t StreamSize;
    // Whether each placed move is judged, as the window does. Under a wide record the win
    // search costs far more than the reading, and it reads only the board and the record: it
    // runs in the fuzzer's cutting only, the other deliveries compare what was read and placed.
    bool Judge;

    // One read event; true when it took the record.
    bool ReadEvent(TByteSource &Source)
    {
        const bool waitedForSettings = WaitSettings;
        TMoveMsg move{};
        switch (ClientReadingRule(Source, WaitSettings, Settings, move)) {
        case TClientMessage::Settings:
            FUZZ_CHECK(waitedForSettings && !WaitSettings);
            ++Records;
            // The record is the first 35 bytes on the connection, copied as they came.
            FUZZ_CHECK(StreamSize >= GameSettingsSize &&
                       std::memcmp(&Settings, Stream, GameSettingsSize) == 0);
            InitField(Field, Settings.FieldSize);
            CheckBoard(Field, Settings.FieldSize);
            Turns =
                TTurns(Settings.HostMovesFirst != 0, serverMark(Settings), clientMark(Settings));
            break;
        case TClientMessage::Move: {
            FUZZ_CHECK(!waitedForSettings);
            Moves.push_back(move.X);
            Moves.push_back(move.Y);
            const bool onBoard = move.X < Settings.FieldSize && move.Y < Settings.FieldSize;
            const TFieldValue before = onBoard ? Field[move.X][move.Y] : fv_None;
            const int peerMarks = Turns.PeerMarks;
            if (!Turns.Receive(Field, move)) {
                FUZZ_CHECK(Turns.PeerMarks == peerMarks);
                FUZZ_CHECK(!onBoard || Field[move.X][move.Y] == before);
                break; // no move: the window neither repaints nor judges
            }
            // The move took an empty cell; the answer of the window's player took another.
            FUZZ_CHECK(onBoard && before == fv_None);
            FUZZ_CHECK(Field[move.X][move.Y] == serverMark(Settings));
            if (Judge) {
                const std::uint8_t winner = FindWinner(Field, Settings);
                FUZZ_CHECK(winner == 0 || winner == fv_X || winner == fv_0);
            }
            break;
        }
        case TClientMessage::None:
            FUZZ_CHECK(WaitSettings == waitedForSettings);
            break;
        }
        FUZZ_CHECK(Records <= 1);
        return waitedForSettings && !WaitSettings;
    }
};

TClientSide Play(const TFuzzInput &Input, const std::vector<TChunk> &Chunks, bool Judge)
{
    TClientSide side;
    side.Stream = Input.Stream();
    side.StreamSize = Input.StreamSize();
    side.Judge = Judge;
    Deliver(Chunks, [&side](TByteSource &Source) { return side.ReadEvent(Source); });
    // Only a move changes a cell, and each placed one was checked: the whole board once.
    // Without a record the settings are all zero, and so the board has no cells.
    CheckBoard(side.Field, side.Settings.FieldSize);
    return side;
}

void CheckSameReading(const TClientSide &A, const TClientSide &B)
{
    FUZZ_CHECK(A.Records == B.Records);
    FUZZ_CHECK(std::memcmp(&A.Settings, &B.Settings, GameSettingsSize) == 0);
    FUZZ_CHECK(A.WaitSettings == B.WaitSettings);
    FUZZ_CHECK(A.Moves == B.Moves);
    FUZZ_CHECK(A.Field == B.Field);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    TFuzzInput input(Data, Size);
    input.ReadCuts();

    const TClientSide cut = Play(input, input.FuzzerCut(), true);
    CheckSameReading(cut, Play(input, input.AllAtOnce(), false));
    CheckSameReading(cut, Play(input, input.ByteByByte(), false));
    return 0;
}
