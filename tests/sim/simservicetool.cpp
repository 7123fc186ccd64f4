#include "sim/simservicetool.h"

#include "common/checksums.h"
#include "platform/clock.h"
#include "sim/simmodule.h"

SimServiceTool::SimServiceTool(SimModule& module) {
    module.SetFrameHandler(0xFB, [this](SimModule&, const SimModule::Frame& f) {
        std::lock_guard lock(FMutex);
        FSettings.push_back(f.Data);
        if (f.Data.size() >= 2 && uint8_t(f.Data[0]) == 0xF1) {
            const uint8_t mode = uint8_t(f.Data[1]);
            FRemoved = mode == 0xFF;
            FMode = FRemoved ? 0 : mode;
        }
        return true;
    });
    module.SetFrameHandler(
        0xF0, [this](SimModule& m, const SimModule::Frame& f) { return f.Write() && Take(m, f.Data); });
}

uint8_t SimServiceTool::Mode() const {
    std::lock_guard lock(FMutex);
    return FMode;
}

bool SimServiceTool::Removed() const {
    std::lock_guard lock(FMutex);
    return FRemoved;
}

std::vector<QByteArray> SimServiceTool::Settings() const {
    std::lock_guard lock(FMutex);
    return FSettings;
}

std::vector<QByteArray> SimServiceTool::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

std::vector<QByteArray> SimServiceTool::PlainRequests() const {
    std::lock_guard lock(FMutex);
    return FPlainRequests;
}

QByteArray SimServiceTool::Announcement() const {
    QByteArray a(12, '\0');
    a[0] = char(OldTool ? Key : 0);
    a[2] = char(Session);
    for (int i = 0; i < 4; ++i)
        a[4 + i] = char(MID >> (8 * i));
    a[8] = char(OSVersion);
    a[9] = char(MCU);
    a[10] = 0x08;
    a[11] = 0x04;
    return a;
}

bool SimServiceTool::Take(SimModule& m, const QByteArray& data) {
    {
        std::lock_guard lock(FMutex);
        FRequests.push_back(data);
    }
    if (OldTool)
        return TakeOld(m, data);
    const int64_t now = Clock().NowMs();
    if (data.startsWith(QByteArray::fromHex("eeee0003"))) {
        if (InReach) {
            m.QueueDataAt(now + DelayMs, QByteArray::fromHex("020002") + Announcement());
            m.QueueDataAt(now + 2 * DelayMs,
                          QByteArray::fromHex("028000") + OSInfo.left(11).leftJustified(11, '\0'));
        }
        return true;
    }
    if (data.size() < 8 || !InReach)
        return true;
    const uint32_t mid =
        uint8_t(data[4]) | uint8_t(data[5]) << 8 | uint8_t(data[6]) << 16 | uint32_t(uint8_t(data[7])) << 24;
    if (uint8_t(data[2]) != Session || mid != MID)
        return true;
    QByteArray r;
    if (!ErrorResponse.isEmpty()) {
        r = QByteArray::fromHex("fe0000") + ErrorResponse;
    } else {
        r.append(data[0]).append(char(uint8_t(data[1]) | 0x80)).append(char(0));
        r.append(uint8_t(data[0]) == 0x02 && uint8_t(data[1]) == 0x00 ? OSInfo.left(11) : data.mid(8));
    }
    m.QueueDataAt(now + DelayMs, r);
    return true;
}

bool SimServiceTool::TakeOld(SimModule& m, const QByteArray& data) {
    const int64_t now = Clock().NowMs();
    const auto le16 = [](uint16_t v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    QByteArray listen = QByteArray::fromHex("eeeeee0003") + le16(VID) + le16(USEC);
    for (int i = 0; i < 4; ++i)
        listen.append(char(MID >> (8 * i)));
    if (data.startsWith(listen)) {
        if (InReach) {
            QByteArray a = Announcement();
            ScrambleFrame(a, 11, Seed, 1);
            m.QueueDataAt(now + DelayMs, QByteArray::fromHex("020002") + a);
        }
        return true;
    }
    if (data.size() < 9 || !InReach)
        return true;
    QByteArray block = data.mid(3);
    if (ScrambleFrame(block, int(block.size()) - 1, Key, 0) != uint8_t(data[2]))
        return true;
    {
        std::lock_guard lock(FMutex);
        FPlainRequests.push_back(data.left(2) + block);
    }
    if (uint8_t(block[1]) != (MID & 0xFF) || block.mid(2, 4) != le16(VID) + le16(USEC))
        return true;
    QByteArray payload;
    QByteArray head;
    if (!ErrorResponse.isEmpty()) {
        head = QByteArray::fromHex("fe00");
        payload = ErrorResponse;
    } else {
        head.append(data[0]).append(char(uint8_t(data[1]) | 0x80));
        payload = uint8_t(data[0]) == 0x02 && uint8_t(data[1]) == 0x00 ? OSInfo.left(11) : block.mid(6);
    }
    const uint8_t check = payload.isEmpty() ? 0 : ScrambleFrame(payload, int(payload.size()) - 1, Key, 1);
    m.QueueDataAt(now + DelayMs, head + char(check) + payload);
    return true;
}
