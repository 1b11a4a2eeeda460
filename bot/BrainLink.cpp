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
// The time a brain has to itself after an answer before the next question (see request()).
constexpr std::chrono::milliseconds SettleTime = 50ms;
// No line of the protocol is near this long: more bytes without an end of line are garbage.
constexpr qint64 LongestLine = 64 * 1024;

QString quoted(const std::string &line)
{
    return QStringLiteral("\"%1\"").arg(QString::fromUtf8(line.data(), qsizetype(line.size())));
}

} // namespace

TBrainLink::TBrainLink(const QString &command, QObject *owner)
    : QObject(owner), m_command(command), process(new QProcess(this)), m_patience(new QTimer(this)),
      settle(new QTimer(this))
{
    settle->setSingleShot(true);
    connect(settle, &QTimer::timeout, this, &TBrainLink::sendPending);
    m_patience->setSingleShot(true);
    connect(m_patience, &QTimer::timeout, this, [this] {
        if (m_state == TState::AwaitingAbout) {
            introduce({});
            return;
        }
        fail(QStringLiteral("молчит уже %1 мс").arg(asked.elapsed()));
    });
    connect(process, &QProcess::readyReadStandardOutput, this, &TBrainLink::readLines);
    connect(process, &QProcess::finished, this, &TBrainLink::exited);
    connect(process, &QProcess::errorOccurred, this, &TBrainLink::processError);
}

TBrainLink::~TBrainLink()
{
    process->disconnect(this);
    stop();
}

QString TBrainLink::program() const
{
    const QStringList words = QProcess::splitCommand(m_command);
    return words.isEmpty() ? m_command : QFileInfo(words.first()).fileName();
}

void TBrainLink::start(const TBrainSetup &setup)
{
    m_setup = setup;
    taken.assign(static_cast<std::size_t>(m_setup.FieldSize) * m_setup.FieldSize, false);
    switch (m_state) {
    case TState::Idle:
        startWanted = true;
        launch();
        return;
    case TState::AwaitingAbout:
        startWanted = true;
        return;
    case TState::Introduced:
        sendGame();
        return;
    default:
        return; // one game a link
    }
}

void TBrainLink::introduce(const QString &name)
{
    m_name = name;
    m_state = TState::Introduced;
    m_patience->stop();
    emit introduced();
    if (startWanted && m_state == TState::Introduced)
        sendGame();
}

void TBrainLink::launch()
{
    if (m_state != TState::Idle)
        return;
    QStringList words = QProcess::splitCommand(m_command);
    if (words.isEmpty()) {
        fail(QStringLiteral("не запускается: команда пуста"));
        return;
    }
    const QString program = words.takeFirst();
    // A bare name is looked up on the PATH as a shell would; a path is taken from here.
    const QString found = program.contains(QLatin1Char('/'))
                              ? QFileInfo(program).absoluteFilePath()
                              : QStandardPaths::findExecutable(program);
    const QFileInfo file(found);
    if (found.isEmpty() || !file.isFile() || !file.isExecutable()) {
        fail(QStringLiteral("не запускается: нет такой программы %1").arg(program));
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
        fail(QStringLiteral("не запускается: %1").arg(process->errorString()));
        return;
    }
    send(std::string(Brain::About));
    ask(TState::AwaitingAbout, AboutPatience);
}

void TBrainLink::sendGame()
{
    send(Brain::infoLine(Brain::TimeoutTurn, m_setup.TurnTime.count()));
    send(Brain::infoLine(Brain::TimeoutMatch, m_setup.MatchTimeMs));
    if (m_setup.MatchTimeMs > 0)
        send(Brain::infoLine(Brain::TimeLeft, m_setup.MatchTimeMs));
    if (m_setup.MemoryBytes > 0)
        send(Brain::infoLine(Brain::MaxMemory, m_setup.MemoryBytes));
    send(Brain::infoLine(Brain::Rule, 0)); // freestyle: a longer run wins too
    if (m_setup.PositionLimit > 0)
        send(Brain::infoLine(Brain::MaxNode, m_setup.PositionLimit));
    send(Brain::startLine(m_setup.FieldSize));
    ask(TState::AwaitingStart, m_setup.StartTime);
}

