#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QThread>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QObject;

// One GET over HTTPS, as the cloud and the gateway name service are asked. Plain HTTP is refused;
// certificates and host names are always verified; a redirect is followed only to https on the same
// host. Requests run on a network thread of the client's own; Get() may be called from any thread
// and waits (serving events on the application's thread).
class THttpsClient {
public:
    struct TReply {
        enum TKind { Ok, HttpError, HostNotFound, SocketError, OtherError };
        TKind Kind = OtherError;
        int HttpCode = 0;
        QByteArray Body;
        QString ErrorText; // never holds the request's query
    };

    THttpsClient();
    ~THttpsClient();
    THttpsClient(const THttpsClient&) = delete;
    THttpsClient& operator=(const THttpsClient&) = delete;

    // Certificate authorities trusted besides the system's (a private service, tests).
    void AddTrustedCertificates(const QList<QSslCertificate>& certificates);
    // A request that has not finished after this long is aborted (a stalled server).
    void SetTimeoutMs(int ms);

    TReply Get(const QUrl& url);

private:
    QThread FThread;
    QObject* FContext = nullptr;
    QNetworkAccessManager* FManager = nullptr;
    QList<QSslCertificate> FTrusted;
    int FTimeoutMs = 30000;
};

// The URL as it may be shown or logged: the query's values are replaced by "***" (they carry user
// names and passwords).
QString RedactedUrl(const QUrl& url);
