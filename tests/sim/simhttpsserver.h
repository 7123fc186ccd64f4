#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class QSslServer;

// An HTTPS server on 127.0.0.1 for the cloud service and the gateway name service: it answers each
// GET through a handler, or stalls, or redirects. It serves with the certificate and key it is given.
class SimHttpsServer : public QThread {
public:
    struct Request {
        QString Path;
        QList<QPair<QString, QString>> Query; // decoded keys and values, in order
        QByteArray RawTarget;                 // the request target as sent
    };
    struct Response {
        int Code = 200;
        QByteArray Body;
        QByteArray Location; // for a redirect
        bool Stall = false;  // the connection stays open and nothing is said
    };
    using Handler = std::function<Response(const Request&)>;

    SimHttpsServer(const QString& certificateFile, const QString& keyFile, Handler handler);
    ~SimHttpsServer() override;

    quint16 Port() const { return FPort.load(); }
    QString HostPort() const { return QStringLiteral("127.0.0.1:%1").arg(Port()); }
    void SetStall(bool stall) { FStall.store(stall); }
    std::vector<Request> Requests() const;
    // The value of a key in a request's query ("" when absent).
    static QString Value(const Request& r, const QString& key);

protected:
    void run() override;

private:
    QString FCertificateFile, FKeyFile;
    Handler FHandler;
    std::atomic<quint16> FPort{0};
    std::atomic<bool> FReady{false};
    std::atomic<bool> FStall{false};
    mutable std::mutex FMutex;
    std::vector<Request> FRequests;
};
