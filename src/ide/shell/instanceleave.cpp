/*
 * Takes an instance out of the shared table at close and passes the lead on if it held it.
 */
#include "ide/shell/instanceleave.h"

#include "common/instancetable.h"

uint8_t LeaveSlot(TInstanceTable& table, uint8_t slot) {
    if (slot >= InstanceSlotCount)
        return table.LeadingSlot;
    TInstanceSlot& own = table.Slots[slot];
    own.Device.Used = 0;
    own.Device.NoWinUSB = 0;
    own.Used = 0;
    if (table.LeadingSlot == slot) {
        // The own slot is already marked unused and cannot be picked. If no other is in use, the
        // lead stays here and LeaveInstanceTable sends nothing.
        for (uint8_t i = 0; i < InstanceSlotCount; ++i) {
            if (table.Slots[i].Used) {
                table.LeadingSlot = i;
                break;
            }
        }
    }
    return table.LeadingSlot;
}

bool LeaveInstanceTable() {
    if (!InstanceTable || !InstanceRegistered)
        return false;
    uint8_t leader = 0;
    {
        TInstanceTableLock lock;
        leader = LeaveSlot(*InstanceTable, InstanceSlot);
    }
    if (leader == InstanceSlot)
        return false;
    BroadcastUSBChange(3, 0);
    return true;
}
