/*
 * Moves the TR configuration between the editor and a module when Upload or Download is clicked. A
 * click handler marks the project and the device as busy, picks a route and then restores the
 * buttons, cursor and flags. The network route goes first when MeshKRO.ConfigLoaded is set, then
 * service mode, and otherwise programming mode over the direct link. The routes share the images
 * in SetupIDE.Config. Direct routes raise failures as EProgMarker, which ReportMarker turns into
 * log lines and messages; an ENetworkError passes up to the click handler.
 */
#include "tools/trconfig/configtransfer.h"

#include "common/configimage.h"
#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/moduleinfo.h"
#include "common/protocolconstants.h"
#include "common/sound.h"
#include "common/texthelpers.h"
#include "device/devicecommands.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/programmingcommands.h"
#include "device/programmingtexts.h"
#include "device/rfprogrammerannounce.h"
#include "logs/outputlogs.h"
#include "network/configuploadrows.h"
#include "network/coordinatorcheck.h"
#include "network/krorequest.h"
#include "network/meshkro.h"
#include "network/networkerror.h"
#include "network/networkhost.h"
#include "network/nodeaddressing.h"
#include "platform/clock.h"
#include "state/project.h"
#include "state/setupide.h"
#include "tools/trconfig/configtransferhost.h"
#include "tools/trconfig/nodeconfigupload.h"
#include "tools/trconfig/trconfigfiles.h"

#include <QFileInfo>

#include <cstring>

using namespace progtext;

namespace {

// Set from outside and not deleted here, so the owner has to keep the object alive while it is
// registered.
TConfigTransfer* gTransfer = nullptr;

const QString kDownloadingAborted = QStringLiteral("<FONT color=\"#D20000\">Downloading aborted</FONT>");

// Without a project the answer is false, so the secrets are then left out. The mask drops bit 7 of
// the low byte before the comparison.
bool ProtocolV3() {
    return CurrentProject && (CurrentProject->Terminal.KROVersion & 0xFF7F) >= 0x0300;
}

// Needs an open project, because the pointer is not tested here. Both click handlers test it
// before they start a route.
TProject& Project() {
    return *CurrentProject;
}

void UploadSound() {
    if (SetupIDE.Sound.UploadBeep)
        PlayWav(wUPLOAD, SetupIDE.Sound);
}

// The names passed in begin with a space, so an empty password reads "Set default Access
// password". The log tells only whether the default was set, not the secret itself.
QString SecretLine(const QString& lead, const TPWDByte& password, const char* what) {
    return lead + QStringLiteral("Set ") +
           (IsPasswordEmpty(password) ? QStringLiteral("default") : QString()) + QString::fromLatin1(what) +
           kOk;
}

// The module's images as a service-mode or network read left them.
void TakeModuleImages() {
    // The read fills the KSM copies, while the editor's work uses DataF and DataE. UploadKSM
    // copies in the opposite direction before it writes.
    TConfig& c = SetupIDE.Config;
    c.DataF = c.KSMDataF;
    c.DataE = c.KSMDataE;
}

} // namespace

TConfigTransfer* ConfigTransfer() {
    return gTransfer;
}

void SetConfigTransfer(TConfigTransfer* transfer) {
    gTransfer = transfer;
}

TConfigTransfer::TConfigTransfer(TmyUSBDevice& device, TDeviceCommands& commands, TProgrammingHost& host,
                                 TProgModeHost& progHost, TConfigMainHost& main)
    : FDevice(device), FCommands(commands), FHost(host), FProg(progHost), FMain(main) {}

// Waits while messages are still processed, so the window stays responsive and other handlers can
// run during the wait. A duration of zero returns without processing a message.
void TConfigTransfer::Pump(int ms) {
    const int64_t until = Clock().NowMs() + ms;
    while (Clock().NowMs() < until) {
        FHost.ProcessMessages();
        Clock().SleepMs(1);
    }
}

// Service mode and UDP count as ready without a further test, a COM link needs its connection, and
// the remaining interfaces depend on the device state. The click handlers use the answer to decide
// whether their button comes back.
bool TConfigTransfer::ButtonsReady() const {
    const TDeviceInterface iface = FDevice.DeviceInterface();
    if (FDevice.KSM() || iface == iUDP)
        return true;
    if (iface == iCOM)
        return FMain.ComConnected();
    return FHost.DeviceReady();
}

void TConfigTransfer::StartLines(const QString& line) {
    AddLog(line);
    FHost.SetStatusImage(1);
    FDevice.SetStavLED(0);
    if (Project().Terminal.Mode == mSPItest)
        FHost.SetTerminalMode(1);
    else
        FHost.StopTermRepeat();
}

