// The manager end of the brain protocol: starts an engine program, tells it the game and the
// other side's moves, and reads its moves. `xo-bot --brain` plays the wire with it, and the
// benchmark referee plays two engines against each other with two of them.
//
// Every way a brain can fail ends in one fault signal with one line that says what happened,
// after which the link says nothing more and its process is gone: it could not be started,
// refused the board, answered a cell that is taken or off the board, answered what is no move,
// kept silent past its time and a grace, or exited. The process is ended with the link, and
// (on Linux) also when the program that started it dies, however it dies.
#pragma once

#include "BrainProtocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <vector>

struct TBrainSetup
{
    int FieldSize = 15;
    std::chrono::milliseconds TurnTime{1000};
    std::int64_t MatchTimeMs = 0;   // 0: no clock for the whole game
    std::int64_t MemoryBytes = 0;   // 0: the brain's own choice
    std::int64_t PositionLimit = 0; // INFO max_node when above 0
    // What a move may take beyond TurnTime before the brain counts as silent.
    std::chrono::milliseconds Grace{3000};
    // What the brain may take to load and answer START.
    std::chrono::milliseconds StartTime{10000};
};

class TBrainLink : public QObject
{
    Q_OBJECT

public:
    // command is the program and its arguments, split as a shell splits a line of words.
    explicit TBrainLink(const QString &command, QObject *owner = nullptr);
    ~TBrainLink() override;

    // Starts the program in its own folder (where engines keep their files) and asks ABOUT;
    // introduced() follows with the answer, or without one after a few seconds.
    void launch();
    // Sends the INFO lines and START (launching first if need be); ready() follows when the brain
    // has said OK.
    void start(const TBrainSetup &setup);
    // The brain moves first on the empty board.
    void begin();
    // The other side's move; the brain answers with moved().
    void turn(TCell cell);
    // A whole position (Who from the brain's side); the brain answers with moved().
    void board(const std::vector<Brain::TBoardStone> &stones);
    // The game is over: END, and the process is ended shortly after if it does not exit.
    void end();

    // From ABOUT; empty when the brain gave none.
    const QString &name() const { return m_name; }
    bool failed() const { return m_state == TState::Failed; }
    // The program as the command names it, for messages.
    QString program() const;

signals:
    void introduced();
    void ready();
    void moved(TCell cell, std::chrono::milliseconds spent);
    void fault(const QString &reason);
    // MESSAGE, DEBUG and the like, as the brain wrote them.
    void remark(const QString &line);

private:
    enum class TState
    {
        Idle,
        AwaitingAbout,
        Introduced, // named, no game yet
        AwaitingStart,
        Waiting, // ready, nothing asked
        AwaitingMove,
        Ended,
        Failed
    };

    // Sends lines that ask for a move, after the settling time (see the source), and waits.
    void request(std::vector<std::string> lines);
    void sendPending();
    void send(const std::string &line);
    void trace(const std::string &line);
    void readLines();
    void readLine(const std::string &line);
    void introduce(const QString &name);
    void sendGame();
    void ask(TState state, std::chrono::milliseconds patience);
    void fail(const QString &reason);
    void exited(int code, QProcess::ExitStatus status);
    void processError(QProcess::ProcessError error);
    void stop();
    bool free(TCell cell) const;
    void take(TCell cell);

    QString m_command;
    QProcess *process;
    QTimer *m_patience; // the time an answer may take
    QTimer *settle;     // until a question may go out
    std::vector<std::string> pending;
    QElapsedTimer answered; // since the brain's last move
    QElapsedTimer asked;
    TBrainSetup m_setup;
    TState m_state = TState::Idle;
    bool startWanted = false; // start() came before the answer to ABOUT
    QString m_name;
    std::vector<bool> taken; // by X * size + Y: cells the brain may not answer
    QFile *m_trace = nullptr;
    QElapsedTimer traceClock;
};
