#pragma once

#include "sim/simmesh.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

// What the devices of a simulated mesh do with code sent over the air, as the protocol describes
// it: every device (0 the coordinator, 1..239 the nodes) has an external EEPROM of 64-byte pages
// (a write that runs past its page wraps around to the page's start), a hardware profile that a
// request must name unless it names 0xFFFF, and an OS that the OS change handler can replace.
// Requests: external EEPROM extended write (PNUM 0x04, PCMD 0x03: address, 1..54 bytes) and read
// (0x04, 0x02: address, count), a batch of requests (0x02, 0x05: length, PNUM, PCMD, HWPID, data
// ... 0), load code (0x02, 0x0A: flags, address, length, Fletcher checksum; bit 0 loads, bit 1
// marks a plug-in), the OS change handler (0x20, 0x00 under profile 0xC05E: mode 0 checks, 1
// changes; address of the stored image) and the peripheral enumeration naming a device's profile.
// Loading an image the test has named installs its handler: the device then runs that profile.
// FRC: an acknowledged broadcast in bits (0x02) gives bit 0 to a node that ran the embedded
// request and bit 1 to every node that got it; memory read plus one (0x83) gives the first data
// byte of the embedded request's response plus one. Broadcasts reach every discovered node.
//
// An OS change image as the handler reads it: bytes 0-1 its length, 2-3 the Fletcher checksum of
// bytes 4 to the end (start 0), 4 the format (1), 5 the OS version after the change, 6 before it,
// 7-8 the build after, 9-10 the build before, 11-16 protocol versions and flags.
class SimMeshUpload {
public:
    static constexpr int MemorySize = 0x5000;
    static constexpr uint16_t HandlerHWPID = 0xC05E;

    struct Device {
        std::vector<uint8_t> EEPROM; // empty until first written: reads as 0xFF
        uint16_t HWPID = 0x0000;
        uint8_t OSVersion = 0x41;
        uint16_t OSBuild = 0x08C0;
        int Writes = 0;  // extended writes, also inside batches and broadcasts
        int Batches = 0; // batch requests
        int Loads = 0;   // code loaded into Flash
        uint16_t LoadedChecksum = 0;
        int OSChanges = 0;
    };

    explicit SimMeshUpload(SimMesh& mesh);

    Device Get(uint8_t address) const;
    void SetHWPID(uint8_t address, uint16_t hwpid);
    void SetOS(uint8_t address, uint8_t version, uint16_t build);
    void SetEEPROM(uint8_t address, int from, const QByteArray& bytes);
    QByteArray EEPROM(uint8_t address, int from, int n) const;
    // Loading the image with this checksum installs a handler of this hardware profile (the OS
    // change handler, a custom handler) in the device.
    void InstallsHandler(uint16_t checksum, uint16_t hwpid);
    // A write that would cross a page has happened somewhere (the bytes wrapped around).
    int PageWraps() const;

    // The Fletcher checksum of the protocol: the low byte adds every byte with end-around carry, the
    // high byte the running low byte; start low = init & 0xFF, high = init >> 8.
    static uint16_t Fletcher(const uint8_t* data, int n, uint16_t init);
    // An OS change image of the layout above with `payload` bytes after the header.
    static QByteArray OSChangeImage(uint8_t from, uint16_t fromBuild, uint8_t to, uint16_t toBuild,
                                    int payload, uint8_t format = 1);

private:
    struct Result {
        uint8_t Code = 0;
        QByteArray Data;
    };
    std::optional<SimCoordinator::Answer> Handle(uint8_t address, const QByteArray& request);
    std::optional<Result> Execute(uint8_t address, uint8_t pnum, uint8_t pcmd, uint16_t hwpid,
                                  const QByteArray& data, int depth = 0);
    std::optional<uint16_t> FRCNode(uint8_t address, uint8_t command, const QByteArray& data);
    uint8_t ReadByte(const Device& d, int at) const;
    uint8_t OSChangeCheck(Device& d, int at) const;

    mutable std::mutex FMutex;
    std::array<Device, 240> FDevices{};
    int FPageWraps = 0;
    std::map<uint16_t, uint16_t> FHandlers; // image checksum -> profile it installs
};
