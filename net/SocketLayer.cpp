#include "SocketLayer.h"

#include <QHostInfo>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

void WriteToStderr(const QString &Text)
{
    std::fprintf(stderr, "%s\n", Text.toUtf8().constData());
    std::fflush(stderr);
}

TErrorReport &CurrentReport()
{
    static TErrorReport report = WriteToStderr;
    return report;
}

int ErrorCodeOf(QAbstractSocket::SocketError Error)
{
    switch (Error) {
    case QAbstractSocket::HostNotFoundError:
        return SocketErrors::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return SocketErrors::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError:
        return SocketErrors::TimedOut;
    case QAbstractSocket::NetworkError:
        return SocketErrors::NetworkUnreachable;
    case QAbstractSocket::SocketAccessError:
        return SocketErrors::AccessDenied;
    case QAbstractSocket::AddressInUseError:
        return SocketErrors::AddressInUse;
    case QAbstractSocket::RemoteHostClosedError:
        return SocketErrors::ConnectionReset;
    default:
        return SocketErrors::Other;
    }
}

// The failure of a connect, from its errno. A connection reset while it is being made is
// refused: nothing took it, and no second attempt follows.
int ErrorCodeOfConnect(int Errno)
{
    switch (Errno) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
        return SocketErrors::ConnectionRefused;
    case ETIMEDOUT:
        return SocketErrors::TimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
        return SocketErrors::NetworkUnreachable;
    case EACCES:
    case EPERM:
        return SocketErrors::AccessDenied;
    default:
        return SocketErrors::Other;
    }
}

// Who met the error: the text names the port listened on, or the host connected to.
enum class TSide
{
    Listening,
    Connecting
};

// The layer's own report of an error that no handler took.
QString ErrorText(TSide Side, int ErrorCode, const QString &Host, int Port)
{
    if (Side == TSide::Listening) {
        QString reason;
        switch (ErrorCode) {
        case SocketErrors::AddressInUse:
            reason = QStringLiteral("порт уже занят другой программой");
            break;
        case SocketErrors::AccessDenied:
            reason = QStringLiteral("нет прав открыть этот порт");
            break;
        default:
            reason = QStringLiteral("ошибка сети (код %1)").arg(ErrorCode);
            break;
        }
        return QStringLiteral("Не удалось открыть порт %1 для игры: %2.").arg(Port).arg(reason);
    }
    switch (ErrorCode) {
    case SocketErrors::HostNotFound:
        return QStringLiteral("Компьютер \"%1\" не найден.").arg(Host);
    case SocketErrors::EmptyHost:
        return QStringLiteral("Не указан компьютер для подключения.");
    case SocketErrors::ConnectionRefused:
        return QStringLiteral("Компьютер \"%1\" отказал в подключении: на порту %2 игра не ждёт.")
            .arg(Host)
            .arg(Port);
    case SocketErrors::TimedOut:
        return QStringLiteral("Компьютер \"%1\" не отвечает.").arg(Host);
    case SocketErrors::NetworkUnreachable:
        return QStringLiteral("Сеть недоступна.");
    case SocketErrors::AccessDenied:
        return QStringLiteral("Нет доступа к сети.");
    case SocketErrors::ConnectionReset:
        return QStringLiteral("Соединение разорвано.");
    default:
        return QStringLiteral("Ошибка сети (код %1).").arg(ErrorCode);
    }
}

void CheckPort(int Port)
{
    if (Port < LowestPort || Port > HighestPort)
        throw ESocketError(
            QStringLiteral("Порт %1 недоступен: номер порта должен быть от %2 до %3.")
                .arg(Port)
                .arg(LowestPort)
                .arg(HighestPort));
}

// The socket address of Address and Port; its length, or 0 for an address of neither family.
socklen_t SocketAddress(const QHostAddress &Address, int Port, sockaddr_storage &Storage)
{
    std::memset(&Storage, 0, sizeof Storage);
    if (Address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto &ipv4 = reinterpret_cast<sockaddr_in &>(Storage);
        ipv4.sin_family = AF_INET;
        ipv4.sin_port = htons(static_cast<quint16>(Port));
        ipv4.sin_addr.s_addr = htonl(Address.toIPv4Address());
        return sizeof ipv4;
    }
    if (Address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto &ipv6 = reinterpret_cast<sockaddr_in6 &>(Storage);
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(static_cast<quint16>(Port));
        const Q_IPV6ADDR bytes = Address.toIPv6Address();
        std::memcpy(&ipv6.sin6_addr, bytes.c, sizeof bytes.c);
        const QString scope = Address.scopeId();
        bool numeric = false;
        const uint scopeNumber = scope.toUInt(&numeric);
        ipv6.sin6_scope_id = numeric ? scopeNumber : if_nametoindex(scope.toLatin1().constData());
        return sizeof ipv6;
    }
    return 0;
}

} // namespace

