// One copy of the program in a game, for the move latency: the real windows and start-up
// (runProgram), driven the way a player drives them. Run twice, as the server and as the
// client, by the benchmark driver.
//
// A press is posted to this copy's GameField1 in the middle of the next cell; its time is
// taken as it is posted. The other copy notes when its screen shows the mark: after each paint
// of its field, once its event loop is next about to wait (the read handler has painted,
// checked the board and returned, and the window has been flushed to the screen), it takes the
// time and then reads the cell back from the window's pixels on the screen to make sure; a look
// that does not find the mark yet is made again each time the loop is about to wait, and the
// look that finds it gives the time. Both times are CLOCK_MONOTONIC, so the driver subtracts
// one process's from the other's.
//
// On the way each copy notes where the time goes: the end of its own paint after the press,
// the send (the socket's write notification), the arrival on the other side (its read
// notification), the queued read event of the socket layer, and the end of that paint.
//
//   bench_move_peer server PORT ROUNDS GAP_MS [PICTURES_DIR]
//   bench_move_peer client PORT ROUNDS GAP_MS [PICTURES_DIR]
//
// A copy that runs out of time while it waits for a mark saves into PICTURES_DIR, when given,
// the window as the screen shows it and the field as a new paint draws it, which tells a
// picture on the screen that differs from the widget's own from a mark that never came.
//
// The server moves first. Each copy prints one line a move when the run ends:
//   click SEQ PRESSED PAINTED SENT               this copy made move SEQ
//   shown SEQ SHOWN PAINTED ARRIVED DISPATCHED   this copy's screen showed move SEQ
#include "BenchClock.h"

#include "GameClient.h"
#include "GameServer.h"
#include "Main.h"
#include "Program.h"
#include "SocketLayer.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int Pitch = 15;
constexpr int BoardSize = 25;
constexpr int TimeLimitMs = 120000;

struct TCell
{
    int X;
    int Y;
};

// The cells of one mark on a board where no line holds more than three equal marks in a row
// (see bench::NoRunMark), in row order: a game of these moves has no winner.
std::vector<TCell> CellsOf(TFieldValue Mark)
{
    std::vector<TCell> cells;
    for (int y = 0; y < BoardSize; ++y)
        for (int x = 0; x < BoardSize; ++x)
            if (((x / 3 + y) % 2 == 0 ? fv_X : fv_0) == Mark)
                cells.push_back({x, y});
    return cells;
}

// One move of this copy's.
struct TMine
{
    long long pressed = 0;
    long long painted = 0; // this copy's own paint after the press ended
    long long sent = 0;    // the socket became writable with the move in its buffer
};

// One move of the other copy's, as this copy saw it.
struct TTheirs
{
    long long arrived = 0;    // the socket's read notification
    long long dispatched = 0; // the socket layer's queued read event
    long long painted = 0;
    long long shown = 0;
};

struct TPeer
{
    bool server = false;
    int rounds = 0;
    int gapMs = 0;
    std::vector<TCell> mine;   // this copy's moves, in order
    std::vector<TCell> theirs; // the other copy's
    TFieldValue theirMark = fv_None;

    bool playing = false;
    bool myTurn = false;
    bool fieldPainted = false; // a paint of the field ended since the last look at the screen
    std::vector<TMine> made;
    std::vector<TTheirs> seen;
    TTheirs next;        // the other copy's move being waited for
    int missedLooks = 0; // looks at the screen that have not found it yet
    bool timedOut = false;

    QDialog *Window() const { return server ? static_cast<QDialog *>(Form2) : Form3; }
    TGameField *Field() const { return server ? Form2->GameField1 : Form3->GameField1; }
    bool Done() const
    {
        return static_cast<int>(made.size()) == rounds && static_cast<int>(seen.size()) == rounds;
    }
};

TPeer peer;

// Notes when the events of a move are delivered.
class TPeerApplication : public TApplication
{
public:
    using TApplication::TApplication;

