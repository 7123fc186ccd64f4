#pragma once

#include "common/cfgfirm.h"
#include "common/config.h"
#include "common/deviceinterface.h"
#include "common/gwuser.h"
#include "common/hwdefinition.h"
#include "common/kro.h"
#include "common/markers.h"
#include "common/orvaos.h"
#include "common/sound.h"
#include "common/usbdeviceinfo.h"

#include <QMap>
#include <QString>

#include <array>
#include <cstdint>

// One entry of the recent-project list; entry 0 is the most recent.
struct TFileRecent {
    QString FileName;       // full path; empty for an empty entry
    bool Available = false; // the file existed at the last refresh; not stored
};

// One of the three quick-access device slots of the device manager.
struct TQuickDeviceSlot {
    TDeviceInterface Interface = iNone;
    int32_t AccountID = 0; // cloud account key; -1 for UDP and COM devices
    int32_t DeviceID = 0;
};

// The source-change event of the folder watcher.
struct TAutoMonitorFile {
    bool Active = false;
    bool BuildUpload = false; // build and upload instead of build only
    bool Show = true;         // bring the window to the front
    QString SourceFile;       // not stored
};

// Expanded state of the device manager's tree nodes.
struct TDeviceManagerTree {
    bool Usb = true;
    bool Usb_PK = true;
    bool Usb_GW = true;
    bool Usb_GSM = true;
    bool Usb_Eth = true;
    bool Usb_Wifi = true;
    bool Cloud = true;
    bool Udp = true;
    bool Com = true;
};

// Firmware versions offered by the gateway tool, one list per gateway kind.
struct TGWToolVersions {
    QList<TVersion> GSMVersion;
    QList<TVersion> ETHVersion;
    QList<TVersion> WIFIVersion;
};

constexpr int ProjectRecentCount = 10;

// The settings of the environment, read from the settings file at start and written back whole.
// The hardware tables built in code (TypeMCU, TypeModule, OS, ...) are part of it.
struct TSetupIDE : THWDefinition {
    QString PathConfiguration; // the definition folder
    QString PathFirmware;      // where the user puts the devices' firmware files (none are shipped)
    TMarkers Markers;
    TFirmwareTable Firmware;
    TORVAOS ORVAOS;
    TOriginalOS OriginalOS;
    TKRO KRO;
    TGWToolVersions GWTool;
    TConfig Config;

    // Device part
    QMap<int32_t, TUSBDeviceInfo> DevicesInfo; // keyed by the 32-bit device ID
    QMap<int32_t, TGWUser> GWUserName;
    std::array<TQuickDeviceSlot, 3> QuickDevice{};

    // Options part
    QString UsbDLLversion;
    QString WinUsbDLLversion;
    QString ProjectDir;
    std::array<TFileRecent, ProjectRecentCount> ProjectRecent{};
    QString ProjectRecentFile;
    bool AutoSave = false;
    bool AutoSaveDesktop = false;
    bool AutoSaveEdit = false;
    bool CenterWindow = true;
    uint8_t ShowBuildWindow = 1;
    QString LogDir;
    uint8_t OpenProject = 3; // 1 none, 2 the last project, 3 the default project
    QString DefaultProject;
    QString SaveProjektDir;
    QString OpenProjektDir;
    uint8_t Editor = 1; // 1 internal, 2 system default, 3 ExternalEditor, 4 IDE automation
    uint8_t ExternalEditorVS = 8;
    QString ExternalEditor;
    bool AutoOpenEditor = false;
    QString Compiler;
    QString CompilerOptions = QStringLiteral("-a -bu -Q -Vn -cif -F -eL -dc");
    bool MissingFile = true;
    bool ControlFile = true;
    bool WarningRFProg = true;
    bool WarningOS = false;
    bool WarningSelect = true;
    bool WarningErase = true;
    bool WarningUpload = true;
    bool ConnectRFProg = true;
    bool ShowHint = true;
    // The administrator mode of this run (not kept in the settings file).
    bool AdminMode = false;
    QString DataPath; // folder of the settings file, ending in a separator
    bool ClearDebugReset = true;
    bool ClearDebugUpload = true;
    uint8_t HelpLeng = 0;
    bool IDEUpdate = true;
    bool ORVANews = true;
    int32_t Update = 0; // day of the last automatic update check
    // The maker's version text, asked by the update check; read from the settings file when the
    // key is there, never written.
    QString UpdateURL = QStringLiteral("https://www.orva-ide.example/weben/edit_news/_version.txt");
    int32_t News = 0;
    TSound Sound;
    bool DMSaveOnlyAlias = false;
    TAutoMonitorFile AutoMonitorFile;
    int32_t TimeOutProg = 200;
    uint8_t AktPages = 0;
    TDeviceManagerTree DeviceManagerTree;
    uint8_t ClipBoardSeparator = 32;
    uint8_t ORVNETNMLog = 0;
    QString GWToolPWD; // kept in the secret store, never in the settings file

    // The "do not ask again" setting a kind of message box is tied to; nullptr for none.
    bool* MessageSetting(uint8_t infoType);
};

// The settings of the run.
extern TSetupIDE SetupIDE;
