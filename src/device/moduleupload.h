#pragma once

class TmyUSBDevice;
class TProgModeHost;

// Uploads of the loaded images into a module in programming mode, packet by packet, with the
// read-back verification the project asks for. Each leaves its outcome in ResultLoad. They run on
// the user-interface thread while the device thread waits and read HexData and PluginData.
void HandleLoadPlugin(TmyUSBDevice& device, TProgModeHost& host);
void HandleLoadApp(TmyUSBDevice& device, TProgModeHost& host);
void HandleLoadEEP(TmyUSBDevice& device, TProgModeHost& host);
void HandleLoadEEEP(TmyUSBDevice& device, TProgModeHost& host);

// Installs the four handlers for the USB interface. host must outlive the device thread.
void RegisterUploadHandlers(TmyUSBDevice& device, TProgModeHost& host);
