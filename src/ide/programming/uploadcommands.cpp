// Upload Selected Items and the single-memory uploads from the project's HEX image.
#include "common/displaynames.h"
#include "common/htmltext.h"
#include "common/instancetable.h"
#include "common/usbdeviceinfo.h"
#include "device/devicecommands.h"
#include "device/moduleidentify.h"
#include "device/myusbdevice.h"
#include "device/programmingcommands.h"
#include "device/programmingtexts.h"
#include "ide/build/buildsteps.h"
#include "image/hexreader.h"
#include "logs/outputlogs.h"
#include "state/project.h"
#include "state/setupide.h"

#include <QFileInfo>

using namespace progtext;

namespace {

const QString kHexNotSelected = QStringLiteral("HEX file not selected.");
// Asked when the image holds data for a memory the project leaves out. Only mrBoxSecond stops the
// upload here, while kQ2 and kQ3 go on only with mrBoxFirst, so the two kinds of question treat
// any other result differently.
const QString kQ1 = QStringLiteral(
    "Uploaded HEX file contains a section which is not selected for upload.\rUpload other selected "
    "sections anyway?");
const QString kQ2 =
    QStringLiteral("TR Module type does not match the one selected in the project.\rUpload anyway?");
const QString kQ3 =
    QStringLiteral("OS version of TR Module does not match the one selected in the project.\rUpload anyway?");

// Index of the first entry marked Using, or -1 when the list is empty or has none marked. Later
// marked entries are ignored: false, true, true gives 1. Callers test for -1 before they cast the
// result to an index.
int FirstUsing(const TListFile& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Using)
            return int(i);
    return -1;
}

// The MCU of the module type chosen in the project. A type beyond the table of SetupIDE gives
// MCUUNKNOWN instead of an access past its end, and the comparison with the image's MCU then fails
// unless that one is unknown too.
TPICType ProjectMcu(const TProject& p) {
    return p.FModuleType < SetupIDE.TypeModule.size() ? SetupIDE.TypeModule[p.FModuleType].Procesor.PIC
                                                      : MCUUNKNOWN;
}

// The build is held as hexadecimal text, so "0727" becomes 0x727 and can be compared with the
// limits below. Text that does not parse gives 0, which counts as older than both limits, 0x393
// and 0x727. It describes the module identified last, so it is read after IdentifyOrThrow.
uint32_t OSBuild() {
    return ModuleInfo.OS_Build.toUInt(nullptr, 16);
}

// The question for an upload over RF. It stands in for the checks of MCU, module type and OS,
// which the uploads skip while RFActive() holds, and so names the MCU of the image for the user to
// judge.
QString Q4(TPICType mcu) {
    return QStringLiteral("The file is intended for MCU ") + PICTypeToStr(mcu) +
           QStringLiteral("\rIDE can not check whether all target TRs match.\rUpload file?");
}

// Takes the name from HexData and not from the project, so it is meant for use after LoadHexFile
// has filled the image. The directory is dropped to keep the box short.
QString B5() {
    return QStringLiteral("File \"") + QFileInfo(HexData.fileName).fileName() +
           QStringLiteral("\" is not intended \r for the selected TR module type.");
}

// The Upload log's suffix by the memories written.
QString WrittenSuffix(bool f, bool i, bool x, bool rf) {
    // Pairs are tested before single memories, since a single test would also match a pair. Flash
    // and internal EEPROM without the external one give " (only FLASH, internal EEPROM)"; all
    // three give no list, as nothing was left out.
    QString s;
    if (f && i && x)
        s.clear();
    else if (f && i)
        s = QStringLiteral(" (only FLASH, internal EEPROM)");
    else if (f && x)
        s = QStringLiteral(" (only FLASH, external EEPROM)");
    else if (i && x)
        s = QStringLiteral(" (only internal EEPROM, external EEPROM)");
    else if (f)
        s = QStringLiteral(" (only FLASH)");
    else if (i)
        s = rf ? QStringLiteral(" (only internal EEPROM)") : QStringLiteral(" (only inernal EEPROM)");
    else if (x)
        return rf ? QString() : QStringLiteral(" (only external EEPROM)");
    return rf ? s + QStringLiteral(" (RFPGM)") : s;
}

