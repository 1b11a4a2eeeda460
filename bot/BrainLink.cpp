#include "BrainLink.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

using namespace std::chrono_literals;

// A brain that ignores ABOUT is no fault: it is only nameless.
constexpr std::chrono::milliseconds AboutPatience = 3000ms;
// What END leaves a brain to exit by itself before it is ended.
constexpr std::chrono::milliseconds EndPatience = 500ms;
// The time a brain has to itself after an answer before the next question (see Request).
constexpr std::chrono::milliseconds SettleTime = 50ms;
// No line of the protocol is near this long: more bytes without an end of line are garbage.
constexpr qint64 LongestLine = 64 * 1024;

QString Quoted(const std::string &Line)
{
    return QStringLiteral("\"%1\"").arg(QString::fromUtf8(Line.data(), qsizetype(Line.size())));
}

} // namespace

TBrainLink::TBrainLink(const QString &Command, QObject *Owner)
    : QObject(Owner), command(Command), process(new QProcess(this)), patience(new QTimer(this)),
      settle(new QTimer(this))
{
    settle->setSingleShot(true);
    connect(settle, &QTimer::timeout, this, &TBrainLink::SendPending);
    patience->setSingleShot(true);
    connect(patience, &QTimer::timeout, this, [this] {
        if (state == TState::AwaitingAbout) {
            Introduce({});
            return;
        }
        Fail(QStringLiteral("молчит уже %1 мс").arg(asked.elapsed()));
    });
    connect(process, &QProcess::readyReadStandardOutput, this, &TBrainLink::ReadLines);
    connect(process, &QProcess::finished, this, &TBrainLink::Exited);
    connect(process, &QProcess::errorOccurred, this, &TBrainLink::ProcessError);
}

TBrainLink::~TBrainLink()
{
    process->disconnect(this);
    Stop();
}

QString TBrainLink::Program() const
{
    const QStringList words = QProcess::splitCommand(command);
    return words.isEmpty() ? command : QFileInfo(words.first()).fileName();
}

void TBrainLink::Start(const TBrainSetup &Setup)
{
    setup = Setup;
    taken.assign(static_cast<std::size_t>(setup.FieldSize) * setup.FieldSize, false);
    switch (state) {
    case TState::Idle:
        startWanted = true;
        Launch();
        return;
    case TState::AwaitingAbout:
        startWanted = true;
        return;
    case TState::Introduced:
        SendGame();
        return;
    default:
        return; // one game a link
    }
}

void TBrainLink::Introduce(const QString &Name)
{
    name = Name;
    state = TState::Introduced;
    patience->stop();
    emit Introduced();
    if (startWanted && state == TState::Introduced)
        SendGame();
}

void TBrainLink::Launch()
{
    if (state != TState::Idle)
        return;
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty()) {
        Fail(QStringLiteral("не запускается: команда пуста"));
        return;
    }
    const QString program = words.takeFirst();
    // A bare name is looked up on the PATH as a shell would; a path is taken from here.
    const QString found = program.contains(QLatin1Char('/'))
                              ? QFileInfo(program).absoluteFilePath()
                              : QStandardPaths::findExecutable(program);
    const QFileInfo file(found);
    if (found.isEmpty() || !file.isFile() || !file.isExecutable()) {
        Fail(QStringLiteral("не запускается: нет такой программы %1").arg(program));
        return;
    }
    process->setProgram(file.absoluteFilePath());
    process->setArguments(words);
    process->setWorkingDirectory(file.absolutePath());
    process->setStandardErrorFile(QProcess::nullDevice());
#ifdef __linux__
    // The brain dies with the thread that started it, even when this program is killed.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
    process->start();
    if (!process->waitForStarted()) {
        Fail(QStringLiteral("не запускается: %1").arg(process->errorString()));
        return;
    }
    Send(std::string(Brain::About));
    Ask(TState::AwaitingAbout, AboutPatience);
}