// ---- the RF programmer's bookkeeping when programming mode was entered

void TConfigTransfer::Announce(uint8_t band) {
    const TRFProgrammer& rf = Project().RFProgrammer;
    // Decided before the announcement because rf refers to the live record. With band 1 detected
    // and band 0 in the project, the dialog is expected even if ConnectRFProg is off.
    const bool dialog = SetupIDE.ConnectRFProg || band != rf.Band;
    AnnounceRFProgrammer(FProg, band);
    // Block is read again after the announcement, since the answer given there decides it. The
    // marker leads to the end of programming mode without a second message.
    if (dialog && Project().RFProgrammer.Block)
        throw EProgMarker("Conflict parameters RFPGM");
    // Without a dialog nothing holds the user's attention, so the announcement gets 800 ms with
    // messages running before the command goes on.
    if (!dialog)
        Pump(800);
}

// Brings the project's record in line with what entering programming mode detected: a RAKT, a
// plain RF programmer or none. The FViewInfo flags make the log tell a change once instead of at
// each entry. Announce can throw, and the steps after it are then skipped.
void TConfigTransfer::RegisterRFProgrammer(bool rfDetect) {
    TProject& p = Project();
    if (rfDetect && p.RAKT.Active) {
        p.FRAKTStatus = true;
        p.FViewInfoDisConnectRAKT = true;
        if (p.FViewInfoConnectRAKT) {
            // Cleared before Announce, which can throw, so a conflict does not make the next entry
            // announce the same RAKT again.
            p.FViewInfoConnectRAKT = false;
            Announce(p.RAKT.HWBand);
            AddLog(RFProgrammerParameterLine(QStringLiteral("RAKT - RF Programmer connected: <B>Version "),
                                             ByteVersionToStr(p.RAKT.Version)));
        }
        FProg.SetRAKTConnected(true);
        FProg.UpdateRFProgActions(true);
        FProg.SetRFProgActive(true);
        return;
    }
    if (rfDetect) {
        p.FRFProgramingStatus = true;
        p.FViewInfoDisConnectRFProg = true;
        // Must be cleared before Announce, which tests Block afterwards; a value left from an
        // earlier conflict would abort this command too.
        p.RFProgrammer.Block = false;
        if (!p.RFProgrammer.Active) {
            // Set before the announcement, so that it is made once per connection: the flag stays
            // until an entry finds no programmer and clears it.
            p.RFProgrammer.Active = true;
            // Version 0 is treated as the Lite type: it gets a plain information box and no band
            // comparison, so it cannot raise the conflict here.
            if (p.RFProgrammer.Version != 0) {
                Announce(p.RFProgrammer.HWBand);
                AddLog(
                    RFProgrammerParameterLine(QStringLiteral("RF Programmer connected: <B>Version Standard "),
                                              ByteVersionToStr(p.RFProgrammer.Version)));
            } else {
                InfoShow(5, mtInformation, QStringLiteral("RF Programmer connected."), cbOK, 300, 3);
                AddLog(QStringLiteral("RF Programmer connected: <B>Version: Lite 1.02"));
            }
        }
        FProg.SetRFProgActive(true);
        p.FViewInfoConnectRFProg = true;
        p.FViewInfoDisConnectRFProg = true;
        return;
    }
    // The flag is set while a programmer is present and cleared just below, so repeated entries
    // without one log the disconnection only once.
    if (p.FViewInfoDisConnectRFProg)
        AddLog(Red(QStringLiteral("RF Programmer disconnected")));
    p.FRFProgramingStatus = false;
    p.FViewInfoConnectRFProg = true;
    p.FViewInfoDisConnectRFProg = false;
    // Kept before the flag is cleared, because it decides below whether the project counts as
    // modified.
    const bool wasActive = p.RFProgrammer.Active;
    p.RFProgrammer.Active = false;
    FMain.RFProgrammerGone();
    // Only a programmer that was in the project changes the project.
    if (wasActive)
        p.Modifi();
}

// Returns false only when programming mode was not entered. Failures after that point are thrown
// as EProgMarker, so a caller needs a handler that reports the marker and ends programming mode.
// On success ModuleInfo has been read and the RF programmer registered, which the callers' version
// checks rely on.
bool TConfigTransfer::EnterConfigProgMode(bool& rfDetect) {
    // Gives the caller a defined value even if entering the mode fails before detection.
    rfDetect = false;
    if (!FCommands.EnterProgMode2(rfDetect))
        return false;
    if (!FHost.CheckFastSPIMode())
        throw EProgMarker("SPI Mode Incompatible");
    if (!FHost.ShowModuleInfo(true))
        throw EProgMarker("Device info error");
    AddLog(TProgrammingCommands::ProgModeActivatedLine());
    RegisterRFProgrammer(rfDetect);
    FHost.SetStatusImage(3);
    return true;
}

