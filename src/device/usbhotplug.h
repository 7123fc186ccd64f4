#pragma once

#include <QObject>

#include <libusb.h>

#include <atomic>
#include <functional>
#include <thread>

class QTimer;

// Tells the program that USB devices came or went. libusb's hot-plug events are used where the
// platform has them (any USB device counts: serial adaptors too); elsewhere the programmers are
// counted again every two seconds. The signal is delivered on the thread that made the watcher.
class TUSBHotplug : public QObject {
    Q_OBJECT
public:
    explicit TUSBHotplug(QObject* parent = nullptr);
    ~TUSBHotplug() override;

    // Starts watching; usePolling forces the periodic count (a simulated bus has no hot-plug events).
    void Start(bool usePolling = false);
    void Stop();
    // The count the polling compares with (the program's USB device count by default).
    std::function<int()> Count;

signals:
    void DevicesChanged();

private:
    static int LIBUSB_CALL Callback(libusb_context* ctx, libusb_device* dev, libusb_hotplug_event event,
                                    void* self);
    void Pump();

    libusb_context* FContext = nullptr;
    int FHandle = 0;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    QTimer* FPoll = nullptr;
    int FLastCount = -1;
};
