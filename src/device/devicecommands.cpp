/*
 * Posts command codes to the device with PostAndWait and, where a caller needs the outcome, reads
 * it afterwards from the device object, or from the host for a load over the serial link. Both
 * ways into programming mode share FinishProgMode, which collects the result and restores the
 * status panel.
 */
#include "device/devicecommands.h"

#include "device/myusbdevice.h"
#include "device/spiframe.h"

bool TDeviceCommands::ComCdcUpload() const {
    return FDevice.DeviceInterface() == iCOM && FHost.ComCdcUpload();
}

// Over the serial link the identification is read by a command of its own.
bool TDeviceCommands::FinishProgMode() {
    if (ComCdcUpload()) {
        if (FHost.ComResult())
            FDevice.PostAndWait(CmdModuleInf);
        else
            FHost.ClearModuleID();
    }
    const bool result = FDevice.Result();
    FHost.SetStatusPanelText();
    FDevice.SetGetInfo(false);
    return result;
}

bool TDeviceCommands::EnterProgMode(bool skipIfActive) {
    // With skipIfActive a module already in programming mode counts as success and nothing is
    // posted; an active RF programmer gives false, again without a command.
    if (skipIfActive && FDevice.ModuleStatus() == SpiStatusProgramming)
        return true;
    if (FHost.RFProgrammerActive())
        return false;
    FDevice.PostAndWait(CmdProgMode);
    return FinishProgMode();
}

bool TDeviceCommands::EnterProgMode2(bool& rfDetect) {
    FDevice.PostAndWait(CmdProgMode2);
    const bool result = FinishProgMode();
    rfDetect = FDevice.ResultRFdetect();
    return result;
}

bool TDeviceCommands::ReadModuleInfo() {
    FDevice.PostAndWait(CmdModuleInf);
    const bool result = FDevice.Result();
    FHost.SetStatusPanelText();
    return result;
}

void TDeviceCommands::EndProgMode() {
    FDevice.PostAndWait(CmdEndProg);
}

void TDeviceCommands::SetRFProgMode() {
    FDevice.PostAndWait(CmdSetRFProg);
}

void TDeviceCommands::SetRFKSMMode() {
    FDevice.PostAndWait(CmdSetRFKSM);
}

void TDeviceCommands::SetScannerMode() {
    // The destructor undoes the busy cursor and the manual mode on every way out, an exception
    // from the wait or the command included.
    struct TRestore {
        TDeviceCommands& Self;
        ~TRestore() {
            Self.FHost.SetBusyCursor(false);
            Self.FDevice.SetManual(false);
        }
    } restore{*this};
    FHost.SetBusyCursor(true);
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
    FDevice.PostAndWait(CmdSetScanner);
}

TStatusLoad TDeviceCommands::Load(TCmd cmd) {
    FDevice.PostAndWait(cmd);
    const TStatusLoad result = ComCdcUpload() ? FHost.ComResultLoad() : FDevice.ResultLoad();
    FHost.SetStatusPanelText();
    return result;
}
