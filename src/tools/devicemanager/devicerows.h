#pragma once

#include "common/deviceinterface.h"
#include "common/usbdeviceinfo.h"

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <cstdint>

struct TCloudInfo;
struct TCOMDeviceInfo;
struct TGWInfo;
struct TTransportLists;
struct TUDPGWInfo;

// One row of the device tree as the device manager shows it: the HTML name, the type, version and
// quick-access columns, the images, the radio check box and the row's own hint. Every text that
// comes from outside (aliases, names reported by gateways or the cloud) is HTML-escaped.
struct TDeviceRow {
    QString Text;
    QString TypeText;
    QString VersionText;
    QString QuickText;
    QString Hint;
    int32_t Tag = 0;
    int Image = -1;  // menu image; -1 none
    int Image2 = -1; // second image list; -1 none
    bool Hidden = false;
    bool CheckBox = false;
    bool Checked = false;
    bool CheckEnabled = false;
    bool Expanded = false; // cloud account rows
};

// The row images.
enum : int {
    ImgBootLoader = 65,
    ImgUsedLocked = 134,
    ImgUsed = 135,
    ImgDevice = 148,
    ImgGWPasswordError = 200,
    ImgGWInfoFlag = 199,
    ImgBroadcast = 205,
    ImgWAN = 1,
    ImgNewFirmware = 157,
};

// The tree's fixed captions.
inline constexpr const char* DeviceTreeRoot = "ORVA devices";
inline constexpr std::array<const char*, 4> DeviceTreeGroups{"USB", "ORVA Cloud", "UDP", "COM"};
inline constexpr std::array<const char*, 5> USBFamilyNames{"PK-U", "NG-U", "NG-M", "NG-E", "NG-W"};

// The tree family (0 to 4) a USB device type is listed under; unknown types are kits.
int USBFamilyOf(uint16_t dtype);
// Whether a type belongs to a family for deleting: family 0 counts only the listed kit types.
bool USBTypeInFamily(uint16_t dtype, int family);

// The mark of the quick-access column: empty for no slot, else the slot's image.
QString QuickAccessIcon(uint8_t quick);

// The user-defined gateway type code of a UDP entry.
inline constexpr uint16_t UDPUserType = 32;
QString UDPTypeName(const TUDPGWInfo& entry);

// Row builders. `own` is this instance's slot device (null: none).
TDeviceRow USBDeviceRow(const TUSBDeviceInfo& rec, int32_t key, const TUSBDeviceInfo* own);
TDeviceRow CloudAccountRow(const TCloudInfo& account);
TDeviceRow CloudGatewayRow(const TGWInfo& gw);
TDeviceRow UDPDeviceRow(const TUDPGWInfo& entry);
TDeviceRow COMDeviceRow(const TCOMDeviceInfo& entry);

// The device rows of the whole tree, in tree order.
struct TDeviceTreeRows {
    std::array<QList<TDeviceRow>, 5> USB;
    struct TAccount {
        TDeviceRow Row;
        QList<TDeviceRow> Gateways;
    };
    QList<TAccount> Cloud;
    QList<TDeviceRow> UDP;
    QList<TDeviceRow> COM;
};
TDeviceTreeRows BuildDeviceTreeRows(const QMap<int32_t, TUSBDeviceInfo>& usb, const TTransportLists& lists,
                                    const TUSBDeviceInfo* own);

// Panel 0 of the status bar: the device's name and its hint title. KeepHint: leave the hint as is.
struct TDevicePanelText {
    QString Text;
    QString Hint;
    bool KeepHint = false;
};
TDevicePanelText USBDevicePanel(const TUSBDeviceInfo& own, const QMap<int32_t, TUSBDeviceInfo>& usb);
TDevicePanelText CloudDevicePanel(const TGWInfo& gw);
TDevicePanelText UDPDevicePanel(const TUDPGWInfo& entry);
TDevicePanelText COMDevicePanel(const TCOMDeviceInfo& entry);

// A device's ID as the eight hexadecimal digits the panels show.
QString DeviceHexID(int32_t id);
