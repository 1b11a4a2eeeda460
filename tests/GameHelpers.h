// What the tests of the game windows share: the board as a field shows it, clicks on a
// field, and the setup window's choices.
#pragma once

#include "GameClient.h"
#include "GameField.h"
#include "GameServer.h"
#include "LoopbackPort.h"
#include "Main.h"
#include "Program.h"
#include "ScriptDriver.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

#include <optional>

// The board as the field paints it: one line a row, 'X' for a cross, '0' for a nought and
// '.' for an empty cell. A cell is told by one pixel of each picture that the other leaves
// white: the cross covers its picture's (7, 7), the nought its (3, 7).
inline QStringList shownBoard(TGameField *Field)
{
    QImage image(Field->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    Field->render(&image);
    const int pitch = Field->SectorSize();
    QStringList rows;
    for (int y = 0; y < Field->SectorsCount(); ++y) {
        QString row;
        for (int x = 0; x < Field->SectorsCount(); ++x) {
            const int left = x * pitch + 1;
            const int top = y * pitch + 1;
            if (image.pixelColor(left + 7, top + 7) == QColor(255, 0, 0))
                row += 'X';
            else if (image.pixelColor(left + 3, top + 7) == QColor(0, 0, 128))
                row += '0';
            else
                row += '.';
        }
        rows << row;
    }
    return rows;
}

// The mark shown in one cell.
inline QChar shownCell(TGameField *Field, int X, int Y)
{
    const QStringList board = shownBoard(Field);
    return Y < board.size() && X < board[Y].size() ? board[Y][X] : QChar('?');
}

inline int shownMarks(TGameField *Field)
{
    int marks = 0;
    for (const QString &row : shownBoard(Field))
        marks += static_cast<int>(row.count('X') + row.count('0'));
    return marks;
}

// A press in the middle of a cell, posted: it may open a message box.
inline void postClick(TGameField *Field, int X, int Y, Qt::MouseButton Button = Qt::LeftButton)
{
    const int pitch = Field->SectorSize();
    post([Field, X, Y, Button, pitch] {
        QTest::mouseClick(Field, Button, {}, QPoint(X * pitch + pitch / 2, Y * pitch + pitch / 2));
    });
}

inline void PostOK()
{
    post([] { Form1->BitBtn1->click(); });
}

const QString Won = QStringLiteral("Ты выиграл !!!");
const QString Lost = QStringLiteral("Ты проиграл !!!");
const QString ClientLeft = QStringLiteral("Клиент отключился от игры.");
const QString ServerLeft = QStringLiteral("Сервер отключен.");
const QByteArray ClientName("\xCA\xEB\xE8\xE5\xED\xF2"); // "Клиент" in Windows-1251
const QByteArray ServerName("\xD1\xE5\xF0\xE2\xE5\xF0"); // "Сервер" in Windows-1251

// A record with a name of Windows-1251 bytes; crosses for the server, who moves first.
inline QByteArray recordBytes(const QByteArray &name = ServerName, int HostPlaysX = 1,
                              int HostMovesFirst = 1, int WinLength = 5, int FieldSize = 15,
                              int lengthByte = -1)
{
    QByteArray record(35, '\0');
    record[0] = char(lengthByte < 0 ? name.size() : lengthByte);
    record.replace(1, name.size(), name);
    record.truncate(35);
    record[31] = char(HostPlaysX);
    record[32] = char(HostMovesFirst);
    record[33] = char(WinLength);
    record[34] = char(FieldSize);
    return record;
}

inline QByteArray moveBytes(int X, int Y)
{
    return QByteArray(1, char(X)) + QByteArray(1, char(Y));
}

// One run of the server: the setup window in the server role on a free port, and a raw peer.
struct TServerRun
{
    TProgramWindows windows;
    TMessageLog log;
    TReservedPort reserved;
    quint16 port = reserved.port();
    QTcpSocket peer;

    TServerRun()
    {
        Form1->show();
        Form1->RadioGroup1->setItemIndex(0);
        Form1->SpinEdit1->setValue(port);
        peer.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
};

// Presses OK, connects the peer and takes the record: the server's game window is up.
#define SCRIPT_CONNECT(run)                                                                        \
    do {                                                                                           \
        PostOK();                                                                                  \
        co_await Until{[] { return Form2->ServerSocket1->Active(); }};                             \
        (run).peer.connectToHost(QHostAddress::LocalHost, (run).port);                             \
        co_await arrived((run).peer, 35);                                                          \
        (run).peer.read(35);                                                                       \
        co_await Until{[] { return Form2->isVisible(); }};                                         \
    } while (false)

// One run of the client: the setup window in the client role towards a raw listening peer.
struct TClientRun
{
    std::optional<TProgramWindows> windows{std::in_place};
    TMessageLog log;
    QTcpServer listener;
    QTcpSocket *peer = nullptr;

    TClientRun()
    {
        listener.listen(QHostAddress::LocalHost, 0);
        Form1->show();
        Form1->Edit3->setText(QStringLiteral("127.0.0.1"));
        Form1->SpinEdit2->setValue(listener.serverPort());
    }
};

// Presses OK and takes the client's connection on the peer's side.
#define SCRIPT_ACCEPT(run)                                                                         \
    do {                                                                                           \
        PostOK();                                                                                  \
        co_await Until{[&] { return (run).listener.hasPendingConnections(); }};                    \
        (run).peer = (run).listener.nextPendingConnection();                                       \
        (run).peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);                           \
    } while (false)

// The bytes in hexadecimal, "06 d1 e5", for readable comparisons.
inline QByteArray hex(const QByteArray &bytes)
{
    return bytes.toHex(' ');
}

// A test program on the program's own application object, so that an error escaping a handler
// is shown in its message box as in a run.
#define XO_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TApplication application(argc, argv);                                                      \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
