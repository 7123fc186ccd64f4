#include "device/udpserver.h"

#include <QScopeGuard>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Larger than any datagram IPv4 can carry.
constexpr int UdpLargestDatagram = 65536;

int CopyDescriptor(qintptr fd) {
    return ::fcntl(int(fd), F_DUPFD_CLOEXEC, 0);
}

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TUdpServer::TUdpServer(TReceiver receiver) : FReceiver(std::move(receiver)) {}

TUdpServer::~TUdpServer() {
    Unbind();
}

bool TUdpServer::Bind(const QHostAddress& local, quint16 port, QString& error) {
    std::lock_guard bind(FBindMutex);
    UnbindLocked();
    int fd;
    {
        // Qt's socket binds (with the options it sets, broadcasting among them) and names a failure;
        // the binding lives on in a copy of its descriptor when it closes its own.
        QUdpSocket socket;
        if (!socket.bind(local, port)) {
            error = socket.errorString();
            return false;
        }
        fd = CopyDescriptor(socket.socketDescriptor());
        if (fd < 0) {
            error = SystemError();
            return false;
        }
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        error = SystemError();
        ::close(fd);
        return false;
    }
    {
        std::unique_lock use(FUse);
        FFd = fd;
        FStop = stop;
        FStopping.store(false);
    }
    FListener = std::thread([this, fd, stop] { Listen(fd, stop); });
    pthread_setname_np(FListener.native_handle(), "UDP listener");
    return true;
}

void TUdpServer::Unbind() {
    std::lock_guard bind(FBindMutex);
    UnbindLocked();
}

void TUdpServer::UnbindLocked() {
    if (!FListener.joinable())
        return;
    // Wakes the listener and every waiting read; new waiting reads see the flag and sleep instead.
    FStopping.store(true);
    const uint64_t one = 1;
    while (::write(FStop, &one, sizeof one) < 0 && errno == EINTR) {
    }
    FListener.join();
    std::unique_lock use(FUse);
    ::close(FFd);
    ::close(FStop);
    FFd = FStop = -1;
}

bool TUdpServer::Bound() const {
    std::shared_lock use(FUse);
    return FFd >= 0;
}

quint16 TUdpServer::LocalPort() const {
    std::shared_lock use(FUse);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (FFd < 0 || ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET)
        return 0;
    return ntohs(a.sin_port);
}

bool TUdpServer::Send(const QByteArray& datagram, const QHostAddress& to, quint16 port, QString& error) {
    std::shared_lock use(FUse);
    if (FFd < 0) {
        error = QStringLiteral("Socket is not bound");
        return false;
    }
    bool v4 = false;
    const quint32 address = to.toIPv4Address(&v4);
    if (v4) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(address);
        a.sin_port = htons(port);
        ssize_t n;
        do
            n = ::sendto(FFd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&a),
                         sizeof a);
        while (n < 0 && errno == EINTR);
        if (n == datagram.size())
            return true;
    }
    // Nothing went out (a datagram goes whole or not at all): Qt's socket, on a copy of the
    // descriptor, tries once more and names the error as it names it everywhere else.
    QUdpSocket socket;
    const int copy = CopyDescriptor(FFd);
    if (copy < 0 || !socket.setSocketDescriptor(copy, QAbstractSocket::BoundState)) {
        error = copy < 0 ? SystemError() : socket.errorString();
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    if (socket.writeDatagram(datagram, to, port) == datagram.size())
        return true;
    error = socket.errorString();
    return false;
}

void TUdpServer::Listen(int fd, int stop) {
    for (;;) {
        // While commands read the socket in their waits, only the stop and the time are watched.
        const bool waiting = FWaiting.load() > 0;
        pollfd p[2] = {{stop, POLLIN, 0}, {fd, POLLIN, 0}};
        const int n = ::poll(p, waiting ? 1 : 2, waiting ? ListenerLookMs : -1);
        if (FStopping.load())
            return;
        if (n <= 0 || waiting || !(p[1].revents & (POLLIN | POLLERR)))
            continue;
        std::lock_guard lock(FReceiveMutex);
        // A command that began to wait meanwhile reads the datagram itself.
        if (FWaiting.load() == 0)
            DrainLocked(fd);
    }
}

bool TUdpServer::Await(int64_t ns, const TWakeUp& wake, uint64_t seen) {
    std::shared_lock use(FUse, std::try_to_lock);
    if (!use.owns_lock() || FFd < 0 || FStopping.load())
        return false;
    FWaiting.fetch_add(1);
    const auto leave = qScopeGuard([this] { FWaiting.fetch_sub(1); });
    {
        // The listener may be handing a datagram on that it read before this wait began; once it
        // is done it leaves the socket to this wait.
        std::lock_guard lock(FReceiveMutex);
        if (wake.SignalledSince(seen))
            return true;
    }
    pollfd p[2] = {{FFd, POLLIN, 0}, {FStop, POLLIN, 0}};
    const timespec t{time_t(ns / 1000000000), long(ns % 1000000000)};
    if (::ppoll(p, 2, &t, nullptr) > 0 && (p[0].revents & (POLLIN | POLLERR))) {
        std::lock_guard lock(FReceiveMutex);
        DrainLocked(FFd);
    }
    return true;
}

void TUdpServer::DrainLocked(int fd) {
    FBuffer.resize(UdpLargestDatagram);
    for (int errors = 0; errors < 8;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = ::recvfrom(fd, FBuffer.data(), FBuffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            if (errno != EINTR) {
                // An error the socket reports once (an earlier send's refusal): take it and read on.
                int pending = 0;
                socklen_t size = sizeof pending;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size);
                ++errors;
            }
            continue;
        }
        const QHostAddress sender =
            from.sin_family == AF_INET ? QHostAddress(quint32(ntohl(from.sin_addr.s_addr))) : QHostAddress();
        if (FReceiver)
            FReceiver(QByteArray(FBuffer.data(), int(n)), sender);
    }
}
