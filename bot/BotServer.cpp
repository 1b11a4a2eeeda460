#include "BotServer.h"

#include "WinText.h"

TBotServer::TBotServer(const TBotOptions &Options, std::uint32_t Seed, TBrainPlayer *Brain,
                       QObject *Owner)
    : QObject(Owner), port(Options.Port), ServerSettings(ServerRecord(Options)),
      ServerSocket1(new TServerSocket(this)),
      game(new TBotGame(Options.Level, Options.ThinkTime, Seed, Options.Verbose, this))
{
    if (Brain)
        game->UseBrain(Brain);
    connect(ServerSocket1, &TServerSocket::OnClientConnect, this, &TBotServer::ClientConnect);
    connect(ServerSocket1, &TServerSocket::OnClientRead, this, &TBotServer::ClientRead);
    connect(ServerSocket1, &TServerSocket::OnClientDisconnect, this, &TBotServer::ClientDisconnect);
    connect(game, &TBotGame::Moved, this, [this](const TMoveMsg &Move) {
        if (GameConnection)
            GameConnection->SendBuf(&Move, MoveMsgSize);
    });
    connect(game, &TBotGame::Ended, this, &TBotServer::GameEnded);
}

void TBotServer::Start()
{
    ServerSocket1->SetPort(port);
    ServerSocket1->Open();
}

void TBotServer::ClientConnect(TCustomWinSocket *Socket)
{
    if (GameConnection) {
        Socket->Close(); // a further client: the game has its one
        return;
    }
    GameConnection = Socket;
    connect(Socket, &TCustomWinSocket::Error, this, &TBotServer::ConnectionFailed);
    WaitName = true;
    Socket->SendBuf(&ServerSettings, GameSettingsSize);
    game->Begin(ServerSettings, serverMark(ServerSettings), ServerSettings.HostMovesFirst != 0);
}

void TBotServer::ClientRead(TCustomWinSocket *Socket)
{
    if (Socket != GameConnection)
        return;
    TMoveMsg move;
    switch (ServerReadingRule(*Socket, WaitName, ClientName, move)) {
    case TServerMessage::Name:
        // The name is whole once the first byte of a move has arrived behind it.
        if (!WaitName)
            PrintLine(QStringLiteral("name ") + DecodeWin1251(QByteArrayView(ClientName)));
        break;
    case TServerMessage::Move:
        game->PeerMove(move);
        break;
    case TServerMessage::None:
        break;
    }
}

void TBotServer::ClientDisconnect(TCustomWinSocket *Socket)
{
    if (Socket != GameConnection)
        return; // a refused further client
    GameConnection = nullptr;
    game->ConnectionClosed();
    Finish();
}

void TBotServer::ConnectionFailed(TCustomWinSocket *, TErrorEvent, int &)
{
    // The layer closes the connection and reports the error itself; the game is over either way.
    GameConnection = nullptr;
    game->ConnectionClosed();
    Finish();
}

void TBotServer::GameEnded(TGameResult Result)
{
    // After a win or a loss the client closes, as the client window does once its result has
    // been seen. A drawn board waits for nobody: a program has no one to close it.
    if (Result == TGameResult::Draw)
        Finish();
}

void TBotServer::Finish()
{
    if (finished)
        return;
    finished = true;
    emit Finished(0);
}
