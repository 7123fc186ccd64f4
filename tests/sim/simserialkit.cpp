/*
 * Plays a serial device on the master side of a pseudo-terminal, while the host opens the other
 * end through a link with a fixed name. Plug starts a thread in Run, which reads bytes, cuts them
 * into requests by the current mode and hands each to OnFrame or OnText. Direct replies go out at
 * once; answers of the simulated network wait in FDue until SendDue finds them due. Settings, logs
 * and the programmed images are shared with the test under FMutex, and the descriptor and timing
 * marks are atomics. Unplug must join the thread before the descriptor is closed.
 */
#include "sim/simserialkit.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

SimSerialKit::SimSerialKit(SimModule& module, SimKROResponder& network) : FModule(module), FNetwork(network) {
    FLink = FDir.filePath(QStringLiteral("ttyKit"));
    Plug();
}

// The thread uses the members, so it has to be joined before they are destroyed.
SimSerialKit::~SimSerialKit() {
    Unplug();
}

void SimSerialKit::SetMode(Mode m) {
    std::lock_guard l(FMutex);
    FMode = m;
}

void SimSerialKit::SetFault(Fault f, int times) {
    std::lock_guard l(FMutex);
    FFault = f;
    FFaultTimes = times;
}

// With a count of 2 the first call leaves 1, the second leaves 0 and clears the fault, and both
// return true; a third returns false. A negative count is never lowered.
bool SimSerialKit::FaultMeets() {
    std::lock_guard l(FMutex);
    if (FFaultTimes == 0)
        return false;
    if (FFaultTimes > 0 && --FFaultTimes == 0)
        FFault = Fault::None;
    return true;
}

std::vector<QByteArray> SimSerialKit::Requests() const {
    std::lock_guard l(FMutex);
    return FRequests;
}

void SimSerialKit::Plug() {
    // A second Plug while plugged in changes nothing, so there is one thread and one terminal at a
    // time.
    if (FMaster.load() >= 0)
        return;
    const int fd = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(fd);
    unlockpt(fd);
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode turns off echo and the translation of CR and control bytes, which would corrupt
    // binary requests and replies.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    // QFile::link fails when the name is taken, so an old link has to go first.
    QFile::remove(FLink);
    QFile::link(QString::fromLocal8Bit(ptsname(fd)), FLink);
    // The descriptor is stored and the stop flag cleared before the thread starts: Send reads the
    // descriptor from FMaster, and a flag left set by an earlier Unplug would end Run at once.
    FMaster.store(fd);
    FStop.store(false);
    FThread = std::thread([this, fd] { Run(fd); });
}

// Taking the descriptor out with exchange makes a repeated call return early. The thread is joined
// before the close so that it cannot poll or read a closed or reused descriptor; for the same
// reason the kit's own thread must not call this.
void SimSerialKit::Unplug() {
    const int fd = FMaster.exchange(-1);
    if (fd < 0)
        return;
    FStop.store(true);
    FThread.join();
    QFile::remove(FLink);
    ::close(fd);
}

