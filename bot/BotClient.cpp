#include "BotClient.h"

#include "WinText.h"

#include <cstdio>

TBotClient::TBotClient(const TBotOptions &options, std::uint32_t seed, TBrainPlayer *brain,
                       QObject *owner)
    : QObject(owner), m_options(options), ClientSocket1(new TClientSocket(this)),
      game(new TBotGame(options.Level, options.ThinkTime, seed, options.Verbose, this))
{
    if (brain)
        game->useBrain(brain);
    connect(ClientSocket1, &TClientSocket::OnConnect, this, &TBotClient::clientConnect);
    connect(ClientSocket1, &TClientSocket::OnRead, this, &TBotClient::clientRead);
    connect(ClientSocket1, &TClientSocket::OnDisconnect, this, &TBotClient::clientDisconnect);
    connect(ClientSocket1, &TClientSocket::OnError, this, &TBotClient::clientError);
    connect(game, &TBotGame::moved, this,
            [this](const TMoveMsg &move) { ClientSocket1->Socket()->SendBuf(&move, MoveMsgSize); });
    // A result ends the client's run, as the client window closes after its result; the
    // server sees the connection close.
    connect(game, &TBotGame::ended, this, [this] { finish(GamePlayedStatus); });
    recordWait.setSingleShot(true);
    recordWait.setInterval(peerTimeLimit());
    connect(&recordWait, &QTimer::timeout, this, &TBotClient::recordLate);
}

void TBotClient::start()
{
    ClientSocket1->SetPort(m_options.Port);
    ClientSocket1->SetHost(m_options.Host);
    ClientSocket1->Open();
}

void TBotClient::clientConnect(TCustomWinSocket *socket)
{
    connected = true;
    WaitSettings = true;
    recordWait.start();
    socket->SendText(NameMessage(m_options.Name));
}

void TBotClient::clientRead(TCustomWinSocket *socket)
{
    if (m_finished)
        return;
    TMoveMsg move;
    switch (ClientReadingRule(*socket, WaitSettings, ClientSettings, move)) {
    case TClientMessage::Settings:
        recordWait.stop();
        game->begin(ClientSettings, clientMark(ClientSettings), ClientSettings.HostMovesFirst == 0);
        break;
    case TClientMessage::Move:
        game->peerMove(move);
        break;
    case TClientMessage::None:
        break;
    }
}

void TBotClient::clientDisconnect(TCustomWinSocket *)
{
    // Before any connection this follows a failed lookup, which the error has ended already.
    if (!connected || m_finished)
        return;
    if (!game->begun()) {
        // Closed before its record, or turned away because its game is taken.
        noGame(QStringLiteral("Сервер закрыл подключение, не прислав правил игры."));
        return;
    }
    game->connectionClosed();
    finish(GamePlayedStatus);
}

void TBotClient::clientError(TCustomWinSocket *, TErrorEvent, int &)
{
    // The code stays as it is, so that the layer writes its own text of the error.
    if (!game->begun()) {
        finish(NoGameStatus);
        return;
    }
    // An error of the standing connection closes it, and its closing may go unreported.
    game->connectionClosed();
    finish(GamePlayedStatus);
}

void TBotClient::recordLate()
{
    const auto limit = peerTimeLimit();
    noGame(limit.count() % 1000 == 0
               ? QStringLiteral("Сервер не прислал правил игры за %1 с.").arg(limit.count() / 1000)
               : QStringLiteral("Сервер не прислал правил игры за %1 мс.").arg(limit.count()));
    ClientSocket1->Close();
}

void TBotClient::noGame(const QString &reason)
{
    if (m_finished)
        return;
    std::fprintf(stderr, "%s\n", reason.toUtf8().constData());
    std::fflush(stderr);
    finish(NoGameStatus);
}

void TBotClient::finish(int status)
{
    if (m_finished)
        return;
    m_finished = true;
    recordWait.stop();
    emit finished(status);
}
