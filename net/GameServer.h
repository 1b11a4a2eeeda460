// The server game window: listens, sends the settings record to the client that connects,
// then plays the server's end of a game.
#pragma once

#include "GameWindow.h"
#include "SocketLayer.h"
#include "Used.h"

class TForm2 : public TGameWindow
{
    Q_OBJECT

public:
    static constexpr int Left = 39;
    static constexpr int Top = 103;

    TForm2();
    ~TForm2() override;

    TServerSocket *ServerSocket1;

    // Fills the settings record from the setup window, makes the board and starts listening.
    // Raises ESocketError when the port cannot be listened on.
    void StartServer();
    void CheckWinner();

    void FormCreate();
    void ServerSocket1ClientConnect(TCustomWinSocket *Socket);
    void ServerSocket1ClientRead(TCustomWinSocket *Socket);
    void ServerSocket1ClientDisconnect(TCustomWinSocket *Socket);
    void GameField1MouseDown(QObject *Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                             int X, int Y);
    void GameField1DrawSector(QObject *Sender, int X, int Y, TRect ARect);
};

extern TForm2 *Form2;

// The settings record that the setup window's server values give: the name cut to its first
// 30 characters in Windows-1251, the piece, the first move, the run length and the board size.
TGameSettings SettingsFromSetupWindow();

// Releases the server's board and clears its record, at tear-down.
void ReleaseServerField();