// ---- Upload

QString TConfigTransfer::UploadLogName() const {
    const TConfigTransferHost& editor = ConfigTransferHost();
    const TConfig& c = SetupIDE.Config;
    QString name = editor.FileName();
    // "none" is the editor's name for a configuration without a file. An untouched one with both
    // flags set is logged as "default TR configuration (Access password) (User key)".
    if (name == QLatin1String("none"))
        name = editor.Modified() ? QStringLiteral("not saved TR configuration")
                                 : QStringLiteral("default TR configuration");
    if (c.DataE[0] == 1)
        name += QStringLiteral(" (Access password)");
    if (c.DataE[2] == 1)
        name += QStringLiteral(" (User key)");
    return name;
}

// Turns the marker text of a failed direct transfer into log lines and, where the user has not
// been told yet, a message box. The upload flag selects the wording. It does not end programming
// mode; the catch blocks do that after the call.
void TConfigTransfer::ReportMarker(const char* marker, bool upload) {
    const QString aborted = upload ? kUploadingAborted : kDownloadingAborted;
    // Wrapped into a marker again so that the branches can compare through Is.
    const EProgMarker e(marker);
    const QString bandTitle = QStringLiteral("Error changing RF band");
    if (e.Is("Band_ERROR_433") || e.Is("Band_ERROR_868")) {
        AddLog(Red(QStringLiteral("Selected RF band does not correspond to connected TR module")));
        AddLog(aborted);
        Error(
            e.Is("Band_ERROR_433")
                ? QStringLiteral(
                      "RF band cannot be changed. RF band 433 MHz cannot be set to the connected TR "
                      "module\rsupporting bands 868/916 MHz bands, because TR modules supporting "
                      "433 MHz and\r868/916 MHz bands are different in terms of their hardware.")
                : QStringLiteral("RF band cannot be changed. RF bands 868/916 MHz cannot be set to the "
                                 "connected TR module\rsupporting band 433 MHz bands, because TR modules "
                                 "supporting 433 MHz and\r868/916 MHz bands are different in terms of their "
                                 "hardware."),
            320, bandTitle);
    } else if (e.Is("LOAD_ERROR")) {
        // The load and checksum branches log only their own error line and leave out the "aborted"
        // line that most other branches add.
        if (upload) {
            AddLog(Red(QStringLiteral("TR configuration uploaded error")));
            LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR configuration uploaded error."));
        } else {
            AddLog(Red(QStringLiteral("TR configuration downloaded error")));
            LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR configuration download error."));
        }
    } else if (e.Is("LOAD_CRC_ERROR")) {
        AddLog(Red(QStringLiteral("Invalid configuration data")));
        LoadErrorBox(FDevice.LinkLost(), QStringLiteral("Invalid configuration data."));
    } else if (e.Is("Configuration error") || e.Is("Configuration error 1") ||
               e.Is("Configuration error 2")) {
        // The three markers share one branch and differ only in the text: no support at all,
        // module too old for version 3.0, or module too new for the older versions.
        const QString text =
            e.Is("Configuration error") ? QStringLiteral("Connected TR module does not support configuration")
            : e.Is("Configuration error 1")
                ? QStringLiteral("Connected TR module does not support configuration version 3.0 and higher")
                : QStringLiteral("Connected TR module supports only configuration version 3.0 and higher");
        AddLog(Red(text));
        Error(text + u'.', 320);
        AddLog(aborted);
    } else if (e.Is("Device info error")) {
        AddLog(kInfoReadError);
        LoadErrorBox(FDevice.LinkLost(), QStringLiteral("TR module information read error."), 320);
        AddLog(aborted);
    } else if (e.Is("RFconnect error")) {
        // During an upload this marker gives only the log line, without the box.
        if (!upload)
            InfoShow(0, mtWarning, QStringLiteral("  Operation not allowed if RF Programmer connected."),
                     cbOK, 340, 0);
        AddLog(aborted);
    } else if (e.Is("SPI Mode Incompatible")) {
        AddLog(aborted);
    } else if (e.Is("Conflict parameters RFPGM")) {
        // The RF programmer dialog has told the user.
    } else {
        // A failure this command has no text of its own for is still the user's to know.
        AddLog(Red(QString::fromLatin1(marker)));
        AddLog(aborted);
        Error(QString::fromLatin1(marker) + u'.', 320);
    }
}

