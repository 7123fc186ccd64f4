#pragma once

#include "common/deviceinterface.h"
#include "device/devicetypes.h"

#include <QMap>
#include <QString>

#include <cstdint>

class TCloud;
class TCOM;
class TUDP;
class TmyUSBDevice;
struct TInstanceSlot;
struct TInstanceTable;
struct TUSBDeviceInfo;

// What connecting and disconnecting change in the main window and in the device manager window.
class TDeviceConnectionHost {
public:
    virtual ~TDeviceConnectionHost() = default;
    virtual void AddLog(const QString& html) = 0;
    // Status bar panels: image (-1 none), text, hint title, dark or light look.
    virtual void SetPanelImage(int panel, int image) = 0;
    virtual void SetPanelText(int panel, const QString& text) = 0;
    virtual void SetPanelHint(int panel, const QString& hint) = 0;
    virtual void SetPanelDark(int panel, bool dark) = 0;
    virtual void SetPanelEnabled(int panel, bool enabled) = 0;
    // A main-window action by its registered name.
    virtual void SetActionEnabled(const QString& name, bool enabled) = 0;
    virtual bool ActionEnabled(const QString& name) const = 0;
    virtual int TerminalMode() const = 0;
    virtual void SetTerminalMode(int mode) = 0;
    virtual void SetTerminalUnit(const QString& text) = 0;
    virtual void SetDeviceButtonEnabled(int button, bool enabled) = 0;
    virtual void UpdateDeviceStatus(bool check, TStatusUSB status) = 0;
    virtual void UpdateDeviceActions(bool ready, bool keepToolPanel) = 0;
    virtual void SetCheckMode(bool enabled) = 0;
    virtual void SetBusyCursor(bool busy) = 0;
    // A warning box with OK (the WinUSB driver notice).
    virtual void ShowWarning(const QString& text, int width) = 0;
    // "WM_USBCHANGE" to every instance.
    virtual void Broadcast(int code, int param) = 0;
    // Drops a service tool whose device went away.
    virtual void CheckRAKTConnection() {}
    // The project's protocol flag and its remote bonding setting.
    virtual bool ProjectKRO() const { return false; }
    virtual bool ProjectRemoteBond() const { return false; }
    // The mesh manager may run its network commands through a UDP gateway or a COM device.
    virtual void SetNetworkInterfaces(bool udpNetwork, bool comNetwork) = 0;

    // The device manager window: whether it exists, the Check Mode it restores on closing, and the
    // refresh of one device's row and page after a connect that failed.
    virtual bool WindowExists() const { return false; }
    virtual void SetCheckModeOnClose(bool /*enabled*/) {}
    virtual void RefreshDevice(TDeviceInterface /*iface*/, int32_t /*account*/, int32_t /*key*/) {}
    // The quick-access panels follow the records.
    virtual void UpdateQuickDevices() = 0;
};

// Connecting this instance to one device of the four interfaces, letting go of it, and locking it
// to one USB device. Every connect first runs the four disconnects, so at most one interface is in
// use. USB devices are negotiated with the other instances through the instance table; the others
// are this instance's own.
class TDeviceConnection {
public:
    TDeviceConnection(TmyUSBDevice& device, TCOM& com, TUDP& udp, TCloud& cloud,
                      QMap<int32_t, TUSBDeviceInfo>& usb, TDeviceConnectionHost& host);

    // The shared table and this instance's slot (null: nothing is shared).
    TInstanceTable* Table = nullptr;
    uint8_t Slot = 0;

    void ConnectUSB(int32_t key);
    void ConnectCloud(int32_t account, int32_t gateway);
    void ConnectUDP(int32_t key);
    void ConnectCOM(int32_t key);
    void DisconnectUSB();
    void DisconnectCloud();
    void DisconnectUDP();
    void DisconnectCOM();
    void DisconnectAll();
    // The Disconnect command: everything, then the leader redistributes the USB devices.
    void Disconnect();
    void LockUSBDevice(int32_t key, bool lock, bool keepSelection);

    // Refreshes the USB table from the instance table's device list (codes 2 and 4).
    void UpdateUSBDevices();

    TInstanceSlot* OwnSlot() const;
    TUSBDeviceInfo* Own() const;

private:
    void WaitForDevice();
    void PanelReset();
    void ReturnToUSB();
    void ShowInterfacePanels(int image, const QString& text, const QString& hint);
    void DisableUSBTools();
    void EnableNetwork(bool enable, bool popupFollowsBond);
    // The shared steps of the connects: a failed attempt, the terminal of a transport without SPI,
    // Check Mode, and the end (status bar, then the leader redistributes the USB devices).
    void ConnectFailed(TDeviceInterface iface, int32_t account, int32_t key);
    void PlainTerminal();
    void CheckModeAfterConnect(bool enabled);
    void Connected();
    // The end of a disconnect: panels and actions of no device, and back to USB when asked.
    void Released(bool returnToUSB);

    TmyUSBDevice& FDevice;
    TCOM& FCOM;
    TUDP& FUDP;
    TCloud& FCloud;
    QMap<int32_t, TUSBDeviceInfo>& FUSB;
    TDeviceConnectionHost& FHost;
};

// The log lines of connecting.
QString CloudConnectedLog(const QString& type, const QString& sn);
QString UDPConnectedLog(const QString& type, const QString& sn, const QString& fw);
QString UDPBroadcastConnectedLog();
