// The client game window against a raw listening peer that speaks the game's bytes over
// loopback.
#include "GameClient.h"
#include "GameHelpers.h"
#include "GameServer.h"

#include <QtTest>

#include <random>

// Each test writes the far end of the connection as a coroutine, body, and hands it to
// runScript(). Every co_await gives control back so that the windows and sockets can work, which
// is why a script waits for a visible effect before its next step. Most scripts end by
// acknowledging a message, since that is what lets the run finish.
class TestClient : public QObject
{
    Q_OBJECT

private slots:
    void sendsItsNameAndTakesTheRecord();
    void captionOfTheServerName_data();
    void captionOfTheServerName();
    void recordAndFirstMoveTogether();
    void twoMovesTogether();
    void clientWins();
    void wholeGameInEverySplit_data();
    void wholeGameInEverySplit();
    void serverClosesAtEachStage_data();
    void serverClosesAtEachStage();
    void serverClosesWhileTheResultIsOpen();
    void emptyHost();
    void unknownHost();
    void refusedConnectionShowsNothingAndOkTriesAgain();
    void portAboveTheHighest();
};

void TestClient::sendsItsNameAndTakesTheRecord()
{
    // run must outlive the script, which reaches it by reference. So must body: a coroutine made
    // from a lambda reads its captures through the lambda object, so calling a temporary lambda
    // here would leave them dangling.
    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        co_await arrived(*run.peer, ClientName.size());
        // The name has arrived in full by now. The pause lets any surplus byte follow, and the
        // comparison of everything received would show it.
        co_await pause(20);
        SCRIPT_COMPARE(hex(run.peer->readAll()), hex(ClientName));
        // Still the setup window until the record arrives.
        SCRIPT_VERIFY(Form1->isVisible());
        SCRIPT_VERIFY(!Form3->isVisible());
        run.peer->write(recordBytes());
        co_await Until{[] { return Form3->isVisible(); }};
        SCRIPT_VERIFY(!Form1->isVisible());
        SCRIPT_COMPARE(Form3->windowTitle(), QString("С вами играет Сервер"));
        SCRIPT_COMPARE(Form3->pos(), QPoint(TForm3::Left, TForm3::Top));
        SCRIPT_COMPARE(Form3->GameField1->SectorsCount(), 15);
        SCRIPT_COMPARE(Form3->size(), QSize(226, 226));
        SCRIPT_COMPARE(shownMarks(Form3->GameField1), 0);
        // The server moves first: a press now is out of turn.
        postClick(Form3->GameField1, 2, 2);
        // That nothing is sent cannot be awaited as an event, so a wrongly sent move gets 30 ms to
        // arrive. The check for zero bytes relies on the name having been read out of the socket
        // above.
        co_await pause(30);
        SCRIPT_COMPARE(run.peer->bytesAvailable(), qint64(0));
        run.peer->write(moveBytes(3, 7));
        co_await Until{[] { return shownCell(Form3->GameField1, 3, 7) == 'X'; }};
        // The server's cross has passed the turn to the client. A press of the right button counts
        // as a move as well.
        postClick(Form3->GameField1, 4, 7, Qt::RightButton);
        co_await arrived(*run.peer, 2);
        // A move is two bytes on the wire, and the peer must get the same cell that the client's
        // own board shows.
        SCRIPT_COMPARE(hex(run.peer->read(2)), hex(moveBytes(4, 7)));
        SCRIPT_COMPARE(shownCell(Form3->GameField1, 4, 7), QChar('0'));
        // Leaving in mid-game is how the script ends the run: the client reports it, and
        // acknowledging the message lets runScript() return.
        run.peer->disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
    // The list is compared whole, so a second message at any point of the run would fail here.
    QCOMPARE(run.log.Shown, QStringList{ServerLeft});
}

