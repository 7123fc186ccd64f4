/*
 * Keeps one process-wide link factory behind a mutex and falls back to the libusb link when none
 * is installed.
 */
#include "device/usblink.h"

#include "device/libusblink.h"

#include <mutex>

namespace {
std::mutex& FactoryMutex() {
    static std::mutex m;
    return m;
}
TUsbLinkFactory& Factory() {
    static TUsbLinkFactory f;
    return f;
}
} // namespace

std::unique_ptr<TUsbLink> CreateUsbLink() {
    TUsbLinkFactory f;
    {
        // The lock covers only the copy, so a factory may call these functions without a deadlock.
        std::lock_guard lock(FactoryMutex());
        f = Factory();
    }
    if (f)
        return f();
    return std::make_unique<TLibUsbLink>();
}

void SetUsbLinkFactory(TUsbLinkFactory factory) {
    std::lock_guard lock(FactoryMutex());
    Factory() = std::move(factory);
}

bool UsbLinkFactoryInstalled() {
    std::lock_guard lock(FactoryMutex());
    return bool(Factory());
}