    bool notify(QObject *Receiver, QEvent *Event) override
    {
        if (peer.playing)
            Before(Receiver, Event);
        const bool paint = Event->type() == QEvent::Paint;
        const bool result = TApplication::notify(Receiver, Event);
        if (paint && peer.playing && Receiver == peer.Field())
            PaintEnded();
        return result;
    }

private:
    static void Before(QObject *Receiver, QEvent *Event)
    {
        const bool waiting = !peer.myTurn && peer.seen.size() < peer.made.size() + !peer.server;
        if (Event->type() == QEvent::SockAct) {
            const auto *notifier = qobject_cast<QSocketNotifier *>(Receiver);
            if (!notifier)
                return;
            if (notifier->type() == QSocketNotifier::Write && !peer.made.empty() &&
                peer.made.back().sent == 0)
                peer.made.back().sent = bench::MonotonicNs();
            else if (notifier->type() == QSocketNotifier::Read && waiting && peer.next.arrived == 0)
                peer.next.arrived = bench::MonotonicNs();
        } else if (Event->type() == QEvent::MetaCall && peer.next.arrived != 0 &&
                   peer.next.dispatched == 0 && qobject_cast<TCustomWinSocket *>(Receiver)) {
            peer.next.dispatched = bench::MonotonicNs();
        }
    }

    static void PaintEnded()
    {
        const long long now = bench::MonotonicNs();
        peer.fieldPainted = true;
        if (!peer.made.empty() && peer.made.back().painted == 0)
            peer.made.back().painted = now;
        else if (peer.next.dispatched != 0)
            peer.next.painted = now;
    }
};

// The cell as the window shows it on the screen, not as a new paint would draw it: the cross
// covers its picture's (7, 7), the nought its (3, 7), each a pixel the other leaves white.
bool ScreenShows(const TCell &Cell, TFieldValue Mark)
{
    QWindow *window = peer.Window()->windowHandle();
    const QImage pixels = window->screen()
                              ->grabWindow(window->winId(), Cell.X * Pitch + 1, Cell.Y * Pitch + 1,
                                           Pitch - 1, Pitch - 1)
                              .toImage();
    if (pixels.isNull())
        return false;
    return Mark == fv_X ? pixels.pixelColor(7, 7) == QColor(255, 0, 0)
                        : pixels.pixelColor(3, 7) == QColor(0, 0, 128);
}

// The two pictures of a copy out of time (see the top of the file).
void SavePictures(const char *Dir, const char *Role)
{
    QWindow *window = peer.Window()->windowHandle();
    if (!Dir || !window)
        return;
    const QString prefix =
        QString::fromLocal8Bit(Dir) + QLatin1Char('/') + QLatin1String(Role) + QLatin1Char('-');
    const bool saved =
        window->screen()->grabWindow(window->winId()).save(prefix + QLatin1String("screen.png")) &&
        peer.Field()->grab().save(prefix + QLatin1String("field.png"));
    std::fprintf(stderr, "%s: %s\n", Role,
                 saved ? "the screen's and the field's pictures saved" : "no pictures saved");
}

void Finish()
{
    peer.playing = false;
    QTimer::singleShot(200, qApp, endRun);
}

