// Plug-in uploads: the plug-in section of Upload Selected Items, Upload Plug-ins, the project tree's
// Upload of one plug-in and the single-file upload of the service wizards.
#include "common/displaynames.h"
#include "common/htmltext.h"
#include "device/devicecommands.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/programmingcommands.h"
#include "device/programmingtexts.h"
#include "image/plugindata.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QFileInfo>

using namespace progtext;

namespace {

const QString kP4 = QStringLiteral(
    "Too many .orva files selected. Only one\rORVA file is allowed to be uploaded using RFPGM.");
const QString kP2 =
    QStringLiteral("TR Module does not match the type selected in the project.\rCan not be uploaded.");

// Reads ModuleInfo at the moment of the call, so each upload path builds the target after
// IdentifyOrThrow, never before it.
TPluginTarget ModuleTarget() {
    return TPluginTarget{ModuleInfo.MType, ModuleInfo.OS_B, ModuleInfo.OS_Build};
}

QString P3(const QString& name) {
    return QStringLiteral("File \"") + name +
           QStringLiteral("\"\ris not intended for connected TR module.\rCan not be uploaded.\rUse the file "
                          "corresponding to the OS version in connected TR module.");
}

QString Q7(const QString& name) {
    return QStringLiteral("File \"") + name +
           QStringLiteral("\" requires a KRM module.\rUploaded application will not work with connected TR "
                          "module.\rUpload anyway?");
}

// Both callers ask this after CheckPluginFile and before LoadPluginPackets, so the wording follows
// PluginData.hexPicType as it stands at that point. They treat mrBoxSecond as the refusal.
int RFQuestion() {
    if (PluginData.hexPicType == MCUUNKNOWN)
        return Ask(
            3, mtConfirmation,
            QStringLiteral("IDE can not check whether all target TRs match the uploaded file.\rUpload file?"),
            420);
    return Ask(3, mtConfirmation,
               QStringLiteral("The file is intended for MCU ") + PICTypeToStr(PluginData.hexPicType) +
                   QStringLiteral("\rIDE can not check whether all target TRs match.\rUpload file?"),
               420);
}

} // namespace

