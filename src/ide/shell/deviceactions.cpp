/*
 * Works out from a set of device facts which named actions and controls are enabled or checked and
 * which stored data is to be cleared. DeviceActions, RFProgActions, ModuleActions and KSMActions
 * each fill a fresh TDeviceActionResult, the first three through shared helpers, and return it for
 * the caller to apply. A name that a path does not set has no entry in the result, which differs
 * from being disabled. Later steps may overwrite or read entries of earlier ones, so the order of
 * the calls matters. TerminalKSMLayout stands apart and maps a mode number to layout flags.
 */
#include "ide/shell/deviceactions.h"

namespace {

const char* const ReadyActions[] = {
    "ActionDeviceInfo", "ActionModuleInfo",  "ActionCheck",        "ActionReset",        "ActionUpload",
    "ActionUploadFE",   "ActionUploadF",     "ActionUploadE",      "ActionUploadP",      "ActionErase",
    "ActionEraseFlash", "ActionEraseEeprom", "ActionEraseAppInfo", "ActionNetworkUpdate"};

const char* const NetworkActions[] = {"ActionGetKROParams",  "ActionSetKROParams", "ActionGetKROHops",
                                      "ActionSetKROHops",    "ActionDiscovery",    "ActionBondNode",
                                      "ActionRebondNode",    "ActionRemoveBond",   "ActionRemoveAdr",
                                      "ActionClearAllBonds", "ActionGetNodesInfo"};

// ActionConfiguration is in this list so that RFProgActions gives it a value before
// TRConfiguration reads it.
const char* const UploadActions[] = {"ActionUpload",
                                     "ActionProjectPopupUploadHEX",
                                     "ActionProjectPopupUploadPlugin",
                                     "ActionProjectPopupUploadXML",
                                     "ActionUploadFE",
                                     "ActionUploadF",
                                     "ActionUploadE",
                                     "ActionUploadP",
                                     "ActionErase",
                                     "ActionEraseFlash",
                                     "ActionEraseEeprom",
                                     "ActionEraseAppInfo",
                                     "ActionConfiguration"};

const char* const KSMActionNames[] = {"ActionKSMDisconnect", "ActionKSMRFPGM",    "ActionKSMReset",
                                      "ActionKSMUnbond",     "ActionKSMBond",     "ActionKSMRemoveAdr",
                                      "ActionKSMCnfg",       "ActionKSMBackup",   "ActionKSMRestore",
                                      "ActionKSMSetMID",     "ActionKSMIndicate", "EditUserSecButton"};

// Disabled as one block by NetworkUnusable. NetworkUsable sets most of these one by one, with
// their own conditions, so a name added here may need a rule there too.
const char* const NetworkManagement[] = {
    "ActionNetworkPerform", "ActionBackupC",     "ActionBackupNode",   "ButtonBackup",
    "ActionBackupNetwork",  "ActionRestoreC",    "ActionSetMID",       "ActionKROUpload",
    "ActionKROLoad",        "ActionKROVerify",   "ActionGetFRCParams", "ActionSetFRCParams",
    "ActionKROConfig",      "ActionKROReset",    "ActionKRORestart",   "RadioButtonCfgC",
    "RadioButtonCfgN",      "RadioButtonCfgAll", "GroupBoxSourceCfg",  "GroupBoxSource"};

// Writing through the index adds the entry or replaces it, so the last call for a name decides.
void Set(TDeviceActionResult& r, const char* name, bool on) {
    r.Enabled[QLatin1String(name)] = on;
}

template <size_t N> void SetAll(TDeviceActionResult& r, const char* const (&names)[N], bool on) {
    for (const char* n : names)
        Set(r, n, on);
}

bool HasModule(int type) {
    return type >= 2 && type <= 12;
}

// External EEPROM with Clone MID and Change OS: only the newer OS versions have it.
void ExternalEeprom(TDeviceActionResult& r, bool on, const TDeviceActionFacts& f) {
    // UploadM5 and EraseM5 depend on the OS alone, and the erase box on EraseBefore; the commands
    // that act on the memory also need a usable device.
    if (f.ModuleOS > 5) {
        Set(r, "UploadM5", true);
        Set(r, "EraseM5", true);
        Set(r, "ActionEraseEepromEx", on);
        Set(r, "ActionUploadEE", on);
        Set(r, "CheckEraseEEEPROM", f.EraseBefore);
        // Cloning needs three things at once: a usable device, the USB interface and an open
        // project.
        const bool clone = on && f.Interface == iUSB && f.ProjectOpen;
        Set(r, "ActionShowCloneMID", clone);
        Set(r, "ActionShowUpgradeOS", clone);
    } else {
        for (const char* n : {"UploadM5", "EraseM5", "ActionEraseEepromEx", "ActionUploadEE",
                              "CheckEraseEEEPROM", "ActionShowCloneMID", "ActionShowUpgradeOS"})
            Set(r, n, false);
        // Disabling a box leaves its mark untouched, so the marks are taken off separately and the
        // flag asks for the stored data to be cleared.
        r.Checked[QStringLiteral("UploadM5")] = false;
        r.Checked[QStringLiteral("EraseM5")] = false;
        r.ClearExternalEeprom = true;
    }
}

// The second Flash region: every module but the oldest has it.
void ExtendedFlash(TDeviceActionResult& r, bool on, const TDeviceActionFacts& f) {
    // As with the external EEPROM, the missing region also loses its mark and its data, but here
    // the module type decides and the OS version plays no part.
    if (HasModule(f.ModuleType)) {
        Set(r, "ActionEraseLicFlash", on);
        // The erase-before box is usable while Erase Before Upload is on; its mark is the project's.
        Set(r, "CheckEraseLic", f.EraseBefore);
        Set(r, "EraseM2", true);
    } else {
        Set(r, "ActionEraseLicFlash", false);
        Set(r, "CheckEraseLic", false);
        Set(r, "EraseM2", false);
        r.Checked[QStringLiteral("CheckEraseLic")] = false;
        r.ClearExtendedFlash = true;
    }
}

bool TakesConfiguration(const TDeviceActionFacts& f) {
    return HasModule(f.ModuleType) && f.ModuleOS >= 2;
}

// TR configuration: the oldest modules and the first OS versions take none.
void TRConfiguration(TDeviceActionResult& r, const TDeviceActionFacts& f) {
    // Only a module that never holds a configuration greys the tree's section; an old OS merely
    // leaves it unchecked.
    r.ConfigSectionEnabled = HasModule(f.ModuleType);
    // Type 5 with OS 1, for example, keeps the tree section enabled, yet its UploadM4 is disabled
    // and unchecked and its configuration is cleared.
    if (!TakesConfiguration(f)) {
        for (const char* n :
             {"ActionRFProgrammerCreateLT", "ActionRFProgrammerCreateSD", "ActionConfiguration", "UploadM4"})
            Set(r, n, false);
        r.Checked[QStringLiteral("UploadM4")] = false;
        r.ClearProgConfig = true;
    } else {
        // Keeps a value set earlier in the same run: RFProgActions has already stored its own
        // flag. DeviceActions and ModuleActions store none before this point, so there the default
        // true applies.
        Set(r, "ActionConfiguration", r.Enabled.value(QStringLiteral("ActionConfiguration"), true));
        Set(r, "UploadM4", true);
    }
}

// Steps shared by both recomputations: KRO version combo, prebond, external EEPROM, Clone MID,
// extended Flash and Build and Upload.
void ProjectDependent(TDeviceActionResult& r, bool on, const TDeviceActionFacts& f) {
    Set(r, "ComboBoxKROVersionButton", on && f.KRO);
    for (const char* n : {"ActionPrebondEnable", "ActionPrebondDisable", "ComboBoxMask", "LabelMask"})
        Set(r, n, on && f.RemoteBond);
    Set(r, "ActionBuildUpload", on && f.HasCSource);
    Set(r, "ActionProjectPopupBuildUpload", on && f.HasCSource);
    // May raise ClearExternalEeprom, which RFProgActions reads after this helper returns.
    ExternalEeprom(r, on, f);
    ExtendedFlash(r, on, f);
    // The service tool keeps the TR configuration commands to itself while it is active.
    if (!f.ServiceToolActive)
        TRConfiguration(r, f);
}

// Network management with the device (or RF programmer) usable; backups need the KRO version ID.
void NetworkUsable(TDeviceActionResult& r, bool on, const TDeviceActionFacts& f) {
    const bool L = f.NetworkLoaded, V = f.KROVersionIDSet;
    // Drops bit 7 before the version is compared with the thresholds below. A version of 0x0290
    // thus counts as 0x0210 and does not pass the test for 0x222.
    const unsigned K = f.KROVersion & 0xFF7F;
    // The address is compared as text, so anything but "0", an empty string included, counts as a
    // node.
    const bool node = f.MapNodeAddress != QLatin1String("0");
    Set(r, "ActionNetworkPerform", L);
    for (const char* n : {"ActionBackupC", "ActionBackupNode", "ButtonBackup", "ActionBackupNetwork"})
        Set(r, n, L && V);
    // ActionKROUpload, ActionKROLoad, ActionKROVerify and GroupBoxSource get no entry in this
    // function, though NetworkUnusable disables them by name.
    r.NetworkUpload = true;
    Set(r, "ActionRestoreC", L && V && node);
    Set(r, "ActionSetMID", L && V && K >= 0x210 && node);
    Set(r, "ActionGetFRCParams", L && V && K >= 0x226);
    Set(r, "ActionSetFRCParams", L && V && K >= 0x226);
    // Unlike the backups, these do not ask for the version ID. Both callers get here with on true,
    // so the loaded network and the version decide. A loaded network at 0x224 has these enabled,
    // but not the FRC parameters (0x226) or RadioButtonCfgAll (0x227).
    const bool config = L && K >= 0x222 && on;
    for (const char* n : {"ActionKROConfig", "ActionKROReset", "ActionKRORestart", "RadioButtonCfgC",
                          "RadioButtonCfgN", "GroupBoxSourceCfg"})
        Set(r, n, config);
    const bool all = K >= 0x227;
    Set(r, "RadioButtonCfgAll", all);
    r.ClearSourceCfgCheck = !config;
    r.CheckCfgC = !all; // the window checks RadioButtonCfgC only when RadioButtonCfgAll was checked
}

void NetworkUnusable(TDeviceActionResult& r) {
    SetAll(r, NetworkManagement, false);
    r.ClearSourceGroups = true;
}

// A tool window that is closed gets no entries at all.
void ToolWindows(TDeviceActionResult& r, bool on, const TDeviceActionFacts& f) {
    if (f.ConfigEditorOpen) {
        Set(r, "ConfigDownload", f.ConfigAll ? false : on);
        // A rule warning blocks the upload outright; in selective mode ConfigDiscardEnabled must
        // be set as well.
        Set(r, "ConfigUpload", on && !f.ConfigRuleWarning && (!f.ConfigSelective || f.ConfigDiscardEnabled));
    }
    if (f.GatewayToolOpen) {
        for (const char* n : {"GWDownload", "GWUpload", "GWRestart", "GWSleep", "GWUpdate", "GWClearLog"})
            Set(r, n, on);
        r.GatewayRelogin = on;
    }
}

const QString RFProg = QStringLiteral("RF Programming");
const QString RFProgGrey = QStringLiteral("<html><FONT color=\"#808080\">RF Programming");

} // namespace

