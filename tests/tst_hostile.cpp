// Peers that no copy of ours would be: broken records, moves off the board, huge names,
// silence, a flood of further connections, moves out of turn or onto taken cells, floods of
// moves, and a reset while the connection is made. Each must end in a defined outcome, with the
// game going on where it can.
#include "GameClient.h"
#include "GameHelpers.h"
#include "GameServer.h"

#include <QComboBox>
#include <QSocketNotifier>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class TestHostilePeers : public QObject
{
    Q_OBJECT

private slots:
    void brokenRecords_data();
    void brokenRecords();
    void peerFallsSilentInTheRecord();
    void movesOffTheBoardReachTheClient();
    void megabyteName();
    void thousandFurtherConnections();
    void turnsHoldAgainstThePeer_data();
    void turnsHoldAgainstThePeer();
    void resetDuringTheConnectIsRefused();
};

void TestHostilePeers::brokenRecords_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("moves");    // the server's moves after the record
    QTest::addColumn<int>("cells");           // cells per side of the client's board
    QTest::addColumn<QString>("shownAt");     // "x,y" where the last move must show, or ""
    QTest::addColumn<bool>("clientMayPress"); // the client has the turn afterwards
    QTest::addColumn<QString>("result");      // the message the moves bring, or ""

    QTest::newRow("a board of no cells: every move is off it")
        << recordBytes(ServerName, 1, 1, 5, 0) << moveBytes(0, 0) << 0 << "" << false << "";
    QTest::newRow("a board of one cell, five to win: no run can fit")
        << recordBytes(ServerName, 1, 1, 5, 1) << moveBytes(0, 0) << 1 << "0,0" << true << "";
    QTest::newRow("a board of 26 cells takes a move in its last cell")
        << recordBytes(ServerName, 1, 1, 5, 26) << moveBytes(25, 25) << 26 << "25,25" << true << "";
    QTest::newRow("a board of 255 cells takes a move in its last cell")
        << recordBytes(ServerName, 1, 1, 5, 255) << moveBytes(254, 254) << 255 << "254,254" << true
        << "";
    QTest::newRow("no marks win with a run length of 0")
        << recordBytes(ServerName, 1, 1, 0, 10) << moveBytes(2, 2) << 10 << "2,2" << true << "";
    QTest::newRow("a run length of 1: the server's first mark wins")
        << recordBytes(ServerName, 1, 1, 1, 10) << moveBytes(3, 3) << 10 << "3,3" << true << Lost;
    QTest::newRow("a run length of 255 never wins")
        << recordBytes(ServerName, 1, 1, 255, 15) << moveBytes(1, 1) << 15 << "1,1" << true << "";
    QTest::newRow("flags of 2 and 255 read as true: the server has crosses")
        << recordBytes(ServerName, 2, 255, 5, 10) << moveBytes(5, 5) << 10 << "5,5" << true << "";
    QTest::newRow("a first-move flag of 2 reads as true: the client waits for the server")
        << recordBytes(ServerName, 1, 2, 5, 10) << QByteArray() << 10 << "" << false << "";
}

void TestHostilePeers::brokenRecords()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, moves);
    QFETCH(int, cells);
    QFETCH(QString, shownAt);
    QFETCH(bool, clientMayPress);
    QFETCH(QString, result);

    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        run.peer->write(record + moves);
        co_await Until{[] { return Form3->isVisible(); }};
        co_await pause(50);
        SCRIPT_COMPARE(Form3->GameField1->SectorsCount(), cells);
        SCRIPT_COMPARE(Form3->GameField1->size(), QSize(cells * 15 + 1, cells * 15 + 1));
        if (!shownAt.isEmpty()) {
            const QStringList xy = shownAt.split(',');
            SCRIPT_COMPARE(shownCell(Form3->GameField1, xy[0].toInt(), xy[1].toInt()), QChar('X'));
        }
        if (!result.isEmpty()) {
            SCRIPT_ACKNOWLEDGE(result);
            co_return; // a result ends the client's run
        }
        SCRIPT_VERIFY(run.log.Shown.isEmpty());
        // Whether the client has the turn shows in what a press in cell (0, 0) sends.
        const qint64 before = run.peer->bytesAvailable();
        postClick(Form3->GameField1, 0, 0);
        if (clientMayPress && cells > 0 && shownAt != "0,0") {
            co_await arrived(*run.peer, before + 2);
        } else {
            co_await pause(50);
            SCRIPT_COMPARE(run.peer->bytesAvailable(), before);
        }
        run.peer->disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script, 30000));
}