void TBrainLink::begin()
{
    if (m_state != TState::Waiting)
        return;
    request({std::string(Brain::Begin)});
}

void TBrainLink::turn(TCell cell)
{
    if (m_state != TState::Waiting)
        return;
    take(cell);
    request({Brain::turnLine(cell)});
}

void TBrainLink::board(const std::vector<Brain::TBoardStone> &stones)
{
    if (m_state != TState::Waiting)
        return;
    std::fill(taken.begin(), taken.end(), false);
    std::vector<std::string> lines{std::string(Brain::Board)};
    for (const Brain::TBoardStone &stone : stones) {
        take(stone.Cell);
        lines.push_back(Brain::boardStoneLine(stone));
    }
    lines.push_back(std::string(Brain::Done));
    request(std::move(lines));
}

void TBrainLink::request(std::vector<std::string> lines)
{
    // Just after its answer a brain may still be watching its input for a stop command, and
    // one (the sparring engine) then takes the first word of a TURN that comes at once for
    // itself and the cell for a command of its own, and never answers. A question goes out
    // only once the brain has had SettleTime to itself.
    m_state = TState::AwaitingMove;
    pending = std::move(lines);
    const qint64 wait = answered.isValid() ? SettleTime.count() - answered.elapsed() : qint64(0);
    if (wait > 0)
        settle->start(std::chrono::milliseconds(wait));
    else
        sendPending();
}

void TBrainLink::sendPending()
{
    for (const std::string &line : pending)
        send(line);
    pending.clear();
    ask(TState::AwaitingMove, m_setup.TurnTime + m_setup.Grace);
}

void TBrainLink::end()
{
    if (m_state == TState::Failed || m_state == TState::Ended)
        return;
    const bool running = m_state != TState::Idle;
    m_state = TState::Ended;
    m_patience->stop();
    settle->stop();
    pending.clear();
    if (!running)
        return;
    send(std::string(Brain::End));
    process->closeWriteChannel();
    QTimer::singleShot(EndPatience, process, [this] { stop(); });
}

void TBrainLink::send(const std::string &line)
{
    trace("> " + line);
    if (process->state() != QProcess::Running)
        return;
    process->write(QByteArray::fromStdString(line).append('\n'));
}

void TBrainLink::trace(const std::string &line)
{
    // XO_BRAIN_TRACE names a folder that gets every line to and from each brain, timed: a
    // tool for finding out which end of the protocol went wrong, no option of the program's.
    static const QByteArray folder = qgetenv("XO_BRAIN_TRACE");
    if (folder.isEmpty())
        return;
    if (!m_trace) {
        m_trace = new QFile(QStringLiteral("%1/brain-%2-%3.log")
                                .arg(QString::fromLocal8Bit(folder))
                                .arg(QCoreApplication::applicationPid())
                                .arg(reinterpret_cast<quintptr>(this), 0, 16),
                            this);
        m_trace->open(QIODevice::WriteOnly | QIODevice::Append);
        traceClock.start();
    }
    m_trace->write(QByteArray::number(traceClock.elapsed()) + ' ' +
                   QByteArray::fromStdString(line) + '\n');
    m_trace->flush();
}

void TBrainLink::ask(TState state, std::chrono::milliseconds patience)
{
    m_state = state;
    asked.start();
    m_patience->start(patience);
}

void TBrainLink::readLines()
{
    while (process->canReadLine() && m_state != TState::Failed) {
        QByteArray line = process->readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        trace("< " + line.toStdString());
        readLine(line.toStdString());
    }
    if (m_state != TState::Failed && process->bytesAvailable() > LongestLine)
        fail(QStringLiteral("прислал %1 байт без конца строки").arg(process->bytesAvailable()));
}