// R tells whether the device is ready. The common groups are set first, then the entries that
// depend on module, project and network, and last those that must replace earlier values.
TDeviceActionResult DeviceActions(bool R, const TDeviceActionFacts& f) {
    TDeviceActionResult r;
    const bool notCOM = f.Interface != iCOM;
    SetAll(r, ReadyActions, R);
    SetAll(r, NetworkActions, R);
    Set(r, "ActionPopupBondNode", R);
    for (const char* n : {"ActionSSpin", "ActionRAKTcreate", "ActionRAKTCreateRFProgrammer"})
        Set(r, n, R && notCOM);
    Set(r, "ProjectTreeUploadItems", R);
    // The project tree's Upload of the used HEX image or TR configuration needs that file on disk.
    Set(r, "ActionProjectPopupUploadHEX", R && f.SelectedHexExists);
    Set(r, "ActionProjectPopupUploadXML", R && f.SelectedConfigExists);
    Set(r, "ActionProjectPopupUploadPlugin", R);
    Set(r, "ActionRFProgrammerRemove", false);
    ProjectDependent(r, R, f);

    if (R)
        NetworkUsable(r, R, f);
    else
        NetworkUnusable(r);

    r.Unready = !R;
    if (!R) {
        r.Checked[QStringLiteral("ActionRFProg")] = false;
        r.Checked[QStringLiteral("RFProgrammerCheck")] = false;
    }

    // An unready device ends RF programming, so programming mode follows R alone then.
    const bool rfActive = R && f.RFProgrammerActive;
    // Entering and ending exclude each other. While programming is active, ending it also needs
    // ModuleStatus 129, so with another status both are disabled.
    Set(r, "ActionEnterProg", rfActive ? false : R);
    Set(r, "ActionEndProg", rfActive && f.ModuleStatus == 129);

    // Set after ProjectDependent, whose TRConfiguration may already have disabled the same two
    // names. An active service tool lifts the OS limit but not the need for a module, a ready
    // device and an interface other than COM.
    const bool plugins = HasModule(f.ModuleType) && (f.ServiceToolActive || f.ModuleOS >= 2) && R && notCOM;
    Set(r, "ActionRFProgrammerCreateLT", plugins);
    Set(r, "ActionRFProgrammerCreateSD", plugins);
    ToolWindows(r, R, f);
    return r;
}

