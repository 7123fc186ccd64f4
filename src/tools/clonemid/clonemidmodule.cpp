#include "tools/clonemid/clonemidmodule.h"

#include "common/htmltext.h"
#include "common/messagesink.h"
#include "common/moduleinfo.h"
#include "device/devicecommands.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/programmingcommands.h"
#include "device/programmingtexts.h"
#include "logs/outputlogs.h"
#include "network/networksettings.h"
#include "platform/clock.h"
#include "state/project.h"
#include "tools/clonemid/clonemidsteps.h"

namespace {

const QString kInfoError = QStringLiteral("TR module information read error.");

// A step that failed on the programmer's side names the programmer, not the module behind it.
void ShowStepError(const TCloneMIDDevice& d, const QString& text, int width) {
    progtext::LoadErrorBox(d.Device.LinkLost(), text, width);
}
void ShowEnterFailed(const TCloneMIDDevice& d) {
    progtext::Error(progtext::ProgModeFailure(d.Device.LinkLost()), 380);
}

// Holds the device for one step and gives it back, with the cursor, however the step ends.
class TDeviceHold {
public:
    TDeviceHold(const TCloneMIDDevice& d, bool endProgMode) : FD(d), FEndProgMode(endProgMode) {
        FD.Window.SetBusyCursor(true);
        FD.Device.SetManual(true);
        FD.Device.WaitCheckInactive();
    }
    ~TDeviceHold() {
        if (FEndProgMode)
            FD.Commands.EndProgMode();
        FD.Device.SetManual(false);
        FD.Window.SetBusyCursor(false);
    }
    TDeviceHold(const TDeviceHold&) = delete;
    TDeviceHold& operator=(const TDeviceHold&) = delete;

private:
    const TCloneMIDDevice& FD;
    bool FEndProgMode;
};

bool EnterProgModeOrReport(const TCloneMIDDevice& d) {
    if (d.Commands.EnterProgMode(true))
        return true;
    d.Window.ShowModuleInfo(false);
    ShowEnterFailed(d);
    return false;
}

// The module shown in the status bar, on an OS that changes its MID protection.
bool ModuleSupports(const TCloneMIDDevice& d, const char* what) {
    if (!d.Window.ShowModuleInfo(true)) {
        ShowStepError(d, kInfoError, 320);
        return false;
    }
    if (!CloneMIDSupported(ModuleInfo.OS_B)) {
        ShowWarning(QStringLiteral("ORVA OS ") + ModuleInfo.OS + QStringLiteral(" does not support ") +
                        QLatin1String(what) + QStringLiteral(" of MID."),
                    320);
        return false;
    }
    return true;
}

bool MIDValue(const QString& text, uint32_t& mid) {
    bool ok = false;
    mid = text.toUInt(&ok, 16);
    return ok && text.size() == 8;
}

} // namespace

bool CloneMIDSupported(uint8_t osB) {
    return osB >= 54 && osB <= 56;
}

bool NeedsCloneFixup(const QString& currentMID, const QString& newMID) {
    uint32_t mid = 0;
    return (MIDValue(currentMID, mid) && InCloneFixupRange(mid)) ||
           (MIDValue(newMID, mid) && InCloneFixupRange(mid));
}

bool ReadBackupModule(const TCloneMIDDevice& d, QString& mid) {
    if (!CurrentProject)
        return false;
    TDeviceHold hold(d, true);
    if (!EnterProgModeOrReport(d))
        return false;
    d.Device.PostAndWait(cmdReadProtectionMID);
    // A backup of protection data that were never read would restore garbage into the clone.
    if (d.Device.ResultLoad() != LOAD_OK || !d.Commands.ReadModuleInfo()) {
        ShowStepError(d, kInfoError, 320);
        return false;
    }
    if (!ModuleSupports(d, "backup"))
        return false;
    mid = ModuleInfo.ID;
    return true;
}

