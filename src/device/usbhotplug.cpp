/*
 * Watches for USB arrivals and departures in one of two ways and reports both through the same
 * signal. Start first tries a libusb context of its own with a hot-plug callback, pumped by a
 * separate thread; when that cannot be set up, or polling is asked for, a timer compares device
 * counts. Stop undoes whichever way is running.
 */
#include "device/usbhotplug.h"

#include "device/usbenumeration.h"

#include <QMetaObject>
#include <QTimer>

TUSBHotplug::TUSBHotplug(QObject* parent) : QObject(parent) {
    Count = [] { return GetUSBDeviceCount(); };
}

TUSBHotplug::~TUSBHotplug() {
    Stop();
}

void TUSBHotplug::Start(bool usePolling) {
    Stop();
    if (!usePolling && libusb_init(&FContext) == 0) {
        if (libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) &&
            libusb_hotplug_register_callback(
                FContext,
                libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                libusb_hotplug_flag(0), LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                LIBUSB_HOTPLUG_MATCH_ANY, &TUSBHotplug::Callback, this, &FHandle) == LIBUSB_SUCCESS) {
            // Cleared before the thread starts: an earlier Stop leaves it true, and Pump would
            // return at once.
            FStop.store(false);
            FThread = std::thread([this] { Pump(); });
            return;
        }
        libusb_exit(FContext);
        FContext = nullptr;
    }
    FPoll = new QTimer(this);
    // The count taken now is the baseline, so devices already attached give no signal.
    FLastCount = Count();
    connect(FPoll, &QTimer::timeout, this, [this] {
        const int n = Count();
        if (n != FLastCount) {
            FLastCount = n;
            emit DevicesChanged();
        }
    });
    FPoll->start(2000);
}

void TUSBHotplug::Stop() {
    if (FContext) {
        FStop.store(true);
        // Deregistering wakes the event loop of the pump thread.
        libusb_hotplug_deregister_callback(FContext, FHandle);
        if (FThread.joinable())
            FThread.join();
        // Only after the join, because Pump uses the context until it returns.
        libusb_exit(FContext);
        FContext = nullptr;
    }
    delete FPoll;
    FPoll = nullptr;
}

void TUSBHotplug::Pump() {
    // Events and the deregistration of Stop() wake the loop; the time-out only bounds a missed wake.
    while (!FStop.load()) {
        timeval tv{1, 0};
        libusb_handle_events_timeout_completed(FContext, &tv, nullptr);
    }
}

int LIBUSB_CALL TUSBHotplug::Callback(libusb_context*, libusb_device*, libusb_hotplug_event, void* self) {
    auto* watcher = static_cast<TUSBHotplug*>(self);
    QMetaObject::invokeMethod(
        watcher, [watcher] { emit watcher->DevicesChanged(); }, Qt::QueuedConnection);
    return 0; // stay registered
}
