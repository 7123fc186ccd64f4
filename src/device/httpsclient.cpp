/*
 * Turns an asynchronous Qt request into a blocking call that other threads can use. The network
 * manager, the extra certificates and the time-out are touched only on the client's own thread,
 * reached by calls posted to FContext, so they need no lock. Get() posts the request there and
 * waits on a mutex-guarded flag, which the finished handler sets after it has filled in the reply.
 */
#include "device/httpsclient.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrlQuery>

#include <condition_variable>
#include <mutex>

QString RedactedUrl(const QUrl& url) {
    QUrl shown = url;
    QUrlQuery query(url);
    QUrlQuery redacted;
    // Parameter names stay readable: "?user=a&pw=b" becomes "?user=***&pw=***".
    for (const auto& item : query.queryItems(QUrl::FullyEncoded))
        redacted.addQueryItem(item.first, QStringLiteral("***"));
    shown.setQuery(redacted);
    shown.setUserInfo(QString());
    return shown.toString();
}

THttpsClient::THttpsClient() {
    FThread.setObjectName(QStringLiteral("HTTPS client"));
    FThread.start();
    FContext = new QObject;
    FContext->moveToThread(&FThread);
    // The manager has to be created on the thread that uses it. The thread must already be
    // running, or this blocking call would never return.
    QMetaObject::invokeMethod(
        FContext, [this] { FManager = new QNetworkAccessManager(FContext); }, Qt::BlockingQueuedConnection);
}

THttpsClient::~THttpsClient() {
    // Deletes the context on its own thread, and the manager with it as its child. This has to
    // come before quit(), because the blocking call needs a running event loop.
    QMetaObject::invokeMethod(
        FContext, [this] { delete FContext; }, Qt::BlockingQueuedConnection);
    FThread.quit();
    FThread.wait();
}

// The blocking call keeps the reference valid while it is used, but it would deadlock if made from
// the network thread itself. Requests already started keep their certificates.
void THttpsClient::AddTrustedCertificates(const QList<QSslCertificate>& certificates) {
    QMetaObject::invokeMethod(
        FContext, [&] { FTrusted += certificates; }, Qt::BlockingQueuedConnection);
}

void THttpsClient::SetTimeoutMs(int ms) {
    QMetaObject::invokeMethod(
        FContext, [&] { FTimeoutMs = ms; }, Qt::BlockingQueuedConnection);
}

THttpsClient::TReply THttpsClient::Get(const QUrl& url) {
    TReply result;
    // Refused before anything is sent; Kind stays OtherError and HttpCode 0.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        result.ErrorText = QStringLiteral("Only secure (https) addresses are used.");
        return result;
    }
    struct TWait {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Finished = false;
    };
    // Shared, because the handler still calls notify_all() after setting the flag, when Get() may
    // already have returned. result can be captured by reference, since Get() does not return
    // before the handler has finished writing it.
    auto wait = std::make_shared<TWait>();
    QMetaObject::invokeMethod(FContext, [this, url, wait, &result] {
        QNetworkRequest request(url);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!FTrusted.isEmpty())
            ssl.addCaCertificates(FTrusted);
        request.setSslConfiguration(ssl);
        // With this policy Qt holds a redirect until redirectAllowed is emitted, which leaves the
        // decision to the handler below.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setTransferTimeout(FTimeoutMs);
        QNetworkReply* reply = FManager->get(request);
        // Nothing but a refused redirect aborts a request: any other cancel is the time-out's.
        auto redirectRefused = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, url, redirectRefused](const QUrl& to) {
            // port(443) supplies the default, so an address with ":443" and one without a port
            // count as the same.
            if (to.scheme() == QLatin1String("https") && to.host() == url.host() &&
                to.port(443) == url.port(443)) {
                emit reply->redirectAllowed();
            } else {
                *redirectRefused = true;
                reply->abort();
            }
        });
        // Copied so that the message names the limit this request ran under, even if SetTimeoutMs
        // changes it meanwhile.
        const int timeoutMs = FTimeoutMs;
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [reply, url, wait, &result, redirectRefused, timeoutMs] {
            // Gives 0 when no HTTP answer arrived at all.
            result.HttpCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.Body = reply->readAll();
            const QNetworkReply::NetworkError e = reply->error();
            if (e == QNetworkReply::NoError) {
                result.Kind = TReply::Ok;
            } else {
                // The HTTP code is tested first because Qt reports a network error for such
                // answers too: a 404 becomes HttpError, not OtherError.
                if (result.HttpCode >= 400)
                    result.Kind = TReply::HttpError;
                else if (e == QNetworkReply::HostNotFoundError)
                    result.Kind = TReply::HostNotFound;
                else if (e == QNetworkReply::ConnectionRefusedError ||
                         e == QNetworkReply::RemoteHostClosedError || e == QNetworkReply::TimeoutError ||
                         e == QNetworkReply::OperationCanceledError ||
                         e == QNetworkReply::NetworkSessionFailedError ||
                         e == QNetworkReply::TemporaryNetworkFailureError)
                    result.Kind = TReply::SocketError;
                else
                    result.Kind = TReply::OtherError;
                // Qt's texts quote the address; the query carries credentials.
                QString text = reply->errorString();
                const QString redacted = RedactedUrl(url);
                // The address can be written with different encodings, so each spelling is
                // replaced.
                for (const QString& form :
                     {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()})
                    text.replace(form, redacted);
                // Qt calls both a time-out and a refused redirect "Operation canceled": say which.
                if (e == QNetworkReply::OperationCanceledError)
                    text = *redirectRefused
                               ? url.host() + QStringLiteral(" redirected the request to another address.")
                               : url.host() + QStringLiteral(" did not answer within %1 s.")
                                                    .arg(QString::number(timeoutMs / 1000.0));
                result.ErrorText = text;
            }
            // The reply is still emitting its signal here and must not be deleted directly.
            reply->deleteLater();
            {
                // Taking the mutex also makes the result written above visible to the waiting
                // thread.
                std::lock_guard lock(wait->Mutex);
                wait->Finished = true;
            }
            wait->Done.notify_all();
        });
    });
    const bool onApplicationThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    std::unique_lock lock(wait->Mutex);
    while (!wait->Finished) {
        if (onApplicationThread) {
            // Released while events are served, so that the handler can set the flag. Code run by
            // these events may re-enter the caller.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            lock.lock();
            // The short wait keeps the loop from spinning between two rounds of events.
            wait->Done.wait_for(lock, std::chrono::milliseconds(1));
        } else {
            wait->Done.wait(lock);
        }
    }
    return result;
}
