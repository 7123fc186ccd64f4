/*
 * Talks to a USB device in a CDC mode: Identify wakes it and reads its identification, Switch
 * sends a single command and looks for "OK". The port's callbacks store bytes in FIn and errors in
 * FError under FMutex, while the calling thread polls both between waits that run the pump. Each
 * exchange opens the port itself and closes it before returning Done or NoAnswer.
 */
#include "tools/devicemanager/cdcswitch.h"

#include "device/serialport.h"
#include "platform/clock.h"

namespace {

constexpr int kCDCBaudRate = 9600;
constexpr int kWakeSettleMs = 1000;
constexpr int kRestartMs = 8000;
constexpr int kWakeWaitMs = 2000;
constexpr int kWakeReads = 3;
constexpr int kAskWaitMs = 100;
constexpr int kAskReads = 6;
constexpr int kReadMax = 64;
constexpr int kSwitchReadMax = 50;

// The CR is searched from "<I:" on, so one left from earlier output does not complete a
// half-received identification.
bool HoldsIdentity(const QByteArray& reply) {
    const qsizetype at = reply.indexOf("<I:");
    return at >= 0 && reply.indexOf('\r', at) >= 0;
}

} // namespace

bool ParseCDCIdentity(const QByteArray& reply, TCDCIdentity& identity) {
    if (!HoldsIdentity(reply))
        return false;
    // "<I:GW#0105#AB#C" with its CR gives type "GW", version "105" and ID "AB#C": the ID starts at
    // 2 + 4 + 2 = 8 and may itself contain "#".
    QByteArray rest = reply.mid(reply.indexOf("<I:") + 3);
    rest.truncate(rest.indexOf('\r'));
    const QList<QByteArray> parts = rest.split('#');
    if (parts.size() < 3)
        return false;
    identity.Type = QString::fromLatin1(parts[0]);
    QByteArray version = parts[1];
    if (version.startsWith('0'))
        version.remove(0, 1);
    identity.Version = QString::fromLatin1(version);
    identity.ID = QString::fromLatin1(rest.mid(parts[0].size() + parts[1].size() + 2));
    return true;
}

TCDCExchange::TCDCExchange(std::function<void()> pump) : FPump(std::move(pump)) {}

TCDCExchange::~TCDCExchange() {
    Close();
}

bool TCDCExchange::Open(const QString& port) {
    Close();
    {
        // Bytes or an error left from the previous port would otherwise count for the new one.
        std::lock_guard lock(FMutex);
        FIn.clear();
        FError = false;
    }
    FPort = std::make_unique<TSerialPort>(
        [this](const QByteArray& bytes) {
            std::lock_guard lock(FMutex);
            FIn.append(bytes);
        },
        [this] {
            std::lock_guard lock(FMutex);
            FError = true;
        });
    TSerialSettings settings;
    settings.Port = port;
    settings.BaudRate = kCDCBaudRate;
    settings.ModemLinesOff = true;
    QString error;
    return FPort->Open(settings, error);
}

void TCDCExchange::Close() {
    if (FPort)
        FPort->Close();
    FPort.reset();
}

bool TCDCExchange::Write(const QByteArray& bytes) {
    return FPort && FPort->Write(bytes);
}

QByteArray TCDCExchange::Read(int max) {
    std::lock_guard lock(FMutex);
    const QByteArray part = FIn.left(max);
    FIn.remove(0, part.size());
    return part;
}

void TCDCExchange::Clear() {
    if (FPort)
        FPort->Clear();
    std::lock_guard lock(FMutex);
    FIn.clear();
}

// Reading the flag clears it, so one error is reported once.
bool TCDCExchange::Failed() {
    std::lock_guard lock(FMutex);
    if (!FError)
        return false;
    FError = false;
    return true;
}

void TCDCExchange::Wait(int ms) {
    const int64_t end = Clock().NowMs() + ms;
    while (Clock().NowMs() < end) {
        // FMutex is not held here, so the callbacks can store bytes while the pump runs.
        if (FPump)
            FPump();
        Clock().SleepMs(1);
    }
}

QByteArray TCDCExchange::Collect(int waitMs, int reads) {
    QByteArray reply;
    for (int i = 0; i < reads; ++i) {
        Wait(waitMs);
        const QByteArray part = Read(kReadMax);
        reply.append(part);
        // The test covers everything received so far, since an identification can arrive in
        // pieces. A silent device ends the loop after one wait: 2 s for the wake, though three
        // reads may take 6 s.
        if (part.isEmpty() || HoldsIdentity(reply))
            break;
    }
    return reply;
}

TCDCExchange::TResult TCDCExchange::Identify(const QString& port, TCDCIdentity& identity,
                                             const std::function<void(bool)>& showWait) {
    if (showWait)
        showWait(true);
    if (FPump)
        FPump();
    if (!Open(port))
        return PortError;
    Clock().SleepMs(kWakeSettleMs);
    // Drops whatever arrived while the port settled, so that only the answer to "***" is judged.
    Clear();
    if (!Write("***"))
        return PortError;
    const QByteArray wake = Collect(kWakeWaitMs, kWakeReads);
    if (Failed())
        return PortError;
    if (HoldsIdentity(wake)) {
        // The device restarts after it announced itself; its port comes back under the same name.
        Close();
        Wait(kRestartMs);
        if (!Open(port))
            return PortError;
    }
    if (showWait)
        showWait(false);
    Clear();
    if (!Write(">I\r"))
        return PortError;
    const QByteArray reply = Collect(kAskWaitMs, kAskReads);
    if (Failed())
        return PortError;
    Close();
    return ParseCDCIdentity(reply, identity) ? Done : NoAnswer;
}

TCDCExchange::TResult TCDCExchange::Switch(const QString& port) {
    if (!Open(port))
        return PortError;
    if (!Write(">U\r"))
        return PortError;
    Wait(kAskWaitMs);
    const QByteArray reply = Read(kSwitchReadMax);
    if (Failed())
        return PortError;
    Close();
    return reply.contains("OK") ? Done : NoAnswer;
}