// One plug-in file of a run. uploadPCommand: the run of "Upload Plug-ins" (erase before the first
// file, unreadable files skipped).
TProgrammingCommands::TPluginStep TProgrammingCommands::PluginFileStep(const TFileInPrj& file, bool& first,
                                                                       bool& continueRun, bool& rfLogged,
                                                                       bool uploadPCommand) {
    // first turns false only after a LOAD_OK, not after the first file tried. With A unreadable, B
    // uploaded and C next, A and B skip this wait and only C gets it.
    if (!first) {
        // The module restarts with the plug-in just written before the next one goes in.
        AddLog(QStringLiteral("Waiting for Plug-in initialization"));
        FHost.ProgressText(QStringLiteral("<> Waiting for Plug-in init"));
        Clock().SleepMs(3000);
        FHost.ProgressText(QString());
        FDevice.PostAndWait(CmdReset);
    }
    // This is the one exit that sets FPluginFailed. PluginLoop folds the flag into its failed
    // result, while a refusal by the user also returns psLeave but does not count as a failure.
    if (!EnterProgModeOrReport(first, true)) {
        FPluginFailed = true;
        return psLeave;
    }
    IdentifyOrThrow(true);
    AddLog(ProgModeActivatedLine());
    FHost.SetStatusImage(3);
    const bool rf = RFActive();
    // The result steers the rest of the step: 1 goes on to the upload, 0 and 2 refuse the file as
    // not meant for this module, and -1 is the unreadable file.
    int r = CheckPluginFile(file.AbsPath, ModuleTarget());
    // Over RF the IDE cannot check the target modules, so a 0 becomes 1 and the user decides
    // through RFQuestion. A 2 is not raised and still refuses the file.
    if (rf && r == 0)
        r = 1;
    if (r == 1) {
        if (rf) {
            if (RFQuestion() == mrBoxSecond) {
                AddLog(kUploadingAborted);
                return psLeave;
            }
            // rfLogged belongs to the caller and comes in by reference, so its state carries over
            // from one file of the run to the next.
            SendRFParameters(rfLogged, false);
        }
        // Because first stays true until a plug-in has been written, the erase runs again for the
        // next file if this one fails to load. Once a LOAD_OK has cleared first, no later file can
        // erase the plug-ins already written.
        if (uploadPCommand && first && Project().FEraseBefor) {
            // A failed erase leaves the module in an unknown state: no plug-in goes on top of it.
            if (!EraseBeforeUpload()) {
                UploadAbort = true;
                AddLog(kUploadingAborted);
                return psLeave;
            }
        }
        if (!LoadPluginPackets(file.AbsPath))
            return psNext;
        // The KRM question compares the file with the connected module, so it is left out over RF,
        // where RFQuestion has already asked about the targets. It has to follow
        // LoadPluginPackets, when the file is known to be readable.
        if (PluginData.krm && !ModuleInfo.KRM && !rf &&
            Ask(0, mtWarning, Q7(file.Name), 380) == mrBoxSecond) {
            AddLog(kUploadingAborted);
            return psLeave;
        }
        // Any one of the three conditions lets the upload start: RF mode, a matching MCU, or
        // ControlOff set in PluginData, which overrides a mismatch.
        if (rf || ModuleMcuMatches() || PluginData.ControlOff) {
            FHost.SetBusyCursor(true);
            // Set again for each file that gets this far and cleared only by LOAD_ERROR, so after
            // the loop it reflects the last file handed to LoadPlugin. If A ends in LOAD_ERROR and
            // B in LOAD_OK, the caller sees true.
            continueRun = true;
            FHost.ProgressBar(PluginData.pluginPacket);
            switch (FCommands.LoadPlugin()) {
            case LOAD_OK:
                AddLog(Uploaded(QStringLiteral("Plug-in uploaded"), TextToHTML(file.Name)));
                AddUploadEntry(file.AbsPath, rf ? QStringLiteral(" (RFPGM)") : QString());
                UploadSound();
                first = false;
                break;
            case LOAD_ERROR:
                AddLog(Red(QStringLiteral("Uploading Plug-in error")));
                LoadErrorBox(FDevice.LinkLost(), QStringLiteral("Uploading Plug-in error."));
                continueRun = false;
                break;
            case LOAD_BREAK:
                AddLog(kAbortedByUser);
                Error(QStringLiteral("Uploading aborted by user."), 300);
                // Within a whole upload a break ends it all; Upload Plug-ins ends only this file and
                // goes on with the next, which may be broken in its turn.
                if (!uploadPCommand)
                    throw EProgMarker("Break");
                FDevice.SetBreakOn(true);
                break;
            case LOAD_CRC_ERROR:
                break;
            }
        } else {
            if (uploadPCommand)
                Warning(kP2, 480);
            else
                InfoShow(0, mtInformation, kP2, cbOK, 480, 0);
            AddLog(kUploadingAborted);
        }
        // A load error or an MCU mismatch ends only this file, and the caller moves on to the
        // next. psLeave is kept for cases that stop the run, such as a refusal, a failed erase or
        // a file for another module.
        return psNext;
    }
    // A 0 arrives here only without RF, since RF has turned it into 1 above; a 2 arrives in both
    // modes.
    if (r == 0 || r == 2) {
        Warning(P3(file.Name), 380);
        AddLog(kUploadingAborted);
        return psLeave;
    }
    if (r == -1) {
        if (uploadPCommand)
            return psNext;
        AddLog(kUploadingAborted);
        return psLeave;
    }
    return psNext;
}

// The plug-in section of a larger upload. It reports through its reference parameters, throws
// "Break" when no plug-in is selected, and otherwise stops at the first psLeave. It does not call
// EndProgMode, so programming mode is left for the caller to close.
void TProgrammingCommands::PluginLoop(bool& continueRun, bool& failed, bool& rfLogged) {
    TProject& p = Project();
    int n = 0;
    for (const TFileInPrj& f : p.PluginFile)
        n += f.Using;
    continueRun = n > 0;
    const bool rf = RFActive();
    if (rf && n > 1) {
        Warning(kP4, 400);
        AddLog(kUploadingAborted);
        continueRun = false;
    }
    if (!continueRun) {
        // Two outcomes share continueRun == false. With RF and two files selected, the warning has
        // been shown and the method returns normally; with none selected it goes on to throw
        // "Break", which unwinds the caller as well.
        if (rf && n >= 2)
            return;
        AddLog(Blue(QStringLiteral("Plug-in file not selected")));
        // The box appears only when neither Flash nor EEPROM is selected in the mask; otherwise
        // the log line alone tells the user that plug-ins were left out.
        if (!p.ProgMask.HEX.EEPROM && !p.ProgMask.HEX.Flash)
            Information(QStringLiteral("Plug-in file not selected."), 300);
        AddLog(kUploadingAborted);
        throw EProgMarker("Break");
    }
    bool first = true;
    // Cleared for each run because it is a member: a failure from an earlier upload would
    // otherwise be reported again by the last line of this method.
    FPluginFailed = false;
    for (const TFileInPrj& f : p.PluginFile) {
        if (!f.Using)
            continue;
        const TPluginStep step = PluginFileStep(f, first, continueRun, rfLogged, false);
        if (step == psLeave)
            break;
    }
    // Joined with the incoming value, so a failure the caller has already recorded is not lost
    // when the plug-ins succeed.
    failed = failed || FPluginFailed;
}

