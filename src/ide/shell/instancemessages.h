#pragma once

#include "device/devicetypes.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>

class TCOM;
class TmyUSBDevice;
struct TInstanceTable;
struct TUSBDeviceInfo;

// What the instance messages change in the main window.
class TInstanceMessagesHost {
public:
    virtual ~TInstanceMessagesHost() = default;
    virtual void AddLog(const QString& html) = 0;
    virtual void UpdateDeviceStatus(bool check, TStatusUSB status) = 0;
    virtual void UpdateDeviceActions(bool ready, bool keepToolPanel) = 0;
    virtual void ShowModuleInfo(bool show) = 0;
    // Status panel 1 back to automatic selection, "Release USB Device" enabled.
    virtual void ShowAutomaticSelection() = 0;
    // Panel 0's text and hint title emptied.
    virtual void ClearDevicePanel() = 0;
    // Panels 0 and 6 to 9 emptied after a release, panel 6 light.
    virtual void ClearStatusPanels() = 0;
    virtual void CloseMenus() {}
    // The terminal leaves its SPI-test mode for the plain terminal once a device is opened.
    virtual bool TerminalSPITest() const { return false; }
    virtual void SetTerminalMode(int /*mode*/) {}
    virtual void SetBusyCursor(bool /*busy*/) {}
    virtual void ProcessMessages() = 0;
    // The Output log's selected line (-1 for none).
    virtual int OutputLogSelectedLine() const { return -1; }
    // The locked device needs a driver change: its settings record and status panel 1 go back to
    // automatic selection ("Release USB Device" enabled). The slot's own lock is already cleared.
    virtual void UnlockUSBDevice(uint32_t /*id*/) {}
};

// The main window's side of the messages between running instances ("WM_USBCHANGE" codes 0 to 4),
// of device changes and of power events, and the "Release USB Device" command. The instances share
// the USB programmers through the shared instance table: the leading instance lists them and hands
// them out; each instance opens only the one its slot was given.
class TInstanceMessages {
public:
    TInstanceMessages(TmyUSBDevice& device, TInstanceMessagesHost& host);

    // The shared table and this instance's slot (null table: nothing is shared).
    TInstanceTable* Table = nullptr;
    uint8_t Slot = 0;
    TCOM* COM = nullptr;
    // Hooks with the program's own behaviour by default: the message to every instance, the
    // listing of the attached devices, the sharing out of free ones.
    std::function<void(int code, int param)> Broadcast;
    std::function<void()> Enumerate;
    std::function<void()> AssignFree;
    std::function<int()> DeviceCount;
    // Frees the slots of instances that ended without leaving the table, so that the lead and
    // their devices pass on; the number freed.
    std::function<int()> ReclaimDead;
    // The device manager's part of codes 2 and 4: its USB table is refreshed from the shared table
    // first; its lists and quick-access panels are shown again last. Without a device manager the
    // lists stay as the transports keep them.
    std::function<void()> RefreshDeviceLists;
    std::function<void()> DeviceListsShown;
    // Disconnects the COM device in use (its port went away); without one the port is only closed.
    std::function<void()> DisconnectCOM;
    // Code 1: offers a newer firmware of the device just connected, once per connection.
    std::function<void()> OfferFirmwareUpdate;

    // The number of USB devices seen at the last device change (-1 forces the next change to count).
    int USBDeviceCount = 0;
    bool DeviceChangePending = false;
    bool DeviceListsRefreshed = false;
    // The Output log's selected line when the last connection was announced.
    int OutputLogIndex = -1;

    bool IsLeader() const;
    TUSBDeviceInfo* Own() const;

    // "WM_USBCHANGE" with a code and a slot (or 0).
    void USBChange(int code, int param);
    // The system's device nodes changed.
    void DeviceChange();
    // The system goes to sleep (hibernate: to disk) and wakes up again.
    void Suspend(bool hibernate);
    void Resume();
    // "Release USB Device": gives the device back and takes part in the automatic selection again.
    void ReleaseUSB();

    // Opens and closes this instance's device, keeping its instance-table record in step.
    TStatusUSB OpenDevice();
    void CloseDevice();

private:
    void HandleUSBChange(int code, int param);
    void CloseForReenumeration(bool pump);
    void LeaderReenumerate(bool assign);
    void WaitMs(int ms, bool pump, const std::function<bool()>& done);
    void CodeAssigned();
    void CodeListChanged();
    int ConnectedCount() const;
    void DropMissingCOM();

    TmyUSBDevice& FDevice;
    TInstanceMessagesHost& FHost;
    bool FHandling = false;
    QList<QPair<int, int>> FQueued;
};
