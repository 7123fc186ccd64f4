#pragma once

#include "device/devicetypes.h"
#include "device/transporthost.h"
#include "ide/shell/instancemessages.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QTimer;
class TCloud;
class TCOM;
class TFormMain;
class TPowerEvents;
class TUDP;
class TUSBHotplug;
class TmyUSBDevice;
struct TCheckModeView;
struct TTransportLists;

// The main window's connection: the COM, UDP and cloud links and their status reports, the status
// bar's LED and Check Mode, the messages between instances with device-change and power events,
// and the direct device commands (indicate, SS pin, reset, module information, USB class, release).
// Every device command holds the device (Manual) and waits for a running check first, so no two
// transfers interleave; waits serve events, so the window keeps answering.
class TConnectionCommands : public QObject, public TTransportHost, public TInstanceMessagesHost {
    Q_OBJECT
public:
    TConnectionCommands(TFormMain& form, TTransportLists& lists);
    ~TConnectionCommands() override;

    // Registers the links' command handlers on the device thread (before it starts) and connects
    // the commands, the instance messages and the system events.
    void AttachDevice(TmyUSBDevice& device);
    // The first showing: the LED timer starts and device changes are watched.
    void Start();
    // Ends watching and the LED timer (closing).
    void Stop();

    // The connection in use reaches a module, so the network manager's node menus and commands
    // may work: a connected USB kit, a gateway (not a broadcast) whose connect allowed network work,
    // or a COM device of protocol 1 or 2.
    bool ModuleAccess() const;

    TCOM& COM() { return *FCOM; }
    TUDP& UDP() { return *FUDP; }
    TCloud& Cloud() { return *FCloud; }
    TInstanceMessages& Messages() { return *FMessages; }
    TPowerEvents& Power() { return *FPower; }

    // Refreshes the status bar for the active interface; check False shows the device as not
    // connected.
    void UpdateDeviceStatus(bool check, TStatusUSB usbStatus) override;
    void SetCheckMode(bool enabled);
    // The project's Check Mode flag changed without a switch (the device manager pauses it while it
    // is open): the panel, the action's check and the device thread's polling follow the flag.
    void FollowProjectCheckMode();
    // Switches Check Mode over and gives the device thread 200 ms to notice (uploads and erases).
    // The fast-SPI check before programming an older module on a PK-U2A in fast SPI mode; false:
    // do not go on.
    bool CheckFastSPIMode();
    // The same check before the network manager's requests: a coordinator of the older series on a
    // programmer in the fast SPI mode is offered the legacy speed; No leaves the device as it is.
    bool CheckFastSPIModeKRO(bool coordinatorOfNewerSeries);
    // One tick of the LED timer (100 ms).
    void LEDTick();

    // The module information window, after the module's identification was read and shown.
    std::function<void()> OnModuleInfoShown;
    // The recovery upload of a module whose OS upgrade was interrupted (the plug-in uploads set it).
    std::function<bool(const QString& file)> UploadPluginFile;

    // RF programming on or off, and the service tool connected or gone.
    void SetRFProgActive(bool active);
    void SetRAKTConnected(bool connected);
    // The terminal's send panel in its normal (0) or service-mode form (1 inactive, 2 active).
    void SetTerminalKSMLayout(int mode);
    // The service tool's panel shows the tool connected or gone.
    std::function<void(bool connected)> OnRAKTConnected;
    // The service mode of the protocol starts or ends: its commands, the tool panel's and the status
    // bar's interface panel.
    void SetKSMActive(bool active);
    // Drops an RF programmer or service tool whose module left programming mode.
    void CheckRAKTConnection();

    // The device commands.
    void ActionCheckExecute();
    void ActionSSpinExecute();
    void ActionResetExecute();
    void ActionCheckModeExecute();
    void ActionModuleInfoExecute();
    void ActionCDCExecute(TCDCMode mode);
    void ActionReleaseUSBExecute();

    // TTransportHost
    TTerminalMode TerminalMode() const override;
    bool TerminalUseNumbers() const override;
    uint16_t KROVersion() const override;
    // The device manager's dialog is open (COM identification replies are taken in any protocol).
    bool DeviceManagerShown() const override;
    // The terminal repeats its sends (the transports' device checks pause meanwhile).
    bool TerminalAutoRepeat() const override;
    void TransportStatus(TDeviceInterface iface, const QString& text, bool flash) override;
    void TerminalLogged() override;
    void HoldTerminalLogView(bool on) override;
    void ShowModuleInfoSync() override;

    // TInstanceMessagesHost
    void AddLog(const QString& html) override;
    void UpdateDeviceActions(bool ready, bool keepToolPanel) override;
    void ShowModuleInfo(bool show) override;
    void ShowAutomaticSelection() override;
    void ClearDevicePanel() override;
    int OutputLogSelectedLine() const override;
    void UnlockUSBDevice(uint32_t id) override;
    void ClearStatusPanels() override;
    void CloseMenus() override;
    bool TerminalSPITest() const override;
    void SetTerminalMode(int mode) override;
    // The terminal pane's mode switch (without a pane only the project's mode changes).
    std::function<void(int)> OnSetTerminalMode;
    void SetBusyCursor(bool busy) override;
    void ProcessMessages() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FastSPICheck(bool olderModule, bool restoreOnNo);
    void ShowTransportStatus(TDeviceInterface iface, bool check);
    // The frame of the device commands: nothing while the device is held; the action disabled,
    // the device held and free of checks while fn runs; afterwards restored by interface.
    // False when another operation holds the device: nothing was run.
    bool DeviceCommand(const QString& action, bool udpReenable, const std::function<void()>& fn);
    void ClearAnnouncements();
    // Shows panel 10 for the check mode asked for; returns what the mode may be on this interface.
    TCheckModeView ShowCheckModePanel(bool enabled);
    void WaitMs(int ms);
    QAction* Action(const char* name) const;

    TFormMain& FForm;
    std::unique_ptr<TCOM> FCOM;
    std::unique_ptr<TUDP> FUDP;
    std::unique_ptr<TCloud> FCloud;
    TmyUSBDevice* FDevice = nullptr;
    std::unique_ptr<TInstanceMessages> FMessages;
    TPowerEvents* FPower = nullptr;
    TUSBHotplug* FHotplug = nullptr;
    QTimer* FTimerLED = nullptr;
    bool FLEDPhase = false;
    int FLEDImage = -1;
};
