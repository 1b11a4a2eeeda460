// An engine program of the brain protocol deciding the bot's moves on the wire
// (`xo-bot --brain COMMAND`), through the manager end that the benchmark referee uses too.
//
// The brain is told the board as the game goes: BEGIN when the bot moves first, TURN with the
// other side's move, and a whole BOARD should its picture ever differ from the game's by more
// than that move. When it fails in any way, one line on stderr says how, and from then on the
// game's own engine plays; the brain's process is ended.
#pragma once

#include "BrainLink.h"
#include "Used.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

class TBrainPlayer : public QObject
{
    Q_OBJECT

public:
    // level is the game's own engine's, named in the line that says it takes over; the brain
    // is offered the memory that engine may take.
    TBrainPlayer(const QString &command, std::chrono::milliseconds thinkTime, int level,
                 int memoryMegabytes, bool verbose, QObject *owner = nullptr);

    // Starts the program and asks its name; introduced() follows, or gaveUp().
    void launch();
    // The name the brain gave in ABOUT, cut to what the record holds; empty when none.
    QString name() const;
    // The game's board is known: START, or giving up at once on a run the brain cannot play.
    void begin(const TGameSettings &Settings);
    // The brain still decides the moves.
    bool playing() const { return !failed; }
    // A move has been asked for and not answered yet.
    bool busy() const { return asked; }
    // A move for mark on board: answered() follows, or gaveUp().
    void ask(const T_X0_Field &board, TFieldValue mark);
    // The game is over: the brain is told so, and its process ends. A game after it (a serving
    // bot's, when the first client never spoke) starts the program afresh.
    void end();

signals:
    void introduced();
    void answered(TCell cell);
    void gaveUp();

private:
    void newLink();
    void ready();
    void sendQuestion();
    void moved(TCell cell);
    void fail(const QString &reason);

    QString m_command;
    TBrainLink *link = nullptr;
    std::chrono::milliseconds m_thinkTime;
    int m_level;
    int m_memoryMegabytes;
    bool m_verbose;
    bool failed = false;
    bool ended = false; // told END; a further game starts a fresh brain
    bool m_ready = false;
    bool asked = false;
    int size = 0;
    // The question waiting for START's answer, and the board as the brain last saw it.
    T_X0_Field question;
    TFieldValue m_mark = fv_None;
    T_X0_Field known;
};
