#pragma once

#include "sim/simcoordinator.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

class SimMesh;

// What the devices of a simulated mesh do beyond the network core, as the protocol describes it:
// prebonding (a device switched into prebonding remembers the MID and user data of each module that
// asks it for a bond; the coordinator's command 0x0F and a node's command 0x02 read that list,
// 0x10 and 0x03 clear it, 0x11 and 0x04 switch prebonding with a mask), the coordinator's
// authorisation of a prebonded module (0x0D: address or 0 for the first free one, the MID), batch
// requests of the OS peripheral (sub-requests run in order), a node removing its own bond and
// address, resets and LEDs, the TR configuration read (32 bytes under the module's read mask, then
// RFPGM and RF band), a node's peripheral list in blocks of 14 with its user peripherals and the
// standard peripherals' data, and the coordinator's restore of its backup blocks, which it accepts
// only when the blocks were taken from a module with its own access password. Broadcasts act on
// every discovered node the mesh hands them to. The coordinator takes a MID change record (24 bytes: the new
// MID at 16, the MID it is meant for at 20, least significant byte first) only when it is meant for its own
// MID, then restarts under the new one. Install with SimMesh::SetServices. Thread-safe.
class SimMeshServices {
public:
    struct Peripheral {
        uint8_t Number = 0, ExtType = 0, Type = 1, Par1 = 0, Par2 = 0;
    };

    explicit SimMeshServices(SimMesh& mesh);

    // A module asks device d (0 the coordinator) for a bond; kept only while d is prebonding.
    void OfferPrebond(uint8_t device, uint32_t mid, uint32_t userData);
    bool Prebonding(uint8_t device) const;
    uint8_t PrebondingMask(uint8_t device) const;
    QList<std::pair<uint32_t, uint32_t>> Prebonded(uint8_t device) const;
    // The node has removed its own bond (a request or a batch told it to).
    bool SelfUnbonded(uint8_t device) const;
    // The value byte a device answers with (bit 7: it offers a prebonded list; 0 the coordinator).
    void SetValue(uint8_t device, uint8_t value);
    // The device's peripherals beyond the embedded ones, its user peripherals and TR configuration.
    void SetPeripherals(uint8_t device, const QList<Peripheral>& list);
    void SetConfiguration(uint8_t device, const QByteArray& config32, uint8_t rfpgm, uint8_t band);
    // The coordinator's access password; backups carry its tag and a restore needs the same.
    void SetAccessPassword(const QByteArray& password);
    // The blocks the coordinator took in the last restore.
    std::vector<QByteArray> Restored() const;
    int Resets(uint8_t device) const;
    // Restarts after a MID change (the coordinator's OS command 0x07 with a MID change record).
    int Restarts(uint8_t device) const;

    // The answer to a request this part handles, or nothing (the mesh core answers it). Broadcasts
    // come node by node through NodeRequest.
    std::optional<SimCoordinator::Answer> Answer(const QByteArray& request, int header);
    // A broadcast as node `device` runs it (the mesh delivers it to every discovered node).
    void NodeRequest(int device, const QByteArray& request, int header);
    // The mesh core's answer to a backup block passes through here (the password tag goes in).
    void StampBackupBlock(QByteArray& data) const;
    // The value byte set for a device, if any.
    std::optional<uint8_t> ValueOf(int device) const;

private:
    struct Device {
        bool Prebonding = false;
        uint8_t Mask = 0;
        QList<std::pair<uint32_t, uint32_t>> Prebonded;
        bool SelfUnbonded = false;
        std::optional<uint8_t> Value;
        QList<Peripheral> Peripherals;
        QByteArray Config = QByteArray(32, '\0');
        uint8_t RFPGM = 0xC3, Band = 0x01;
        int Resets = 0;
        int Restarts = 0;
    };
    // The answer of device d to one request; nothing when the core answers it.
    std::optional<SimCoordinator::Answer> DeviceAnswer(int d, uint8_t pnum, uint8_t pcmd,
                                                       const QByteArray& data);
    std::optional<SimCoordinator::Answer> Batch(int d, const QByteArray& data);
    SimCoordinator::Answer Authorize(const QByteArray& data);
    QByteArray PeripheralBlock(const Device& dev, int first) const;
    bool V3() const;
    uint8_t PasswordTag() const { return FTag.load(); }
    void UpdateTag();

    SimMesh& FMesh;
    mutable std::recursive_mutex FMutex;
    std::array<Device, 240> FDevices{};
    QByteArray FPassword = QByteArray(16, '\0');
    std::atomic<uint8_t> FTag{0};
    std::vector<QByteArray> FRestored;
    bool FHeaderHWPID = true;
};
