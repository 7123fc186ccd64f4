#pragma once

#include "device/usblink.h"
#include "sim/simfaultplan.h"
#include "sim/simgateway.h"
#include "sim/simmodule.h"
#include "sim/simspiengine.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

// A USB programmer (or kit) with a module behind it. It answers the programmer commands: 0x01 and
// 0x07 SPI exchanges, 0x02 module control (enter programming mode, reset), 0x10 SS pin, 0xEE/0xEF
// SPI speed, 0xF0 firmware version, 0xF8 type and serial number, 0xFB indicate, 0xFD in-use flag,
// 0xFF device reset. Replies are whole 64-byte packets; commands without a reply send none.
class SimProgrammer {
public:
    struct Identity {
        uint8_t DType = 2;
        uint32_t Serial = 0x00A1B2C3; // 24 bits; the device ID is DType << 24 | Serial
        uint16_t Version = 0x0312;
        bool FastSPIMode = false;
        bool BootLoader = false;
        // The system refuses access to it (no udev rule, the user not in plugdev): it is listed
        // without its names and cannot be opened.
        bool AccessDenied = false;
        QString VendorName = QStringLiteral("ORVA");
        QString ProductName = QStringLiteral("ORVA USB programmer");
    };

    SimProgrammer(QString key, Identity identity);

    const QString& Key() const { return FKey; }
    Identity GetIdentity() const;
    uint32_t DeviceID() const;
    SimModule& Module() { return FModule; }
    SimFaultPlan& Faults() { return FFaults; }
    // The gateway side (commands 0xC0 to 0xD0) of a USB gateway; use only while no transfer runs.
    SimGateway& Gateway() { return FGateway; }

    // Off the bus while pulled, and for a while after each restart (see SetRestartMs).
    bool Attached() const;
    void Unplug() { FAttached.store(false); }
    void Plug() { FAttached.store(true); }
    // The in-use flag an instance sets when it opens the device (0xFD 0x01) and clears (0xFD 0xFF).
    bool InUse() const { return FInUse.load(); }
    bool FastSPI() const { return FFastSPI.load(); }
    int IndicateCount() const { return FIndicated.load(); }
    int DeviceResets() const { return FResets.load(); }
    int TransferCount() const { return FTransfers.load(); }

    // The bootloader: entered by the 0xFA frame (the device then lists as a bootloader), it takes
    // the erase frame 0xF3 and 50-byte firmware records, and starts the firmware on the 0xFC frame.
    bool Erased() const { return FErased.load(); }
    std::vector<QByteArray> FirmwareRecords() const;
    // The bootloader refuses the record with this index (reply 5); -1 for none.
    void FailFirmwareRecord(int index) { FFailRecord.store(index); }
    // A restart (into the bootloader on the 0xFA frame, into the firmware on the bootloader's 0xFF)
    // takes the device off the bus for this many ms of Clock() time, as a real device re-enumerates.
    void SetRestartMs(int ms) { FRestartMs.store(ms); }
    // How a restart goes wrong: the device ignores the bootloader-entry frame (a driver being
    // installed holds it), stays in its bootloader after the launch, or never comes back.
    enum class BootFault { None, IgnoresBootEntry, StaysInBootloader, VanishesOnRestart };
    void SetBootFault(BootFault fault) { FBootFault.store(fault); }

    // Random latency per transfer, in ms of Clock() time.
    void SetLatency(int minMs, int maxMs, unsigned seed = 1);
    // The latency the transfers have taken so far, in ms.
    int64_t LatencyMsTotal() const { return FLatencyTotal.load(); }

    // One transaction from the host.
    TUsbTransfer Transfer(const QByteArray& write, int writeTimeoutMs, int readLen, int readTimeoutMs);

private:
    std::optional<QByteArray> Process(const QByteArray& packet, bool corruptCrcs);
    QByteArray SpiExchange(const QByteArray& packet, bool corruptCrcs);

    const QString FKey;
    mutable std::mutex FMutex;
    Identity FIdentity;
    SimModule FModule;
    SimSpiEngine FEngine{FModule};
    SimFaultPlan FFaults;
    std::mt19937 FRandom{1};
    int FLatencyMin = 0;
    int FLatencyMax = 0;
    std::atomic<bool> FAttached{true};
    std::atomic<bool> FInUse{false};
    std::atomic<bool> FFastSPI{false};
    std::atomic<int> FIndicated{0};
    std::atomic<int> FResets{0};
    std::atomic<int> FTransfers{0};
    std::atomic<int64_t> FLatencyTotal{0};
    SimGateway FGateway;
    std::atomic<bool> FErased{false};
    std::atomic<int> FFailRecord{-1};
    std::vector<QByteArray> FRecords;
    std::atomic<int> FRestartMs{0};
    std::atomic<int64_t> FAbsentUntilMs{0};
    std::atomic<BootFault> FBootFault{BootFault::None};

    void Restart();
};
