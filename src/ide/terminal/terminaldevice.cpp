/*
 * Drives the device object for the terminal's sends and status queries, which answer false while
 * no device is set.
 */
#include "ide/terminal/terminaldevice.h"

#include "device/myusbdevice.h"

void TTerminalDeviceHost::BeginManual() {
    if (!Device || Device->Gone())
        return;
    Device->SetManual(true);
    Device->WaitCheckInactive();
}

void TTerminalDeviceHost::EndManual() {
    // Gone() is not tested here, so Manual is also cleared on a device that went away during the
    // send.
    if (Device)
        Device->SetManual(false);
}

void TTerminalDeviceHost::Issue(TCmd cmd, const QString& sendText) {
    if (!Device || Device->Gone())
        return;
    // The thread reads the text while the command is set.
    Device->TermSendText = sendText;
    Device->SetCmdStatus(NO);
    Device->PostAndWait(cmd);
}

bool TTerminalDeviceHost::KSMActive() const {
    return Device && Device->KSM();
}

bool TTerminalDeviceHost::CloudConnected() const {
    return Device && Device->DeviceInterface() == iCloud;
}
