#include "BotGame.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace {

// The dropped moves that --verbose names one by one.
constexpr int ShownDrops = 20;

QString markWord(TFieldValue mark)
{
    return mark == fv_X ? QStringLiteral("x") : QStringLiteral("o");
}

QString resultWord(TGameResult result)
{
    switch (result) {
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

void printLine(const QString &line)
{
    // One write a line, past stdio's buffer: a failed one leaves nothing behind to retry, and
    // with SIGPIPE ignored it returns at once.
    const QByteArray bytes = line.toUtf8().append('\n');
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

TBotGame::TBotGame(int level, std::chrono::milliseconds thinkTime, std::uint32_t seed, bool verbose,
                   QObject *owner)
    : QObject(owner), m_level(level), m_thinkTime(thinkTime), m_seed(seed), m_verbose(verbose)
{
}

TBotGame::~TBotGame()
{
    stopThinking();
}

void TBotGame::useBrain(TBrainPlayer *brain)
{
    m_brain = brain;
    connect(m_brain, &TBrainPlayer::answered, this, &TBotGame::brainMoved);
    connect(m_brain, &TBrainPlayer::gaveUp, this, &TBotGame::thinkIfDue);
}

void TBotGame::dropped(const TMoveMsg &move, const char *why)
{
    // A flood is told about in its first lines only: it costs no output beyond them.
    if (!m_verbose || droppedShown > ShownDrops)
        return;
    if (++droppedShown > ShownDrops)
        std::fputs("dropped: further dropped moves are not shown\n", stderr);
    else
        std::fprintf(stderr, "dropped peer %d %d: %s\n", move.X, move.Y, why);
}

void TBotGame::begin(const TGameSettings &Settings, TFieldValue botMark, bool botMovesFirst)
{
    board.emplace(Settings, m_level, m_seed);
    thinker.emplace(Settings, m_level, m_seed);
    m_botMark = botMark;
    peerMark = botMark == fv_X ? fv_0 : fv_X;
    botTurn = botMovesFirst;
    printLine(
        QStringLiteral("game size %1 run %2 bot %3 first %4")
            .arg(Settings.FieldSize)
            .arg(Settings.WinLength)
            .arg(markWord(botMark), botMovesFirst ? QStringLiteral("bot") : QStringLiteral("you")));
    if (m_brain)
        m_brain->begin(Settings);
    // A record may offer a board with no cells at all: that game is over before a move.
    judge();
    thinkIfDue();
}

void TBotGame::peerMove(const TMoveMsg &move)
{
    if (!board || closed)
        return;
    // Dropped whole: nothing written, no line, no judging, the turn as it was.
    const char *whyDropped = m_result  ? "after the result"
                             : botTurn ? "out of turn"
                             : !ReceivedMoveAllowed(board->field(), move, true)
                                 ? "not an empty cell of the board"
                                 : nullptr;
    if (whyDropped) {
        dropped(move, whyDropped);
        return;
    }
    place(move.X, move.Y, peerMark);
    printLine(QStringLiteral("peer %1 %2").arg(move.X).arg(move.Y));
    botTurn = true;
    judge();
    thinkIfDue();
}

void TBotGame::connectionClosed()
{
    if (closed)
        return;
    closed = true;
    stopThinking();
    if (m_brain)
        m_brain->end();
    // A game that never began has no result to tell.
    if (board && !m_result) {
        m_result = TGameResult::Disconnected;
        printLine(QStringLiteral("result ") + resultWord(*m_result));
    }
}

void TBotGame::thinkIfDue()
{
    // A thought under way that this board has made stale is followed by a fresh one once it
    // has stopped.
    if (!board || closed || m_result || !botTurn || worker.joinable())
        return;
    if (m_brain && m_brain->playing()) {
        m_brain->ask(board->field(), m_botMark);
        return;
    }
    for (const auto &[cell, mark] : unsent)
        thinker->set(cell.X, cell.Y, mark);
    unsent.clear();
    stop = false;
    const quint64 current = m_generation;
    worker = std::thread([this, current] {
        const std::optional<TThought> thought = thinker->think(m_botMark, m_thinkTime, &stop);
        // The last thing the thread does: the main thread joins it when this arrives.
        QMetaObject::invokeMethod(
            this, [this, current, thought] { thoughtReady(current, thought); },
            Qt::QueuedConnection);
    });
}

void TBotGame::thoughtReady(quint64 generation, const std::optional<TThought> &thought)
{
    if (worker.joinable())
        worker.join();
    const bool stale = generation != m_generation;
    if (m_verbose && thought)
        std::fprintf(stderr, "think depth %d nodes %lld score %d ms %lld%s\n", thought->Depth,
                     static_cast<long long>(thought->Nodes), thought->Score,
                     static_cast<long long>(thought->Spent.count()), stale ? " stale" : "");
    if (closed || m_result || !botTurn)
        return;
    if (stale) {
        thinkIfDue();
        return;
    }
    if (!thought) {
        judge(); // only a full board leaves the engine no cell
        return;
    }
    const TMoveMsg move{static_cast<std::uint8_t>(thought->Move.X),
                        static_cast<std::uint8_t>(thought->Move.Y)};
    place(thought->Move.X, thought->Move.Y, m_botMark);
    botTurn = false;
    emit moved(move);
    printLine(QStringLiteral("move %1 %2").arg(move.X).arg(move.Y));
    judge();
}

void TBotGame::brainMoved(TCell cell)
{
    if (closed || m_result || !botTurn)
        return;
    if (board->field()[cell.X][cell.Y] != fv_None) {
        thinkIfDue(); // an answer to an older board: the brain is asked again
        return;
    }
    const TMoveMsg move{static_cast<std::uint8_t>(cell.X), static_cast<std::uint8_t>(cell.Y)};
    place(cell.X, cell.Y, m_botMark);
    botTurn = false;
    emit moved(move);
    printLine(QStringLiteral("move %1 %2").arg(move.X).arg(move.Y));
    judge();
}

bool TBotGame::place(int X, int Y, TFieldValue mark)
{
    if (!board->set(X, Y, mark))
        return false;
    unsent.push_back({TCell{X, Y}, mark});
    ++m_generation; // a thought under way is of the board before this mark
    stop = true;
    return true;
}

void TBotGame::judge()
{
    if (m_result)
        return; // the first result stands; later moves change nothing of it
    const std::uint8_t winner = board->winner();
    if (winner != 0)
        m_result = winner == m_botMark ? TGameResult::Win : TGameResult::Loss;
    else if (board->full())
        m_result = TGameResult::Draw;
    else
        return;
    printLine(QStringLiteral("result ") + resultWord(*m_result));
    if (m_brain)
        m_brain->end();
    emit ended(*m_result);
}

void TBotGame::stopThinking()
{
    stop = true;
    if (worker.joinable())
        worker.join();
}
