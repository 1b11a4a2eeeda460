#include "BrainPlayer.h"

#include <cstdio>

namespace {

using namespace std::chrono_literals;

// What a brain's move may take beyond the time for a move before it counts as silent.
constexpr std::chrono::milliseconds Grace = 3000ms;

void Say(const QString &Line)
{
    std::fprintf(stderr, "%s\n", Line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

TBrainPlayer::TBrainPlayer(const QString &Command, std::chrono::milliseconds ThinkTime, int Level,
                           int MemoryMegabytes, bool Verbose, QObject *Owner)
    : QObject(Owner), command(Command), thinkTime(ThinkTime), level(Level),
      memoryMegabytes(MemoryMegabytes), verbose(Verbose)
{
    NewLink();
}

void TBrainPlayer::NewLink()
{
    if (link)
        link->deleteLater(); // its signal may be on the stack
    link = new TBrainLink(command, this);
    connect(link, &TBrainLink::Introduced, this, &TBrainPlayer::Introduced);
    connect(link, &TBrainLink::Ready, this, &TBrainPlayer::Ready);
    connect(link, &TBrainLink::Moved, this, [this](TCell Cell) { Moved(Cell); });
    connect(link, &TBrainLink::Fault, this, &TBrainPlayer::Fail);
    connect(link, &TBrainLink::Remark, this, [this](const QString &Line) {
        if (verbose)
            Say(QStringLiteral("brain: ") + Line);
    });
}

void TBrainPlayer::Launch()
{
    link->Launch();
}

QString TBrainPlayer::Name() const
{
    return link->Name().left(PlayerNameCapacity);
}

void TBrainPlayer::Begin(const TGameSettings &Settings)
{
    if (failed)
        return;
    if (ended) {
        // The game before ended without a result (a client that never spoke): the brain was
        // told END, and the next game gets a fresh one.
        NewLink();
        ended = false;
        ready = false;
        asked = false;
    }
    size = Settings.FieldSize;
    InitField(known, size);
    // The protocol has no word for the run: every brain of it plays five in a row (freestyle,
    // as INFO rule 0 tells it), and any other run is a game it would misjudge.
    if (Settings.WinLength != Brain::ProtocolRun) {
        Fail(QStringLiteral("играет только пять в ряд (длины ряда в протоколе движков нет), а в "
                            "этой игре выигрывают %1 в ряд")
                 .arg(Settings.WinLength));
        return;
    }
    TBrainSetup setup;
    setup.FieldSize = size;
    setup.TurnTime = thinkTime;
    setup.MemoryBytes = std::int64_t(memoryMegabytes) << 20;
    setup.Grace = Grace;
    link->Start(setup);
}

void TBrainPlayer::Ask(const T_X0_Field &Board, TFieldValue Mark)
{
    if (failed || asked)
        return;
    asked = true;
    question = Board;
    mark = Mark;
    if (ready)
        SendQuestion();
}

void TBrainPlayer::Ready()
{
    ready = true;
    if (asked)
        SendQuestion();
}

void TBrainPlayer::SendQuestion()
{
    // What the board holds beyond the brain's picture of it, and whether the picture still fits.
    std::vector<TCell> added;
    bool fits = true;
    bool empty = true;
    for (int x = 0; x < size; ++x)
        for (int y = 0; y < size; ++y) {
            const TFieldValue now = question[x][y];
            empty = empty && now == fv_None;
            if (now == known[x][y])
                continue;
            if (known[x][y] == fv_None && now != mark)
                added.push_back({x, y});
            else
                fits = false;
        }
    if (empty && fits) {
        link->Begin();
    } else if (fits && added.size() == 1) {
        link->Turn(added.front());
    } else {
        std::vector<Brain::TBoardStone> stones;
        for (int x = 0; x < size; ++x)
            for (int y = 0; y < size; ++y)
                if (question[x][y] != fv_None)
                    stones.push_back(
                        {{x, y}, question[x][y] == mark ? Brain::OwnStone : Brain::OtherStone});
        link->Board(stones);
    }
    known = question;
}

void TBrainPlayer::Moved(TCell Cell)
{
    asked = false;
    known[Cell.X][Cell.Y] = mark;
    emit Answered(Cell);
}

void TBrainPlayer::End()
{
    ended = true;
    link->End();
}

void TBrainPlayer::Fail(const QString &Reason)
{
    if (failed)
        return;
    failed = true;
    asked = false;
    link->End();
    const QString who = link->Name().isEmpty() ? link->Program() : link->Name();
    Say(QStringLiteral("xo-bot: движок \"%1\" %2; дальше играет свой движок xo-bot, уровень %3")
            .arg(who, Reason)
            .arg(level));
    emit GaveUp();
}
