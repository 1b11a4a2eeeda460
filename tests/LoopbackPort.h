// A loopback port for the program under test to listen on, or to be refused at.
#pragma once

#include <QHostAddress>
#include <QTcpSocket>

// A port that nothing listens on, held while the object lives. A port probed and let go could
// be taken by a socket of another test running beside this one before the program listens on
// it, and the program then reports the port in use. Here a socket stays bound to the port
// (bound only, with the address reusable), so the system gives it to no other socket: neither a
// bind to port 0 nor the local end of a connection takes it. A listening socket whose address
// is reusable, as the program's is, still takes it; until one does, a connection is refused.
class TReservedPort
{
public:
    TReservedPort() { holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::ReuseAddressHint); }

    quint16 port() const { return holder.localPort(); }

private:
    QTcpSocket holder;
};
