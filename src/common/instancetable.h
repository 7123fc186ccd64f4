#pragma once

#include "common/usbdeviceinfo.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

class TSharedMemory;

// One running ORVA_IDE instance in the shared instance table (916 bytes). On Linux a "window"
// is the instance's process id: it addresses the instance on the local message bus and tells
// whether the instance still lives.
struct TInstanceSlot {
    uint8_t Used = 0;
    uint8_t Reserved1[3] = {};
    uint32_t Window = 0;
    uint8_t Reserved8[32] = {};
    uint8_t ConnectedCount = 0;
    uint8_t Reserved41[3] = {};
    TUSBDeviceInfo Device;
    int32_t CloudUserKey = 0;
    int32_t CloudGatewayKey = 0;
    uint8_t CloudUsed = 0;
    uint8_t Reserved897[3] = {};
    int32_t UDPKey = 0;
    uint8_t UDPUsed = 0;
    uint8_t Reserved905[3] = {};
    int32_t COMKey = 0;
    uint8_t COMUsed = 0;
    uint8_t Reserved913[3] = {};
};

constexpr int InstanceSlotCount = 5;
constexpr int InstanceTableDeviceCapacity = 128;
// The exact size of the shared table; sizeof(TInstanceTable) adds one byte of tail padding
// that is never part of the mapping's contents.
constexpr std::size_t InstanceTableSize = 112623;

// The shared table of running instances. Every offset is fixed: ORVA_IDE_Command reads it.
struct TInstanceTable {
    uint32_t LastWindow = 0;
    int32_t InstanceCount = 0;
    TInstanceSlot Slots[InstanceSlotCount];
    TUSBDeviceInfo Devices[InstanceTableDeviceCapacity];
    uint8_t DeviceCount = 0;
    uint8_t LeadingSlot = 0;
    uint8_t FirmwareUpdateRunning = 0;
};

static_assert(sizeof(TInstanceSlot) == 916);
static_assert(offsetof(TInstanceSlot, Window) == 4);
static_assert(offsetof(TInstanceSlot, ConnectedCount) == 40);
static_assert(offsetof(TInstanceSlot, Device) == 44);
static_assert(offsetof(TInstanceSlot, CloudUserKey) == 888);
static_assert(offsetof(TInstanceSlot, CloudGatewayKey) == 892);
static_assert(offsetof(TInstanceSlot, CloudUsed) == 896);
static_assert(offsetof(TInstanceSlot, UDPKey) == 900);
static_assert(offsetof(TInstanceSlot, UDPUsed) == 904);
static_assert(offsetof(TInstanceSlot, COMKey) == 908);
static_assert(offsetof(TInstanceSlot, COMUsed) == 912);
static_assert(offsetof(TInstanceTable, InstanceCount) == 4);
static_assert(offsetof(TInstanceTable, Slots) == 8);
static_assert(offsetof(TInstanceTable, Devices) == 4588);
static_assert(offsetof(TInstanceTable, DeviceCount) == 112620);
static_assert(offsetof(TInstanceTable, LeadingSlot) == 112621);
static_assert(offsetof(TInstanceTable, FirmwareUpdateRunning) == 112622);
static_assert(offsetof(TInstanceTable, FirmwareUpdateRunning) + 1 == InstanceTableSize);
static_assert(sizeof(TInstanceTable) >= InstanceTableSize);

// Process globals: the mapped table, this instance's slot and device record.
extern TInstanceTable* InstanceTable;
extern uint8_t InstanceSlot;
extern TUSBDeviceInfo* InstanceDevice;
extern bool InstanceRegistered;
extern TSharedMemory* InstanceMapping;

// The instance id ("window") of this process: its process id.
uint32_t InstanceWindowId();

// Joins or creates the table. Returns false when this instance may run, true when it is refused
// (MaxInstances already run; the last registered instance is then asked to come to the front).
// Throws std::system_error when the table cannot be created.
// Frees the slots of instances whose processes are gone and hands the lead on when the leader
// was among them. Returns the number of slots freed.
int ReclaimDeadInstances();

bool RegisterInstance(uint32_t Window, int MaxInstances);
// Leaves the table; once, at process end.
void ReleaseInstance();

// Announces a device change to every registered instance, this one included (it gets its copy
// through its own event queue), over the local message bus: Code 0 to 4, Param a slot or 0.
void BroadcastUSBChange(int Code, int Param);

// Bounds-checked reads of counts that other processes write.
int InstanceTableDeviceCount(const TInstanceTable& table);
int InstanceTableLeadingSlot(const TInstanceTable& table);

// Holds the table's lock for multi-field updates that other instances must see whole.
class TInstanceTableLock {
public:
    TInstanceTableLock();
    ~TInstanceTableLock();
    TInstanceTableLock(const TInstanceTableLock&) = delete;
    TInstanceTableLock& operator=(const TInstanceTableLock&) = delete;

private:
    bool FLocked = false;
};

// The table's shared-memory name: "ORVA_IDE4_5" with the user id. Tests use a name of their own.
QString InstanceTableName();
void SetInstanceTableName(const QString& name);

// The table rules on a table in memory, with the liveness of a process id given, so they can be
// checked without processes. They return what the globals would hold.
namespace InstanceTableRules {
using TIsAlive = std::function<bool(uint32_t window)>;
int Reclaim(TInstanceTable& table, const TIsAlive& isAlive);
// Fresh: the table is zero-filled and taken as the first instance.
int Register(TInstanceTable& table, uint32_t window, int maxInstances, bool fresh); // slot or -1
void Release(TInstanceTable& table, uint8_t slot, uint32_t window);
void ClearDevice(TInstanceTable& table, uint8_t slot, bool used);
bool HasHolders(const TInstanceTable& table);
} // namespace InstanceTableRules
