#include "common/instancetable.h"
#include "common/slotdevice.h"

#include "platform/instancebus.h"
#include "platform/sharedmemory.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <unistd.h>

TInstanceTable* InstanceTable = nullptr;
uint8_t InstanceSlot = 0;
TUSBDeviceInfo* InstanceDevice = nullptr;
bool InstanceRegistered = false;
TSharedMemory* InstanceMapping = nullptr;

namespace {

uint32_t RegisteredWindow = 0;

QString& TableNameOverride() {
    static QString name;
    return name;
}

void CloseMapping() {
    InstanceTable = nullptr;
    InstanceDevice = nullptr;
    delete InstanceMapping;
    InstanceMapping = nullptr;
}

[[noreturn]] void RaiseSystemError(int error, const char* what) {
    throw std::system_error(error ? error : EIO, std::generic_category(), what);
}

} // namespace

QString InstanceTableName() {
    const QString& name = TableNameOverride();
    return name.isEmpty() ? UserSharedMemoryName(QStringLiteral("ORVA_IDE4_5")) : name;
}

void SetInstanceTableName(const QString& name) {
    TableNameOverride() = name;
}

uint32_t InstanceWindowId() {
    return static_cast<uint32_t>(getpid());
}

int InstanceTableDeviceCount(const TInstanceTable& table) {
    return std::min<int>(table.DeviceCount, InstanceTableDeviceCapacity);
}

int InstanceTableLeadingSlot(const TInstanceTable& table) {
    return table.LeadingSlot < InstanceSlotCount ? table.LeadingSlot : 0;
}

namespace {

// The device's identity and names go; its flags are the caller's.
void ForgetDevice(TUSBDeviceInfo& d) {
    d.SN.Clear();
    d.Ver_S.Clear();
    d.Alias.Clear();
    d.VendorName.Clear();
    d.ProductName.Clear();
    d.ID = d.Ver_I = 0;
    d.DType = 0;
}

} // namespace

void ResetInstanceDevice(TUSBDeviceInfo& d, bool used) {
    d.Used = used;
    d.Connect = d.StatusConnect = d.UpdateFWShow = d.Error = 0;
    d.SetModuleStatusText(QString());
    ForgetDevice(d);
    d.Instance = 255;
}

namespace InstanceTableRules {

void ClearDevice(TInstanceTable& table, uint8_t slot, bool used) {
    if (slot >= InstanceSlotCount)
        return;
    TUSBDeviceInfo& d = table.Slots[slot].Device;
    d.Used = used;
    d.Lock = d.Connect = d.StatusConnect = d.Error = d.UpdateFW = d.UpdateFWShow = d.BootLoader = 0;
    d.ModuleStatus = 0;
    d.sModuleStatus = 0;
    ForgetDevice(d);
    d.Instance = 0;
}

bool HasHolders(const TInstanceTable& table) {
    for (const TInstanceSlot& s : table.Slots)
        if (s.Window != 0)
            return true;
    return false;
}

static void HandOnLead(TInstanceTable& table, uint8_t leavingSlot) {
    if (table.LeadingSlot != leavingSlot)
        return;
    for (uint8_t i = 0; i < InstanceSlotCount; ++i)
        if (table.Slots[i].Used) {
            table.LeadingSlot = i;
            return;
        }
}

// The count as this process may use it: another process may have left any number in the table.
static int HeldCount(const TInstanceTable& table) {
    return std::clamp<int32_t>(table.InstanceCount, 0, InstanceSlotCount);
}

static void FreeSlot(TInstanceTable& table, uint8_t slot) {
    table.InstanceCount = std::max(0, HeldCount(table) - 1);
    table.Slots[slot].Window = 0;
    table.Slots[slot].Used = 0;
    ClearDevice(table, slot, false);
    HandOnLead(table, slot);
}

int Reclaim(TInstanceTable& table, const TIsAlive& isAlive) {
    int freed = 0;
    for (uint8_t i = 0; i < InstanceSlotCount; ++i) {
        const TInstanceSlot& s = table.Slots[i];
        if ((s.Window != 0 || s.Used) && !isAlive(s.Window)) {
            FreeSlot(table, i);
            ++freed;
        }
    }
    // The count only ever covers slots that someone holds; repair a count another process left
    // out of range.
    int held = 0;
    for (const TInstanceSlot& s : table.Slots)
        held += s.Window != 0;
    if (table.InstanceCount != held)
        table.InstanceCount = held;
    return freed;
}

int Register(TInstanceTable& table, uint32_t window, int maxInstances, bool fresh) {
    maxInstances = std::clamp(maxInstances, 1, InstanceSlotCount);
    if (fresh) {
        std::memset(static_cast<void*>(&table), 0, InstanceTableSize);
        table.LastWindow = window;
        table.InstanceCount = 1;
        table.Slots[0].Window = window;
        table.Slots[0].Used = 1;
        table.LeadingSlot = 0;
        ClearDevice(table, 0, true);
        return 0;
    }
    if (HeldCount(table) >= maxInstances)
        return -1;
    // A slot is free once its holder has released it (window 0), not merely stopped using it:
    // a closing instance keeps its window until it leaves the table.
    for (uint8_t i = 0; i < InstanceSlotCount; ++i) {
        TInstanceSlot& s = table.Slots[i];
        if (!s.Used && s.Window == 0) {
            table.LastWindow = window;
            table.InstanceCount = HeldCount(table) + 1;
            s.Window = window;
            s.Used = 1;
            ClearDevice(table, i, true);
            return i;
        }
    }
    return -1;
}

void Release(TInstanceTable& table, uint8_t slot, uint32_t window) {
    if (slot >= InstanceSlotCount || table.Slots[slot].Window != window)
        return; // already reclaimed, perhaps held by another instance by now
    FreeSlot(table, slot);
}

} // namespace InstanceTableRules

