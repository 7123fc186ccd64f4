#pragma once

#include "common/deviceinterface.h"

#include <QString>

#include <cstdint>

// The fixed build date shown in the information texts.
inline constexpr const char* ProgramBuildDate = "1.11.2017";

// A file size for people: bytes up to 1024, then kB with the exact count, MB and GB.
QString FileSizeToStr(qint64 Size);

// The main window's caption: Mode 1 "<project> [Edit] - ", Mode 2 "<project> [Debug] - ", then
// "ORVA IDE " and the program version.
QString MainCaptionText(int Mode, const QString& ProjectName, const QString& Version);

// The current device as the information texts show it; the caller looks its names up.
struct TInfoDevice {
    bool Present = false; // USB: a record in use with an ID; cloud, UDP, COM: the slot uses it
    QString Model;        // model name of its type (for a UDP gateway of type 32 the entry's name)
    QString ID;           // serial number or ID text
    QString Version;      // firmware version text
    QString Driver;       // USB driver name
    QString Port;         // COM port name
};

struct TSystemInfoFacts {
    QString Version;
    QString UsbDllVersion;
    QString WinUsbDllVersion;
    QString OSText;
    QString Language;
    bool VirtualMachine = false;
    TDeviceInterface Interface = iNone;
    TInfoDevice Device;
};

// The module's identification as CopyModuleInfo shows it, names already looked up.
struct TModuleInfoFacts {
    QString ID; // MID; empty when no module is known
    uint8_t OS_B = 0;
    bool IL = false;
    bool FCC = false;
    QString TypeName;
    QString FCCIDText;
    QString OS;
    QString OS_Build;
    bool OS_Official = true;
    QString MCUName;
    bool ShowOSDetails = false; // USB or COM, and the service tool mode is not active
    QString OriginalOSText;
    uint32_t OS_CheckSum = 0;
};

struct TRAKTInfoFacts {
    QString Version;
    QString RAKTVersion;
    QString RFBand;
    TInfoDevice Device;
    TModuleInfoFacts Module;
};

// The texts copied for support requests (lines end in CR LF).
QString SystemInfoText(const TSystemInfoFacts& facts);
// Empty when nothing is copied (no USB device type, or another interface than USB and COM).
QString USBDeviceInfoText(TDeviceInterface iface, const TInfoDevice& device, bool IDOnly,
                          const QString& Extra);
QString ModuleInfoText(const TModuleInfoFacts& module, bool MIDOnly);
QString RAKTInfoText(const TRAKTInfoFacts& facts);

// Puts a text on the clipboard (nothing without a desktop session or for an empty text).
void CopyToClipboard(const QString& text);

// The Copy commands of the About box and the device and module information: each puts its text
// above on the clipboard, and nothing when the text is empty.
void CopySystemInfo(const TSystemInfoFacts& facts);
void CopyUSBDeviceInfo(TDeviceInterface iface, const TInfoDevice& device, bool IDOnly, const QString& Extra);
void CopyModuleInfo(const TModuleInfoFacts& module, bool MIDOnly);
