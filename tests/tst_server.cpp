// The server game window against a raw peer that speaks the game's bytes over loopback.
#include "GameHelpers.h"
#include "GameServer.h"
#include "Program.h"

#include <QComboBox>
#include <QtTest>

#include <random>

// Plays the client's side of a noughts and crosses game over a plain loopback socket and checks
// the bytes, windows and messages the server side produces. A test builds a TServerRun, adjusts
// the setup form Form1, then writes its steps as a coroutine that runScript drives. On the usual
// path the script connects, trades two-byte moves (column, then row) against clicks on the board
// in Form2, and finally disconnects and acknowledges the closing message, which lets the run end.
// Form1 and Form2 are globals, so setup choices go in before the script starts. Functions ending
// in _data supply the rows for the test of the same name.
class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void sendsTheRecordAndTakesTheName_data();
    void sendsTheRecordAndTakesTheName();
    void movesBothWays();
    void buttonsAndEdgesOfTheBoard();
    void nameAndMovesTogether_data();
    void nameAndMovesTogether();
    void wholeGameInEverySplit_data();
    void wholeGameInEverySplit();
    void peerClosesAtEachStage_data();
    void peerClosesAtEachStage();
    void furtherClientIsRefused();
    void moveOutsideTheBoardIsNotWritten();
    void portThatCannotBeListenedOn_data();
    void portThatCannotBeListenedOn();
    void cancelWhileWaitingFreesThePort();
};

void TestServer::sendsTheRecordAndTakesTheName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("firstMove");
    QTest::addColumn<int>("winLength");
    QTest::addColumn<int>("fieldSize");
    QTest::addColumn<QByteArray>("record");

    // The expected record is 35 bytes: a length byte 06, six name bytes, 24 zero bytes (48 hex
    // digits) and four setting bytes. The last two settings carry values, not list indexes: index
    // 2 becomes a win length of 5 and index 1 a board of 0f, that is 15 cells.
    QTest::newRow("the setup defaults")
        << "Сервер" << 0 << 0 << 2 << 1
        << QByteArray::fromHex("06d1e5f0e2e5f0" + QByteArray(48, '0') + "0101050f");
    // An empty name leaves its whole 31-byte area zero (62 hex digits). Piece and first move go
    // out inverted from their indexes, 1 becoming 00, while index 7 becomes 0a and index 3 becomes
    // 19, 25 cells.
    QTest::newRow("noughts, client first, 10 in a row, 25 cells")
        << "" << 1 << 1 << 7 << 3 << QByteArray::fromHex(QByteArray(62, '0') + "00000a19");
}