// A tells whether RF programming is active. The upload commands follow it directly, while the
// network commands also need the service tool to be inactive.
TDeviceActionResult RFProgActions(bool A, const TDeviceActionFacts& f) {
    TDeviceActionResult r;
    const bool T = f.ServiceToolActive;
    SetAll(r, UploadActions, A);
    SetAll(r, NetworkActions, A && !T);
    Set(r, "ActionNetworkUpdate", A && !T);
    Set(r, "ActionPopupBondNode", A && !T);
    SetAll(r, KSMActionNames, false);
    // Has to come after the upload list: TRConfiguration keeps the ActionConfiguration value
    // stored there and would otherwise fall back to true even with A false.
    ProjectDependent(r, A, f);
    // The RF programmer uploads the compressed image, which loses its external EEPROM too.
    r.ClearCompressedExternalEeprom = r.ClearExternalEeprom;

    if (!A || T)
        NetworkUnusable(r);
    else
        NetworkUsable(r, A, f);

    Set(r, "ActionEnterProg", false);
    Set(r, "ActionEndProg", A);

    // The caption and its action are greyed only when programming is active and the service tool
    // is active too; either one alone leaves them usable.
    const bool grey = A && T;
    Set(r, "ActionRFProg", !grey);
    Set(r, "ProjectTreeRFProgramming", !grey);
    r.RFProgCaption = grey ? QStringLiteral("<html><FONT color=\"#808080\">RF Programming</FONT>") : RFProg;

    // Differs from the rule in DeviceActions: here an active service tool rules the wizards out
    // instead of lifting the OS limit.
    const bool plugins = !T && HasModule(f.ModuleType) && f.ModuleOS >= 2 && A && f.Interface != iCOM;
    Set(r, "ActionRFProgrammerCreateLT", plugins);
    Set(r, "ActionRFProgrammerCreateSD", plugins);
    // Removing the plug-in stays as RF programming set it, unless the tool or a missing module rules
    // it out.
    if (T || !HasModule(f.ModuleType))
        Set(r, "ActionRFProgrammerRemove", false);
    ToolWindows(r, A, f);
    return r;
}

