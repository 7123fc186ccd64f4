#pragma once

#include "device/workerthread.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <mutex>

class QUdpSocket;

// The gateway transport's socket: one IPv4 binding whose datagrams are read on a listener thread of
// its own and handed to the receiver there. Bind and Unbind may be called from any other thread; they
// run on the listener thread and wait for it. Send puts the datagram straight into the socket from
// the calling thread, so a request costs no hop to the listener and back; only a datagram the
// socket cannot take at once goes through the listener's socket.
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
    // Forgets the descriptor before the listener frees the socket, so no send reaches a closed (or
    // reused) descriptor.
    void ForgetDescriptor();

    TReceiver FReceiver;
    TWorkerThread FWorker{QStringLiteral("UDP listener")};
    QUdpSocket* FSocket = nullptr;
    std::mutex FSendMutex; // the descriptor; held through a direct send
    int FFd = -1;
};
