/*
 * Answers gateway datagrams from an event loop on its own thread, where both sockets live. Each
 * datagram is recorded, checked for length and checksum and then dispatched by command; replies
 * share one framing routine, which also applies the framing and sender faults. Settings and the
 * record of received datagrams are shared with the callers' threads under a mutex, while the port
 * and the ready flag are atomic.
 */
#include "sim/simudpgateway.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

SimUDPGateway::SimUDPGateway(SimKROResponder& network, quint16 port, const QHostAddress& host)
    : FNetwork(network), FAskedPort(port), FHost(host) {
    start();
    // Waiting here lets the caller use Port() as soon as the constructor returns.
    while (!FReady.load())
        QThread::msleep(1);
}

SimUDPGateway::~SimUDPGateway() {
    quit();
    // The thread must have left run() before the members it uses are destroyed.
    wait();
}

void SimUDPGateway::run() {
    // Created here rather than in the constructor, so that the sockets belong to this thread and
    // its event loop serves them.
    QUdpSocket socket;
    QUdpSocket other;
    socket.bind(FHost, FAskedPort);
    other.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0);
    FSocket = &socket;
    FOther = &other;
    QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
        // One signal can stand for several datagrams, so the queue is drained each time.
        while (FSocket->hasPendingDatagrams()) {
            const QNetworkDatagram d = FSocket->receiveDatagram();
            OnDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()));
        }
    });
    // The port is stored before the ready flag, since the constructor returns once it sees the
    // flag.
    FPort.store(socket.localPort());
    FReady.store(true);
    exec();
    FSocket = nullptr;
    FOther = nullptr;
}

