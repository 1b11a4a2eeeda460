// Peers that no copy of ours would be: broken records, moves off the board, huge names,
// silence, and a flood of further connections. Each must end in a defined outcome, with the
// game going on where it can.
#include "GameClient.h"
#include "GameHelpers.h"
#include "GameServer.h"

#include <QComboBox>
#include <QtTest>

#include <memory>
#include <vector>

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
        << recordBytes(ServerName, 1, 1, 0, 10) << moveBytes(1, 1) + moveBytes(2, 2) << 10 << "2,2"
        << true << "";
    QTest::newRow("a run length of 1: the server's first mark wins")
        << recordBytes(ServerName, 1, 1, 1, 10) << moveBytes(3, 3) << 10 << "3,3" << true << Lost;
    QTest::newRow("a run length of 255 never wins")
        << recordBytes(ServerName, 1, 1, 255, 15) << moveBytes(1, 0) + moveBytes(1, 1) << 15
        << "1,1" << true << "";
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
        run.peer.write("\xCA\xEB\xE8\xE5\xED\xF2");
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

XO_TEST_MAIN(TestHostilePeers)
#include "tst_hostile.moc"
