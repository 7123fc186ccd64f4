/*
 * Makes a TR module into a RAKT or RF programmer and back, and moves an active RAKT between its
 * programmer, service and scanner modes. A create or remove goes from Run through Course, which
 * enters programming mode, to CreatePart or RemovePart, and ends in Cleanup. The operation's value
 * picks its row of texts and flags in kOperations. The steps share the current project,
 * ModuleInfo, PluginData and HexData, each of which must be filled before a later step reads it.
 * Failures thrown inside Course are caught in Run, so the cleanup follows them as well.
 */
#include "tools/servicetool/servicetoolcommands.h"

#include "common/displaynames.h"
#include "common/messagesink.h"
#include "common/sound.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/devicecommands.h"
#include "device/programmingcommands.h"
#include "device/programmingtexts.h"
#include "image/hexdata.h"
#include "image/plugindata.h"
#include "logs/outputlogs.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace progtext;

namespace {

// The log lines of one operation (the red ones without their colour).
struct TOperationTexts {
    const char* Action;
    const char* Start;
    // Logged when the module or its plug-in file turns out not to fit, before anything is written.
    const char* Abort;
    const char* Success;
    const char* Error;
    // Used both when programming mode cannot be entered and when a TToolFailure ends the course.
    const char* ProgModeFailure;
    // True for uploading a plug-in, false for erasing one. It also decides whether Run looks for
    // plug-in files.
    bool Create;
    // Selects which group of actions Cleanup sets again, and for a create whether all RAKT files
    // are required.
    bool RAKT;
};

// Indexed directly by TToolOperation, so the rows must stay in the order of that enumeration.
const TOperationTexts kOperations[] = {
    {"ActionRAKTcreate", "RAKT service creating started ....", "RAKT creating aborted",
     "RAKT service creating", "RAKT service creating error", "RAKT creating aborted", true, true},
    {"ActionRAKTremove", "RAKT service removing started ....", "RAKT removing aborted", "RAKT removing",
     "RAKT removing error", "Remove RAKT aborted", false, true},
    {"ActionRFProgrammerCreateLT", "RF Programmer creating started ....", "RF Programmer creating aborted",
     "RF Programmer creating", "RF Programmer creating error", "RF Programmer creating aborted", true, false},
    {"ActionRFProgrammerCreateSD", "RF Programmer creating started ....", "RF Programmer creating aborted",
     "RF Programmer creating", "RF Programmer creating error", "RF Programmer creating aborted", true, false},
    {"ActionRFProgrammerRemove", "RF Programmer removing started ....", "RF Programmer removing aborted",
     "RF Programmer removing", "RF Programmer removing error", "Remove RF Programmer aborted", false, false},
};

// The RAKT plug-ins in the order their presence is tested.
const char* const kRAKTFiles[] = {"Plug-ins/PGIN-RAKT.orva", "Plug-ins/PGIN-RAKTII.orva",
                                  "Plug-ins/PGIN-RAKTIII.orva", "Plug-ins/PGIN-RAKTV.orva"};
const char* const kRFProgLiteFile = "Plug-ins/PGIN-RFPGMPK-LITE.orva";
const char* const kRFProgStandardFile = "Plug-ins/PGIN-RFPGMPK-STANDARD.orva";

QString Text(const char* s) {
    return QString::fromLatin1(s);
}

QString OnOff(bool on) {
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

QString Band(uint8_t band) {
    return RFBandToStr(band, true);
}

// Thrown inside a plug-in operation; the operation reports it itself.
struct TToolFailure {
    // Run shows a box only for DeviceInfoError; the other kind gets just the log line of the
    // failed operation.
    enum { SPIModeIncompatible, DeviceInfoError } Kind;
};

// Only the Yes button goes on: Escape and the title bar close the box without an answer, and the
// operations behind these questions erase the module's Flash.
bool Yes(const QString& question) {
    return InfoShow(0, mtConfirmation, question, cbYesNo, 400, 1) == mrBoxFirst;
}

} // namespace

TServiceToolCommands::TServiceToolCommands(TmyUSBDevice& device, TDeviceCommands& commands,
                                           TProgrammingHost& programming, TServiceToolHost& host)
    : ProgramFolder(QCoreApplication::applicationDirPath()), FDevice(device), FCommands(commands),
      FProgramming(programming), FHost(host) {}

TProject& TServiceToolCommands::Project() const {
    // There is no null test here: CurrentProject must be set before any method that calls this.
    return *CurrentProject;
}

QString TServiceToolCommands::PluginPath(const QString& file) const {
    return ProgramFolder + u'/' + file;
}

// Picks the plug-in by OS version: below 0x37 the first, 0x37 to 0x3F the second, exactly 0x40 the
// third, from 0x42 the last. Version 0x41 has none and gives an empty name, which CreatePart must
// test before building a path. So 0x38 gives PGIN-RAKTII.
QString TServiceToolCommands::RAKTPluginFile(uint8_t osB) {
    if (osB < 0x37)
        return Text(kRAKTFiles[0]);
    if (osB <= 0x3F)
        return Text(kRAKTFiles[1]);
    if (osB == 0x40)
        return Text(kRAKTFiles[2]);
    if (osB == 0x41)
        return QString();
    return Text(kRAKTFiles[3]);
}

// RF programming goes off before the tool changes: the programmer's parameters must not follow
// packets meant for another mode or another module.
void TServiceToolCommands::SwitchRFProgrammingOff() {
    TProject& p = Project();
    p.RFProgrammer.Active = false;
    FHost.RFProgrammingChanged();
    p.Modifi();
}

// Switches the tool to mode 1 (RF programmer), 2 (service mode) or 3 (scanner). It first winds up
// the mode being left, then posts the switch, and last brings log and views in line with what the
// tool reports. adoptToolBand decides whether a band conflict is settled silently or in the
// programmer setup.
void TServiceToolCommands::SetRAKTMode(uint8_t mode, bool adoptToolBand) {
    TProject& p = Project();
    p.FViewInfoConnectRAKT = false;
    // Up to the assignment further down RAKT.Mode still holds the old mode, which is what has to
    // be wound up here. Moving that assignment ahead of this test would stop the wrong mode.
    if (p.RAKT.Mode == 1) {
        SwitchRFProgrammingOff();
        FHost.ShowRFProgrammerPanel(true);
        FProgramming.SetActionEnabled(QStringLiteral("ActionRFProgrammerRemove"), false);
        FProgramming.SetActionEnabled(QStringLiteral("ActionEndProg"), false);
        FHost.SetBandListsEnabled(true);
    } else if (p.RAKT.Mode == 3 && p.RAKT.RFScanner.Run) {
        p.RAKT.RFScanner.Run = false;
        FHost.ScannerStopped();
    }
    // The session runs through the tool's service mode: another mode ends it, and every view of it
    // goes back to USB mode (left as it was, Disconnect would be disabled with the session held).
    if (mode != 2 && FDevice.KSM()) {
        FHost.UpdateDeviceActions(true, false);
        FHost.SetKSMActive(false);
        FDevice.SetKSM(false);
        AddLog(QStringLiteral("KRO Service Mode: KSM disconnect"));
    }
    // The posted command has no argument, so the new mode must stand in the project before
    // PostAndWait.
    p.RAKT.Mode = mode;
    FProgramming.SetBusyCursor(true);
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
    FDevice.PostAndWait(CmdSetRAKTmode);
    FHost.SetCheckModePanelEnabled(true);
    // The switch went to no tool when the programmer itself is gone: nothing is connected.
    if (FDevice.LinkLost()) {
        // This early return skips the end of the method, so the cursor and the manual state are
        // put back here.
        FProgramming.SetBusyCursor(false);
        FDevice.SetManual(false);
        return;
    }

    const QString toolVersion = ByteVersionToStr(p.RAKT.Version);
    if (mode == 1) {
        TRFProgrammer& rf = p.RFProgrammer;
        // Compared only after the switch, when the tool's own band is known. The programmer's
        // parameters have to follow the hardware, as its band cannot be chosen here.
        if (p.RAKT.HWBand != rf.Band) {
            InfoShow(0, mtWarning,
                     QStringLiteral("RF band conflict.\rTR module: ") + Band(p.RAKT.HWBand) +
                         QStringLiteral(", RF Programmer Parameters: ") + Band(rf.Band) +
                         QStringLiteral("\rRF Programmer Parameters will be changed to ") +
                         Band(p.RAKT.HWBand) + u'.',
                     cbOK, 380, 0);
            if (adoptToolBand)
                rf.Band = p.RAKT.HWBand;
            else
                FHost.ShowRFProgrammerSetup(p.RAKT.HWBand);
        }
        // Block holds back the connection line and the programmer's actions. The two other modes
        // clear it further down, so the next change to mode 1 can report again.
        if (!rf.Block) {
            FHost.SetViewRFProgrammerProperties(2);
            QString line = QStringLiteral("RAKT - RF Programmer connected: <B>Version ") + toolVersion +
                           QStringLiteral(", <FONT color=\"#00AA00\">[Band: ") + Band(rf.Band) +
                           QStringLiteral(", Channel A: ") + QString::number(rf.ChannelA);
            if (rf.DualChannel)
                line += QStringLiteral(", Channel B: ") + QString::number(rf.ChannelB);
            line += QStringLiteral(", Power: ") + QString::number(rf.Power) +
                    QStringLiteral(", Packet repeat count: ") + QString::number(rf.RepeatCount) +
                    QStringLiteral(", Silent mode: ") + OnOff(rf.SystemPacket) +
                    QStringLiteral(", LP mode: ") + OnOff(rf.LPMode) + QStringLiteral("]</B></FONT>");
            AddLog(line);
            FHost.SetRAKTConnected(true);
            FHost.UpdateRFProgActions(true);
        }
        FHost.SetViewKSMProperties();
        FHost.SetViewScannerProperties();
    } else {
        const QString band = QStringLiteral(", <FONT color=\"#00AA00\">[Band: ") + Band(p.RAKT.HWBand);
        // Anything other than 1 and 2 is reported as the scanner, with the scanner's own version
        // in place of the RAKT's.
        if (mode == 2)
            AddLog(QStringLiteral("RAKT - KRO Service Mode connected: <B>Version ") + toolVersion + band +
                   QStringLiteral(", Channel: ") + QString::number(p.RAKT.KSM.Channel) +
                   QStringLiteral(", Sensitivity: ") + RFPowerToStr(p.RAKT.KSM.Sensitivity) +
                   QStringLiteral(", Power: ") + QString::number(p.RAKT.KSM.Power) +
                   QStringLiteral("]</B></FONT>"));
        else
            AddLog(QStringLiteral("RAKT - RF Scanner connected: <B>Version ") +
                   ByteVersionToStr(p.RAKT.RFScanner.Version) + band + QStringLiteral("]</B></FONT>"));
        p.RFProgrammer.Block = false;
        FHost.UpdateRFProgActions(false);
        FHost.SetViewKSMProperties();
        FHost.SetViewRFProgrammerProperties(1);
        FHost.SetViewScannerProperties();
    }
    // Reads the mode from the project instead of the parameter, because the switch itself can
    // change it.
    FHost.ShowRAKTMode(p.RAKT.Mode);
    FProgramming.SetBusyCursor(false);
    FDevice.SetManual(false);
    FHost.FocusStatusBar();
}

// Runs one create or remove from the file check to the cleanup. A device in manual state is in use
// by another operation, so the call is then ignored.
void TServiceToolCommands::Run(TToolOperation op) {
    if (FDevice.Manual() || !CurrentProject)
        return;
    const TOperationTexts& t = kOperations[op];
    if (t.Create) {
        QStringList files;
        // All four RAKT files are required, because the module's OS version, which picks one of
        // them, is read only later in programming mode. An RF programmer needs just its own file.
        if (t.RAKT)
            for (const char* f : kRAKTFiles)
                files << Text(f);
        else
            files << Text(op == opRFProgLiteCreate ? kRFProgLiteFile : kRFProgStandardFile);
        for (const QString& f : files) {
            if (!QFileInfo(PluginPath(f)).isFile()) {
                // The plug-ins come from the modules' maker, not with this program: the box says
                // where the file belongs.
                InfoShow(0, mtError,
                         QStringLiteral("Plugin file ") + PluginPath(f) +
                             QStringLiteral("\r\n does not exist.\rCopy it into the folder \"") +
                             QDir::toNativeSeparators(QFileInfo(PluginPath(f)).absolutePath()) +
                             QStringLiteral("\" and try again."),
                         cbClose, 400, 2);
                return;
            }
        }
    }
    TProject& p = Project();
    // From here on the action, the cursor, the manual state and FProg are changed, and Cleanup is
    // what sets them again. A return added between here and its call would leave the device held.
    FProgramming.SetActionEnabled(Text(t.Action), false);
    FProgramming.SetBusyCursor(true);
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
    p.FProg = true;
    FProgramming.ExitDebugState();
    AddLog(Text(t.Start));
    FProgramming.SetStatusImage(t.Create ? 1 : 3);
    FDevice.SetStavLED(0);
    // Done before programming mode is entered, so that no packet of the operation is sent with the
    // programmer's parameters.
    SwitchRFProgrammingOff();
    if (p.RAKT.Active)
        p.FViewInfoConnectRAKT = false;
    // An SPI test would keep using the module, so the terminal leaves that mode; otherwise only a
    // repeated sending has to stop.
    if (p.Terminal.Mode == mSPItest)
        FProgramming.SetTerminalMode(1);
    else
        FProgramming.StopTermRepeat();
    try {
        Course(op);
    } catch (const TToolFailure& f) {
        if (f.Kind == TToolFailure::DeviceInfoError) {
            AddLog(kInfoReadError);
            LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR module information read error."), 320);
        }
        AddLog(Red(Text(t.ProgModeFailure)));
        // The exception skipped the EndProgMode at the end of Course, so programming mode is left
        // here.
        FCommands.EndProgMode();
    }
    Cleanup(op);
}

// Steps 6 to 11 of an operation; false when it ended before its own part.
bool TServiceToolCommands::Course(TToolOperation op) {
    // False means that programming mode was not entered. Once it was, the result is true even if
    // the user declined or the upload failed, since those cases are reported by the parts
    // themselves.
    const TOperationTexts& t = kOperations[op];
    TProject& p = Project();
    // From RAKT version 0x12 the tool gets its own removal command, which must go out before the
    // module enters programming mode.
    if (op == opRAKTRemove && p.RAKT.Version >= 0x12)
        FDevice.PostAndWait(CmdRemoveRAKT);
    if (!FCommands.EnterProgMode(false)) {
        FProgramming.ShowModuleInfo(false);
        AddLog(Red(Text(t.ProgModeFailure)));
        AddLog(kProgModeNotActivated);
        Error(ProgModeFailure(FDevice.LinkLost()), 380);
        if (t.Create)
            FCommands.EndProgMode();
        return false;
    }
    if (!FProgramming.CheckFastSPIMode())
        throw TToolFailure{TToolFailure::SPIModeIncompatible};
    // Removing RAKT does not ask for the module information; the other four operations cannot go
    // on without it, as they choose and check by OS version and MCU.
    if (op != opRAKTRemove && !FProgramming.ShowModuleInfo(true))
        throw TToolFailure{TToolFailure::DeviceInfoError};
    AddLog(TProgrammingCommands::ProgModeActivatedLine());
    FProgramming.SetStatusImage(3);
    if (t.Create)
        CreatePart(op);
    else
        RemovePart(op);
    // Both parts return here on success, refusal and error alike, so programming mode is left once
    // for all of them.
    FCommands.EndProgMode();
    if (!t.Create)
        FHost.SetViewRFProgrammerProperties(1);
    return true;
}

// Goes from checks to action: choose the file, compare it with the module, load it, check the
// module type, read the band, ask, upload. The upload comes after the question, so every earlier
// return leaves the module's program as it was.
bool TServiceToolCommands::CreatePart(TToolOperation op) {
    const TOperationTexts& t = kOperations[op];
    const TModuleInfo& m = ModuleInfo;
    QString file;
    if (op == opRAKTCreate) {
        file = RAKTPluginFile(m.OS_B);
        if (file.isEmpty()) {
            Warning(
                QStringLiteral("Not supported ORVA OS version (4.01D). RAKT can not be created.\rUse a TR "
                               "module with a different ORVA OS version than 4.01D."),
                350);
            return false;
        }
    } else {
        file = Text(op == opRFProgLiteCreate ? kRFProgLiteFile : kRFProgStandardFile);
    }
    const QString path = PluginPath(file);
    const int check = CheckPluginFile(path, TPluginTarget{m.MType, m.OS_B, m.OS_Build});
    // 0 means that the file is meant for another module. The advice at the end of the text depends
    // on the case: from OS 0x37 a refused RF programmer file points the user to RAKT.
    if (check == 0) {
        const QString tail = op == opRAKTCreate ? QStringLiteral("Can not be uploaded.")
                             : m.OS_B < 0x37    ? QStringLiteral("It cannot be uploaded.")
                                                : QStringLiteral("Use RAKT as a RF programmer.");
        Warning(QStringLiteral("File \"") + path +
                    QStringLiteral("\"\ris not intended for connected TR module.\r") + tail,
                380);
        AddLog(Red(Text(t.Abort)));
        return false;
    }
    // Any remaining result other than 1 ends the operation without a further message from here.
    if (check != 1)
        return false;
    // The whole file is read and checked here, before the upload clears anything in the module.
    if (!LoadPluginPackets(path))
        return false;
    const int type = Project().FModuleType;
    // The index is tested against both ends before it is used, because FModuleType can be negative
    // or beyond the list. The type chosen in the project must have the same MCU as the connected
    // module.
    const bool typeMatches =
        type >= 0 && type < SetupIDE.TypeModule.size() && SetupIDE.TypeModule[type].Procesor.PIC == m.MCU;
    if (!typeMatches || m.MCU != PIC16LF1938 || m.OS_B < 0x32) {
        Warning(kB7, 480);
        AddLog(Red(Text(t.Abort)));
        return false;
    }
    QString band;
    // The band is read only for the two questions that name it; the LITE question does not, so
    // that operation skips the read.
    if (op != opRFProgLiteCreate) {
        FDevice.PostAndWait(CmdGetEEINITPHY);
        if (FDevice.ResultLoad() != LOAD_OK)
            throw TToolFailure{TToolFailure::DeviceInfoError};
        // The two lowest bits hold the band: a byte of 0x16 gives 2. ResultB is used only after
        // the load result has been found good.
        band = Band(FDevice.ResultB() & 3);
    }
    QString question;
    if (op == opRAKTCreate) {
        // Tested from the highest version down, with the same limits as RAKTPluginFile, so text
        // and file agree: 0x38 names 3.07D - 3.09D. 0x41 was refused above and cannot get here. A
        // change of the limits has to be made in both places.
        const QString os = m.OS_B >= 0x42   ? QStringLiteral(" and OS version 4.02D or higher?")
                           : m.OS_B == 0x40 ? QStringLiteral(" and OS version 4.00D?")
                           : m.OS_B >= 0x37 ? QStringLiteral(" and OS version 3.07D - 3.09D?")
                                            : QStringLiteral(" and OS version 3.06D or lower?");
        question = QStringLiteral("Are you sure to create RAKT service \rfor RF Band ") + band + os;
    } else if (op == opRFProgStandardCreate) {
        question = QStringLiteral("Are you sure to create RF Programmer \rfor RF Band ") + band + u'?';
    } else {
        question = QStringLiteral("Are you sure to create RF Programmer?");
    }
    if (!Yes(question))
        return false;
    FProgramming.ProgressText(QString());
    // The length of the bar is the packet count that LoadPluginPackets has left in PluginData.
    FProgramming.ProgressBar(PluginData.pluginPacket);
    // Set only after the user has agreed and just before LoadPlugin, which is the step it is meant
    // for.
    if (op == opRAKTCreate)
        FDevice.SetClearModeRAKT(true);
    // Any result other than LOAD_OK is logged as an error, while RemovePart below tells its
    // results apart.
    if (FCommands.LoadPlugin() == LOAD_OK) {
        AddLog(Text(t.Success) + kOk);
        if (SetupIDE.Sound.UploadBeep)
            PlayWav(wUPLOAD, SetupIDE.Sound);
        return true;
    }
    AddLog(Red(Text(t.Error)));
    return false;
}

// Removes a tool by loading an erasing image in place of its program, so the ordinary application
// upload does the work and its result is the result of the removal.
void TServiceToolCommands::RemovePart(TToolOperation op) {
    const TOperationTexts& t = kOperations[op];
    const TModuleInfo& m = ModuleInfo;
    const int type = Project().FModuleType;
    // The range tests stand first, so a type outside the list never indexes TypeModule.
    if (type < 0 || type >= SetupIDE.TypeModule.size() || SetupIDE.TypeModule[type].Procesor.PIC != m.MCU) {
        Warning(kB7, 480);
        AddLog(Red(Text(t.Abort)));
        return;
    }
    if (!Yes(op == opRAKTRemove ? QStringLiteral("Are you sure to remove RAKT service?")
                                : QStringLiteral("Are you sure to remove RF Programmer?")))
        return;
    // Has to come before the progress bar and LoadApp, which both work from the data it prepares
    // in HexData.
    PrepareEraseFlash();
    // Needs the project's option, this MCU and at least OS 0x32. Here it only selects the log
    // lines; with OS 0x31 the log says disabled even if the option is on.
    const bool verification = Project().FFLASHVerification && m.MCU == PIC16LF1938 && m.OS_B >= 0x32;
    AddLog(verification ? QStringLiteral("Flash verification enabled")
                        : QStringLiteral("Flash verification disabled"));
    FProgramming.ProgressText(QString());
    FProgramming.ProgressBar(HexData.countAppPacket);
    switch (FCommands.LoadApp()) {
    case LOAD_OK:
        AddLog(Text(t.Success) + kOk);
        if (verification)
            AddLog(QStringLiteral("Flash verification") + kOk);
        if (SetupIDE.Sound.UploadBeep)
            PlayWav(wUPLOAD, SetupIDE.Sound);
        break;
    case LOAD_ERROR:
        AddLog(Red(Text(t.Error)));
        break;
    // A failed verification is kept apart from a failed upload: the data was sent, but the Flash
    // did not match, so the user gets a box as well as the log line.
    case LOAD_CRC_ERROR:
        AddLog(Red(QStringLiteral("Flash verification error")));
        Error(kB12, 300, kB12Title);
        break;
    // A break writes no line here, neither success nor error.
    case LOAD_BREAK:
        break;
    }
}

// Last step of every operation that got past Run's file check, whatever its outcome. It releases
// the device and sets the actions of the tool's own group.
void TServiceToolCommands::Cleanup(TToolOperation op) {
    const TOperationTexts& t = kOperations[op];
    TProject& p = Project();
    FProgramming.SetBusyCursor(false);
    FDevice.SetManual(false);
    FProgramming.ProgressText(QString());
    // Asked once, after the manual state has ended, so both create actions get the same answer.
    const bool ready = FProgramming.DeviceReady();
    if (t.RAKT) {
        FProgramming.SetActionEnabled(QStringLiteral("ActionRAKTcreate"), ready);
        FProgramming.SetActionEnabled(QStringLiteral("ActionRAKTCreateRFProgrammer"), ready);
        FProgramming.SetActionEnabled(QStringLiteral("ActionRAKTremove"), false);
    } else {
        FProgramming.SetActionEnabled(QStringLiteral("ActionRFProgrammerCreateLT"), ready);
        FProgramming.SetActionEnabled(QStringLiteral("ActionRFProgrammerCreateSD"), ready);
        FProgramming.SetActionEnabled(QStringLiteral("ActionRFProgrammerRemove"), false);
    }
    if (p.FClearDebugUpload)
        FProgramming.SetupDebugBuffers();
    p.FProg = false;
    // After a removal the block on RAKT is lifted, so that a tool created later is not held back
    // by it.
    if (op == opRAKTRemove)
        p.RAKT.Block = false;
    if (!t.Create && FHost.USBDeviceConnected())
        FHost.UpdateDeviceActions(true, false);
}

void TServiceToolCommands::ActionRFProgExecute(bool checked) {
    if (FDevice.Manual() || !CurrentProject)
        return;
    TProject& p = Project();
    p.RFProgrammer.Active = checked;
    FHost.RFProgrammingChanged();
    p.Modifi();
    // With false a band conflict opens the programmer setup, so the user settles it instead of
    // having the tool's band taken over.
    if (p.RAKT.Active)
        SetRAKTMode(1, false);
}

// Sends the programmer's parameters, if it is in use, and then ends programming mode. The device
// stays in manual state until the closing pause is over.
void TServiceToolCommands::ActionEndProgExecute() {
    if (FDevice.Manual() || !CurrentProject)
        return;
    TProject& p = Project();
    FProgramming.SetBusyCursor(true);
    FProgramming.ProcessMessages();
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
    const TRFProgrammer& rf = p.RFProgrammer;
    // Version 0 means that no programmer has reported itself, so there is nothing to receive the
    // parameters. They must go out before EndProgMode, while the mode they belong to is still on.
    if (rf.Active && rf.Version != 0) {
        FCommands.SetRFProgMode();
        QString line = QStringLiteral("Command: Set ") +
                       (p.RAKT.Active ? QStringLiteral("RAKT - ") : QString()) +
                       QStringLiteral("RF Programmer [Band: ") + Band(rf.Band) +
                       QStringLiteral(", Channel A: ") + QString::number(rf.ChannelA);
        if (rf.DualChannel)
            line += QStringLiteral(", Channel B: ") + QString::number(rf.ChannelB);
        line += QStringLiteral(", Power: ") + QString::number(rf.Power) +
                QStringLiteral(", Packet repeat count: ") + QString::number(rf.RepeatCount) +
                QStringLiteral(", Silent mode: ") + OnOff(rf.SystemPacket) + QStringLiteral(", LP mode: ") +
                OnOff(rf.LPMode) + u']';
        AddLog(line);
    }
    FCommands.EndProgMode();
    AddLog(QStringLiteral("Command: End RF programming Mode"));
    if (rf.Active)
        p.FViewInfoConnectRFProg = false;
    if (p.RAKT.Active)
        p.FViewInfoConnectRAKT = false;
    // The programmer needs a moment before the device check asks it again.
    const int64_t end = Clock().NowMs() + 200;
    // Messages are served in steps of 10 ms, so the window stays alive during the pause.
    while (Clock().NowMs() < end) {
        FProgramming.ProcessMessages();
        Clock().SleepMs(10);
    }
    FProgramming.SetBusyCursor(false);
    FDevice.SetManual(false);
}

// Toggles the scanner. From another mode the tool is switched to mode 3 first, so one click both
// connects and starts it.
void TServiceToolCommands::ActionScannerRunStopExecute() {
    if (!CurrentProject)
        return;
    TProject& p = Project();
    if (p.RAKT.Mode != 3) {
        FProgramming.SetBusyCursor(true);
        FDevice.SetManual(true);
        FDevice.WaitCheckInactive();
        SetRAKTMode(3, false);
        if (!p.RAKT.Active)
            FProgramming.ProgressText(QString());
        // SetRAKTMode has ended the manual state on its way out, so it is raised again while a
        // check begun since then runs to its end.
        FDevice.SetManual(true);
        FDevice.WaitCheckInactive();
        FDevice.SetManual(false);
        FProgramming.SetBusyCursor(false);
    }
    TRFScanner& s = p.RAKT.RFScanner;
    // Flipped before SetScannerMode, which gets no argument and so has to find the wanted state in
    // the project. The host hears of a start before the command and of a stop after it, so its
    // scanning state covers both commands.
    s.Run = !s.Run;
    if (s.Run)
        FHost.ScannerStarted();
    FCommands.SetScannerMode();
    if (!s.Run)
        FHost.ScannerStopped();
}

void TServiceToolCommands::ActionScannerSetChannelExecute(int channelMin, int channelMax) {
    if (!CurrentProject)
        return;
    TProject& p = Project();
    TRFScanner& s = p.RAKT.RFScanner;
    // Remembered because Run is cleared below while the limits change, and the restart depends on
    // the state before that.
    const bool running = s.Run;
    // The scanner is stopped first, so that it does not run on while its limits are being
    // replaced. Outside mode 3 there is no scanner to stop.
    if (p.RAKT.Mode == 3 && running) {
        s.Run = false;
        FCommands.SetScannerMode();
    }
    s.RFChannelMin = uint8_t(std::clamp(channelMin, 0, 255));
    // The upper limit is raised to the lower one before it is clamped, so the range is never
    // reversed: 80 and 20 give 80 to 80. Clamping comes before the cast, so 300 becomes 255
    // instead of wrapping to 44.
    s.RFChannelMax = uint8_t(std::clamp(std::max(channelMax, channelMin), 0, 255));
    p.Modifi();
    FHost.ScannerChannelsSet(running);
    if (running) {
        // A second command starts the scan again with the new limits; a scanner that was idle
        // stays idle and only keeps the values.
        s.Run = true;
        FCommands.SetScannerMode();
    }
}
