// The bot as a serving copy: it listens, sends its record to the first client that connects
// and plays that client, as the server game window does.
//
// Where a copy of ours would not keep it waiting, a client is not waited for without end: one
// that sends no byte within PeerTimeLimit of connecting is closed and the next player is
// waited for, as if it had never come; one still there PeerTimeLimit after the result is left.
#pragma once

#include "BotGame.h"
#include "BotOptions.h"
#include "SocketLayer.h"

#include <QObject>
#include <QTimer>

#include <string>

class TBotServer : public QObject
{
    Q_OBJECT

public:
    // When brain is given, it decides the moves while it plays well.
    TBotServer(const TBotOptions &options, std::uint32_t seed, TBrainPlayer *brain = nullptr,
               QObject *owner = nullptr);

    // Starts listening on all local addresses; raises ESocketError when it cannot.
    void start();

signals:
    // The run is over with this exit status.
    void finished(int status);

private:
    void clientConnect(TCustomWinSocket *socket);
    void clientRead(TCustomWinSocket *socket);
    void clientDisconnect(TCustomWinSocket *socket);
    void connectionFailed(TCustomWinSocket *socket, TErrorEvent ErrorEvent, int &ErrorCode);
    void clientSilent();
    void gameEnded(TGameResult result);
    void finish();
    // A fresh game for the next client: the board empty, nothing thought.
    void newGame();

    TBotOptions m_options;
    std::uint32_t m_seed;
    TBrainPlayer *m_brain; // given to every game, when there is one
    TGameSettings ServerSettings;
    TServerSocket *ServerSocket1;
    TBotGame *game = nullptr;
    TCustomWinSocket *GameConnection = nullptr; // the accepted client of the game
    bool WaitName = false;                      // the next bytes from the client are its name
    bool heard = false;                         // a byte has come from the game's client
    std::string ClientName; // as much of the client's name as has arrived, in Windows-1251
    QTimer silence;         // from the connection to the client's first byte
    QTimer afterResult;     // from the result to the client's closing
    bool m_finished = false;
};
