#include "GameServer.h"

#include "Main.h"
#include "Program.h"
#include "WinText.h"

#include <QComboBox>
#include <QLineEdit>

#include <string>

TForm2 *Form2 = nullptr;

namespace {

// The server's state, shared by the window's handlers.
TGameSettings ServerSettings{};
T_X0_Field ServerField;
bool WaitName = false;   // the next bytes from the client are its name
bool ServerTurn = false; // the server player may place a mark

std::string ClientName; // as much of the client's name as has arrived, in Windows-1251
TCustomWinSocket *GameConnection = nullptr; // the accepted client of the game

void SendToClient(const void *Buf, int Count)
{
    // Every send goes to the first connection of the list.
    if (TCustomWinSocket *client = Form2->ServerSocket1->Connections(0))
        client->SendBuf(Buf, Count);
}

} // namespace

TGameSettings SettingsFromSetupWindow()
{
    TGameSettings settings{};
    settings.PlayerName = NameRecord(Form1->Edit1->text());
    settings.HostPlaysX = Form1->ComboBox1->currentIndex() == 0;
    settings.HostMovesFirst = Form1->ComboBox2->currentIndex() == 0;
    settings.WinLength = static_cast<std::uint8_t>(Form1->ComboBox3->currentIndex() + 3);
    settings.FieldSize = static_cast<std::uint8_t>(Form1->ComboBox4->currentIndex() * 5 + 10);
    return settings;
}

void ReleaseServerField()
{
    T_X0_Field().swap(ServerField);
    ServerSettings = {};
    ClientName.clear();
    GameConnection = nullptr;
}

TForm2::TForm2() : TGameWindow(Left, Top)
{
    Form2 = this;
    setWindowTitle(QStringLiteral("Form2"));

    GameField1->OnDrawSector = [this](QObject *Sender, int X, int Y, TRect ARect) {
        GameField1DrawSector(Sender, X, Y, ARect);
    };
    connect(GameField1, &TGameField::OnMouseDown, this, &TForm2::GameField1MouseDown);

    ServerSocket1 = new TServerSocket(this);
    connect(ServerSocket1, &TServerSocket::OnClientConnect, this,
            &TForm2::ServerSocket1ClientConnect);
    connect(ServerSocket1, &TServerSocket::OnClientRead, this, &TForm2::ServerSocket1ClientRead);
    connect(ServerSocket1, &TServerSocket::OnClientDisconnect, this,
            &TForm2::ServerSocket1ClientDisconnect);

    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    WaitName = false;
    ServerTurn = false;
}

void TForm2::StartServer()
{
    ServerSettings = SettingsFromSetupWindow();
    InitField(ServerField, ServerSettings.FieldSize);
    GameField1->setSectorsCount(ServerSettings.FieldSize);
    ServerSocket1->SetPort(Form1->SpinEdit1->textValue());
    ServerSocket1->Open();
}

void TForm2::ServerSocket1ClientConnect(TCustomWinSocket *Socket)
{
    if (GameConnection) {
        Socket->Close(); // a further client: the game has its one
        return;
    }
    GameConnection = Socket;
    WaitName = true;
    SendToClient(&ServerSettings, GameSettingsSize);
    ServerTurn = ServerSettings.HostMovesFirst != 0;
    takeOver(this);
}

void TForm2::ServerSocket1ClientRead(TCustomWinSocket *Socket)
{
    if (Socket != GameConnection)
        return;
    TMoveMsg move;
    switch (ServerReadingRule(*Socket, WaitName, ClientName, move)) {
    case TServerMessage::Name:
        setWindowTitle(Caption(DecodeWin1251(QByteArrayView(ClientName))));
        break;
    case TServerMessage::Move:
        // Only a move in the client's turn onto an empty cell of the board is a move; any
        // other is dropped whole: no cell written, no repaint, no check, the turn as it was.
        if (!ReceivedMoveAllowed(ServerField, move, !ServerTurn))
            break;
        placeMark(ServerField, move.X, move.Y, clientMark(ServerSettings));
        GameField1->DrawSectors();
        ServerTurn = true;
        CheckWinner();
        break;
    case TServerMessage::None:
        break;
    }
}

void TForm2::ServerSocket1ClientDisconnect(TCustomWinSocket *Socket)
{
    if (Socket != GameConnection)
        return; // a refused further client
    ShowMessage(QStringLiteral("Клиент отключился от игры."));
    closeGameWindow(this);
}

void TForm2::GameField1MouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    if (!ServerTurn)
        return;
    int column = 0;
    int row = 0;
    if (!PressedCell(X, Y, column, row))
        return;
    if (ServerField[column][row] != fv_None)
        return;
    ServerField[column][row] = serverMark(ServerSettings);
    GameField1->DrawSectors();
    ServerTurn = false;
    const TMoveMsg move{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
    SendToClient(&move, MoveMsgSize);
    CheckWinner();
}

void TForm2::GameField1DrawSector(QObject *, int X, int Y, TRect ARect)
{
    PaintCell(ServerField, X, Y, ARect);
}

void TForm2::CheckWinner()
{
    const QString message =
        ResultMessage(FindWinner(ServerField, ServerSettings), serverMark(ServerSettings));
    // The window stays open after a result: the game goes on.
    if (!message.isEmpty())
        ShowMessage(message);
}
