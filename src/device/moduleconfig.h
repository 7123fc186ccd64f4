#pragma once

#include <array>
#include <cstdint>

class TmyUSBDevice;
class TProgModeHost;

// Reading and writing a module's configuration (the Flash table and the EEPROM bytes), its
// passwords and its MID protection block, with the module in programming mode. Results go to
// ResultLoad (and ResultB); the data to and from SetupIDE.Config and the project. Frames that carry
// a password never reach the packet logger in the clear.
void HandleSendCnfgW(TmyUSBDevice& device, TProgModeHost& host);
void HandleSendCnfgR(TmyUSBDevice& device);
void HandleGetEEINITPHY(TmyUSBDevice& device);
void HandleReadProtectionMID(TmyUSBDevice& device);
void HandleWriteProtectionMID(TmyUSBDevice& device);
void HandleSetMID(TmyUSBDevice& device);
void HandleSetBondPWD(TmyUSBDevice& device, TProgModeHost& host);
void HandleSetUserPWD(TmyUSBDevice& device, TProgModeHost& host);

// Installs the eight handlers for the USB interface. host must outlive the device thread.
void RegisterConfigHandlers(TmyUSBDevice& device, TProgModeHost& host);
