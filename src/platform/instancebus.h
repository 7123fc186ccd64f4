#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>

class QLocalServer;
class QLocalSocket;

// The per-user local message bus between running instances. Every instance listens on a local
// socket in the user's runtime folder, named after its instance id; messages from processes of
// other users are refused. Messages are posted: sending never waits for the receiver to act, and
// the messages one instance sends another arrive in order.
class TInstanceBus : public QObject {
    Q_OBJECT
public:
    enum TBusMessage : uint32_t { bmUSBChange = 1, bmBringToFront = 2 };

    explicit TInstanceBus(QObject* parent = nullptr);
    ~TInstanceBus() override;

    // Starts listening under the given instance id; false (with a warning) when the socket
    // cannot be made.
    bool Listen(uint32_t id);
    void Stop();
    bool IsListening() const;
    uint32_t Id() const { return FId; }

    // Posts a message to the instance with the given id; to this instance itself it goes through
    // the event queue. False when the target cannot be reached.
    bool Post(uint32_t target, TBusMessage kind, int32_t code, int32_t param);

    // Asks an instance to come to the front, from a process that need not listen itself (a
    // refused instance). Waits until the message is written.
    static bool SendBringToFront(uint32_t target, int timeoutMs = 1000);

    // The socket path of an instance; empty when the runtime folder cannot be used.
    static QString Address(uint32_t id);
    // The user's runtime folder ($XDG_RUNTIME_DIR, else a private folder in the temp folder).
    static QString RuntimeFolder();
    // Whether the peer of a connected local socket runs as this user.
    static bool PeerIsThisUser(qintptr socketDescriptor);

signals:
    void USBChangeReceived(int code, int param);
    void BringToFrontRequested();

private:
    void AcceptConnections();
    void ReadFrom(QLocalSocket* socket);
    void Deliver(uint32_t kind, int32_t code, int32_t param);

    QLocalServer* FServer = nullptr;
    uint32_t FId = 0;
    QHash<uint32_t, QLocalSocket*> FPeers;
};

// The bus of this process, created on first use in the calling (user-interface) thread.
TInstanceBus& InstanceBus();
