#include "GameWindow.h"

#include "Main.h"
#include "MarkPictures.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

TGameWindow::TGameWindow(int Left, int Top)
{
    GameField1 = new TGameField(this);
    GameField1->setColor(Qt::white);
    GameField1->setLineColor(QColor(0, 0, 128));
    GameField1->setLineWidth(1);
    GameField1->setSectorSize(CellPitch);
    GameField1->setAutoSize(true);
    GameField1->setSectorsCount(25); // replaced by the board size before the window shows
    GameField1->setAccessibleName(QStringLiteral("Игровое поле"));
    GameField1->setAccessibleDescription(
        QStringLiteral("Щёлкните по пустой клетке в свой ход, чтобы поставить свой знак; затем "
                       "ходит соперник. Побеждает тот, кто первым поставит нужное число знаков "
                       "подряд по вертикали, горизонтали или диагонали."));

    // The window sizes itself to the field, which sits at its top-left corner.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(GameField1);

    move(Left, Top);
}

QString TGameWindow::Caption(const QString &Name)
{
    return QStringLiteral("С вами играет ") + Name;
}

void TGameWindow::FormClose()
{
    Form1->close();
}

bool TGameWindow::PressedCell(int X, int Y, int &Column, int &Row) const
{
    Column = X / GameField1->SectorSize();
    Row = Y / GameField1->SectorSize();
    const int cells = GameField1->SectorsCount();
    return Column >= 0 && Row >= 0 && Column < cells && Row < cells;
}

void TGameWindow::PaintCell(const T_X0_Field &Board, int X, int Y, TRect ARect) const
{
    const bool onBoard =
        static_cast<std::size_t>(X) < Board.size() && static_cast<std::size_t>(Y) < Board[X].size();
    drawCellMark(*GameField1, ARect, onBoard ? Board[X][Y] : fv_None);
}

QString TGameWindow::ResultMessage(std::uint8_t Winner, TFieldValue Own)
{
    if (Winner != fv_X && Winner != fv_0)
        return QString();
    return Winner == Own ? QStringLiteral("Ты выиграл !!!") : QStringLiteral("Ты проиграл !!!");
}

void TGameWindow::closeEvent(QCloseEvent *Event)
{
    FormClose();
    QDialog::closeEvent(Event);
}

void TGameWindow::keyPressEvent(QKeyEvent *Event)
{
    // Esc would end the modal showing without closing the window, and so without ending the
    // run: a game window is closed through its frame only.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}
