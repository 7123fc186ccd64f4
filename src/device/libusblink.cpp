/*
 * Finds, opens and drives the USB programmers through libusb. Enumerate and Open both create the
 * libusb context on first use and name a device by its PortKey, so a key taken from Enumerate is
 * what Open looks up again. Open picks the interface with both data endpoints, claims it and keeps
 * the handle; from then on Transfer does one write and an optional read on it until Close.
 * Failures come back as result codes, and FLastError holds a text for those that concern the bus
 * or the library itself.
 */
#include "device/libusblink.h"

#include <libusb.h>

namespace {
constexpr unsigned char EndpointOut = 0x01;
constexpr unsigned char EndpointIn = 0x81;

QString ReadStringDescriptor(libusb_device_handle* h, uint8_t index) {
    // Index 0 is how a USB descriptor says it has no such string, so the device is not asked.
    if (index == 0)
        return QString();
    unsigned char buf[128] = {};
    const int n = libusb_get_string_descriptor_ascii(h, index, buf, sizeof buf);
    if (n <= 0)
        return QString();
    return QString::fromLatin1(reinterpret_cast<const char*>(buf), n);
}

// Finds the interface that carries the two data endpoints and whether they are interrupt endpoints.
bool FindDataInterface(libusb_device* dev, int& interfaceNumber, bool& interrupt) {
    libusb_config_descriptor* config = nullptr;
    // An unconfigured device has no active configuration; the call then fails and no interface is
    // found.
    if (libusb_get_active_config_descriptor(dev, &config) != 0 || !config)
        return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
        const libusb_interface& itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting && !found; ++a) {
            const libusb_interface_descriptor& alt = itf.altsetting[a];
            bool in = false, out = false;
            for (int e = 0; e < alt.bNumEndpoints; ++e) {
                const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                if (ep.bEndpointAddress == EndpointIn)
                    in = true;
                if (ep.bEndpointAddress == EndpointOut) {
                    out = true;
                    // The low two bits of bmAttributes are the transfer type: 3 is interrupt, 2 is
                    // bulk. The type of the OUT endpoint decides for both directions, since
                    // Transfer uses a single flag.
                    interrupt = (ep.bmAttributes & 0x03) == LIBUSB_TRANSFER_TYPE_INTERRUPT;
                }
            }
            // Both endpoints must sit in the same alternate setting; one alone does not count.
            if (in && out) {
                interfaceNumber = alt.bInterfaceNumber;
                found = true;
            }
        }
    }
    libusb_free_config_descriptor(config);
    return found;
}
} // namespace

QString GetUsbLibraryVersion() {
    const libusb_version* v = libusb_get_version();
    return QStringLiteral("%1.%2.%3.%4").arg(v->major).arg(v->minor).arg(v->micro).arg(v->nano);
}

TLibUsbLink::TLibUsbLink() = default;

// The handle has to be closed before libusb_exit, because it belongs to the context that call
// destroys.
TLibUsbLink::~TLibUsbLink() {
    Close();
    if (FContext)
        libusb_exit(FContext);
}

// Creates the context once and keeps it for the life of the link. After a failure FContext is null
// again, so the next call tries anew, and FLastError says why.
bool TLibUsbLink::EnsureContext() {
    if (FContext)
        return true;
    const int rc = libusb_init(&FContext);
    if (rc != 0) {
        FContext = nullptr;
        FLastError = QStringLiteral("USB access is not available (%1)")
                         .arg(QString::fromLatin1(libusb_error_name(rc)));
        return false;
    }
    return true;
}

// Builds the key from the bus number and the chain of hub ports, so it names the socket and not
// the device: bus 1, port 2, then port 3 of a hub gives "1-2.3". Two programmers of the same model
// therefore get different keys. Without a port path, as for a root hub or on an error, the device
// address is added instead, for example "1:5".
QString TLibUsbLink::PortKey(libusb_device* dev) {
    uint8_t ports[8];
    const int n = libusb_get_port_numbers(dev, ports, sizeof ports);
    QString key = QString::number(libusb_get_bus_number(dev));
    for (int i = 0; i < n; ++i)
        key += (i == 0 ? QLatin1Char('-') : QLatin1Char('.')) + QString::number(ports[i]);
    if (n <= 0)
        key += QStringLiteral(":%1").arg(libusb_get_device_address(dev));
    return key;
}

std::vector<TUsbLinkDevice> TLibUsbLink::Enumerate() {
    std::vector<TUsbLinkDevice> result;
    if (!EnsureContext())
        return result;
    // Cleared only after EnsureContext has succeeded, so that its error text survives the early
    // return above.
    FLastError.clear();
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(FContext, &list);
    if (count < 0) {
        FLastError = QStringLiteral("USB devices cannot be listed (%1)")
                         .arg(QString::fromLatin1(libusb_error_name(static_cast<int>(count))));
        return result;
    }
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0 || desc.idVendor != OrvaUsbVendorId)
            continue;
        TUsbLinkDevice d;
        d.Key = PortKey(list[i]);
        d.VendorId = desc.idVendor;
        d.ProductId = desc.idProduct;
        libusb_device_handle* h = nullptr;
        // The names need the device opened; without access the device is still listed.
        if (libusb_open(list[i], &h) == 0) {
            // A string that is absent or cannot be read leaves the name empty; the device is
            // listed all the same.
            d.VendorName = ReadStringDescriptor(h, desc.iManufacturer);
            d.ProductName = ReadStringDescriptor(h, desc.iProduct);
            libusb_close(h);
        }
        result.push_back(d);
    }
    // The 1 also drops the list's reference on each device, so no libusb_device pointer may be
    // used after this. The results hold only copied values.
    libusb_free_device_list(list, 1);
    return result;
}

