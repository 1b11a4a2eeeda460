// The client game window: connects, sends the player's name, takes the server's settings
// record, then plays the client's end of a game.
#pragma once

#include "GameWindow.h"
#include "SocketLayer.h"
#include "Used.h"

class TForm3 : public TGameWindow
{
    Q_OBJECT

public:
    static constexpr int Left = 56;
    static constexpr int Top = 119;
    static constexpr int CaptionLength = 44;

    TForm3();
    ~TForm3() override;

    TClientSocket *ClientSocket1;

    // Starts a connection attempt to the setup window's host and client port.
    void StartClient();
    void CheckWinner();

    void FormCreate();
    void ClientSocket1Connect(TCustomWinSocket *Socket);
    void ClientSocket1Read(TCustomWinSocket *Socket);
    void ClientSocket1Disconnect(TCustomWinSocket *Socket);
    void ClientSocket1Error(TCustomWinSocket *Socket, TErrorEvent ErrorEvent, int &ErrorCode);
    void GameField1MouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                             int X, int Y);
    void GameField1DrawSector(QObject *Sender, int X, int Y, TRect ARect);
};

extern TForm3 *Form3;

// Releases the client's board and clears its record, at tear-down.
void ReleaseClientField();
