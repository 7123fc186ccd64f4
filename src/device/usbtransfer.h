#pragma once

#include "device/devicetypes.h"

#include <QString>

#include <cstdint>

class TUsbLink;

// The program-wide link for device work outside the device thread (indication and SPI-speed switch
// from the device manager, enumeration, firmware update). User-interface thread only.
TUsbLink& ProgramUsbLink();
// Drops the program-wide link so the next use makes a new one from the current factory.
void ResetProgramUsbLink();

extern uint8_t TxUSB[64];
extern uint8_t RxUSB[64];

// One transaction on the program-wide link: the first n bytes of TxUSB out, up to m bytes into RxUSB.
// Here a reply shorter than asked is always USB_RECEIVELEN_ERROR.
bool TransferUSB(int n, int m, int writeTimeoutMs, int readTimeoutMs, TStatusUSB& status);

// Open the device by its link key on the program-wide link, send 0xFB (reading 5 bytes) or 0xEF with
// the flag, and close it again. A device that cannot be opened is passed over.
void IndicateUSBDevice(const QString& key);
void SetUSBDeviceSPIMode(const QString& key, bool fast);