void TestHostilePeers::peerFallsSilentInTheRecord()
{
    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        run.peer->write(recordBytes(ServerName, 1, 1, 5, 15).left(34));
        co_await pause(300);
        // Nothing is taken before the whole record is there: the setup window waits and
        // stays usable, and Cancel ends the run.
        SCRIPT_VERIFY(!Form3->isVisible());
        SCRIPT_VERIFY(Form1->isVisible());
        SCRIPT_VERIFY(run.log.Shown.isEmpty());
        post([] { Form1->BitBtn2->click(); });
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestHostilePeers::movesOffTheBoardReachTheClient()
{
    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        // Off-board moves are dropped whole; the move after them lands in step and gives the
        // client its turn.
        run.peer->write(recordBytes(ServerName, 1, 1, 5, 10) + moveBytes(10, 0) +
                        moveBytes(0, 255) + moveBytes(255, 255) + moveBytes(9, 9));
        co_await Until{[] { return Form3->isVisible(); }};
        co_await Until{[] { return shownCell(Form3->GameField1, 9, 9) == 'X'; }};
        SCRIPT_COMPARE(shownMarks(Form3->GameField1), 1);
        run.peer->readAll();
        postClick(Form3->GameField1, 1, 1);
        co_await arrived(*run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer->read(2)), hex(moveBytes(1, 1)));
        run.peer->disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestHostilePeers::megabyteName()
{
    TServerRun run;
    Form1->ComboBox2->setCurrentIndex(1); // the client moves first
    auto body = [&]() -> TScript {
        SCRIPT_CONNECT(run);
        // A name of a megabyte: the caption shows as much as a name holds, and the move that
        // follows the name still lands.
        run.peer.write(QByteArray(1 << 20, 'A') + moveBytes(2, 2));
        co_await Until{[] { return shownCell(Form2->GameField1, 2, 2) == '0'; }};
        SCRIPT_COMPARE(Form2->windowTitle(), "С вами играет " + QString(30, 'A'));
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script, 60000));
}

void TestHostilePeers::thousandFurtherConnections()
{
    TServerRun run;
    std::vector<std::unique_ptr<QTcpSocket>> further;
    int refused = 0;
    auto body = [&]() -> TScript {
        SCRIPT_CONNECT(run);
        run.peer.write(ClientName);
        // A thousand more clients, fifty at a time; each is closed and the game goes on.
        for (int batch = 0; batch < 20; ++batch) {
            further.clear();
            for (int i = 0; i < 50; ++i) {
                further.push_back(std::make_unique<QTcpSocket>());
                further.back()->connectToHost(QHostAddress::LocalHost, run.port);
            }
            co_await Until{[&] {
                for (const auto &socket : further)
                    if (socket->state() != QAbstractSocket::UnconnectedState)
                        return false;
                return true;
            }};
            for (const auto &socket : further)
                refused += socket->bytesAvailable() == 0;
        }
        co_await Until{[] { return Form2->ServerSocket1->ActiveConnections() == 1; }};
        // The refused connections are gone, not kept until the window goes.
        co_await Until{
            [] { return Form2->ServerSocket1->findChildren<TCustomWinSocket *>().size() <= 2; }};
        postClick(Form2->GameField1, 1, 1);
        co_await arrived(run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer.read(2)), hex(moveBytes(1, 1)));
        run.peer.write(moveBytes(2, 2));
        co_await Until{[] { return shownCell(Form2->GameField1, 2, 2) == '0'; }};
        SCRIPT_COMPARE(Form2->windowTitle(), QString("С вами играет Клиент"));
        SCRIPT_VERIFY(run.log.Shown.isEmpty());
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script, 120000));
    QCOMPARE(refused, 1000);
}

namespace {

// The moves of one segment the peer sends: "x,y;x,y*n;..." (a cell n times over).
QByteArray segmentBytes(const QString &moves)
{
    QByteArray bytes;
    for (const QString &move : moves.split(';')) {
        const QStringList repeat = move.split('*');
        const QStringList xy = repeat[0].split(',');
        const QByteArray one = moveBytes(xy[0].toInt(), xy[1].toInt());
        bytes += one.repeated(repeat.size() > 1 ? repeat[1].toInt() : 1);
    }
    return bytes;
}

} // namespace