// Runs "Upload Plug-ins" over all selected files. Everything that can be checked without the
// module is checked before TakeDevice, so those early returns need no ReleaseDevice.
void TProgrammingCommands::ActionUploadPExecute() {
    if (Manual())
        return;
    TProject& p = Project();
    int n = 0;
    for (size_t i = 0; i < p.PluginFile.size(); ++i) {
        if (!p.PluginFile[i].Using)
            continue;
        ++n;
        // Takes the position in PluginFile, not the running count n: with entries 0 and 2
        // selected, the calls receive 0 and 2.
        if (!CheckHexFileNode(int(i), false, true)) {
            Error(QStringLiteral("Plugin file ") + p.PluginFile[i].Name +
                      QStringLiteral("\r\n does not exist."),
                  400);
            return;
        }
    }
    if (RFActive() && n > 1) {
        Warning(kP4, 400);
        return;
    }
    const QString action = QStringLiteral("ActionUploadP");
    TakeDevice(action, false);
    try {
        StartSteps(QStringLiteral("Uploading started ...."));
        if (n == 0) {
            AddLog(Blue(QStringLiteral("Plug-in file not selected.")));
            Information(QStringLiteral("Plug-in file not selected."), 300);
            AddLog(kUploadingAborted);
        } else {
            bool first = true, continueRun = true, rfLogged = false;
            try {
                for (const TFileInPrj& f : p.PluginFile)
                    if (f.Using && PluginFileStep(f, first, continueRun, rfLogged, true) == psLeave)
                        break;
            } catch (const EProgMarker& e) {
                // A "Break" ends the file loop but still lets EndProgMode run. Any other marker
                // goes on to the outer catch and skips EndProgMode.
                if (!e.Is("Break"))
                    throw;
            }
            FCommands.EndProgMode();
        }
    } catch (const EProgMarker& e) {
        if (e.Is("Device info error") || e.Is("SPI Mode Incompatible"))
            HandleMarker(e, false);
    }
    // Must stay outside the try block with the same action name as TakeDevice, so the device is
    // given back after a handled marker too.
    ReleaseDevice(action);
}

// Uploads one plug-in from the project tree, whether or not its Using flag is set. It follows the
// same checks as PluginFileStep but never erases first, and its refusals throw "Break" instead of
// returning a step.
void TProgrammingCommands::ActionProjectPopupUploadPluginExecute(int pluginIndex) {
    TProject& p = Project();
    // Never into a running device operation: its transfers would interleave with this one's.
    if (Manual() || pluginIndex < 0 || pluginIndex >= int(p.PluginFile.size()))
        return;
    // A copy, not a reference, so a change to the PluginFile list while the upload runs cannot
    // pull the entry away.
    const TFileInPrj file = p.PluginFile[size_t(pluginIndex)];
    if (!p.FCheckMode)
        ToggleCheckMode();
    TakeDevice(QString(), false);
    try {
        StartSteps(QStringLiteral("Uploading started ...."));
        if (!EnterProgModeOrReport(true, true)) {
            throw EProgMarker("Break");
        }
        bool rfLogged = false;
        IdentifyOrThrow(true);
        AddLog(ProgModeActivatedLine());
        FHost.SetStatusImage(3);
        const bool rf = RFActive();
        int r = CheckPluginFile(file.AbsPath, ModuleTarget());
        if (rf && r == 0)
            r = 1;
        if (r == 1) {
            if (rf) {
                if (RFQuestion() == mrBoxSecond) {
                    AddLog(kUploadingAborted);
                    throw EProgMarker("Break");
                }
                SendRFParameters(rfLogged, true);
            }
            if (LoadPluginPackets(file.AbsPath)) {
                if (PluginData.krm && !ModuleInfo.KRM && !rf &&
                    Ask(0, mtWarning, Q7(file.Name), 380) == mrBoxSecond) {
                    AddLog(kUploadingAborted);
                    throw EProgMarker("Break");
                }
                if (rf || ModuleMcuMatches() || PluginData.ControlOff) {
                    FHost.SetBusyCursor(true);
                    FHost.ProgressBar(PluginData.pluginPacket);
                    switch (FCommands.LoadPlugin()) {
                    case LOAD_OK:
                        AddLog(Uploaded(QStringLiteral("Plug-in uploaded"), TextToHTML(file.Name)));
                        AddUploadEntry(file.AbsPath, rf ? QStringLiteral(" (RFPGM)") : QString());
                        UploadSound();
                        break;
                    case LOAD_ERROR:
                        AddLog(Red(QStringLiteral("Uploading Plug-in error")));
                        LoadErrorBox(FDevice.LinkLost(), QStringLiteral("Uploading Plug-in error."));
                        break;
                    case LOAD_BREAK:
                        AddLog(kAbortedByUser);
                        Error(QStringLiteral("Uploading aborted by user."), 300);
                        // Skips EndProgMode below and leaves the ending to HandleMarker, whereas
                        // LOAD_ERROR falls through to the normal EndProgMode.
                        throw EProgMarker("Break");
                    case LOAD_CRC_ERROR:
                        break;
                    }
                } else {
                    InfoShow(0, mtInformation, kP2, cbOK, 480, 0);
                    AddLog(kUploadingAborted);
                }
            }
        } else if (r == 0 || r == 2) {
            Warning(P3(file.Name), 380);
            AddLog(kUploadingAborted);
            throw EProgMarker("Break");
        } else if (r == -1) {
            AddLog(kUploadingAborted);
            throw EProgMarker("Break");
        }
        FCommands.EndProgMode();
    } catch (const EProgMarker& e) {
        // Unlike in ActionUploadPExecute, "Break" is passed to HandleMarker here, because the
        // refusals above rely on it to finish the run.
        if (e.Is("Break") || e.Is("Device info error") || e.Is("SPI Mode Incompatible"))
            HandleMarker(e, false);
    }
    ReleaseDevice(QString());
}