int ReclaimDeadInstances() {
    if (!InstanceTable)
        return 0;
    TInstanceTableLock lock;
    return InstanceTableRules::Reclaim(*InstanceTable, [](uint32_t w) { return ProcessAlive(w); });
}

bool RegisterInstance(uint32_t Window, int MaxInstances) {
    CloseMapping();
    // Listen first, so that a broadcast sent as soon as the slot is visible is not lost.
    TInstanceBus& bus = InstanceBus();
    if (Window == InstanceWindowId())
        bus.Listen(Window);
    const QString name = InstanceTableName();
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto* mapping = new TSharedMemory();
        if (mapping->CreateOrOpen(name, InstanceTableSize) == TSharedMemory::smFailed) {
            const int error = mapping->Error();
            delete mapping;
            bus.Stop();
            if (error == EACCES) {
                // The name is taken by an object that is not this user's own: refuse to run
                // rather than share a table with someone else.
                InstanceRegistered = false;
                return true;
            }
            RaiseSystemError(error, "Cannot create the shared instance table");
        }
        if (!mapping->Lock()) {
            const int error = mapping->Error();
            delete mapping;
            bus.Stop();
            RaiseSystemError(error, "Cannot lock the shared instance table");
        }
        // The last instance may have removed the name between our open and our lock.
        if (!mapping->IsLinked()) {
            mapping->Unlock();
            delete mapping;
            continue;
        }
        auto* table = static_cast<TInstanceTable*>(mapping->Data());
        InstanceTableRules::Reclaim(*table, [](uint32_t w) { return ProcessAlive(w); });
        // Whoever created the object, the table is fresh only while nobody holds a slot: another
        // instance starting at the same moment may have taken the lock first.
        const bool fresh = !InstanceTableRules::HasHolders(*table);
        const uint32_t lastWindow = table->LastWindow;
        const int slot = InstanceTableRules::Register(*table, Window, MaxInstances, fresh);
        mapping->Unlock();
        if (slot < 0) {
            delete mapping;
            bus.Stop();
            InstanceRegistered = false;
            TInstanceBus::SendBringToFront(lastWindow);
            return true;
        }
        InstanceMapping = mapping;
        InstanceTable = table;
        InstanceSlot = static_cast<uint8_t>(slot);
        InstanceDevice = &table->Slots[slot].Device;
        RegisteredWindow = Window;
        return false;
    }
    bus.Stop();
    RaiseSystemError(EAGAIN, "Cannot join the shared instance table");
}

void ReleaseInstance() {
    if (InstanceRegistered && InstanceTable) {
        {
            TInstanceTableLock lock;
            InstanceTableRules::Release(*InstanceTable, InstanceSlot, RegisteredWindow);
            // Like a mapping that ends with its last user, the table goes with the last instance.
            if (!InstanceTableRules::HasHolders(*InstanceTable))
                InstanceMapping->Unlink();
        }
    }
    InstanceBus().Stop();
    CloseMapping();
    InstanceRegistered = false;
    RegisteredWindow = 0;
}

void BroadcastUSBChange(int Code, int Param) {
    if (!InstanceTable)
        return;
    uint32_t targets[InstanceSlotCount] = {};
    {
        TInstanceTableLock lock;
        for (int i = 0; i < InstanceSlotCount; ++i)
            targets[i] = InstanceTable->Slots[i].Window;
    }
    TInstanceBus& bus = InstanceBus();
    for (uint32_t target : targets)
        if (target != 0)
            bus.Post(target, TInstanceBus::bmUSBChange, Code, Param);
}

TInstanceTableLock::TInstanceTableLock() {
    if (InstanceMapping)
        FLocked = InstanceMapping->Lock();
}

TInstanceTableLock::~TInstanceTableLock() {
    if (FLocked && InstanceMapping)
        InstanceMapping->Unlock();
}
