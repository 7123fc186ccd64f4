#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class TmyUSBDevice;

// One Wi-Fi access point a gateway reports: its name and two attribute bytes.
struct TWifiAP {
    QString Name;
    uint8_t Attr[2] = {};
};

// The gateway tool's buffers that the gateway commands fill or read.
struct TGWToolBuffers {
    QByteArray CmdParams;
    QByteArray ConfigReadData;
    QByteArray ConfigWriteData;
    QByteArray InfoData;
    QByteArray OnlineData;
    QByteArray LogData; // 61 bytes per record
    QList<TWifiAP> WifiAPs;
    uint16_t GWType = 0;
};

// What the long transfers show: status-bar panel 6 as a progress bar, the wait window over the tool
// with its bar, and the user interface's events between records.
class TGatewayHost {
public:
    virtual ~TGatewayHost() = default;
    virtual void ProgressStart(int /*maximum*/) {}
    virtual void ProgressMaximum(int /*maximum*/) {}
    virtual void ProgressStep() {}
    virtual void ProgressDone() {}
    virtual void LogWindowShow(int /*maximum*/) {}
    virtual void LogWindowStep() {}
    virtual void ProcessMessages() {}
};

// The gateway commands over USB (0xC0 to 0xD0). The user-interface side runs them as manual
// operations; each sets CmdStatus to its last transfer's status and Result, ResultB or ResultLoad.
// The login data (user name, ";" and password) are wiped from the packet buffers after the exchange.
void CommandOpenCfgDevice(TmyUSBDevice& d, const QByteArray& loginData);
void CommandReadCfgDevice(TmyUSBDevice& d, TGWToolBuffers& b, TGatewayHost& host);
void CommandWriteCfgDevice(TmyUSBDevice& d, TGWToolBuffers& b, TGatewayHost& host);
void CommandInfoDevice(TmyUSBDevice& d, TGWToolBuffers& b, TGatewayHost& host, bool showProgress);
void CommandInfoOnlineDevice(TmyUSBDevice& d, TGWToolBuffers& b);
void CommandReadLogDevice(TmyUSBDevice& d, TGWToolBuffers& b, TGatewayHost& host);
void CommandClearLogDevice(TmyUSBDevice& d);
void CommandSetDateTimeDevice(TmyUSBDevice& d, const TGWToolBuffers& b);
void CommandReadWifiApDevice(TmyUSBDevice& d, TGWToolBuffers& b);
void CommandScanWifiApDevice(TmyUSBDevice& d, TGWToolBuffers& b);
void CommandSleepDevice(TmyUSBDevice& d);
// The bootloader entry through the thread's own link (Result stays False).
void CommandSetBoot(TmyUSBDevice& d);