// Uploads a file given by path, outside the project's list, and returns true only for LOAD_OK. It
// asks neither the RF nor the KRM question and does not compare the MCU, so CheckPluginFile alone
// decides whether the file goes in.
bool TProgrammingCommands::UploadPluginFile(const QString& fileName, bool wizard) {
    // Every device operation takes the standard guard, so the module's data are never read while a
    // check runs.
    FDevice.SetManual(true);
    // Comes after SetManual(true): waiting first would leave a gap in which a new check could
    // begin before the flag is up.
    FDevice.WaitCheckInactive();
    // With wizard set, both CommandClearSPI calls, here and after EndProgMode, are left out, so
    // the caller has to see to the SPI state itself.
    if (!wizard)
        FDevice.CommandClearSPI();
    bool result = false;
    try {
        if (EnterProgModeOrReport(true, true)) {
            IdentifyOrThrow(true);
            AddLog(ProgModeActivatedLine());
            FHost.SetStatusImage(3);
            const bool rf = RFActive();
            int r = CheckPluginFile(fileName, ModuleTarget());
            if (rf && r == 0)
                r = 1;
            if (r == 1) {
                if (rf) {
                    FCommands.SetRFProgMode();
                    AddLog(RFParametersLine(false));
                }
                if (LoadPluginPackets(fileName)) {
                    FHost.ProgressBar(PluginData.pluginPacket);
                    switch (FCommands.LoadPlugin()) {
                    case LOAD_OK:
                        AddLog(Uploaded(QStringLiteral("Plug-in uploaded"),
                                        TextToHTML(QFileInfo(fileName).fileName())));
                        AddUploadEntry(fileName, rf ? QStringLiteral(" (RFPGM)") : QString());
                        UploadSound();
                        result = true;
                        break;
                    case LOAD_ERROR:
                        AddLog(Red(QStringLiteral("Uploading Plug-in error")));
                        LoadErrorBox(FDevice.LinkLost(), QStringLiteral("Uploading Plug-in error."));
                        break;
                    // A user break also lands here. Nothing is thrown, so result stays false and
                    // EndProgMode below still runs.
                    default:
                        break;
                    }
                } else {
                    // The file changed or went away since it was checked.
                    AddLog(Red(QStringLiteral("Plug-in file cannot be read")));
                    AddLog(kUploadingAborted);
                }
            }
            FCommands.EndProgMode();
            if (!wizard) {
                Clock().SleepMs(1000);
                FDevice.CommandClearSPI();
            }
        }
    } catch (const EProgMarker& e) {
        if (e.Is("Device info error") || e.Is("SPI Mode Incompatible"))
            HandleMarker(e, false);
    }
    // Reached after a caught marker as well; if the flag stayed set, the Manual() guards of the
    // other upload commands would keep turning the user away.
    FDevice.SetManual(false);
    return result;
}