ESocketError::ESocketError(const QString &Message) : std::runtime_error(Message.toStdString()) {}

void SetErrorReport(TErrorReport Report)
{
    CurrentReport() = Report ? std::move(Report) : TErrorReport(WriteToStderr);
}

void RunHandler(const std::function<void()> &Handler)
{
    try {
        Handler();
    } catch (const std::exception &error) {
        CurrentReport()(QString::fromUtf8(error.what()));
    } catch (...) {
        CurrentReport()(QStringLiteral("Неизвестная ошибка."));
    }
}

// ---------------------------------------------------------------------------------------------

TCustomWinSocket::TCustomWinSocket(QTcpSocket *Socket, QObject *Owner)
    : QObject(Owner), socket(Socket)
{
    socket->setParent(this);
    // Qt reads no further from the system while this many bytes are unread; the system's
    // buffer then fills, and TCP's window holds the sender back.
    socket->setReadBufferSize(static_cast<qint64>(ReadWindow));
    connect(socket, &QTcpSocket::readyRead, this, &TCustomWinSocket::BytesArrived);
    connect(socket, &QTcpSocket::disconnected, this, &TCustomWinSocket::PeerClosed);
    connect(socket, &QTcpSocket::errorOccurred, this, &TCustomWinSocket::SocketFailed);
}

TCustomWinSocket::~TCustomWinSocket()
{
    // Nothing of this connection may reach a handler while it goes.
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->flush(); // what a handler sent last still leaves before the close
    socket->abort();
}

int TCustomWinSocket::SendBuf(const void *Buf, int Count)
{
    if (socket->state() != QAbstractSocket::ConnectedState || Count <= 0)
        return 0;
    const qint64 written = socket->write(static_cast<const char *>(Buf), Count);
    return written < 0 ? 0 : static_cast<int>(written);
}

int TCustomWinSocket::SendText(const QByteArray &Text)
{
    return SendBuf(Text.constData(), static_cast<int>(Text.size()));
}

bool TCustomWinSocket::Connected() const
{
    return state == TState::Open && socket->state() == QAbstractSocket::ConnectedState;
}

QString TCustomWinSocket::RemoteAddress() const
{
    return socket->peerAddress().toString();
}

void TCustomWinSocket::Close()
{
    socket->abort();
}

std::size_t TCustomWinSocket::Available() const
{
    return static_cast<std::size_t>(socket->bytesAvailable());
}

std::size_t TCustomWinSocket::Peek(std::uint8_t *Buf, std::size_t Count) const
{
    const qint64 seen = socket->peek(reinterpret_cast<char *>(Buf), static_cast<qint64>(Count));
    return seen < 0 ? 0 : static_cast<std::size_t>(seen);
}

std::size_t TCustomWinSocket::Receive(std::uint8_t *Buf, std::size_t Count)
{
    qint64 taken = 0;
    if (Count > 0)
        taken = socket->read(reinterpret_cast<char *>(Buf), static_cast<qint64>(Count));
    AfterReceive();
    return taken < 0 ? 0 : static_cast<std::size_t>(taken);
}

void TCustomWinSocket::Establish()
{
    state = TState::Open;
    waitingForBytes = false;
    if (socket->bytesAvailable() > 0)
        Post();
}

void TCustomWinSocket::Reset()
{
    state = TState::Idle;
    socket->abort();
    waitingForBytes = false;
    pendingError.reset();
}

void TCustomWinSocket::BytesArrived()
{
    waitingForBytes = false;
    Post();
}

void TCustomWinSocket::PeerClosed()
{
    if (state != TState::Open)
        return;
    state = TState::Draining;
    Post();
}

void TCustomWinSocket::SocketFailed()
{
    // The closing by the peer is no error of ours: disconnected() reports it.
    if (state != TState::Open || socket->error() == QAbstractSocket::RemoteHostClosedError)
        return;
    pendingError = ErrorCodeOf(socket->error());
    Post();
}

void TCustomWinSocket::AfterReceive()
{
    ++receives;
    waitingForBytes = false;
    // The next read event is queued before the handler goes on, so that a modal loop which
    // the handler opens dispatches it.
    if (socket->bytesAvailable() > 0 || state == TState::Draining)
        Post();
}

void TCustomWinSocket::Post()
{
    if (posted)
        return;
    posted = true;
    QMetaObject::invokeMethod(
        this, [this] { RunHandler([this] { Dispatch(); }); }, Qt::QueuedConnection);
}