// Writes the configuration over the direct link or through an RF programmer. Only a failed entry
// returns early, because then there is no programming mode to end. Later refusals set a local flag
// instead of returning, so that the common end still leaves programming mode; thrown markers reach
// the same call through the catch block.
void TConfigTransfer::UploadDirect() {
    TConfig& c = SetupIDE.Config;
    TProject& p = Project();
    StartLines(QStringLiteral("Uploading started ...."));
    try {
        bool rfDetect = false;
        if (!EnterConfigProgMode(rfDetect)) {
            FHost.ShowModuleInfo(false);
            AddLog(kUploadingAborted);
            AddLog(kProgModeNotActivated);
            Error(ProgModeFailure(FDevice.LinkLost()), 380);
            return;
        }
        // Read after the entry, since registering the programmer may just have changed Active.
        const bool rf = p.RFProgrammer.Active;
        const TModuleInfo& m = ModuleInfo;
        bool aborted = false;
        if (!rf) {
            // With a direct link the module's OS must fit the configuration. Below 0x34 nothing
            // can be written, 0x34 to 0x3F takes VersionID 0 or 1, and from 0x40 on VersionID 2 or
            // more is needed. OS 0x38 with VersionID 2 therefore ends in "Configuration error 1".
            if (m.OS_B < 0x34)
                throw EProgMarker("Configuration error");
            if (m.OS_B < 0x40 && c.VersionID > 1)
                throw EProgMarker("Configuration error 1");
            if (m.OS_B > 0x3F && c.VersionID < 2)
                throw EProgMarker("Configuration error 2");
        } else {
            // With an RF programmer the OS and band checks are skipped, and the user confirms
            // instead that the band and RFPGM settings are not uploaded.
            if (InfoShow(0, mtConfirmation,
                         QStringLiteral(
                             "RF Programming is active.\rConfiguration file will be uploaded without RF "
                             "band and RFPGM setting.\rUpload configuration?"),
                         cbYesNo, 420, 1) != mrBoxFirst) {
                AddLog(kUploadingAborted);
                aborted = true;
            } else if (p.RFProgrammer.Version != 0) {
                // Needed only for a programmer with a version number; one with version 0 goes
                // straight on to the upload.
                FCommands.SetRFProgMode();
                const TRFProgrammer& r = p.RFProgrammer;
                AddLog(QStringLiteral("Command: Set ") +
                       (p.RAKT.Active ? QStringLiteral("RAKT - ") : QString()) +
                       QStringLiteral("RF Programmer [Band: ") + RFBandToStr(r.Band, true) +
                       QStringLiteral(", Channel A: ") + QString::number(r.ChannelA) +
                       (r.DualChannel ? QStringLiteral(", Channel B: ") + QString::number(r.ChannelB)
                                      : QString()) +
                       QStringLiteral(", Power: ") + QString::number(r.Power) +
                       QStringLiteral(", Packet repeat count: ") + QString::number(r.RepeatCount) +
                       QStringLiteral(", Silent mode: ") +
                       (r.SystemPacket ? QStringLiteral("On") : QStringLiteral("Off")) +
                       QStringLiteral(", LP mode: ") +
                       (r.LPMode ? QStringLiteral("On") : QStringLiteral("Off")) + u']');
            }
        }
        // With ChannelRange set, MType below 8 is refused on both links. From 8 on, the OS is
        // compared only on a direct link: MType 9 with OS 0x37 is refused there but passes through
        // an RF programmer.
        if (!aborted && c.ChannelRange && (m.MType < 8 || (!rf && m.OS_B < 0x38))) {
            InfoShow(
                0, mtError,
                QStringLiteral("RF or KSM channel value is out of the allowed range for ") +
                    (m.MType < 8 ? QStringLiteral("RM-2xM.") : QStringLiteral("RM-4xM.")) +
                    QStringLiteral("\rValue from 189 to 255 can be used only for RM-4xM with ORVA OS 3.08D "
                                   "or higher.\rPlease use value from 1 to 188."),
                cbClose, 300, 2, QStringLiteral("TR Configuration"));
            AddLog(kUploadingAborted);
            aborted = true;
        }
        if (!aborted) {
            if (!rf) {
                FHost.ProgressBar(1);
                FDevice.SetCmdStatus(NO);
                // Fetches the module's band byte into ResultB. It is compared before anything is
                // written, so a module of the wrong band keeps its configuration.
                FDevice.PostAndWait(CmdGetEEINITPHY);
                if (FDevice.ResultLoad() != LOAD_OK)
                    throw EProgMarker("LOAD_ERROR");
                // The low two bits hold the band, and 2 stands for 433 MHz. Configured 2 with
                // module 1 gives Band_ERROR_433, configured 0 with module 2 gives Band_ERROR_868,
                // and 0 against 1 passes because both belong to the same hardware.
                const uint8_t configured = c.DataE[kCfgRFBandByte] & 3, module = FDevice.ResultB() & 3;
                if (configured == 2 && module != 2)
                    throw EProgMarker("Band_ERROR_433");
                if (!(configured & 2) && module == 2)
                    throw EProgMarker("Band_ERROR_868");
                // Carries over bits 2 to 7 of the module's byte. The sum is a plain merge as long
                // as those bits are still zero in the configuration: 0x01 with a module byte of
                // 0xA6 gives 0x01 + 0xA4 = 0xA5.
                c.DataE[kCfgRFBandByte] = uint8_t(c.DataE[kCfgRFBandByte] + (FDevice.ResultB() & 0xFC));
            }
            // The count runs from 2 to 4, one more for each security flag that is set.
            FHost.ProgressBar(2 + (c.DataE[0] & 1) + (c.DataE[2] & 1));
            FDevice.SetCmdStatus(NO);
            FDevice.PostAndWait(CmdSendCnfgW);
            // An error is thrown and LOAD_OK continues with the secrets and the upload log. Other
            // results skip both and go on to the end of programming mode without a message.
            const TStatusLoad written = FDevice.ResultLoad();
            if (written == LOAD_ERROR)
                throw EProgMarker("LOAD_ERROR");
            if (written == LOAD_OK) {
                AddLog(Uploaded(QStringLiteral("TR configuration uploaded"),
                                TextToHTML(ConfigTransferHost().FileName())));
                // The secrets follow the configuration as separate commands, the Access password
                // first. An entry is sent only with protocol 3 and its flag set; Password refers
                // to the configuration's own bytes and copies nothing.
                const struct {
                    bool Write;
                    TCmd Cmd;
                    const TPWDByte& Password;
                    const char* What;
                } secrets[] = {
                    {ProtocolV3() && c.DataE[0] == 1, cmdSetBondPWD, c.PWDAccess, " Access password"},
                    {ProtocolV3() && c.DataE[2] == 1, cmdSetUserPWD, c.PWDUser, " User key"}};
                // A LOAD_ERROR here also skips the upload log entry and the sound, although the
                // configuration itself has already been written and logged.
                for (const auto& s : secrets) {
                    if (!s.Write)
                        continue;
                    FDevice.SetCmdStatus(NO);
                    FDevice.PostAndWait(s.Cmd);
                    if (FDevice.ResultLoad() == LOAD_OK)
                        AddLog(SecretLine(QStringLiteral("TR configuration uploaded: "), s.Password, s.What));
                    else if (FDevice.ResultLoad() == LOAD_ERROR)
                        throw EProgMarker("LOAD_ERROR");
                }
                // A configuration from no file is dated by the definition it was made from.
                const bool fromFile =
                    ConfigTransferHost().FileName() != QLatin1String("none") && !c.FFilePath.isEmpty();
                const QFileInfo file(fromFile ? c.FFilePath : GetDefinitionFileName(c.VersionID));
                // A file removed since it was loaded has no date to show; the entry names it alone.
                const QString date = file.exists()
                                         ? file.lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                                         : QString();
                OutputLogs().AddUploadLog(
                    date + QStringLiteral("  ") + UploadLogName() +
                        (rf ? QStringLiteral(" (RFPGM)") : QString()),
                    TUploadModule{GetModuleTypeName(SetupIDE.TypeModule, m.MType, true, m.KRM), m.OS_B, m.OS,
                                  m.OS_Build, m.ID});
                UploadSound();
            }
        }
        FCommands.EndProgMode();
    } catch (const EProgMarker& e) {
        ReportMarker(e.what(), true);
        // Programming mode ends after every failure, the RF programmer's conflict included.
        FCommands.EndProgMode();
    }
}

