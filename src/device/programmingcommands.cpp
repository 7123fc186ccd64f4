/*
 * Holds the stages the programming commands are built from, plus the whole Enter Programming Mode
 * command. An operation takes the device, enters programming mode, identifies the module, does its
 * work and then gives the device back; skipping that last stage would leave Manual set and block
 * later commands. A stage that cannot go on throws an EProgMarker, and HandleMarker turns its text
 * into log lines and boxes and normally ends programming mode. The stages share the current
 * project, ModuleInfo and SetupIDE, so module texts and checks are valid only after
 * identification.
 */
#include "device/programmingcommands.h"

#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/messagebox.h"
#include "common/sound.h"
#include "device/devicecommands.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/programmingtexts.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QFileInfo>

#include <algorithm>

using namespace progtext;

int progtext::Ask(uint8_t infoType, TMsgDlgType kind, const QString& text, int width) {
    int result = mrBoxFirst;
    // When no box is due, the caller gets whatever answer result holds after this call, so the
    // code behind the question runs the same way with or without a box.
    if (!MessageShown(infoType, SetupIDE.MessageSetting(infoType), result))
        return result;
    return InfoShow(infoType, kind, text, cbYesNo, width, kind == mtConfirmation ? 1 : 0);
}

bool TProgrammingHost::ShowModuleInfo(bool show) {
    // Without a window the answer rests on ModuleInfo alone: asking to show succeeds once an ID is
    // known, and asking to clear returns false.
    return show && !ModuleInfo.ID.isEmpty();
}

TProgrammingCommands::TProgrammingCommands(TmyUSBDevice& device, TDeviceCommands& commands,
                                           TProgrammingHost& host)
    : FDevice(device), FCommands(commands), FHost(host) {}

TProject& TProgrammingCommands::Project() const {
    // Looked up on each call rather than kept, so a change of project is followed; CurrentProject
    // must not be null here.
    return *CurrentProject;
}

bool TProgrammingCommands::Manual() const {
    return FDevice.Manual();
}

bool TProgrammingCommands::RFActive() const {
    return Project().RFProgrammer.Active;
}

// Waits on the program's clock while the window's events are served.
void TProgrammingCommands::Pump(int ms) {
    const int64_t end = Clock().NowMs() + ms;
    for (int64_t now = Clock().NowMs(); now < end; now = Clock().NowMs()) {
        FHost.ProcessMessages();
        // The sleep is cut to the time left: Pump(25) with quick event turns sleeps 10, 10 and 5
        // ms. Window events run inside this loop, so a command can be triggered while another is
        // waiting.
        Clock().SleepMs(std::min<int64_t>(10, end - now));
    }
    // One last turn, which also serves the events when ms is 0 and the loop never runs.
    FHost.ProcessMessages();
}

void TProgrammingCommands::ToggleCheckMode() {
    // The flag changes before the host is told, because the window takes its state from the
    // project.
    Project().FCheckMode = !Project().FCheckMode;
    FHost.CheckModeChanged();
    Pump(200);
}

// The standard guard of a device operation: no other command and no device check touches the
// device until ReleaseDevice.
void TProgrammingCommands::TakeDevice(const QString& action, bool switchCheckMode) {
    // Check Mode is only ever switched on here, never off, and ReleaseDevice does not switch it
    // back.
    if (switchCheckMode && !Project().FCheckMode)
        ToggleCheckMode();
    if (!action.isEmpty())
        FHost.SetActionEnabled(action, false);
    FHost.SetBusyCursor(true);
    // Manual goes up before the wait: a check already running is waited out and no new one begins.
    // In the opposite order a check could start between the two calls.
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
}

void TProgrammingCommands::StartSteps(const QString& startLine) {
    TProject& p = Project();
    // Expects TakeDevice to have run. What is set here (FProg, the locked window, the armed break)
    // is undone by ReleaseDevice, so the two must stay in step.
    p.FProg = true;
    FHost.ExitDebugState();
    FHost.SetFormEnabled(false);
    AddLog(startLine);
    FHost.SetStatusImage(1);
    FDevice.SetStavLED(0);
    FDevice.SetBreakOn(true);
    p.ForgetConnectAnnouncements();
    if (p.Terminal.Mode == mSPItest)
        FHost.SetTerminalMode(1);
    else
        FHost.StopTermRepeat();
}