TUsbOpenResult TLibUsbLink::Open(const QString& key) {
    // One link holds one device at most. The old one is released first, so a failed Open leaves
    // the link closed even if it was open before.
    Close();
    if (!EnsureContext())
        return TUsbOpenResult::Error;
    FLastError.clear();
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(FContext, &list);
    if (count < 0) {
        FLastError = QStringLiteral("USB devices cannot be listed (%1)")
                         .arg(QString::fromLatin1(libusb_error_name(static_cast<int>(count))));
        return TUsbOpenResult::Error;
    }
    libusb_device* dev = nullptr;
    for (ssize_t i = 0; i < count && !dev; ++i) {
        libusb_device_descriptor desc{};
        // The vendor test comes first, so port keys are built only for the platform's own devices.
        if (libusb_get_device_descriptor(list[i], &desc) == 0 && desc.idVendor == OrvaUsbVendorId &&
            PortKey(list[i]) == key)
            dev = list[i];
    }
    TUsbOpenResult result = TUsbOpenResult::NotFound;
    // Neither a refusal nor another holder: the bus itself failed, which the user is told of.
    auto failed = [&](int rc) {
        FLastError = QStringLiteral("USB device at USB port %1 cannot be opened (%2)")
                         .arg(key, QString::fromLatin1(libusb_error_name(rc)));
        return TUsbOpenResult::Error;
    };
    if (dev) {
        int itf = -1;
        bool interrupt = false;
        libusb_device_handle* h = nullptr;
        const int rc = libusb_open(dev, &h);
        if (rc == LIBUSB_ERROR_ACCESS) {
            result = TUsbOpenResult::AccessDenied;
        } else if (rc != 0) {
            // A device unplugged between listing and opening counts as NotFound, the same as a key
            // that matches nothing, and sets no error text.
            result = rc == LIBUSB_ERROR_NO_DEVICE ? TUsbOpenResult::NotFound : failed(rc);
        } else if (!FindDataInterface(dev, itf, interrupt)) {
            libusb_close(h);
            // A device without the two endpoints is reported as Error with text, not as NotFound:
            // it is present but cannot be used.
            result = failed(LIBUSB_ERROR_NOT_FOUND);
        } else {
            // Lets libusb detach a kernel driver when the interface is claimed and attach it again
            // on release. The result is ignored because some platforms do not support this; the
            // claim below decides.
            libusb_set_auto_detach_kernel_driver(h, 1);
            const int claim = libusb_claim_interface(h, itf);
            if (claim != 0) {
                libusb_close(h);
                result = claim == LIBUSB_ERROR_BUSY     ? TUsbOpenResult::Busy
                         : claim == LIBUSB_ERROR_ACCESS ? TUsbOpenResult::AccessDenied
                         : claim == LIBUSB_ERROR_NO_DEVICE ? TUsbOpenResult::NotFound
                                                           : failed(claim);
            } else {
                // The members are set only once the claim has succeeded, so an open link always
                // has a claimed interface for Close to release.
                FHandle = h;
                FInterface = itf;
                FInterrupt = interrupt;
                result = TUsbOpenResult::Ok;
            }
        }
    }
    // Freed only here because dev is borrowed from the list. An opened handle keeps its own
    // reference to the device and stays valid.
    libusb_free_device_list(list, 1);
    return result;
}

// May be called at any time; without a handle it does nothing. The interface is released while the
// handle still exists.
void TLibUsbLink::Close() {
    if (!FHandle)
        return;
    libusb_release_interface(FHandle, FInterface);
    libusb_close(FHandle);
    FHandle = nullptr;
    FInterface = -1;
}

TUsbTransfer TLibUsbLink::Transfer(const QByteArray& write, int writeTimeoutMs, int readLen,
                                   int readTimeoutMs) {
    TUsbTransfer t;
    if (!FHandle) {
        t.Status = USB_PIPE_ERROR;
        return t;
    }
    auto io = [this](unsigned char ep, unsigned char* data, int len, int* done, int timeout) {
        return FInterrupt ? libusb_interrupt_transfer(FHandle, ep, data, len, done, timeout)
                          : libusb_bulk_transfer(FHandle, ep, data, len, done, timeout);
    };
    unsigned char out[UsbPacketSize] = {};
    // Longer data is cut to one packet; shorter data goes out at its own length, without padding.
    const int writeLen = std::min<int>(write.size(), UsbPacketSize);
    std::copy_n(write.constData(), writeLen, out);
    int done = 0;
    // libusb takes a timeout of 0 as no limit, so at least 1 ms is passed; otherwise a silent
    // device could block the caller forever.
    if (io(EndpointOut, out, writeLen, &done, std::max(writeTimeoutMs, 1)) != 0) {
        t.Status = USB_WRITE_ERROR;
        return t;
    }
    if (readLen > 0) {
        // The device answers with a whole packet; reading less than that would overflow.
        unsigned char in[UsbPacketSize] = {};
        int got = 0;
        if (io(EndpointIn, in, UsbPacketSize, &got, std::max(readTimeoutMs, 1)) != 0) {
            t.Status = USB_READ_ERROR;
            return t;
        }
        // The reply is cut to what was asked for, but may be shorter: with 20 bytes received and
        // readLen 64 it has 20, with 64 received and readLen 31 it has 31.
        t.Reply = QByteArray(reinterpret_cast<const char*>(in), std::min(got, readLen));
    }
    t.Status = USB_OK;
    return t;
}
