// The server's reading rule against any stream a client may send, in any cutting of it.
//
// Input: FieldSize, WinLength and HostPlaysX of the record the server judges by, then the cuts
// and the client's stream (FuzzDelivery.h). Each read event is handled as the server window's
// read handler does: a name goes to the caption, a move in the client's turn onto an empty
// cell is placed with the client's mark and the board judged, and the server's player answers
// it (FuzzDelivery.h's TTurns); any other move is dropped whole.
//
// The board is the one the server makes for its largest record, 25 x 25, while the record's
// FieldSize and WinLength take any byte: so the win search also meets a record that does not
// fit its board, which it reads as if cells beyond the board were empty.
#include "FuzzDelivery.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The largest board the setup window offers.
constexpr int ServerBoardSize = 25;

// What the server window keeps and has read, for one delivery of the stream.
struct TServerSide
{
    TGameSettings Settings{};
    T_X0_Field Field;
    bool WaitName = true; // set on acceptance, before the first byte
    // The client moves first here; the record's first-move flag is not read by this harness.
    TTurns Turns{true, fv_0, fv_X};
    std::string Name;
    std::vector<std::uint8_t> Moves; // X, Y of every move read, in order

    const std::uint8_t *Stream;
    std::size_t StreamSize;
    // Whether each placed move is judged, as the window does. Under a wide record the win
    // search costs far more than the reading, and it reads only the board and the record: it
    // runs in the fuzzer's cutting only, the other deliveries compare what was read and placed.
    bool Judge;

    // One read event; true when it ended the name.
    bool ReadEvent(TByteSource &Source)
    {
        const bool waitedForName = WaitName;
        TMoveMsg move{};
        switch (ServerReadingRule(Source, WaitName, Name, move)) {
        case TServerMessage::Name:
            FUZZ_CHECK(waitedForName);
            break;
        case TServerMessage::Move: {
            FUZZ_CHECK(!waitedForName);
            Moves.push_back(move.X);
            Moves.push_back(move.Y);
            const bool onBoard = move.X < ServerBoardSize && move.Y < ServerBoardSize;
            const TFieldValue before = onBoard ? Field[move.X][move.Y] : fv_None;
            const int peerMarks = Turns.PeerMarks;
            if (!Turns.Receive(Field, move)) {
                FUZZ_CHECK(Turns.PeerMarks == peerMarks);
                FUZZ_CHECK(!onBoard || Field[move.X][move.Y] == before);
                break; // no move: the window neither repaints nor judges
            }
            // The move took an empty cell; the answer of the window's player took another.
            FUZZ_CHECK(onBoard && before == fv_None);
            FUZZ_CHECK(Field[move.X][move.Y] == clientMark(Settings));
            if (Judge) {
                const std::uint8_t winner = FindWinner(Field, Settings);
                FUZZ_CHECK(winner == 0 || winner == fv_X || winner == fv_0);
            }
            break;
        }
        case TServerMessage::None:
            break;
        }
        if (!waitedForName)
            FUZZ_CHECK(!WaitName);
        // The name kept is the opening of the stream, printable bytes only, and no longer
        // than a caption shows.
        FUZZ_CHECK(Name.size() <= KeptNameLength);
        FUZZ_CHECK(Name.size() <= StreamSize && std::memcmp(Name.data(), Stream, Name.size()) == 0);
        for (const char byte : Name)
            FUZZ_CHECK(static_cast<std::uint8_t>(byte) >= FirstNameByte);
        return waitedForName && !WaitName;
    }
};

TServerSide Play(const TGameSettings &Settings, const TFuzzInput &Input,
                 const std::vector<TChunk> &Chunks, bool Judge)
{
    TServerSide side;
    side.Settings = Settings;
    side.Turns = TTurns(true, clientMark(Settings), serverMark(Settings));
    side.Stream = Input.Stream();
    side.StreamSize = Input.StreamSize();
    side.Judge = Judge;
    InitField(side.Field, ServerBoardSize);
    Deliver(Chunks, [&side](TByteSource &Source) { return side.ReadEvent(Source); });
    // Only a move changes a cell, and each placed one was checked: the whole board once.
    CheckBoard(side.Field, ServerBoardSize);
    return side;
}

void CheckSameReading(const TServerSide &A, const TServerSide &B)
{
    FUZZ_CHECK(A.Name == B.Name);
    FUZZ_CHECK(A.WaitName == B.WaitName);
    FUZZ_CHECK(A.Moves == B.Moves);
    FUZZ_CHECK(A.Field == B.Field);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    TFuzzInput input(Data, Size);
    TGameSettings settings{};
    settings.FieldSize = input.Byte();
    settings.WinLength = input.Byte();
    settings.HostPlaysX = input.Byte();
    input.ReadCuts();

    const TServerSide cut = Play(settings, input, input.FuzzerCut(), true);
    CheckSameReading(cut, Play(settings, input, input.AllAtOnce(), false));
    CheckSameReading(cut, Play(settings, input, input.ByteByByte(), false));
    return 0;
}