void TestHostilePeers::turnsHoldAgainstThePeer_data()
{
    QTest::addColumn<bool>("serverWindow"); // else the client window
    // Steps: "p:MOVES", the peer sends one segment (segmentBytes; the first also carries the
    // name or the record); "c:x,y", the window's player presses the cell and the peer takes
    // the move. The peer moves first, with noughts against the server window's crosses, with
    // crosses against the client window's noughts.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("board"); // the top rows of the window's board afterwards
    QTest::addColumn<QStringList>("messages");

    const QString setUp = "p:0,0 c:9,0 p:0,1 c:9,1 p:0,2 c:9,2 p:0,3 c:9,3 ";
    const QStringList fourAnswered = {"0........X", "0........X", "0........X", "0........X",
                                      "0........."};
    const QStringList fourAnsweredByNoughts = {"X........0", "X........0", "X........0",
                                               "X........0", "X........."};
    for (const bool server : {true, false}) {
        const char *window = server ? "server window: " : "client window: ";
        const QChar peer = server ? '0' : 'X';
        const QChar own = server ? 'X' : '0';
        const auto row = [](const QString &cells) { return cells.leftJustified(10, '.'); };
        QTest::newRow(qPrintable(window + QString("a burst of five moves places the first alone")))
            << server << "p:0,0;1,0;2,0;3,0;4,0 c:5,0"
            << QStringList{row(QString(peer) + "...." + own), row("")} << QStringList{};
        QTest::newRow(qPrintable(window + QString("a reply onto the mark just placed is dropped, "
                                                  "and the turn stays the peer's")))
            << server << "p:0,0 c:1,1 p:1,1 p:2,2"
            << QStringList{row(QString(peer)), row(QString(".") + own), row(QString("..") + peer)}
            << QStringList{};
        QTest::newRow(qPrintable(window + QString("a move onto the peer's own mark is dropped")))
            << server << "p:0,0 c:1,1 p:0,0 p:2,2"
            << QStringList{row(QString(peer)), row(QString(".") + own), row(QString("..") + peer)}
            << QStringList{};
        QTest::newRow(qPrintable(window + QString("three thousand moves behind the winning one "
                                                  "show one result")))
            << server << setUp + "p:0,4;5,5*3000" << (server ? fourAnswered : fourAnsweredByNoughts)
            << QStringList{Lost};
        QTest::newRow(qPrintable(window + QString("a megabyte of moves off the board, then a "
                                                  "move")))
            << server << "p:0,0 c:1,1 p:255,255*500000;2,2"
            << QStringList{row(QString(peer)), row(QString(".") + own), row(QString("..") + peer)}
            << QStringList{};
    }
}

