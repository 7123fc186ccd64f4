#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace cmd {

// One supported firmware version of one USB device type.
class TCfgFirm {
public:
    TCfgFirm(uint16_t aDeviceType, const QString& aDeviceName, uint16_t aVersion, bool aFastSPI)
        : FDeviceType(aDeviceType), FDeviceName(aDeviceName), FVersion(aVersion), FFastSPI(aFastSPI) {}

    uint16_t DeviceType() const { return FDeviceType; }
    QString DeviceName() const { return FDeviceName; }
    uint16_t Version() const { return FVersion; }
    // "%x.%.2x" of the high and the low byte: 0x0114 gives 1.14.
    QString VersionStr() const { return GetVersionStr(); }
    QString GetVersionStr() const;
    bool FastSPI() const { return FFastSPI; }

private:
    uint16_t FDeviceType;
    QString FDeviceName;
    uint16_t FVersion;
    bool FFastSPI;
};

// The supported USB programmers and gateways with their firmware versions.
class TUSBFirmware {
public:
    TUSBFirmware();

    bool Check(uint16_t devType, uint16_t ver) const;
    QString GetDeviceName(uint16_t devType) const;
    // "(fast SPI)", empty, or "(unsupported)" for a type or version not in the table.
    QString GetDeviceSPI(uint16_t devType, uint16_t ver) const;
    // "1.01, 1.02, 1.12, 1.14*": the versions of a type, "*" marking fast SPI.
    QString GetDeviceVersion(uint16_t devType) const;
    // The firmware table of the support screen.
    void Print() const;

private:
    std::map<int, std::vector<std::unique_ptr<TCfgFirm>>> FFirmware;
};

} // namespace cmd
