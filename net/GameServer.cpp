#include "GameServer.h"

#include "Main.h"
#include "MarkPictures.h"
#include "Program.h"
#include "WinText.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cstring>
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

const QString CaptionPrefix = QStringLiteral("С вами играет ");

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
    const QByteArray name = EncodeWin1251(Form1->Edit1->text().left(PlayerNameCapacity));
    settings.PlayerName.Length = static_cast<std::uint8_t>(name.size());
    std::memcpy(settings.PlayerName.Chars, name.constData(), static_cast<std::size_t>(name.size()));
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

TForm2::TForm2()
{
    Form2 = this;
    setWindowTitle(QStringLiteral("Form2"));

    GameField1 = new TGameField(this);
    GameField1->SetColor(Qt::white);
    GameField1->SetLineColor(QColor(0, 0, 128));
    GameField1->SetLineWidth(1);
    GameField1->SetSectorSize(15);
    GameField1->SetAutoSize(true);
    GameField1->SetSectorsCount(25);
    GameField1->OnDrawSector = [this](QObject *Sender, int X, int Y, TRect ARect) {
        GameField1DrawSector(Sender, X, Y, ARect);
    };
    connect(GameField1, &TGameField::OnMouseDown, this, &TForm2::GameField1MouseDown);

    // The window sizes itself to the field, which sits at its top-left corner.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(GameField1);

    ServerSocket1 = new TServerSocket(this);
    connect(ServerSocket1, &TServerSocket::OnClientConnect, this,
            &TForm2::ServerSocket1ClientConnect);
    connect(ServerSocket1, &TServerSocket::OnClientRead, this, &TForm2::ServerSocket1ClientRead);
    connect(ServerSocket1, &TServerSocket::OnClientDisconnect, this,
            &TForm2::ServerSocket1ClientDisconnect);

    move(Left, Top);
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
    GameField1->SetSectorsCount(ServerSettings.FieldSize);
    ServerSocket1->SetPort(Form1->SpinEdit1->Value());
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
    TakeOver(this);
}

void TForm2::ServerSocket1ClientRead(TCustomWinSocket *Socket)
{
    if (Socket != GameConnection)
        return;
    TMoveMsg move;
    switch (ServerReadingRule(*Socket, WaitName, ClientName, move)) {
    case TServerMessage::Name:
        setWindowTitle(CaptionPrefix + DecodeWin1251(QByteArrayView(ClientName)));
        break;
    case TServerMessage::Move:
        // A move outside the board is no move: nothing is written and the turn stays.
        if (!PlaceMark(ServerField, move.X, move.Y, ClientMark(ServerSettings)))
            break;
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
    CloseGameWindow(this);
}

void TForm2::GameField1MouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    if (!ServerTurn)
        return;
    const int column = X / GameField1->SectorSize();
    const int row = Y / GameField1->SectorSize();
    if (column < 0 || row < 0 || column >= GameField1->SectorsCount() ||
        row >= GameField1->SectorsCount())
        return;
    if (ServerField[column][row] != fv_None)
        return;
    ServerField[column][row] = ServerMark(ServerSettings);
    GameField1->DrawSectors();
    ServerTurn = false;
    const TMoveMsg move{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
    SendToClient(&move, MoveMsgSize);
    CheckWinner();
}

void TForm2::GameField1DrawSector(QObject *, int X, int Y, TRect ARect)
{
    const bool onBoard = static_cast<std::size_t>(X) < ServerField.size() &&
                         static_cast<std::size_t>(Y) < ServerField[X].size();
    DrawCellMark(*GameField1, ARect, onBoard ? ServerField[X][Y] : fv_None);
}

void TForm2::CheckWinner()
{
    const QString won = QStringLiteral("Ты выиграл !!!");
    const QString lost = QStringLiteral("Ты проиграл !!!");
    switch (FindWinner(ServerField, ServerSettings)) {
    case fv_X:
        ShowMessage(ServerSettings.HostPlaysX ? won : lost);
        break;
    case fv_0:
        ShowMessage(ServerSettings.HostPlaysX ? lost : won);
        break;
    default:
        break;
    }
}

void TForm2::FormClose()
{
    Form1->close();
}

void TForm2::closeEvent(QCloseEvent *Event)
{
    FormClose();
    QDialog::closeEvent(Event);
}

void TForm2::keyPressEvent(QKeyEvent *Event)
{
    // Esc would end the modal showing without closing the window, and so without ending the
    // run: a game window is closed through its frame only.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}