void TestClient::captionOfTheServerName_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("caption");

    const QByteArray thirty(30, 'A');
    // The fixed words with their last blank are 14 characters, and 14 + 30 = 44.
    QTest::newRow("a name of 30 characters gives 44")
        << recordBytes(thirty) << "С вами играет " + QString(thirty);
    // The record carries the same thirty letters as the row above, with only its length byte
    // claiming 255, so the caption must be the same too.
    QTest::newRow("a length byte of 255 reads no further than the name's bytes")
        << recordBytes(thirty, 1, 1, 5, 15, 255) << "С вами играет " + QString(thirty);
    QTest::newRow("an empty name") << recordBytes("") << "С вами играет ";
}

void TestClient::captionOfTheServerName()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, caption);

    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        run.peer->write(record);
        co_await Until{[] { return Form3->isVisible(); }};
        SCRIPT_COMPARE(Form3->windowTitle(), caption);
        // Checked on the title as shown; the longest in the table is the 44 characters of the
        // first row.
        SCRIPT_VERIFY(Form3->windowTitle().size() <= TForm3::CaptionLength);
        run.peer->disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestClient::recordAndFirstMoveTogether()
{
    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        // The server moves first and its move follows the record in the same segment: it is
        // placed before the client may press.
        run.peer->write(recordBytes() + moveBytes(5, 5));
        co_await Until{[] { return Form3->isVisible(); }};
        // The move came in behind the record, while the setup window was still showing. If those
        // bytes were lost in the change of windows, this wait would never be met.
        co_await Until{[] { return shownCell(Form3->GameField1, 5, 5) == 'X'; }};
        // The client's name is still unread. It has to be taken out first, or the two bytes read
        // below would be the start of the name and not the move.
        co_await arrived(*run.peer, ClientName.size());
        run.peer->readAll();
        postClick(Form3->GameField1, 6, 6);
        co_await arrived(*run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer->read(2)), hex(moveBytes(6, 6)));
        run.peer->disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestClient::twoMovesTogether()
{
    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        run.peer->write(recordBytes());
        co_await Until{[] { return Form3->isVisible(); }};
        // Both are read, one per read event; the second is the server's out of turn and is
        // dropped, and the client has the turn.
        run.peer->write(moveBytes(1, 1) + moveBytes(2, 2));
        co_await Until{[] { return shownMarks(Form3->GameField1) == 1; }};
        // The wait above is met by the first mark alone. The pause gives the second move time to
        // appear, should it be accepted, before the marks are counted again.
        co_await pause(30);
        SCRIPT_COMPARE(shownCell(Form3->GameField1, 1, 1), QChar('X'));
        SCRIPT_COMPARE(shownMarks(Form3->GameField1), 1);
        co_await arrived(*run.peer, ClientName.size());
        run.peer->readAll();
        // The press is on the very cell of the dropped move, which shows both that the cell stayed
        // empty and that the turn is the client's.
        postClick(Form3->GameField1, 2, 2);
        co_await arrived(*run.peer, 2);
        SCRIPT_COMPARE(hex(run.peer->read(2)), hex(moveBytes(2, 2)));
        run.peer->disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestClient::clientWins()
{
    TClientRun run;
    // Declared outside the script because the close is seen only after the script has ended.
    bool peerSawTheClose = false;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        // The server plays noughts and the client moves first, with crosses.
        run.peer->write(recordBytes("\xD1\xE5\xF0\xE2\xE5\xF0", 0, 0));
        co_await Until{[] { return Form3->isVisible(); }};
        co_await arrived(*run.peer, ClientName.size());
        run.peer->readAll();
        // The client fills column 4 from row 0 to row 4, and the server answers in column 9 after
        // each of the first four. The fifth cross ends the game, so it gets no answer.
        for (int row = 0; row < 5; ++row) {
            postClick(Form3->GameField1, 4, row);
            co_await arrived(*run.peer, 2);
            SCRIPT_COMPARE(hex(run.peer->read(2)), hex(moveBytes(4, row)));
            if (row < 4)
                run.peer->write(moveBytes(9, row));
            // Waits for the server's answer to be drawn, or the next press would be out of turn.
            // After row 0 there are 0 + 1 + 1 = 2 marks, after row 3 there are 8, and after row 4,
            // with no answer, 9.
            co_await Until{
                [&] { return shownMarks(Form3->GameField1) == 2 * row + 1 + (row < 4); }};
        }
        SCRIPT_EXPECT_MESSAGE(Won);
        SCRIPT_COMPARE(shownCell(Form3->GameField1, 4, 4), QChar('X'));
        // The window closes once the result is acknowledged, which ends the run and closes
        // the connection.
        QObject::connect(run.peer, &QTcpSocket::disconnected, [&] { peerSawTheClose = true; });
        TMessageLog::acknowledge();
        co_await Yield();
    };
    TScript script = body();
    QVERIFY(runScript(script));
    QCOMPARE(run.log.Shown, QStringList{Won});
    QVERIFY(!Form3->isVisible());
    // Tear-down closes the connection, and the peer sees it.
    run.windows.reset();
    // The script is over, so something else must run the event loop for the peer's signal to be
    // delivered; QTRY_VERIFY does so while it waits.
    QTRY_VERIFY(peerSawTheClose);
}

