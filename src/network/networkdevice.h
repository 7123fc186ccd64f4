#pragma once

#include "device/devicetypes.h"

#include <QString>

// The device thread as the network manager uses it: the KRO command on the request buffer
// (MeshKRO), and holding the device for a manual operation.
class TNetworkDevice {
public:
    virtual ~TNetworkDevice() = default;
    // Runs the KRO command on MeshKRO, serving events until it is done; the thread's result.
    virtual TStatusKRO RunKROCommand();
    // Takes the device away from the periodic check (waiting until a running check ended), or
    // gives it back.
    virtual void Hold(bool hold);
    // Resets the connected module (after a request the user aborted in flight).
    virtual void ResetModule();
    // The service mode's vendor id and user security code go back to none and the default code.
    virtual void ResetServiceSecurity();
    // The device thread works with a module attached in service mode.
    virtual bool ServiceModeActive() const;
    // The last command failed for want of the USB device rather than of the module.
    virtual bool DeviceLost() const;
};

// The user's message for a request whose programmer went away.
QString DeviceLostText();

// The program's device thread unless another one is installed.
TNetworkDevice& NetworkDevice();
// Installs a device (nullptr restores the device thread). The caller keeps ownership.
void SetNetworkDevice(TNetworkDevice* device);