void TProgrammingCommands::ReleaseDevice(const QString& action) {
    TProject& p = Project();
    // Undoes TakeDevice and StartSteps, and needs the same action name that TakeDevice disabled.
    FHost.SetFormEnabled(true);
    // With an RF programmer the 200 ms pass while Manual is still set. The window is already
    // unlocked by then, so commands clicked in that time must test Manual() themselves.
    if (p.RFProgrammer.Active)
        Pump(200);
    FHost.SetBusyCursor(false);
    // A break key pressed after the run must not stop the next one.
    FDevice.SetBreakOn(false);
    FDevice.SetManual(false);
    FHost.ProgressDone();
    // The action comes back only if the device is ready now, since it may have been unplugged
    // during the run.
    if (!action.isEmpty())
        FHost.SetActionEnabled(action, FHost.DeviceReady());
    if (p.FClearDebugUpload)
        FHost.SetupDebugBuffers();
    p.FProg = false;
    FHost.UpdateDeviceStatus();
}

QString TProgrammingCommands::ProgModeActivatedLine(bool commaAfterType) {
    const TModuleInfo& m = ModuleInfo;
    // Below OS byte 0x35 the type is not looked up: the line says just "TR module", and
    // commaAfterType has no effect. The module's texts are escaped because the log line is HTML.
    const QString name = m.OS_B < 0x35 ? QStringLiteral("TR module")
                                       : GetModuleTypeName(SetupIDE.TypeModule, m.MType, true, m.KRM) +
                                             (commaAfterType ? QStringLiteral(",") : QString());
    return QStringLiteral("Programming mode activated: <FONT color=\"#00AA00\"><B>") + TextToHTML(name) +
           QStringLiteral(" MID: ") + TextToHTML(m.ID) + QStringLiteral(", OS: ") + TextToHTML(m.OS) +
           QStringLiteral(" (") + TextToHTML(m.OS_Build) + QStringLiteral(")</B></FONT>");
}

// Enters programming mode; on failure reports it (an upload's or an erase's aborted line, then the
// mode's) and returns false.
bool TProgrammingCommands::EnterProgModeOrReport(bool skipIfActive, bool abortedFirst) {
    if (FCommands.EnterProgMode(skipIfActive))
        return true;
    // Clears the module panels, so they do not go on showing a module that could not be reached.
    FHost.ShowModuleInfo(false);
    AddLog(abortedFirst ? kUploadingAborted : kErasingAbortedRed);
    AddLog(kProgModeNotActivated);
    Error(ProgModeFailure(FDevice.LinkLost()), 380);
    return false;
}

void TProgrammingCommands::IdentifyOrThrow(bool checkSpi) {
    // The SPI check comes before the module information is read. Both marker texts must match
    // those in HandleMarker letter for letter, or the failure goes unrecognised there.
    if (checkSpi && !FHost.CheckFastSPIMode())
        throw EProgMarker("SPI Mode Incompatible");
    if (!FHost.ShowModuleInfo(true))
        throw EProgMarker("Device info error");
}

bool TProgrammingCommands::ModuleMcuMatches() const {
    const int type = Project().FModuleType;
    // FModuleType indexes the type table; a value outside it counts as a mismatch instead of
    // reading past the table.
    if (type < 0 || type >= SetupIDE.TypeModule.size())
        return false;
    return SetupIDE.TypeModule[type].Procesor.PIC == ModuleInfo.MCU;
}

