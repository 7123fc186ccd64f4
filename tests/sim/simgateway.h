#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

// The configuration side of a USB gateway: it takes a login (user name, ";", password, as zero-ended
// texts), then serves its configuration, information and online state in 62-byte chunks numbered
// from 0 (reply byte 1 the chunks still to come), takes a configuration in chunks counted down,
// serves its log in 61-byte records (reply bytes 1, 2 the records still to come), clears its log,
// sets its clock, lists and scans Wi-Fi access points and goes to sleep. Answers 17 for accepted;
// without a login every request but the login gets 0xFF. A restart ends the login; the password
// then comes from the configuration when PasswordAddress says where it lies.
class SimGateway {
public:
    struct AccessPoint {
        QString Name;
        uint8_t Attr2 = 0, Attr3 = 0; // reply bytes 2 and 3
    };
    QString User = QStringLiteral("orva");
    QString Password = QStringLiteral("secret");
    QByteArray Config, Info, Online;
    QList<QByteArray> Log; // 61 bytes each
    // The logs by kind (1 Rx, 2 Tx, 3 system) as byte streams, served in 61-byte chunks; a kind
    // that has one is served from here instead of Log.
    std::map<int, QByteArray> KindLog;
    // Where the configuration keeps the login password (-1: nowhere) and the clock lies in the
    // information (-1: nowhere; the clock command writes it there).
    int PasswordAddress = -1;
    int PasswordSize = 0;
    int ClockAddress = -1;
    // Polls a Wi-Fi scan runs before it reports its end.
    int ScanPolls = 2;
    int LoginCount = 0;
    int EraseCount = 0;
    QList<AccessPoint> AccessPoints;
    QByteArray ClockParams;
    QByteArray LoginSeen; // the last login packet as it arrived
    bool LoggedIn = false;
    bool Asleep = false;
    uint8_t ScanAnswer = 0x05;
    // Chunks of a configuration written, joined.
    QByteArray Written;

    // What a gateway of the device type (9 NG-U5, 16 NG-W1, 17 NG-M2A, 18 NG-E2A) holds for its tool
    // as it leaves the factory: a configuration of version 1 in the layout of the type's description
    // with the login "orva"/"secret" and its log record length, information with a clock, online
    // state, logs of each kind and, for Wi-Fi, the access points it sees.
    void FillAsShipped(uint8_t dtype);
    // The data bytes of an Rx or Tx log record a shipped gateway keeps (its "Log data length").
    static constexpr int ShippedLogDataLength = 20;

    // Answers a gateway command (0xC0 to 0xD0); nothing for any other.
    std::optional<QByteArray> Process(const QByteArray& packet);
    // The device reset: the gateway starts again and forgets its login.
    void Restart();

private:
    QByteArray Chunk(uint8_t cmd, const QByteArray& data, int index) const;
    bool FWriting = false;
    int FScanLeft = -1; // polls until the running scan ends; -1 none runs
};