void TCustomWinSocket::Dispatch()
{
    posted = false;
    ++dispatches;
    if (state != TState::Open && state != TState::Draining)
        return;
    struct TDepth
    {
        int &depth;
        explicit TDepth(int &Depth) : depth(Depth) { ++depth; }
        ~TDepth() { --depth; }
    } depth(dispatchDepth);

    if (pendingError) {
        int errorCode = *pendingError;
        pendingError.reset();
        const QString peer = RemoteAddress();
        const int peerPort = socket->peerPort();
        emit Error(this, eeReceive, errorCode);
        socket->abort(); // a failed connection is closed, and its closing reported next
        if (errorCode != 0)
            throw ESocketError(ErrorText(TSide::Connecting, errorCode, peer, peerPort));
        return;
    }
    // Read events follow one another here while each takes a message: a dropped move costs no
    // trip through the event queue. The one queued for a modal loop stays queued; once a
    // nested loop has dispatched it, or after a window's worth, the queue takes over again.
    for (std::size_t events = 0; socket->bytesAvailable() > 0 && !waitingForBytes; ++events) {
        const quint64 before = receives;
        const quint64 dispatched = dispatches;
        emit Read(this);
        if (receives == before) {
            // Less than a whole message: wait for the rest, or report the closing.
            waitingForBytes = true;
            if (state == TState::Draining)
                Post();
            return;
        }
        if (dispatches != dispatched || !posted || events + 1 >= ReadWindow)
            return;
    }
    if (state == TState::Draining) {
        state = TState::Closed;
        emit Disconnect(this);
    }
}

// ---------------------------------------------------------------------------------------------

TServerSocket::TServerSocket(QObject *Owner) : QObject(Owner) {}

TServerSocket::~TServerSocket()
{
    connections.clear();
    // Every connection, the closed ones too, is a child; each drops its signals as it goes.
    qDeleteAll(findChildren<TCustomWinSocket *>(Qt::FindDirectChildrenOnly));
    delete server;
}

bool TServerSocket::Active() const
{
    return server && server->isListening();
}

void TServerSocket::Open()
{
    if (Active())
        return;
    CheckPort(port);
    auto *listener = new QTcpServer(this);
    // Any listens on IPv4 and, where the machine has it, IPv6.
    if (!listener->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        const int errorCode = ErrorCodeOf(listener->serverError());
        delete listener;
        throw ESocketError(ErrorText(TSide::Listening, errorCode, QString(), port));
    }
    server = listener;
    connect(server, &QTcpServer::newConnection, this, &TServerSocket::Accept);
}

void TServerSocket::Close()
{
    delete server;
    server = nullptr;
}

int TServerSocket::ActiveConnections() const
{
    return static_cast<int>(connections.size());
}

TCustomWinSocket *TServerSocket::Connections(int Index) const
{
    return Index >= 0 && Index < connections.size() ? connections[Index] : nullptr;
}

void TServerSocket::Accept()
{
    // Every pending connection is taken and wired before any handler runs: a handler may open
    // a modal loop, and newConnection is emitted again inside it.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        auto *connection = new TCustomWinSocket(socket, this);
        connections.append(connection);
        connect(connection, &TCustomWinSocket::Read, this, &TServerSocket::OnClientRead);
        connect(connection, &TCustomWinSocket::Disconnect, this, [this](TCustomWinSocket *Socket) {
            emit OnClientDisconnect(Socket);
            Forget(Socket);
        });
        connection->Establish();
        QMetaObject::invokeMethod(
            connection, [this, connection] { emit OnClientConnect(connection); },
            Qt::QueuedConnection);
    }
}

void TServerSocket::Forget(TCustomWinSocket *Socket)
{
    connections.removeOne(Socket);
    // Only the dispatch that reported the closing is on the stack: the connection can go once
    // it returns. One still further up the stack stays a child of this server socket, and
    // goes with it.
    if (Socket->dispatchDepth == 1)
        Socket->deleteLater();
}

// ---------------------------------------------------------------------------------------------

TClientSocket::TClientSocket(QObject *Owner) : QObject(Owner)
{
    connection = new TCustomWinSocket(new QTcpSocket, this);
    connect(connection, &TCustomWinSocket::Read, this, &TClientSocket::OnRead);
    connect(connection, &TCustomWinSocket::Disconnect, this, &TClientSocket::OnDisconnect);
    connect(connection, &TCustomWinSocket::Error, this, &TClientSocket::OnError);
}

TClientSocket::~TClientSocket()
{
    Abandon();
    delete connection;
}