QString TProgrammingCommands::RFParametersLine(bool eraseWording) const {
    const TRFProgrammer& rf = Project().RFProgrammer;
    // eraseWording changes only the spelling of the channel labels. With channels 104 and 2, an
    // upload's line reads "Channel A: 104, Channel B: 2" and an erase's "ChannelA: 104, ChannelB:
    // 2"; the second channel is left out unless DualChannel is set.
    QString s = QStringLiteral("Command: Set ") +
                (Project().RAKT.Active ? QStringLiteral("RAKT - ") : QString()) +
                QStringLiteral("RF Programmer [Band: ") + RFBandToStr(rf.Band, true) +
                (eraseWording ? QStringLiteral(", ChannelA: ") : QStringLiteral(", Channel A: ")) +
                QString::number(rf.ChannelA);
    if (rf.DualChannel)
        s += (eraseWording ? QStringLiteral(", ChannelB: ") : QStringLiteral(", Channel B: ")) +
             QString::number(rf.ChannelB);
    s += QStringLiteral(", Power: ") + QString::number(rf.Power) + QStringLiteral(", Packet repeat count: ") +
         QString::number(rf.RepeatCount) + QStringLiteral(", Silent mode: ") +
         (rf.SystemPacket ? QStringLiteral("On") : QStringLiteral("Off")) + QStringLiteral(", LP mode: ") +
         (rf.LPMode ? QStringLiteral("On") : QStringLiteral("Off")) + u']';
    return s;
}

// The programmer's parameters go out with each RF upload; the line is logged once per run unless
// the command logs it each time.
void TProgrammingCommands::SendRFParameters(bool& logged, bool alwaysLog) {
    // Version 0 sends no parameters and disarms the break; logged stays as it was, so a later call
    // can still write the line.
    if (Project().RFProgrammer.Version == 0) {
        FDevice.SetBreakOn(false);
        return;
    }
    FCommands.SetRFProgMode();
    if (!logged || alwaysLog)
        AddLog(RFParametersLine(false));
    logged = true;
}

// The selected file's tree node shows whether the file is there.
bool TProgrammingCommands::CheckHexFileNode(int index, bool switchAutoUploadOff, bool pluginList) {
    TListFile& list = pluginList ? Project().PluginFile : Project().HexaFile;
    // An index outside the list returns false without touching the tree or the automatic upload.
    if (index < 0 || index >= int(list.size()))
        return false;
    TFileInPrj& f = list[size_t(index)];
    const bool exists = QFileInfo::exists(f.AbsPath);
    // Only plug-in entries keep the result; for HEX files it goes just to the tree and the caller.
    if (pluginList)
        f.Exists = exists;
    FHost.MarkTreeFile(pluginList ? orvaFile : ihexFile, index, exists);
    // Testing FAutoUpload first keeps a project whose automatic upload is already off from being
    // marked through Modifi again.
    if (!exists && switchAutoUploadOff && Project().FAutoUpload)
        SwitchAutoUploadOff();
    return exists;
}

void TProgrammingCommands::SwitchAutoUploadOff() {
    Project().FAutoUpload = false;
    FHost.AutoUploadChanged();
    FHost.ProjectTreeChanged();
    Project().Modifi();
}

void TProgrammingCommands::UploadSound() {
    if (SetupIDE.Sound.UploadBeep)
        PlayWav(wUPLOAD, SetupIDE.Sound);
}

// One Upload log entry for a written file: its modification time, two blanks, its name and what
// was written.
void TProgrammingCommands::AddUploadEntry(const QString& path, const QString& suffix) {
    const QFileInfo fi(path);
    const QString text = fi.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                         QStringLiteral("  ") + fi.fileName() + suffix;
    const TModuleInfo& m = ModuleInfo;
    // The module's identity is taken from ModuleInfo at this moment, so the entry must be added
    // while that still describes the module just written.
    OutputLogs().AddUploadLog(text,
                              TUploadModule{GetModuleTypeName(SetupIDE.TypeModule, m.MType, true, m.KRM),
                                            m.OS_B, m.OS, m.OS_Build, m.ID});
}

