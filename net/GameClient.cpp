#include "GameClient.h"

#include "Main.h"
#include "Program.h"
#include "WinText.h"

#include <QLineEdit>

#include <algorithm>

TForm3 *Form3 = nullptr;

namespace {

// The client's state, shared by the window's handlers.
TGameSettings ClientSettings{};
T_X0_Field ClientField;
bool WaitSettings = false; // the next bytes from the server are the settings record
bool ClientTurn = false;   // the client player may place a mark

// The caption of the server player's name, cut to the caption's length. A length byte above
// the name's capacity reads no further than the record's name bytes.
QString ClientCaption()
{
    const auto &name = ClientSettings.PlayerName;
    const int length = std::min<int>(name.Length, PlayerNameCapacity);
    return TGameWindow::Caption(DecodeWin1251(QByteArrayView(name.Chars, length)))
        .left(TForm3::CaptionLength);
}

} // namespace

void ReleaseClientField()
{
    T_X0_Field().swap(ClientField);
    ClientSettings = {};
}

TForm3::TForm3() : TGameWindow(Left, Top)
{
    Form3 = this;

    GameField1->OnDrawSector = [this](QObject *Sender, int X, int Y, TRect ARect) {
        GameField1DrawSector(Sender, X, Y, ARect);
    };
    connect(GameField1, &TGameField::OnMouseDown, this, &TForm3::GameField1MouseDown);

    ClientSocket1 = new TClientSocket(this);
    connect(ClientSocket1, &TClientSocket::OnConnect, this, &TForm3::ClientSocket1Connect);
    connect(ClientSocket1, &TClientSocket::OnRead, this, &TForm3::ClientSocket1Read);
    connect(ClientSocket1, &TClientSocket::OnDisconnect, this, &TForm3::ClientSocket1Disconnect);
    connect(ClientSocket1, &TClientSocket::OnError, this, &TForm3::ClientSocket1Error);

    FormCreate();
}

TForm3::~TForm3() = default;

void TForm3::FormCreate()
{
    ClientTurn = false;
    WaitSettings = false;
}

void TForm3::StartClient()
{
    ClientSocket1->SetPort(Form1->SpinEdit2->textValue());
    ClientSocket1->SetHost(Form1->Edit3->text());
    ClientSocket1->Open();
}

void TForm3::ClientSocket1Connect(TCustomWinSocket *Socket)
{
    WaitSettings = true;
    Socket->SendText(NameMessage(Form1->Edit2->text()));
}

void TForm3::ClientSocket1Read(TCustomWinSocket *Socket)
{
    TMoveMsg move;
    switch (ClientReadingRule(*Socket, WaitSettings, ClientSettings, move)) {
    case TClientMessage::Settings:
        GameField1->setSectorsCount(ClientSettings.FieldSize);
        ClientTurn = ClientSettings.HostMovesFirst == 0;
        InitField(ClientField, ClientSettings.FieldSize);
        setWindowTitle(ClientCaption());
        takeOver(this);
        break;
    case TClientMessage::Move:
        // Only a move in the server's turn onto an empty cell of the board is a move; any
        // other is dropped whole: no cell written, no repaint, no check, the turn as it was.
        if (!ReceivedMoveAllowed(ClientField, move, !ClientTurn))
            break;
        placeMark(ClientField, move.X, move.Y, serverMark(ClientSettings));
        GameField1->DrawSectors();
        ClientTurn = true;
        CheckWinner();
        break;
    case TClientMessage::None:
        break;
    }
}

void TForm3::ClientSocket1Disconnect(TCustomWinSocket *)
{
    ShowMessage(QStringLiteral("Сервер отключен."));
    Form1->close();
}

void TForm3::ClientSocket1Error(TCustomWinSocket *, TErrorEvent, int &ErrorCode)
{
    if (ErrorCode == SocketErrors::HostNotFound)
        ShowMessage(QStringLiteral("Подключение к серверу прервано \""));
    if (ErrorCode == SocketErrors::EmptyHost)
        ShowMessage(QStringLiteral("Ошибка при подключении к компьютеру \"%1\"")
                        .arg(ClientSocket1->Host()));
    ErrorCode = 0;
}

void TForm3::GameField1MouseDown(QObject *, Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    if (!ClientTurn)
        return;
    int column = 0;
    int row = 0;
    if (!PressedCell(X, Y, column, row))
        return;
    if (ClientField[column][row] != fv_None)
        return;
    ClientField[column][row] = clientMark(ClientSettings);
    GameField1->DrawSectors();
    ClientTurn = false;
    const TMoveMsg move{static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row)};
    ClientSocket1->Socket()->SendBuf(&move, MoveMsgSize);
    CheckWinner();
}

void TForm3::GameField1DrawSector(QObject *, int X, int Y, TRect ARect)
{
    PaintCell(ClientField, X, Y, ARect);
}

void TForm3::CheckWinner()
{
    const QString message =
        ResultMessage(FindWinner(ClientField, ClientSettings), clientMark(ClientSettings));
    if (message.isEmpty())
        return;
    ShowMessage(message);
    closeGameWindow(this);
}
