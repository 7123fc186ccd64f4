#pragma once

#include "cmd/module_cmd.h"
#include "device/devicetypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>

namespace cmd {

// Outcome of the last memory step.
enum TStatusLoad : uint8_t { LOAD_OK, LOAD_ERROR, LOAD_CRC_ERROR, LOAD_BREAK };

// What the module protocol needs of the open programmer: one USB transaction, the raise of its
// failure, and the programmer's identity and SPI speed.
class TTransferPort {
public:
    virtual ~TTransferPort() = default;
    virtual bool TransferUSB(int writeLen, int readLen, int writeTimeout, TStatusUSB& status,
                             uint8_t* readBuffer, const uint8_t* writeBuffer, int readTimeout) = 0;
    // Raises the token of the last transfer's failure; nothing after a good transfer.
    virtual void RaiseUSBError() const = 0;
    virtual uint16_t DeviceType() const = 0;
    virtual int32_t DeviceVersion() const = 0;
    virtual bool DeviceFastSPIMode() const = 0;
    virtual void SetSPIMode(bool fast) = 0;
};

// Raises the token of a failed USB transfer's status (USB_READ_ERROR and the like); returns for a
// status that is not a failure.
void RaiseUSBStatus(TStatusUSB status);

// Packet records: 64 bytes for Flash and both EEPROMs, 42 bytes for plug-ins; byte 0 is the data
// length, 0 for a record the write steps skip.
using TTransferPacket = std::array<uint8_t, 64>;
using TPluginPacket = std::array<uint8_t, 42>;

// The request sequences with the module behind the programmer: programming mode, identification,
// memory writes with their busy wait, read-back verification, configuration, passwords, reset.
class TModuleTransfer {
public:
    explicit TModuleTransfer(TTransferPort& port) : FPort(port) {}

    TModuleInfo FModule;
    TStatusLoad FResultLoad = LOAD_OK;
    uint8_t FModuleStatus = 0;
    bool FRAKT = false;
    bool FRFProg = false;
    bool FBlock = false;
    bool FSlow = false;
    bool FVerify = true;
    bool FNoInfo = false;

    bool EnterProgMode();
    bool ReadModuleInfo();
    void ParseModuleInfo(const uint8_t* d);
    void EndProgMode();
    // The reset request alone; the caller waits for the module to restart.
    void ResetRequest();

    void UploadAppToModule(std::span<const TTransferPacket> packets);
    void UploadEEPToModule(std::span<const TTransferPacket> packets);
    void UploadEEEPToModule(std::span<const TTransferPacket> packets);
    void UploadPluginToModule(std::span<const TPluginPacket> packets);
    // True when the verification ran; its outcome is in FResultLoad.
    bool VerifyAppToModule(std::span<const TTransferPacket> packets);
    bool VerifyEEPToModule(std::span<const TTransferPacket> packets);
    bool VerifyEEEPToModule(std::span<const TTransferPacket> packets);
    // image: the 32-byte configuration image (byte 0 is filled with its check byte).
    void UploadConfigModule(std::array<uint8_t, 32>& image, uint8_t rfpgm, uint8_t rfBand);
    void SetAccessPWD(std::span<const uint8_t, 16> password);
    void SetUserPWD(std::span<const uint8_t, 16> key);

    // Check byte of the SPI frame in the request buffer.
    uint8_t TxCheckByte() const;
    // The reply's check byte over the length byte and dlen data bytes holds.
    bool RxCheckOK(uint8_t lengthByte) const;

    const std::array<uint8_t, 64>& Reply() const { return FRx; }

private:
    enum class TMemory { Flash, Eeprom, EEeprom, Plugin };
    void Clear();
    // Builds an SPI frame in the request buffer: USB command, SPI command, length byte, data.
    void Frame(uint8_t usbCmd, uint8_t spiCmd, uint8_t lengthByte, std::span<const uint8_t> data);
    void Transfer(int writeLen, int readLen, int writeTimeout, int readTimeout);
    bool Busy() const;
    // Polls every 10 ms until the module is free; false after 25 polls.
    bool WaitFree();
    // Sends the write frame at most twice; true once reply byte ackAt is 0x3F.
    bool SendAcknowledged(int writeLen, int writeTimeout, int ackAt);
    // The pending length a status announces; -1 unless it is 0x40 + n with n <= 58.
    static int PendingLength(uint8_t status);
    // Reads n pending bytes with 0xF0; false when the status did not announce a usable length.
    bool ReadPending(int n);
    void UploadPackets(TMemory memory, int count, const std::function<const uint8_t*(int)>& record);
    bool VerifyRecords(TMemory memory, std::span<const TTransferPacket> packets);
    bool RequestRead(TMemory memory, const TTransferPacket& packet, int& pending);
    bool ExtendedIdentification();
    bool SetPassword(int writeLen, int ackAt);
    uint16_t EEepromAddress(const TTransferPacket& packet) const;

    TTransferPort& FPort;
    std::array<uint8_t, 64> FTx{};
    std::array<uint8_t, 64> FRx{};
};

} // namespace cmd
