/*
 * Holds the supported device types with their firmware versions and answers lookups on them. The
 * constructor copies the static table into a map from type to version list, which the other
 * methods only read. Check decides for TUsbDevice whether a device may be selected, while
 * GetDeviceSPI gives the text its listing shows and compares. Print writes through the global
 * Console and takes the column separator from UsbDevice, so both must exist by then.
 */
#include "cmd/usbfirmware_cmd.h"

#include "cmd/console_cmd.h"
#include "cmd/program_cmd.h"
#include "cmd/usbdevice_cmd.h"

#include <algorithm>

namespace cmd {

namespace {

// Unfilled elements are zero. A fifth version needs a larger array and a larger loop bound in the
// constructor.
struct TFirmRow {
    uint16_t DeviceType;
    const char* Name;
    struct {
        uint16_t Version;
        bool FastSPI;
    } Versions[4]; // in list order; a zero version after the first ends the list
};

// The order of rows does not matter, as the map sorts by type; the order of versions within a row
// is the one GetDeviceVersion prints.
const TFirmRow kFirmwareTable[] = {
    {0, "unknown device", {{0x0000, false}}},
    {1, "PK-U1", {{0x0200, false}}},
    {5, "PK-U2", {{0x0100, false}, {0x0103, false}, {0x0104, false}}},
    {14, "PK-U2A", {{0x0101, false}, {0x0102, false}, {0x0112, false}, {0x0114, true}}},
    {3, "NG-U3", {{0x0203, false}, {0x0204, false}}},
    {7, "NG-U3A", {{0x0102, false}}},
    {6, "NG-U4", {{0x0120, false}, {0x0121, false}}},
    {9, "NG-U5", {{0x0104, false}, {0x0105, false}, {0x0107, false}, {0x0108, false}}},
    {20, "NG-U6", {{0x0104, true}, {0x0106, true}, {0x0107, true}}},
    {21, "NG-U7", {{0x0100, true}}},
    {19, "NG-U13A", {{0x0100, false}}},
    {16, "NG-W1", {{0x0309, true}, {0x0310, true}, {0x0311, true}, {0x0312, true}}},
    {17, "NG-M2A", {{0x0310, true}}},
    {18, "NG-E2A", {{0x0309, true}, {0x0310, true}, {0x0311, true}, {0x0312, true}}},
};

} // namespace

// Formatted in hexadecimal: 0x0310 gives 3.10, where decimal would show 3.16.
QString TCfgFirm::GetVersionStr() const {
    return QString::asprintf("%x.%.2x", FVersion >> 8, FVersion & 0xFF);
}

TUSBFirmware::TUSBFirmware() {
    for (const TFirmRow& row : kFirmwareTable) {
        auto& list = FFirmware[row.DeviceType];
        // The first version is taken even when zero, which gives type 0 its one entry. PK-U1 stops
        // at its second, zero element, PK-U2A at the bound of 4.
        for (int i = 0; i < 4 && (i == 0 || row.Versions[i].Version != 0); ++i) {
            list.push_back(std::make_unique<TCfgFirm>(row.DeviceType, QLatin1String(row.Name),
                                                      row.Versions[i].Version, row.Versions[i].FastSPI));
        }
    }
}

// Only an exact match counts: type 14 with 0x0113 fails although 0x0112 and 0x0114 are listed.
bool TUSBFirmware::Check(uint16_t devType, uint16_t ver) const {
    const auto it = FFirmware.find(devType);
    if (it == FFirmware.end()) {
        return false;
    }
    return std::any_of(it->second.begin(), it->second.end(),
                       [&](const auto& f) { return f->Version() == ver; });
}

QString TUSBFirmware::GetDeviceName(uint16_t devType) const {
    const auto it = FFirmware.find(devType);
    if (it == FFirmware.end() || it->second.empty()) {
        return QStringLiteral("unknown device");
    }
    // All entries of a type carry the name of its row, so the first one will do.
    return it->second.front()->DeviceName();
}

// For type 14, 0x0114 gives "(fast SPI)", 0x0112 an empty text and 0x0113 "(unsupported)".
QString TUSBFirmware::GetDeviceSPI(uint16_t devType, uint16_t ver) const {
    const auto it = FFirmware.find(devType);
    if (it != FFirmware.end()) {
        for (const auto& f : it->second) {
            if (f->Version() == ver) {
                return f->FastSPI() ? QStringLiteral("(fast SPI)") : QString();
            }
        }
    }
    return QStringLiteral("(unsupported)");
}

QString TUSBFirmware::GetDeviceVersion(uint16_t devType) const {
    QString result;
    const auto it = FFirmware.find(devType);
    if (it == FFirmware.end()) {
        return result;
    }
    for (const auto& f : it->second) {
        if (!result.isEmpty()) {
            result += QStringLiteral(", ");
        }
        result += f->VersionStr();
        if (f->FastSPI()) {
            result += u'*';
        }
    }
    return result;
}

void TUSBFirmware::Print() const {
    const QString s = UsbDevice->FSeparator;
    Console->Writeln();
    Console->Writeln(QStringLiteral("Supported ORVA USB devices:"));
    Console->Writeln();
    std::vector<std::pair<QString, int>> byName;
    for (const auto& [type, list] : FFirmware) {
        // Type 0 stands for an unknown device and is no product to list.
        if (type != 0 && !list.empty()) {
            byName.emplace_back(list.front()->DeviceName(), type);
        }
    }
    // Names compare character by character, so NG-U13A comes before NG-U3.
    std::sort(byName.begin(), byName.end()); // ordinal, case-sensitive
    for (const auto& [name, type] : byName) {
        Console->Writeln(QString::asprintf(" %-12s", qPrintable(GetDeviceName(uint16_t(type)))) + s +
                         QStringLiteral("FW: [") + GetDeviceVersion(uint16_t(type)) + u']');
    }
    Console->Writeln(QStringLiteral(" [*] fast SPI"));
    Console->Writeln();
}

} // namespace cmd
