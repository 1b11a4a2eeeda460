// What the tests of the game windows share: the board as a field shows it, clicks on a
// field, and the setup window's choices.
#pragma once

#include "GameField.h"
#include "Main.h"
#include "Program.h"
#include "ScriptDriver.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

// The board as the field paints it: one line a row, 'X' for a cross, '0' for a nought and
// '.' for an empty cell. A cell is told by one pixel of each picture that the other leaves
// white: the cross covers its picture's (7, 7), the nought its (3, 7).
inline QStringList ShownBoard(TGameField *Field)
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
inline QChar ShownCell(TGameField *Field, int X, int Y)
{
    const QStringList board = ShownBoard(Field);
    return Y < board.size() && X < board[Y].size() ? board[Y][X] : QChar('?');
}

inline int ShownMarks(TGameField *Field)
{
    int marks = 0;
    for (const QString &row : ShownBoard(Field))
        marks += static_cast<int>(row.count('X') + row.count('0'));
    return marks;
}

// A press in the middle of a cell, posted: it may open a message box.
inline void PostClick(TGameField *Field, int X, int Y, Qt::MouseButton Button = Qt::LeftButton)
{
    const int pitch = Field->SectorSize();
    Post([Field, X, Y, Button, pitch] {
        QTest::mouseClick(Field, Button, {}, QPoint(X * pitch + pitch / 2, Y * pitch + pitch / 2));
    });
}

inline void PostOK()
{
    Post([] { Form1->BitBtn1->click(); });
}

// Bytes in hexadecimal, "06 d1 e5", for readable comparisons.
inline QByteArray Hex(const QByteArray &Bytes)
{
    return Bytes.toHex(' ');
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
