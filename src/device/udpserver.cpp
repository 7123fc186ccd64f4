#include "device/udpserver.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

TUdpServer::TUdpServer(TReceiver receiver) : FReceiver(std::move(receiver)) {}

TUdpServer::~TUdpServer() {
    Unbind();
}

bool TUdpServer::Bind(const QHostAddress& local, quint16 port, QString& error) {
    bool ok = false;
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
    });
    return ok;
}

void TUdpServer::Unbind() {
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
