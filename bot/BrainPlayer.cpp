#include "BrainPlayer.h"

#include <cstdio>

namespace {

using namespace std::chrono_literals;

// What a brain's move may take beyond the time for a move before it counts as silent.
constexpr std::chrono::milliseconds Grace = 3000ms;

void say(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

} // namespace

TBrainPlayer::TBrainPlayer(const QString &command, std::chrono::milliseconds thinkTime, int level,
                           int memoryMegabytes, bool verbose, QObject *owner)
    : QObject(owner), m_command(command), m_thinkTime(thinkTime), m_level(level),
      m_memoryMegabytes(memoryMegabytes), m_verbose(verbose)
{
    newLink();
}

void TBrainPlayer::newLink()
{
    if (link)
        link->deleteLater(); // its signal may be on the stack
    link = new TBrainLink(m_command, this);
    connect(link, &TBrainLink::introduced, this, &TBrainPlayer::introduced);
    connect(link, &TBrainLink::ready, this, &TBrainPlayer::ready);
    connect(link, &TBrainLink::moved, this, [this](TCell cell) { moved(cell); });
    connect(link, &TBrainLink::fault, this, &TBrainPlayer::fail);
    connect(link, &TBrainLink::remark, this, [this](const QString &line) {
        if (m_verbose)
            say(QStringLiteral("brain: ") + line);
    });
}

void TBrainPlayer::launch()
{
    link->launch();
}

QString TBrainPlayer::name() const
{
    return link->name().left(PlayerNameCapacity);
}

void TBrainPlayer::begin(const TGameSettings &Settings)
{
    if (failed)
        return;
    if (ended) {
        // The game before ended without a result (a client that never spoke): the brain was
        // told END, and the next game gets a fresh one.
        newLink();
        ended = false;
        m_ready = false;
        asked = false;
    }
    size = Settings.FieldSize;
    InitField(known, size);
    // The protocol has no word for the run: every brain of it plays five in a row (freestyle,
    // as INFO rule 0 tells it), and any other run is a game it would misjudge.
    if (Settings.WinLength != Brain::ProtocolRun) {
        fail(QStringLiteral("играет только пять в ряд (длины ряда в протоколе движков нет), а в "
                            "этой игре выигрывают %1 в ряд")
                 .arg(Settings.WinLength));
        return;
    }
    TBrainSetup setup;
    setup.FieldSize = size;
    setup.TurnTime = m_thinkTime;
    setup.MemoryBytes = std::int64_t(m_memoryMegabytes) << 20;
    setup.Grace = Grace;
    link->start(setup);
}

void TBrainPlayer::ask(const T_X0_Field &board, TFieldValue mark)
{
    if (failed || asked)
        return;
    asked = true;
    question = board;
    m_mark = mark;
    if (m_ready)
        sendQuestion();
}

void TBrainPlayer::ready()
{
    m_ready = true;
    if (asked)
        sendQuestion();
}

void TBrainPlayer::sendQuestion()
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
            if (known[x][y] == fv_None && now != m_mark)
                added.push_back({x, y});
            else
                fits = false;
        }
    if (empty && fits) {
        link->begin();
    } else if (fits && added.size() == 1) {
        link->turn(added.front());
    } else {
        std::vector<Brain::TBoardStone> stones;
        for (int x = 0; x < size; ++x)
            for (int y = 0; y < size; ++y)
                if (question[x][y] != fv_None)
                    stones.push_back(
                        {{x, y}, question[x][y] == m_mark ? Brain::OwnStone : Brain::OtherStone});
        link->board(stones);
    }
    known = question;
}

void TBrainPlayer::moved(TCell cell)
{
    asked = false;
    known[cell.X][cell.Y] = m_mark;
    emit answered(cell);
}

void TBrainPlayer::end()
{
    ended = true;
    link->end();
}

void TBrainPlayer::fail(const QString &reason)
{
    if (failed)
        return;
    failed = true;
    asked = false;
    link->end();
    const QString who = link->name().isEmpty() ? link->program() : link->name();
    say(QStringLiteral("xo-bot: движок \"%1\" %2; дальше играет свой движок xo-bot, уровень %3")
            .arg(who, reason)
            .arg(m_level));
    emit gaveUp();
}