// Follows the opening exchange in order: listening, the record, the game window, the client's name
// in the caption, and the closing.
void TestServer::sendsTheRecordAndTakesTheName()
{
    QFETCH(QString, name);
    QFETCH(int, piece);
    QFETCH(int, firstMove);
    QFETCH(int, winLength);
    QFETCH(int, fieldSize);
    QFETCH(QByteArray, record);

    TServerRun run;
    Form1->Edit1->setText(name);
    Form1->ComboBox1->setCurrentIndex(piece);
    Form1->ComboBox2->setCurrentIndex(firstMove);
    Form1->ComboBox3->setCurrentIndex(winLength);
    Form1->ComboBox4->setCurrentIndex(fieldSize);
    auto body = [&]() -> TScript {
        PostOK();
        // The peer may connect only once the server socket is listening; an earlier attempt would
        // be refused.
        co_await Until{[] { return Form2->ServerSocket1->Active(); }};
        SCRIPT_COMPARE(Form1->windowTitle(), QString("Ожидание подключения..."));
        SCRIPT_VERIFY(!Form2->isVisible());
        run.peer.connectToHost(QHostAddress::LocalHost, run.port);
        co_await arrived(run.peer, 35);
        co_await pause(20); // nothing follows the record unasked
        SCRIPT_COMPARE(hex(run.peer.readAll()), hex(record));
        co_await Until{[] { return Form2->isVisible(); }};
        SCRIPT_VERIFY(!Form1->isVisible());
        SCRIPT_COMPARE(Form2->pos(), QPoint(TForm2::Left, TForm2::Top));
        SCRIPT_COMPARE(Form2->windowTitle(), QString("Form2"));
        // Byte 34 is the last of the record, so the board size is checked against the same value
        // the client was sent.
        const int cells = record.at(34);
        SCRIPT_COMPARE(Form2->GameField1->SectorsCount(), cells);
        run.peer.write(ClientName);
        // The caption stays "Form2" until the name has been handled, so its change marks the
        // moment when caption and size can be checked.
        co_await Until{[] { return Form2->windowTitle() != "Form2"; }};
        SCRIPT_COMPARE(Form2->windowTitle(), QString("С вами играет Клиент"));
        // A cell takes 15 pixels and one more line closes the grid: 15 cells give 226 pixels, 25
        // give 376.
        SCRIPT_COMPARE(Form2->size(), QSize(cells * 15 + 1, cells * 15 + 1));
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    // The lambda has to stay in a named variable: its captures live in the closure object, which
    // the suspended coroutine keeps using until runScript returns.
    TScript script = body();
    QVERIFY(runScript(script));
    QCOMPARE(run.log.Shown, QStringList{ClientLeft});
}

void TestServer::movesBothWays()
{
    TServerRun run;
    auto body = [&]() -> TScript {
        // The reads below expect move bytes straight away, so the 35-byte record has to be
        // consumed by the time this step is done.
        SCRIPT_CONNECT(run);
        run.peer.write(ClientName);
        // The server moves first: its press goes out as column, row.
        postClick(Form2->GameField1, 3, 7);
        co_await arrived(run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer.read(2)), hex(QByteArray::fromHex("0307")));
        SCRIPT_COMPARE(shownCell(Form2->GameField1, 3, 7), QChar('X'));
        // Out of turn nothing is placed or sent.
        postClick(Form2->GameField1, 5, 5);
        // An absent reply cannot be waited for, so the script allows some time for a wrong one to
        // arrive before checking that the socket is empty.
        co_await pause(30);
        SCRIPT_COMPARE(run.peer.bytesAvailable(), qint64(0));
        SCRIPT_COMPARE(shownMarks(Form2->GameField1), 1);
        // The client's move shows its nought and gives the turn back.
        run.peer.write(QByteArray::fromHex("0407"));
        co_await Until{[] { return shownCell(Form2->GameField1, 4, 7) == '0'; }};
        postClick(Form2->GameField1, 4, 7); // occupied: ignored, the turn kept
        co_await pause(30);
        SCRIPT_COMPARE(run.peer.bytesAvailable(), qint64(0));
        postClick(Form2->GameField1, 6, 6);
        co_await arrived(run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer.read(2)), hex(QByteArray::fromHex("0606")));
        // Joining the rows lets one count cover the whole board: the crosses at 3,7 and 6,6, and
        // none from the two ignored clicks.
        SCRIPT_COMPARE(shownBoard(Form2->GameField1).join('|').count('X'), 2);
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestServer::buttonsAndEdgesOfTheBoard()
{
    TServerRun run;
    // The larger board puts the last column and row at 24, which travels as 18 in hex.
    Form1->ComboBox4->setCurrentIndex(3); // 25 x 25
    auto body = [&]() -> TScript {
        SCRIPT_CONNECT(run);
        // A press on the last pixel line, one past the last cell, is no move.
        post([] { QTest::mouseClick(Form2->GameField1, Qt::LeftButton, {}, QPoint(375, 375)); });
        co_await pause(30);
        SCRIPT_COMPARE(run.peer.bytesAvailable(), qint64(0));
        // The right button places a mark like the left one, in the last column.
        postClick(Form2->GameField1, 24, 0, Qt::RightButton);
        co_await arrived(run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer.read(2)), hex(QByteArray::fromHex("1800")));
        // No name was sent in this test, yet this first message from the client must land as a
        // move at 0,0. It also returns the turn, without which the next click would be ignored.
        run.peer.write(QByteArray::fromHex("0000"));
        co_await Until{[] { return shownCell(Form2->GameField1, 0, 0) == '0'; }};
        postClick(Form2->GameField1, 0, 24, Qt::MiddleButton);
        co_await arrived(run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer.read(2)), hex(QByteArray::fromHex("0018")));
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestServer::nameAndMovesTogether_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("cells"); // "x,y" of the client's noughts

    QTest::newRow("name and first move in one segment")
        << ClientName + QByteArray::fromHex("0203") << "С вами играет Клиент" << QStringList{"2,3"};
    // The second move is the client's out of turn: it is read and dropped.
    QTest::newRow("name and two moves in one segment: the second is out of turn")
        << ClientName + QByteArray::fromHex("02030405") << "С вами играет Клиент"
        << QStringList{"2,3"};
    // With no name in front, the two bytes are taken as a move to column 0, row 1, and the caption
    // ends after its fixed text.
    QTest::newRow("an empty name: the first move alone")
        << QByteArray::fromHex("0001") << "С вами играет " << QStringList{"0,1"};
}