void TClientSocket::Open()
{
    // A standing connection is kept: the server has accepted it and its record is on the way.
    if (connection->Connected())
        return;
    CheckPort(port);
    ++attempt; // whatever an earlier attempt still reports is dropped
    attempting = false;
    Abandon();
    connection->Reset();
    if (host.isEmpty()) {
        // Reported while the activation still runs, then the socket is closed.
        ReportError(eeLookup, SocketErrors::EmptyHost, true);
        return;
    }
    attempting = true;
    lastError = SocketErrors::ConnectionRefused;
    // The outcome comes as a queued event, for an address as for a name. (The lookup is asked
    // for by the slot's name: in Qt 6.4 an aborted lookup leaks the functor of the other form.)
    const QHostAddress address(host);
    if (address.isNull()) {
        lookupId = QHostInfo::lookupHost(host, this, SLOT(LookedUp(QHostInfo)));
        return;
    }
    addresses = {address};
    const quint64 current = attempt;
    QMetaObject::invokeMethod(
        this,
        [this, current] {
            if (current == attempt && attempting)
                ConnectNext();
        },
        Qt::QueuedConnection);
}

void TClientSocket::Close()
{
    ++attempt;
    attempting = false;
    Abandon();
    connection->Close();
}

bool TClientSocket::Active() const
{
    return attempting || connection->Connected();
}

bool TClientSocket::Connected() const
{
    return connection->Connected();
}

void TClientSocket::LookedUp(const QHostInfo &Info)
{
    if (!attempting || Info.lookupId() != lookupId)
        return;
    lookupId = -1;
    addresses = Info.addresses();
    if (Info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        // A failed lookup closes the socket, which is reported; a failed connect is not.
        attempting = false;
        RunHandler([this] { ReportError(eeLookup, SocketErrors::HostNotFound, true); });
        return;
    }
    ConnectNext();
}

void TClientSocket::ConnectNext()
{
    while (!addresses.isEmpty()) {
        sockaddr_storage address;
        const socklen_t length = SocketAddress(addresses.takeFirst(), port, address);
        if (length == 0)
            continue;
        const int descriptor =
            ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (descriptor < 0) {
            lastError = ErrorCodeOfConnect(errno);
            continue;
        }
        if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
            HandOver(descriptor);
            return;
        }
        if (errno == EINPROGRESS) {
            pendingDescriptor = descriptor;
            pendingNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
            // Writable: the connect has ended, one way or the other. It is judged from a queued
            // call, never inside the notifier's own signal, which the judging may delete.
            const quint64 current = attempt;
            connect(pendingNotifier, &QSocketNotifier::activated, this, [this, current] {
                pendingNotifier->setEnabled(false);
                QMetaObject::invokeMethod(
                    this, [this, current] { ConnectEnded(current); }, Qt::QueuedConnection);
            });
            return;
        }
        lastError = ErrorCodeOfConnect(errno);
        ::close(descriptor);
    }
    attempting = false;
    RunHandler([this] { ReportError(eeConnect, lastError, false); });
}

void TClientSocket::ConnectEnded(quint64 Attempt)
{
    if (Attempt != attempt || pendingDescriptor < 0)
        return;
    delete std::exchange(pendingNotifier, nullptr);
    const int descriptor = std::exchange(pendingDescriptor, -1);
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error == 0) {
        HandOver(descriptor);
        return;
    }
    lastError = ErrorCodeOfConnect(error);
    ::close(descriptor);
    ConnectNext();
}

void TClientSocket::HandOver(int Descriptor)
{
    if (!connection->socket->setSocketDescriptor(Descriptor, QAbstractSocket::ConnectedState)) {
        ::close(Descriptor);
        lastError = SocketErrors::Other;
        ConnectNext();
        return;
    }
    attempting = false;
    connection->Establish();
    const quint64 current = attempt;
    QMetaObject::invokeMethod(
        this,
        [this, current] {
            if (current == attempt && connection->Connected())
                emit OnConnect(connection);
        },
        Qt::QueuedConnection);
}

void TClientSocket::Abandon()
{
    if (lookupId >= 0)
        QHostInfo::abortHostLookup(lookupId);
    lookupId = -1;
    addresses.clear();
    delete std::exchange(pendingNotifier, nullptr);
    if (pendingDescriptor >= 0)
        ::close(std::exchange(pendingDescriptor, -1));
}

void TClientSocket::ReportError(TErrorEvent ErrorEvent, int ErrorCode, bool ThenClosed)
{
    const int reported = ErrorCode;
    emit OnError(connection, ErrorEvent, ErrorCode);
    if (ThenClosed)
        emit OnDisconnect(connection);
    if (ErrorCode != 0)
        throw ESocketError(ErrorText(TSide::Connecting, reported, host, port));
}