void TestClient::wholeGameInEverySplit_data()
{
    QTest::addColumn<int>("split"); // 0 all at once, 1 byte by byte, else a random seed
    QTest::newRow("all at once") << 0;
    QTest::newRow("byte by byte") << 1;
    // The number seeds the generator, so the same cuts come on every run and a failure can be
    // repeated.
    QTest::newRow("random chunks, seed 3") << 3;
    QTest::newRow("random chunks, seed 99") << 99;
}

void TestClient::wholeGameInEverySplit()
{
    QFETCH(int, split);

    // The record with the server's first move, then four more crosses of the server down
    // column 7, the client answering each in column 0: the client loses. Each of the server's
    // messages arrives cut as the row says.
    QList<QList<QByteArray>> segments;
    // Seeded on every row, but drawn from only when split is neither 0 nor 1.
    std::mt19937 random(split);
    for (int row = 0; row < 5; ++row) {
        const QByteArray segment =
            (row == 0 ? recordBytes() : QByteArray()) + moveBytes(7, row + 2);
        QList<QByteArray> chunks;
        // Random chunks are 1 to 9 bytes long and may cut the record anywhere, even across its
        // border with the first move. mid() stops at the end of the data: a move of two bytes with
        // a drawn length of 5 gives one chunk of two bytes, and at, now 5, ends the loop.
        for (qsizetype at = 0; at < segment.size();) {
            const qsizetype length = split == 0   ? segment.size()
                                     : split == 1 ? 1
                                                  : 1 + qsizetype(random() % 9);
            chunks << segment.mid(at, length);
            at += length;
        }
        segments << chunks;
    }

    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        co_await arrived(*run.peer, ClientName.size());
        run.peer->readAll();
        for (int row = 0; row < 5; ++row) {
            for (const QByteArray &chunk : segments[row]) {
                run.peer->write(chunk);
                // TCP keeps no message borders, so chunks written in a row could reach the client
                // as one. Flushing and pausing after each makes it likely that they are read
                // apart.
                run.peer->flush();
                co_await pause(2);
            }
            // The fifth cross wins, so there is no turn left to answer.
            if (row == 4)
                break;
            // A press before this cross is placed would be out of turn and dropped.
            co_await Until{[row] { return shownCell(Form3->GameField1, 7, row + 2) == 'X'; }};
            postClick(Form3->GameField1, 0, row);
            co_await arrived(*run.peer, 2);
            SCRIPT_COMPARE(hex(run.peer->read(2)), hex(moveBytes(0, row)));
        }
        SCRIPT_EXPECT_MESSAGE(Lost);
        const QStringList board = shownBoard(Form3->GameField1);
        SCRIPT_COMPARE(board.join("").count('X'), 5);
        // shownBoard() is indexed by row and then column, the other way round from shownCell().
        // With five crosses counted above, finding one in each of rows 2 to 6 of column 7 leaves
        // none elsewhere.
        for (int row = 2; row < 7; ++row)
            SCRIPT_COMPARE(board[row].at(7), QChar('X'));
        // The client's answers in rows 0 to 3; the losing move is not followed by another.
        SCRIPT_COMPARE(board.join("").count('0'), 4);
        SCRIPT_COMPARE(Form3->windowTitle(), QString("С вами играет Сервер"));
        TMessageLog::acknowledge();
        co_await Yield();
    };
    TScript script = body();
    QVERIFY(runScript(script));
    // The peer stays connected to the end, so the result is the only message expected.
    QCOMPARE(run.log.Shown, QStringList{Lost});
}

