// What the server's and the client's game windows share: the game field as both windows have
// it, at the window's top-left corner with the window sized to it, and the window's frame.
#pragma once

#include "GameField.h"
#include "Used.h"

#include <QDialog>

class TGameWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int CellPitch = 15;

    TGameField *GameField1;

    // The caption of a game against the player of Name: "С вами играет " and the name.
    static QString Caption(const QString &Name);

    // Closes the setup window, which ends the run.
    void FormClose();

protected:
    TGameWindow(int Left, int Top);

    // The cell under a press at pixel (X, Y) of the field; false outside the board.
    bool PressedCell(int X, int Y, int &Column, int &Row) const;
    // Paints cell (X, Y) of Board; a cell the board lacks is painted empty.
    void PaintCell(const T_X0_Field &Board, int X, int Y, TRect ARect) const;
    // The result message for the player who plays Own, or an empty text with no winner yet.
    static QString ResultMessage(std::uint8_t Winner, TFieldValue Own);

    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
};
