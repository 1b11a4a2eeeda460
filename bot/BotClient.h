// The bot as a connecting copy: it sends its name to a serving copy and plays by the record
// that comes back, as the client game window does.
//
// A server that sends no whole record within PeerTimeLimit of the connection, or closes before
// it, lets no game begin: the run ends with NoGameStatus and the reason on stderr.
#pragma once

#include "BotGame.h"
#include "BotOptions.h"
#include "SocketLayer.h"

#include <QObject>
#include <QTimer>

class TBotClient : public QObject
{
    Q_OBJECT

public:
    // When brain is given, it decides the moves while it plays well.
    TBotClient(const TBotOptions &options, std::uint32_t seed, TBrainPlayer *brain = nullptr,
               QObject *owner = nullptr);

    // Starts the connection attempt; its outcome arrives through the socket's events. An empty
    // host raises ESocketError before this returns.
    void start();

signals:
    // The run is over with this exit status.
    void finished(int status);

private:
    void clientConnect(TCustomWinSocket *socket);
    void clientRead(TCustomWinSocket *socket);
    void clientDisconnect(TCustomWinSocket *socket);
    void clientError(TCustomWinSocket *socket, TErrorEvent ErrorEvent, int &ErrorCode);
    void recordLate();
    void finish(int status);
    // The run ends without a game, for the reason on stderr.
    void noGame(const QString &reason);

    TBotOptions m_options;
    TGameSettings ClientSettings{};
    TClientSocket *ClientSocket1;
    TBotGame *game;
    bool WaitSettings = false; // the next bytes from the server are the settings record
    bool connected = false;
    bool m_finished = false;
    QTimer recordWait; // from the connection to the whole record
};
