#pragma once

#include "device/devicetypes.h"
#include "state/fileinprj.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>

class TBuildUi;
class TDeviceCommands;
class TmyUSBDevice;
class TProject;
struct TEraseMask;

// The main window as the programming commands see it: the window's lock, cursor, status bar and
// project tree, and the routines of the connection and terminal panes the commands call around
// their work. Every call has a default that does nothing, so the commands run headless in tests.
class TProgrammingHost {
public:
    virtual ~TProgrammingHost() = default;

    // The window is locked (false) while a command holds the device; Cancel stays reachable.
    virtual void SetFormEnabled(bool /*enabled*/) {}
    virtual void SetBusyCursor(bool /*busy*/) {}
    virtual void SetActionEnabled(const QString& /*name*/, bool /*enabled*/) {}
    // The window's device-ready state.
    virtual bool DeviceReady() const { return true; }
    // Status bar: panel 0's image, panel 6 as a progress bar from 0 to maximum, panel 6 as text
    // showing html (an empty html clears the panel), panel 6 back to text with its text as it stands.
    virtual void SetStatusImage(int /*image*/) {}
    virtual void ProgressBar(int /*maximum*/) {}
    virtual void ProgressText(const QString& /*html*/) {}
    virtual void ProgressDone() {}
    // Serves the window's events (one turn).
    virtual void ProcessMessages() {}

    // Shows (true) or clears the connected module's panels; true when a module ID is known.
    virtual bool ShowModuleInfo(bool show);
    // The fast-SPI compatibility check before a programming operation; false: do not go on.
    virtual bool CheckFastSPIMode() { return true; }
    // Check Mode was switched on by a command (the window follows the project's flag).
    virtual void CheckModeChanged() {}
    virtual void UpdateDeviceStatus() {}
    virtual void ExitDebugState() {}
    virtual void SetupDebugBuffers() {}
    virtual void StopTermRepeat() {}
    virtual void SetTerminalMode(int /*mode*/) {}

    // The project tree: a file node shown present or missing (red, "File not found - " hint), the
    // lists or the selections changed, the automatic-upload item and action follow the project.
    virtual void MarkTreeFile(TFileType /*list*/, int /*index*/, bool /*exists*/) {}
    virtual void ProjectTreeChanged() {}
    virtual void AutoUploadChanged() {}
    // The build's window side, for the pre-upload step (project properties, Upload log window).
    virtual TBuildUi* BuildUi() { return nullptr; }

    // The password page for a protected configuration archive: true when the user gave a password
    // that unpacked it (into unpacked); false for Cancel.
    virtual bool AskConfigPassword(const QByteArray& /*archive*/, QString& /*password*/,
                                   QByteArray& /*unpacked*/) {
        return false;
    }
};

// A programming step ends the run with a marker that one handler at the end of the command reacts
// to ("Break", "Device info error", ...).
class EProgMarker : public std::runtime_error {
public:
    explicit EProgMarker(const char* marker) : std::runtime_error(marker) {}
    bool Is(const char* marker) const { return qstrcmp(what(), marker) == 0; }
};

// The Programming menu's commands: the uploads of the project's images, plug-ins and TR
// configuration, the erases, and entering programming mode. They run on the user-interface thread,
// hold the device (Manual) for their whole run and talk to the device thread through its mailbox.
class TProgrammingCommands {
public:
    TProgrammingCommands(TmyUSBDevice& device, TDeviceCommands& commands, TProgrammingHost& host);

    // Request flags of the callers of ActionUploadExecute, cleared on every way out.
    bool UploadHexOnly = false;
    bool UploadWholeHex = false;
    // Set by the automatic upload while it runs (changes the first log line only).
    bool AutoUploadRunning = false;
    // The current operation was refused or failed part-way.
    bool UploadAbort = false;

    // Upload Selected Items, and the project tree's Upload of a HEX file.
    void ActionUploadExecute();
    void ActionProjectPopupUploadHEXExecute();
    // Single-memory uploads from the HEX image.
    enum TMemoryCommand { umFlash, umEeprom, umExtEeprom, umFlashEeprom };
    void UploadMemoryExecute(TMemoryCommand command);
    // Plug-ins.
    void ActionUploadPExecute();
    void ActionProjectPopupUploadPluginExecute(int pluginIndex);
    bool UploadPluginFile(const QString& fileName, bool wizard);
    // The project tree's Upload of a TR configuration.
    void ActionProjectPopupUploadXMLExecute();
    // Erases: the combined command and one area each.
    enum TEraseArea { eaFlash, eaFlashLic, eaEeprom, eaExtEeprom, eaAppInfo };
    void ActionEraseExecute();
    void EraseAreaExecute(TEraseArea area);
    // Inside an upload that holds the module in programming mode: true when every chosen area was
    // erased.
    bool EraseBeforeUpload();
    // Enter Programming Mode.
    void ActionEnterProgExecute();

    // The text of the first line after programming mode was entered.
    // The full upload writes the type name bare; every other command follows it with a comma.
    static QString ProgModeActivatedLine(bool commaAfterType = true);

private:
    friend class TUploadRun;
    TProject& Project() const;
    bool Manual() const;
    void Pump(int ms);
    // Switches Check Mode to the opposite state, then lets the device thread see it for 200 ms.
    void ToggleCheckMode();
    void TakeDevice(const QString& action, bool switchCheckMode);
    void ReleaseDevice(const QString& action);
    void StartSteps(const QString& startLine);
    bool EnterProgModeOrReport(bool skipIfActive, bool abortedFirst);
    void IdentifyOrThrow(bool checkSpi);
    bool ModuleMcuMatches() const;
    bool RFActive() const;
    void SendRFParameters(bool& logged, bool alwaysLog);
    QString RFParametersLine(bool eraseWording) const;
    bool CheckHexFileNode(int index, bool switchAutoUploadOff, bool pluginList);
    void SwitchAutoUploadOff();
    void UploadSound();
    void AddUploadEntry(const QString& path, const QString& suffix);
    bool EraseArea(TEraseArea area, bool inUpload, bool logVerification, bool& stop);
    void CheckEraseTarget(const QString& mismatchEnd, bool wholeErase);
    void PluginLoop(bool& continueRun, bool& failed, bool& rfLogged);
    enum TPluginStep { psNext, psLeave };
    TPluginStep PluginFileStep(const TFileInPrj& file, bool& first, bool& continueRun, bool& rfLogged,
                               bool uploadPCommand);
    bool LoadConfiguration(const TFileInPrj& file);
    void WriteConfiguration(bool& continueRun, bool& rfLogged, bool checkSpi);
    bool HandleMarker(const EProgMarker& e, bool autoUploadBreakOnly);

    TmyUSBDevice& FDevice;
    TDeviceCommands& FCommands;
    TProgrammingHost& FHost;
    QString FConfigFileName; // the configuration file being uploaded
    bool FPluginFailed = false;
};

// The blank images of the five erasable areas, built into HexData. Each returns the range text of
// the area.
QString PrepareEraseAppInfo();
QString PrepareEraseEeprom();
QString PrepareEraseEepromEx(bool extended);
QString PrepareEraseFlash();
// The extended Flash's bounds depend on the connected module (ModuleInfo) and the interface.
QString PrepareEraseLicFlash(bool usb);
