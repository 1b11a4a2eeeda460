#include "BotClient.h"

#include "WinText.h"

#include <cstdio>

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
    connect(game, &TBotGame::Ended, this, [this] { Finish(GamePlayedStatus); });
    recordWait.setSingleShot(true);
    recordWait.setInterval(PeerTimeLimit());
    connect(&recordWait, &QTimer::timeout, this, &TBotClient::RecordLate);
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
    recordWait.start();
    Socket->SendText(NameMessage(options.Name));
}

void TBotClient::ClientRead(TCustomWinSocket *Socket)
{
    if (finished)
        return;
    TMoveMsg move;
    switch (ClientReadingRule(*Socket, WaitSettings, ClientSettings, move)) {
    case TClientMessage::Settings:
        recordWait.stop();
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
    if (!connected || finished)
        return;
    if (!game->Begun()) {
        // Closed before its record, or turned away because its game is taken.
        NoGame(QStringLiteral("Сервер закрыл подключение, не прислав правил игры."));
        return;
    }
    game->ConnectionClosed();
    Finish(GamePlayedStatus);
}

void TBotClient::ClientError(TCustomWinSocket *, TErrorEvent, int &)
{
    // The code stays as it is, so that the layer writes its own text of the error.
    if (!game->Begun()) {
        Finish(NoGameStatus);
        return;
    }
    // An error of the standing connection closes it, and its closing may go unreported.
    game->ConnectionClosed();
    Finish(GamePlayedStatus);
}

void TBotClient::RecordLate()
{
    const auto limit = PeerTimeLimit();
    NoGame(limit.count() % 1000 == 0
               ? QStringLiteral("Сервер не прислал правил игры за %1 с.").arg(limit.count() / 1000)
               : QStringLiteral("Сервер не прислал правил игры за %1 мс.").arg(limit.count()));
    ClientSocket1->Close();
}

void TBotClient::NoGame(const QString &Reason)
{
    if (finished)
        return;
    std::fprintf(stderr, "%s\n", Reason.toUtf8().constData());
    std::fflush(stderr);
    Finish(NoGameStatus);
}

void TBotClient::Finish(int Status)
{
    if (finished)
        return;
    finished = true;
    recordWait.stop();
    emit Finished(Status);
}