void TBrainLink::SendGame()
{
    Send(Brain::InfoLine(Brain::TimeoutTurn, setup.TurnTime.count()));
    Send(Brain::InfoLine(Brain::TimeoutMatch, setup.MatchTimeMs));
    if (setup.MatchTimeMs > 0)
        Send(Brain::InfoLine(Brain::TimeLeft, setup.MatchTimeMs));
    if (setup.MemoryBytes > 0)
        Send(Brain::InfoLine(Brain::MaxMemory, setup.MemoryBytes));
    Send(Brain::InfoLine(Brain::Rule, 0)); // freestyle: a longer run wins too
    if (setup.PositionLimit > 0)
        Send(Brain::InfoLine(Brain::MaxNode, setup.PositionLimit));
    Send(Brain::StartLine(setup.FieldSize));
    Ask(TState::AwaitingStart, setup.StartTime);
}

void TBrainLink::Begin()
{
    if (state != TState::Waiting)
        return;
    Request({std::string(Brain::Begin)});
}

void TBrainLink::Turn(TCell Cell)
{
    if (state != TState::Waiting)
        return;
    Take(Cell);
    Request({Brain::TurnLine(Cell)});
}

void TBrainLink::Board(const std::vector<Brain::TBoardStone> &Stones)
{
    if (state != TState::Waiting)
        return;
    std::fill(taken.begin(), taken.end(), false);
    std::vector<std::string> lines{std::string(Brain::Board)};
    for (const Brain::TBoardStone &stone : Stones) {
        Take(stone.Cell);
        lines.push_back(Brain::BoardStoneLine(stone));
    }
    lines.push_back(std::string(Brain::Done));
    Request(std::move(lines));
}

void TBrainLink::Request(std::vector<std::string> Lines)
{
    // Just after its answer a brain may still be watching its input for a stop command, and
    // one (the sparring engine) then takes the first word of a TURN that comes at once for
    // itself and the cell for a command of its own, and never answers. A question goes out
    // only once the brain has had SettleTime to itself.
    state = TState::AwaitingMove;
    pending = std::move(Lines);
    const qint64 wait = answered.isValid() ? SettleTime.count() - answered.elapsed() : qint64(0);
    if (wait > 0)
        settle->start(std::chrono::milliseconds(wait));
    else
        SendPending();
}

void TBrainLink::SendPending()
{
    for (const std::string &line : pending)
        Send(line);
    pending.clear();
    Ask(TState::AwaitingMove, setup.TurnTime + setup.Grace);
}

void TBrainLink::End()
{
    if (state == TState::Failed || state == TState::Ended)
        return;
    const bool running = state != TState::Idle;
    state = TState::Ended;
    patience->stop();
    settle->stop();
    pending.clear();
    if (!running)
        return;
    Send(std::string(Brain::End));
    process->closeWriteChannel();
    QTimer::singleShot(EndPatience, process, [this] { Stop(); });
}

void TBrainLink::Send(const std::string &Line)
{
    Trace("> " + Line);
    if (process->state() != QProcess::Running)
        return;
    process->write(QByteArray::fromStdString(Line).append('\n'));
}

void TBrainLink::Trace(const std::string &Line)
{
    // XO_BRAIN_TRACE names a folder that gets every line to and from each brain, timed: a
    // tool for finding out which end of the protocol went wrong, no option of the program's.
    static const QByteArray folder = qgetenv("XO_BRAIN_TRACE");
    if (folder.isEmpty())
        return;
    if (!trace) {
        trace = new QFile(QStringLiteral("%1/brain-%2-%3.log")
                              .arg(QString::fromLocal8Bit(folder))
                              .arg(QCoreApplication::applicationPid())
                              .arg(reinterpret_cast<quintptr>(this), 0, 16),
                          this);
        trace->open(QIODevice::WriteOnly | QIODevice::Append);
        traceClock.start();
    }
    trace->write(QByteArray::number(traceClock.elapsed()) + ' ' + QByteArray::fromStdString(Line) +
                 '\n');
    trace->flush();
}

void TBrainLink::Ask(TState State, std::chrono::milliseconds Patience)
{
    state = State;
    asked.start();
    patience->start(Patience);
}

void TBrainLink::ReadLines()
{
    while (process->canReadLine() && state != TState::Failed) {
        QByteArray line = process->readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        Trace("< " + line.toStdString());
        ReadLine(line.toStdString());
    }
    if (state != TState::Failed && process->bytesAvailable() > LongestLine)
        Fail(QStringLiteral("прислал %1 байт без конца строки").arg(process->bytesAvailable()));
}

