/*
 * Carries the tool's requests to the gateway over the USB device object. A request puts its
 * parameters into the shared Buffers, runs one command function and reads the outcome from the
 * device, so results must be taken before the next command replaces them. Ok gives the common
 * verdict, while Login reports the exchange and the gateway's answer separately.
 */
#include "tools/gwtool/gwport.h"

#include "common/instancetable.h"
#include "device/myusbdevice.h"

#include <QCoreApplication>

TGWUsbPort::TGWUsbPort(TmyUSBDevice& device, TGatewayHost& host)
    : FDevice(device), FDefaultHost(host), FHost(&host) {}

// The host is not owned: a window that set itself must pass null before it goes away, which brings
// back the constructor's host.
void TGWUsbPort::SetTransferHost(TGatewayHost* host) {
    FHost = host ? host : &FDefaultHost;
}

bool TGWUsbPort::Ok() const {
    return FDevice.Result() && FDevice.CmdStatus() == USB_OK;
}

// The flag is set before the wait; the other way round, a new check could start between the two
// calls.
void TGWUsbPort::Hold() {
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
}

void TGWUsbPort::Release() {
    FDevice.SetManual(false);
}
bool TGWUsbPort::Held() const {
    return FDevice.Manual();
}
void TGWUsbPort::SetPolling(bool on) {
    FDevice.SetGWTool(on);
}
bool TGWUsbPort::Polling() const {
    return FDevice.GWTool();
}
void TGWUsbPort::ProcessMessages() {
    QCoreApplication::processEvents();
}

// A set OnDevice takes precedence. With no connected device the facts keep their defaults, ID and
// type 0 and empty texts.
TGWDeviceFacts TGWUsbPort::Device() const {
    if (OnDevice)
        return OnDevice();
    TGWDeviceFacts f;
    if (const TUSBDeviceInfo* d = InstanceDevice) {
        f.ID = d->ID;
        f.DType = d->DType;
        f.SN = d->SN.Text();
        f.VerS = d->Ver_S.Text();
        f.VerI = d->Ver_I;
    }
    return f;
}

// `answer` is filled even when the exchange failed, so the return value has to be looked at first.
bool TGWUsbPort::Login(const QByteArray& loginData, uint8_t& answer) {
    CommandOpenCfgDevice(FDevice, loginData);
    answer = FDevice.ResultB();
    return FDevice.CmdStatus() == USB_OK;
}

bool TGWUsbPort::ReadInfo(bool progress) {
    // Stored before the command, which receives the type together with the buffers.
    Buffers.GWType = Device().DType;
    CommandInfoDevice(FDevice, Buffers, *FHost, progress);
    return Ok();
}

bool TGWUsbPort::ReadOnline() {
    CommandInfoOnlineDevice(FDevice, Buffers);
    return Ok();
}

bool TGWUsbPort::ReadConfig() {
    CommandReadCfgDevice(FDevice, Buffers, *FHost);
    return Ok();
}

bool TGWUsbPort::WriteConfig() {
    CommandWriteCfgDevice(FDevice, Buffers, *FHost);
    return Ok();
}

bool TGWUsbPort::ReadLog(uint8_t kind, bool& broken) {
    Buffers.CmdParams = QByteArray(1, char(kind));
    CommandReadLogDevice(FDevice, Buffers, *FHost);
    // A break by the user is told by the load result, apart from the verdict that Ok gives.
    broken = FDevice.ResultLoad() == LOAD_BREAK;
    return Ok();
}

void TGWUsbPort::AllowBreak(bool on) {
    FDevice.SetBreakOn(on);
}

void TGWUsbPort::Break() {
    FDevice.BreakUpload();
}

bool TGWUsbPort::ClearLog() {
    CommandClearLogDevice(FDevice);
    return Ok();
}

void TGWUsbPort::SetDateTime() {
    CommandSetDateTimeDevice(FDevice, Buffers);
}

bool TGWUsbPort::ReadWifiList() {
    CommandReadWifiApDevice(FDevice, Buffers);
    return Ok();
}

bool TGWUsbPort::ScanWifi(uint8_t step, uint8_t& status) {
    // CmdParams carries the step out; the session reads the number of networks found from the same
    // buffer afterwards.
    Buffers.CmdParams = QByteArray(1, char(step));
    CommandScanWifiApDevice(FDevice, Buffers);
    status = FDevice.ResultB();
    return Ok();
}

bool TGWUsbPort::Sleep() {
    CommandSleepDevice(FDevice);
    return Ok();
}

void TGWUsbPort::Reset() {
    FDevice.CommandResetDevice();
}
void TGWUsbPort::LockDevice() {
    FDevice.CommandUsedDevice();
}
void TGWUsbPort::FreeDevice() {
    FDevice.CommandFreeDevice();
}
bool TGWUsbPort::Gone() const {
    return FDevice.LinkLost();
}

uint8_t TGWUsbPort::LastResultB() const {
    return FDevice.ResultB();
}

void TGWUsbPort::RereadModule() {
    if (OnRereadModule)
        OnRereadModule();
}
