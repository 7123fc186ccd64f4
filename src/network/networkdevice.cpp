/*
 * Passes the network manager's work to the program's device thread, or to a replacement object
 * installed in its place. Each call looks the thread up again, and without one it does nothing or
 * gives KRO_NO or false.
 */
#include "network/networkdevice.h"

#include "common/protocolconstants.h"
#include "device/myusbdevice.h"
#include "network/meshkro.h"

namespace {
TNetworkDevice DefaultDevice;
TNetworkDevice* Installed = nullptr;
} // namespace

TStatusKRO TNetworkDevice::RunKROCommand() {
    TmyUSBDevice* d = MainDeviceThread();
    if (!d)
        return KRO_NO;
    // The exchange must be set before the command is posted, and the result is read only after the
    // wait, when it belongs to this command.
    d->SetKROExchange(&MeshKRO);
    d->PostAndWait(CmdKROCommand);
    return d->ResultKRO();
}

void TNetworkDevice::Hold(bool hold) {
    TmyUSBDevice* d = MainDeviceThread();
    if (!d)
        return;
    d->SetManual(hold);
    // Only taking the device waits; giving it back returns at once.
    if (hold)
        d->WaitCheckInactive();
}

void TNetworkDevice::ResetModule() {
    if (TmyUSBDevice* d = MainDeviceThread())
        d->PostAndWait(CmdReset);
}

void TNetworkDevice::ResetServiceSecurity() {
    if (TmyUSBDevice* d = MainDeviceThread()) {
        d->FKSM.VID = ProtocolConstants::ServiceVendorId;
        d->FKSM.USEC = ProtocolConstants::ServiceUserCode;
    }
}

bool TNetworkDevice::ServiceModeActive() const {
    const TmyUSBDevice* d = MainDeviceThread();
    return d && d->KSM();
}

bool TNetworkDevice::DeviceLost() const {
    const TmyUSBDevice* d = MainDeviceThread();
    return d && d->LinkLost();
}

QString DeviceLostText() {
    return QStringLiteral("USB device is not connected or does not respond.");
}

TNetworkDevice& NetworkDevice() {
    return Installed ? *Installed : DefaultDevice;
}

void SetNetworkDevice(TNetworkDevice* device) {
    Installed = device;
}
