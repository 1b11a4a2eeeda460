// Event-driven sockets for the game windows, on Qt's TCP classes.
//
// The windows' handlers take exactly one message per read event and open modal loops (a game
// window, a message box) from inside their handlers. Qt's sockets report readable bytes only
// when new ones arrive, and not at all to a readyRead slot that is still running. So this
// layer raises every event from a queued call of its own, never from inside a Qt socket
// signal; raises the read event again after each receive that leaves bytes unread; and keeps
// the closing of a connection back until every byte that arrived before it has been read.
//
// It holds at most ReadWindow unread bytes of a peer: past that the connection stops reading,
// and TCP holds the sender back, so a flood costs no memory.
#pragma once

#include "WireProtocol.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

class QHostInfo;
class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// Stage of the connection at which an error arose.
enum TErrorEvent
{
    eeReceive, // the standing connection failed
    eeConnect, // the connection attempt failed
    eeLookup   // the host name could not be looked up, or there was none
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
};

// Where the text of an error that left a handler goes, or of one that the layer raised itself:
// it never unwinds through Qt's frames. Until a report is set the text goes to stderr, which
// is all a program without windows has; the windows show it in a box.
using TErrorReport = std::function<void(const QString &Text)>;
// An empty report restores the one that writes to stderr.
void SetErrorReport(TErrorReport Report);

// Runs a handler and sends an error that escapes it to the report, as the event loop would
// show it. The layer's queued events run through it; so does every handler connected to a
// widget's signal, since Qt's GUI libraries are built without exception cleanups, and an error
// unwinding through a widget's signal would skip the guards on those frames (QAbstractButton's
// QPointer around clicked() is never released).
void RunHandler(const std::function<void()> &Handler);

// One connection: the server's accepted one or the client's.
//
// Its state, and the events it raises in each:
//
// | state    | meaning                                          | raises                      |
// |----------|--------------------------------------------------|-----------------------------|
// | Idle     | no connection (yet, or again, for the client)    | nothing                     |
// | Open     | the connection stands                            | Read while bytes are unread |
// | Draining | closed by the peer or after an error; bytes that | Read while bytes are unread,|
// |          | arrived before the close are still unread        | then Disconnect, once       |
// | Closed   | the closing has been reported                    | nothing                     |
//
// Idle -> Open when the connection is made; Open -> Draining when the peer closes, or when
// Error has been raised for a failure (the layer then closes the socket); Draining -> Closed
// with Disconnect; the client's next attempt takes any state back to Idle. Beside the state:
// a queued dispatch is pending (at most one), the last read event took nothing (so the next
// one waits for new bytes), and a failure waits to be raised.
class TCustomWinSocket : public QObject, public TByteSource
{
    Q_OBJECT

public:
    TCustomWinSocket(QTcpSocket *Socket, QObject *Owner);
    ~TCustomWinSocket() override;

    // Puts the bytes on the stream whole and in order; returns the count accepted.
    int SendBuf(const void *Buf, int Count);
    int SendText(const QByteArray &Text);

    bool Connected() const;
    QString RemoteAddress() const;
    void Close();

    // The unread bytes: at most ReadWindow.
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
    enum class TState
    {
        Idle,
        Open,
        Draining,
        Closed
    };

    // The connection stands: from now on its events are raised.
    void Establish();
    // Back to Idle, for the client's next attempt.
    void Reset();
    void BytesArrived();
    void PeerClosed();
    void SocketFailed();
    void AfterReceive();
    void Post();
    void Dispatch();

    QTcpSocket *socket;
    TState state = TState::Idle;
    bool posted = false;          // a Dispatch is queued
    bool waitingForBytes = false; // the last read event took nothing: wait for new bytes
    std::optional<int> pendingError;
    quint64 receives = 0;   // receive calls so far
    quint64 dispatches = 0; // dispatches begun so far
    int dispatchDepth = 0;  // dispatches of this connection on the stack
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
};

// The client's connection. It looks the host up and connects by itself, one address after
// the other, and only then hands the connected socket to Qt: Qt 6.4 tests a pending connect by
// calling connect() again, takes the ECONNRESET of a connection reset while it is being made
// for "still connecting", and its next test's connect() then opens a second connection on the
// same socket. Here a pending connect is judged once, by its SO_ERROR, and a reset is refused.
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

private slots:
    void LookedUp(const QHostInfo &Info);

private:
    // Starts connecting to the next address left, or reports the last failure.
    void ConnectNext();
    void ConnectEnded(quint64 Attempt);
    // The connect has succeeded: Qt takes the socket over, and the connection stands.
    void HandOver(int Descriptor);
    // Drops whatever the attempt under way holds: its lookup, its socket.
    void Abandon();
    // Raises OnError and, for a closed socket, OnDisconnect; an error that the handler left
    // non-zero is then reported by the layer itself.
    void ReportError(TErrorEvent ErrorEvent, int ErrorCode, bool ThenClosed);

    QString host;
    int port = 0;
    TCustomWinSocket *connection = nullptr;
    bool attempting = false;
    quint64 attempt = 0; // numbers the attempts, so a stale queued event is dropped
    int lookupId = -1;
    QList<QHostAddress> addresses; // still to be tried
    int lastError = SocketErrors::ConnectionRefused;
    int pendingDescriptor = -1; // the socket of a connect under way
    QSocketNotifier *pendingNotifier = nullptr;
};
