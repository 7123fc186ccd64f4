#pragma once

#include "common/deviceinterface.h"
#include "common/usbdeviceinfo.h"

#include <QMap>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

struct TQuickDeviceSlot;
struct TTransportLists;

// The four device tables the device manager works on.
struct TDeviceTables {
    QMap<int32_t, TUSBDeviceInfo>& USB;
    TTransportLists& Lists;
};

// A device named by interface, cloud account (cloud gateways only) and key.
struct TDeviceRef {
    TDeviceInterface Interface = iNone;
    int32_t Account = -1;
    int32_t Key = 0;
};

// What a quick-access panel shows of a device: its caption, whether it can be connected and whether
// this instance uses it. Found is false for a device the tables no longer hold.
struct TQuickView {
    bool Found = false;
    QString Caption;
    bool Available = false;
    bool Used = false;
};
TQuickView QuickDeviceView(const TDeviceTables& tables, const TDeviceRef& device);

// The image of a quick-access panel (slot 1 to 3); 255 for an empty slot.
int QuickPanelImage(int slot, bool clear, bool available, bool used);

// The three quick-access buttons of a device page for a device in slot `quick` (0 none).
struct TQuickButtons {
    std::array<int, 3> Images{};
    int Checked = 0; // the checked button 1 to 3, 0 none
};
TQuickButtons QuickButtons(uint8_t quick);

// The slot field of a device record; null when the tables do not hold the device.
uint8_t* QuickFieldOf(const TDeviceTables& tables, const TDeviceRef& device);

// The three quick-access slots and the slot field of every device record, kept in step: a device
// is in at most one slot, a slot holds at most one device, and the device in slot n is the one
// whose field is n.
class TQuickAccess {
public:
    TQuickAccess(TDeviceTables tables, std::array<TQuickDeviceSlot, 3>& quickSlots);

    // A panel of the status bar shows slot (1 to 3): image and hint title.
    std::function<void(int slot, int image, const QString& caption)> ShowPanel;
    // A device's slot field changed: its tree row shows the new mark.
    std::function<void(const TDeviceRef& device)> RowChanged;

    void SetActiveQuickDevice(int slot, bool clear, bool available, bool used, const QString& caption);
    void UpdateQuickDevices();
    // Empties every slot holding the device; Key -1 matches every gateway of the account.
    void RemoveQuickDevice(const TDeviceRef& device);
    // A page button n (1 to 3) was clicked into the checked state given.
    void Assign(const TDeviceRef& device, int slot, bool checked);
    // "Delete Quick Access" of the device.
    void Remove(const TDeviceRef& device);
    // The device of slot (1 to 3) when it can be connected from the status bar or its shortcut.
    bool ConnectTarget(int slot, TDeviceRef& device) const;

private:
    TDeviceTables FTables;
    std::array<TQuickDeviceSlot, 3>* FSlots;
};