void TBrainLink::ReadLine(const std::string &Line)
{
    const Brain::TCommand answer = Brain::SplitCommand(Line);
    if (answer.Word.empty() || state == TState::Ended || state == TState::Failed)
        return;
    const bool remark = Brain::IsRemark(answer);
    switch (state) {
    case TState::AwaitingAbout:
        if (remark && answer.Word != Brain::Error && answer.Word != Brain::Unknown) {
            emit Remark(QString::fromStdString(Line));
            return;
        }
        if (const std::optional<std::string> about = Brain::AboutField(Line, "name"))
            Introduce(QString::fromStdString(*about).trimmed());
        else
            Introduce({});
        return;
    case TState::AwaitingStart:
        if (answer.Word == Brain::Ok) {
            state = TState::Waiting;
            patience->stop();
            emit Ready();
        } else if (answer.Word == Brain::Error || answer.Word == Brain::Unknown) {
            Fail(QStringLiteral("не принял %1: %2")
                     .arg(QString::fromStdString(Brain::StartLine(setup.FieldSize)), Quoted(Line)));
        } else if (remark) {
            emit Remark(QString::fromStdString(Line));
        } else if (const std::optional<std::string> about = Brain::AboutField(Line, "name")) {
            name = QString::fromStdString(*about); // a late answer to ABOUT
        } else {
            Fail(QStringLiteral("ответил на START %1").arg(Quoted(Line)));
        }
        return;
    case TState::AwaitingMove:
        if (remark) {
            emit Remark(QString::fromStdString(Line));
        } else if (const std::optional<TCell> cell = Brain::ParseCell(Line)) {
            if (!Free(*cell)) {
                Fail(QStringLiteral("ответил ходом %1, а %2")
                         .arg(Quoted(Line), cell->X < setup.FieldSize && cell->Y < setup.FieldSize
                                                ? QStringLiteral("эта клетка занята")
                                                : QStringLiteral("такой клетки на доске нет")));
                return;
            }
            Take(*cell);
            state = TState::Waiting;
            patience->stop();
            answered.start();
            emit Moved(*cell, std::chrono::milliseconds(asked.elapsed()));
        } else if (answer.Word != Brain::Ok) {
            Fail(QStringLiteral("ответил %1, а это не ход").arg(Quoted(Line)));
        }
        return;
    case TState::Idle:
    case TState::Introduced:
    case TState::Waiting:
    case TState::Ended:
    case TState::Failed:
        // Unasked for: a remark is shown, anything else changes nothing.
        if (remark)
            emit Remark(QString::fromStdString(Line));
        return;
    }
}

void TBrainLink::Fail(const QString &Reason)
{
    if (state == TState::Failed || state == TState::Ended)
        return;
    Trace("! " + Reason.toStdString());
    state = TState::Failed;
    patience->stop();
    settle->stop();
    Stop();
    emit Fault(Reason);
}

void TBrainLink::Exited(int Code, QProcess::ExitStatus Status)
{
    ReadLines(); // what it said before it went still counts
    if (Status == QProcess::CrashExit)
        Fail(QStringLiteral("завершился аварийно, по сигналу"));
    else
        Fail(QStringLiteral("вышел, с кодом %1").arg(Code));
}

void TBrainLink::ProcessError(QProcess::ProcessError Error)
{
    // A crash and a failed start come with their own reports (finished, waitForStarted).
    if (Error == QProcess::Crashed || Error == QProcess::FailedToStart)
        return;
    Fail(process->errorString());
}

void TBrainLink::Stop()
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->kill();
    process->waitForFinished(1000);
}

bool TBrainLink::Free(TCell Cell) const
{
    return Cell.X >= 0 && Cell.Y >= 0 && Cell.X < setup.FieldSize && Cell.Y < setup.FieldSize &&
           !taken[static_cast<std::size_t>(Cell.X) * setup.FieldSize + Cell.Y];
}

void TBrainLink::Take(TCell Cell)
{
    if (Cell.X >= 0 && Cell.Y >= 0 && Cell.X < setup.FieldSize && Cell.Y < setup.FieldSize)
        taken[static_cast<std::size_t>(Cell.X) * setup.FieldSize + Cell.Y] = true;
}