void TestServer::nameAndMovesTogether()
{
    QFETCH(QByteArray, stream);
    QFETCH(QString, caption);
    QFETCH(QStringList, cells);

    TServerRun run;
    // With the default choice the server would have the first turn and the move arriving with the
    // name would be dropped.
    Form1->ComboBox2->setCurrentIndex(1); // the client moves first
    auto body = [&]() -> TScript {
        SCRIPT_CONNECT(run);
        run.peer.write(stream);
        // The wait shows that the expected noughts arrive; the pause and second count show that no
        // further one follows, such as the dropped move 04 05.
        co_await Until{[&] { return shownMarks(Form2->GameField1) == cells.size(); }};
        co_await pause(30);
        SCRIPT_COMPARE(shownMarks(Form2->GameField1), int(cells.size()));
        SCRIPT_COMPARE(Form2->windowTitle(), caption);
        for (const QString &cell : cells) {
            const QStringList xy = cell.split(',');
            SCRIPT_COMPARE(shownCell(Form2->GameField1, xy[0].toInt(), xy[1].toInt()), QChar('0'));
        }
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestServer::wholeGameInEverySplit_data()
{
    QTest::addColumn<int>("split"); // 0 all at once, 1 byte by byte, else a random seed
    QTest::newRow("all at once") << 0;
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("random chunks, seed 7") << 7;
    QTest::newRow("random chunks, seed 1234") << 1234;
}

void TestServer::wholeGameInEverySplit()
{
    QFETCH(int, split);

    // The client moves first and puts five noughts down the first column, the server
    // answering each of the first four in the last column: the server loses. Each of the
    // client's messages (the name with the first move, then a move) arrives cut as the row
    // says.
    QList<QList<QByteArray>> segments;
    // The row's number seeds the generator, and mt19937 yields the same sequence for a given seed,
    // so a failing split can be repeated.
    std::mt19937 random(split);
    for (char row = 0; row < 5; ++row) {
        // A message is the column byte 0 followed by the row byte, so row 3 gives 00 03; the first
        // one has the name in front.
        const QByteArray segment =
            (row == 0 ? ClientName : QByteArray()) + QByteArray(1, '\0') + QByteArray(1, row);
        QList<QByteArray> chunks;
        for (qsizetype at = 0; at < segment.size();) {
            // Random chunks are 1 to 4 bytes long. A length reaching past the end is harmless:
            // mid() returns what is left, and the position then passes the size and ends the loop.
            const qsizetype length = split == 0   ? segment.size()
                                     : split == 1 ? 1
                                                  : 1 + qsizetype(random() % 4);
            chunks << segment.mid(at, length);
            at += length;
        }
        segments << chunks;
    }

    TServerRun run;
    Form1->ComboBox2->setCurrentIndex(1);
    auto body = [&]() -> TScript {
        SCRIPT_CONNECT(run);
        for (int row = 0; row < 5; ++row) {
            for (const QByteArray &chunk : segments[row]) {
                run.peer.write(chunk);
                // Flushing and pausing between chunks gives the server the chance to read them
                // separately; written back to back they could arrive joined and the split would
                // test nothing.
                run.peer.flush();
                co_await pause(3);
            }
            // The fifth nought completes the line of five and ends the game, so there is no answer
            // to click or read.
            if (row == 4)
                break;
            // The click must wait until the nought is shown, because before that it is not the
            // server's turn and the click would be ignored.
            co_await Until{[row] { return shownCell(Form2->GameField1, 0, row) == '0'; }};
            postClick(Form2->GameField1, 14, row);
            co_await arrived(run.peer, 2);
            SCRIPT_COMPARE(hex(run.peer.read(2)), hex(moveBytes(14, row)));
        }
        SCRIPT_EXPECT_MESSAGE(Lost);
        // The board is read while the result message is still open. Rows 0 to 3 hold both marks,
        // row 4 the winning nought alone, and row 5 is empty.
        SCRIPT_COMPARE(shownBoard(Form2->GameField1).mid(0, 6),
                       (QStringList{"0.............X", "0.............X", "0.............X",
                                    "0.............X", "0..............", "..............."}));
        SCRIPT_COMPARE(Form2->windowTitle(), QString("С вами играет Клиент"));
        TMessageLog::acknowledge();
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
    // Comparing the whole log also fails on a repeated or additional message, which the steps
    // inside the script could miss.
    QCOMPARE(run.log.Shown, (QStringList{Lost, ClientLeft}));
}

void TestServer::peerClosesAtEachStage_data()
{
    QTest::addColumn<int>("played");      // moves down column 0 played in turn, answered
    QTest::addColumn<QByteArray>("sent"); // what the peer sends then, and closes
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("before its name") << 0 << QByteArray() << QStringList{ClientLeft};
    QTest::newRow("after its name") << 0 << ClientName << QStringList{ClientLeft};
    QTest::newRow("after a move") << 0 << ClientName + QByteArray::fromHex("0101")
                                  << QStringList{ClientLeft};
    // The lone byte 01 is a column without its row; the closing must still be reported, with no
    // other message.
    QTest::newRow("half a move") << 0 << ClientName + QByteArray::fromHex("01")
                                 << QStringList{ClientLeft};
    // Its winning move and its closing arrive together: the result shows, then the closing
    // on top of it; the window closes once both are acknowledged.
    QTest::newRow("with its winning move")
        << 4 << QByteArray::fromHex("0004") << QStringList{Lost, ClientLeft};
}

// Plays the given number of answered moves, sends the row's last bytes and closes at once, then
// takes the messages down one by one.
void TestServer::peerClosesAtEachStage()
{
    QFETCH(int, played);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, messages);

    TServerRun run;
    Form1->ComboBox2->setCurrentIndex(1);
    auto body = [&]() -> TScript {
        SCRIPT_CONNECT(run);
        for (int row = 0; row < played; ++row) {
            run.peer.write((row == 0 ? ClientName : QByteArray()) + moveBytes(0, row));
            co_await Until{[row] { return shownCell(Form2->GameField1, 0, row) == '0'; }};
            postClick(Form2->GameField1, 14, row);
            co_await arrived(run.peer, 2);
            // Takes the server's answer out of the buffer, so that the next round waits for fresh
            // bytes.
            run.peer.read(2);
        }
        run.peer.write(sent);
        // disconnectFromHost() first sends what is still waiting to be written, so the server
        // receives the last bytes ahead of the closing.
        run.peer.disconnectFromHost();
        // Messages stack up; each is acknowledged from the top, and the run ends only after
        // the last.
        co_await Until{[&] { return run.log.Shown.size() == messages.size(); }};
        co_await pause(30);
        // Counts down because the newest message is on top: with two open, messages[1]
        // (ClientLeft) is checked first and messages[0] (Lost) second.
        for (int open = int(messages.size()); open > 0; --open) {
            // If no message is open, an empty text is compared, so the check fails instead of
            // dereferencing null.
            SCRIPT_COMPARE(TMessageLog::top() ? TMessageLog::top()->text() : QString(),
                           messages[open - 1]);
            SCRIPT_VERIFY(Form2->isVisible());
            TMessageLog::acknowledge();
            if (open > 1)
                co_await pause(30);
        }
    };
    TScript script = body();
    QVERIFY(runScript(script));
    QCOMPARE(run.log.Shown, messages);
}

void TestServer::furtherClientIsRefused()
{
    TServerRun run;
    QTcpSocket further;
    auto body = [&]() -> TScript {
        SCRIPT_CONNECT(run);
        run.peer.write(ClientName);
        further.connectToHost(QHostAddress::LocalHost, run.port);
        // connectToHost() leaves the unconnected state at once, so reaching it again means that
        // this second connection has ended.
        co_await Until{[&] { return further.state() == QAbstractSocket::UnconnectedState; }};
        SCRIPT_COMPARE(further.bytesAvailable(), qint64(0)); // it got no record
        // The game goes on with its client.
        postClick(Form2->GameField1, 1, 1);
        co_await arrived(run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer.read(2)), hex(QByteArray::fromHex("0101")));
        run.peer.write(QByteArray::fromHex("0202"));
        co_await Until{[] { return shownCell(Form2->GameField1, 2, 2) == '0'; }};
        SCRIPT_COMPARE(Form2->windowTitle(), QString("С вами играет Клиент"));
        // Turning the second client away must not raise a message in front of the player.
        SCRIPT_VERIFY(run.log.Shown.isEmpty());
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

// Checks that moves off the board use up their two bytes but not the client's turn, since the
// valid move is accepted without the server playing in between.
void TestServer::moveOutsideTheBoardIsNotWritten()
{
    TServerRun run;
    Form1->ComboBox2->setCurrentIndex(1);
    auto body = [&]() -> TScript {
        SCRIPT_CONNECT(run);
        // Column 15 and row 200 lie outside the 15 x 15 board; the valid move after them
        // still lands, in step.
        run.peer.write(ClientName + QByteArray::fromHex("0f00"
                                                        "00c8"
                                                        "0303"));
        co_await Until{[] { return shownCell(Form2->GameField1, 3, 3) == '0'; }};
        // One mark in total shows that neither outside move was placed in some other cell.
        SCRIPT_COMPARE(shownMarks(Form2->GameField1), 1);
        run.peer.disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ClientLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestServer::portThatCannotBeListenedOn_data()
{
    QTest::addColumn<bool>("taken");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("message");

    // The 0 only fills the column; the test replaces it with the port it has occupied itself.
    QTest::newRow("a port taken by another program")
        << true << 0 << "порт уже занят другой программой";
    // Cut to 16 bits, both large values would look usable: 65536 becomes 0, which lets the system
    // choose a port, and 999999 becomes 16959. The range therefore has to be checked on the full
    // number.
    QTest::newRow("a port above 65535") << false << 65536 << "от 1 до 65535";
    QTest::newRow("the highest port the field allows") << false << 999999 << "от 1 до 65535";
}

void TestServer::portThatCannotBeListenedOn()
{
    QFETCH(bool, taken);
    QFETCH(int, port);
    QFETCH(QString, message);

    TServerRun run;
    // Declared outside the script so that it holds the port until the run is over.
    QTcpServer other;
    if (taken) {
        QVERIFY(other.listen(QHostAddress::Any, run.port));
        port = run.port;
    }
    Form1->SpinEdit1->setValue(port);
    auto body = [&]() -> TScript {
        PostOK();
        co_await Until{[] { return TMessageLog::top() != nullptr; }};
        SCRIPT_VERIFY(TMessageLog::top()->text().contains(message));
        // Finding the number in the text also shows that the field passed on the value as entered,
        // without limiting it.
        SCRIPT_VERIFY(TMessageLog::top()->text().contains(QString::number(port)));
        TMessageLog::acknowledge();
        co_await Yield();
        // The setup window stays waiting, and only Cancel is left.
        SCRIPT_COMPARE(Form1->windowTitle(), QString("Ожидание подключения..."));
        SCRIPT_VERIFY(!Form1->RadioGroup1->isEnabled());
        SCRIPT_VERIFY(!Form1->BitBtn1->isEnabled());
        SCRIPT_VERIFY(!Form1->Panel1->isEnabled());
        SCRIPT_VERIFY(!Form2->ServerSocket1->Active());
        // Listening has failed and no client can come, so the script cancels to let the run
        // finish.
        post([] { Form1->BitBtn2->click(); });
    };
    TScript script = body();
    QVERIFY(runScript(script));
    QCOMPARE(run.log.Shown.size(), 1);
}

void TestServer::cancelWhileWaitingFreesThePort()
{
    // Kept outside the inner block because the port is needed after the run object is gone.
    quint16 port = 0;
    {
        TServerRun run;
        port = run.port;
        auto body = [&]() -> TScript {
            PostOK();
            co_await Until{[] { return Form2->ServerSocket1->Active(); }};
            post([] { Form1->BitBtn2->click(); });
        };
        TScript script = body();
        QVERIFY(runScript(script));
        QVERIFY(run.log.Shown.isEmpty());
    }
    QTcpServer again;
    // Listening on the same port succeeds only if the cancelled run has released it; the block
    // above has already destroyed that run.
    QVERIFY(again.listen(QHostAddress::Any, port));
}

// Q_OBJECT is used in a source file here, so the .moc file has to be included after the class; it
// holds the meta-object through which Qt Test finds the slots.
XO_TEST_MAIN(TestServer)
#include "tst_server.moc"
