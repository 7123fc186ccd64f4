#pragma once

#include "sim/simcoordinator.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

class SimMesh;

// The TR configuration writes of the devices of a simulated mesh, as the protocol describes them:
// the OS peripheral's whole configuration (command 0x0F: 32 bytes and the RFPGM byte), bytes under
// masks (0x09: address, value, mask; address 32 is the RFPGM byte) and a password (0x06: type 0 the
// access password, 1 the user key, then 16 bytes). They reach one device, every discovered device
// of the request's hardware profile as a broadcast, or every addressed node inside an acknowledged
// FRC broadcast (FRC command 0x02 carrying [length, PNUM, PCMD, HWPID, data]), where a node answers
// bit 0 when it took the request and bit 1 alone when the request is for another profile or it
// refused it. Install hands both handlers to the mesh. Thread-safe.
class SimConfigWrites {
public:
    void Install(SimMesh& mesh);
    // What device d (0 the coordinator) holds: the 32 configuration bytes (zero until written), the
    // RFPGM byte, a password (empty until one is given) and the number of configuration writes.
    QByteArray Configuration(uint8_t device) const;
    uint8_t RFPGM(uint8_t device) const;
    QByteArray Secret(uint8_t device, uint8_t type) const;
    int Writes(uint8_t device) const;
    // The hardware profile a device answers to; 0xFFFF in a request reaches every profile.
    void SetHWPID(uint8_t device, uint16_t hwpid);

    // The device's answer to a request of the network form, or nothing for another request.
    std::optional<SimCoordinator::Answer> Answer(uint8_t device, const QByteArray& request);
    // A node's FRC answer, or nothing for another FRC command.
    std::optional<uint16_t> FRC(uint8_t device, uint8_t command, const QByteArray& data);

private:
    struct Device {
        QByteArray Config = QByteArray(32, '\0');
        uint8_t RFPGM = 0xC3;
        QByteArray Secrets[2];
        int Writes = 0;
        uint16_t HWPID = 0;
    };
    // The response code of a configuration write, or nothing for another request.
    std::optional<uint8_t> Write(Device& dev, uint8_t pnum, uint8_t pcmd, const QByteArray& data);
    bool Fits(const Device& dev, uint16_t hwpid) const { return hwpid == 0xFFFF || hwpid == dev.HWPID; }

    mutable std::mutex FMutex;
    std::array<Device, 240> FDevices{};
};