void TestClient::serverClosesAtEachStage_data()
{
    QTest::addColumn<QByteArray>("sent"); // what the peer sends before it closes
    // True only where the whole record was sent: half a record must leave the setup window
    // showing.
    QTest::addColumn<bool>("gameWindowShown");

    QTest::newRow("before the record") << QByteArray() << false;
    QTest::newRow("half a record") << recordBytes().left(20) << false;
    QTest::newRow("after the record") << recordBytes() << true;
    QTest::newRow("after a move") << recordBytes() + moveBytes(1, 1) << true;
    // A single byte of the second move is not enough for a mark, and must not change how the
    // closing is reported.
    QTest::newRow("half a move") << recordBytes() + moveBytes(1, 1).left(1) << true;
}

void TestClient::serverClosesAtEachStage()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, gameWindowShown);

    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        run.peer->write(sent);
        // Qt sends what is still waiting to be written before it closes, so the client gets all of
        // these bytes and then the close, possibly at nearly the same moment.
        run.peer->disconnectFromHost();
        SCRIPT_EXPECT_MESSAGE(ServerLeft);
        // Looked at while the message is still open, since acknowledging it ends the run and the
        // windows with it.
        SCRIPT_COMPARE(Form3->isVisible(), gameWindowShown);
        TMessageLog::acknowledge();
        co_await Yield();
    };
    TScript script = body();
    QVERIFY(runScript(script));
    QCOMPARE(run.log.Shown, QStringList{ServerLeft});
}

void TestClient::serverClosesWhileTheResultIsOpen()
{
    TClientRun run;
    auto body = [&]() -> TScript {
        SCRIPT_ACCEPT(run);
        // The server's five crosses down column 0, the client answering the first four.
        run.peer->write(recordBytes() + moveBytes(0, 0));
        // The cross at (0, 0) came with the record. Each round waits for the cross of the row
        // before, answers in column 9 and then sends the next cross, so the last, at (0, 4),
        // completes the five.
        for (int row = 1; row < 5; ++row) {
            co_await Until{[row] { return shownCell(Form3->GameField1, 0, row - 1) == 'X'; }};
            postClick(Form3->GameField1, 9, row);
            // The nought on the client's board shows that the turn has passed, so the next cross
            // is not dropped. The peer never needs to read the bytes itself.
            co_await Until{[row] { return shownCell(Form3->GameField1, 9, row) == '0'; }};
            run.peer->write(moveBytes(0, row));
        }
        SCRIPT_EXPECT_MESSAGE(Lost);
        run.peer->disconnectFromHost();
        // The closing shows on top of the result; once it is acknowledged the result closes
        // by itself and the run ends.
        co_await Until{
            [] { return TMessageLog::top() && TMessageLog::top()->text() == ServerLeft; }};
        TMessageLog::acknowledge();
        co_await Yield();
    };
    TScript script = body();
    QVERIFY(runScript(script));
    // The order matters as well as the texts: the result was shown first, and the closing came on
    // top of it.
    QCOMPARE(run.log.Shown, (QStringList{Lost, ServerLeft}));
}

