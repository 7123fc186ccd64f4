#pragma once

#include "device/usblink.h"

struct libusb_context;
struct libusb_device;
struct libusb_device_handle;

// Version of the USB library, four numbers joined by "." (shown in the system information).
QString GetUsbLibraryVersion();

// The programmers on libusb-1.0: devices of the platform's vendor id, endpoint 0x01 out and 0x81 in
// (bulk or interrupt, as the device describes them).
class TLibUsbLink final : public TUsbLink {
public:
    TLibUsbLink();
    ~TLibUsbLink() override;
    TLibUsbLink(const TLibUsbLink&) = delete;
    TLibUsbLink& operator=(const TLibUsbLink&) = delete;

    std::vector<TUsbLinkDevice> Enumerate() override;
    TUsbOpenResult Open(const QString& key) override;
    void Close() override;
    bool IsOpen() const override { return FHandle != nullptr; }
    TUsbTransfer Transfer(const QByteArray& write, int writeTimeoutMs, int readLen,
                          int readTimeoutMs) override;
    QString LastError() const override { return FLastError; }

private:
    bool EnsureContext();
    static QString PortKey(libusb_device* dev);

    libusb_context* FContext = nullptr;
    libusb_device_handle* FHandle = nullptr;
    int FInterface = -1;
    bool FInterrupt = false;
    QString FLastError;
};