void TBrainLink::readLine(const std::string &line)
{
    const Brain::TCommand answer = Brain::splitCommand(line);
    if (answer.Word.empty() || m_state == TState::Ended || m_state == TState::Failed)
        return;
    const bool isRemark = Brain::isRemark(answer);
    switch (m_state) {
    case TState::AwaitingAbout:
        if (isRemark && answer.Word != Brain::Error && answer.Word != Brain::Unknown) {
            emit remark(QString::fromStdString(line));
            return;
        }
        if (const std::optional<std::string> about = Brain::aboutField(line, "name"))
            introduce(QString::fromStdString(*about).trimmed());
        else
            introduce({});
        return;
    case TState::AwaitingStart:
        if (answer.Word == Brain::Ok) {
            m_state = TState::Waiting;
            m_patience->stop();
            emit ready();
        } else if (answer.Word == Brain::Error || answer.Word == Brain::Unknown) {
            fail(QStringLiteral("не принял %1: %2")
                     .arg(QString::fromStdString(Brain::startLine(m_setup.FieldSize)),
                          quoted(line)));
        } else if (isRemark) {
            emit remark(QString::fromStdString(line));
        } else if (const std::optional<std::string> about = Brain::aboutField(line, "name")) {
            m_name = QString::fromStdString(*about); // a late answer to ABOUT
        } else {
            fail(QStringLiteral("ответил на START %1").arg(quoted(line)));
        }
        return;
    case TState::AwaitingMove:
        if (isRemark) {
            emit remark(QString::fromStdString(line));
        } else if (const std::optional<TCell> cell = Brain::parseCell(line)) {
            if (!free(*cell)) {
                fail(QStringLiteral("ответил ходом %1, а %2")
                         .arg(quoted(line),
                              cell->X < m_setup.FieldSize && cell->Y < m_setup.FieldSize
                                  ? QStringLiteral("эта клетка занята")
                                  : QStringLiteral("такой клетки на доске нет")));
                return;
            }
            take(*cell);
            m_state = TState::Waiting;
            m_patience->stop();
            answered.start();
            emit moved(*cell, std::chrono::milliseconds(asked.elapsed()));
        } else if (answer.Word != Brain::Ok) {
            fail(QStringLiteral("ответил %1, а это не ход").arg(quoted(line)));
        }
        return;
    case TState::Idle:
    case TState::Introduced:
    case TState::Waiting:
    case TState::Ended:
    case TState::Failed:
        // Unasked for: a remark is shown, anything else changes nothing.
        if (isRemark)
            emit remark(QString::fromStdString(line));
        return;
    }
}

void TBrainLink::fail(const QString &reason)
{
    if (m_state == TState::Failed || m_state == TState::Ended)
        return;
    trace("! " + reason.toStdString());
    m_state = TState::Failed;
    m_patience->stop();
    settle->stop();
    stop();
    emit fault(reason);
}

void TBrainLink::exited(int code, QProcess::ExitStatus status)
{
    readLines(); // what it said before it went still counts
    if (status == QProcess::CrashExit)
        fail(QStringLiteral("завершился аварийно, по сигналу"));
    else
        fail(QStringLiteral("вышел, с кодом %1").arg(code));
}

void TBrainLink::processError(QProcess::ProcessError error)
{
    // A crash and a failed start come with their own reports (finished, waitForStarted).
    if (error == QProcess::Crashed || error == QProcess::FailedToStart)
        return;
    fail(process->errorString());
}

void TBrainLink::stop()
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->kill();
    process->waitForFinished(1000);
}

bool TBrainLink::free(TCell cell) const
{
    return cell.X >= 0 && cell.Y >= 0 && cell.X < m_setup.FieldSize && cell.Y < m_setup.FieldSize &&
           !taken[static_cast<std::size_t>(cell.X) * m_setup.FieldSize + cell.Y];
}

void TBrainLink::take(TCell cell)
{
    if (cell.X >= 0 && cell.Y >= 0 && cell.X < m_setup.FieldSize && cell.Y < m_setup.FieldSize)
        taken[static_cast<std::size_t>(cell.X) * m_setup.FieldSize + cell.Y] = true;
}
