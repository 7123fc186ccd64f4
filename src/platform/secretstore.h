#pragma once

#include <QString>

#include <memory>
#include <optional>

// Where passwords the program must remember are kept: the desktop's secret store (Secret Service),
// never a file of ours. Every secret is also kept in memory for the session, so where no store
// runs a password still lasts until the program ends, and is then forgotten.
class TSecretBackend {
public:
    virtual ~TSecretBackend() = default;
    // True when the secret reached the store.
    virtual bool Write(const QString& key, const QString& secret) = 0;
    virtual std::optional<QString> Read(const QString& key) = 0;
    virtual void Remove(const QString& key) = 0;
};

// The secret stored under `key`, empty when there is none.
QString ReadSecret(const QString& key);
// Stores `secret` under `key`; an empty secret removes it. True when the store kept it beyond the
// session.
bool WriteSecret(const QString& key, const QString& secret);

// Replaces the store (tests; nullptr for none) and forgets the session's secrets.
void SetSecretBackend(std::unique_ptr<TSecretBackend> backend);
