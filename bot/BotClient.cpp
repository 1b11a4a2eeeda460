#include "BotClient.h"

#include "WinText.h"

// Failures before the game: the network said no, and the layer has said why on stderr.
constexpr int FailedStatus = 1;

TBotClient::TBotClient(const TBotOptions &Options, std::uint32_t Seed, TBrainPlayer *Brain,
                       QObject *Owner)
    : QObject(Owner), options(Options), ClientSocket1(new TClientSocket(this)),
      game(new TBotGame(Options.Level, Options.ThinkTime, Seed, Options.Verbose, this))
{
    if (Brain)
        game->UseBrain(Brain);
    connect(ClientSocket1, &TClientSocket::OnConnect, this, &TBotClient::ClientConnect);
    connect(ClientSocket1, &TClientSocket::OnRead, this, &TBotClient::ClientRead);
    connect(ClientSocket1, &TClientSocket::OnDisconnect, this, &TBotClient::ClientDisconnect);
    connect(ClientSocket1, &TClientSocket::OnError, this, &TBotClient::ClientError);
    connect(game, &TBotGame::Moved, this,
            [this](const TMoveMsg &Move) { ClientSocket1->Socket()->SendBuf(&Move, MoveMsgSize); });
    // A result ends the client's run, as the client window closes after its result; the
    // server sees the connection close.
    connect(game, &TBotGame::Ended, this, [this] { Finish(0); });
}

void TBotClient::Start()
{
    ClientSocket1->SetPort(options.Port);
    ClientSocket1->SetHost(options.Host);
    ClientSocket1->Open();
}

void TBotClient::ClientConnect(TCustomWinSocket *Socket)
{
    connected = true;
    WaitSettings = true;
    Socket->SendText(NameMessage(options.Name));
}

void TBotClient::ClientRead(TCustomWinSocket *Socket)
{
    TMoveMsg move;
    switch (ClientReadingRule(*Socket, WaitSettings, ClientSettings, move)) {
    case TClientMessage::Settings:
        game->Begin(ClientSettings, clientMark(ClientSettings), ClientSettings.HostMovesFirst == 0);
        break;
    case TClientMessage::Move:
        game->PeerMove(move);
        break;
    case TClientMessage::None:
        break;
    }
}

void TBotClient::ClientDisconnect(TCustomWinSocket *)
{
    // Before any connection this follows a failed lookup, which the error has ended already.
    if (!connected)
        return;
    game->ConnectionClosed();
    Finish(0);
}

void TBotClient::ClientError(TCustomWinSocket *, TErrorEvent, int &)
{
    // The code stays as it is, so that the layer writes its own text of the error.
    if (!connected) {
        Finish(FailedStatus);
        return;
    }
    // An error of the standing connection closes it, and its closing may go unreported.
    game->ConnectionClosed();
    Finish(0);
}

void TBotClient::Finish(int Status)
{
    if (finished)
        return;
    finished = true;
    emit Finished(Status);
}
