#pragma once

#include "cmd/transfer_cmd.h"
#include "device/usblink.h"

#include <QString>

#include <memory>

class SimBus;

// The console tool's transfer port over a link of the simulated bus; a failed transfer raises its
// USB token.
class SimTransferPort : public cmd::TTransferPort {
public:
    SimTransferPort(SimBus& bus, const QString& key, uint16_t dType = 2, int32_t version = 0x0312);
    bool TransferUSB(int writeLen, int readLen, int writeTimeout, TStatusUSB& status, uint8_t* readBuffer,
                     const uint8_t* writeBuffer, int readTimeout) override;
    void RaiseUSBError() const override;
    uint16_t DeviceType() const override { return FDType; }
    int32_t DeviceVersion() const override { return FVersion; }
    bool DeviceFastSPIMode() const override { return FFast; }
    void SetSPIMode(bool fast) override;
    bool FFast = false;

private:
    std::unique_ptr<TUsbLink> FLink;
    uint16_t FDType;
    int32_t FVersion;
    TStatusUSB FStatus = NO;
};
