#pragma once

#include "device/kroexchange.h"
#include "device/myusbdevice.h"
#include "network/meshkro.h"
#include "network/networkdevice.h"

// Runs the network manager's KRO command as the device thread's handler on the calling thread, so
// that a test or a benchmark spends exactly the exchange's time on the virtual clock.
class SimNetworkDevice : public TNetworkDevice {
public:
    explicit SimNetworkDevice(TmyUSBDevice& device) : FDevice(device) {}
    TStatusKRO RunKROCommand() override {
        FDevice.SetKROExchange(&MeshKRO);
        FDevice.SetResultKRO(KRO_NO);
        HandleKROCommand(FDevice);
        ++FRequests;
        return FDevice.ResultKRO();
    }
    void Hold(bool hold) override { FHeld = hold; }
    void ResetModule() override { ++FResets; }
    bool ServiceModeActive() const override { return FDevice.KSM(); }
    bool DeviceLost() const override { return FDevice.LinkLost(); }
    int Resets() const { return FResets; }
    int Requests() const { return FRequests; }
    bool Held() const { return FHeld; }

private:
    TmyUSBDevice& FDevice;
    int FRequests = 0;
    bool FHeld = false;
    int FResets = 0;
};
