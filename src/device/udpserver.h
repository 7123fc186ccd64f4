#pragma once

#include "platform/wakeup.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

// The gateway transport's socket: one IPv4 binding whose datagrams are handed to the receiver, one
// at a time. A listener thread reads them while nobody waits for them. A command waiting for its
// answer on the real clock reads them itself (the server is its wake-up's source), so an answer
// costs the command one wake-up, as a plain blocking read would, instead of the listener's and then
// its own. While commands wait, the listener leaves the socket to them and looks again every
// ListenerLookMs; a datagram that comes between two commands waits at most that long.
// Send puts the datagram straight into the socket from the calling thread. Bind and Unbind may be
// called from any thread; Unbind waits until no send or waiting read uses the socket.
class TUdpServer final : public TWakeUp::TSource {
public:
    using TReceiver = std::function<void(const QByteArray& datagram, const QHostAddress& sender)>;
    static constexpr int ListenerLookMs = 50;

    explicit TUdpServer(TReceiver receiver);
    ~TUdpServer();
    TUdpServer(const TUdpServer&) = delete;
    TUdpServer& operator=(const TUdpServer&) = delete;

    // Binds to local:port (port 0 picks a free one); error receives the reason of a failure.
    bool Bind(const QHostAddress& local, quint16 port, QString& error);
    void Unbind();
    bool Bound() const;
    quint16 LocalPort() const;
    bool Send(const QByteArray& datagram, const QHostAddress& to, quint16 port, QString& error);

    bool Await(int64_t ns, const TWakeUp& wake, uint64_t seen) override;

private:
    void UnbindLocked();
    void Listen(int fd, int stop);
    // Reads and hands on every datagram the socket holds now; the caller holds FReceiveMutex.
    void DrainLocked(int fd);

    TReceiver FReceiver;
    std::mutex FBindMutex;           // one Bind or Unbind at a time
    mutable std::shared_mutex FUse;  // shared: a send or a waiting read; unique: changing the binding
    int FFd = -1;
    int FStop = -1;                  // an event descriptor: signalled when the binding goes
    std::atomic<bool> FStopping{false};
    std::thread FListener;
    std::mutex FReceiveMutex;        // the datagrams are read and handed on one at a time
    std::vector<char> FBuffer;
    std::atomic<int> FWaiting{0};    // commands reading the socket in their waits now
};
