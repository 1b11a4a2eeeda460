// Event-driven sockets for the game windows, on Qt's TCP classes.
//
// The windows' handlers take exactly one message per read event and open modal loops (a game
// window, a message box) from inside their handlers. Qt's sockets report readable bytes only
// when new ones arrive, and not at all to a readyRead slot that is still running. So this
// layer raises every event from a queued call of its own, never from inside a Qt socket
// signal; raises the read event again after each receive that leaves bytes unread; and keeps
// the closing of a connection back until every byte that arrived before it has been read.
#pragma once

#include "WireProtocol.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class QTcpServer;
class QTcpSocket;

// Stage of the connection at which an error arose.
enum TErrorEvent
{
    eeGeneral,
    eeSend,
    eeReceive,
    eeConnect,
    eeDisconnect,
    eeAccept,
    eeLookup
};

// Error codes, in the Windows Sockets numbering that the game windows know.
namespace SocketErrors {
inline constexpr int HostNotFound = 11001;
inline constexpr int EmptyHost = 1110;
inline constexpr int AccessDenied = 10013;
inline constexpr int AddressInUse = 10048;
inline constexpr int NetworkUnreachable = 10051;
inline constexpr int ConnectionReset = 10054;
inline constexpr int TimedOut = 10060;
inline constexpr int ConnectionRefused = 10061;
inline constexpr int Other = 10022;
} // namespace SocketErrors

// An error that the socket layer reports itself: it leaves the call that met it, and the
// layer's own queued events show it as the event loop shows an escaped error.
class ESocketError : public std::runtime_error
{
public:
    explicit ESocketError(const QString &Message);
    QString Message() const { return QString::fromUtf8(what()); }
};

// Where the layer's queued events send the text of an error that left a handler, or that the
// layer raised itself: it never unwinds through Qt's frames. Until a report is set the text
// goes to stderr, which is all a program without windows has; the windows show it in a box.
using TErrorReport = std::function<void(const QString &Text)>;
// An empty report restores the one that writes to stderr.
void SetErrorReport(TErrorReport Report);

// One connection: the server's accepted one or the client's.
class TCustomWinSocket : public QObject, public TByteSource
{
    Q_OBJECT

public:
    TCustomWinSocket(QTcpSocket *Socket, QObject *Owner);
    ~TCustomWinSocket() override;

    // Puts the bytes on the stream whole and in order; returns the count accepted.
    int SendBuf(const void *Buf, int Count);
    int SendText(const QByteArray &Text);
    // Copies up to Count arrived bytes; returns the count copied.
    int ReceiveBuf(void *Buf, int Count);
    // Every arrived byte not read yet.
    QByteArray ReceiveText();
    int ReceiveLength() const;

    bool Connected() const;
    QString RemoteAddress() const;
    void Close();

    std::size_t Available() const override;
    std::size_t Peek(std::uint8_t *Buf, std::size_t Count) const override;
    std::size_t Receive(std::uint8_t *Buf, std::size_t Count) override;

signals:
    void Read(TCustomWinSocket *Socket);
    void Disconnect(TCustomWinSocket *Socket);
    void Error(TCustomWinSocket *Socket, TErrorEvent ErrorEvent, int &ErrorCode);

private:
    friend class TServerSocket;
    friend class TClientSocket;
    // The connection stands: from now on its events are raised.
    void Establish();
    // Back to no connection, for the client's next attempt.
    void Reset();
    void BytesArrived();
    void PeerClosed();
    void SocketFailed();
    void AfterReceive();
    void Post();
    void Dispatch();

    QTcpSocket *socket;
    bool established = false;
    bool posted = false;          // a Dispatch is queued
    bool waitingForBytes = false; // the last read event took nothing: wait for new bytes
    bool closed = false;          // the connection has closed; reported once drained
    bool closeReported = false;
    std::optional<int> pendingError;
    quint64 receives = 0;  // receive calls so far
    int dispatchDepth = 0; // dispatches of this connection on the stack
};

class TServerSocket : public QObject
{
    Q_OBJECT

public:
    explicit TServerSocket(QObject *Owner);
    ~TServerSocket() override;

    int Port() const { return port; }
    void SetPort(int Value) { port = Value; }
    bool Active() const;
    // Starts listening on all local addresses; raises ESocketError when it cannot.
    void Open();
    void Close();

    // The open connections in the order of acceptance; entry 0 is the first client.
    int ActiveConnections() const;
    TCustomWinSocket *Connections(int Index) const;

signals:
    void OnClientConnect(TCustomWinSocket *Socket);
    void OnClientRead(TCustomWinSocket *Socket);
    void OnClientDisconnect(TCustomWinSocket *Socket);

private:
    void Accept();
    void Forget(TCustomWinSocket *Socket);

    QTcpServer *server = nullptr;
    int port = 0;
    QList<TCustomWinSocket *> connections;
    QList<TCustomWinSocket *> retired; // closed, but still on the stack when they closed
};

class TClientSocket : public QObject
{
    Q_OBJECT

public:
    explicit TClientSocket(QObject *Owner);
    ~TClientSocket() override;

    QString Host() const { return host; }
    void SetHost(const QString &Value) { host = Value; }
    int Port() const { return port; }
    void SetPort(int Value) { port = Value; }

    // Starts the connection attempt and returns at once; the outcome arrives as OnConnect or
    // OnError. An empty host is reported through OnError (1110), then OnDisconnect, before
    // Open returns.
    void Open();
    void Close();
    // A connection attempt is under way or the connection stands.
    bool Active() const;
    bool Connected() const;
    TCustomWinSocket *Socket() const { return connection; }

signals:
    void OnConnect(TCustomWinSocket *Socket);
    void OnRead(TCustomWinSocket *Socket);
    void OnDisconnect(TCustomWinSocket *Socket);
    // A handler that sets ErrorCode to 0 stops the layer's own report of the error.
    void OnError(TCustomWinSocket *Socket, TErrorEvent ErrorEvent, int &ErrorCode);

private:
    void SocketConnected();
    void AttemptFailed(QAbstractSocket::SocketError Error);
    // Raises OnError and, for a closed socket, OnDisconnect; an error that the handler left
    // non-zero is then reported by the layer itself.
    void ReportError(TErrorEvent ErrorEvent, int ErrorCode, bool ThenClosed);

    QString host;
    int port = 0;
    TCustomWinSocket *connection = nullptr;
    bool attempting = false;
    quint64 attempt = 0; // numbers the attempts, so a stale queued event is dropped
};