bool SaveMIDBackup(QString& path, const QString& mid) {
    if (!CurrentProject || !CheckClonePath(path, QStringLiteral(".orvabkp")))
        return false;
    TProject& p = *CurrentProject;
    TBackupData entry;
    entry.MID = mid;
    entry.Device = QStringLiteral("TR");
    entry.Version = QStringLiteral("1.0");
    p.BackupData.assign(1, entry);
    return p.SaveBackup(path, true);
}

bool ReadCloneTarget(const TCloneMIDDevice& d, QString& mid) {
    if (!CurrentProject)
        return false;
    TProject& p = *CurrentProject;
    const bool rfProgrammer = p.RFProgrammer.Active, tool = p.RAKT.Active;
    bool ok = false;
    {
        TDeviceHold hold(d, false);
        // The identification restarts the module; that is no new connection to announce.
        if (rfProgrammer)
            p.FViewInfoConnectRFProg = false;
        if (tool)
            p.FViewInfoConnectRAKT = false;
        if (!d.Commands.ReadModuleInfo()) {
            d.Window.ShowModuleInfo(false);
            ShowEnterFailed(d);
        } else if (ModuleSupports(d, "cloning")) {
            mid = ModuleInfo.ID;
            ok = true;
        }
        if (rfProgrammer || tool)
            Clock().SleepMs(1000);
    }
    return ok;
}

bool WriteMID(const TCloneMIDDevice& d, const TWriteMIDJob& job, QString& finalMID) {
    if (!CurrentProject)
        return false;
    TDeviceHold hold(d, true);
    if (!EnterProgModeOrReport(d))
        return false;
    AddLog(QStringLiteral("Clone MID Wizard: Restore"));
    d.Device.PostAndWait(cmdWriteProtectionMID);
    if (d.Device.ResultLoad() != LOAD_OK) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">Writing MID backup data error</FONT>"));
        ShowStepError(d, QStringLiteral("Writing MID backup data error."), 320);
        return false;
    }
    AddLog(QStringLiteral("Restore data from <B>") + TextToHTML(job.RestoreFileText) +
           QStringLiteral("</B>"));
    AddLog(QStringLiteral("Clone MID Wizard: Set MID"));
    d.Device.PostAndWait(cmdSetMID);
    if (d.Device.ResultLoad() != LOAD_OK) {
        AddLog(QStringLiteral("<FONT color=\"#D20000\">Writing MID data error</FONT>"));
        ShowStepError(d, QStringLiteral("Writing MID data error."), 320);
        return false;
    }
    finalMID.clear();
    if (!d.Commands.ReadModuleInfo() || !d.Window.ShowModuleInfo(true)) {
        ShowStepError(d, kInfoError, 320);
        return false;
    }
    finalMID = ModuleInfo.ID;
    if (finalMID.compare(job.NewMID, Qt::CaseInsensitive) != 0) {
        ShowError(QStringLiteral("MID has not changed."), 320);
        return false;
    }
    AddLog(QStringLiteral("Set MID data from <B>") + TextToHTML(job.ChangeFileText) + QStringLiteral("</B>"));
    return true;
}

TCloneMIDHost ProgrammingCloneMIDHost(TmyUSBDevice& device, TDeviceCommands& commands,
                                      TProgrammingCommands& programming, TProgrammingHost& window,
                                      const QString& programFolder) {
    const TCloneMIDDevice d{device, commands, window};
    TCloneMIDHost host;
    host.ProgramFolder = programFolder;
    host.ReadBackupModule = [d](QString& mid) { return ReadBackupModule(d, mid); };
    host.ReadCloneTarget = [d](QString& mid) { return ReadCloneTarget(d, mid); };
    host.WriteMID = [d](const TWriteMIDJob& job, QString& finalMID) { return WriteMID(d, job, finalMID); };
    host.UploadPluginFile = [&programming](const QString& path) {
        return programming.UploadPluginFile(path, false);
    };
    return host;
}
