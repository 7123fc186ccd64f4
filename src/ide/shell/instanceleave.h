#pragma once

#include <cstdint>

struct TInstanceTable;

// This instance leaves the instance table at close: its device record is no longer in use, its
// slot's used byte is cleared and, when it led, the lowest slot still in use leads. Returns the
// leading slot afterwards.
uint8_t LeaveSlot(TInstanceTable& table, uint8_t slot);

// The same on the program's table; when another instance leads afterwards, it is told (code 3)
// to take over the USB devices. True when that message went out.
bool LeaveInstanceTable();
