#pragma once

struct TUSBDeviceInfo;

// Empties a slot's device record when the instance lets go of its device: used tells whether the
// slot still takes part in the automatic selection. The lock and the firmware flags stay the caller's.
void ResetInstanceDevice(TUSBDeviceInfo& device, bool used);
