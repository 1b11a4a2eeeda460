// The computer's side of one game: its board, its turn and its thinking, apart from which end
// of the connection it plays.
//
// It keeps the turn exactly as a game window does: a received move is placed only in the
// peer's turn, onto an empty cell of the board, and gives the bot the turn; any other, and any
// after a result, is dropped whole (said on stderr under --verbose). The bot moves only when it
// has the turn and no result stands; every move, own or received, is judged at once. Thinking
// runs on a worker thread, so that the connection is served while the engine searches.
#pragma once

#include "BrainPlayer.h"
#include "Engine.h"
#include "WireProtocol.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

enum class TGameResult
{
    Win,
    Loss,
    Draw,
    Disconnected
};

// One line on stdout, written at once: a script reads the game through a pipe. A write that
// fails (the reader has gone) is dropped: the game goes on without its lines.
void printLine(const QString &line);

class TBotGame : public QObject
{
    Q_OBJECT

public:
    TBotGame(int level, std::chrono::milliseconds thinkTime, std::uint32_t seed, bool verbose,
             QObject *owner = nullptr);
    // Stops a thought and waits for its thread.
    ~TBotGame() override;

    // An engine program decides the moves while it plays well (`--brain`); the game's own
    // engine takes over for good when it fails. Before begin().
    void useBrain(TBrainPlayer *brain);
    // The record has been sent or received: the board is empty and the game begins.
    void begin(const TGameSettings &Settings, TFieldValue botMark, bool botMovesFirst);
    bool begun() const { return board.has_value(); }
    // A move of the other side, as it came off the wire: placed in the peer's turn onto an
    // empty cell of the board while no result stands, else dropped.
    void peerMove(const TMoveMsg &move);
    // The connection has gone: a game without a result ends so, and no thought goes on.
    void connectionClosed();
    const std::optional<TGameResult> &result() const { return m_result; }

signals:
    // The bot has placed its mark in this cell: it goes to the other side.
    void moved(const TMoveMsg &move);
    // A result stands (win, loss or draw); printed already.
    void ended(TGameResult result);

private:
    // Under --verbose, why a received move was not placed.
    void dropped(const TMoveMsg &move, const char *why);
    void thinkIfDue();
    void brainMoved(TCell cell);
    void thoughtReady(quint64 generation, const std::optional<TThought> &thought);
    // Places a mark on the board that the judging reads; the thinking engine gets it before
    // its next thought. False, changing nothing, for a cell outside the board.
    bool place(int X, int Y, TFieldValue mark);
    void judge();
    void stopThinking();

    int m_level;
    std::chrono::milliseconds m_thinkTime;
    std::uint32_t m_seed;
    bool m_verbose;

    TBrainPlayer *m_brain = nullptr;
    std::optional<TEngine> board;   // the game as the main thread sees it, and its judge
    std::optional<TEngine> thinker; // touched by the worker alone while a thought runs
    // Marks placed since the thinker's last thought, in order.
    std::vector<std::pair<TCell, TFieldValue>> unsent;
    TFieldValue m_botMark = fv_None;
    TFieldValue peerMark = fv_None;
    bool botTurn = false;
    std::optional<TGameResult> m_result;
    bool closed = false;
    int droppedShown = 0;

    std::thread worker;
    std::atomic<bool> stop{false};
    quint64 m_generation = 0; // counts the board's changes: a thought of an older board is stale
};