// Puts the extended Flash in front of the Flash for an upload. The HEX reader's areas always fit one
// table together; should they ever not, the image is refused rather than uploaded without one of its
// parts. False when refused.
bool MergeFlashParts() {
    // Works on the shared HexData itself. An upload that writes Flash calls it after the erase has
    // finished, because the image put back from HexDataBackup is the one from before the merge.
    if (MergeHexPackets(HexData))
        return true;
    Error(QStringLiteral("Loaded HEX file error."), 300);
    AddLog(kUploadingAborted);
    return false;
}

// Reads the image again with the 32-byte external EEPROM packets the newer modules take. A file that
// cannot be read again (changed or removed since) ends the upload: the packets held are laid out for
// the older modules and would land at the wrong addresses. The reader has said why; false then.
bool ReloadForNewerModule(const QString& path) {
    // The load replaces HexData, and with it a Flash table merged earlier. A caller that still has
    // Flash to write must merge again, as the full upload does; the upload of the external EEPROM
    // alone need not.
    if (LoadHexFile(path, false, true, true))
        return true;
    AddLog(kUploadingAborted);
    return false;
}

} // namespace

// One memory's outcome as the full upload reports it.
struct TMemoryTexts {
    QString Uploaded, Verification, UploadError, VerifyError;
    QString ErrorBox, VerifyBox, VerifyTitle;
    int VerifyWidth = 300;
};

// Uploads the whole HEX file whatever memories the project selects, by running the normal upload
// with two flags set. UploadWholeHex overrides the memory mask and leaves out the configuration;
// UploadHexOnly keeps plugins and configuration out. The device is tested first, so an early
// return leaves both flags untouched.
void TProgrammingCommands::ActionProjectPopupUploadHEXExecute() {
    if (!FHost.DeviceReady())
        return;
    UploadHexOnly = true;
    UploadWholeHex = true;
    ActionUploadExecute();
}

