#include "platform/internetconnection.h"

#include <QCoreApplication>
#include <QNetworkInformation>

#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::mutex QueryMutex;
std::function<bool()> Query;

// 0 not loaded, 1 no backend, 2 backend with reachability. The backend is loaded on the
// application's thread (the transports are made there and ask once at creation).
std::atomic<int> Backend{0};

bool SystemAnswer() {
    QCoreApplication* app = QCoreApplication::instance();
    if (Backend.load() == 0 && app && QThread::currentThread() == app->thread()) {
        const bool ok = QNetworkInformation::loadDefaultBackend() &&
                        QNetworkInformation::instance()->supports(QNetworkInformation::Feature::Reachability);
        Backend.store(ok ? 2 : 1);
    }
    if (Backend.load() != 2)
        return true;
    return QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
}

} // namespace

bool IsInternetConnected() {
    {
        std::lock_guard lock(QueryMutex);
        if (Query)
            return Query();
    }
    return SystemAnswer();
}

void SetInternetConnectedQuery(std::function<bool()> query) {
    std::lock_guard lock(QueryMutex);
    Query = std::move(query);
}
