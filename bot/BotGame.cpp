#include "BotGame.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

// The dropped moves that --verbose names one by one.
constexpr int ShownDrops = 20;

QString MarkWord(TFieldValue Mark)
{
    return Mark == fv_X ? QStringLiteral("x") : QStringLiteral("o");
}

QString ResultWord(TGameResult Result)
{
    switch (Result) {
    case TGameResult::Win:
        return QStringLiteral("win");
    case TGameResult::Loss:
        return QStringLiteral("loss");
    case TGameResult::Draw:
        return QStringLiteral("draw");
    case TGameResult::Disconnected:
        break;
    }
    return QStringLiteral("disconnected");
}

} // namespace

void PrintLine(const QString &Line)
{
    // One write a line, past stdio's buffer: a failed one leaves nothing behind to retry, and
    // with SIGPIPE ignored it returns at once.
    const QByteArray bytes = Line.toUtf8().append('\n');
    for (qsizetype at = 0; at < bytes.size();) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.constData() + at,
                                        static_cast<std::size_t>(bytes.size() - at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        at += written;
    }
}

TBotGame::TBotGame(int Level, std::chrono::milliseconds ThinkTime, std::uint32_t Seed, bool Verbose,
                   QObject *Owner)
    : QObject(Owner), level(Level), thinkTime(ThinkTime), seed(Seed), verbose(Verbose)
{
}

TBotGame::~TBotGame()
{
    StopThinking();
}

void TBotGame::UseBrain(TBrainPlayer *Brain)
{
    brain = Brain;
    connect(brain, &TBrainPlayer::Answered, this, &TBotGame::BrainMoved);
    connect(brain, &TBrainPlayer::GaveUp, this, &TBotGame::ThinkIfDue);
}

void TBotGame::Dropped(const TMoveMsg &Move, const char *Why)
{
    // A flood is told about in its first lines only: it costs no output beyond them.
    if (!verbose || droppedShown > ShownDrops)
        return;
    if (++droppedShown > ShownDrops)
        std::fputs("dropped: further dropped moves are not shown\n", stderr);
    else
        std::fprintf(stderr, "dropped peer %d %d: %s\n", Move.X, Move.Y, Why);
}

void TBotGame::Begin(const TGameSettings &Settings, TFieldValue BotMark, bool BotMovesFirst)
{
    board.emplace(Settings, level, seed);
    thinker.emplace(Settings, level, seed);
    botMark = BotMark;
    peerMark = BotMark == fv_X ? fv_0 : fv_X;
    botTurn = BotMovesFirst;
    PrintLine(
        QStringLiteral("game size %1 run %2 bot %3 first %4")
            .arg(Settings.FieldSize)
            .arg(Settings.WinLength)
            .arg(MarkWord(BotMark), BotMovesFirst ? QStringLiteral("bot") : QStringLiteral("you")));
    if (brain)
        brain->Begin(Settings);
    // A record may offer a board with no cells at all: that game is over before a move.
    Judge();
    ThinkIfDue();
}

void TBotGame::PeerMove(const TMoveMsg &Move)
{
    if (!board || closed)
        return;
    // Dropped whole: nothing written, no line, no judging, the turn as it was.
    const char *dropped = result    ? "after the result"
                          : botTurn ? "out of turn"
                          : !ReceivedMoveAllowed(board->Field(), Move, true)
                              ? "not an empty cell of the board"
                              : nullptr;
    if (dropped) {
        Dropped(Move, dropped);
        return;
    }
    Place(Move.X, Move.Y, peerMark);
    PrintLine(QStringLiteral("peer %1 %2").arg(Move.X).arg(Move.Y));
    botTurn = true;
    Judge();
    ThinkIfDue();
}

void TBotGame::ConnectionClosed()
{
    if (closed)
        return;
    closed = true;
    StopThinking();
    if (brain)
        brain->End();
    // A game that never began has no result to tell.
    if (board && !result) {
        result = TGameResult::Disconnected;
        PrintLine(QStringLiteral("result ") + ResultWord(*result));
    }
}

void TBotGame::ThinkIfDue()
{
    // A thought under way that this board has made stale is followed by a fresh one once it
    // has stopped.
    if (!board || closed || result || !botTurn || worker.joinable())
        return;
    if (brain && brain->Playing()) {
        brain->Ask(board->Field(), botMark);
        return;
    }
    for (const auto &[cell, mark] : unsent)
        thinker->Set(cell.X, cell.Y, mark);
    unsent.clear();
    stop = false;
    const quint64 current = generation;
    worker = std::thread([this, current] {
        const std::optional<TThought> thought = thinker->Think(botMark, thinkTime, &stop);
        // The last thing the thread does: the main thread joins it when this arrives.
        QMetaObject::invokeMethod(
            this, [this, current, thought] { ThoughtReady(current, thought); },
            Qt::QueuedConnection);
    });
}

void TBotGame::ThoughtReady(quint64 Generation, const std::optional<TThought> &Thought)
{
    if (worker.joinable())
        worker.join();
    const bool stale = Generation != generation;
    if (verbose && Thought)
        std::fprintf(stderr, "think depth %d nodes %lld score %d ms %lld%s\n", Thought->Depth,
                     static_cast<long long>(Thought->Nodes), Thought->Score,
                     static_cast<long long>(Thought->Spent.count()), stale ? " stale" : "");
    if (closed || result || !botTurn)
        return;
    if (stale) {
        ThinkIfDue();
        return;
    }
    if (!Thought) {
        Judge(); // only a full board leaves the engine no cell
        return;
    }
    const TMoveMsg move{static_cast<std::uint8_t>(Thought->Move.X),
                        static_cast<std::uint8_t>(Thought->Move.Y)};
    Place(Thought->Move.X, Thought->Move.Y, botMark);
    botTurn = false;
    emit Moved(move);
    PrintLine(QStringLiteral("move %1 %2").arg(move.X).arg(move.Y));
    Judge();
}

void TBotGame::BrainMoved(TCell Cell)
{
    if (closed || result || !botTurn)
        return;
    if (board->Field()[Cell.X][Cell.Y] != fv_None) {
        ThinkIfDue(); // an answer to an older board: the brain is asked again
        return;
    }
    const TMoveMsg move{static_cast<std::uint8_t>(Cell.X), static_cast<std::uint8_t>(Cell.Y)};
    Place(Cell.X, Cell.Y, botMark);
    botTurn = false;
    emit Moved(move);
    PrintLine(QStringLiteral("move %1 %2").arg(move.X).arg(move.Y));
    Judge();
}

bool TBotGame::Place(int X, int Y, TFieldValue Mark)
{
    if (!board->Set(X, Y, Mark))
        return false;
    unsent.push_back({TCell{X, Y}, Mark});
    ++generation; // a thought under way is of the board before this mark
    stop = true;
    return true;
}

void TBotGame::Judge()
{
    if (result)
        return; // the first result stands; later moves change nothing of it
    const std::uint8_t winner = board->Winner();
    if (winner != 0)
        result = winner == botMark ? TGameResult::Win : TGameResult::Loss;
    else if (board->Full())
        result = TGameResult::Draw;
    else
        return;
    PrintLine(QStringLiteral("result ") + ResultWord(*result));
    if (brain)
        brain->End();
    emit Ended(*result);
}

void TBotGame::StopThinking()
{
    stop = true;
    if (worker.joinable())
        worker.join();
}
