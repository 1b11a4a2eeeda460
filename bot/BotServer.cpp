#include "BotServer.h"

#include "WinText.h"

#include <cstdio>
#include <utility>

TBotServer::TBotServer(const TBotOptions &Options, std::uint32_t Seed, TBrainPlayer *Brain,
                       QObject *Owner)
    : QObject(Owner), options(Options), seed(Seed), brain(Brain),
      ServerSettings(ServerRecord(Options)), ServerSocket1(new TServerSocket(this))
{
    connect(ServerSocket1, &TServerSocket::OnClientConnect, this, &TBotServer::ClientConnect);
    connect(ServerSocket1, &TServerSocket::OnClientRead, this, &TBotServer::ClientRead);
    connect(ServerSocket1, &TServerSocket::OnClientDisconnect, this, &TBotServer::ClientDisconnect);
    silence.setSingleShot(true);
    silence.setInterval(PeerTimeLimit());
    connect(&silence, &QTimer::timeout, this, &TBotServer::ClientSilent);
    afterResult.setSingleShot(true);
    afterResult.setInterval(PeerTimeLimit());
    connect(&afterResult, &QTimer::timeout, this, &TBotServer::Finish);
    NewGame();
}

void TBotServer::NewGame()
{
    delete game;
    game = new TBotGame(options.Level, options.ThinkTime, seed, options.Verbose, this);
    if (brain)
        game->UseBrain(brain);
    connect(game, &TBotGame::Moved, this, [this](const TMoveMsg &Move) {
        if (GameConnection)
            GameConnection->SendBuf(&Move, MoveMsgSize);
    });
    connect(game, &TBotGame::Ended, this, &TBotServer::GameEnded);
}

void TBotServer::Start()
{
    ServerSocket1->SetPort(options.Port);
    ServerSocket1->Open();
}

void TBotServer::ClientConnect(TCustomWinSocket *Socket)
{
    if (GameConnection || finished) {
        Socket->Close(); // a further client: the game has its one
        return;
    }
    GameConnection = Socket;
    connect(Socket, &TCustomWinSocket::Error, this, &TBotServer::ConnectionFailed);
    WaitName = true;
    heard = false;
    ClientName.clear();
    silence.start();
    Socket->SendBuf(&ServerSettings, GameSettingsSize);
    game->Begin(ServerSettings, serverMark(ServerSettings), ServerSettings.HostMovesFirst != 0);
}

void TBotServer::ClientRead(TCustomWinSocket *Socket)
{
    if (Socket != GameConnection)
        return;
    if (!heard) {
        heard = true;
        silence.stop();
    }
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

void TBotServer::ClientSilent()
{
    // No byte since the connection, not even of a name: no player is there. The game that
    // began for it ends so, and the next player finds an empty board.
    if (options.Verbose)
        std::fprintf(stderr, "client silent for %lld ms: closed\n",
                     static_cast<long long>(PeerTimeLimit().count()));
    TCustomWinSocket *silent = std::exchange(GameConnection, nullptr);
    game->ConnectionClosed();
    silent->Close();
    NewGame();
}

void TBotServer::ClientDisconnect(TCustomWinSocket *Socket)
{
    if (Socket != GameConnection)
        return; // a refused further client, or a silent one that was closed
    GameConnection = nullptr;
    game->ConnectionClosed();
    Finish();
}

void TBotServer::ConnectionFailed(TCustomWinSocket *Socket, TErrorEvent, int &)
{
    if (Socket != GameConnection)
        return;
    // The layer closes the connection and reports the error itself; the game is over either way.
    GameConnection = nullptr;
    game->ConnectionClosed();
    Finish();
}

void TBotServer::GameEnded(TGameResult Result)
{
    // After a win or a loss the client closes, as the client window does once its result has
    // been seen; one that stays is left after a while. A drawn board waits for nobody: a
    // program has no one to close it.
    if (Result == TGameResult::Draw)
        Finish();
    else
        afterResult.start();
}

void TBotServer::Finish()
{
    if (finished)
        return;
    finished = true;
    silence.stop();
    afterResult.stop();
    emit Finished(GamePlayedStatus);
}
