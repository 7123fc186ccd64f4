/*
 * Answers 64-byte command packets out of the public members, which stand for the device's memory.
 * Process handles the login first and refuses the other commands until one has succeeded; the
 * configuration, information and online state are then read through Chunk. A written configuration
 * replaces Config when its last chunk arrives, but a new password in it counts only after Restart
 * has read it back. The class takes no lock, so its user must keep calls and member access from
 * overlapping.
 */
#include "sim/simgateway.h"

namespace {
constexpr int Packet = 64;
}

QByteArray SimGateway::Chunk(uint8_t cmd, const QByteArray& data, int index) const {
    QByteArray r(Packet, '\0');
    r[0] = char(cmd);
    // Rounds up and gives at least one chunk, so empty data still answers index 0 with a zeroed
    // chunk. 124 bytes make 2 chunks, 125 make 3.
    const int chunks = std::max<int>(1, int((data.size() + 61) / 62));
    if (index >= chunks) {
        r[1] = char(0xFF);
        return r;
    }
    // For 310 bytes there are 5 chunks: index 0 answers 4 to come, index 4 answers 0.
    r[1] = char(chunks - 1 - index);
    const QByteArray part = data.mid(index * 62, 62);
    r.replace(2, part.size(), part);
    return r;
}

std::optional<QByteArray> SimGateway::Process(const QByteArray& packet) {
    // The packet must hold at least its command byte; at() below covers the parameter bytes,
    // reading those past the end as 0.
    const uint8_t cmd = uint8_t(packet[0]);
    if (cmd < 0xC0 || cmd > 0xD0)
        return std::nullopt;
    auto at = [&packet](int i) { return i < packet.size() ? uint8_t(packet[i]) : uint8_t(0); };
    QByteArray r(Packet, '\0');
    r[0] = char(cmd);
    if (cmd == 0xC0) {
        LoginSeen = packet;
        // The split takes every semicolon, so a name or password that contains one gives more than
        // two parts and the login fails. text() cuts each part at its first zero, which drops the
        // packet's padding.
        const QList<QByteArray> parts = packet.mid(1).split(';');
        auto text = [](const QByteArray& b) {
            return QString::fromLatin1(b.left(b.indexOf('\0') < 0 ? b.size() : b.indexOf('\0')));
        };
        // A failed attempt also ends an earlier login, and LoginCount counts both kinds.
        LoggedIn = parts.size() == 2 && text(parts[0]) == User && text(parts[1]) == Password;
        ++LoginCount;
        r[1] = char(LoggedIn ? 17 : 2);
        return r;
    }
    if (!LoggedIn) {
        r[1] = char(0xFF);
        r[2] = char(0xFF);
        return r;
    }
    switch (cmd) {
    case 0xC1:
        return Chunk(cmd, Config, at(1));
    case 0xC2: {
        // Written is emptied when a new write begins rather than when one ends, so the last
        // configuration sent can still be looked at afterwards.
        if (!FWriting)
            Written.clear();
        FWriting = true;
        Written.append(packet.mid(2, 62));
        r[1] = char(at(1));
        // Chunks are joined as they arrive; the countdown value is not compared with the one
        // before. The chunk numbered 0 ends the write and puts the whole into Config at once.
        if (at(1) == 0) {
            Config = Written;
            FWriting = false;
        }
        return r;
    }
    case 0xC3:
        return Chunk(cmd, Info, at(1));
    case 0xC4:
        return Chunk(cmd, Online, at(1));
    case 0xC5: {
        // The index lies in the last two bytes of the packet, low byte first: bytes 62 and 63 of a
        // 64-byte one.
        const int index = at(packet.size() - 2) | at(packet.size() - 1) << 8;
        if (const auto kind = KindLog.find(at(1)); kind != KindLog.end()) {
            // An empty log still answers one chunk: its end record.
            const int chunks = std::max<int>(1, int((kind->second.size() + 60) / 61));
            if (index >= chunks) {
                r[1] = r[2] = char(0xFF);
                return r;
            }
            const int toCome = chunks - 1 - index;
            r[1] = char(toCome & 0xFF);
            r[2] = char(toCome >> 8);
            // The stream is cut every 61 bytes without regard to record borders: two records of 34
            // bytes make 68, served as 61 and 7.
            const QByteArray part = kind->second.mid(index * 61, 61);
            r.replace(3, part.size(), part);
            return r;
        }
        if (index >= Log.size()) {
            r[1] = r[2] = char(0xFF);
            return r;
        }
        const int toCome = int(Log.size()) - 1 - index;
        r[1] = char(toCome & 0xFF);
        r[2] = char(toCome >> 8);
        // Cutting and padding to exactly 61 bytes keeps the reply at 64 whatever length the record
        // has.
        r.replace(3, 61, Log[index].left(61).leftJustified(61, '\0'));
        return r;
    }
    case 0xC6:
        Log.clear();
        KindLog.clear();
        ++EraseCount;
        r[1] = 17;
        return r;
    case 0xC7:
        ClockParams = packet.mid(1);
        if (ClockAddress >= 0) {
            // Info is lengthened first so that the six clock bytes fall inside it.
            if (Info.size() < ClockAddress + 6)
                Info.resize(ClockAddress + 6);
            Info.replace(ClockAddress, 6, packet.mid(1, 6));
        }
        r[1] = 17;
        return r;
    case 0xC8: {
        const int index = at(1);
        if (AccessPoints.isEmpty() || index >= AccessPoints.size()) {
            r[1] = char(0xFF);
            return r;
        }
        const AccessPoint& ap = AccessPoints[index];
        r[1] = char(AccessPoints.size() - 1 - index);
        r[2] = char(ap.Attr2);
        r[3] = char(ap.Attr3);
        const QByteArray name = ap.Name.toLatin1().left(32);
        r.replace(4, name.size(), name);
        return r;
    }
    case 0xC9: {
        // 1 starts a scan, 2 polls it (byte 1: 0 when it has ended), 0 stops it; byte 2 counts the
        // networks found so far.
        const uint8_t step = at(1);
        // With ScanPolls 2 the first poll leaves 1 and reports a running scan, the second leaves 0
        // and reports its end. A poll while none runs reports the end too.
        if (step == 1)
            FScanLeft = ScanPolls;
        else if (step == 0)
            FScanLeft = -1;
        else if (step == 2 && FScanLeft > 0)
            --FScanLeft;
        r[1] = char(step == 2 ? (FScanLeft > 0 ? 1 : 0) : 17);
        r[2] = char(step == 2 ? std::min<int>(int(AccessPoints.size()), 255) : ScanAnswer);
        return r;
    }
    case 0xD0:
        Asleep = true;
        r[1] = 17;
        return r;
    default:
        r[1] = char(0xFF);
        return r;
    }
}

