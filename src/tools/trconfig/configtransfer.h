#pragma once

#include <QString>

#include <cstdint>

class TDeviceCommands;
class TmyUSBDevice;
class TProgModeHost;
class TProgrammingHost;

// What the configuration transfers need of the main window beyond its programming hosts.
class TConfigMainHost {
public:
    virtual ~TConfigMainHost() = default;
    // A service-mode upload ended the session: the device commands become ready and the window
    // leaves service mode.
    virtual void LeaveServiceMode() {}
    // The service-mode device information shows the module read again.
    virtual void RefreshServiceInfo() {}
    // No RF programmer answered: the RF programming command, its check box and tree item are
    // unchecked, the tree rebuilt, the RF programmer panel shown, its remove and end commands
    // disabled.
    virtual void RFProgrammerGone() {}
    // The serial device's connection (the buttons follow it on a COM device).
    virtual bool ComConnected() const { return false; }
};

// The configuration editor's Upload and Download: the image prepared from the editor, then one of
// four destinations (one network address, all nodes, the module in service mode, the module on the
// programmer in programming mode), and the read of a module's, a service-mode module's or a
// network node's configuration into the editor. User-interface thread; each holds the device for
// its whole run and always ends by giving it back.
class TConfigTransfer {
public:
    TConfigTransfer(TmyUSBDevice& device, TDeviceCommands& commands, TProgrammingHost& host,
                    TProgModeHost& progHost, TConfigMainHost& main);

    void ButtonUploadClick();
    void ButtonDownloadClick();

    // Programming mode with the module checks and the RF programmer's bookkeeping; false when the
    // mode was not entered. Raises EProgMarker for the failures of the checks.
    bool EnterConfigProgMode(bool& rfDetect);

private:
    void UploadDirect();
    void UploadKSM(bool& sessionEnded);
    void RegisterRFProgrammer(bool rfDetect);
    void Announce(uint8_t band);
    void DownloadNetwork();
    void DownloadKSM();
    void DownloadSPI();
    void ShowModuleImages();
    bool ButtonsReady() const;
    void Pump(int ms);
    void StartLines(const QString& line);
    void ReportMarker(const char* marker, bool upload);
    QString UploadLogName() const;

    TmyUSBDevice& FDevice;
    TDeviceCommands& FCommands;
    TProgrammingHost& FHost;
    TProgModeHost& FProg;
    TConfigMainHost& FMain;
};

// The transfers of the running program, for the editor's buttons and its F5 key (none
// until the main window installs them).
TConfigTransfer* ConfigTransfer();
void SetConfigTransfer(TConfigTransfer* transfer);
