#include "device/udpserver.h"

#include <QMetaObject>
#include <QNetworkDatagram>
#include <QUdpSocket>

TUdpServer::TUdpServer(TReceiver receiver) : FReceiver(std::move(receiver)) {
    FThread.setObjectName(QStringLiteral("UDP listener"));
    FThread.start();
    FContext = new QObject;
    FContext->moveToThread(&FThread);
}

TUdpServer::~TUdpServer() {
    Unbind();
    RunOnListener([this] {
        delete FContext;
        FContext = nullptr;
    });
    FThread.quit();
    FThread.wait();
}

void TUdpServer::RunOnListener(const std::function<void()>& fn) const {
    if (QThread::currentThread() == &FThread || !FContext) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(FContext, fn, Qt::BlockingQueuedConnection);
}

bool TUdpServer::Bind(const QHostAddress& local, quint16 port, QString& error) {
    bool ok = false;
    RunOnListener([&] {
        delete FSocket;
        FSocket = new QUdpSocket(FContext);
        ok = FSocket->bind(local, port);
        if (!ok) {
            error = FSocket->errorString();
            delete FSocket;
            FSocket = nullptr;
            return;
        }
        QObject::connect(FSocket, &QUdpSocket::readyRead, FContext, [this] { ReadPending(); });
    });
    return ok;
}

void TUdpServer::Unbind() {
    RunOnListener([this] {
        delete FSocket;
        FSocket = nullptr;
    });
}

bool TUdpServer::Bound() const {
    bool bound = false;
    RunOnListener([&] { bound = FSocket != nullptr; });
    return bound;
}

quint16 TUdpServer::LocalPort() const {
    quint16 port = 0;
    RunOnListener([&] { port = FSocket ? FSocket->localPort() : 0; });
    return port;
}

bool TUdpServer::Send(const QByteArray& datagram, const QHostAddress& to, quint16 port, QString& error) {
    bool ok = false;
    RunOnListener([&] {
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
