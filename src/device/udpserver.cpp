#include "device/udpserver.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>

TUdpServer::TUdpServer(TReceiver receiver) : FReceiver(std::move(receiver)) {}

TUdpServer::~TUdpServer() {
    Unbind();
}

bool TUdpServer::Bind(const QHostAddress& local, quint16 port, QString& error) {
    bool ok = false;
    ForgetDescriptor(); // a bound socket is freed below
    FWorker.Run([&] {
        delete FSocket;
        FSocket = new QUdpSocket(FWorker.Context());
        ok = FSocket->bind(local, port);
        if (!ok) {
            error = FSocket->errorString();
            delete FSocket;
            FSocket = nullptr;
            return;
        }
        QObject::connect(FSocket, &QUdpSocket::readyRead, FWorker.Context(), [this] { ReadPending(); });
        std::lock_guard lock(FSendMutex);
        FFd = int(FSocket->socketDescriptor());
    });
    return ok;
}

void TUdpServer::ForgetDescriptor() {
    std::lock_guard lock(FSendMutex);
    FFd = -1;
}

void TUdpServer::Unbind() {
    ForgetDescriptor();
    FWorker.Run([this] {
        delete FSocket;
        FSocket = nullptr;
    });
}

bool TUdpServer::Bound() const {
    bool bound = false;
    FWorker.Run([&] { bound = FSocket != nullptr; });
    return bound;
}

quint16 TUdpServer::LocalPort() const {
    quint16 port = 0;
    FWorker.Run([&] { port = FSocket ? FSocket->localPort() : 0; });
    return port;
}

bool TUdpServer::Send(const QByteArray& datagram, const QHostAddress& to, quint16 port, QString& error) {
    bool v4 = false;
    const quint32 address = to.toIPv4Address(&v4);
    if (v4) {
        std::lock_guard lock(FSendMutex);
        if (FFd >= 0) {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(address);
            a.sin_port = htons(port);
            ssize_t n;
            do
                n = ::sendto(FFd, datagram.constData(), size_t(datagram.size()), 0,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
            while (n < 0 && errno == EINTR);
            if (n == datagram.size())
                return true;
            // Nothing went out (a datagram goes whole or not at all): a full send buffer or an error
            // is left to the socket's own send below, which waits for room or names the error.
        }
    }
    bool ok = false;
    FWorker.Run([&] {
        if (!FSocket) {
            error = QStringLiteral("Socket is not bound");
            return;
        }
        ok = FSocket->writeDatagram(datagram, to, port) == datagram.size();
        if (!ok)
            error = FSocket->errorString();
    });
    return ok;
}

void TUdpServer::ReadPending() {
    while (FSocket && FSocket->hasPendingDatagrams()) {
        const QNetworkDatagram d = FSocket->receiveDatagram();
        if (d.isValid() && FReceiver)
            FReceiver(d.data(), d.senderAddress());
    }
}
