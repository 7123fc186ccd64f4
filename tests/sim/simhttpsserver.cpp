/*
 * Runs a small TLS server on a thread of its own. The constructor starts the thread and waits
 * until run() has a port; run() then serves connections from its event loop until the destructor
 * quits the loop and joins the thread. The handler is called on the server thread, so what it
 * shares with its creator needs its own guarding.
 */
#include "sim/simhttpsserver.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QUrl>
#include <QUrlQuery>

SimHttpsServer::SimHttpsServer(const QString& certificateFile, const QString& keyFile, Handler handler)
    : FCertificateFile(certificateFile), FKeyFile(keyFile), FHandler(std::move(handler)) {
    start();
    // Until run() has stored the port, Port() would give 0; waiting here makes it usable as soon
    // as the constructor returns.
    while (!FReady.load())
        QThread::msleep(1);
}

SimHttpsServer::~SimHttpsServer() {
    quit();
    wait();
}

std::vector<SimHttpsServer::Request> SimHttpsServer::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

QString SimHttpsServer::Value(const Request& r, const QString& key) {
    for (const auto& [k, v] : r.Query)
        if (k == key)
            return v;
    return QString();
}

void SimHttpsServer::run() {
    // The server is created inside run() so that it and its sockets belong to this thread, whose
    // event loop delivers their signals.
    QSslServer server;
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    QFile cert(FCertificateFile), key(FKeyFile);
    cert.open(QIODevice::ReadOnly);
    key.open(QIODevice::ReadOnly);
    ssl.setLocalCertificate(QSslCertificate(cert.readAll()));
    ssl.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(ssl);
    // Port 0 lets the system choose a free one, which serverPort() tells below.
    server.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            // Each connection has its own buffer, as a request may arrive in several reads.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                buffer->append(s->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                buffer->clear();
                if (line.size() < 2)
                    return;
                Request r;
                r.RawTarget = line[1];
                const QUrl url(QString::fromLatin1(line[1]));
                r.Path = url.path();
                for (const auto& [k, v] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
                    r.Query.append({k, v});
                {
                    // The lock ends before the handler runs, so the handler may call Requests().
                    // Stalled requests are recorded too.
                    std::lock_guard lock(FMutex);
                    FRequests.push_back(r);
                }
                if (FStall.load())
                    return; // keeps the connection open and says nothing
                const Response resp = FHandler(r);
                if (resp.Stall)
                    return;
                QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.Code) +
                                 (resp.Code < 400 ? " OK" : " Error") +
                                 "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                                 QByteArray::number(resp.Body.size()) + "\r\n";
                if (!resp.Location.isEmpty())
                    out += "Location: " + resp.Location + "\r\n";
                out += "\r\n" + resp.Body;
                s->write(out);
                // Qt writes out the pending bytes before it closes the connection.
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    // The port must be stored before the ready flag, which releases the constructor.
    FPort.store(server.serverPort());
    FReady.store(true);
    exec();
}
