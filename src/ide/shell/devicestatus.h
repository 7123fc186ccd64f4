#pragma once

#include "common/deviceinterface.h"
#include "device/cloud.h"
#include "device/com.h"
#include "device/devicetypes.h"
#include "device/udp.h"
#include "state/terminal.h"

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

// Panels 7 to 9 from the module's identification: the type name only for an OS from 3.05 on, "-IL"
// for the IL variant, the OS dark with its hint for an unofficial build.
struct TModulePanels {
    bool Present = false;
    QString Type, MID, OS;
    bool OSDark = false;
    QString OSHint;
};
TModulePanels ModulePanelsOf(bool show, const QString& id, const QString& typeName, uint8_t osB, bool il,
                             const QString& os, const QString& build, bool official);

// ---- COM, UDP and cloud links

// LED state for a cloud or COM status; -1 when the status clears panel 6 (LED dark as well).
int CloudStatusLED(TStatusCloud status);
int COMStatusLED(TStatusCOM status);
bool COMStatusDark(TStatusCOM status);

struct TTransportStatusFacts {
    TDeviceInterface Interface = iCOM; // iCloud, iUDP or iCOM
    bool Check = true;
    bool CheckMode = false;
    TStatusCloud Cloud = CLOUD_NO;
    TStatusUDP UDP = UDP_NO;
    TStatusCOM COM = COM_NO;
    QString StatusText;         // the transport's own text of its status
    QString PanelText;          // panel 6 as it stands
    uint8_t ModuleStatus = 0;   // as the gateway or the serial kit reported it
    QString ModuleStatusText;   // the module-status text of that byte
    bool CDCText = false;       // the COM device speaks the CDC text protocol
    bool Panel7Enabled = false; // panel 7 as it stands (UDP)
    QString OSPanelText;        // panel 9
    bool OSOfficial = true;
    // Programming mode then shows the service tool's LED (not over COM).
    bool ServiceToolActive = false;
    // The device of the slot in use, for panel 0.
    bool DeviceInUse = false;
    QString Alias;
    QString Model; // model name (UDP: the user-defined name of type 32)
    uint32_t ID = 0;
    bool Broadcast = false; // the UDP entry is the broadcast entry
    QString PortName;       // COM
    QString ProtocolName;   // COM
};

struct TTransportStatusView {
    int LED = 0;
    bool SetText = false; // panel 6 gets Text with the Dark look
    QString Text;
    bool Dark = false;
    bool SetModulePanels = false; // panels 7 to 9 get the enabled states below
    bool ModulePanelsEnabled = false;
    bool OSPanelEnabled = false;
    bool SetPanel0 = false;
    QString Panel0Text, Panel0Hint;
};

TTransportStatusView TransportDeviceStatus(const TTransportStatusFacts& f);

// ---- the 100 ms LED timer

struct TLEDFacts {
    bool ProjectExists = true;
    uint8_t ModuleStatus = 0;
    bool RAKTStatus = false; // the service tool is connected
    bool ViewInfoDisConnectRAKT = false;
    bool RFProgramingStatus = false;
    bool ViewInfoDisConnectRFProg = false;
    bool Manual = false;
    bool Programming = false; // FProg
    bool CheckMode = false;
    bool Phase = false; // FLEDPhase before the tick
    int StavLED = 0;
    int FlashCount = 0;
    int FlashImage = 0;
    int Panel0Image = -1; // -1 none
    bool Panel6Dark = false;
    QString Panel6Text;
    TTerminalMode TerminalMode = mTerminal;
    bool DeviceManagerOpen = false;
    bool InterfaceConnected = false; // USB present, cloud, COM or UDP (not broadcast) connected
    bool UDPBroadcast = false;       // the UDP interface in broadcast mode
};

struct TLEDStep {
    bool AnnounceRAKTGone = false;   // "RAKT disconnected", tool panel shown disconnected
    bool AnnounceRFProgGone = false; // "RF Programmer disconnected"
    bool Stop = false;               // a programming run: only sModuleStatus is cleared
    bool Phase = false;              // FLEDPhase after the tick
    int Image = -2;                  // -2 unchanged, -1 removed, else the image shown
    int FlashCount = 0;
    bool SetText = false; // panel 6 (light) and sModuleStatus get Text
    QString Text;
};

TLEDStep LEDTimerStep(const TLEDFacts& f);

// Check Mode as the status bar shows it: UDP broadcast mode cannot have it.
struct TCheckModeView {
    bool Enabled = false;  // the state stored
    bool Available = true; // the action and panel 10
    int Image = 10;        // panel 10: 11 on, 10 off, 32 unavailable
    QString Hint;
};
TCheckModeView CheckModeView(bool enabled, TDeviceInterface iface, bool udpBroadcast);