uint16_t SimUDPGateway::Crc16(const QByteArray& bytes) {
    uint16_t crc = 0;
    for (char c : bytes) {
        crc ^= uint16_t(uint8_t(c)) << 8;
        // For the single byte 0x01 the register starts at 0x0100, reaches 0x8000 after seven
        // shifts, and the eighth gives 0x1021.
        for (int i = 0; i < 8; ++i)
            crc = crc & 0x8000 ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

void SimUDPGateway::SetIdentity(const Identity& id) {
    std::lock_guard lock(FMutex);
    FIdentity = id;
}

void SimUDPGateway::SetFault(Fault f) {
    std::lock_guard lock(FMutex);
    FFault = f;
}

void SimUDPGateway::SetRefuseCode(uint8_t code) {
    std::lock_guard lock(FMutex);
    FRefuseCode = code;
}

void SimUDPGateway::SetModuleStatus(uint8_t status) {
    std::lock_guard lock(FMutex);
    FModuleStatus = status;
}

void SimUDPGateway::SetModuleInfo(const QByteArray& info) {
    std::lock_guard lock(FMutex);
    FModuleInfo = info;
}

std::vector<QByteArray> SimUDPGateway::Received() const {
    std::lock_guard lock(FMutex);
    return FReceived;
}

void SimUDPGateway::Reply(uint8_t code, uint8_t cmd, uint8_t sub, const QByteArray& data,
                          const QHostAddress& to, quint16 port) {
    Fault fault;
    {
        // The lock covers only the copy. OnDatagram likewise releases it before replying, because
        // this mutex cannot be locked twice by one thread.
        std::lock_guard lock(FMutex);
        fault = FFault;
    }
    QByteArray d;
    d.append(char(code)).append(char(cmd)).append(char(sub)).append('\0').append('\0');
    d.append('\0').append('\0'); // id
    // The false length goes in before the checksum is computed, so the checksum fits: 8 data bytes
    // are announced as 13.
    const int claimed = fault == Fault::ShortLength ? int(data.size()) + 5 : int(data.size());
    d.append(char(claimed >> 8)).append(char(claimed & 0xFF));
    d.append(data);
    uint16_t crc = Crc16(d);
    if (fault == Fault::BadCrc)
        crc ^= 0x0101;
    d.append(char(crc >> 8)).append(char(crc & 0xFF));
    QUdpSocket* from = fault == Fault::OtherSender ? FOther : FSocket;
    from->writeDatagram(d, to, port);
}

void SimUDPGateway::Flood(uint8_t code, const QByteArray& answer, const QHostAddress& to, quint16 port) {
    QByteArray d;
    d.append(char(code)).append(char(0x81)).append(char(0x50)).append(QByteArray(4, '\0'));
    d.append(char(answer.size() >> 8)).append(char(answer.size() & 0xFF)).append(answer);
    const uint16_t crc = Crc16(d);
    const QByteArray good = d + char(crc >> 8) + char(crc & 0xFF);
    for (int i = 0; i < 2000; ++i)
        FSocket->writeDatagram(good, to, port);
    QByteArray forged = d;
    // Both texts have seven characters, so the length field stays true and only the checksum gives
    // the forgery away. This relies on the identity still containing the default caption.
    forged.replace("ORVA-GW", "FORGED!");
    forged.append(char(crc >> 8)).append(char(crc & 0xFF)); // the checksum of the true answer
    for (int i = 0; i < 500; ++i)
        FSocket->writeDatagram(forged, to, port);
    for (int i = 0; i < 300; ++i) {
        QUdpSocket other;
        if (other.bind(QHostAddress((127u << 24) | (1u << 8) | quint32(i + 1)), 0))
            other.writeDatagram(good, to, port);
    }
}

void SimUDPGateway::OnDatagram(const QByteArray& d, const QHostAddress& from, quint16 port) {
    Fault fault;
    Identity id;
    uint8_t refuse, status;
    QByteArray info;
    {
        // One consistent copy of the settings serves the whole datagram, though Reply reads the
        // fault again for itself.
        std::lock_guard lock(FMutex);
        FReceived.push_back(d);
        fault = FFault;
        id = FIdentity;
        refuse = FRefuseCode;
        status = FModuleStatus;
        info = FModuleInfo;
    }
    // Nine header bytes and two checksum bytes make 11 the shortest frame, one without data. Even
    // datagrams dropped here have been recorded.
    if (fault == Fault::Silent || d.size() < 11)
        return;
    const QByteArray body = d.left(d.size() - 2);
    const uint16_t crc = uint16_t(uint8_t(d[d.size() - 2]) << 8 | uint8_t(d[d.size() - 1]));
    if (Crc16(body) != crc)
        return;
    const uint8_t code = uint8_t(d[0]), cmd = uint8_t(d[1]);
    const int n = uint8_t(d[7]) << 8 | uint8_t(d[8]);
    const QByteArray data = d.mid(9, n);
    switch (cmd) {
    case 1: {
        if (fault == Fault::ErrorAnswer) {
            Reply(code, 0x81, 0x60, {}, from, port);
            return;
        }
        const QString text =
            QStringLiteral("\r\n%1\r\n%2\r\n%3\r\n%4\r\n%5\r\n%6\r\n%7\r\n%8\r\n-\r\n")
                .arg(id.Model, id.Version, id.MAC, id.Line4, id.Caption, id.IP, id.Version2, id.Line8);
        Reply(code, 0x81, 0x50, text.toLatin1(), from, port);
        if (fault == Fault::Flood)
            Flood(code, text.toLatin1(), from, port);
        return;
    }
    case 2:
        Reply(code, 0x82, 0x50, QByteArray(1, char(status)), from, port);
        return;
    case 0x11:
        Reply(code, 0x91, 0x50, info, from, port);
        return;
    case 0x12:
        return; // the gateway restarts and says nothing
    case 0x13:
        Reply(code, 0x93, 0x50, {}, from, port);
        return;
    case 3: {
        if (fault == Fault::Refuse) {
            Reply(code, 0x83, refuse, {}, from, port);
            return;
        }
        // The acceptance goes out before the network is asked, so it precedes any answer packet.
        Reply(code, 0x83, 0x50, {}, from, port);
        if (fault == Fault::NoiseAfterAccept)
            FSocket->writeDatagram(QByteArray::fromHex("228350"), from, port);
        // The network's answers come when they are due while the gateway takes further datagrams: a
        // late answer arrives in between them as it does from a real network.
        int at = 0;
        for (const SimKROResponder::Packet& p : FNetwork.Answer(data)) {
            // Delays add up from packet to packet: 0, 30 and 20 ms send at once, after 30 ms and
            // after 50 ms. Once the sum is above zero, a packet with no delay of its own also
            // takes a timer; negative delays count as zero.
            at += std::max(0, p.DelayMs);
            if (at == 0) {
                Reply(code, 4, 0, p.Bytes, from, port);
                continue;
            }
            // The bytes are captured by value because the timer fires after this loop has ended.
            // With the socket as context, the callback runs on the gateway's thread and is dropped
            // if the socket is gone.
            QTimer::singleShot(at, Qt::PreciseTimer, FSocket, [this, code, bytes = p.Bytes, from, port] {
                Reply(code, 4, 0, bytes, from, port);
            });
        }
        return;
    }
    default:
        return;
    }
}