// Recomputes just what depends on the module, so network, project and programming entries are
// absent. The early returns hand back what has been filled in so far: nothing in service mode 2,
// the extended Flash entries in the tool's other modes.
TDeviceActionResult ModuleActions(bool ready, const TDeviceActionFacts& f) {
    TDeviceActionResult r;
    // In its service mode the tool holds every module command; while it is attached at all it holds
    // those of the external EEPROM, the wizards and the TR configuration.
    if (f.ServiceToolActive && f.ServiceToolMode == 2)
        return r;
    ExtendedFlash(r, ready, f);
    if (f.ServiceToolActive)
        return r;
    ExternalEeprom(r, ready, f);
    TRConfiguration(r, f);
    // TRConfiguration has already disabled both wizards for a module that takes no configuration,
    // so just the other case is left to set.
    if (TakesConfiguration(f)) {
        const bool plugins = ready && f.Interface != iCOM;
        Set(r, "ActionRFProgrammerCreateLT", plugins);
        Set(r, "ActionRFProgrammerCreateSD", plugins);
    }
    return r;
}

// Most entries follow Active or its opposite, so the commands of a running session and the
// settings for starting one are not usable together.
TDeviceActionResult KSMActions(const TKSMFacts& f) {
    TDeviceActionResult r;
    const bool a = f.Active;
    Set(r, "ActionKSMDisconnect", a);
    // Versions from 18 up qualify, and only while no session is active.
    Set(r, "ActionKSMScanner", !a && f.KSMVersion > 17);
    // Forced off during a session. Otherwise it gets an entry only when the service tool is
    // active, from the list further down.
    if (a)
        Set(r, "ActionKSMConnect", false);
    Set(r, "ActionKSMRFPGM", a);
    Set(r, "ActionKSMReset", a);
    // Both ends of the range count: 0x36 and 0x3F are accepted, 0x35 and 0x40 are not.
    Set(r, "ActionKSMSetMID", a && f.ModuleOSByte >= 0x36 && f.ModuleOSByte <= 0x3F);
    Set(r, "ActionKSMBackup", a);
    Set(r, "ActionKSMRestore", a);
    // One bit out of three is enough: bit 6 or 7 of Peripherals0 or bit 1 of Peripherals1.
    // Peripherals0 of 0x40 passes by itself.
    Set(r, "ActionKSMIndicate", a && ((f.Peripherals0 & 0xC0) != 0 || (f.Peripherals1 & 0x02) != 0));
    // Bit 1 of Peripherals0 is needed for bonding and unbonding alike; Bonded then picks which
    // side is enabled, never both.
    const bool node = a && (f.Peripherals0 & 0x02) != 0;
    Set(r, "ActionKSMUnbond", node && f.Bonded);
    Set(r, "ActionKSMRemoveAdr", node && f.Bonded);
    Set(r, "ActionKSMBond", node && !f.Bonded);
    Set(r, "ActionKSMCnfg", a);
    Set(r, "EditUserSecButton", a);
    Set(r, "EditVID", !a);
    if (f.ServiceToolActive) {
        for (const char* n :
             {"GroupBoxRAKTMode", "RadioButtonRAKTmodeRFP", "RadioButtonRAKTmodeKSM", "ActionRAKTcreate",
              "ActionRAKTCreateRFProgrammer", "ActionRAKTremove", "ActionKSMConnect", "GroupBoxKSMParams"})
            Set(r, n, !a);
        // Kept out of the list above because this mode also needs RAKTVersion 20 or higher.
        Set(r, "RadioButtonRAKTmodeRFS", !a && f.RAKTVersion >= 20);
        Set(r, "ActionConfiguration", a);
    }
    Set(r, "ActionRFProg", !a);
    Set(r, "ProjectTreeRFProgramming", !a);
    r.RFProgCaption = a ? RFProgGrey : RFProg;
    return r;
}

// Modes 1 and 2 share a layout and differ in Send alone. A mode outside 0 to 2 returns the
// structure with its defaults.
TTerminalLayout TerminalKSMLayout(int mode) {
    TTerminalLayout t;
    switch (mode) {
    case 0:
        t.Terminal = t.SPITest = true;
        t.Send = true;
        break;
    case 1:
    case 2:
        t.NodeFields = false;
        t.Moved = true;
        t.Send = mode == 2;
        break;
    default:
        break;
    }
    return t;
}
