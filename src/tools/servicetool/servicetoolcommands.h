#pragma once

#include <QString>

#include <cstdint>

class TDeviceCommands;
class TProgrammingHost;
class TmyUSBDevice;
class TProject;

// The main window's parts that the service tool's commands change besides the project: the views
// of RF programming, the tool's panel and the action rebuilds. Every call has a default that does
// nothing, so the commands run headless in tests.
class TServiceToolHost {
public:
    virtual ~TServiceToolHost() = default;
    // RF programming was switched on or off in the project: the "RF Programming" action, the
    // project tree's item and the Programming page's check box follow it and the tree is rebuilt.
    virtual void RFProgrammingChanged() {}
    virtual void ShowRFProgrammerPanel(bool /*show*/) {}
    // The band lists of the two RF programmer parameter groups.
    virtual void SetBandListsEnabled(bool /*enabled*/) {}
    // The scanner's measurement was stopped: its run button and action show it, the graph keeps only
    // the stored maxima and minima and a playing alarm stops.
    virtual void ScannerStopped() {}
    // The measurement started: run button, action and Freeze show it, a playing alarm stops.
    virtual void ScannerStarted() {}
    // The channel range was set: the views start again (cleared, fitted) in the run state given.
    virtual void ScannerChannelsSet(bool /*running*/) {}
    // Status-bar panel 10 (Check Mode).
    virtual void SetCheckModePanelEnabled(bool /*enabled*/) {}
    // The RF programmer parameters dialog, modal, on the band with that band's defaults and the band
    // list locked; it stores what the user confirms.
    virtual void ShowRFProgrammerSetup(uint8_t /*band*/) {}
    // Which RF programmer editors are enabled: 1 all with their band lists, 2 all but the band lists.
    virtual void SetViewRFProgrammerProperties(uint8_t /*state*/) {}
    virtual void SetViewKSMProperties() {}
    virtual void SetViewScannerProperties() {}
    virtual void SetRAKTConnected(bool /*connected*/) {}
    virtual void UpdateRFProgActions(bool /*active*/) {}
    virtual void UpdateDeviceActions(bool /*ready*/, bool /*keepToolPanel*/) {}
    // The user interface between USB mode and service mode (status panel, the session's actions,
    // the terminal's form).
    virtual void SetKSMActive(bool /*active*/) {}
    // The mode's radio button is checked without running its click handler.
    virtual void ShowRAKTMode(uint8_t /*mode*/) {}
    virtual void FocusStatusBar() {}
    // This instance's USB device is connected.
    virtual bool USBDeviceConnected() const { return false; }
};

// The service tool's commands: switching an attached tool between its modes, putting the tool or
// the plain RF programmer into the module on the programmer and removing it again, and the RF
// programming switch with its end. They run on the user-interface thread, hold the device (Manual)
// while they talk to the device thread and serve the window's events while they wait.
class TServiceToolCommands {
public:
    TServiceToolCommands(TmyUSBDevice& device, TDeviceCommands& commands, TProgrammingHost& programming,
                         TServiceToolHost& host);

    // The folder the "Plug-ins" folder sits in (the program's folder).
    QString ProgramFolder;

    // Switches the attached tool to mode 1 (RF programmer), 2 (service mode) or 3 (RF scanner).
    // adoptToolBand: a band conflict in mode 1 takes the tool's band without asking.
    void SetRAKTMode(uint8_t mode, bool adoptToolBand);

    enum TToolOperation {
        opRAKTCreate,
        opRAKTRemove,
        opRFProgLiteCreate,
        opRFProgStandardCreate,
        opRFProgRemove
    };
    void ActionRAKTcreateExecute() { Run(opRAKTCreate); }
    void ActionRAKTremoveExecute() { Run(opRAKTRemove); }
    void ActionRFProgrammerCreateLTExecute() { Run(opRFProgLiteCreate); }
    void ActionRFProgrammerCreateSDExecute() { Run(opRFProgStandardCreate); }
    void ActionRFProgrammerRemoveExecute() { Run(opRFProgRemove); }

    // The RF scanner's Run/Stop (switching the tool to its scanner mode first) and Set of the channel
    // range from the two edits.
    void ActionScannerRunStopExecute();
    void ActionScannerSetChannelExecute(int channelMin, int channelMax);

    // "RF Programming" with the action's new check mark, and "End RF Programming Mode".
    void ActionRFProgExecute(bool checked);
    void ActionEndProgExecute();

    // The plug-in file that makes a module with this OS version byte a service tool (relative to
    // the program folder, with "/"); empty for OS 4.01, which gets none.
    static QString RAKTPluginFile(uint8_t osB);

private:
    TProject& Project() const;
    void Run(TToolOperation op);
    bool Course(TToolOperation op);
    bool CreatePart(TToolOperation op);
    void RemovePart(TToolOperation op);
    void SwitchRFProgrammingOff();
    void Cleanup(TToolOperation op);
    QString PluginPath(const QString& file) const;

    TmyUSBDevice& FDevice;
    TDeviceCommands& FCommands;
    TProgrammingHost& FProgramming;
    TServiceToolHost& FHost;
};