// Writes the configuration through the service-mode session. sessionEnded is only ever set to true
// here, so the caller must pass it as false. A declined question or a failed step returns early
// and leaves the closing work to the click handler.
void TConfigTransfer::UploadKSM(bool& sessionEnded) {
    TConfig& c = SetupIDE.Config;
    TNetworkHost& net = NetworkHost();
    const TConfigTransferHost& editor = ConfigTransferHost();
    bool endSession = false;
    // The session runs under the current Access password, so only a password that differs in its
    // 16 bytes calls for the question. Uploading the same one again does not end the session.
    if (c.DataE[0] == 1 && std::memcmp(c.PWDAccess.data(), FDevice.FKSM.PWDAccess, 16) != 0) {
        if (InfoShow(
                0, mtWarning,
                QStringLiteral("Writing a modified Access password as a part of TR configuration\rwill cause "
                               "to terminate the current KSM session.\rDo you want to continue?"),
                cbYesNo, 380, 0) != mrBoxFirst)
            return;
        endSession = true;
    }
    // The security step counts as a third one when at least one of the flags is set.
    const int maximum = c.DataE[0] == 1 || c.DataE[2] == 1 ? 3 : 2;
    net.SetStatusPanelProgress(1, maximum);
    // Must come before the write, which is given no image of its own and works with the
    // service-mode copies.
    c.KSMDataF = c.DataF;
    c.KSMDataE = c.DataE;
    if (!KSMWriteConfiguration())
        return;
    net.SetStatusPanelProgress(2, maximum);
    const QString name = editor.FileName();
    AddLog(QStringLiteral("KRO Service Mode: TR configuration uploaded ") +
           (name != QLatin1String("none") ? QStringLiteral(" - <B><FONT color=\"#00AA00\">") +
                                                TextToHTML(name) + QStringLiteral("</FONT></B>") + kOk
                                          : QString()));
    // Both secrets are written by one call, which is told whether the session ends with it; the
    // log then names the ones whose flags are set.
    if (ProtocolV3() && (c.DataE[0] == 1 || c.DataE[2] == 1)) {
        if (!KSMSetSecurity(endSession))
            return;
        net.SetStatusPanelProgress(3, maximum);
        const QString lead = QStringLiteral("KRO Service Mode: TR configuration uploaded - ");
        if (c.DataE[0] == 1)
            AddLog(SecretLine(lead, c.PWDAccess, " Access password"));
        if (c.DataE[2] == 1)
            AddLog(SecretLine(lead, c.PWDUser, " User key"));
        // With the session over, reading the module again is no longer possible this way, so the
        // remaining steps are skipped and the caller closes service mode.
        if (endSession) {
            sessionEnded = true;
            return;
        }
    }
    KSMReadModuleInfo();
    FMain.RefreshServiceInfo();
    UploadSound();
}