// A failed write leaves the time of the last send as it was, so Exchanging does not count it as an
// answer.
void SimSerialKit::Send(const QByteArray& bytes) {
    const int fd = FMaster.load();
    if (fd >= 0 && ::write(fd, bytes.constData(), bytes.size()) < 0)
        return;
    FLastSendNs.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

void SimSerialKit::SendRaw(const QByteArray& bytes) {
    Send(bytes);
}

// The zero timeout makes this a plain query. poll reports POLLHUP without being asked for it.
bool SimSerialKit::HostClosedPort() const {
    const int fd = FMaster.load();
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
}

// FIONREAD gives the bytes the host has written and Run has not read yet. The pending count is
// read before the send time because SendDue stamps the time first and lowers the count after,
// which leaves no gap between the two.
bool SimSerialKit::Exchanging(int graceMs) const {
    const int fd = FMaster.load();
    int waiting = 0;
    if (FPending.load() > 0 || (fd >= 0 && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0))
        return true;
    const auto since = std::chrono::steady_clock::now().time_since_epoch() -
                       std::chrono::steady_clock::duration(FLastSendNs.load());
    return since < std::chrono::milliseconds(graceMs);
}

// Works from the lowest bit up with the reflected polynomial 0x8C and the start value 0xFF. The
// single byte 0x00 gives 0x35, the byte 0xFF gives 0x00, and empty data give 0xFF.
uint8_t SimSerialKit::Crc8(const QByteArray& data) {
    uint8_t crc = 0xFF;
    for (char c : data) {
        uint8_t b = uint8_t(c);
        for (int i = 0; i < 8; ++i) {
            crc = ((crc ^ b) & 1) ? uint8_t((crc >> 1) ^ 0x8C) : uint8_t(crc >> 1);
            b >>= 1;
        }
    }
    return crc;
}

// The check byte is added before the escaping, so it is escaped too when it equals a flag or an
// escape. The data byte 0x00 becomes 7E 00 35 7E, or 7E 00 34 7E with badCrc; a 0x7E inside goes
// out as 7D 5E.
QByteArray SimSerialKit::Frame(const QByteArray& data, bool badCrc) const {
    QByteArray plain = data;
    plain.append(char(Crc8(data) ^ (badCrc ? 0x01 : 0x00)));
    QByteArray out(1, '\x7E');
    for (char c : plain) {
        if (c == '\x7E' || c == '\x7D') {
            out.append('\x7D');
            out.append(char(c ^ 0x20));
        } else {
            out.append(c);
        }
    }
    out.append('\x7E');
    return out;
}

// Delays add up: packets with delays of 10 and 20 ms are due after 10 and 30 ms, and a negative
// delay counts as 0. The multimap keeps packets with the same due time in their order of arrival.
// An answer already due is sent before this returns.
void SimSerialKit::Later(const std::vector<SimKROResponder::Packet>& packets,
                         const std::function<QByteArray(const QByteArray&)>& wrap) {
    auto at = std::chrono::steady_clock::now();
    for (const SimKROResponder::Packet& p : packets) {
        at += std::chrono::milliseconds(std::max(0, p.DelayMs));
        FDue.emplace(at, wrap(p.Bytes));
    }
    FPending.store(int(FDue.size()));
    SendDue();
}

int SimSerialKit::SendDue() {
    const auto now = std::chrono::steady_clock::now();
    while (!FDue.empty() && FDue.begin()->first <= now) {
        Send(FDue.begin()->second);
        FDue.erase(FDue.begin());
    }
    FPending.store(int(FDue.size()));
    if (FDue.empty())
        return -1;
    // Rounded up: 0.3 ms left gives 1, where 0 would make Run poll without waiting until the
    // answer is due.
    return int(std::chrono::ceil<std::chrono::milliseconds>(FDue.begin()->first - now).count());
}

void SimSerialKit::Run(int fd) {
    // Answers still queued when the kit was pulled are not sent to the new terminal.
    FDue.clear();
    FPending.store(0);
    while (!FStop.load()) {
        const int next = SendDue();
        pollfd p{fd, POLLIN, 0};
        // The wait is at most 5 ms, so that Unplug is noticed soon, and shorter when an answer is
        // due earlier.
        if (::poll(&p, 1, next < 0 ? 5 : std::min(next, 5)) <= 0)
            continue;
        if (!(p.revents & POLLIN)) {
            // While the host has the port closed the pseudo-terminal says so at once, again and
            // again: the kit looks again a little later instead of spinning.
            if (p.revents & POLLHUP)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            continue;
        FIn.append(buf, n);
        Mode mode;
        {
            // The mode is read anew for each chunk, so SetMode takes effect with the next bytes
            // that arrive.
            std::lock_guard l(FMutex);
            mode = FMode;
        }
        if (mode == Mode::Hdlc) {
            for (;;) {
                // Bytes before the opening flag are dropped with the frame, and an unfinished
                // frame stays in FIn until its closing flag arrives. The closing flag is removed
                // as well and does not open the next frame.
                const qsizetype open = FIn.indexOf('\x7E');
                const qsizetype close = open >= 0 ? FIn.indexOf('\x7E', open + 1) : -1;
                if (close < 0)
                    break;
                OnFrame(FIn.mid(open, close - open + 1));
                FIn.remove(0, close + 1);
            }
            continue;
        }
        // "***" wakes a kit in a CDC mode; it has no CR.
        if (FIn.endsWith("***")) {
            FIn.clear();
            OnText("***");
            continue;
        }
        // A request ends with CR; the host writes each request whole, so a chunk ending in CR is one
        // request even when its data hold a CR.
        if (FIn.endsWith('\r')) {
            const QByteArray request = FIn;
            FIn.clear();
            OnText(request);
        }
    }
}

// Undoes what Frame does: 7E 00 35 7E becomes 00 35, the check matches, and 00 goes to the
// network. A frame that is too short or has a wrong check byte is dropped without an answer and
// does not show up in Requests.
void SimSerialKit::OnFrame(const QByteArray& frame) {
    QByteArray plain;
    for (qsizetype i = 1; i < frame.size() - 1; ++i) {
        char c = frame[i];
        if (c == '\x7D' && i + 1 < frame.size() - 1)
            c = char(frame[++i] ^ 0x20);
        plain.append(c);
    }
    if (plain.size() < 2 || Crc8(plain.left(plain.size() - 1)) != uint8_t(plain.back()))
        return;
    plain.chop(1);
    bool bad;
    {
        std::lock_guard l(FMutex);
        FRequests.push_back(plain);
        if (FFault == Fault::Silent)
            return;
        bad = FFault == Fault::BadFrameCrc;
    }
    Later(FNetwork.Answer(plain), [this, bad](const QByteArray& bytes) { return Frame(bytes, bad); });
}

// The settings are copied under the lock and the lock is released before any reply, because
// PmReply, SetFault and FaultMeets lock the same non-recursive mutex.
void SimSerialKit::OnText(const QByteArray& request) {
    Fault fault;
    QByteArray info, trInfo;
    uint8_t status;
    {
        std::lock_guard l(FMutex);
        FRequests.push_back(request);
        fault = FFault;
        // FInfo carries its own closing CR, so the "<I:" replies add none; FTRInfo does not, and
        // "<IT:" adds it.
        info = FInfo;
        trInfo = FTRInfo;
        status = FStatus;
    }
    if (fault == Fault::Silent)
        return;
    const auto is = [&](const char* cmd) { return request == QByteArray(cmd) + '\r'; };
    if (request == "***")
        Send("<I:" + info); // the kit announces itself, then restarts
    else if (is(">U") && fault != Fault::RefusesSwitch) {
        // Under RefusesSwitch this branch is skipped and the request ends in the "<ERR" reply at
        // the bottom.
        Send("OK\r");
        FSwitched.store(true);
    } else if (is(">B"))
        Send("<B:OK\r");
    else if (is(">I"))
        Send("<I:" + info);
    else if (is(">R"))
        Send("<R:OK\r");
    else if (is(">RT"))
        Send("<RT:OK\r");
    else if (is(">S"))
        Send(QByteArray("<S:") + char(status) + '\r');
    else if (is(">IT"))
        Send("<IT:" + trInfo + '\r');
    else if (is(">PE")) {
        // The module changes its mode before the reply, so a host that has read the OK finds it
        // already switched.
        FModule.SetMode(SimModule::Mode::Programming);
        Send("<PE:OK\r");
    } else if (is(">PT")) {
        FModule.SetMode(SimModule::Mode::Communication);
        Send("<PT:OK\r");
    } else if (request.startsWith(">PM")) {
        if (fault == Fault::PmSilentOnce) {
            SetFault(Fault::None);
            return;
        }
        if (fault == Fault::PmError && FaultMeets()) {
            Send("<PM:ERR2\r");
            return;
        }
        // This sleeps on the kit's thread, so network answers that fall due meanwhile are late
        // too.
        if (fault == Fault::PmSlow && FaultMeets())
            std::this_thread::sleep_for(std::chrono::milliseconds(FPmDelayMs.load()));
        // Cuts off ">PM" and the CR. A bare ">PM" with its CR has 4 bytes and leaves nothing,
        // which PmReply answers with "<ERR".
        Send(PmReply(request.mid(3, request.size() - 4)));
    } else if (request.startsWith(">DS") && request.size() >= 6 && request[4] == ':') {
        // The layout is ">DS", a length byte, ':', the data and CR; three data bytes make a
        // request of 9 bytes.
        const int n = uint8_t(request[3]);
        const QByteArray data = request.mid(5, n);
        if (fault == Fault::DsBusy) {
            Send("<DS:BUSY\r");
            return;
        }
        // The confirmation is written before Later runs, since Later may send an answer without
        // delay at once.
        Send("<DS:OK\r");
        Later(FNetwork.Answer(data), [](const QByteArray& bytes) {
            return QByteArray("<DR") + char(bytes.size()) + ':' + bytes + '\r';
        });
    } else {
        Send("<ERR\r");
    }
}

// The first byte is the command, the rest its arguments. Bit 7 marks a write, and the same number
// without it reads the value back, as 0x85 and 0x05 do for flash. The passwords (0x83, 0x84) and
// the records of 0x88 have no read and give ERR3. The caller must not hold FMutex.
QByteArray SimSerialKit::PmReply(const QByteArray& pm) {
    if (pm.isEmpty())
        return "<ERR\r";
    const uint8_t cmd = uint8_t(pm[0]);
    const QByteArray d = pm.mid(1);
    // A missing argument byte reads as 0 instead of running past the end. Two-byte addresses come
    // low byte first: 0x20, 0x01 is 0x0120.
    const auto u = [&](int i) { return i < d.size() ? int(uint8_t(d[i])) : 0; };
    const QByteArray ok = "<PM:OK\r";
    const auto data = [](const QByteArray& bytes) { return "<PM:" + bytes + '\r'; };
    std::lock_guard l(FMutex);
    switch (cmd) {
    case 0x85:
        FModule.EditMemories([&](SimMemories& m) { m.WriteFlash(u(0) | u(1) << 8, d.mid(2, 32)); });
        return ok;
    case 0x86:
        FModule.EditMemories([&](SimMemories& m) { m.WriteEeprom(u(0), d.mid(2)); });
        return ok;
    case 0x87:
        FModule.EditMemories([&](SimMemories& m) { m.WriteExtEeprom(u(0) | u(1) << 8, d.mid(2)); });
        return ok;
    case 0x88:
        // These records are just collected for PluginRecords; the module's memories stay as they
        // are.
        FPlugin.push_back(d);
        return ok;
    case 0x80:
        FConfig = d.left(32);
        return ok;
    case 0x81:
        FConfigE[0] = uint8_t(u(0));
        return ok;
    case 0x82:
        FConfigE[1] = uint8_t(u(0));
        return ok;
    case 0x83:
        FModule.EditMemories([&](SimMemories& m) { m.AccessPassword = d.left(16); });
        return ok;
    case 0x84:
        FModule.EditMemories([&](SimMemories& m) { m.UserPassword = d.left(16); });
        return ok;
    case 0x00:
        return data(FConfig);
    case 0x01:
        return data(QByteArray(1, char(FConfigE[0])));
    case 0x02:
        return data(QByteArray(1, char(FConfigE[1])));
    case 0x05:
        return data(FModule.Memories().FlashXor(u(0) | u(1) << 8, 32));
    case 0x06:
        return data(FModule.Memories().EepromAt(u(0), 32));
    case 0x07:
        return data(FModule.Memories().ExtEepromAt(u(0) | u(1) << 8, 32));
    default:
        return "<PM:ERR3\r";
    }
}
