/*
 * Turns logind's PrepareForSleep signal into Suspending and Resumed, holding a delay inhibitor
 * between sleeps. Listen() subscribes and takes the first inhibitor; each suspend releases it and
 * each resume takes a new one. Raise() follows the same path, but without a subscription no
 * inhibitor is taken.
 */
#include "platform/powerevents.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace {

const QString Service = QStringLiteral("org.freedesktop.login1");
const QString Path = QStringLiteral("/org/freedesktop/login1");
const QString Manager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

TPowerEvents::TPowerEvents(QObject* parent) : QObject(parent) {}

TPowerEvents::~TPowerEvents() {
    ReleaseInhibitor();
}

bool TPowerEvents::Listen() {
    if (FListening)
        return true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    FListening = bus.connect(Service, Path, Manager, QStringLiteral("PrepareForSleep"), this,
                             SLOT(PrepareForSleep(bool)));
    if (FListening)
        TakeInhibitor();
    return FListening;
}

void TPowerEvents::Raise(bool start) {
    PrepareForSleep(start);
}

void TPowerEvents::PrepareForSleep(bool start) {
    if (start) {
        // logind does not tell suspend from hibernation in this signal; both close the devices.
        emit Suspending(false);
        // Released only after the emit: directly connected receivers have finished by then, and
        // closing the descriptor lets the system go on to sleep.
        ReleaseInhibitor();
    } else {
        if (FListening)
            TakeInhibitor();
        emit Resumed();
    }
}

void TPowerEvents::TakeInhibitor() {
    // Keeps a second resume without a suspend between from overwriting, and so leaking, the held
    // descriptor.
    if (FInhibitor >= 0)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("ORVA IDE")
         << QStringLiteral("Closing the USB and serial devices") << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
    // The reply closes its own descriptor when destroyed, so a duplicate is kept. On failure
    // FInhibitor stays negative and sleep is not delayed.
    if (reply.isValid() && reply.value().isValid())
        FInhibitor = ::dup(reply.value().fileDescriptor());
}

void TPowerEvents::ReleaseInhibitor() {
    if (FInhibitor < 0)
        return;
    ::close(FInhibitor);
    FInhibitor = -1;
}
