/*
 * Carries fixed-size frames between instances over local sockets. Listen() opens the server,
 * AcceptConnections() admits peers of the same user, and ReadFrom() cuts their stream into frames
 * that Deliver() turns into signals. Post() writes to an outgoing connection kept per target in
 * FPeers, or queues Deliver() when the target is this listening instance. Accepted sockets are not
 * entered in FPeers, so each connection carries frames one way only.
 */
#include "platform/instancebus.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t FrameMagic = 0x5355424f; // "OBUS"
constexpr int FrameSize = 16;

// Four little-endian fields of 4 bytes: magic at 0, kind at 4, code at 8, param at 12. ReadFrom()
// uses the same offsets, so both must change together.
QByteArray MakeFrame(uint32_t kind, int32_t code, int32_t param) {
    QByteArray frame(FrameSize, '\0');
    qToLittleEndian<uint32_t>(FrameMagic, frame.data());
    qToLittleEndian<uint32_t>(kind, frame.data() + 4);
    qToLittleEndian<int32_t>(code, frame.data() + 8);
    qToLittleEndian<int32_t>(param, frame.data() + 12);
    return frame;
}

// lstat does not follow a symbolic link, so a link to a private folder is refused. Any group or
// other permission bit fails too: 0700 passes, while 0750 leaves 050 after the mask.
bool FolderIsPrivate(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

TInstanceBus::TInstanceBus(QObject* parent) : QObject(parent) {}

TInstanceBus::~TInstanceBus() {
    Stop();
}

QString TInstanceBus::RuntimeFolder() {
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && FolderIsPrivate(xdg))
        return xdg;
    const QString own = QDir::temp().filePath(QStringLiteral("orva-ide-%1").arg(geteuid()));
    // The result is not checked because the folder usually exists already; the test below decides,
    // whoever made it.
    mkdir(QFile::encodeName(own).constData(), 0700);
    return FolderIsPrivate(own) ? own : QString();
}

QString TInstanceBus::Address(uint32_t id) {
    const QString folder = RuntimeFolder();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("ORVA_IDE4_5-%1-%2.bus").arg(geteuid()).arg(id));
}

bool TInstanceBus::PeerIsThisUser(qintptr socketDescriptor) {
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == geteuid();
}

bool TInstanceBus::Listen(uint32_t id) {
    Stop();
    const QString address = Address(id);
    if (address.isEmpty()) {
        qWarning("Instance bus: no private runtime folder");
        return false;
    }
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a process that ended without closing its server would make listen()
    // fail.
    QLocalServer::removeServer(address);
    if (!FServer->listen(address)) {
        qWarning("Instance bus: cannot listen on %s: %s", qPrintable(address),
                 qPrintable(FServer->errorString()));
        delete FServer;
        FServer = nullptr;
        return false;
    }
    FId = id;
    connect(FServer, &QLocalServer::newConnection, this, &TInstanceBus::AcceptConnections);
    return true;
}

void TInstanceBus::Stop() {
    for (QLocalSocket* s : std::as_const(FPeers)) {
        // Must come before abort(), which emits disconnected: the handler made in Post() would
        // remove the entry from FPeers while this loop walks it.
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
    FPeers.clear();
    if (FServer) {
        FServer->close();
        delete FServer;
        FServer = nullptr;
    }
    FId = 0;
}

bool TInstanceBus::IsListening() const {
    return FServer && FServer->isListening();
}

void TInstanceBus::AcceptConnections() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        // Checked before readyRead is connected, so no frame from another user's process reaches
        // Deliver().
        if (!PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before the connection to readyRead was made may not be signalled
        // again, so they are read here.
        if (socket->bytesAvailable() > 0)
            ReadFrom(socket);
    }
}

void TInstanceBus::ReadFrom(QLocalSocket* socket) {
    // A receiver that serves events may see the peer disconnect and the socket deleted.
    const QPointer<QLocalSocket> alive(socket);
    // A partial frame stays buffered until more data comes: of 40 waiting bytes, two frames are
    // read and 8 bytes remain. The pointer is tested again on each round because Deliver() runs
    // receivers directly.
    while (alive && socket->bytesAvailable() >= FrameSize) {
        const QByteArray frame = socket->read(FrameSize);
        if (qFromLittleEndian<uint32_t>(frame.constData()) != FrameMagic) {
            // Not one of ours: drop the connection rather than guess at frame boundaries.
            socket->abort();
            return;
        }
        Deliver(qFromLittleEndian<uint32_t>(frame.constData() + 4),
                qFromLittleEndian<int32_t>(frame.constData() + 8),
                qFromLittleEndian<int32_t>(frame.constData() + 12));
    }
}

// An unknown kind is ignored, and the connection stays open for the frames after it.
void TInstanceBus::Deliver(uint32_t kind, int32_t code, int32_t param) {
    if (kind == bmUSBChange)
        emit USBChangeReceived(code, param);
    else if (kind == bmBringToFront)
        emit BringToFrontRequested();
}

bool TInstanceBus::Post(uint32_t target, TBusMessage kind, int32_t code, int32_t param) {
    if (target == 0)
        return false;
    if (target == FId && IsListening()) {
        // Queued, so receivers run from the event loop after Post() has returned, as they would
        // for a message from outside.
        QMetaObject::invokeMethod(
            this, [this, kind, code, param] { Deliver(kind, code, param); }, Qt::QueuedConnection);
        return true;
    }
    QLocalSocket* socket = FPeers.value(target);
    // A connection is reused while it is up, which keeps the messages to one target in order; a
    // dead one is replaced.
    if (!socket || socket->state() != QLocalSocket::ConnectedState) {
        if (socket) {
            FPeers.remove(target);
            socket->deleteLater();
        }
        const QString address = Address(target);
        if (address.isEmpty())
            return false;
        socket = new QLocalSocket(this);
        socket->connectToServer(address);
        // Only a new connection can block the caller, for up to half a second.
        if (!socket->waitForConnected(500)) {
            socket->deleteLater();
            return false;
        }
        FPeers.insert(target, socket);
        connect(socket, &QLocalSocket::disconnected, this, [this, target, socket] {
            // By the time this runs, the target may already have a newer socket, whose entry must
            // stay.
            if (FPeers.value(target) == socket)
                FPeers.remove(target);
            socket->deleteLater();
        });
    }
    socket->write(MakeFrame(kind, code, param));
    socket->flush();
    return true;
}

bool TInstanceBus::SendBringToFront(uint32_t target, int timeoutMs) {
    const QString address = Address(target);
    if (target == 0 || address.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(address);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(MakeFrame(bmBringToFront, 0, 0));
    // waitForBytesWritten() also returns false when nothing is left to write, so an empty buffer
    // counts as success.
    const bool written = socket.waitForBytesWritten(timeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return written;
}

TInstanceBus& InstanceBus() {
    // Becomes null if the bus is deleted, and the next call then makes a new one.
    static QPointer<TInstanceBus> bus;
    if (!bus)
        bus = new TInstanceBus();
    return *bus;
}
