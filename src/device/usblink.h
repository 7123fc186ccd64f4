#pragma once

#include "device/devicetypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Vendor id of the platform's programmers, kits and gateways; product id 0x0001 in normal operation,
// 0xFFFF while a device runs its bootloader.
constexpr uint16_t OrvaUsbVendorId = 0x1DE6;
constexpr uint16_t OrvaUsbProductNormal = 0x0001;
constexpr uint16_t OrvaUsbProductBootloader = 0xFFFF;
// Every packet written or read is at most this long.
constexpr int UsbPacketSize = 64;

// One attached device as the bus lists it. The key names the physical device for Open (on libusb
// the bus and port path, such as "1-4.2"); it stays the same while the device stays plugged in.
struct TUsbLinkDevice {
    QString Key;
    uint16_t VendorId = OrvaUsbVendorId;
    uint16_t ProductId = OrvaUsbProductNormal;
    QString VendorName;
    QString ProductName;
    bool BootLoader() const { return ProductId == OrvaUsbProductBootloader; }
};

enum class TUsbOpenResult {
    Ok,
    NotFound,     // no device with that key is attached
    AccessDenied, // the system refuses access (see the udev rule in README)
    Busy,         // another program holds the device's interface
    Error,
};

// Result of one transaction. A reply shorter than asked is not an error at this level: Reply holds
// what arrived and the caller decides.
struct TUsbTransfer {
    TStatusUSB Status = NO;
    QByteArray Reply;
};

// One open device at a time: write one packet of at most 64 bytes, then read one reply of at most
// 64 bytes. Statuses: USB_PIPE_ERROR when no device is open, USB_WRITE_ERROR when the write fails,
// USB_READ_ERROR when the read fails or times out, else USB_OK. With readLen 0 nothing is read.
// A link is used by one thread at a time.
class TUsbLink {
public:
    virtual ~TUsbLink() = default;
    virtual std::vector<TUsbLinkDevice> Enumerate() = 0;
    virtual TUsbOpenResult Open(const QString& key) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual TUsbTransfer Transfer(const QByteArray& write, int writeTimeoutMs, int readLen,
                                  int readTimeoutMs) = 0;
    // Text of the failure of the bus itself in the last Enumerate or Open (empty when none): the USB
    // layer that cannot start, a listing that fails, a device that cannot be opened for another
    // cause than a refusal or another holder.
    virtual QString LastError() const { return QString(); }
};

// Makes the links of the program; the libusb backend unless a test or the simulator launcher
// installed another factory.
using TUsbLinkFactory = std::function<std::unique_ptr<TUsbLink>()>;
std::unique_ptr<TUsbLink> CreateUsbLink();
// An empty factory restores the libusb backend.
void SetUsbLinkFactory(TUsbLinkFactory factory);
// Another backend than libusb is installed: it has no hot-plug events, so its devices are counted.
bool UsbLinkFactoryInstalled();