// Full upload in a fixed order: the files are checked, the device is taken, the configuration and
// the image are loaded, programming mode is entered, the module is compared with the project, and
// then internal EEPROM, external EEPROM, Flash, plugins and configuration are written. Problems
// found before TakeDevice simply return; later ones must also release the device.
void TProgrammingCommands::ActionUploadExecute() {
    // Clears the flags on every way out, the early returns included. If one stayed set, the next
    // ordinary upload would write memories the user has not selected.
    struct TClearFlags {
        TProgrammingCommands& Self;
        ~TClearFlags() {
            Self.UploadHexOnly = false;
            Self.UploadWholeHex = false;
        }
    } clearFlags{*this};
    if (Manual())
        return;
    TProject& p = Project();
    const THEXMask& mask = p.ProgMask.HEX;
    // Check mode is turned on when it is off, and this method does not turn it back afterwards.
    if (!p.FCheckMode)
        ToggleCheckMode();
    // In the mask, EEPROM is the internal memory and EEEPROM the external one, matching
    // countEEPacket and countEEEPacket of the image. The names differ by one letter and are easily
    // swapped.
    const bool hexWanted = mask.Flash || UploadWholeHex || mask.EEEPROM || mask.EEPROM;
    int hexIndex = -1;
    // With an empty list the check is passed over and hexIndex stays -1, which the HEX part below
    // has to handle before it uses the index.
    if (!p.HexaFile.empty() && hexWanted) {
        hexIndex = FirstUsing(p.HexaFile);
        if (hexIndex < 0) {
            AddLog(Blue(kHexNotSelected));
            Information(kHexNotSelected, 300);
            AddLog(kUploadingAborted);
            return;
        }
        if (!CheckHexFileNode(hexIndex, false, false)) {
            Error(QStringLiteral("Output HEX file ") + p.HexaFile[size_t(hexIndex)].Name +
                      QStringLiteral(" does not exist.\rMake sure both the directory path where the file "
                                     "should be and the file itself exist."),
                  400, QStringLiteral("ORVA IDE Upload"));
            // Left on, automatic upload could run into the same missing file again and show this
            // box each time.
            if (p.FAutoUpload)
                SwitchAutoUploadOff();
            return;
        }
    }

    // A true result from the step ends the upload. The device has not been taken at this point, so
    // there is nothing to release.
    if (p.FPreUpload && RunBuildStep(bsPreUpload, p, SetupIDE, OutputLogs(), FHost.BuildUi()))
        return;

    const QString action = QStringLiteral("ActionUpload");
    // From here on the device must be given back with ReleaseDevice under the same action name.
    // Returns inside the try block do it themselves; breaks and caught markers reach the call at
    // the end.
    TakeDevice(action, false);
    try {
        StartSteps(AutoUploadRunning ? QStringLiteral("Auto uploading started ....")
                                     : QStringLiteral("Uploading started ...."));
        // A whole-file upload always has something to do. With UploadHexOnly only the three
        // memories count; otherwise a selected plugin or configuration is enough, so a project
        // with just Config ticked passes even though hexWanted is false.
        const bool nothing = UploadHexOnly ? !UploadWholeHex && !mask.Flash && !mask.EEPROM && !mask.EEEPROM
                                           : !mask.Flash && !mask.EEPROM && !mask.EEEPROM &&
                                                 !p.ProgMask.Plugin && !p.ProgMask.Config;
        if (nothing) {
            AddLog(Blue(QStringLiteral("No memory selected for programming.")));
            Error(QStringLiteral("No memory selected for programming."), 320);
            AddLog(kUploadingAborted);
            SwitchAutoUploadOff();
            ReleaseDevice(action);
            return;
        }
        // cont turns false when the remaining parts must not be written, and failed is set here
        // when programming mode could not be entered. Both are tested before plugins and
        // configuration. rfLogged is passed along to each part that may send the RF parameters.
        bool cont = true, failed = false, rfLogged = false;

        // The configuration is read and checked before the module is touched.
        if (p.ProgMask.Config && !UploadWholeHex) {
            const int cfg = FirstUsing(p.ConfigFile);
            if (cfg < 0) {
                AddLog(Blue(QStringLiteral("XML file not selected.")));
                Information(QStringLiteral("XML file not selected."), 300);
                AddLog(kUploadingAborted);
                throw EProgMarker("Upload break");
            }
            const TFileInPrj& f = p.ConfigFile[size_t(cfg)];
            if (!QFileInfo::exists(f.AbsPath)) {
                Warning(QStringLiteral("The file ") + f.Name +
                            QStringLiteral(" does not exist.\rMake sure both the directory path where the "
                                           "file should be and the file itself exist."),
                        400);
                AddLog(kUploadingAborted);
                throw EProgMarker("Upload break");
            }
            // Programming mode has not been entered yet, so releasing the device is enough and
            // EndProgMode is not needed.
            if (!LoadConfiguration(f)) {
                ReleaseDevice(action);
                return;
            }
        }

        if (hexWanted) {
            // Runs once; the loop only gives break a target. A break leaves the HEX part and still
            // comes to EndProgMode below, while a thrown EProgMarker skips everything up to the
            // handler.
            do {
                const QString path = hexIndex >= 0 ? p.HexaFile[size_t(hexIndex)].AbsPath : QString();
                // The index is tested first, so the loader is not called with the empty path that
                // stands for no file.
                if (hexIndex < 0 || !LoadHexFile(path, true, false, true)) {
                    if (p.FCodeMemErr)
                        break;
                    AddLog(Blue(kHexNotSelected));
                    Information(kHexNotSelected, 300);
                    AddLog(kUploadingAborted);
                    throw EProgMarker("Break");
                }
                // Compares the image with the project, not with the module, and so can refuse the
                // file before programming mode is entered. The module's own MCU is checked after
                // identification.
                if (!RFActive() && ProjectMcu(p) != HexData.hexPicType) {
                    Information(B5(), 350);
                    AddLog(kUploadingAborted);
                    break;
                }
                // Asks once if any memory with data is not selected: 4 internal EEPROM packets
                // with mask.EEPROM off are enough. Packets of countAppPacketLic belong to the
                // Flash selection. A whole-file upload writes all memories and needs no question.
                if (!UploadWholeHex &&
                    ((HexData.countEEPacket > 0 && !mask.EEPROM) ||
                     (HexData.countEEEPacket > 0 && !mask.EEEPROM) ||
                     ((HexData.countAppPacket > 0 || HexData.countAppPacketLic > 0) && !mask.Flash)) &&
                    Ask(8, mtWarning, kQ1, 420) == mrBoxSecond)
                    throw EProgMarker("Break");
                if (!EnterProgModeOrReport(true, true)) {
                    failed = true;
                    break;
                }
                // ModuleInfo is used only after this call. The OS, build, MCU and type rules below
                // depend on it, so none of them may move above it.
                IdentifyOrThrow(true);
                AddLog(ProgModeActivatedLine(false));
                FHost.SetStatusImage(3);
                // Reset before the steps that can set it, so a stop from an earlier run does not
                // end this one.
                UploadAbort = false;
                const uint32_t build = OSBuild();
                const uint8_t os = ModuleInfo.OS_B;
                const bool rf = RFActive();
                // Each project flag bars its own range of modules: FMemLicBug builds below 0x393,
                // FMemLicBug2 OS_B from 0x33 up, FMemLicBug3 OS_B below 0x35. The last two
                // overlap, so a module with 0x33 or 0x34 is refused by either.
                if (!rf && ((build < 0x393 && p.FMemLicBug) || (os >= 0x33 && p.FMemLicBug2) ||
                            (os < 0x35 && p.FMemLicBug3)))
                    throw EProgMarker("Memory Lic Flash error");
                if (!rf && !ModuleMcuMatches()) {
                    Warning(kB7, 480);
                    AddLog(kUploadingAborted);
                    throw EProgMarker("Break");
                }
                // Ask stands last, so the box appears only for a real mismatch. With OS_B 0x36,
                // module type 2 and project type 3 it is shown; with OS_B 0x34, or a connected
                // device of DType 9, the types are not compared. Without an InstanceDevice the
                // comparison is still made.
                if (!rf && os >= 0x35 && !(InstanceDevice && InstanceDevice->DType == 9) &&
                    ModuleInfo.MType != p.FModuleType && Ask(4, mtWarning, kQ2, 530) != mrBoxFirst) {
                    AddLog(kUploadingAborted);
                    cont = false;
                }
                // Testing cont first avoids a second question after the first was refused. The
                // versions are compared as text with "OS " put in front, so the entries in
                // SetupIDE.OS must be written the same way. A project OS outside the table skips
                // the check.
                if (cont && !rf && p.FModuleOS < SetupIDE.OS.size() &&
                    QStringLiteral("OS ") + ModuleInfo.OS != SetupIDE.OS[p.FModuleOS].Text &&
                    Ask(4, mtWarning, kQ3, 530) != mrBoxFirst) {
                    AddLog(kUploadingAborted);
                    cont = false;
                }
                if (!cont)
                    break;
                // Over RF the user's answer replaces the module checks, and the RF parameters are
                // sent only after it. A refusal sets UploadAbort, which also makes the code below
                // leave before anything is written.
                if (rf) {
                    if (Ask(3, mtConfirmation, Q4(HexData.hexPicType), 420) == mrBoxSecond) {
                        AddLog(kUploadingAborted);
                        UploadAbort = true;
                    } else {
                        SendRFParameters(rfLogged, false);
                    }
                }
                if (p.FEraseBefor) {
                    // The image is saved and put back around the erase, so the upload writes what
                    // was loaded from the file whatever the erase leaves in HexData. A failed
                    // erase stops the upload, since the memories would not be in the state the
                    // project asks for.
                    HexDataBackup = HexData;
                    if (!EraseBeforeUpload())
                        UploadAbort = true;
                    HexData = HexDataBackup;
                }
                if (UploadAbort)
                    break;

                if (!MergeFlashParts())
                    throw EProgMarker("Break");
                FHost.SetBusyCursor(true);
                // The maximum is the sum of the packets plus one: 10 external, 4 internal and 100
                // Flash packets give 115.
                FHost.ProgressBar(HexData.countEEEPacket + HexData.countEEPacket + HexData.countAppPacket +
                                  1);
                const QString name = TextToHTML(QFileInfo(path).fileName());
                bool wroteF = false, wroteI = false, wroteX = false;
                // A user break throws, so no further memory, plugin or configuration is written.
                // The single-memory upload reports a break without throwing.
                auto onBreak = [] {
                    AddLog(kAbortedByUser);
                    Error(QStringLiteral("Uploading aborted by user."), 300);
                    throw EProgMarker("Break");
                };
                // EEPROM verification needs the project's option, a direct connection and a build
                // of at least 0x727; build 0x726 gives false. The value only chooses the log lines
                // here and is not handed to the load call.
                auto eepromVerify = [&](bool flag) { return flag && !rf && build >= 0x727; };
                // Both EEPROMs report their upload with the same lines, named after the memory.
                auto loadEeprom = [&](const QString& memory, bool verify, auto load, bool& wrote) {
                    // A failed EEPROM does not stop the upload by itself: the error is reported
                    // and the next memory is tried. cont goes false only when the link to the
                    // programmer is lost, and wrote is set only on success, so the Upload log
                    // names just the memories that were written.
                    AddLog(memory + (verify ? QStringLiteral(" verification enabled")
                                            : QStringLiteral(" verification disabled")));
                    switch (load()) {
                    case LOAD_OK:
                        AddLog(Uploaded(memory + QStringLiteral(" uploaded"), name));
                        if (verify)
                            AddLog(memory + QStringLiteral(" verification") + kOk);
                        wrote = true;
                        break;
                    case LOAD_ERROR:
                        AddLog(Red(memory + QStringLiteral(" uploading error")));
                        // Without the programmer the other memories cannot be written either.
                        if (FDevice.LinkLost()) {
                            LoadErrorBox(true, QString());
                            cont = false;
                        }
                        break;
                    case LOAD_CRC_ERROR:
                        AddLog(Red(memory + QStringLiteral(" verification error")));
                        // A read-back the programmer left unanswered proves nothing about the memory.
                        LoadErrorBox(FDevice.LinkLost(), memory + QStringLiteral(" verification error."));
                        if (FDevice.LinkLost())
                            cont = false;
                        break;
                    case LOAD_BREAK:
                        onBreak();
                    }
                };
                if (UploadWholeHex || mask.EEPROM) {
                    // A selected memory without data is no error. It is noted in the log and the
                    // upload goes on with the next one.
                    if (HexData.countEEPacket == 0) {
                        AddLog(QStringLiteral("Selected HEX file does not contain data for internal EEPROM"));
                    } else {
                        loadEeprom(
                            QStringLiteral("Internal EEPROM"), eepromVerify(p.FEEPROMVerification),
                            [&] { return FCommands.LoadEEP(); }, wroteI);
                    }
                }
                if (cont && (UploadWholeHex || mask.EEEPROM)) {
                    if (HexData.countEEEPacket == 0) {
                        AddLog(QStringLiteral("Selected HEX file does not contain data for external EEPROM"));
                    } else if (os < 0x36) {
                        // Modules with OS_B below 0x36 are not sent the external EEPROM at all.
                        // Continuing means going on to the Flash without it; mrBoxSecond ends the
                        // whole upload.
                        if (Ask(0, mtWarning,
                                QStringLiteral("OS ") + ModuleInfo.OS +
                                    QStringLiteral(
                                        " does not suport uploading to external EEPROM.\rContinue anyway?"),
                                320) == mrBoxSecond) {
                            AddLog(kUploadingAborted);
                            throw EProgMarker("Break");
                        }
                    } else {
                        // Both conditions must hold: OS_B 0x37 with type 8 reloads, with type 7 it
                        // keeps the first layout. The merge is repeated because the reload has
                        // replaced the merged image, and the Flash is written from it afterwards.
                        if (os >= 0x37 && ModuleInfo.MType >= 8) {
                            if (!ReloadForNewerModule(path) || !MergeFlashParts())
                                throw EProgMarker("Break");
                        }
                        loadEeprom(
                            QStringLiteral("External EEPROM"), eepromVerify(p.FEEEPROMVerification),
                            [&] { return FCommands.LoadEEEP(); }, wroteX);
                    }
                }
                if (cont && (UploadWholeHex || mask.Flash)) {
                    // Flash verification has other conditions than that of the EEPROMs: it depends
                    // on the MCU being PIC16LF1938 and OS_B being at least 0x32, not on the build.
                    const bool verify =
                        p.FFLASHVerification && !rf && ModuleInfo.MCU == PIC16LF1938 && os >= 0x32;
                    AddLog(verify ? QStringLiteral("Flash verification enabled")
                                  : QStringLiteral("Flash verification disabled"));
                    switch (FCommands.LoadApp()) {
                    case LOAD_OK:
                        AddLog(Uploaded(QStringLiteral("Flash uploaded"), name));
                        if (verify)
                            AddLog(QStringLiteral("Flash verification") + kOk);
                        wroteF = true;
                        break;
                    case LOAD_ERROR:
                        AddLog(Red(QStringLiteral("Uploading Flash error")));
                        LoadErrorBox(FDevice.LinkLost(), QStringLiteral("Uploading Flash error."));
                        // Unlike an EEPROM error, a Flash error stops the upload even with the
                        // link intact, so plugins and configuration are not written after a Flash
                        // that failed.
                        cont = false;
                        break;
                    case LOAD_CRC_ERROR:
                        AddLog(Red(QStringLiteral("Flash verification error")));
                        LoadErrorBox(FDevice.LinkLost(), kB12, 300, kB12Title);
                        cont = false;
                        break;
                    case LOAD_BREAK:
                        onBreak();
                    }
                }
                // One entry covers all the memories of the run. It is also made when a later
                // memory failed, and its suffix then names those that succeeded.
                if (wroteF || wroteI || wroteX) {
                    AddUploadEntry(path, WrittenSuffix(wroteF, wroteI, wroteX, rf));
                    UploadSound();
                }
            } while (false);
        }

        // Plugins follow the HEX image and the configuration comes last. The flags are tested
        // again before the configuration, and a failed entry into programming mode rules out both.
        if (!UploadHexOnly && cont && p.ProgMask.Plugin && !failed)
            PluginLoop(cont, failed, rfLogged);
        if (!UploadHexOnly && cont && p.ProgMask.Config && !failed)
            WriteConfiguration(cont, rfLogged, false);
        // Breaks from the HEX part arrive here too, so programming mode is ended even when the
        // user refused a question or the erase failed.
        FCommands.EndProgMode();
    } catch (const EProgMarker& e) {
        HandleMarker(e, true);
    }
    ReleaseDevice(action);
}

