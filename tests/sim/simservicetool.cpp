#include "sim/simservicetool.h"

#include "platform/clock.h"
#include "sim/simmodule.h"

SimServiceTool::SimServiceTool(SimModule& module) {
    module.SetFrameHandler(0xFB, [this](SimModule&, const SimModule::Frame& f) {
        std::lock_guard lock(FMutex);
        FSettings.push_back(f.Data);
        return true;
    });
    module.SetFrameHandler(
        0xF0, [this](SimModule& m, const SimModule::Frame& f) { return f.Write() && Take(m, f.Data); });
}

std::vector<QByteArray> SimServiceTool::Settings() const {
    std::lock_guard lock(FMutex);
    return FSettings;
}

std::vector<QByteArray> SimServiceTool::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

QByteArray SimServiceTool::Announcement() const {
    QByteArray a(12, '\0');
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
