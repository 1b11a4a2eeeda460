#include "SocketLayer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <exception>
#include <utility>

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

// Runs one of the layer's queued events: an error that escapes it goes to the report, since
// nothing above a queued call may catch it and Qt's own frames must not be unwound.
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

// The layer's own report of an error that no handler took.
QString ErrorText(int ErrorCode, const QString &Host, int Port)
{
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

} // namespace

ESocketError::ESocketError(const QString &Message) : std::runtime_error(Message.toStdString()) {}

void SetErrorReport(TErrorReport Report)
{
    CurrentReport() = Report ? std::move(Report) : TErrorReport(WriteToStderr);
}

// ---------------------------------------------------------------------------------------------

TCustomWinSocket::TCustomWinSocket(QTcpSocket *Socket, QObject *Owner)
    : QObject(Owner), socket(Socket)
{
    socket->setParent(this);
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

int TCustomWinSocket::ReceiveBuf(void *Buf, int Count)
{
    return static_cast<int>(
        Receive(static_cast<std::uint8_t *>(Buf), static_cast<std::size_t>(std::max(Count, 0))));
}

QByteArray TCustomWinSocket::ReceiveText()
{
    const QByteArray text = socket->readAll();
    AfterReceive();
    return text;
}

int TCustomWinSocket::ReceiveLength() const
{
    return static_cast<int>(std::min<qint64>(socket->bytesAvailable(), INT_MAX));
}

bool TCustomWinSocket::Connected() const
{
    return established && socket->state() == QAbstractSocket::ConnectedState;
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
    established = true;
    closed = false;
    closeReported = false;
    waitingForBytes = false;
    if (socket->bytesAvailable() > 0)
        Post();
}

void TCustomWinSocket::Reset()
{
    established = false;
    socket->abort();
    closed = false;
    closeReported = false;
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
    if (!established)
        return;
    closed = true;
    Post();
}

void TCustomWinSocket::SocketFailed()
{
    // The closing by the peer is no error of ours: disconnected() reports it.
    if (!established || socket->error() == QAbstractSocket::RemoteHostClosedError)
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
    if (socket->bytesAvailable() > 0 || closed)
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
    if (!established || closeReported)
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
            throw ESocketError(ErrorText(errorCode, peer, peerPort));
        return;
    }
    if (socket->bytesAvailable() > 0 && !waitingForBytes) {
        const quint64 before = receives;
        emit Read(this);
        if (receives == before) {
            // Less than a whole message: wait for the rest, or report the closing.
            waitingForBytes = true;
            if (closed)
                Post();
        }
        return;
    }
    if (closed) {
        closeReported = true;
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
        QString reason;
        switch (listener->serverError()) {
        case QAbstractSocket::AddressInUseError:
            reason = QStringLiteral("порт уже занят другой программой");
            break;
        case QAbstractSocket::SocketAccessError:
            reason = QStringLiteral("нет прав открыть этот порт");
            break;
        default:
            reason = listener->errorString();
            break;
        }
        delete listener;
        throw ESocketError(
            QStringLiteral("Не удалось открыть порт %1 для игры: %2.").arg(port).arg(reason));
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
    // it returns. One still further up the stack keeps it until the server socket goes.
    if (Socket->dispatchDepth == 1)
        Socket->deleteLater();
    else
        retired.append(Socket);
}

// ---------------------------------------------------------------------------------------------

TClientSocket::TClientSocket(QObject *Owner) : QObject(Owner)
{
    auto *socket = new QTcpSocket;
    connection = new TCustomWinSocket(socket, this);
    // All signals are connected before any connectToHost: for an address some of them are
    // emitted inside it.
    connect(socket, &QTcpSocket::connected, this, &TClientSocket::SocketConnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &TClientSocket::AttemptFailed);
    connect(connection, &TCustomWinSocket::Read, this, &TClientSocket::OnRead);
    connect(connection, &TCustomWinSocket::Disconnect, this, &TClientSocket::OnDisconnect);
    connect(connection, &TCustomWinSocket::Error, this, &TClientSocket::OnError);
}

TClientSocket::~TClientSocket()
{
    connection->socket->disconnect(this);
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
    connection->Reset();
    if (host.isEmpty()) {
        // Reported while the activation still runs, then the socket is closed.
        ReportError(eeLookup, SocketErrors::EmptyHost, true);
        return;
    }
    attempting = true;
    connection->socket->connectToHost(host, static_cast<quint16>(port));
}

void TClientSocket::Close()
{
    ++attempt;
    attempting = false;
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

void TClientSocket::SocketConnected()
{
    if (!attempting)
        return;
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

void TClientSocket::AttemptFailed(QAbstractSocket::SocketError Error)
{
    if (!attempting)
        return; // an error of the standing connection: the connection reports it
    attempting = false;
    const quint64 current = attempt;
    QMetaObject::invokeMethod(
        this,
        [this, current, Error] {
            if (current != attempt)
                return;
            // A failed lookup closes the socket, which is reported; a failed connect is not.
            RunHandler([this, Error] {
                if (Error == QAbstractSocket::HostNotFoundError)
                    ReportError(eeLookup, SocketErrors::HostNotFound, true);
                else
                    ReportError(eeConnect, ErrorCodeOf(Error), false);
            });
        },
        Qt::QueuedConnection);
}

void TClientSocket::ReportError(TErrorEvent ErrorEvent, int ErrorCode, bool ThenClosed)
{
    const int reported = ErrorCode;
    emit OnError(connection, ErrorEvent, ErrorCode);
    if (ThenClosed)
        emit OnDisconnect(connection);
    if (ErrorCode != 0)
        throw ESocketError(ErrorText(reported, host, port));
}