// The report of a marker that ended a run; false for a marker that is not one of the run's.
bool TProgrammingCommands::HandleMarker(const EProgMarker& e, bool autoUploadBreakOnly) {
    static const QString band =
        Red(QStringLiteral("Selected RF band does not correspond to connected TR module"));
    static const QString bandTitle = QStringLiteral("Error changing RF band");
    // A break adds no line or box here, but it needs its own branch: the final else would return
    // false and skip EndProgMode.
    if (e.Is("Break")) {
    } else if (e.Is("Band_ERROR_433")) {
        AddLog(band);
        Error(QStringLiteral("RF band cannot be changed. RF band 433 MHz cannot be set to the connected TR "
                             "module\rsupporting bands 868/916 MHz bands, because TR modules supporting 433 "
                             "MHz and\r868/916 MHz bands are different in terms of their hardware."),
              320, bandTitle);
        AddLog(kUploadingAborted);
    } else if (e.Is("Band_ERROR_868")) {
        AddLog(band);
        Error(QStringLiteral("RF band cannot be changed. RF band 868/916 MHz cannot be set to the connected "
                             "TR module\rsupporting bands 433 MHz bands, because TR modules supporting 433 "
                             "MHz and\r868/916 MHz bands are different in terms of their hardware."),
              320, bandTitle);
        AddLog(kUploadingAborted);
    } else if (e.Is("LOAD_ERROR")) {
        AddLog(Red(QStringLiteral("TR configuration uploaded error")));
        // If the programmer itself is gone, the box names that as the cause instead of the text
        // given here.
        LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR configuration uploaded error."));
    } else if (e.Is("Memory Lic Flash error")) {
        AddLog(Red(QStringLiteral("Code memory (Extended Flash) out of valid range.")));
        Warning(QStringLiteral("  Code memory (Extended Flash) out of valid range."), 430);
        AddLog(kUploadingAborted);
    } else if (e.Is("Device info error")) {
        AddLog(kInfoReadError);
        LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR module information read error."), 320);
        AddLog(kUploadingAborted);
    } else if (e.Is("Upload break")) {
        // The configuration loading reported; the module is ended only when it entered programming
        // mode by itself.
        if (autoUploadBreakOnly && Project().FAutoUpload)
            FCommands.EndProgMode();
        return true;
    } else if (e.Is("SPI Mode Incompatible")) {
        AddLog(kUploadingAborted);
    } else if (e.Is("Function not supported")) {
        Warning(QStringLiteral("OS ") + ModuleInfo.OS +
                    QStringLiteral(" does not support uploading to external EEPROM."),
                320);
        AddLog(kUploadingAborted);
    } else {
        // Returns before EndProgMode, so for an unknown marker the caller has to end the run
        // itself.
        return false;
    }
    FCommands.EndProgMode();
    return true;
}

void TProgrammingCommands::ActionEnterProgExecute() {
    // Turns away a second start, including one that arrives through events served while another
    // command holds the device.
    if (Manual())
        return;
    const QString action = QStringLiteral("ActionEnterProg");
    TakeDevice(action, false);
    TProject& p = Project();
    // Set here directly because StartSteps is not used: this command neither locks the window nor
    // arms the break.
    p.FProg = true;
    AddLog(QStringLiteral("Command: Enter Programming Mode"));
    FHost.SetStatusImage(1);
    FDevice.SetStavLED(0);
    try {
        if (!FCommands.EnterProgMode(false)) {
            FHost.ShowModuleInfo(false);
            AddLog(kProgModeNotActivated);
            Error(ProgModeFailure(FDevice.LinkLost()), 380);
        } else if (!FHost.CheckFastSPIMode()) {
            FCommands.EndProgMode();
        } else if (!FHost.ShowModuleInfo(true)) {
            AddLog(kInfoReadError);
            LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR module information read error."), 320);
        } else {
            // Success leaves the module in programming mode, which is the point of the command, so
            // EndProgMode is not called.
            AddLog(ProgModeActivatedLine());
            FHost.SetStatusImage(3);
            // A wrong module type only brings a warning; the mode stays active.
            if (!ModuleMcuMatches())
                Warning(kB7, 480);
        }
    } catch (const EProgMarker&) {
    }
    // Reached from each branch above and after a caught marker. It is a shorter ReleaseDevice, as
    // there is no window lock or break to undo; without it Manual would stay set and the next call
    // would return at once.
    FHost.SetBusyCursor(false);
    FDevice.SetManual(false);
    FHost.ProgressDone();
    FHost.SetActionEnabled(action, FHost.DeviceReady());
    p.FProg = false;
}