void Click()
{
    const TCell cell = peer.mine[peer.made.size()];
    const QPointF at(cell.X * Pitch + Pitch / 2, cell.Y * Pitch + Pitch / 2);
    TGameField *field = peer.Field();
    const QPointF global = field->mapToGlobal(at);
    peer.myTurn = false;
    peer.made.push_back({});
    peer.made.back().pressed = bench::MonotonicNs();
    QCoreApplication::postEvent(field,
                                new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(field,
                                new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    if (peer.Done())
        Finish();
}

void ScheduleClick()
{
    peer.myTurn = true;
    QTimer::singleShot(peer.gapMs, Qt::PreciseTimer, qApp, Click);
}

// Runs each time the event loop, whichever is running, is about to wait.
void LookAtScreen()
{
    if (!peer.playing || peer.myTurn || !peer.fieldPainted)
        return;
    if (peer.seen.size() >= static_cast<std::size_t>(peer.rounds) || peer.next.painted == 0) {
        peer.fieldPainted = false; // a paint of this copy's own move: nothing to look for
        return;
    }
    const long long now = bench::MonotonicNs();
    if (!ScreenShows(peer.theirs[peer.seen.size()], peer.theirMark)) {
        ++peer.missedLooks;
        // On the xcb platform the paint may not have reached the X server yet. The loop is
        // woken to go round once more, and looks again when it is next about to wait, until
        // the screen shows the mark: the move's time is the look that sees it.
        QTimer::singleShot(0, qApp, [] {});
        return;
    }
    peer.fieldPainted = false;
    peer.missedLooks = 0;
    peer.next.shown = now;
    peer.seen.push_back(std::exchange(peer.next, {}));
    if (peer.Done())
        Finish();
    else if (peer.made.size() < static_cast<std::size_t>(peer.rounds))
        ScheduleClick();
}

// Plays once the game window has taken over: the server once the client's name is in its
// caption, the client once its window shows.
void WaitForGame()
{
    QDialog *window = peer.Window();
    const bool ready = window->isVisible() && window->windowHandle() &&
                       window->windowHandle()->isExposed() &&
                       (!peer.server || window->windowTitle().startsWith(QStringLiteral("С вами")));
    if (!ready) {
        QTimer::singleShot(5, qApp, WaitForGame);
        return;
    }
    peer.playing = true;
    if (peer.server)
        QTimer::singleShot(50, qApp, ScheduleClick);
}

void StartRole(int Port)
{
    if (peer.server) {
        Form1->RadioGroup1->setItemIndex(0);
        Form1->ComboBox4->setCurrentIndex(3); // "25 / 25"
        Form1->SpinEdit1->setValue(Port);
    } else {
        Form1->RadioGroup1->setItemIndex(1);
        Form1->Edit3->setText(QStringLiteral("127.0.0.1"));
        Form1->SpinEdit2->setValue(Port);
    }
    Form1->BitBtn1->click();
    if (peer.server) {
        std::printf("listening %d\n", Port);
        std::fflush(stdout);
    }
    WaitForGame();
}

} // namespace

int main(int argc, char *argv[])
{
    if ((argc != 5 && argc != 6) ||
        (std::strcmp(argv[1], "server") != 0 && std::strcmp(argv[1], "client") != 0)) {
        std::fprintf(stderr, "usage: %s server|client PORT ROUNDS GAP_MS [PICTURES_DIR]\n",
                     argv[0]);
        return 1;
    }
    peer.server = std::strcmp(argv[1], "server") == 0;
    const int port = std::atoi(argv[2]);
    peer.rounds = std::atoi(argv[3]);
    peer.gapMs = std::atoi(argv[4]);
    const std::vector<TCell> crosses = CellsOf(fv_X);
    const std::vector<TCell> noughts = CellsOf(fv_0);
    // The setup window's defaults: the server plays crosses.
    peer.mine = peer.server ? crosses : noughts;
    peer.theirs = peer.server ? noughts : crosses;
    peer.theirMark = peer.server ? fv_0 : fv_X;
    const int most = static_cast<int>(std::min(crosses.size(), noughts.size()));
    if (peer.rounds < 1 || peer.rounds > most) {
        std::fprintf(stderr, "ROUNDS must be 1 to %d\n", most);
        return 1;
    }

    TPeerApplication application(argc, argv);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     qApp, LookAtScreen);
    QTimer::singleShot(0, qApp, [port] { StartRole(port); });
    const char *picturesDir = argc == 6 ? argv[5] : nullptr;
    const char *role = argv[1];
    QTimer::singleShot(TimeLimitMs, qApp, [picturesDir, role] {
        peer.timedOut = true;
        if (peer.playing && !peer.myTurn)
            SavePictures(picturesDir, role);
        endRun();
    });
    const int status = runProgram();

    const int first = peer.server ? 0 : 1; // the server makes the even moves
    for (std::size_t k = 0; k < peer.made.size(); ++k) {
        const TMine &move = peer.made[k];
        std::printf("click %zu %lld %lld %lld\n", 2 * k + first, move.pressed, move.painted,
                    move.sent);
    }
    for (std::size_t k = 0; k < peer.seen.size(); ++k) {
        const TTheirs &move = peer.seen[k];
        std::printf("shown %zu %lld %lld %lld %lld\n", 2 * k + 1 - first, move.shown, move.painted,
                    move.arrived, move.dispatched);
    }
    if (peer.timedOut || !peer.Done()) {
        std::fprintf(stderr, "%s: %zu moves made, %zu seen, of %d%s\n", argv[1], peer.made.size(),
                     peer.seen.size(), peer.rounds, peer.timedOut ? ", out of time" : "");
        // Where the move waited for was left, which tells a move lost on the way from one
        // painted that the screen did not show.
        if (peer.next.arrived != 0)
            std::fprintf(stderr,
                         "%s: the next move arrived%s%s; %d looks at the screen did not find it\n",
                         argv[1], peer.next.dispatched != 0 ? ", was read" : "",
                         peer.next.painted != 0 ? " and painted" : "", peer.missedLooks);
        return 3;
    }
    return status;
}
