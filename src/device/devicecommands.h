#pragma once

#include "device/devicetypes.h"

class TmyUSBDevice;

// What the main form's device command helpers read of the rest of the program: the serial
// transport, the project's RF programmer, the module identification and the status bar.
class TDeviceCommandsHost {
public:
    virtual ~TDeviceCommandsHost() = default;
    // The serial transport speaks the ORVA CDC protocol and uploads (its Protocol is pCDC_ORVA and
    // its Upload flag is set); then its own results count.
    virtual bool ComCdcUpload() const { return false; }
    virtual bool ComResult() const { return false; }
    virtual TStatusLoad ComResultLoad() const { return LOAD_OK; }
    virtual bool RFProgrammerActive() const { return false; }
    virtual void ClearModuleID() {}
    // Status-bar panel 6 back to its text style (it may show a progress bar during a command).
    virtual void SetStatusPanelText() {}
    virtual void SetBusyCursor(bool /*busy*/) {}
};

// The main form's blocking, step-by-step device commands: each posts one code into the device
// thread's mailbox, serves events until the thread has cleared it, and returns what the handler
// left behind. User-interface thread only.
class TDeviceCommands {
public:
    TDeviceCommands(TmyUSBDevice& device, TDeviceCommandsHost& host) : FDevice(device), FHost(host) {}

    bool EnterProgMode(bool skipIfActive);
    bool EnterProgMode2(bool& rfDetect);
    bool ReadModuleInfo();
    void EndProgMode();
    void SetRFProgMode();
    void SetRFKSMMode();
    void SetScannerMode();
    TStatusLoad LoadPlugin() { return Load(CmdLoadPlugin); }
    TStatusLoad LoadApp() { return Load(CmdLoadApp); }
    TStatusLoad LoadEEP() { return Load(CmdLoadEEP); }
    TStatusLoad LoadEEEP() { return Load(CmdLoadEEEP); }

private:
    bool ComCdcUpload() const;
    bool FinishProgMode();
    TStatusLoad Load(TCmd cmd);

    TmyUSBDevice& FDevice;
    TDeviceCommandsHost& FHost;
};
