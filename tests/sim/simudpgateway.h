#pragma once

#include "sim/simkroresponder.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>
#include <vector>

class QUdpSocket;

// A gateway on 127.0.0.1 (or another loopback address, so that a gateway on a fixed port can run
// beside another program's on the same port) as the gateway protocol describes it: datagrams of
// gateway code, command, subcommand, reserved, id, length, data and CRC-16; replies carry the
// command + 0x80 and the subcommand 0x50 for accepted data. Data to the module (command 3) go to the network
// responder and its packets come back unasked as command 4. Runs its socket on a thread of its own.
class SimUDPGateway : public QThread {
public:
    struct Identity {
        QString Model = QStringLiteral("GW-ETH-02A");
        QString Version = QStringLiteral("v1.02");
        QString MAC = QStringLiteral("00:11:22:AA:BB:CC");
        QString Line4 = QStringLiteral("-");
        QString Caption = QStringLiteral("ORVA-GW");
        QString IP = QStringLiteral("127.0.0.1");
        QString Version2 = QStringLiteral("v4.02");
        QString Line8 = QStringLiteral("0.0.0.0");
    };
    enum class Fault {
        None,
        Silent,      // no reply at all
        BadCrc,      // replies with a wrong CRC
        OtherSender, // replies come from 127.0.0.2
        Refuse,      // data are refused with the error code set by SetRefuseCode
        ErrorAnswer, // identification answered with subcommand 0x60
        ShortLength, // replies claim more data than they carry (CRC correct)
        NoiseAfterAccept, // the accept of data is followed at once by a datagram too short to parse
        Flood,       // identification answered 2000 times, 500 times with a wrong CRC and a forged
                     // caption, and once from each of 300 more loopback addresses (127.0.1.1 on)
    };

    // port 0 takes a free port; host is the loopback address the gateway listens on.
    explicit SimUDPGateway(SimKROResponder& network, quint16 port = 0,
                           const QHostAddress& host = QHostAddress(QStringLiteral("127.0.0.1")));
    ~SimUDPGateway() override;

    quint16 Port() const { return FPort.load(); }
    void SetIdentity(const Identity& id);
    void SetFault(Fault f);
    void SetRefuseCode(uint8_t code);
    void SetModuleStatus(uint8_t status);
    void SetModuleInfo(const QByteArray& info);
    // Every datagram the gateway received, in order.
    std::vector<QByteArray> Received() const;
    // The CRC-16 of the gateway protocol (polynomial 0x1021, start 0, MSB first).
    static uint16_t Crc16(const QByteArray& bytes);

protected:
    void run() override;

private:
    void OnDatagram(const QByteArray& d, const QHostAddress& from, quint16 port);
    void Reply(uint8_t code, uint8_t cmd, uint8_t sub, const QByteArray& data, const QHostAddress& to,
               quint16 port);
    void Flood(uint8_t code, const QByteArray& answer, const QHostAddress& to, quint16 port);

    SimKROResponder& FNetwork;
    quint16 FAskedPort = 0;
    QHostAddress FHost;
    std::atomic<quint16> FPort{0};
    std::atomic<bool> FReady{false};
    QUdpSocket* FSocket = nullptr;
    QUdpSocket* FOther = nullptr;
    mutable std::mutex FMutex;
    Identity FIdentity;
    Fault FFault = Fault::None;
    uint8_t FRefuseCode = 0x61;
    uint8_t FModuleStatus = 0x80;
    QByteArray FModuleInfo = QByteArray::fromHex("0102030481002A08");
    std::vector<QByteArray> FReceived;
};
