#pragma once

#include "common/deviceinterface.h"
#include "device/devicetypes.h"
#include "device/udp.h"

#include <QString>

#include <cstdint>

// What the status bar shows of the connection: the LED state (0 dark, 1 to 5 the status bar's
// images 0 to 4), the status text of panel 6 with its light or dark look, and the panels and
// device-type dependent actions that follow the USB device. Computed without widgets so the main
// window only copies the result into the panels.

// LED state for the module's last SPI status byte (USB, and UDP or COM in Check Mode).
int ModuleStatusLED(uint8_t moduleStatus, bool serviceToolActive, TDeviceInterface iface);

// LED state for a UDP transport status; -1 when the status clears panel 6 (LED dark as well).
int UDPStatusLED(TStatusUDP status);
// Panel 6 dark for a UDP transport status.
bool UDPStatusDark(TStatusUDP status);

// The text of a USB exchange status as panel 6 shows it; a device taken by another instance
// leaves the current text.
QString StatusUSBToStr(TStatusUSB status, const QString& current);

struct TUSBStatusFacts {
    bool Check = true; // False: shown as not connected whatever the status
    TStatusUSB Status = NO;
    bool Connect = false; // the device is present and open
    bool Present = false; // the device is known to be plugged in (shows the exchange status)
    uint8_t ModuleStatus = 0;
    QString ModuleStatusText; // sModuleStatus
    QString PanelText;        // panel 6 as it stands
    bool ServiceToolActive = false;
    // Identity of the device in use.
    uint32_t ID = 0;
    uint8_t DType = 0;
    uint16_t VerI = 0; // firmware, 0x0120 = 1.20
    uint8_t Instance = 255;
    bool Lock = false;
    QString Alias; // the settings' alias of the ID
    // Module panels.
    QString OSPanelText; // panel 9
    bool OSOfficial = true;
};

struct TUSBStatusView {
    int LED = 0;
    bool Dark = false;
    QString Text;                     // panel 6
    bool ClearModuleText = false;     // sModuleStatus is emptied
    bool RearmAnnouncements = false;  // module status 0: the next tool connection is announced
    bool ModulePanelsEnabled = false; // panels 7 and 8
    bool OSPanelEnabled = false;      // panel 9
    bool SetPanel0 = false;           // panel 0 text, hint and image are replaced
    QString Panel0Text, Panel0Hint;
    bool Panel0Image = true;
    bool GatewayTool = false;
    bool CDCORVA = false, CDCSPI = false, CDCUART = false;
};

TUSBStatusView USBDeviceStatus(const TUSBStatusFacts& f);
