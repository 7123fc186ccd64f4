#pragma once

#include "common/deviceinterface.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// Which of the main window's device-dependent commands and controls are enabled, recomputed in one
// place when the device becomes ready or unready, when RF programming or the service tool takes
// the device, and when the service mode starts or ends. The result names each command or control
// as the window names it; the window applies it and carries out the side effects listed.

struct TDeviceActionFacts {
    TDeviceInterface Interface = iUSB;
    bool ProjectOpen = false;
    int ModuleType = 0; // index into the module-type table; 2 to 12 have a module
    int ModuleOS = 0;
    bool KRO = false;
    bool EraseBefore = false;
    bool HasCSource = false;
    // The project's used HEX image and used TR configuration file are on disk.
    bool SelectedHexExists = false;
    bool SelectedConfigExists = false;
    bool RemoteBond = false;
    bool RFProgrammerActive = false;
    bool ServiceToolActive = false; // RAKT.Active
    int ServiceToolMode = 0;        // RAKT.Mode: 1 RF programmer, 2 service mode, 3 RF scanner
    uint8_t ModuleStatus = 0;
    // Network manager.
    bool NetworkLoaded = false;
    bool KROVersionIDSet = false;
    uint16_t KROVersion = 0;
    QString MapNodeAddress = QStringLiteral("0");
    // Open tool windows.
    bool ConfigEditorOpen = false;
    bool ConfigAll = false, ConfigSelective = false;
    bool ConfigRuleWarning = false, ConfigDiscardEnabled = false;
    bool GatewayToolOpen = false;
};

struct TDeviceActionResult {
    QHash<QString, bool> Enabled;
    QHash<QString, bool> Checked; // check boxes and items whose check state is set
    // Selections the project loses because the module cannot hold them.
    bool ClearExternalEeprom = false; // ProgMask.HEX.EEEPROM, EraseMask.EEEPROM
    bool ClearCompressedExternalEeprom = false; // ProgMask.ZHEX.EEEPROM (RF programming's rules)
    bool ClearExtendedFlash = false;  // EraseMask.FlashLic, FEraseBeforMask.FlashLic
    bool ClearProgConfig = false;     // ProgMask.Config: the module takes no TR configuration
    bool ClearSourceGroups = false;   // GroupBoxSource and GroupBoxSourceCfg cleared
    bool ClearSourceCfgCheck = false; // the check box of GroupBoxSourceCfg cleared
    bool CheckCfgC = false;           // RadioButtonCfgC becomes checked
    bool NetworkUpload = false;       // the network upload commands are enabled by their own rule
    bool GatewayRelogin = false;      // the gateway tool logs in again at its next poll
    bool Unready = false;             // the steps of a device going away run (tool panel, debug state)
    QString RFProgCaption;            // the project tree's "RF Programming" item, when set
    // The project tree's TR Configuration section: greyed and unchecked (false) for a module that
    // has no configuration, usable again (true); untouched when unset.
    std::optional<bool> ConfigSectionEnabled;
    bool Is(const QString& name) const { return Enabled.value(name, false); }
};

struct TKSMFacts {
    bool Active = false;
    bool ServiceToolActive = false;
    int RAKTVersion = 0;
    int KSMVersion = 0;
    uint8_t ModuleOSByte = 0;
    uint8_t Peripherals0 = 0, Peripherals1 = 0; // embedded-peripheral bitmap, first two bytes
    bool Bonded = false;
};

TDeviceActionResult DeviceActions(bool ready, const TDeviceActionFacts& f);
TDeviceActionResult RFProgActions(bool active, const TDeviceActionFacts& f);
TDeviceActionResult KSMActions(const TKSMFacts& f);
// What follows the project's module type and OS alone, after the user chose another: the second
// Flash region, the external EEPROM with its wizards and the TR configuration, each only where the
// attached service tool does not hold it.
TDeviceActionResult ModuleActions(bool ready, const TDeviceActionFacts& f);

// The terminal's send panel for each layout (0 normal form, 1 service-mode form inactive, 2 active;
// other values disable everything): the Terminal and SPI Test buttons, the send controls and the
// NADR and HWPID fields.
struct TTerminalLayout {
    bool Terminal = false, SPITest = false, Send = false, NodeFields = true;
    bool Moved = false; // the packet fields moved left
};
TTerminalLayout TerminalKSMLayout(int mode);