// Checks and prepares the upload first, while returning early is still harmless, then sets the
// busy state and runs one route. After the busy state is set there is no early return, so the
// cleanup at the end is reached for a finished, refused or failed network request alike.
void TConfigTransfer::ButtonUploadClick() {
    TConfigTransferHost& editor = ConfigTransferHost();
    TConfig& c = SetupIDE.Config;
    editor.FocusUploadButton();
    // The skip request is consumed only with an open project, because the first test ends the
    // condition otherwise.
    if (!CurrentProject || editor.ConsumeSkipClick())
        return;
    if (c.Selective)
        editor.ShowChangeLogPage();
    if (MeshKRO.ConfigLoaded) {
        // A full configuration for all nodes is broadcast without acknowledgement, so its warning
        // says so; a selective or single-node upload gets the shorter question.
        const QString text =
            c.All && !c.Selective
                ? QStringLiteral(
                      "Please, double check that the configuration parameter values are correct.\rInvalid "
                      "parameter value (e.g. RF channel) might cause ORVNET network malfunction.\rThe "
                      "configuration will be broadcasted to all nodes, therefore, a delivery "
                      "acknowledgement is not available.\rDo you want to continue anyway?")
                : QStringLiteral(
                      "Please, double check you set correct configuration parameters.\rInvalid "
                      "parameter values (e.g. RF channels) can cause ORVNET network malfunction.\rAre "
                      "you sure to upload your configuration") +
                      (ConfigUploadPage().ConfigAllNodesChosen() ? QStringLiteral(" to all nodes")
                                                                 : QString()) +
                      u'?';
        if (InfoShow(0, mtWarning, text, cbYesNo, 280, 0) != mrBoxFirst) {
            editor.SetRestartNotice(false);
            return;
        }
    }
    // A working copy: the preparation may change it, and it goes back to the editor only if the
    // preparation succeeds.
    bool restart = editor.RestartNeeded();
    try {
        // While the Data page is open its typed rows are the source of the image. They are handed
        // back afterwards because the preparation receives them for writing as well.
        if (editor.DataPageActive()) {
            TConfigDataRows rows = editor.DataRows();
            PrepareUploadImage(c, &rows, &restart);
            editor.DataRowsTaken(rows);
        } else {
            PrepareUploadImage(c, nullptr, &restart);
        }
    } catch (const EConfigSecret&) {
        // A password typed as hexadecimal digits holds another character: nothing is sent.
        AddLog(Red(QStringLiteral("The access password or the user key is not hexadecimal")));
        AddLog(kUploadingAborted);
        Error(QStringLiteral("The access password or the user key is not hexadecimal."), 320);
        return;
    }
    editor.SetRestartNeeded(restart);

    editor.SetUploadEnabled(false);
    FHost.SetBusyCursor(true);
    FDevice.SetManual(true);
    FDevice.WaitCheckInactive();
    // Marks the transfer as running until the last line of the handler.
    Project().FProg = true;
    bool sessionEnded = false;
    try {
        // ConfigLoaded is tested before service mode, so a configuration opened for the network
        // goes there even if the device is in a service session.
        if (MeshKRO.ConfigLoaded && !c.All)
            UploadToAddress();
        else if (MeshKRO.ConfigLoaded)
            UploadToNetwork([this] { FCommands.EndProgMode(); });
        else if (FDevice.KSM())
            UploadKSM(sessionEnded);
        else
            UploadDirect();
    } catch (const ENetworkError&) {
        // The request has shown what failed; the log tells that nothing more was written.
        AddLog(kUploadingAborted);
    }
    NetworkHost().CloseProgress();
    FHost.SetBusyCursor(false);
    FHost.ProgressText(QString());
    // After the session has ended the three buttons stay disabled, since the connection they
    // worked with is gone. Otherwise the state is asked anew, because it may have changed during
    // the transfer.
    if (sessionEnded) {
        FMain.LeaveServiceMode();
        editor.SetUploadEnabled(false);
        editor.SetDownloadEnabled(false);
        editor.SetDefaultEnabled(false);
        AddLog(QStringLiteral("KRO Service Mode: KSM disconnect"));
    } else {
        editor.SetUploadEnabled(ButtonsReady());
    }
    FDevice.SetManual(false);
    if (Project().FClearDebugUpload)
        FHost.SetupDebugBuffers();
    Project().FProg = false;
}