void TestHostilePeers::turnsHoldAgainstThePeer()
{
    QFETCH(bool, serverWindow);
    QFETCH(QString, steps);
    QFETCH(QStringList, board);
    QFETCH(QStringList, messages);

    std::optional<TServerRun> server;
    std::optional<TClientRun> client;
    if (serverWindow) {
        server.emplace();
        Form1->ComboBox2->setCurrentIndex(1); // the client moves first
        Form1->ComboBox4->setCurrentIndex(0); // 10 x 10
    } else {
        client.emplace();
    }
    TMessageLog &log = serverWindow ? server->log : client->log;
    TGameWindow *window = serverWindow ? static_cast<TGameWindow *>(Form2) : Form3;
    // The most unread bytes the window's connection ever holds, looked at every millisecond.
    std::size_t mostUnread = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        TCustomWinSocket *connection =
            serverWindow ? Form2->ServerSocket1->Connections(0) : Form3->ClientSocket1->Socket();
        if (connection)
            mostUnread = std::max(mostUnread, connection->Available());
    });
    sampler.start(1);

    // The steps, read before the script runs: a segment the peer sends, with its first move
    // and whether that move is for an empty cell of the board, or a press of the window's
    // player.
    struct TStep
    {
        QByteArray Sent;
        int X = 0;
        int Y = 0;
        bool Placing = false;
    };
    std::vector<TStep> plan;
    QSet<QPair<int, int>> marked;
    for (const QString &step : steps.split(' ')) {
        const QString what = step.mid(2);
        const QStringList cell = what.split(';')[0].split('*')[0].split(',');
        TStep next;
        next.X = cell[0].toInt();
        next.Y = cell[1].toInt();
        next.Placing = next.X < 10 && next.Y < 10 && !marked.contains({next.X, next.Y});
        marked.insert({next.X, next.Y});
        if (step.startsWith("p:")) {
            next.Sent = segmentBytes(what);
            if (plan.empty())
                next.Sent.prepend(serverWindow ? ClientName : recordBytes(ServerName, 1, 1, 5, 10));
        }
        plan.push_back(next);
    }

    auto body = [&]() -> TScript {
        QTcpSocket *peer = nullptr;
        if (serverWindow) {
            SCRIPT_CONNECT(*server);
            peer = &server->peer;
        } else {
            SCRIPT_ACCEPT(*client);
            peer = client->peer;
            co_await arrived(*peer, ClientName.size());
            peer->readAll();
        }
        for (const TStep &step : plan) {
            if (step.Sent.isEmpty()) {
                postClick(window->GameField1, step.X, step.Y);
                co_await arrived(*peer, 2);
                SCRIPT_COMPARE(hex(peer->read(2)), hex(moveBytes(step.X, step.Y)));
                continue;
            }
            peer->write(step.Sent);
            // The segment's first move, when it is for an empty cell of the board, is placed
            // before the step is over: the window's player presses only after it. (The awaited
            // conditions are named: GCC 12 destroys some awaited temporaries twice.)
            Until placed{[window, &step] {
                return !step.Placing || shownCell(window->GameField1, step.X, step.Y) != '.';
            }};
            co_await placed;
        }
        co_await Until{[peer] { return peer->bytesToWrite() == 0; }};
        // The board and the messages as they end up; after a while they are still so.
        Until settled{[window, &board, &messages, &log] {
            return shownBoard(window->GameField1).mid(0, board.size()) == board &&
                   log.Shown.size() >= messages.size();
        }};
        co_await settled;
        co_await pause(300);
        SCRIPT_COMPARE(shownBoard(window->GameField1).mid(0, board.size()), board);
        SCRIPT_COMPARE(log.Shown, messages);
        SCRIPT_VERIFY(mostUnread <= ReadWindow);
        if (!messages.isEmpty()) {
            TMessageLog::acknowledge();
            if (!serverWindow)
                co_return; // a result ends the client's run
            co_await Yield();
        }
        peer->disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(serverWindow ? ClientLeft : ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script, 60000));
}

void TestHostilePeers::resetDuringTheConnectIsRefused()
{
    // A raw listener that resets the connection it takes (SO_LINGER of 0) as soon as it shows:
    // in the same turn of the event loop as the client's connect ends, before the client
    // looks at how it ended.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(listener >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(::listen(listener, 8) == 0);
    QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    int taken = 0;
    bool reset = true;
    std::vector<int> kept;
    QSocketNotifier pending(listener, QSocketNotifier::Read);
    QObject::connect(&pending, &QSocketNotifier::activated, [&] {
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            return;
        ++taken;
        if (reset) {
            const linger abortive{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            ::close(connection);
        } else {
            kept.push_back(connection);
        }
    });

    TProgramWindows windows;
    TMessageLog log;
    Form1->show();
    Form1->Edit3->setText(QStringLiteral("127.0.0.1"));
    Form1->SpinEdit2->setValue(ntohs(address.sin_port));
    auto body = [&]() -> TScript {
        PostOK();
        co_await Until{[&] { return taken == 1; }};
        co_await pause(300);
        // Refused, as when nothing listens: nothing shown, no second connection behind the
        // user's back, and OK tries again.
        SCRIPT_COMPARE(taken, 1);
        SCRIPT_VERIFY(log.Shown.isEmpty());
        SCRIPT_VERIFY(Form1->isVisible());
        SCRIPT_VERIFY(!Form3->ClientSocket1->Active());
        reset = false;
        PostOK();
        co_await Until{[&] { return !kept.empty(); }};
        const QByteArray record = recordBytes();
        SCRIPT_COMPARE(::write(kept.front(), record.constData(), record.size()),
                       ssize_t(record.size()));
        co_await Until{[] { return Form3->isVisible(); }};
        SCRIPT_COMPARE(taken, 2);
        ::close(kept.front());
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    const bool ran = runScript(script);
    ::close(listener);
    QVERIFY(ran);
}

XO_TEST_MAIN(TestHostilePeers)
#include "tst_hostile.moc"
