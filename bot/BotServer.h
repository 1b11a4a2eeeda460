// The bot as a serving copy: it listens, sends its record to the first client that connects
// and plays that client, as the server game window does.
#pragma once

#include "BotGame.h"
#include "BotOptions.h"
#include "SocketLayer.h"

#include <QObject>

#include <string>

class TBotServer : public QObject
{
    Q_OBJECT

public:
    // Brain, when given, decides the moves while it plays well.
    TBotServer(const TBotOptions &Options, std::uint32_t Seed, TBrainPlayer *Brain = nullptr,
               QObject *Owner = nullptr);

    // Starts listening on all local addresses; raises ESocketError when it cannot.
    void Start();

signals:
    // The run is over with this exit status.
    void Finished(int Status);

private:
    void ClientConnect(TCustomWinSocket *Socket);
    void ClientRead(TCustomWinSocket *Socket);
    void ClientDisconnect(TCustomWinSocket *Socket);
    void ConnectionFailed(TCustomWinSocket *Socket, TErrorEvent ErrorEvent, int &ErrorCode);
    void GameEnded(TGameResult Result);
    void Finish();

    int port;
    TGameSettings ServerSettings;
    TServerSocket *ServerSocket1;
    TBotGame *game;
    TCustomWinSocket *GameConnection = nullptr; // the accepted client of the game
    bool WaitName = false;                      // the next bytes from the client are its name
    std::string ClientName; // as much of the client's name as has arrived, in Windows-1251
    bool finished = false;
};