// ---- Download

void TConfigTransfer::ShowModuleImages() {
    ConfigTransferHost().ShowReadImages();
    UploadSound();
}

// Reads the configuration of a node through the network. A request goes out either directly or
// wrapped in one for a coordinator deeper in the network, and the answer is stored as if read in
// service mode, so the editor shows both the same way.
void TConfigTransfer::DownloadNetwork() {
    TNetworkHost& net = NetworkHost();
    net.SetStatusPanelProgress(0, 2);
    MeshKRO.ShowStatus = false;
    // The text "0" means the coordinator at hand, which is checked before a request is made.
    const bool atCoordinator = net.CoordinatorAddressText() == QLatin1String("0");
    if (atCoordinator && !CheckCoordinator())
        return;
    net.SetStatusPanelProgress(1, 2);
    MeshKRO.LogPackets = SetupIDE.ORVNETNMLog == 1 || SetupIDE.ORVNETNMLog == 2;
    const uint16_t target = uint16_t(MeshKRO.NodeAddress);
    const uint16_t coordinator = uint16_t(net.CoordinatorAddressText().toUInt());
    // One address is enough if either side is 0. Coordinator 0 with target 5 asks node 5, and
    // coordinator 3 with target 0 asks node 3; coordinator 3 with target 5 needs the wrapped form
    // below.
    if (atCoordinator || target == 0) {
        const uint16_t a = atCoordinator ? target : coordinator;
        LogOperation(QStringLiteral("TR configuration downloaded from ") +
                     (a == 0 ? QStringLiteral("Coordinator") : QStringLiteral("Node - Address: %1").arg(a)));
        SetKRORequest(a, 0x02, 0x02);
    } else {
        QByteArray inner;
        // The target address goes low byte first, so 0x0105 becomes 05 01. The command bytes are
        // the same two that the direct request uses.
        inner += char(target & 0xFF);
        inner += char(target >> 8);
        inner += char(0x02);
        inner += char(0x02);
        inner += char(0xFF);
        inner += char(0xFF);
        SetKRORequest(coordinator, 0x00, 0x0E, inner);
    }
    MeshKRO.ShowErrors = true;
    MeshKRO.ShowStatus = false;
    if (!SendKRORequest())
        return;
    // Must stay before the response is indexed: 32 bytes of the F image and two of the E image
    // make 34, and a shorter answer is reported as a network error.
    RequireKROData(34);
    net.SetStatusPanelProgress(2, 2);
    const QByteArray d = KROResponseData();
    TConfig& c = SetupIDE.Config;
    // The F image arrives XORed with a mask, and the same XOR restores it. The two E bytes that
    // follow are stored as received.
    for (int i = 0; i < 32; ++i)
        c.KSMDataF[size_t(i)] = uint8_t(d[i]) ^ ProtocolConstants::ConfigurationReadMask;
    c.KSMDataE[kCfgRFPGMByte] = uint8_t(d[32]);
    c.KSMDataE[kCfgRFBandByte] = uint8_t(d[33]);
    TakeModuleImages();
    ShowModuleImages();
}

