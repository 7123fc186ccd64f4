// A stand-in for one ORVA_IDE instance, started by the instance-table tests as a separate process.
// Usage: orva_instance_helper <table name>. It registers at once and prints one line
// ("SLOT s LEAD l COUNT c" or "REFUSED"), then obeys lines on standard input:
//   state              prints the SLOT line again
//   broadcast C P      broadcasts a device change with code C and parameter P
//   entry S            prints the device entry of slot S as another instance sees it
//                      ("ENTRY S USED u LOCK l ID id DTYPE t STATUS s", numbers in hexadecimal)
//   quit               leaves the table and ends (end of input does the same)
// and prints "FRONT" when asked to come to the front and "USBCHANGE C P" for each device change.
#include "common/instancetable.h"
#include "platform/instancebus.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void SayState() {
    Say(QStringLiteral("SLOT %1 LEAD %2 COUNT %3")
            .arg(InstanceSlot)
            .arg(InstanceTableLeadingSlot(*InstanceTable))
            .arg(InstanceTable->InstanceCount));
}

void Leave() {
    ReleaseInstance();
    Say(QStringLiteral("RELEASED"));
    QCoreApplication::exit(0);
}

void SayEntry(int slot) {
    if (slot < 0 || slot >= InstanceSlotCount)
        return;
    TUSBDeviceInfo entry;
    {
        TInstanceTableLock lock;
        entry = InstanceTable->Slots[slot].Device;
    }
    Say(QStringLiteral("ENTRY %1 USED %2 LOCK %3 ID %4 DTYPE %5 STATUS %6")
            .arg(slot)
            .arg(entry.Used)
            .arg(entry.Lock)
            .arg(static_cast<uint32_t>(entry.ID), 0, 16)
            .arg(entry.DType, 0, 16)
            .arg(entry.ModuleStatus, 0, 16));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SetInstanceTableName(QString::fromLocal8Bit(argv[1]));
    InstanceRegistered = true;
    if (RegisterInstance(InstanceWindowId(), 3)) {
        Say(QStringLiteral("REFUSED"));
        return 1;
    }
    QObject::connect(&InstanceBus(), &TInstanceBus::BringToFrontRequested,
                     [] { Say(QStringLiteral("FRONT")); });
    QObject::connect(&InstanceBus(), &TInstanceBus::USBChangeReceived, [](int code, int param) {
        Say(QStringLiteral("USBCHANGE %1 %2").arg(code).arg(param));
    });
    SayState();

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            input.setEnabled(false);
            Leave();
            return;
        }
        pending.append(buf, n);
        int eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> words = pending.left(eol).trimmed().split(' ');
            pending.remove(0, eol + 1);
            if (words.value(0) == "state")
                SayState();
            else if (words.value(0) == "broadcast" && words.size() == 3)
                BroadcastUSBChange(words[1].toInt(), words[2].toInt());
            else if (words.value(0) == "entry" && words.size() == 2)
                SayEntry(words[1].toInt());
            else if (words.value(0) == "quit")
                Leave();
        }
    });
    return app.exec();
}
