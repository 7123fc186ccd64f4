#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>

class QUdpSocket;

// The gateway transport's socket: one IPv4 binding whose datagrams are read on a listener thread of
// its own and handed to the receiver there. Bind, Unbind and Send may be called from any other
// thread; they run on the listener thread and wait for it.
class TUdpServer : public QObject {
public:
    using TReceiver = std::function<void(const QByteArray& datagram, const QHostAddress& sender)>;

    explicit TUdpServer(TReceiver receiver);
    ~TUdpServer() override;

    // Binds to local:port (port 0 picks a free one); error receives the reason of a failure.
    bool Bind(const QHostAddress& local, quint16 port, QString& error);
    void Unbind();
    bool Bound() const;
    quint16 LocalPort() const;
    bool Send(const QByteArray& datagram, const QHostAddress& to, quint16 port, QString& error);

private:
    void RunOnListener(const std::function<void()>& fn) const;
    void ReadPending();

    TReceiver FReceiver;
    QThread FThread;
    QObject* FContext = nullptr; // lives on the listener thread
    QUdpSocket* FSocket = nullptr;
};
