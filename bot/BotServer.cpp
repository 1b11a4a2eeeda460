#include "BotServer.h"

#include "WinText.h"

#include <cstdio>
#include <utility>

TBotServer::TBotServer(const TBotOptions &options, std::uint32_t seed, TBrainPlayer *brain,
                       QObject *owner)
    : QObject(owner), m_options(options), m_seed(seed), m_brain(brain),
      ServerSettings(serverRecord(options)), ServerSocket1(new TServerSocket(this))
{
    connect(ServerSocket1, &TServerSocket::OnClientConnect, this, &TBotServer::clientConnect);
    connect(ServerSocket1, &TServerSocket::OnClientRead, this, &TBotServer::clientRead);
    connect(ServerSocket1, &TServerSocket::OnClientDisconnect, this, &TBotServer::clientDisconnect);
    silence.setSingleShot(true);
    silence.setInterval(peerTimeLimit());
    connect(&silence, &QTimer::timeout, this, &TBotServer::clientSilent);
    afterResult.setSingleShot(true);
    afterResult.setInterval(peerTimeLimit());
    connect(&afterResult, &QTimer::timeout, this, &TBotServer::finish);
    newGame();
}

void TBotServer::newGame()
{
    delete game;
    game = new TBotGame(m_options.Level, m_options.ThinkTime, m_seed, m_options.Verbose, this);
    if (m_brain)
        game->useBrain(m_brain);
    connect(game, &TBotGame::moved, this, [this](const TMoveMsg &move) {
        if (GameConnection)
            GameConnection->SendBuf(&move, MoveMsgSize);
    });
    connect(game, &TBotGame::ended, this, &TBotServer::gameEnded);
}

void TBotServer::start()
{
    ServerSocket1->SetPort(m_options.Port);
    ServerSocket1->Open();
}

void TBotServer::clientConnect(TCustomWinSocket *socket)
{
    if (GameConnection || m_finished) {
        socket->Close(); // a further client: the game has its one
        return;
    }
    GameConnection = socket;
    connect(socket, &TCustomWinSocket::Error, this, &TBotServer::connectionFailed);
    WaitName = true;
    heard = false;
    ClientName.clear();
    silence.start();
    socket->SendBuf(&ServerSettings, GameSettingsSize);
    game->begin(ServerSettings, serverMark(ServerSettings), ServerSettings.HostMovesFirst != 0);
}

void TBotServer::clientRead(TCustomWinSocket *socket)
{
    if (socket != GameConnection)
        return;
    if (!heard) {
        heard = true;
        silence.stop();
    }
    TMoveMsg move;
    switch (ServerReadingRule(*socket, WaitName, ClientName, move)) {
    case TServerMessage::Name:
        // The name is whole once the first byte of a move has arrived behind it.
        if (!WaitName)
            printLine(QStringLiteral("name ") + DecodeWin1251(QByteArrayView(ClientName)));
        break;
    case TServerMessage::Move:
        game->peerMove(move);
        break;
    case TServerMessage::None:
        break;
    }
}

void TBotServer::clientSilent()
{
    // No byte since the connection, not even of a name: no player is there. The game that
    // began for it ends so, and the next player finds an empty board.
    if (m_options.Verbose)
        std::fprintf(stderr, "client silent for %lld ms: closed\n",
                     static_cast<long long>(peerTimeLimit().count()));
    TCustomWinSocket *silent = std::exchange(GameConnection, nullptr);
    game->connectionClosed();
    silent->Close();
    newGame();
}

void TBotServer::clientDisconnect(TCustomWinSocket *socket)
{
    if (socket != GameConnection)
        return; // a refused further client, or a silent one that was closed
    GameConnection = nullptr;
    game->connectionClosed();
    finish();
}

void TBotServer::connectionFailed(TCustomWinSocket *socket, TErrorEvent, int &)
{
    if (socket != GameConnection)
        return;
    // The layer closes the connection and reports the error itself; the game is over either way.
    GameConnection = nullptr;
    game->connectionClosed();
    finish();
}

void TBotServer::gameEnded(TGameResult result)
{
    // After a win or a loss the client closes, as the client window does once its result has
    // been seen; one that stays is left after a while. A drawn board waits for nobody: a
    // program has no one to close it.
    if (result == TGameResult::Draw)
        finish();
    else
        afterResult.start();
}

void TBotServer::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    silence.stop();
    afterResult.stop();
    emit finished(GamePlayedStatus);
}