// If the read fails, the images and the editor keep what they held, because the copy is made only
// after success.
void TConfigTransfer::DownloadKSM() {
    TNetworkHost& net = NetworkHost();
    net.SetStatusPanelProgress(1, 2);
    AddLog(QStringLiteral("KRO Service Mode: TR configuration downloaded"));
    if (!KSMReadConfiguration())
        return;
    net.SetStatusPanelProgress(2, 2);
    TakeModuleImages();
    ShowModuleImages();
}

// Reads the configuration over the direct link. As in the upload, only a failed entry returns
// without ending programming mode; a marker thrown later is reported first and the mode ended
// after it.
void TConfigTransfer::DownloadSPI() {
    TConfigTransferHost& editor = ConfigTransferHost();
    StartLines(QStringLiteral("Downloading started ...."));
    try {
        bool rfDetect = false;
        if (!EnterConfigProgMode(rfDetect)) {
            FHost.ShowModuleInfo(false);
            AddLog(kDownloadingAborted);
            AddLog(kProgModeNotActivated);
            Error(ProgModeFailure(FDevice.LinkLost()), 380);
            return;
        }
        // An RF programmer found during entry rules out reading. Throwing instead of returning
        // makes sure that programming mode, already active here, is ended.
        if (rfDetect)
            throw EProgMarker("RFconnect error");
        const uint8_t os = ModuleInfo.OS_B;
        if (!Project().RFProgrammer.Active && os < 0x34)
            throw EProgMarker("Configuration error");
        // The editor's version is matched to the module before the read, so the bytes are shown
        // with fitting definitions. OS 0x43 with version 1 selected switches to 2, OS 0x38 with
        // version 2 switches to 1, and a fitting version stays.
        if (os > 0x3F && editor.SelectedVersion() < 2)
            editor.SwitchVersion(2);
        else if (os < 0x40 && editor.SelectedVersion() > 1)
            editor.SwitchVersion(1);
        FHost.ProgressBar(1);
        FDevice.SetCmdStatus(NO);
        FDevice.PostAndWait(CmdSendCnfgR);
        // Only LOAD_OK changes the editor. Results not listed end programming mode without a
        // message.
        switch (FDevice.ResultLoad()) {
        case LOAD_ERROR:
            throw EProgMarker("LOAD_ERROR");
        case LOAD_CRC_ERROR:
            throw EProgMarker("LOAD_CRC_ERROR");
        case LOAD_OK:
            AddLog(QStringLiteral("TR configuration downloaded: <B><FONT color=\"#00AA00\"></FONT></B>") +
                   kOk);
            ShowModuleImages();
            break;
        default:
            break;
        }
        FCommands.EndProgMode();
    } catch (const EProgMarker& e) {
        ReportMarker(e.what(), false);
        // Programming mode ends after every failure, the RF programmer's conflict included.
        FCommands.EndProgMode();
    }
}

// Runs one of the three reads between setting and clearing the busy state. Network errors are
// caught here, so the cleanup below is still reached after one.
void TConfigTransfer::ButtonDownloadClick() {
    TConfigTransferHost& editor = ConfigTransferHost();
    if (!CurrentProject)
        return;
    editor.SetDownloadEnabled(false);
    FHost.SetBusyCursor(true);
    FDevice.SetManual(true);
    // Taken before the wait, so the route follows the state at the time of the click.
    const bool ksm = FDevice.KSM();
    FDevice.WaitCheckInactive();
    Project().FProg = true;
    try {
        if (MeshKRO.ConfigLoaded)
            DownloadNetwork();
        else if (ksm)
            DownloadKSM();
        else
            DownloadSPI();
    } catch (const ENetworkError&) {
        // The request or the length check has reported the failure; the editor keeps its values.
    }
    FHost.SetBusyCursor(false);
    FHost.ProgressText(QString());
    // The button returns only if the link is still ready after the transfer.
    editor.SetDownloadEnabled(ButtonsReady());
    FDevice.SetManual(false);
    if (Project().FClearDebugUpload)
        FHost.SetupDebugBuffers();
    Project().FProg = false;
}
