/*
 * Keeps secrets in a per-process table placed in front of the desktop's keychain. Reads try the
 * table first and ask the store only on a miss, while writes go to both. The store is picked at
 * the first call that needs it, unless one has been set before.
 */
#include "platform/secretstore.h"

#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString ServiceName = QStringLiteral("ORVA IDE");
constexpr int StoreTimeoutMs = 5000;

// The Secret Service through QtKeychain, driven synchronously: callers are settings routines
// that need the answer at once. A store that does not answer in time counts as absent.
class TKeychainBackend : public TSecretBackend {
public:
    bool Write(const QString& key, const QString& secret) override {
        QKeychain::WritePasswordJob job(ServiceName);
        // The job lives on the stack, so it must not delete itself when it finishes.
        job.setAutoDelete(false);
        // With the fallback off, the job fails where no secure store is available instead of
        // keeping the secret in plain settings.
        job.setInsecureFallback(false);
        job.setKey(key);
        job.setTextData(secret);
        return Run(job);
    }
    std::optional<QString> Read(const QString& key) override {
        QKeychain::ReadPasswordJob job(ServiceName);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        if (!Run(job))
            return std::nullopt;
        return job.textData();
    }
    void Remove(const QString& key) override {
        QKeychain::DeletePasswordJob job(ServiceName);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        Run(job);
    }

private:
    // Waits in a local event loop until the job finishes or the time-out quits the loop. Other
    // events of the thread are handled meanwhile, so callers can be re-entered.
    static bool Run(QKeychain::Job& job) {
        QEventLoop loop;
        bool finished = false;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QTimer::singleShot(StoreTimeoutMs, &loop, &QEventLoop::quit);
        job.start();
        // A job may finish inside start(); quitting a loop that does not run yet has no effect, so
        // exec() would then wait out the whole time-out.
        if (!finished)
            loop.exec();
        return finished && job.error() == QKeychain::NoError;
    }
};

struct TSecrets {
    std::unique_ptr<TSecretBackend> Backend;
    bool BackendChosen = false;
    QHash<QString, QString> Session;

    // The choice is made once, and a null result is remembered too, so a bus address set later is
    // not noticed.
    TSecretBackend* Store() {
        if (!BackendChosen) {
            BackendChosen = true;
            // The Secret Service is reached over the session bus; without one no store runs.
            if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
                Backend = std::make_unique<TKeychainBackend>();
        }
        return Backend.get();
    }
};

TSecrets& Secrets() {
    static TSecrets secrets;
    return secrets;
}

} // namespace

QString ReadSecret(const QString& key) {
    TSecrets& s = Secrets();
    auto it = s.Session.constFind(key);
    if (it != s.Session.constEnd())
        return *it;
    QString value;
    if (TSecretBackend* store = s.Store())
        value = store->Read(key).value_or(QString());
    // A miss is kept as an empty string as well, so an absent or silent store costs its delay once
    // per key.
    s.Session.insert(key, value);
    return value;
}

bool WriteSecret(const QString& key, const QString& secret) {
    TSecrets& s = Secrets();
    s.Session.insert(key, secret);
    TSecretBackend* store = s.Store();
    if (!store)
        return false;
    if (secret.isEmpty()) {
        store->Remove(key);
        return true;
    }
    return store->Write(key, secret);
}

void SetSecretBackend(std::unique_ptr<TSecretBackend> backend) {
    TSecrets& s = Secrets();
    s.Backend = std::move(backend);
    // Marks even a null backend as chosen; otherwise Store() would create the keychain one in its
    // place.
    s.BackendChosen = true;
    s.Session.clear();
}