void SimGateway::Restart() {
    LoggedIn = false;
    Asleep = false;
    FWriting = false;
    FScanLeft = -1;
    // A configuration too short to hold the password leaves the present one in force.
    if (PasswordAddress >= 0 && Config.size() >= PasswordAddress + PasswordSize) {
        const QByteArray p = Config.mid(PasswordAddress, PasswordSize);
        Password = QString::fromLatin1(p.left(p.indexOf('\0') < 0 ? p.size() : p.indexOf('\0')));
    }
}

void SimGateway::FillAsShipped(uint8_t dtype) {
    // Where the type's description keeps the login and the log data length (-1: the type has none).
    struct TLayout {
        int Size, User, Password, LogDataLength;
    };
    const TLayout layout = dtype == 17   ? TLayout{310, 200, 216, 6}
                           : dtype == 16 ? TLayout{310, 264, 280, 2}
                           : dtype == 18 ? TLayout{248, 208, 224, 2}
                                         : TLayout{124, -1, -1, -1};
    Config = QByteArray(layout.Size, '\0');
    Config[0] = 1;
    if (layout.User >= 0) {
        Config.replace(layout.User, 4, "orva");
        Config.replace(layout.Password, 6, "secret");
        PasswordAddress = layout.Password;
        PasswordSize = 8;
    }
    // The records below are as long as this length makes them.
    if (layout.LogDataLength >= 0)
        Config[layout.LogDataLength] = char(ShippedLogDataLength);
    Info = QByteArray(124, '\0');
    Info.replace(0, 6, QByteArray::fromHex("150624101530"));
    ClockAddress = 0;
    Online = QByteArray::fromHex("0200020100");
    Log.clear();
    for (int r = 0; r < 3; ++r) {
        QByteArray record(61, '\0');
        record[0] = char(r + 1);
        record[1] = char(0x10 + r);
        Log.append(record);
    }
    // Byte 0 is the data length, byte 1 the kind, bytes 8 to 13 the time, and the data starts at
    // 14. That is why a record of 20 data bytes takes 34; data must fit into size - 14.
    const auto record = [](int kind, const QByteArray& data, int size) {
        QByteArray r(size, '\0');
        r[0] = char(data.size());
        r[1] = char(kind);
        r.replace(8, 6, QByteArray::fromHex("150624101530"));
        r.replace(14, data.size(), data);
        return r;
    };
    const int dataRecord = ShippedLogDataLength + 14;
    KindLog[1] = record(1, "ORVA", dataRecord) + record(1, QByteArray::fromHex("0AFF10"), dataRecord);
    KindLog[2] = record(2, "ack", dataRecord);
    KindLog[3] = record(3, QByteArray::fromHex("0100010385FF"), 20) +
                 record(3, QByteArray::fromHex("1000000000A0"), 20);
    AccessPoints.clear();
    if (dtype == 16)
        AccessPoints = {{QStringLiteral("ORVA-Lab"), 0x03, 0x08}, {QStringLiteral("Office"), 0x01, 0x01}};
}