// Uploads one memory, or Flash with internal EEPROM, as the command says and whatever the
// project's mask selects. The steps follow the full upload, but without the pre-upload step,
// plugins and configuration, and with the data checked before programming mode is entered.
void TProgrammingCommands::UploadMemoryExecute(TMemoryCommand command) {
    if (Manual())
        return;
    TProject& p = Project();
    // Indexed by the command's value, so the entries must stay in the order of TMemoryCommand, and
    // a new command needs its own entry here.
    static const char* const kActions[] = {"ActionUploadF", "ActionUploadE", "ActionUploadEE",
                                           "ActionUploadFE"};
    const QString action = QString::fromLatin1(kActions[command]);
    if (!p.FCheckMode)
        ToggleCheckMode();
    // An empty list gives -1 as well, so both no file and no marked file end here, before the
    // device is taken.
    const int hexIndex = FirstUsing(p.HexaFile);
    if (hexIndex < 0) {
        AddLog(Blue(kHexNotSelected));
        Information(kHexNotSelected, 300);
        AddLog(kUploadingAborted);
        return;
    }
    if (!CheckHexFileNode(hexIndex, false, false)) {
        Error(QStringLiteral("Output HEX file ") + p.HexaFile[size_t(hexIndex)].Name +
                  QStringLiteral("\r\n does not exist."),
              400);
        return;
    }
    const QString path = p.HexaFile[size_t(hexIndex)].AbsPath;
    // Decides the steps that matter only to Flash: its verification line, the FMemLicBug rules,
    // the questions about module type and OS, and the merge of the Flash parts.
    const bool hasFlash = command == umFlash || command == umFlashEeprom;

    TakeDevice(action, false);
    try {
        StartSteps(QStringLiteral("Uploading started ...."));
        // EndProgMode stands inside this single-pass loop, so a break skips it. Breaks of the loop
        // are therefore used only up to a failed EnterProgModeOrReport; after that, endNow and
        // UploadAbort pass over the remaining steps and still reach EndProgMode.
        do {
            if (!LoadHexFile(path, true, false, true)) {
                if (hasFlash && p.FCodeMemErr)
                    break;
                AddLog(Blue(hasFlash ? kHexNotSelected : QStringLiteral("HEX file not selected")));
                Information(kHexNotSelected, 300);
                AddLog(kUploadingAborted);
                break;
            }
            const bool rf = RFActive();
            if (!rf && ProjectMcu(p) != HexData.hexPicType) {
                Information(B5(), 350);
                AddLog(kUploadingAborted);
                break;
            }
            // Only the single EEPROM commands stop for missing data. Flash with internal EEPROM
            // goes on, because the Flash can still be written, and looks at the packet count again
            // before writing.
            if (command == umEeprom && HexData.countEEPacket == 0) {
                AddLog(Blue(QStringLiteral("Selected HEX file does not contain data for internal EEPROM")));
                break;
            }
            if (command == umExtEeprom && HexData.countEEEPacket == 0) {
                AddLog(Blue(QStringLiteral("Selected HEX file does not contain data for external EEPROM")));
                break;
            }
            if (!EnterProgModeOrReport(true, true)) {
                break;
            }
            if (command == umFlashEeprom)
                AddLog(QStringLiteral("Programming mode actived"));
            IdentifyOrThrow(true);
            if (command != umFlashEeprom)
                AddLog(ProgModeActivatedLine());
            FHost.SetStatusImage(3);
            const uint8_t os = ModuleInfo.OS_B;
            const uint32_t build = OSBuild();
            // The external EEPROM is all this command writes, so an OS_B below 0x36 ends it, where
            // the full upload can offer to continue with the other memories.
            if (command == umExtEeprom && os < 0x36)
                throw EProgMarker("Function not supported");
            UploadAbort = false;
            const bool verifyI = p.FEEPROMVerification && !rf && build >= 0x727;
            const bool verifyX = p.FEEEPROMVerification && !rf && build >= 0x727;
            const bool verifyF = p.FFLASHVerification && !rf && ModuleInfo.MCU == PIC16LF1938 && os >= 0x32;
            auto line = [](bool on, const char* what) {
                AddLog(QString::fromLatin1(what) + (on ? QStringLiteral(" verification enabled")
                                                       : QStringLiteral(" verification disabled")));
            };
            if (command == umEeprom || command == umFlashEeprom)
                line(verifyI, "Internal EEPROM");
            if (command == umExtEeprom)
                line(verifyX, "External EEPROM");
            if (hasFlash) {
                line(verifyF, "Flash");
                if (!rf && ((build < 0x393 && p.FMemLicBug) || (os >= 0x33 && p.FMemLicBug2) ||
                            (os < 0x35 && p.FMemLicBug3)))
                    throw EProgMarker("Memory Lic Flash error");
            }
            // Set when the upload must not go on although programming mode is active: the steps
            // below are skipped but EndProgMode still runs.
            bool endNow = false;
            if (!rf && !ModuleMcuMatches()) {
                Warning(kB7, 480);
                AddLog(kUploadingAborted);
                endNow = true;
            }
            // Type and OS matter here only to commands that write Flash. Accepting a different
            // type makes the first condition false, so the OS is still compared and a module
            // differing in both brings two questions; refusing the first skips the second.
            if (!endNow && hasFlash && !rf) {
                if (os >= 0x35 && !(InstanceDevice && InstanceDevice->DType == 9) &&
                    ModuleInfo.MType != p.FModuleType && Ask(4, mtWarning, kQ2, 530) != mrBoxFirst)
                    endNow = true;
                else if (p.FModuleOS < SetupIDE.OS.size() &&
                         QStringLiteral("OS ") + ModuleInfo.OS != SetupIDE.OS[p.FModuleOS].Text &&
                         Ask(4, mtWarning, kQ3, command == umFlash ? 530 : 430) != mrBoxFirst)
                    endNow = true;
                if (endNow)
                    AddLog(kUploadingAborted);
            }
            if (!endNow) {
                bool rfLogged = false;
                if (rf) {
                    if (Ask(3, mtConfirmation, Q4(HexData.hexPicType), 420) == mrBoxSecond) {
                        AddLog(kUploadingAborted);
                        UploadAbort = true;
                    } else {
                        SendRFParameters(rfLogged, false);
                    }
                }
                if (p.FEraseBefor) {
                    HexDataBackup = HexData;
                    if (!EraseBeforeUpload())
                        UploadAbort = true;
                    HexData = HexDataBackup;
                }
            }
            // Each command prepares only what it writes. Flash needs the merged table; the
            // external EEPROM alone needs the reload on newer modules and no merge, as its Flash
            // packets are not sent. Both helpers log their own failure.
            if (!endNow && !UploadAbort) {
                if (hasFlash)
                    endNow = !MergeFlashParts();
                else if (command == umExtEeprom && os >= 0x37 && ModuleInfo.MType >= 8)
                    endNow = !ReloadForNewerModule(path);
            }
            if (!endNow && !UploadAbort) {
                FHost.SetBusyCursor(true);
                // Only the packets to be written count: Flash with internal EEPROM of 100 and 4
                // packets gives 104, Flash alone 100.
                FHost.ProgressBar(command == umFlash       ? HexData.countAppPacket
                                  : command == umEeprom    ? HexData.countEEPacket
                                  : command == umExtEeprom ? HexData.countEEEPacket
                                                           : HexData.countEEPacket + HexData.countAppPacket);
                const QString name = TextToHTML(QFileInfo(path).fileName());
                bool wroteF = false, wroteI = false, wroteX = false, broken = false;
                // Turns a load result into log lines and boxes and returns true only for LOAD_OK,
                // so the result can be stored directly as the wrote flag. A user break sets broken
                // instead of throwing, which lets the combined command go on to the Flash.
                auto report = [&](TStatusLoad r, const QString& what, bool verify, const QString& verifyWord,
                                  const QString& loadError, const QString& loadBox, const QString& crcLog,
                                  const QString& crcBox, const QString& crcTitle) {
                    switch (r) {
                    case LOAD_OK:
                        AddLog(Uploaded(what + QStringLiteral(" uploaded"), name));
                        if (verify)
                            AddLog(verifyWord + QStringLiteral(" verification") + kOk);
                        return true;
                    case LOAD_ERROR:
                        AddLog(Red(loadError));
                        LoadErrorBox(FDevice.LinkLost(), loadBox);
                        return false;
                    case LOAD_CRC_ERROR:
                        AddLog(Red(crcLog));
                        LoadErrorBox(FDevice.LinkLost(), crcBox, 300, crcTitle);
                        return false;
                    case LOAD_BREAK:
                        AddLog(kAbortedByUser);
                        Error(QStringLiteral("Uploading aborted by user."), 300);
                        broken = true;
                        return false;
                    }
                    return false;
                };
                auto loadEep = [&] {
                    wroteI = report(FCommands.LoadEEP(), QStringLiteral("Internal EEPROM"), verifyI,
                                    QStringLiteral("Internal EEPROM"),
                                    QStringLiteral("Uploading internal EEPROM error"),
                                    QStringLiteral("Uploading internal EEPROM error."),
                                    QStringLiteral("Internal EEPROM verification error"),
                                    QStringLiteral("Internal EEPROM verification error."), QString());
                };
                auto loadFlash = [&] {
                    wroteF = report(FCommands.LoadApp(), QStringLiteral("Flash"), verifyF,
                                    QStringLiteral("Flash"), QStringLiteral("Uploading Flash error"),
                                    QStringLiteral("Uploading Flash error."),
                                    QStringLiteral("Flash verification error"), kB12, kB12Title);
                };
                switch (command) {
                case umFlash:
                    loadFlash();
                    break;
                case umEeprom:
                    loadEep();
                    break;
                case umExtEeprom:
                    wroteX = report(FCommands.LoadEEEP(), QStringLiteral("External EEPROM"), verifyX,
                                    QStringLiteral("Enternal EEPROM"),
                                    QStringLiteral("Uploading external EEPROM error"),
                                    QStringLiteral("Uploading external EEPROM error."),
                                    QStringLiteral("External EEPROM verification error"),
                                    QStringLiteral("External EEPROM verification error."), QString());
                    break;
                case umFlashEeprom:
                    // The internal EEPROM goes first. If it is empty or fails, the Flash is still
                    // tried as long as the programmer answers, so either memory may end up as the
                    // only one written.
                    if (HexData.countEEPacket != 0)
                        loadEep();
                    else
                        AddLog(QStringLiteral("Selected HEX file does not contain data for Internal EEPROM"));
                    // A break ends only the internal EEPROM; the Flash is written after it and may
                    // be broken in its turn.
                    if (broken)
                        FDevice.SetBreakOn(true);
                    // Without the programmer the Flash cannot be written either: one box says so.
                    if (wroteI || !FDevice.LinkLost())
                        loadFlash();
                    break;
                }
                // The suffix names what was written, not what was asked for: the combined command
                // with a failed internal EEPROM is logged as " (only FLASH)", and with both
                // written it has no list.
                if (wroteF || wroteI || wroteX) {
                    QString suffix = wroteF && wroteI ? QString()
                                     : wroteF         ? QStringLiteral(" (only FLASH)")
                                     : wroteI         ? QStringLiteral(" (only internal EEPROM)")
                                                      : QStringLiteral(" (only external EEPROM)");
                    if (rf)
                        suffix += QStringLiteral(" (RFPGM)");
                    AddUploadEntry(path, suffix);
                    UploadSound();
                }
            }
            // Reached after a refused question, a failed erase and a finished write alike, so
            // programming mode does not stay active after them.
            FCommands.EndProgMode();
        } while (false);
    } catch (const EProgMarker& e) {
        // Markers are told apart by their exact text, so a string thrown above and the one tested
        // here must be changed together. Two of them count only for the commands that can throw
        // them: the Flash commands and the external EEPROM.
        const bool handled = (hasFlash && e.Is("Memory Lic Flash error")) || e.Is("Device info error") ||
                             e.Is("SPI Mode Incompatible") ||
                             (command == umExtEeprom && e.Is("Function not supported"));
        if (handled)
            HandleMarker(e, false);
    }
    // Matches TakeDevice for the same action. No return lies between the two, so breaks and caught
    // markers both end here.
    ReleaseDevice(action);
}