void TestClient::emptyHost()
{
    TProgramWindows windows;
    TMessageLog log;
    Form1->show();
    const TReservedPort closed;
    Form1->SpinEdit2->setValue(closed.port());
    auto body = [&]() -> TScript {
        PostOK();
        // A failed start gives two messages, the reason first and then the one for a server that
        // has left. The script must acknowledge both, in this order, for the run to end.
        SCRIPT_ACKNOWLEDGE(QString("Ошибка при подключении к компьютеру \"\""));
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
    QCOMPARE(log.Shown.size(), 2);
}

void TestClient::unknownHost()
{
    TProgramWindows windows;
    TMessageLog log;
    Form1->show();
    // A label longer than 63 characters is refused by the resolver before any query leaves.
    Form1->Edit3->setText(QString(70, 'x') + ".example");
    const TReservedPort closed;
    Form1->SpinEdit2->setValue(closed.port());
    auto body = [&]() -> TScript {
        PostOK();
        // A name that cannot be resolved is reported in other words than an empty one, but is
        // followed by the same second message.
        SCRIPT_ACKNOWLEDGE(QString("Подключение к серверу прервано \""));
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
    QCOMPARE(log.Shown.size(), 2);
}

void TestClient::refusedConnectionShowsNothingAndOkTriesAgain()
{
    TClientRun run;
    // Kept for the second attempt, because the port field is about to be pointed elsewhere.
    const quint16 listening = run.listener.serverPort();
    const TReservedPort closed;
    Form1->SpinEdit2->setValue(closed.port());
    auto body = [&]() -> TScript {
        PostOK();
        co_await Until{[] { return !Form3->ClientSocket1->Active(); }};
        // Time for a message that must not come. A refused connection is silent, unlike an empty
        // or unknown host.
        co_await pause(50);
        SCRIPT_VERIFY(run.log.Shown.isEmpty());
        SCRIPT_VERIFY(Form1->isVisible());
        SCRIPT_VERIFY(Form1->BitBtn1->isEnabled());
        // A further OK starts a new attempt, with the values as they are now.
        Form1->SpinEdit2->setValue(listening);
        SCRIPT_ACCEPT(run);
        run.peer->write(recordBytes());
        // The game window opens as on a first attempt, so the refused one has left nothing behind
        // that blocks the next.
        co_await Until{[] { return Form3->isVisible(); }};
        run.peer->disconnectFromHost();
        SCRIPT_ACKNOWLEDGE(ServerLeft);
    };
    TScript script = body();
    QVERIFY(runScript(script));
}

void TestClient::portAboveTheHighest()
{
    TProgramWindows windows;
    TMessageLog log;
    Form1->show();
    Form1->Edit3->setText("127.0.0.1");
    // One past the highest port. The field must keep this value as it is, for the check on OK to
    // have something to refuse.
    Form1->SpinEdit2->setValue(65536);
    auto body = [&]() -> TScript {
        PostOK();
        co_await Until{[] { return TMessageLog::top() != nullptr; }};
        SCRIPT_VERIFY(TMessageLog::top()->text().contains("от 1 до 65535"));
        TMessageLog::acknowledge();
        co_await Yield();
        // The setup window stays usable.
        SCRIPT_VERIFY(Form1->isVisible());
        SCRIPT_VERIFY(Form1->BitBtn1->isEnabled());
        // Unlike the message for a server that has left, this one does not end the run, so the
        // script presses BitBtn2 to finish it.
        post([] { Form1->BitBtn2->click(); });
    };
    TScript script = body();
    QVERIFY(runScript(script));
    // Only the range is reported; no second message follows, as it does for a host that fails.
    QCOMPARE(log.Shown.size(), 1);
}

XO_TEST_MAIN(TestClient)
#include "tst_client.moc"
