#pragma once

#include "device/workerthread.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>

class QUdpSocket;

// The gateway transport's socket: one IPv4 binding whose datagrams are read on a listener thread of
// its own and handed to the receiver there. Bind, Unbind and Send may be called from any other
// thread; they run on the listener thread and wait for it.
class TUdpServer {
public:
    using TReceiver = std::function<void(const QByteArray& datagram, const QHostAddress& sender)>;

    explicit TUdpServer(TReceiver receiver);
    ~TUdpServer();

    // Binds to local:port (port 0 picks a free one); error receives the reason of a failure.
    bool Bind(const QHostAddress& local, quint16 port, QString& error);
    void Unbind();
    bool Bound() const;
    quint16 LocalPort() const;
    bool Send(const QByteArray& datagram, const QHostAddress& to, quint16 port, QString& error);

private:
    void ReadPending();

    TReceiver FReceiver;
    TWorkerThread FWorker{QStringLiteral("UDP listener")};
    QUdpSocket* FSocket = nullptr;
};
