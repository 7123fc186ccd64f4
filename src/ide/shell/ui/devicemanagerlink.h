#pragma once

#include "tools/devicemanager/deviceconnection.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class TFormDevice;
class TFormMain;
class TQuickAccess;
struct TDevicePanelText;
struct TTransportLists;

// The main window's side of the device manager: connecting and locking from the status bar and its
// shortcuts, the quick-access panels, the device manager and information windows, and the refresh
// of the device lists on the instance messages. The device operations live in TDeviceConnection;
// this class is their window.
class TDeviceManagerLink : public QObject, public TDeviceConnectionHost {
    Q_OBJECT
public:
    TDeviceManagerLink(TFormMain& form, TTransportLists& lists);
    ~TDeviceManagerLink() override;

    // After the connection commands have their device: wires the commands, panels and messages.
    void Attach();

    TDeviceConnection& Connection() { return *FConnection; }
    TQuickAccess& Quick() { return *FQuick; }
    // The device manager window while it is open, else null.
    TFormDevice* Window() const;

    // The main window's commands.
    void ActionDeviceManagerExecute();
    void ActionDeviceInfoExecute();
    // "Switch to Custom Device mode": the class-switch dialog for a device in a CDC mode.
    void ActionCDCOffExecute();
    void ShowModuleInfoWindow();
    // Ctrl+1 .. Ctrl+3 and the quick-access panels: connect the device of slot 1 .. 3.
    void ConnectQuick(int slot, bool holdDevice);
    // The right-click menu of panel 0: the free devices of the interface in use; empty: no menu.
    QList<QPair<QString, int32_t>> QuickSwitchItems() const;
    void ConnectQuickSwitch(int32_t key);
    // Codes 2 and 4 of the instance messages: the device lists and the quick-access panels follow.
    void DeviceListsChanged();
    // Code 1: the device just connected has a newer firmware; the offer opens the device manager.
    void OfferFirmwareUpdate();

    // TDeviceConnectionHost
    void AddLog(const QString& html) override;
    void SetPanelImage(int panel, int image) override;
    void SetPanelText(int panel, const QString& text) override;
    void SetPanelHint(int panel, const QString& hint) override;
    void SetPanelDark(int panel, bool dark) override;
    void SetPanelEnabled(int panel, bool enabled) override;
    void SetActionEnabled(const QString& name, bool enabled) override;
    bool ActionEnabled(const QString& name) const override;
    int TerminalMode() const override;
    void SetTerminalMode(int mode) override;
    void SetTerminalUnit(const QString& text) override;
    void SetDeviceButtonEnabled(int button, bool enabled) override;
    void UpdateDeviceStatus(bool check, TStatusUSB status) override;
    void UpdateDeviceActions(bool ready, bool keepToolPanel) override;
    void SetCheckMode(bool enabled) override;
    void SetBusyCursor(bool busy) override;
    void ShowWarning(const QString& text, int width) override;
    void Broadcast(int code, int param) override;
    void CheckRAKTConnection() override;
    bool ProjectKRO() const override;
    bool ProjectRemoteBond() const override;
    void SetNetworkInterfaces(bool udpNetwork, bool comNetwork) override;
    bool WindowExists() const override;
    void SetCheckModeOnClose(bool enabled) override;
    void RefreshDevice(TDeviceInterface iface, int32_t account, int32_t key) override;
    void UpdateQuickDevices() override;

    bool UDPNetwork = false;
    bool COMNetwork = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowDevicePanel(const TDevicePanelText& panel);
    void HoldDevice(bool hold);
    void RunOnHeldDevice(const std::function<void()>& command);
    // Flashes this instance's own USB device (the log line only when asked).
    void IndicateOwnDevice(bool log);
    void ExportDevices();
    std::unique_ptr<TFormDevice> CreateWindow();

    TFormMain& FForm;
    TTransportLists& FLists;
    std::unique_ptr<TDeviceConnection> FConnection;
    std::unique_ptr<TQuickAccess> FQuick;
};
