// The client game window: connects, sends the player's name, takes the server's settings
// record, then plays the client's end of a game.
#pragma once

#include "GameField.h"
#include "SocketLayer.h"
#include "Used.h"

#include <QDialog>

class TForm3 : public QDialog
{
    Q_OBJECT

public:
    static constexpr int Left = 56;
    static constexpr int Top = 119;
    static constexpr int CaptionLength = 44;

    TForm3();
    ~TForm3() override;

    TGameField *GameField1;
    TClientSocket *ClientSocket1;

    // Starts a connection attempt to the setup window's host and client port.
    void StartClient();
    void CheckWinner();

    void FormCreate();
    void FormClose();
    void ClientSocket1Connect(TCustomWinSocket *Socket);
    void ClientSocket1Read(TCustomWinSocket *Socket);
    void ClientSocket1Disconnect(TCustomWinSocket *Socket);
    void ClientSocket1Error(TCustomWinSocket *Socket, TErrorEvent ErrorEvent, int &ErrorCode);
    void GameField1MouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                             int X, int Y);
    void GameField1DrawSector(QObject *Sender, int X, int Y, TRect ARect);

protected:
    void closeEvent(QCloseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
};

extern TForm3 *Form3;

// Releases the client's board and clears its record, at tear-down.
void ReleaseClientField();
